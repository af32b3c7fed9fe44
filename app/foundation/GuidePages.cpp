/*
 * Shows the first-launch guide and takes it away again. gotoScrollView puts the paged pictures and
 * a skip button on the root screen's view; the button on the last page goes through dele to the
 * same AppDelegate method that the skip button calls. That method clears both members, zooms the
 * guide out of sight and, once the animation has ended, calls dismissLeadView. Scrolling only
 * decides whether the skip button can be seen.
 */
#include "app/foundation/GuidePages.h"

#include "app/foundation/AppDelegate.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTFont.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Application.h"
#include "kit/ui/Color.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"

namespace app {

namespace {
constexpr double kSmallScreenHeight = 480;
constexpr double kDesignHeightOfSmallScreen = 568;
constexpr double kLeaveDuration = 1.0;
constexpr double kSkipFadeDuration = 0.2;
const kit::ui::Color kGreen = kit::ui::Color::rgb(30, 180, 130);

// H': the height designs are scaled to (568 on a 480 pt screen).
double designBaseHeight(double h) { return h == kSmallScreenHeight ? kDesignHeightOfSmallScreen : h; }
}  // namespace

VTCustomView::VTCustomView(const kit::ui::Rect& frame) : kit::ui::ScrollView(frame) {}

// Only a height of exactly 480 selects the _4s pictures: index 2 gives "lead2_4s" there and
// "lead2" on any other height. Indexes start at 0, so the guide uses lead0 to lead3.
std::string VTCustomView::pageImageName(int index, double screenHeight) {
  return "lead" + std::to_string(index) + (screenHeight == kSmallScreenHeight ? "_4s" : "");
}

void VTCustomView::initWithLeadView() {
  Common::recordPagepathWithTitle("首页引导页面");
  const double W = kit::ui::Screen::main().width();
  const double H = kit::ui::Screen::main().height();
  const double Hd = designBaseHeight(H);
  backgroundColor = kit::ui::Color::whiteColor();
  pagingEnabled = true;
  showsHorizontalScrollIndicator = false;
  setContentOffset({0, 0});
  setContentSize({kPageCount * W, H});
  for (int i = 0; i < kPageCount; ++i) {
    auto page = std::make_shared<kit::ui::ImageView>(kit::ui::Rect(i * W, 0, W, H));
    page->image = kit::ui::Image::imageNamed(pageImageName(i, H));
    page->userInteractionEnabled = true;
    addSubview(page);
    if (i != kPageCount - 1) continue;
    // Sizes come from the 750 x 1334 design. On a 375 x 667 screen the button is 111 wide and 40
    // high, at x = 187.5 - 55.5 = 132 and y = 667 - 65 = 602. On a 480 pt screen the vertical
    // sizes scale from 568, which gives a height of about 34 instead of 29.
    const double bw = W / kDesignWidth * 222, bh = Hd / kDesignHeight * 80;
    auto button = std::make_shared<kit::ui::Button>(
        kit::ui::Rect(W / 2 - W / kDesignWidth * 111, H - Hd / kDesignHeight * 130, bw, bh));
    button->setTitle("立即体验");
    button->setTitleColor(kGreen);
    button->cornerRadius = bh / 2;
    button->borderWidth = 1;
    button->borderColor = kGreen;
    button->titleLabel()->font = VTFont::systemFontOfSize(H == kSmallScreenHeight ? 14 : 16);
    button->addTarget(this, &VTCustomView::gotoMainTabbarControll, kit::ui::ControlEvent::TouchUpInside);
    page->addSubview(button);
    experienceButton = button;
  }
}

void VTCustomView::gotoMainTabbarControll() {
  if (auto d = dele.lock()) d->gotoMainTabbarControll();
}

// ---- The application delegate's side of the guide

void AppDelegate::gotoScrollView() {
  const double W = kit::ui::Screen::main().width();
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) return;
  scrollView = std::make_shared<VTCustomView>(window->bounds());
  scrollView->initWithLeadView();
  scrollView->delegate = this;
  scrollView->dele = std::static_pointer_cast<VTCustomViewDelegate>(shared_from_this());
  // Replaces the white set by initWithLeadView, so it has to come after that call.
  scrollView->backgroundColor = kit::ui::Color::rgb(245, 245, 245);

  skipBtn = std::make_shared<kit::ui::Button>(kit::ui::Rect(W - 60, 15, 45, 25));
  skipBtn->setTitle("跳过");
  skipBtn->setTitleColor(kGreen);
  skipBtn->cornerRadius = 12;
  skipBtn->borderWidth = 1;
  skipBtn->borderColor = kGreen;
  skipBtn->titleLabel()->font = VTFont::systemFontOfSize(13);
  std::weak_ptr<AppDelegate> weak = shared_from_this();  // expired: the process is ending
  skipBtn->addAction(
      [weak](kit::ui::Control&) {
        if (auto self = weak.lock()) self->gotoMainTabbarControll();
      },
      kit::ui::ControlEvent::TouchUpInside);
  root->view()->addSubview(scrollView);
  // Added after the guide so that it lies on top, and beside it rather than inside it, so that it
  // stays put while the pages scroll.
  root->view()->addSubview(skipBtn);
}

void AppDelegate::scrollViewDidEndDecelerating(kit::ui::ScrollView* view) {
  if (!skipBtn) return;
  const double W = kit::ui::Screen::main().width();
  // With a width of 375, a settled offset of 1125 gives 3, the last page. The cast truncates, so
  // an offset just short of a page edge still counts as the page before.
  const int page = static_cast<int>(view->contentOffset().x / W);
  if (page == VTCustomView::kPageCount - 1) {
    // The animation holds its own reference, because gotoMainTabbarControll may reset skipBtn
    // while the fade is running.
    auto btn = skipBtn;
    kit::ui::Animator::animate(kSkipFadeDuration, 0, kit::ui::AnimationCurve::EaseInOut, [btn] { btn->alpha = 0; },
                               nullptr);
  } else {
    skipBtn->alpha = 1;
  }
}

void AppDelegate::gotoMainTabbarControll() {
  if (!scrollView) return;  // already leaving
  if (skipBtn) skipBtn->removeFromSuperview();
  skipBtn.reset();
  // The local reference keeps the view alive for the animation after the member is cleared. The
  // empty member is what makes a second tap during the one-second zoom return early, so
  // dismissLeadView is not run twice.
  auto guide = scrollView;
  scrollView.reset();
  std::weak_ptr<AppDelegate> weak = shared_from_this();  // expired: the process is ending
  kit::ui::Animator::animate(
      kLeaveDuration, 0, kit::ui::AnimationCurve::EaseInOut,
      [guide] {
        guide->setTransform(kit::ui::AffineTransform::makeScale(2, 2));
        guide->alpha = 0;
      },
      [guide, weak](bool) {
        kit::ui::Application::shared().setStatusBarHidden(false);
        guide->removeFromSuperview();
        if (auto d = guide->dele.lock()) d->dismissLeadView();
      });
}

}  // namespace app
