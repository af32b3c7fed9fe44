/*
 * Turns the coupon reply into a column of cards, and a tap on a card into a second request whose
 * answer goes to the delegate before the screen pops. couponList and rowViews are rebuilt
 * together, so the row number in a card's or detail button's tag finds its coupon. A reply without
 * coupons lays a placeholder over the list, and the next reply with coupons takes it away.
 * order2Id goes into both requests, so it must be set before the view loads.
 */
#include "app/booking/VTCouponListController.h"

#include "app/booking/BookingScale.h"
#include "app/booking/Opener.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/foundation/ScreenRequest.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Application.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Window.h"

namespace app {

using namespace kit::ui;
using booking::accent;
using booking::byHeight;
using booking::byWidth;
using booking::isShortScreen;

namespace {

const Color kAmountGreen = Color::rgb(30, 167, 126);
const Color kDarkGrey = Color::rgb(52, 52, 52);
// kListTop is the bottom edge of the note label, which starts at 64 and is 35 high. Move one and
// the other must follow.
constexpr double kListTop = 99, kCardInset = 12, kFadeSeconds = 0.1;

std::shared_ptr<Label> label(const Rect& frame, const std::string& text, double size, const Color& color,
                             TextAlignment alignment = TextAlignment::Left) {
  auto l = make<Label>(frame);
  l->setText(text);
  l->font = Font::systemFontOfSize(size);
  l->textColor = color;
  l->textAlignment = alignment;
  return l;
}

// isEmptyOrNull is given an optional, so the text is wrapped first; the optional made here is
// never null itself.
bool blank(const std::string& text) { return Common::isEmptyOrNull(std::optional<std::string>(text)); }

}  // namespace

// ---- Load and appearance

void VTCouponListController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr("使用优惠券");
  VTBaseViewController::viewDidLoad();
  // Only fills a gap: a delegate the opener has already set stays in place.
  if (!delegate) delegate = openerAs<VTCouponListControllerDelegate>(this);
  // The two bar buttons start 88 and 44 from the right edge. On a screen 375 wide that is 287 for
  // the rules and 331 for adding.
  auto rules = make<Button>(Rect(screenWidth() - 88, kStatusBarHeight, kBarButtonSize, kBarButtonSize));
  rules->setImage(Image::imageNamed("coupon_ask_icon"));
  rules->addTarget(this, &VTCouponListController::ruleButtonClick, ControlEvent::TouchUpInside);
  auto add = make<Button>(Rect(screenWidth() - 44, kStatusBarHeight, kBarButtonSize, kBarButtonSize));
  add->setImage(Image::imageNamed("coupon_add_icon"));
  add->addTarget(this, &VTCouponListController::addButtonClick, ControlEvent::TouchUpInside);
  // Both buttons go into the navigation bar's view; without that view they are dropped when this
  // method ends.
  if (naviView) {
    naviView->addSubview(rules);
    naviView->addSubview(add);
  }
  // The reply adds its rows to scrollView, assigned on the next line, so it must not be handled
  // before viewDidLoad is done.
  requestCouponList();
  scrollView = addListView(kListTop, 0);
}

// The flag is ignored: the list is requested again whether or not the caller reports a change.
void VTCouponListController::reloadShopCartCouponData(bool) { requestCouponList(); }

void VTCouponListController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- The list

void VTCouponListController::requestCouponList() {
  request::post<VTCouponListController>(
      *this, kOrderApi, {{"action", "user_coupon"}, {"uid", VTTools::uid()}, {"order2_id", order2Id}}, view().get(),
      [](VTCouponListController& self, const kit::Value& reply) { self.couponListArrived(reply); });
}

void VTCouponListController::couponListArrived(const kit::Value& reply) {
  // Data that can't be read as a list of coupons becomes an empty list and so ends at the
  // placeholder.
  const auto coupons = records::listFromJson<VTCouponList_Model>(reply["data"]).value_or(
      std::vector<VTCouponList_Model>{});
  // Leaves before the rebuild, so earlier cards and couponList stay as they were underneath the
  // placeholder.
  if (coupons.empty()) {
    showNoCouponView();
    return;
  }
  if (noCouponView) {
    noCouponView->removeFromSuperview();
    noCouponView.reset();
  }
  // Made once and kept over later replies, since its text doesn't depend on the coupons.
  if (!noteLabel) {
    noteLabel = label(Rect(12, 64, screenWidth() - 24, 35), "温馨提示：优惠券仅适用于课室费用", 15, accent(),
                      TextAlignment::Center);
    view()->addSubview(noteLabel);
  }
  for (auto& row : rowViews) row->removeFromSuperview();
  rowViews.clear();
  couponList.clear();
  for (const auto& coupon : coupons) {
    couponList.push_back(coupon);
    // buildRow and the helpers it calls read couponList by index, so the coupon has to be stored
    // first.
    rowViews.push_back(buildRow(couponList.size() - 1));
    scrollView->addSubview(rowViews.back());
  }
  // back() needs at least one row, which the early return for an empty list guarantees.
  scrollView->setContentSize(Size(screenWidth(), rowViews.back()->frame().maxY()));
}

// Repeated empty replies keep the placeholder already shown instead of stacking another on top.
void VTCouponListController::showNoCouponView() {
  if (noCouponView) return;
  noCouponView = make<View>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  noCouponView->backgroundColor = Color::whiteColor();
  auto picture = make<ImageView>();
  picture->image = Image::imageNamed("no_coupon");
  // If the picture can't be loaded, a size of 100 by 100 still gives the text below it a place.
  const Size size = picture->image ? picture->image->size() : Size(100, 100);
  // Centres the picture by itself; the text hangs below it. With 500 of height and a picture 100
  // high, top is 200 and the text starts at 325.
  const double top = (noCouponView->bounds().height() - size.height) / 2;
  picture->setFrame(Rect((screenWidth() - size.width) / 2, top, size.width, size.height));
  noCouponView->addSubview(picture);
  noCouponView->addSubview(label(Rect(0, top + size.height + 25, screenWidth(), 20), "没有可以使用的优惠券", 16,
                                 Color::rgb(143, 143, 143), TextAlignment::Center));
  view()->addSubview(noCouponView);
}

bool VTCouponListController::cardIsChosen(size_t row) const {
  // With no coupon chosen nothing matches, not even a coupon whose own id is empty.
  return row < couponList.size() && !couponid.empty() && couponid == couponList[row].couponId;
}

// Lays out one coupon in a container placed by its index. The container is taller than the card,
// 225 against 200 before scaling, and the difference is the gap to the next card.
std::shared_ptr<View> VTCouponListController::buildRow(size_t row) {
  const double rowHeight = byHeight(225), cardHeight = byHeight(200);
  auto container = make<View>(Rect(0, static_cast<double>(row) * rowHeight, screenWidth(), rowHeight));
  container->backgroundColor = Color::whiteColor();
  auto card = make<Button>(Rect(kCardInset, 0, screenWidth() - 2 * kCardInset, cardHeight));
  card->tag = static_cast<int>(row);
  card->backgroundColor = Color::whiteColor();
  card->cornerRadius = 4;
  card->borderWidth = 0.8;
  card->borderColor = cardIsChosen(row) ? accent() : Color::rgb(200, 200, 200);
  card->addTarget(this, &VTCouponListController::couponCardClick, ControlEvent::TouchUpInside);
  // The card goes in first so that the edge picture, amount and texts, which are its siblings in
  // the container, are drawn above it.
  container->addSubview(card);
  // Starts one point left of the card's inset of 12, so it covers the card's left border.
  auto edge = make<ImageView>(Rect(11, 0, byWidth(14), cardHeight));
  edge->image = Image::imageNamed("order_coupon_left_border_pic");
  container->addSubview(edge);
  double separatorX = 0;
  addAmountBlock(container.get(), couponList[row], &separatorX);
  // The texts begin after the separator, which is 2 wide, plus a space of 10. separatorX is filled
  // in by addAmountBlock, so that call must come first.
  addTexts(container.get(), couponList[row], separatorX + 2 + 10, row);
  return container;
}

void VTCouponListController::addAmountBlock(View* row, const VTCouponList_Model& coupon, double* separatorX) {
  // left is the right edge of the border picture placed by buildRow, so its offset of 11 and width
  // of 14 must change in both places.
  const double cardHeight = byHeight(200), left = 11 + byWidth(14);
  const double amountHeight = isShortScreen() ? byHeight(70) : byHeight(60);
  auto separator = make<ImageView>();
  separator->image = Image::imageNamed("order_coupon_dashed");
  // Type "1" shows an amount with the sum it needs, in a block whose width scales with the screen.
  // Other types get a fixed caption 120 wide, and the separator follows whichever width was used.
  if (coupon.type == "1") {
    const double width = byWidth(240);
    AttributedString text("￥" + coupon.discount);
    text.addFont(TextRange{0, text.length()}, Font::systemFontOfSize(15));
    // The second font starts at position 1 and replaces the first from there on: with a discount
    // of 50 the currency sign stays at 15 and the digits become 30. This counts on the sign taking
    // one unit of length.
    text.addFont(TextRange{1, text.length() - 1}, Font::systemFontOfSize(30));
    auto amount = label(Rect(left, screenHeight() * 55 / booking::kDesignH, width, amountHeight), "", 15,
                        kAmountGreen, TextAlignment::Center);
    amount->setAttributedText(text);
    row->addSubview(amount);
    row->addSubview(label(Rect(left, amount->frame().maxY(), width, 20), "满" + coupon.full + "可用", 12, kDarkGrey,
                          TextAlignment::Center));
    separator->setFrame(Rect(left + width, 2, 2, cardHeight - 4));
  } else {
    constexpr double width = 120;
    row->addSubview(label(Rect(left, (cardHeight - amountHeight) / 2, width, amountHeight), "满送", 25, kAmountGreen,
                          TextAlignment::Center));
    separator->setFrame(Rect(left + width, 0, 2, cardHeight));
  }
  row->addSubview(separator);
  *separatorX = separator->frame().minX();
}

// Stacks name, rules and dates, where the lower two take their position from the label above, so a
// change to the name's frame moves them too.
void VTCouponListController::addTexts(View* row, const VTCouponList_Model& coupon, double textX, size_t index) {
  const double cardRight = screenWidth() - kCardInset, lineHeight = isShortScreen() ? 17 : 20;
  const double gap = isShortScreen() ? 3 : 5;
  if (!blank(coupon.abs_date))
    row->addSubview(label(Rect(cardRight - 5 - 70, 2, 70, 15), coupon.abs_date + "天后过期", 12, accent(),
                          TextAlignment::Right));
  auto name = label(Rect(textX, byHeight(32), cardRight - textX, lineHeight), coupon.batch_name, 17, accent());
  row->addSubview(name);
  const double rulesWidth = byWidth(340);
  auto rules = label(Rect(textX, name->frame().maxY() + gap, rulesWidth, lineHeight), coupon.desc, 14, kDarkGrey);
  row->addSubview(rules);
  // The detail button appears only when the rules are wider than their label. The measuring size
  // of 14 must match the label's font for this test to hold.
  if (Common::getLabelWidthWith(coupon.desc, 14) > rulesWidth) {
    const double x = rules->frame().maxX() + (isShortScreen() ? 0 : 5);
    auto details = make<Button>(Rect(x, name->frame().minY(), 35, isShortScreen() ? 57 : 70));
    // Row 2 gets tag 102, and detailButtonClick takes the base off again.
    details->tag = static_cast<int>(index) + kDetailTagBase;
    auto text = label(Rect(2, 0, 31, 20), "详情", 12, accent(), TextAlignment::Center);
    // The label is centred in a taller button, which gives a larger area to tap than the small
    // framed text. At a height of 70 the centre is 17.5, 35.
    text->setCenter(Point(35.0 / 2, details->bounds().height() / 2));
    text->borderWidth = 0.7;
    text->borderColor = accent();
    text->cornerRadius = 2;
    // Leaves the tap to the button around the text.
    text->userInteractionEnabled = false;
    details->addSubview(text);
    details->addTarget(this, &VTCouponListController::detailButtonClick, ControlEvent::TouchUpInside);
    row->addSubview(details);
  }
  // The period is shown only when both ends are known; one date alone adds no label.
  if (!blank(coupon.start_date) && !blank(coupon.end_date))
    row->addSubview(label(Rect(textX, rules->frame().maxY() + gap, name->frame().width(), lineHeight),
                          coupon.start_date + "至" + coupon.end_date, 12, Color::rgb(160, 160, 160)));
}

// ---- Choosing

void VTCouponListController::couponCardClick(Button* card) {
  // A null card gives -1, which turns into the largest size_t and is stopped by the next check.
  const auto row = static_cast<size_t>(card ? card->tag : -1);
  if (row >= couponList.size()) return;  // the tag names a row of the list shown
  // Copied into the reply handler, because couponList may have been rebuilt by the time the answer
  // comes. The row passed on is likewise the one at the time of the tap.
  const VTCouponList_Model coupon = couponList[row];
  request::post<VTCouponListController>(
      *this, kOrderApi,
      {{"action", "coupon_fee"}, {"coupon_id", coupon.couponId}, {"uid", VTTools::uid()}, {"order2_id", order2Id}},
      view().get(), [coupon, row](VTCouponListController& self, const kit::Value& reply) {
        // Falls back to the JSON form when the code isn't text, so both "1" and the number 1 pass.
        // With another code the list stays open and the delegate isn't told.
        if (reply["code"].textOr(reply["code"].toJson()) != "1") return;
        const kit::Value& data = reply["data"];
        auto life = self.delegate.lockLife();
        if (auto* d = self.delegate.get())
          d->sendDiscount(data.textOr(data.toJson()), coupon.couponId, coupon.batch_name, static_cast<long>(row));
        // Runs even when the delegate is gone, so an accepted coupon closes the screen either way.
        if (auto* nav = self.navigationController()) nav->popViewControllerAnimated(true);
      });
}

void VTCouponListController::detailButtonClick(Button* button) {
  // Undoes the offset given in addTexts: tag 102 is row 2. A null button ends up out of range.
  const auto row = static_cast<size_t>(button ? button->tag - kDetailTagBase : -1);
  if (row >= couponList.size()) return;
  // The overlay goes on the root view of the key window so that it can cover the bars as well as
  // this screen. Without a window or root controller nothing is shown.
  auto* window = Application::shared().keyWindow();
  auto* root = window ? window->rootViewController() : nullptr;
  if (!root) return;
  auto overlay = make<Button>(Rect(0, 0, screenWidth(), screenHeight()));
  overlay->backgroundColor = Color::blackColor().withAlpha(0.8);
  overlay->addSubview(label(Rect(30, 120, 200, 20), "使用规则：", 15, Color::whiteColor()));
  const double width = screenWidth() - 60;
  // The height is measured with the same width and font size that the label uses, leaving 30 free
  // on both sides.
  auto text = label(Rect(30, 145, width, Common::getLabelHeightWith(couponList[row].desc, width, 15)),
                    couponList[row].desc, 15, Color::whiteColor());
  // Zero lifts the line limit, so the full rules wrap.
  text->numberOfLines = 0;
  overlay->addSubview(text);
  // The action is stored in the overlay itself, so a strong pointer in it would keep the overlay
  // alive for good.
  std::weak_ptr<View> weakOverlay = overlay;
  // A tap fades the overlay out first and takes it off its parent only when the animation has
  // finished.
  overlay->addAction(
      [weakOverlay](Control&) {
        Animator::animate(kFadeSeconds, 0, AnimationCurve::EaseInOut,
                          [weakOverlay] {
                            if (auto o = weakOverlay.lock()) o->alpha = 0;
                          },
                          [weakOverlay](bool) {
                            if (auto o = weakOverlay.lock()) o->removeFromSuperview();
                          });
      },
      ControlEvent::TouchUpInside);
  root->view()->addSubview(overlay);
  rulesOverlay = overlay;
}

// ---- Bar buttons

void VTCouponListController::ruleButtonClick() {
  if (auto* nav = navigationController())
    nav->pushViewController(NeighbourScreens::make("VTCouponNoteController", kit::Value::object()), true);
}

void VTCouponListController::addButtonClick() {
  if (auto* nav = navigationController())
    nav->pushViewController(
        NeighbourScreens::make("VTUserCenterCouponListController", kit::Value::object({{"comFromStr", "ShopCart"}})),
        true);
}

}  // namespace app
