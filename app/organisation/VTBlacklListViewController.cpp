/*
 * Lists the blacklisted organisations in a table and takes one off on request. initWithData fills
 * dataArr from the server and reloads the table. A tap on a cell's button passes through the
 * cell's removeblock to the controller's removeBtnClick, which stores the chosen record in
 * blockModel and asks. The confirmed alert posts that record's id and, on success, fetches the
 * list again instead of cutting the row out locally.
 */
#include "app/organisation/VTBlacklListViewController.h"

#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/OrgViews.h"
#include "kit/ui/ImageView.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

VTBlacklListTableViewCell::VTBlacklListTableViewCell() : TableViewCell(TableViewCellStyle::Default, "cell") {
  // The frames suit a row of 56: the separator sits at 55, the last point. The name ends at w -
  // 96, which leaves 14 before the button at w - 82.
  const double w = screenWidth();
  authorityHeadView = make<ImageView>(Rect(12, 8, 40, 40));
  // Half of the side of 40 makes the picture a circle, and the clipping is what cuts the image to
  // it.
  authorityHeadView->cornerRadius = 20;
  authorityHeadView->clipsToBounds = true;
  authorityNameLabel = label(Rect(64, 18, w - 160, 20), "", 15, kDark);
  removeButton = make<Button>(Rect(w - 82, 14, 70, 28));
  removeButton->setTitle("移出");
  removeButton->setTitleColor(kGreen);
  removeButton->titleLabel()->font = VTFont::systemFontOfSize(13);
  removeButton->cornerRadius = 2;
  removeButton->borderWidth = 1;
  removeButton->borderColor = kGreen;
  removeButton->addTarget(this, &VTBlacklListTableViewCell::removeBtnClick, ControlEvent::TouchUpInside);
  for (const auto& v : std::vector<std::shared_ptr<View>>{authorityHeadView, authorityNameLabel, removeButton})
    contentView()->addSubview(v);
  contentView()->addSubview(band(Rect(12, 55, w - 12, 1), kPageGrey));
  selectionStyle = TableViewCellSelectionStyle::None;
}

void VTBlacklListTableViewCell::setCellWithImageUrl(const std::string& url, const std::string& name) {
  authorityHeadView->setImageWithURL(url, Image::imageNamed("placeHolder_1v1"));
  authorityNameLabel->setText(name);
}

// The cell knows nothing of its row or the list; it hands the tap to the block set by the
// controller. Without a block the tap does nothing.
void VTBlacklListTableViewCell::removeBtnClick(Button* sender) {
  if (removeblock) removeblock(sender);
}

void VTBlacklListViewController::viewDidLoad() {
  standardBar(*this, "机构黑名单管理");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::white(1);
  mainTableView = table(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight), TableViewStyle::Plain,
                        static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  mainTableView->backgroundColor = Color::white(1);
  view()->addSubview(mainTableView);
  // Comes last because the reply reloads mainTableView, which has to exist by then.
  initWithData();
}

void VTBlacklListViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  NoConnection(nullptr, nullptr);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle("个人信息－机构黑名单管理页");
}

void VTBlacklListViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  initWithData();
}

void VTBlacklListViewController::initWithData() {
  request::post<VTBlacklListViewController>(
      *this, "user_api.php", {{"action", "organization_black_list"}, {"uid", VTTools::uid()}}, view().get(),
      [](VTBlacklListViewController& self, const kit::Value& reply) {
        // Returning before the clear is what keeps the shown rows after a refusal.
        if (!codeIsOne(reply)) return toast(self, "请求失败");
        // An accepted reply replaces the whole list. Items that can't be read as a record are
        // skipped, and data that is no array leaves the table empty.
        self.dataArr.clear();
        if (reply["data"].isArray())
          for (const auto& item : reply["data"].items())
            if (auto m = records::fromJson<VTBlackListModel>(item)) self.dataArr.push_back(*m);
        self.mainTableView->reloadData();
      });
}

std::shared_ptr<TableViewCell> VTBlacklListViewController::cellForRowAtIndexPath(TableView* table, const IndexPath& ip) {
  auto cell = std::dynamic_pointer_cast<VTBlacklListTableViewCell>(table->dequeueReusableCellWithIdentifier("cell"));
  if (!cell) cell = std::make_shared<VTBlacklListTableViewCell>();
  const auto row = static_cast<size_t>(ip.row);
  // A row beyond the data gets a cell that is not filled in, rather than a read past the end.
  if (row >= dataArr.size()) return cell;
  cell->setCellWithImageUrl(dataArr[row].logo, dataArr[row].name);
  std::weak_ptr<VTBlacklListViewController> weak = sharedAs<VTBlacklListViewController>();  // expired: gone
  const int r = ip.row;
  // Set on every fill, since a reused cell still carries the block of its former row. The row is
  // captured by value and written to the button's tag just before removeBtnClick reads it. The
  // weak pointer avoids a cycle, because this controller holds the table and thereby its cells.
  cell->removeblock = [weak, r](Button* sender) {
    auto self = weak.lock();
    if (!self || !sender) return;
    sender->tag = r;
    self->removeBtnClick(sender);
  };
  return cell;
}

void VTBlacklListViewController::removeBtnClick(Button* sender) {
  if (!sender || sender->tag < 0 || static_cast<size_t>(sender->tag) >= dataArr.size()) return;
  // A copy of the record, not its index: if the list is reloaded while the alert is open, the
  // confirmation still concerns the organisation that was tapped.
  blockModel = dataArr[static_cast<size_t>(sender->tag)];
  std::make_shared<AlertView>("提示", "是否确定将该机构移出黑名单？", static_cast<AlertViewDelegate*>(this), "取消",
                              std::vector<std::string>{"确定"})
      ->show();
}

void VTBlacklListViewController::clickedButtonAtIndex(AlertView*, long buttonIndex) {
  // Index 1 is "确定". Without a chosen record there is no id to send.
  if (buttonIndex != 1 || !blockModel) return;
  request::post<VTBlacklListViewController>(
      *this, "user_api.php",
      {{"action", "remove_organization_black"}, {"uid", VTTools::uid()}, {"org_id", blockModel->id}}, nullptr,
      [](VTBlacklListViewController& self, const kit::Value& reply) {
        // The code of this reply is tested with codeIsTextOne, unlike the list request, which uses
        // codeIsOne.
        if (codeIsTextOne(reply)) {
          toast(self, "移出黑名单成功");
          self.initWithData();
        } else {
          toast(self, "操作失败");
        }
        // Runs after either outcome and redraws the rows held now. The removed organisation
        // disappears later, when the list requested above has arrived.
        self.mainTableView->reloadData();
      },
      [](VTBlacklListViewController& self) { toast(self, "网络错误"); });
}

}  // namespace app
