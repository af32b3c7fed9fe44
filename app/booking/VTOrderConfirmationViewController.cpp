/*
 * Loads a cart, lets the user complete the contact, remark and coupon, and commits it into an
 * order that is then paid. The cart lives in orderDataArray and the user's choices in DataDic;
 * pickers and cells write to DataDic, and the table is redrawn from both. Paying runs from
 * toPayButtonClick through the commit and the hand-over to a result page. order1Id and
 * commitUnanswered_ record how far a commit got, and the back button reads them to decide whether
 * the cart may still be given up or its fate must be asked first.
 */
#include "app/booking/VTOrderConfirmationViewController.h"

#include <cstdio>

#include "app/booking/VTPayResultController.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/ScreenRequest.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTTools.h"
#include "app/orders/VTInitializeQvoPay.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Intent.h"
#include "kit/foundation/Utf16.h"
#include "kit/ui/Application.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using namespace kit::ui;

namespace {

const Color kConfirmAccent = Color::rgb(30, 180, 130);
const Color kConfirmBackground = Color::rgb(245, 245, 245);
// The cell tells the sections and rows apart by plain numbers in its own switch, so these values
// must stay in step with it.
enum ConfirmSection : long { kCartSection = 0, kDraftSection = 1 };
enum DraftRow : long { kContactRow = 0, kRemarkRow = 1, kCouponRow = 2, kDepositRow = 3 };

// Looks the key up without operator[], which would add an empty entry to the draft; an absent key
// reads as "".
std::string draftValue(const OrderDraft& draft, const std::string& key) {
  auto it = draft.find(key);
  return it == draft.end() ? std::string() : it->second;
}

// Empty, blank or absent texts read as "".
std::string orEmpty(const std::string& text) {
  return Common::isEmptyOrNull(std::optional<std::string>(text)) ? std::string() : text;
}

// A reply without a code gives "", which matches no code tested here. Where a refusal must be told
// from an unreadable answer, callers also check contains("code").
std::string codeOf(const kit::Value& reply) { return reply["code"].textOr(""); }

}  // namespace

// ---- Load

void VTOrderConfirmationViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("提交订单");
  VTBaseViewController::viewDidLoad();
  MainViewController::setTabbarHidden(this, true);
  view()->backgroundColor = kConfirmBackground;
  VTInitializeQvoPay().initQvoPayWithNetWorking();
  handOver_.registerFor(this);
  orderDataArray.clear();
  DataDic.clear();
  // The reply's handler uses the table and the bottom bar, so it must not run before the two calls
  // below have made them.
  initDataWithUserId(VTTools::uid(), order2Id);
  initTableView();
  initBottomView();
}

void VTOrderConfirmationViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPagePath);
  MainViewController::setTabbarHidden(this, true);
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
  NoConnection(nullptr, nullptr);
}

void VTOrderConfirmationViewController::refreshNoWiFiView() {
  // The notice is taken down before the cart is requested again.
  if (noWiFiView) noWiFiView->removeFromSuperview();
  noWiFiView.reset();
  initDataWithUserId(VTTools::uid(), order2Id);
}

void VTOrderConfirmationViewController::initTableView() {
  orderConfirmationTableView = make<TableView>(
      Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight - kBottomHeight), TableViewStyle::Plain);
  orderConfirmationTableView->backgroundColor = kConfirmBackground;
  orderConfirmationTableView->separatorStyle = TableViewCellSeparatorStyle::None;
  orderConfirmationTableView->dataSource = static_cast<TableViewDataSource*>(this);  // the table lives in our view
  orderConfirmationTableView->delegate = static_cast<TableViewDelegate*>(this);
  view()->addSubview(orderConfirmationTableView);
}

void VTOrderConfirmationViewController::initBottomView() {
  const double w = screenWidth();
  bottomView = make<View>(Rect(0, screenHeight() - kBottomHeight, w, kBottomHeight));
  bottomView->backgroundColor = Color::whiteColor();
  // At 375 points the button is 135 wide, which leaves 216 for the sum after the margins.
  const double payWidth = w * 270 / 750;
  toPayButton = make<Button>(Rect(w - payWidth, 0, payWidth, kBottomHeight));
  toPayButton->backgroundColor = kConfirmAccent;
  toPayButton->setTitle("立即支付");
  toPayButton->setTitleColor(Color::whiteColor());
  toPayButton->titleLabel()->font = VTFont::systemFontOfSize(16);
  toPayButton->addTarget(this, &VTOrderConfirmationViewController::toPayButtonClick, ControlEvent::TouchUpInside);
  bottomView->addSubview(toPayButton);
  sumLabel = make<Label>(Rect(12, (kBottomHeight - 25) / 2, w - payWidth - 24, 25));
  sumLabel->font = VTFont::systemFontOfSize(15);
  sumLabel->textColor = Color::rgb(20, 20, 20);
  bottomView->addSubview(sumLabel);
  // setSum writes straight into sumLabel, so it has to follow the label's creation.
  setSum("0.00");
  view()->addSubview(bottomView);
}

// Shows the amount exactly as given, so any rounding or formatting is the caller's work.
void VTOrderConfirmationViewController::setSum(const std::string& amount) {
  const std::string head = "合计: ";
  AttributedString text(head + "￥" + amount);
  // The range counts UTF-16 units, not the bytes of the string: the head is 4 units but 8 bytes,
  // and "￥0.00" is 5 units. Byte lengths would colour the wrong part.
  text.addColor(TextRange{kit::utf16::length(head), kit::utf16::length("￥" + amount)}, kConfirmAccent);
  sumLabel->setAttributedText(text);
}

// Gives the whole line with its heading, or "" before the bottom bar exists.
std::string VTOrderConfirmationViewController::sumText() const { return sumLabel ? sumLabel->text() : ""; }

// The tip is placed on the navigation controller's view, so it does not leave with this screen
// when the screen is popped. Without a navigation controller nothing is shown.
void VTOrderConfirmationViewController::tip(const std::string& text) {
  if (auto* nav = navigationController()) Common::showWeakTips(text, nav->view().get());
}

// ---- Requests

void VTOrderConfirmationViewController::post(
    const std::string& endpoint, const kit::net::Fields& body,
    std::function<void(VTOrderConfirmationViewController&, const kit::Value&)> done,
    std::function<void(VTOrderConfirmationViewController&)> failed) {
  // Every request of this screen covers the bars too.
  request::post<VTOrderConfirmationViewController>(*this, endpoint, body, request::navigationView(*this),
                                                   std::move(done), std::move(failed));
}

void VTOrderConfirmationViewController::initDataWithUserId(const std::string& uid, const std::string& orderId) {
  post("schedule_api.php", {{"action", "show_cart"}, {"uid", uid}, {"order2_id", orderId}},
       [](VTOrderConfirmationViewController& self, const kit::Value& reply) { self.showCartArrived(reply); });
}

// Any code but "1" leaves the cart, the contact and the sum as they were. An accepted reply with
// no entries hides the table and the pay bar.
void VTOrderConfirmationViewController::showCartArrived(const kit::Value& reply) {
  if (codeOf(reply) == "1") {
    const auto& data = reply["data"];
    const bool any = data.isArray() && data.size() > 0;
    orderConfirmationTableView->hidden = !any;
    bottomView->hidden = !any;
    if (any) {
      // The screen can load more than once, so the old entries go first; otherwise a refresh would
      // list the cart twice.
      orderDataArray.clear();
      // The default contact names its id "contactId" (the contact record's
      // own key "id" is taken too); no contact or no id: none.
      const kit::Value& contact = reply["contact"];
      const std::string contactId = contact["contactId"].textOr(contact["id"].textOr(""));
      // Without an id the name and mobile are dropped as well, so the contact row asks for a
      // contact even if the reply carried a name.
      DataDic["name"] = contactId.empty() ? "" : contact["name"].textOr("");
      DataDic["mobile"] = contactId.empty() ? "" : contact["mobile"].textOr("");
      DataDic["contactId"] = contactId;
      // An entry that does not parse becomes a default one, so the rows still match the reply one
      // for one. With at least one item in data, front() below is valid.
      for (const auto& item : data.items())
        orderDataArray.push_back(records::fromJson<VTOrder_Model>(item).value_or(VTOrder_Model{}));
      // The first entry's fee stands for the whole cart. A fee that is no number counts as 0 here,
      // while the label shows its text as received.
      orderTotalfee = static_cast<float>(kit::Value(orderDataArray.front().fee).doubleOr(0));
      setSum(orderDataArray.front().fee);
    }
  }
  orderConfirmationTableView->reloadData();
}

void VTOrderConfirmationViewController::toPayButtonClick() {
  const std::string couponId = orEmpty(draftValue(DataDic, "couponid"));
  const std::string name = draftValue(DataDic, "name");
  const std::string mobile = draftValue(DataDic, "mobile");
  const std::string remark = orEmpty(draftValue(DataDic, "remark"));
  // The missing cart is checked before the contact, and its tip names both when both are missing.
  // Nothing is sent in either case.
  if (order2Id.empty()) {
    tip(name.empty() || mobile.empty() ? "请选择课室、联系方式" : "请选择课室");
    return;
  }
  if (name.empty() || mobile.empty()) {
    tip("请选择联系方式");
    // Set before the reload, because contactRow reads the flag while it is drawn.
    DataDic["isShowBorder"] = "showBorder";
    orderConfirmationTableView->reloadData();
    // The contact row belongs to the last section and may lie below a long cart, so the list is
    // moved to its end.
    scrollsToBottomAnimated(true);
    return;
  }
  // A second tap while the payment is being handed over sends nothing.
  if (!handOver_.begin()) return;
  CommitShopCartWithUid(VTTools::uid(), order2Id, couponId, name, mobile, remark, "0");
}

void VTOrderConfirmationViewController::CommitShopCartWithUid(const std::string& uid, const std::string& orderId,
                                                              const std::string& couponId,
                                                              const std::string& contactName,
                                                              const std::string& contactMobile,
                                                              const std::string& remark, const std::string& indexNum) {
  // The two handlers split the outcome: any reply goes to commitArrived, and no reply takes the
  // failure path.
  post("order_api.php",
       {{"action", "commit_cart"},
        {"uid", uid},
        {"order2_ids", orderId},
        {"coupon_id", couponId},
        {"contact_name", contactName},
        {"contact_mobile", contactMobile},
        {"remark", remark},
        {"index", indexNum},
        {"pay_method", "6"}},
       [](VTOrderConfirmationViewController& self, const kit::Value& reply) { self.commitArrived(reply); },
       [](VTOrderConfirmationViewController& self) {
         // The commit may have reached the server although no answer came, so the cart is in doubt
         // until an accepted commit clears the flag. Until then the back button asks for the
         // cart's fate first.
         self.commitUnanswered_ = true;
         self.handOver_.end();
       });
}

void VTOrderConfirmationViewController::commitArrived(const kit::Value& reply) {
  const std::string code = codeOf(reply);
  // Only an accepted commit settles whether an order holds the cart. A
  // refusal tells only that this commit made none: an earlier one whose
  // answer never came stays in doubt. An answer that does not read tells
  // nothing of this one either.
  if (code == "1") commitUnanswered_ = false;
  // Cannot undo the line above, since a reply whose code is "1" does contain one.
  if (!reply.contains("code")) commitUnanswered_ = true;
  if (code == "1") {
    // Kept for the result page, which is pushed only once the payment result arrives. A non-empty
    // order1Id also tells the back button that the cart has become an order.
    useDesc = reply["use_desc"].textOr("");
    typeDesc = reply["type_desc"].textOr("");
    roomCount = static_cast<long>(reply["room_count"].intOr(0));
    order1Id = reply["order1_id"].textOr("");
    trade_Id = reply["trade_id"].textOr("");
    // Comes last because it uses the trade_Id just stored. The hand-over is deliberately not ended
    // on this path.
    createOrder();
    return;
  }
  // A refused commit starts no payment, so the pay button must work again whichever message
  // follows.
  handOver_.end();
  std::string message;
  if (code == "50027") message = "页面停留时间过长，当前时间离课室开始时间不足30分钟\n请重新预订";
  if (code == "50025") message = "页面停留时间过长，课室库存已被占用\n请重新预订";
  // Any code other than the two above shows the server's own message as a tip, and the user stays
  // on the form.
  if (message.empty()) return tip(reply["msg"].textOr(""));
  // With an empty cancel title the listed buttons count from 0: 重新预订 is 0 and 返回首页 is 1, as
  // clickedButtonAtIndex expects.
  auto alert = std::make_shared<AlertView>("提示", message, static_cast<AlertViewDelegate*>(this), "",
                                           std::vector<std::string>{"重新预订", "返回首页"});
  alert->tag = kStaleAlertTag;
  alert->show();
}

void VTOrderConfirmationViewController::createOrder() {
  handOver_.createOrderAndStart(trade_Id, sharedAs<ViewController>());
}

// ---- Leaving

void VTOrderConfirmationViewController::baseBackButtonClick() {
  // A cart committed into an order can no longer be given up here.
  if (!order1Id.empty()) return tellCommitted();
  // Asking first avoids offering to give up a cart that may already be an order. The answer comes
  // back through cartFateArrived, which may still lead to askToLeave.
  if (commitUnanswered_) return askCartFate(Asking::BeforeTheQuestion);
  askToLeave();
}

// The cancel title takes index 0 and changes nothing; 去意已决 is index 1 and starts the cancel in
// clickedButtonAtIndex.
void VTOrderConfirmationViewController::askToLeave() {
  auto alert = std::make_shared<AlertView>("提示", "确定放弃该订单吗？", static_cast<AlertViewDelegate*>(this),
                                           "我再想想", std::vector<std::string>{"去意已决"});
  alert->tag = kLeaveAlertTag;
  alert->show();
}

// Used when the cart is known to be an order; confirming closes the screen without cancelling
// anything.
void VTOrderConfirmationViewController::tellCommitted() {
  auto alert = std::make_shared<AlertView>("提示", kCommittedText, static_cast<AlertViewDelegate*>(this), "",
                                           std::vector<std::string>{"确定"});
  alert->tag = kCommittedAlertTag;
  alert->show();
}

// The three alerts share this handler and are told apart by tag. The same index means different
// things in each: index 1 returns to the home page in the stale alert but cancels the cart in the
// leaving one.
void VTOrderConfirmationViewController::clickedButtonAtIndex(AlertView* alert, long buttonIndex) {
  auto* nav = navigationController();
  if (alert->tag == kStaleAlertTag && nav) {
    if (buttonIndex == 0) nav->popViewControllerAnimated(true);
    if (buttonIndex == 1) nav->popToRootViewControllerAnimated(true);
  }
  // The index is not looked at, as this alert has a single button.
  if (alert->tag == kCommittedAlertTag) return goBackToReserveVC();
  // Without a cart entry there is nothing to cancel: the screen just closes.
  if (alert->tag == kLeaveAlertTag && buttonIndex == 1) {
    if (orderDataArray.empty()) return goBackToReserveVC();
    // The cancel names the cart by order2Id and the venue by the first entry, which the check
    // above guarantees to exist.
    requestCartCancelWithOId(order2Id, orderDataArray.front().sid);
  }
}

void VTOrderConfirmationViewController::requestCartCancelWithOId(const std::string& oid, const std::string& sid) {
  // Not "删除成功" (refused, or no answer): the world is asked what became of
  // the cart, and the user leaves told so. An answer that is no envelope
  // tells nothing, as no answer.
  post("schedule_api.php", {{"action", "cart_cancel"}, {"oid", oid}, {"sid", sid}},
       [](VTOrderConfirmationViewController& self, const kit::Value& reply) {
         if (codeOf(reply) == "1") return self.closeAfterTip("删除成功");
         // A refusal is known not to have cancelled the cart, while an unreadable answer leaves
         // that open. The two are kept apart because a cart still standing is then reported as
         // 删除失败 or as unconfirmed.
         self.askCartFate(reply.contains("code") ? Asking::AfterARefusedCancel : Asking::AfterAnUnansweredCancel);
       },
       [](VTOrderConfirmationViewController& self) { self.askCartFate(Asking::AfterAnUnansweredCancel); });
}

void VTOrderConfirmationViewController::askCartFate(Asking when) {
  // The answer may come after the screen has closed, and the weak pointer then drops it. The
  // reason for asking travels in the callback, so no member has to remember it.
  std::weak_ptr<VTOrderConfirmationViewController> weak = sharedAs<VTOrderConfirmationViewController>();
  cart_fate::ask(*this, VTTools::uid(), order2Id, [weak, when](cart_fate::Fate fate) {
    if (auto self = weak.lock()) self->cartFateArrived(fate, when);
  });
}

// The same fate reads differently by when it was asked. A standing cart leads to the leave
// question before any cancel, to 删除失败 after a refused one, and to the unconfirmed text after one
// without an answer.
void VTOrderConfirmationViewController::cartFateArrived(cart_fate::Fate fate, Asking when) {
  const bool before = when == Asking::BeforeTheQuestion;
  switch (fate) {
    case cart_fate::Fate::Committed: return tellCommitted();
    // A cart found gone counts as deleted, even when the cancel itself was refused or never
    // answered.
    case cart_fate::Fate::Gone: return closeAfterTip("删除成功");
    // Before the question, a cart that stands may be given up. After a
    // refused cancel the user leaves told it did not go; after one that got
    // no answer, the world may still do it: that is not known.
    case cart_fate::Fate::Standing:
      if (before) return askToLeave();
      return closeAfterTip(when == Asking::AfterARefusedCancel ? "删除失败" : kUnconfirmedText);
    // Nothing known: the user leaves told so (a commit in doubt may have
    // made an order, which no question here could give up).
    case cart_fate::Fate::Unknown: return closeAfterTip(before ? kCommitUnconfirmedText : kUnconfirmedText);
  }
  // Reached only by a value outside the four cases, which is treated like Unknown.
  closeAfterTip(before ? kCommitUnconfirmedText : kUnconfirmedText);
}

void VTOrderConfirmationViewController::closeAfterTip(const std::string& text) {
  tip(text);
  // The cart's fate is told: nothing on the screen acts on it any more (its
  // back would ask again to give it up, 立即支付 would commit it) in the
  // second before it closes.
  view()->userInteractionEnabled = false;
  // The screen may already have been left when the delay ends. The weak pointer then skips the
  // pop, which would otherwise remove some other screen.
  std::weak_ptr<Responder> weak = weak_from_this();
  kit::mainQueue().asyncAfter(kCloseDelay, kit::Intent::carry([weak] {
    if (auto s = std::static_pointer_cast<VTOrderConfirmationViewController>(weak.lock())) s->goBackToReserveVC();
  }));
}

void VTOrderConfirmationViewController::goBackToReserveVC() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// With 900 points of content in a 500 point table the offset becomes 400. Content that fits is
// left alone, as the difference would be a negative offset.
void VTOrderConfirmationViewController::scrollsToBottomAnimated(bool animated) {
  auto& table = *orderConfirmationTableView;
  const double content = table.contentSize().height, shown = table.bounds().height();
  if (content > shown) table.setContentOffset(Point(0, content - shown), animated);
}

// ---- Pickers and cells

void VTOrderConfirmationViewController::sendContacterName(const std::string& name, const std::string& mobile,
                                                          const std::string& contactId,
                                                          const std::string& isShowBorder) {
  // The picker's choice replaces all four entries together, the border flag included, so the
  // highlight is decided anew when the contact row is redrawn.
  DataDic["name"] = name;
  DataDic["mobile"] = mobile;
  DataDic["contactId"] = contactId;
  DataDic["isShowBorder"] = isShowBorder;
  orderConfirmationTableView->reloadData();
}

// Starts from the cart's own fee, not from orderTotalfee, so changing the coupon does not stack
// discounts. With a fee of 200, a coupon of 30 gives 170, and switching to one of 50 gives 150.
void VTOrderConfirmationViewController::sendDiscount(const std::string& discount, const std::string& couponId,
                                                     const std::string& couponName, long) {
  DataDic["couponName"] = couponName;
  DataDic["couponid"] = couponId;
  float amount = orderDataArray.empty() ? 0.0f : static_cast<float>(kit::Value(orderDataArray.front().fee).doubleOr(0));
  // A blank coupon id means no coupon: the discount is ignored and the full fee returns.
  if (!Common::isEmptyOrNull(std::optional<std::string>(couponId)))
    amount -= static_cast<float>(kit::Value(discount).doubleOr(0));
  // A coupon worth more than the booking makes it free, never a negative sum.
  if (amount < 0) amount = 0;
  orderTotalfee = amount;
  char buffer[64];
  // The recomputed sum is formatted to two decimals, so 170 shows as 170.00.
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(amount));
  setSum(buffer);
  orderConfirmationTableView->reloadData();
}

// Does not reload the table: this runs at each keystroke, and a reload would rebuild the row with
// the field being typed in.
void VTOrderConfirmationViewController::sendRemark(const std::string& remark) { DataDic["remark"] = remark; }

void VTOrderConfirmationViewController::sendDepositButtonClick() {
  if (auto* nav = navigationController())
    nav->pushViewController(NeighbourScreens::make("VTDepositViewController", kit::Value::object()), true);
}

// The tag is not needed, as the fee page is opened for the whole cart by order2Id, whichever row
// was tapped.
void VTOrderConfirmationViewController::delegateForPriceClick(long) {
  if (auto* nav = navigationController())
    nav->pushViewController(NeighbourScreens::make("VTCancelDetialViewController",
                                                   kit::Value::object({{"state", "课室费用"}, {"oid", order2Id}})),
                            true);
}

// ---- Wallet results

void VTOrderConfirmationViewController::getPayResult(const kit::Notification& notification) {
  // Codes other than these two are ignored and leave the user on this screen.
  const std::string code = VTOrderPayHandOver::resultCode(notification);
  if (code == VTOrderPayHandOver::kPaid) paySuccess();
  if (code == VTOrderPayHandOver::kLeftCashier) payFailed();
}

// Needs the fields stored by commitArrived, so it belongs after an accepted commit. Without a
// navigation controller no page is shown.
void VTOrderConfirmationViewController::pushPayResult(const std::string& result) {
  auto* nav = navigationController();
  if (!nav) return;
  auto page = std::make_shared<VTPayResultController>();
  page->comesFrom = "OrderConfirmation";
  page->useDesc = useDesc;
  page->typeDesc = typeDesc;
  page->roomCount = roomCount;
  page->order1Id = order1Id;
  page->payResult = result;
  // Only a paid order passes the cart entries on; after a failure dateArray stays as the page was
  // made.
  if (result == "success") page->dateArray = orderDataArray;
  nav->pushViewController(page, true);
}

void VTOrderConfirmationViewController::paySuccess() { pushPayResult("success"); }

void VTOrderConfirmationViewController::payFailed() {
  pushPayResult("failed");
  handOver_.unregister();
}

// ---- Table

long VTOrderConfirmationViewController::numberOfRowsInSection(TableView*, long section) {
  // The fixed section has one row for each DraftRow value, even while the cart is empty.
  return section == kCartSection ? static_cast<long>(orderDataArray.size()) : 4;
}

std::shared_ptr<TableViewCell> VTOrderConfirmationViewController::cellForRowAtIndexPath(TableView* table,
                                                                                        const IndexPath& path) {
  // The identifier must equal the one the cell's constructor passes to its base class, or no cell
  // would be found for reuse.
  auto cell = std::dynamic_pointer_cast<VTOrderConfirmationTableViewCell>(table->dequeueReusableCellWithIdentifier("cellID"));
  if (!cell) cell = std::make_shared<VTOrderConfirmationTableViewCell>();
  cell->delegate = static_cast<VTOrderConfirmationTableViewCellDelegate*>(this);  // the table lives in our view
  cell->backgroundColor = Color::whiteColor();
  cell->selectionStyle = TableViewCellSelectionStyle::None;
  // The configuration only adds views, so those of the cell's former row must go first. The loop
  // runs over a copy because each removal changes the list of subviews.
  for (const auto& sub : std::vector<std::shared_ptr<View>>(cell->contentView()->subviews())) sub->removeFromSuperview();
  // With no entries the cell stays blank, so the fixed rows also wait for the cart to arrive.
  if (!orderDataArray.empty()) cell->VTOrderConfirmationCellConfigWithTableView(table, path, orderDataArray, DataDic);
  return cell;
}

// These heights have to agree with what the cell draws, which is why the cell class computes them.
// A cart index past the entries falls back to the fixed height.
std::optional<double> VTOrderConfirmationViewController::heightForRowAtIndexPath(TableView*, const IndexPath& path) {
  if (path.section == kCartSection && static_cast<size_t>(path.row) < orderDataArray.size())
    return VTOrderConfirmationTableViewCell::cartRowHeight(orderDataArray[static_cast<size_t>(path.row)]);
  return VTOrderConfirmationTableViewCell::fixedRowHeight();
}

void VTOrderConfirmationViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& path) {
  table->deselectRowAtIndexPath(path, true);
  auto* nav = navigationController();
  // Cart rows open nothing when selected; their price label has its own tap.
  if (!nav || path.section != kDraftSection) return;
  // Only the contact and coupon rows lead to a picker. Each receives the id chosen so far, or ""
  // when there is none.
  if (path.row == kContactRow)
    nav->pushViewController(
        NeighbourScreens::make("VTContacterListViewController",
                               kit::Value::object({{"contactID", draftValue(DataDic, "contactId")}})),
        true);
  // The coupon list is opened for a particular cart, so without an order2Id the tap does nothing.
  if (path.row == kCouponRow && !Common::isEmptyOrNull(std::optional<std::string>(order2Id)))
    nav->pushViewController(NeighbourScreens::make("VTCouponListController",
                                                   kit::Value::object({{"couponId", draftValue(DataDic, "couponid")},
                                                                       {"order2Id", order2Id}})),
                            true);
}

// Dragging the list ends any editing in the view, the remark field's included.
void VTOrderConfirmationViewController::scrollViewWillBeginDragging(ScrollView*) { view()->endEditing(true); }

}  // namespace app
