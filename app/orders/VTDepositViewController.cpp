/*
 * Fetches the deposit list once per load and shows it in a table with one section per store and a
 * last one for the tip. The section count, row counts, heights and cells all derive from
 * depositArray, so they must agree on where the stores end, and a change to the array needs a
 * reloadData. Row 0 of a store's section is its header; deposit lines follow from row 1. The table
 * is created only when a reply arrives.
 */
#include "app/orders/VTDepositViewController.h"

#include "app/booking/BookingScale.h"
#include "app/foundation/ScreenRequest.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/orders/OrderViews.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using orders::label;

namespace {

const Color kBand = Color::rgb(241, 241, 241);
// Used both by the cell's drawing and by rowHeight, which must reserve the same strip.
constexpr double kBandHeight = 12;

// Ratio of the scaled height to the design height. The cell and rowHeight both multiply by it, so
// rows and their contents grow together.
double unit() { return booking::scaleHeight() / booking::kDesignH; }

std::shared_ptr<ImageView> icon(const Rect& frame, const std::string& name) {
  auto v = make<ImageView>(frame);
  v->image = Image::imageNamed(name);
  return v;
}

}  // namespace

// ---- Row

VTDepositTableViewCell::VTDepositTableViewCell() : TableViewCell(TableViewCellStyle::Default, "cellID") {
  selectionStyle = TableViewCellSelectionStyle::None;
}

void VTDepositTableViewCell::VTDepositTableViewCellConfigWithArray(const std::vector<VTDepositData_Model>& stores,
                                                                    const IndexPath& path) {
  auto* c = contentView().get();
  // A reused cell still carries the views of its former row; without this the new texts would be
  // drawn over the old ones.
  c->removeAllSubviews();
  const double w = screenWidth(), h = 80 * unit();
  const auto section = static_cast<size_t>(path.section);
  // Copies the store into the cell. For the tip section nothing is copied, so the reads of
  // datamodel below must stay behind the tip branch's return.
  if (section < stores.size()) datamodel = stores[section];
  if (section >= stores.size()) {
    // The tip closes the list.
    c->addSubview(orders::band(Rect(0, 0, w, kBandHeight), kBand));
    c->addSubview(icon(Rect(34, kBandHeight + (h - 13) / 2, 9, 13), "note_msg_icon"));
    c->addSubview(label(Rect(49, kBandHeight, 200, h), "小贴士", 15, booking::accent()));
    // Measured with the same width and font size as the label below; if one of them changes alone,
    // the wrapped text no longer fits its frame.
    const double textHeight = Common::getLabelHeightWith(kTip, w - 68, 15);
    auto tip = label(Rect(34, kBandHeight + h, w - 68, textHeight), kTip, 15);
    tip->numberOfLines = 0;
    c->addSubview(tip);
    return;
  }
  if (path.row == 0) {
    // From the second store on, the header starts with a grey band and its contents move down by
    // the same 12 that rowHeight adds. At a unit of 1 the icon stands at 33 in the first section
    // and at 45 in later ones.
    const double top = section > 0 ? kBandHeight : 0;
    if (section > 0) c->addSubview(orders::band(Rect(0, 0, w, kBandHeight), kBand));
    c->addSubview(icon(Rect(34, top + (h - 14) / 2, 16, 14), "store_icon"));
    c->addSubview(label(Rect(56, top, w * 500 / 750, h), datamodel->name, 15, booking::accent()));
    return;
  }
  // Row 0 is the header, so row 1 shows data[0]. A row past the store's lines stays blank instead
  // of reading beyond the vector.
  const auto line = static_cast<size_t>(path.row - 1);
  if (line >= datamodel->data.size()) return;
  const auto& deposit = datamodel->data[line];
  c->addSubview(label(Rect(34, 0, (w - 68) / 2, h), deposit.desc, 14));
  c->addSubview(label(Rect(w / 2, 0, w / 2 - 34, h), "￥" + deposit.deposit, 15, booking::accent(), TextAlignment::Right));
  c->addSubview(orders::band(Rect(12, h - 1, w - 24, 1), kBand));
}

// ---- Screen

double VTDepositViewController::rowHeight(long storeCount, const IndexPath& path) {
  // The tip is tested first because its only row is also a row 0. With a unit of 0.5 a deposit
  // line is 40 high, a later store's header 52, and the tip 112, or 132 on a short screen.
  const double u = unit();
  if (path.section >= storeCount) return (booking::isShortScreen() ? 240 : 200) * u + kBandHeight;
  if (path.row == 0 && path.section > 0) return 80 * u + kBandHeight;
  return 80 * u;
}

void VTDepositViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("押金详情");
  VTBaseViewController::viewDidLoad();
  depositArray.clear();
  initData();
}

void VTDepositViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  view()->backgroundColor = Color::white(1);
  MainViewController::setTabbarHidden(this, true);
}

void VTDepositViewController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTDepositViewController::initData() {
  request::post<VTDepositViewController>(*this, "order_api.php", {{"action", "deposit_detail"}}, view().get(),
                                         [](VTDepositViewController& self, const kit::Value& reply) {
                                           // Only code "1" fills the list. The table is built for
                                           // a refused reply too, since its tip section exists
                                           // even with an empty depositArray.
                                           if (reply["code"].textOr("") == "1") {
                                             self.model = records::assign<VTDeposit_Model>(reply);
                                             self.depositArray = self.model->data;
                                           }
                                           self.initTableView();
                                         });
}

void VTDepositViewController::initTableView() {
  // The table is made once; a repeated call only reloads it, so no second table is stacked on the
  // first.
  if (!depositTableView) {
    depositTableView = orders::plainTable(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight),
                                          static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
    depositTableView->backgroundColor = Color::white(1);
    view()->addSubview(depositTableView);
  }
  depositTableView->reloadData();
}

long VTDepositViewController::numberOfRowsInSection(TableView*, long section) {
  const auto s = static_cast<size_t>(section);
  // One row more than the deposits, for the header: three deposits give four rows. The section
  // after the stores has the tip's single row.
  return s < depositArray.size() ? static_cast<long>(depositArray[s].data.size()) + 1 : 1;
}

std::shared_ptr<TableViewCell> VTDepositViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& path) {
  // The identifier must equal the one the cell's constructor passes on, or no cell would be found
  // for reuse.
  auto cell = std::dynamic_pointer_cast<VTDepositTableViewCell>(table->dequeueReusableCellWithIdentifier("cellID"));
  if (!cell) cell = std::make_shared<VTDepositTableViewCell>();
  cell->VTDepositTableViewCellConfigWithArray(depositArray, path);
  return cell;
}

void VTDepositViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
}

}  // namespace app
