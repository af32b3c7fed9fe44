/*
 * Builds the order confirmation page and the result page that follows it. The confirmation page
 * shows three fixed sections: the summary from totalModel, the contact and a payment note.
 * contactName and contactMobile link the steps: getContactMsg fills them from the order,
 * sendContacterName replaces them, and the contact row and postOrderImmediately read them. The
 * opener must set totalModel before the view loads, because the contact is taken from it there. A
 * reply with code 1 leads through goToPay to the result page, from which goFirstVC returns to the
 * home tab.
 */
#include "app/discovery/VTCoursePostViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/LoginGate.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/PlainLabel.h"
#include "app/foundation/ReplyRecord.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TableViewCell.h"

namespace app {

using namespace kit::ui;

namespace {

// Also colours the thin line in the summary cell, so a change here shows in both places.
const Color kBackground = Color::hex(0xF3F3F3);
const Color kGrey = Color::hex(0x8F8F8F);

// Makes a label that is not yet in any view; the caller has to add it. The colour is given as
// 0xRRGGBB.
std::shared_ptr<Label> label(const Rect& frame, const std::string& text, double size, uint32_t colour,
                             TextAlignment alignment = TextAlignment::Left) {
  auto l = plainLabel(frame, text, size, Color::hex(colour));
  l->textAlignment = alignment;
  return l;
}

}  // namespace

void VTCoursePostViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("提交订单");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kBackground;
  const double w = screenWidth();
  // Leaves 50 points at the bottom for the submit button. With a screen height of 667 and a bar of
  // 64, the table is 553 high and ends at 617, where the button begins.
  mainTableView = make<TableView>(Rect(0, kNaviHeight, w, screenHeight() - kNaviHeight - 50));
  mainTableView->backgroundColor = kBackground;
  mainTableView->separatorStyle = TableViewCellSeparatorStyle::None;
  // The table interfaces are private bases, so this conversion is possible only inside the class.
  mainTableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  mainTableView->delegate = static_cast<TableViewDelegate*>(this);
  view()->addSubview(mainTableView);
  auto submit = make<Button>(Rect(0, screenHeight() - 50, w, 50));
  submit->backgroundColor = Color::hex(0x1EB482);
  submit->setTitle("提交订单");
  submit->setTitleColor(Color::whiteColor());
  submit->titleLabel()->font = VTFont::systemFontOfSize(17);
  submit->addTarget(this, &VTCoursePostViewController::postOrderImmediately, ControlEvent::TouchUpInside);
  view()->addSubview(submit);
  getContactMsg();
}

void VTCoursePostViewController::getContactMsg() {
  // If the contact cannot be read, both fields stay as they are. With an empty name the contact
  // row shows the hint and submitting stops there.
  if (auto contact = records::fromJson<VTCoursePostContactModel>(totalModel.contact)) {
    contactName = contact->name;
    contactMobile = contact->mobile;
  }
}

void VTCoursePostViewController::sendContacterName(const std::string& name, const std::string& mobile,
                                                   const std::string&, bool) {
  // An empty name keeps the earlier contact. Name and mobile change together, so one person's
  // number never stays with another's name. The table is reloaded either way and must already
  // exist, so call this only after viewDidLoad.
  if (!name.empty()) {
    contactName = name;
    contactMobile = mobile;
  }
  mainTableView->reloadData();
}

void VTCoursePostViewController::postOrderImmediately() {
  // The order names its buyer and a contact; without them the server would get an empty form.
  if (!VTTools::isLoggedIn()) {
    LoginGate::present(*this, kLoginTag);
    return;
  }
  if (contactName.empty()) {
    Common::initAlterView(kPickContactText, view().get(), kMessageTop);
    return;
  }
  // Shown only after both checks, so the early returns above leave no overlay to remove.
  ProgressOverlay::showOn(view().get(), true);
  // weak_from_this yields the base type, so the callbacks cast back to this class. The cast fits
  // because the pointer came from this object, and casting an expired one gives null, which the
  // test after it catches.
  std::weak_ptr<Responder> weak = weak_from_this();
  AFServer::registerUserWithUrl(
      "course_api.php",
      {{"action", "create_order1"},
       {"uid", VTTools::uid()},
       {"order2_id", totalModel.order2_id},
       {"contact_name", contactName},
       {"contact_mobile", contactMobile}},
      [weak](const std::optional<kit::Value>& reply) {
        auto self = std::static_pointer_cast<VTCoursePostViewController>(weak.lock());
        if (!self) return;
        // Comes before the code is judged, so that neither success nor refusal leaves the overlay
        // on the screen.
        ProgressOverlay::hideAllOn(self->view().get(), true);
        // A missing or unreadable code becomes 0 and so counts as a refusal.
        if (reply && records::readInteger((*reply)["code"]).value_or(0) == 1) {
          self->goToPay();
          return;
        }
        // Stays empty when there is no reply or it has no readable msg.
        const std::string msg = reply ? records::readText((*reply)["msg"]).value_or("") : std::string();
        Common::initAlterView(msg, self->view().get(), kMessageTop);
      },
      [weak](const kit::net::HttpError&) {
        // A failed request only removes the overlay; the page and the chosen contact stay, so the
        // user can submit again.
        if (auto self = std::static_pointer_cast<VTCoursePostViewController>(weak.lock()))
          ProgressOverlay::hideAllOn(self->view().get(), true);
      });
}

void VTCoursePostViewController::goToPay() {
  // resultStr is left empty here, so the result page hides its three extra lines and keeps the
  // ordinary button title.
  if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<VTCourseResultViewController>(), true);
}

// Rows

std::shared_ptr<TableViewCell> VTCoursePostViewController::getTableViewCellContent() {
  // A new cell is built on each call, without reuse; the table has just three rows. The frames are
  // fixed numbers and belong to the row height of 145 in heightForRowAtIndexPath.
  auto cell = std::make_shared<TableViewCell>();
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  const double w = screenWidth();
  auto picture = make<ImageView>(Rect(12, 14, 80, 80));
  picture->setImageWithURL(totalModel.course_pic, Image::imageNamed("placeHolder_1v1"));
  auto& content = *cell->contentView();
  content.addSubview(picture);
  // The name ends where the price column begins: on a 375 wide screen it runs from 102 for 201
  // points to 303, which is w - 72.
  content.addSubview(label(Rect(102, 14, w - 174, 20), totalModel.course_name, 16, 0x333333));
  content.addSubview(label(Rect(102, 34, 100, 20), totalModel.total_hours + "次课", 12, 0x999999));
  content.addSubview(label(Rect(102, 54, 100, 20), totalModel.teacher_name, 12, 0x999999));
  content.addSubview(label(Rect(102, 74, 200, 20), totalModel.sname, 12, 0x999999));
  content.addSubview(label(Rect(w - 72, 14, 60, 20), "￥" + totalModel.single_price, 14, 0x333333, TextAlignment::Right));
  content.addSubview(label(Rect(w - 72, 34, 60, 20), "x" + totalModel.total_hours, 12, 0x999999, TextAlignment::Right));
  // The line lies 14 points below the picture, whose bottom edge is at 14 + 80 = 94.
  auto line = make<View>(Rect(12, 94 + 14, w - 24, 1));
  line->backgroundColor = kBackground;
  content.addSubview(line);
  // The total is shown as the order gives it, not worked out from price and hours. Its right edge
  // is w - 12, in line with the price and count above.
  content.addSubview(label(Rect(w - 130, 109, 118, 37), "￥" + totalModel.total_fee, 17, 0x333333, TextAlignment::Right));
  return cell;
}

std::shared_ptr<TableViewCell> VTCoursePostViewController::getContactsCell() {
  auto cell = std::make_shared<TableViewCell>();
  const double w = screenWidth();
  auto text = make<Label>(Rect(12, 0, w - 60, 44));
  // Uses the same test as postOrderImmediately, so the hint stands here exactly when submitting
  // would stop with that text.
  text->setText(contactName.empty() ? kPickContactText : contactName + "  " + contactMobile);
  text->font = VTFont::systemFontOfSize(14);
  text->textColor = kGrey;
  cell->contentView()->addSubview(text);
  auto more = make<ImageView>(Image::imageNamed("black_more_btn"));
  // 4.5 centres the 35 point icon in the 44 point row: (44 - 35) / 2.
  more->setFrame(Rect(w - 40, 4.5, 35, 35));
  cell->contentView()->addSubview(more);
  return cell;
}

std::shared_ptr<TableViewCell> VTCoursePostViewController::getTipsCell() {
  auto cell = std::make_shared<TableViewCell>();
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  const double w = screenWidth();
  auto text = make<Label>(Rect(12, 0, w - 60, 44));
  text->setText("支付平台保障");
  text->font = VTFont::systemFontOfSize(14);
  text->textColor = kGrey;
  cell->contentView()->addSubview(text);
  auto afford = make<ImageView>(Image::imageNamed("afford"));
  afford->setFrame(Rect(w - 44, 0, 44, 44));
  cell->contentView()->addSubview(afford);
  return cell;
}

// Table data source

std::shared_ptr<TableViewCell> VTCoursePostViewController::cellForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
  switch (indexPath.section) {
    case 0: return getTableViewCellContent();
    case 1: return getContactsCell();
    // Covers section 2, the last of the three. The row number is not needed, as each section has
    // one row.
    default: return getTipsCell();
  }
}

// Table delegate

std::optional<double> VTCoursePostViewController::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
  return indexPath.section == 0 ? 145 : 44;
}

std::optional<double> VTCoursePostViewController::heightForHeaderInSection(TableView*, long section) {
  // viewForHeaderInSection repeats these heights for the view it builds; keep both in step.
  return section == 0 ? 1 : 12;
}

std::shared_ptr<View> VTCoursePostViewController::viewForHeaderInSection(TableView*, long section) {
  return Common::getSectionView(section == 0 ? 1 : 12);
}

void VTCoursePostViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  // Runs for every row, also for those that open nothing.
  table->deselectRowAtIndexPath(indexPath, true);
  if (indexPath.section != 1) return;
  if (auto* nav = navigationController())
    nav->pushViewController(
        NeighbourScreens::make("VTContacterListViewController", kit::Value::object({{"contactID", "1"}})), true);
}

// ---- Result page

void VTCourseResultViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("支付结果");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::whiteColor();
  const double w = screenWidth();
  resultLabel = label(Rect(0, 120, w, 30), "订单提交成功", 18, 0x333333, TextAlignment::Center);
  tipsLabel = label(Rect(0, 156, w, 20), "请在“我的订单”中查看订单", 13, 0x999999, TextAlignment::Center);
  // resultStr is read only while the view loads, so it has to be set before that; a later change
  // does not reach the label.
  fadeLabel = label(Rect(0, 182, w, 20), resultStr, 13, 0x999999, TextAlignment::Center);
  relustLabelOne = label(Rect(0, 208, w, 20), "", 13, 0x999999, TextAlignment::Center);
  relustLabelTow = label(Rect(0, 234, w, 20), "", 13, 0x999999, TextAlignment::Center);
  for (const auto& l : {resultLabel, tipsLabel, fadeLabel, relustLabelOne, relustLabelTow}) view()->addSubview(l);
  // One condition sets all three flags. The last two labels start with empty text, so they show
  // nothing until they are given some.
  fadeLabel->hidden = relustLabelOne->hidden = relustLabelTow->hidden = resultStr.empty();
  // Adds the button to the view and returns it, so that the caller can keep it in a field and
  // attach its action.
  const auto button = [this](const Rect& frame, const std::string& title) {
    auto b = make<Button>(frame);
    b->setTitle(title);
    b->setTitleColor(Color::hex(0x1EB482));
    b->cornerRadius = 4;
    b->borderWidth = 1;
    b->borderColor = Color::hex(0x1EB482);
    view()->addSubview(b);
    return b;
  };
  // This button and the next form a centred pair with a gap of 20. At a width of 375 they cover
  // 57.5 to 177.5 and 197.5 to 317.5.
  lookBtn = button(Rect(w / 2 - 130, 290, 120, 40), "查看订单");
  lookBtn->addTarget(this, &VTCourseResultViewController::lookForOrder, ControlEvent::TouchUpInside);
  contineBtn = button(Rect(w / 2 + 10, 290, 120, 40), "继续逛逛");
  contineBtn->addTarget(this, &VTCourseResultViewController::ordingContine, ControlEvent::TouchUpInside);
  // A non-empty resultStr changes the second button's title and marks it with kContinueTag; its
  // target stays the same.
  if (!resultStr.empty()) {
    contineBtn->setTitle("继续支付");
    contineBtn->tag = kContinueTag;
  }
  homeBtn = button(Rect(w / 2 - 60, 350, 120, 40), "返回首页");
  homeBtn->addTarget(this, &VTCourseResultViewController::goFirstVC, ControlEvent::TouchUpInside);
}

void VTCourseResultViewController::goFirstVC() {
  auto keep = sharedAs<ViewController>();  // popping may release this screen
  // Both are looked up before anything is popped, because a screen that has left its stack may no
  // longer find them.
  auto* ownNav = navigationController();
  auto* tabs = MainViewController::of(this);
  MainViewController::setTabbarHidden(this, false);
  // Without a tab controller this part is skipped and only the screen's own stack is popped.
  if (tabs) {
    // Has to come first: selectedViewController below then returns the home tab's stack and not
    // the one this screen is on.
    tabs->selectedTabByIndex(0);
    if (auto* homeNav = dynamic_cast<NavigationController*>(tabs->selectedViewController()))
      homeNav->popToRootViewControllerAnimated(true);
  }
  // Clears this screen's own stack too, so that its tab starts at its root next time. If it is the
  // home stack, the pop above has already been asked for.
  if (ownNav) ownNav->popToRootViewControllerAnimated(false);
}

}  // namespace app
