/*
 * Shows one child screen at a time behind a bar at the bottom and swaps views as the selection
 * moves. Selection from code and from a tap both go through setSelectedIndex, and showSelected
 * does the swap; only the tap path consults the delegate. The selection is kept as an index into
 * the child list, so it has to be read before that list changes.
 */
#include "kit/ui/TabBarController.h"

#include "kit/ui/MainThread.h"
#include "kit/ui/Screen.h"

namespace kit::ui {

void TabBarController::loadView() {
  Rect b = Screen::main().bounds();
  setView(std::make_shared<View>(b));
  tabBar_ = std::make_shared<View>(Rect(0, b.height() - kTabBarHeight, b.width(), kTabBarHeight));
  tabBar_->backgroundColor = Color::white(0.97);
  view()->addSubview(tabBar_);
  // Comes last because showSelected places the child's view beneath tabBar_, which must already be
  // a subview.
  showSelected(nullptr);
}

const std::shared_ptr<View>& TabBarController::tabBar() {
  loadViewIfNeeded();
  return tabBar_;
}

void TabBarController::viewWillLayoutSubviews() {
  Rect b = view()->bounds();
  if (auto* s = selectedViewController(); s && s->isViewLoaded()) s->view()->setFrame(b);
  tabBar_->setFrame(Rect(0, b.height() - kTabBarHeight, b.width(), kTabBarHeight));
}

std::vector<ViewController*> TabBarController::appearanceChildren() const {
  if (auto* s = selectedViewController()) return {s};
  return {};
}

// With no children, index 0 fails the size test and the result is null.
ViewController* TabBarController::selectedViewController() const {
  return selected_ < childViewControllers().size() ? childViewControllers()[selected_].get() : nullptr;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
  KIT_UI_ASSERT_MAIN();
  ViewController* previous = selectedViewController();
  bool onScreen = appearance() == Appearance::Appeared;
  // The old screen is taken down while the index still refers to the old list.
  if (previous && onScreen) previous->beginAppearanceTransition(false, false);
  if (previous && previous->isViewLoaded()) previous->view()->removeFromSuperview();
  if (previous && onScreen) previous->endAppearanceTransition();
  // Copied, because removing a child changes the list being walked.
  auto old = childViewControllers();
  for (auto& c : old) c->removeFromParentViewController();
  for (auto& c : controllers) addChildViewController(c);
  selected_ = 0;
  // The previous screen has already been taken down above, so none is passed.
  showSelected(nullptr);
}

void TabBarController::setSelectedIndex(size_t index) {
  KIT_UI_ASSERT_MAIN();
  if (index >= childViewControllers().size() || index == selected_) return;
  ViewController* previous = selectedViewController();
  selected_ = index;
  showSelected(previous);
}

void TabBarController::setSelectedViewController(ViewController* vc) {
  for (size_t i = 0; i < childViewControllers().size(); ++i)
    if (childViewControllers()[i].get() == vc) return setSelectedIndex(i);
}

void TabBarController::selectTabByUser(size_t index) {
  if (index >= childViewControllers().size()) return;
  ViewController* vc = childViewControllers()[index].get();
  if (auto* d = delegate.get(); d && !d->shouldSelectViewController(this, vc)) return;
  setSelectedIndex(index);
  // Looked up again, since the weakly held delegate may have gone during the switch. It is told
  // even when the tapped tab was already selected.
  if (auto* d = delegate.get()) d->didSelectViewController(this, vc);
}

void TabBarController::showSelected(ViewController* previous) {
  // Until the view loads only the index is recorded; loadView calls back here to show it.
  if (!isViewLoaded()) return;
  ViewController* next = selectedViewController();
  bool onScreen = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  if (onScreen && previous) previous->beginAppearanceTransition(false, false);
  if (next) {
    auto v = next->view();
    v->setFrame(view()->bounds());
    view()->insertSubviewBelow(v, tabBar_.get());
  }
  // The incoming view is in place before its appearance begins, and the outgoing one is removed
  // before either transition ends.
  if (onScreen && next) next->beginAppearanceTransition(true, false);
  if (previous && previous->isViewLoaded()) previous->view()->removeFromSuperview();
  if (onScreen && previous) previous->endAppearanceTransition();
  if (onScreen && next) next->endAppearanceTransition();
}

}  // namespace kit::ui
