/*
 * Draws the certification page as a table whose cells are built from the single record the
 * controller holds. A new cell is filled once through setCelliWth, which chooses between the head
 * layout and a block layout shared by the other rows, and a cell handed back by the table is
 * returned as it stands. The record therefore has to be in place before the table first asks for
 * rows.
 */
#include "app/organisation/VTCertificationInfoViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/organisation/OrgViews.h"
#include "kit/ui/ImageView.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

namespace {

const Color kCaption = Color::rgb(153, 153, 153);
const Color kFaint = Color::rgb(143, 143, 143);

std::shared_ptr<ImageView> loaded(const Rect& frame, const std::string& url) {
  auto v = make<ImageView>(frame);
  v->setImageWithURL(url, Image::imageNamed("placeHolder_1v1"));
  return v;
}

}  // namespace

void VTCertificationInfoCell::setCelliWth(const VTAuthorityCertificationInfoModel& m, const IndexPath& ip) {
  selectionStyle = TableViewCellSelectionStyle::None;
  // A second call lays the row out anew instead of over the first.
  contentView()->removeAllSubviews();
  if (ip.row == 0) return head(m);
  // The licence has one field, so it passes an empty second caption, which block reads as "leave
  // the second pair out".
  if (ip.row == 1) return block("营业执照", m.register_pic, "营业执照号码", m.register_no, "", "");
  if (ip.row == 2) return block("法人信息", m.corporation_pic, "法人姓名", m.corporation, "法人身份证号", m.corporation_no);
  block("申请人信息", m.contact_pic, "申请人姓名", m.contact_name, "申请人身份证号", m.contact_no);
}

// Stacks downwards from the logo: it ends at 82, the full name starts at 94, and the contact lines
// start at 122 and 148. The last one ends at 164, inside the 170 of kHeadRow, so another line here
// needs a taller row as well.
void VTCertificationInfoCell::head(const VTAuthorityCertificationInfoModel& m) {
  const double w = screenWidth();
  auto logo = loaded(Rect(10, 12, 70, 70), m.logo);
  // Half of the 70 point side, which with clipping turns the square picture into a circle.
  logo->cornerRadius = 35;
  logo->clipsToBounds = true;
  contentView()->addSubview(logo);
  contentView()->addSubview(label(Rect(logo->frame().maxX() + 12, 32, w - 110, 20), m.short_name, 15, kDark));
  // Measured at 14, the size the name is drawn in, so that the suffix label starts right behind
  // it. Change both sizes together.
  const double nameW = Common::getLabelWidthWith(m.name, 14) + 5;
  const double y = logo->frame().maxY() + 12;
  contentView()->addSubview(label(Rect(10, y, nameW, 18), m.name, 14, kDark));
  contentView()->addSubview(label(Rect(10 + nameW, y + 4, 70, 14), "(机构全称)", 10, kFaint));
  double line = y + 28;
  for (const auto& [icon, text] : {std::pair<std::string, std::string>{"icon_phone_number_institution", m.contact_mobile},
                                   {"icon_address_institution", m.contact_address}}) {
    auto image = make<ImageView>(Rect(10, line + 2, 12, 12));
    image->image = Image::imageNamed(icon);
    contentView()->addSubview(image);
    contentView()->addSubview(label(Rect(27, line, w - 40, 16), text, 12, kDark));
    line += 16 + 10;
  }
}

void VTCertificationInfoCell::block(const std::string& title, const std::string& picture, const std::string& caption1,
                                    const std::string& value1, const std::string& caption2, const std::string& value2) {
  const double w = screenWidth();
  contentView()->addSubview(band(Rect(0, 0, w, 12), Color::rgb(237, 235, 230)));
  contentView()->addSubview(label(Rect(12, 24, w - 24, 18), title, 14, kGreen));
  contentView()->addSubview(band(Rect(12, 54, w - 24, 1), kPageGrey));
  auto image = loaded(Rect(12, 67, 110, 75), picture);
  contentView()->addSubview(image);
  const double x = image->frame().maxX() + 20;
  // A lone pair starts 20 lower, at 87, to sit nearer the middle of the picture, which spans 67 to
  // 142. Two pairs start at 67 and 112, the second ending at 147 within the 160 of kBlockRow.
  double y = caption2.empty() ? 67 + 20 : 67;
  for (const auto& [caption, value] : {std::pair{caption1, value1}, std::pair{caption2, value2}}) {
    if (caption.empty()) continue;
    contentView()->addSubview(label(Rect(x, y, w - x - 12, 14), caption, 10, kCaption));
    contentView()->addSubview(label(Rect(x, y + 19, w - x - 12, 16), value, 12, kDark));
    y += 19 + 16 + 10;
  }
}

void VTCertificationInfoViewController::viewDidLoad() {
  standardBar(*this, "认证信息");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::white(1);
  mainTableview = table(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight), TableViewStyle::Plain,
                        static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  mainTableview->backgroundColor = Color::white(1);
  view()->addSubview(mainTableview);
}

void VTCertificationInfoViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle("个人中心-我的机构-认证信息详情页");
}

std::shared_ptr<TableViewCell> VTCertificationInfoViewController::cellForRowAtIndexPath(TableView* table,
                                                                                         const IndexPath& ip) {
  // One identifier per row keeps the layouts apart: a reused cell can only come back for the row
  // it was filled for.
  const std::string id = "cell" + std::to_string(ip.row);
  if (auto cell = table->dequeueReusableCellWithIdentifier(id)) return cell;
  auto cell = std::make_shared<VTCertificationInfoCell>(TableViewCellStyle::Default, id);
  cell->setCelliWth(infoModel.value_or(VTAuthorityCertificationInfoModel{}), ip);
  return cell;
}

}  // namespace app
