/*
 * Presents the user's organisation as a table of three sections: a header with pictures, logo and
 * tags, the introduction, and the members. getBaseData loads the organisation and then the
 * members, and the table is first built when the second reply is in. Section views are made from
 * the stored fields, so a change means updating a field and reloading its section. Editing happens
 * on pushed screens that report back through delegate methods. For an administrator, the shared
 * EditRequest carries the organisation's current values and must follow accepted edits.
 */
#include "app/organisation/VTCertificateAuthorityViewController.h"

#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTCusButton.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/EditRequest.h"
#include "app/organisation/MemberCells.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/PictureRoad.h"
#include "app/organisation/VTCertificationInfoViewController.h"
#include "kit/ui/CircularProgressView.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

namespace {

const std::string kApi = "user_api.php";

// Reads a saved setting as text; a missing key gives an empty value instead of failing.
std::string stored(const std::string& key) { return VTTools::oobjectForkey(key).value_or(kit::Value()).textOr(""); }

}  // namespace

void VTCertificateAuthorityViewController::viewDidLoad() {
  // Both are set before the base class loads, so that they are in place when it sets up the bar.
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_circle_back";
  VTBaseViewController::viewDidLoad();
  setIsHideNaviSeparateLine(true);
  view()->backgroundColor = Color::white(1);
  getBaseData();
}

void VTCertificateAuthorityViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle("个人中心-我的机构");
  // The callback gives the bar a title and the plain arrow. It can run before the first replies
  // have built the page, hence the check on backButton.
  NoConnection(nullptr, [this] {
    setTitleStr("机构详情");
    if (backButton) backButton->setBackgroundImage(Image::imageNamed("arrow_back"));
  });
  MainViewController::setTabbarHidden(this, true);
}

void VTCertificateAuthorityViewController::refreshNoWiFiView() {
  removeNoWiFiView();
  setIsHideNaviSeparateLine(true);
  getBaseData();
}

// The requests are chained, not sent together: the members are asked for once the organisation has
// been taken in, so takeMembers can build the page from complete fields. If the first is refused,
// its message is shown, the bar gets its plain form and no members are requested.
void VTCertificateAuthorityViewController::getBaseData() {
  request::post<VTCertificateAuthorityViewController>(
      *this, kApi, {{"action", "get_organization_info"}, {"uid", VTTools::uid()}}, view().get(),
      [](VTCertificateAuthorityViewController& self, const kit::Value& reply) {
        if (!codeIsOne(reply)) {
          Common::showWeakTips(messageOf(reply), self.view().get());
          self.setTitleStr("机构详情");
          if (self.backButton) self.backButton->setBackgroundImage(Image::imageNamed("arrow_back"));
          self.setIsHideNaviSeparateLine(false);
          return;
        }
        self.takeOrganisation(reply);
        request::post<VTCertificateAuthorityViewController>(
            self, kApi, {{"action", "organization_members"}, {"uid", VTTools::uid()}}, nullptr,
            [](VTCertificateAuthorityViewController& s, const kit::Value& members) { s.takeMembers(members, true); });
      });
}

// Refills the fields behind the header and the introduction, so it can run again after a refresh.
// Data that can't be read gives a default model, which means infoModel is set from here on.
void VTCertificateAuthorityViewController::takeOrganisation(const kit::Value& reply) {
  infoModel = records::fromJson<VTAuthorityCertificationInfoModel>(reply["data"]).value_or(VTAuthorityCertificationInfoModel{});
  // The role stands beside "data" in the reply, not inside it, so the record's own parsing doesn't
  // deliver it.
  infoModel->org_auth = reply["org_auth"].textOr("");
  // Administrator controls come from this reply alone; the role is never lowered by one.
  isEdit = infoModel->org_auth == "2";
  // isEdit follows the latest reply and governs which edit buttons are drawn. identity can be
  // raised here but not lowered, and it decides about leaving the organisation and opening the
  // certification page.
  if (isEdit) identity = "2";
  authorityName = infoModel->name;
  authorityHeadUrl = infoModel->logo;
  imageArr.clear();
  if (reply["data"]["mien"].isArray())
    for (const auto& p : reply["data"]["mien"].items())
      if (auto pic = records::fromJson<VTPicModel>(p)) imageArr.push_back(*pic);
  markArr = listOrEmpty(splitList(infoModel->tags));
  allTagsArr.clear();
  if (reply["tags"].isArray())
    for (const auto& t : reply["tags"].items())
      if (auto tag = records::fromJson<VTTagModel>(t)) allTagsArr.push_back(*tag);
  briefInfo = infoModel->info;
  // Measured with the same width and font size as the label in cellForRowAtIndexPath. If one
  // changes, the other has to change too, or the text is cut off or leaves a gap.
  briefSectionHeight = Common::getLabelHeightWith(briefInfo, screenWidth() - 20, 12);
  // An administrator's shared request starts from the current values of all editable fields. The
  // edit screens replace one field and send the rest along, so a field missing here would be
  // missing from their forms.
  if (isEdit) {
    std::vector<std::string> pictures;
    for (const auto& p : imageArr) pictures.push_back(p.pic);
    EditRequest::shareAuthorityDic().reset({{"action", "edit_organization_info"},
                                            {"org_uid", VTTools::uid()},
                                            {"info", briefInfo},
                                            {"tags", infoModel->tags},
                                            {"mien_pic", joinList(pictures)}});
  }
}

// wholeTable tells the first load from a refresh. On the first load a refused reply counts as an
// empty list, and the page is still shown. On a refresh it returns early and the old members stay.
void VTCertificateAuthorityViewController::takeMembers(const kit::Value& reply, bool wholeTable) {
  if (codeIsOne(reply) && reply["data"].isArray()) {
    teacherListArr.clear();
    for (const auto& m : reply["data"].items())
      if (auto member = records::fromJson<VTMemberListModel>(m)) teacherListArr.push_back(*member);
  } else if (wholeTable) {
    teacherListArr.clear();
  } else {
    return;
  }
  // The first call finds no table and builds the page. Later calls reload everything or, for a
  // refresh, the member section 2.
  if (!mainTableView) return setBaseUI();
  if (wholeTable) mainTableView->reloadData();
  else mainTableView->reloadSections({2}, TableViewRowAnimation::None);
}

void VTCertificateAuthorityViewController::resetMemberList() {
  // The shown members stay until the new list has arrived.
  request::post<VTCertificateAuthorityViewController>(
      *this, kApi, {{"action", "organization_members"}, {"uid", VTTools::uid()}}, nullptr,
      [](VTCertificateAuthorityViewController& self, const kit::Value& reply) { self.takeMembers(reply, false); },
      [](VTCertificateAuthorityViewController& self) { toast(self, "请求失败"); });
}

void VTCertificateAuthorityViewController::setBaseUI() {
  // The table starts at the top of the screen, so the pictures run underneath the bar. Sending it
  // to the back keeps the bar, added earlier, above it.
  mainTableView = table(Rect(0, 0, screenWidth(), screenHeight()), TableViewStyle::Grouped,
                        static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  mainTableView->backgroundColor = kPageGrey;
  view()->addSubview(mainTableView);
  view()->sendSubviewToBack(mainTableView.get());
  initNaviController();
}

// Starts the bar out invisible over the pictures and lays two back buttons on the same spot: a
// round one at 0.6 and a plain one at 0. scrollViewDidScroll then fades one into the other. The
// bar takes no touches, so those on its area reach what lies below, and the buttons are therefore
// added to the view itself.
void VTCertificateAuthorityViewController::initNaviController() {
  naviView->backgroundColor = Color::white(1).withAlpha(0);
  naviView->userInteractionEnabled = false;
  setTitleStr("机构详情");
  titleLabel->alpha = 0;
  auto make = [this](const std::string& image, double alpha) {
    // Qualified because the lambda's own name hides the library's make.
    auto b = kit::ui::make<Button>(Rect(0, kStatusBarHeight, kBarButtonSize, kBarButtonSize));
    b->setBackgroundImage(Image::imageNamed(image));
    b->alpha = alpha;
    b->addTarget(this, &VTCertificateAuthorityViewController::backButtonClick, ControlEvent::TouchUpInside);
    b->isBackControl = true;
    view()->addSubview(b);
    return b;
  };
  backButton = make("arrow_circle_back", 0.6);
  backBtn = make("arrow_back", 0);
}

// Fades the bar in as the header scrolls away. At width 375, t is about 210.9; with a bar of 64, r
// is y / 146.9. At y 73.5 r is 0.5, so bar, title and plain arrow stand at 0.5 and the round arrow
// at 0.1. r reaches 1 one bar height before t, and pulling down gives 0.
void VTCertificateAuthorityViewController::scrollViewDidScroll(ScrollView* scrollView) {
  // Scroll calls can come before initNaviController has made the buttons, and scroll views other
  // than the table are ignored.
  if (!backBtn || scrollView != mainTableView.get()) return;
  const double w = screenWidth(), y = scrollView->contentOffset().y, t = w * 9 / 16;
  if (y < t) {
    const double r = std::max(0.0, y / (t - kNaviHeight));
    naviView->backgroundColor = Color::white(1).withAlpha(std::min(1.0, r));
    titleLabel->alpha = std::min(1.0, r);
    backButton->alpha = 0.6 - r;
    backBtn->alpha = std::min(1.0, r);
    setIsHideNaviSeparateLine(true);
  } else {
    naviView->backgroundColor = Color::white(1);
    titleLabel->alpha = 1;
    setIsHideNaviSeparateLine(false);
  }
  setLineImage();
}

void VTCertificateAuthorityViewController::backButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Section 0 has no rows, as all its content is in its header view. Section 1 has one row for the
// introduction, and section 2 has one per member.
long VTCertificateAuthorityViewController::numberOfRowsInSection(TableView*, long section) {
  return section == 0 ? 0 : section == 1 ? 1 : static_cast<long>(teacherListArr.size());
}

std::optional<double> VTCertificateAuthorityViewController::heightForRowAtIndexPath(TableView*, const IndexPath& ip) {
  return ip.section == 1 ? briefSectionHeight + 20 : kMemberRow;
}

// For section 0 this must equal the height used in headView: at width 375, 281.25 for the pictures
// plus 124 for logo and tags, 405.25 together.
std::optional<double> VTCertificateAuthorityViewController::heightForHeaderInSection(TableView*, long section) {
  return section == 0 ? screenWidth() * 3 / 4 + 124 : kTitleBar;
}

std::optional<double> VTCertificateAuthorityViewController::heightForFooterInSection(TableView*, long section) {
  return section == 2 ? kFooter : 20;
}

std::shared_ptr<View> VTCertificateAuthorityViewController::viewForHeaderInSection(TableView*, long section) {
  if (section == 0) return headView();
  return section == 1 ? titleBar("简介", kInfoEdit, "icon_edit_btn", "编辑") : titleBar("老师", kAddMember, "icon_add_btn", "添加");
}

// The tag tells editBouttonClick what to open. A radius of 10 suits the height of 20 used by the
// callers and gives round ends.
std::shared_ptr<Button> VTCertificateAuthorityViewController::smallButton(const Rect& frame, const std::string& icon,
                                                                          const std::string& title, int tag) {
  auto b = make<VTCusButton>(frame);
  b->setButtomImage(icon, Rect(8, 4, 12, 12), title, Rect(24, 0, 26, 20));
  b->backgroundColor = kGreen;
  b->cornerRadius = 10;
  b->tag = tag;
  b->addTarget(this, &VTCertificateAuthorityViewController::editBouttonClick, ControlEvent::TouchUpInside);
  return b;
}

std::shared_ptr<View> VTCertificateAuthorityViewController::titleBar(const std::string& title, int editTag,
                                                                     const std::string& icon, const std::string& text) {
  const double w = screenWidth();
  auto bar = band(Rect(0, 0, w, kTitleBar), Color::white(1));
  bar->addSubview(label(Rect(12, 10, 50, 25), title, 14, kGreen));
  bar->addSubview(band(Rect(10, kTitleBar - 1, w - 20, 1), kPageGrey));
  // Members without the administrator role see the same bar without its button.
  if (isEdit) bar->addSubview(smallButton(Rect(w - 60, 15, 50, 20), icon, text, editTag));
  return bar;
}

// Builds the header anew at each call, so reloading section 0 is enough to show new pictures or
// tags. All positions below the pictures are counted from stripH.
std::shared_ptr<View> VTCertificateAuthorityViewController::headView() {
  const double w = screenWidth(), stripH = w * 3 / 4;
  auto head = band(Rect(0, 0, w, stripH + 124), Color::white(1));
  auto strip = make<WJInfiniteScrollView>(Rect(0, 0, w, stripH));
  strip->dataSource = static_cast<WJInfiniteScrollViewDataSource*>(this);
  strip->delegate = static_cast<WJInfiniteScrollViewDelegate*>(this);
  // The header belongs to the table and the table to this controller, so strong captures in the
  // tap handlers would form a cycle.
  std::weak_ptr<VTCertificateAuthorityViewController> weak = sharedAs<VTCertificateAuthorityViewController>();
  strip->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
    if (auto self = weak.lock()) self->scrollViewTapAction();
  }));
  head->addSubview(strip);
  // Called after the data source is set, since the strip asks it for the number of pictures and
  // their addresses.
  strip->updateContent();
  if (isEdit) {
    const std::string text = "编辑机构风采";
    // The button is as wide as its text at size 15 plus 10, and is placed from the right edge to
    // leave 12 there.
    const double bw = Common::getLabelWidthWith(text, 15) + 10;
    auto edit = greenButton(Rect(w - 12 - bw, 30, bw, 24), text, 12, 12);
    edit->backgroundColor = kGreen.withAlpha(0.8);
    edit->addTarget(this, &VTCertificateAuthorityViewController::scrollViewTapAction, ControlEvent::TouchUpInside);
    head->addSubview(edit);
  }
  auto ring = make<CircularProgressView>(Rect(12, stripH + 14, kRing, kRing));
  ring->trackTintColor = kGreen;
  ring->progressTintColor = kGreen;
  ring->lineWidth = kRingLine;
  ring->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
    if (auto self = weak.lock()) self->headTap();
  }));
  head->addSubview(ring);
  // The logo is inset by the line width on all sides, so it fills the inside of the ring without
  // covering it. Half of its side as radius makes it round.
  auto logo = make<ImageView>(Rect(kRingLine, kRingLine, kRing - 2 * kRingLine, kRing - 2 * kRingLine));
  logo->cornerRadius = (kRing - 2 * kRingLine) / 2;
  logo->clipsToBounds = true;
  logo->setImageWithURL(authorityHeadUrl, Image::imageNamed("placeHolder_1v1"));
  ring->addSubview(logo);
  const double left = 12 + kRing + 12;
  head->addSubview(label(Rect(left, stripH + 25, w - left, 20), authorityName, 15, kDark));
  // A height of 46 holds two lines of tags: the second starts at 26 and is 20 high.
  auto tags = make<View>(Rect(left, stripH + 25 + 20 + 12, w - 142, 46));
  head->addSubview(tags);
  // The widths are measured first and layoutTags turns them into positions. A pill's index leads
  // back to its text in markArr, and its line times 26 gives its top.
  std::vector<double> widths;
  for (const auto& t : markArr) widths.push_back(Common::getLabelWidthWith(t, 12));
  const auto layout = layoutTags(widths, tags->frame().width(), isEdit);
  for (const auto& p : layout.pills) {
    auto pill = label(Rect(p.x, p.line * 26, p.width, 20), markArr[p.index], 12, kGreen, TextAlignment::Center);
    pill->borderWidth = 1;
    pill->borderColor = kGreen;
    pill->cornerRadius = 10;
    tags->addSubview(pill);
  }
  if (isEdit) {
    // With no tags there is no pill to follow, so the button starts at 10.
    const double x = layout.pills.empty() ? 10 : layout.editX;
    tags->addSubview(smallButton(Rect(x, layout.editLine * 26, 50, 20), "icon_edit_btn", "编辑", kTagsEdit));
  }
  return head;
}

std::shared_ptr<View> VTCertificateAuthorityViewController::viewForFooterInSection(TableView*, long section) {
  const double w = screenWidth();
  if (section != 2) return band(Rect(0, 0, w, 20), kPageGrey);
  auto footer = band(Rect(0, 0, w, kFooter), kPageGrey);
  auto add = [&](const Rect& frame, const std::string& title, int tag) {
    auto b = greenButton(frame, title, 14, 3);
    b->tag = tag;
    b->addTarget(this, &VTCertificateAuthorityViewController::editBouttonClick, ControlEvent::TouchUpInside);
    footer->addSubview(b);
  };
  if (isEdit) {
    // At width 375 both buttons are 147.5 wide, from 20 to 167.5 and from 207.5 to 355. Other
    // members get a single button across the width.
    add(Rect(20, 20, w / 2 - 40, 40), "退出机构", kExit);
    add(Rect(w / 2 + 20, 20, w / 2 - 40, 40), "转让管理权", kTransfer);
  } else {
    add(Rect(20, 20, w - 40, 40), "退出机构", kExit);
  }
  return footer;
}

std::shared_ptr<TableViewCell> VTCertificateAuthorityViewController::cellForRowAtIndexPath(TableView* table,
                                                                                           const IndexPath& ip) {
  if (ip.section == 1) {
    // Made new at each call and not taken from the reuse queue, so the label gets the current text
    // and height with nothing to reset.
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "brief");
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    auto text = label(Rect(10, 0, screenWidth() - 20, briefSectionHeight + 20), briefInfo, 12, kSoft);
    text->numberOfLines = 0;
    cell->contentView()->addSubview(text);
    return cell;
  }
  // The identifier contains the row number, so a reused member cell comes from the same row
  // number.
  const std::string id = "cell" + std::to_string(ip.row);
  auto cell = std::dynamic_pointer_cast<VTMemberListTableViewCell>(table->dequeueReusableCellWithIdentifier(id));
  if (!cell) cell = std::make_shared<VTMemberListTableViewCell>(TableViewCellStyle::Default, id);
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  const auto row = static_cast<size_t>(ip.row);
  // A row beyond the list, possible while it is being replaced, gives a cell without content.
  if (row < teacherListArr.size()) {
    const auto& m = teacherListArr[row];
    cell->setCellWithWithImageUrl(m.avatar, m.real_name, m.org_auth, m.show_teacher);
  }
  return cell;
}

// Opens the member's page. Taps outside section 2 or beyond the list just lose their highlight.
void VTCertificateAuthorityViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& ip) {
  table->deselectRowAtIndexPath(ip, true);
  const auto row = static_cast<size_t>(ip.row);
  if (ip.section != 2 || row >= teacherListArr.size()) return;
  const auto& m = teacherListArr[row];
  auto detail = std::make_shared<VTTeacherInfomationViewController>();
  // The user's own order_flag is passed on for the user's own entry; other members get "0".
  detail->order_flag = m.id == VTTools::uid() ? order_flag : "0";
  detail->isShowFootAlert = true;
  detail->changer_id = m.id;
  detail->vctTitle = m.real_name.empty() ? "老师资料" : m.real_name;
  detail->myIdentity = m.org_auth;
  // myIdentity is the role of the tapped member, while org_auth is that of the user looking at the
  // page.
  detail->org_auth = infoModel ? infoModel->org_auth : "";
  detail->phoneNumber = m.mobile;
  detail->delegate = static_cast<VTTeacherInfomationViewControllerDelegate*>(this);
  detail->isShowInfo = intOf(m.show_teacher) != 0;
  if (auto* nav = navigationController()) nav->pushViewController(detail, true);
}

// Single handler for the page's tagged buttons. Without a navigation controller it does nothing,
// which also covers the cases that don't push.
void VTCertificateAuthorityViewController::editBouttonClick(Button* sender) {
  auto* nav = navigationController();
  if (!sender || !nav) return;
  switch (sender->tag) {
    case kTagsEdit: {
      auto tags = std::make_shared<VTChangeMsgLabelViewController>();
      tags->selectArr = markArr;
      tags->dataArr = allTagsArr;
      tags->type = VTChangeMsgLabelViewController::kOrganisation;
      tags->delegate = static_cast<VTChangeMsgLabelViewControllerDelegate*>(this);
      return nav->pushViewController(tags, true);
    }
    case kInfoEdit: {
      auto editor = std::make_shared<VTPersonResetViewController>();
      editor->typeNum = VTPersonResetViewController::kOrgIntro;
      editor->delegate = sharedAs<VTCertificateAuthorityViewController>();
      editor->teacherIntroductionStr = briefInfo;
      // The editor gets the fields of the whole request, so the other values go along when the
      // introduction is saved.
      editor->shareDic = EditRequest::shareAuthorityDic().fields();
      return nav->pushViewController(editor, true);
    }
    case kExit:
      // The administrator has to hand over the role first. identity is tested rather than isEdit,
      // so a role already held counts even if the latest reply lacked it.
      if (identity == "2") return tip("机构管理员需要转让管理权后才可以退出机构！");
      exitSheet = showSheet(*this, this, {"退出机构", "退出机构并加入黑名单"}, {"", "加入黑名单的机构不可再次邀请我加入"}, 0, 0.4);
      return;
    case kTransfer: {
      auto transfer = std::make_shared<VTTransferPowerViewController>();
      transfer->delegate = static_cast<VTTransferPowerViewControllerDelegate*>(this);
      return nav->pushViewController(transfer, true);
    }
    case kAddMember:
      // Adding is refused unless the organisation is marked available with "1"; a page that has no
      // model yet is treated the same way.
      if (!infoModel || infoModel->is_available != "1") return toast(*this, "机构暂不可添加新成员，任何疑问请和Vantiro客服联系");
      {
        auto add = std::make_shared<VTAddMemberViewController>();
        add->delegate = static_cast<VTAddMemberViewControllerDelegate*>(this);
        nav->pushViewController(add, true);
      }
      return;
    default: return;
  }
}

// Reached by a tap on the pictures and by the administrator's button alike. isAdd decides whether
// the grid allows changes.
void VTCertificateAuthorityViewController::scrollViewTapAction() {
  auto mien = std::make_shared<VTAuthorityMienViewController>();
  mien->delegate = static_cast<VTAuthorityMienViewControllerDelegate*>(this);
  mien->imageArr = imageArr;
  mien->isAdd = isEdit;
  if (auto* nav = navigationController()) nav->pushViewController(mien, true);
}

void VTCertificateAuthorityViewController::headTap() {
  if (identity != "2" || !infoModel) return;
  // A copy is filled with the saved avatar and nickname, so infoModel keeps what the server sent.
  auto model = *infoModel;
  model.headUrl = stored(keys::AVATAR);
  model.userName = stored(keys::NICKNAME);
  auto info = std::make_shared<VTCertificationInfoViewController>();
  info->setInfoModel(model);
  if (auto* nav = navigationController()) nav->pushViewController(info, true);
}

// The chosen option travels in the alert's tag, because the alert's callback has no other way to
// know which of the two questions was confirmed.
void VTCertificateAuthorityViewController::btnClick(VTSelectView*, long tag) {
  if (tag != kExitOption && tag != kExitAndBlacklist) return;
  auto alert = std::make_shared<AlertView>("提示", tag == kExitOption ? "确定退出机构？" : "确定退出机构并加入黑名单？",
                                           static_cast<AlertViewDelegate*>(this), "取消", std::vector<std::string>{"确定"});
  alert->tag = static_cast<int>(tag);
  alert->show();
}

void VTCertificateAuthorityViewController::clickedButtonAtIndex(AlertView* alert, long buttonIndex) {
  if (buttonIndex != 1 || !alert) return;
  // btnClick lets two options through, so a tag other than kExitOption means leaving and
  // blacklisting.
  const bool blacklist = alert->tag != kExitOption;
  kit::net::Fields form{{"action", "exit_organization"}, {"org_auth", "0"}, {"uid", VTTools::uid()}};
  if (blacklist) form.emplace_back("add_black", "1");
  // Captured by value for the reply, where it becomes the success or failure message, for example
  // "退出机构成功".
  const std::string what = blacklist ? "退出机构并加入黑名单" : "退出机构";
  request::post<VTCertificateAuthorityViewController>(
      *this, kApi, form, nullptr,
      [what](VTCertificateAuthorityViewController& self, const kit::Value& reply) {
        if (!codeIsOne(reply)) return toast(self, what + "失败");
        toast(self, what + "成功");
        // After leaving there is no organisation to show, so the page closes. A refusal keeps it
        // open.
        self.backButtonClick();
      },
      [](VTCertificateAuthorityViewController& self) { toast(self, "网络连接失败"); });
}

// "新增" reports newly created tags, "选择" the ones chosen for the organisation; other kinds change
// nothing. New names go to the front one by one, so a, b before an existing c gives b, a, c. They
// aren't shown in the header until chosen, so the first case needs no reload.
void VTCertificateAuthorityViewController::resetNewInfoMsg(const std::string& kind, const std::vector<std::string>& list) {
  if (kind == "新增") {
    for (const auto& name : list) {
      VTTagModel tag;
      tag.name = name;
      allTagsArr.insert(allTagsArr.begin(), tag);
    }
  } else if (kind == "选择") {
    markArr = list;
    if (mainTableView) mainTableView->reloadSections({0}, TableViewRowAnimation::Automatic);
  }
}

// The editor returns the text with a lead, which is cut off: "机构简介:abc" becomes "abc". A value
// without the lead is taken as an empty introduction.
void VTCertificateAuthorityViewController::getNewValue(const std::string& value) {
  static const std::string kLead = "机构简介:";
  briefInfo = value.rfind(kLead, 0) == 0 ? value.substr(kLead.size()) : "";
  // Keeps the shared request current; otherwise the next edit of tags or pictures would send the
  // old introduction along.
  EditRequest::shareAuthorityDic().commit("info", briefInfo);
  // Has to be worked out before the reload, because the row's height is read from it. An empty
  // text gets 20, which makes a row of 40.
  briefSectionHeight = briefInfo.empty() ? 20 : Common::getLabelHeightWith(briefInfo, screenWidth() - 20, 12);
  if (mainTableView) mainTableView->reloadRowsAtIndexPaths({IndexPath(1, 0)}, TableViewRowAnimation::None);
}

// One picture was added and saved in the grid. The reload builds the header again and with it the
// picture strip.
void VTCertificateAuthorityViewController::resetNewHeadPic(const VTPicModel& picture) {
  imageArr.push_back(picture);
  if (mainTableView) mainTableView->reloadSections({0}, TableViewRowAnimation::Automatic);
}

// After a deletion the grid sends the full remaining list, which replaces the old one and may be
// empty.
void VTCertificateAuthorityViewController::resetNewHeadPicArr(const std::vector<VTPicModel>& pictures) {
  imageArr = pictures;
  if (mainTableView) mainTableView->reloadSections({0}, TableViewRowAnimation::Automatic);
}

// An organisation without pictures still reports one page, so the strip isn't left without
// content; imageUrlInInfiniteScrollView then has no address for it.
long VTCertificateAuthorityViewController::numberOfImagesInScrollView(WJInfiniteScrollView*) {
  return imageArr.empty() ? 1 : static_cast<long>(imageArr.size());
}

std::string VTCertificateAuthorityViewController::imageUrlInInfiniteScrollView(WJInfiniteScrollView*, long index) {
  // Checks both ends of the range before the cast, as a negative index would turn into a huge
  // unsigned one.
  if (imageArr.empty() || index < 0 || static_cast<size_t>(index) >= imageArr.size()) return "";
  return imageArr[static_cast<size_t>(index)].pic;
}

}  // namespace app
