#include "kit/ui/NavigationBar.h"

#include <algorithm>

#include "kit/ui/Animator.h"
#include "kit/ui/TextMeasurer.h"
#include "kit/ui/ViewController.h"

namespace kit::ui {

namespace {

// The phone's tint of bar controls and the bar's own colour.
const Color kTint = Color::rgb(0, 122, 255);
constexpr double kBarWhite = 0.97;
// A pressed control fades to this.
constexpr double kHighlightedAlpha = 0.3;

// What a screen's item shows as its title.
std::string TitleOf(const ViewController& vc) {
  return vc.navigationItem.title.empty() ? vc.title : vc.navigationItem.title;
}

}  // namespace

NavigationBar::NavigationBar(const Rect& frame) : View(frame) {
  backgroundColor = Color::white(kBarWhite);
  title_ = std::make_shared<Label>();
  title_->font = Font::boldSystemFontOfSize(kTitleFontSize);
  title_->textAlignment = TextAlignment::Center;
  addSubview(title_);
  back_ = Button::buttonWithType(ButtonType::System);
  back_->titleLabel()->font = Font::systemFontOfSize(kBackFontSize);
  back_->setTitleColor(kTint);
  back_->setTitleColor(Color(kTint.red, kTint.green, kTint.blue, kHighlightedAlpha), ControlState::Highlighted);
  back_->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
  back_->hidden = true;
  back_->isBackControl = true;
  addSubview(back_);
}

std::string NavigationBar::backTitleFor(const std::string& belowTitle) const {
  const std::string wanted = kBackChevron + " " + belowTitle;
  const double room = bounds().width() * kBackMaxWidthShare;
  if (belowTitle.empty() || TextMeasurer::current().widthOfText(wanted, back_->titleLabel()->font) > room)
    return kBackChevron + " " + kBackFallbackTitle;
  return wanted;
}

void NavigationBar::place(std::shared_ptr<View>& shown, const std::shared_ptr<View>& wanted) {
  if (shown == wanted) return;
  // A view the screen took elsewhere since is the screen's to keep there.
  if (shown && shown->superview() == this) shown->removeFromSuperview();
  shown = wanted;
  if (shown) addSubview(shown);
}

void NavigationBar::showItems(ViewController* top, ViewController* below) {
  const NavigationItem none;
  const NavigationItem& item = top ? top->navigationItem : none;
  place(left_, item.leftBarButtonView);
  place(right_, item.rightBarButtonView);
  place(titleView_, item.titleView);
  title_->setText(top && !item.titleView ? TitleOf(*top) : "");
  // The left view replaces the standard back, shown or hidden as the screen
  // keeps it; without one, every screen above another goes back.
  const bool backWasHidden = back_->hidden;
  const bool sameTop = top != nullptr && shownTop_.lock().get() == top;
  shownTop_ = top ? top->weak_from_this() : std::weak_ptr<Responder>();
  back_->hidden = below == nullptr || item.hidesBackButton || item.leftBarButtonView != nullptr;
  back_->setTitle(below ? backTitleFor(TitleOf(*below)) : "");
  setNeedsLayout();
  layoutIfNeeded();
  // The screen on show let the standard back take the place of its own
  // control (its left view went): the back fades in and takes no tap until
  // it has, as a screen sliding in takes none, so that the second tap of a
  // double tap on the control that left does not go back a screen too.
  if (sameTop && backWasHidden && !back_->hidden && window() != nullptr) FadeInBack();
}

void NavigationBar::FadeInBack() {
  back_->alpha = 0;
  back_->userInteractionEnabled = false;
  std::weak_ptr<Responder> weak = weak_from_this();
  const uint64_t fade = ++fades_;  // a later fade's end gives the back its taps
  Animator::animate(
      ViewController::kTransitionDuration, 0, AnimationCurve::EaseInOut, [this] { back_->alpha = 1; },
      [weak, fade](bool) {
        auto self = std::static_pointer_cast<NavigationBar>(weak.lock());
        if (self && fade == self->fades_) self->back_->userInteractionEnabled = true;
      });
}

void NavigationBar::layoutSubviews() {
  const double w = bounds().width(), h = bounds().height();
  auto centred = [h](View& v, double x) {
    const Size size = v.frame().size;
    v.setFrame(Rect(x, (h - size.height) / 2, size.width, size.height));
  };
  double leftEdge = kSideMargin, rightEdge = w - kSideMargin;
  if (!back_->hidden) {
    const Size fits = back_->sizeThatFits(Size(w, h));
    back_->setFrame(Rect(kSideMargin, 0, std::min(fits.width, w * kBackMaxWidthShare), h));
    leftEdge = back_->frame().maxX();
  }
  if (left_) {
    centred(*left_, kSideMargin);
    leftEdge = std::max(leftEdge, left_->frame().maxX());
  }
  if (right_) {
    centred(*right_, w - kSideMargin - right_->frame().size.width);
    rightEdge = right_->frame().x();
  }
  // The title keeps the middle of the bar, as wide as the controls beside it let it.
  const double half = std::max(0.0, std::min(w / 2 - leftEdge, rightEdge - w / 2) - kSideMargin);
  title_->setFrame(Rect(w / 2 - half, 0, 2 * half, h));
  if (titleView_) centred(*titleView_, (w - titleView_->frame().size.width) / 2);
}

}  // namespace kit::ui
