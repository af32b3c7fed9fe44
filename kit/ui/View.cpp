/*
 * Keeps each view's geometry, its place in a tree of views and its layout flag in step. Position
 * is stored as a centre, a bounds rectangle and a transform; the frame is worked out from these,
 * and point conversion climbs to the root and down again with the same three values. Tree changes
 * pass through insertSubview and removeFromSuperview, which update the owning list, the back links
 * and the window pointer of the whole subtree, calling hooks between the steps. Size changes and
 * insertions mark a view, and layoutIfNeeded later works from parent to child. Order in subviews_
 * is z-order, last on top, which hit testing relies on.
 */
#include "kit/ui/View.h"

#include <algorithm>

#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace kit::ui {

// A frame of (10, 20, 100, 50) is stored as bounds (0, 0, 100, 50) and centre (60, 45).
View::View(const Rect& frame) {
  bounds_ = Rect(0, 0, frame.width(), frame.height());
  center_ = frame.center();
  Animator::viewCreated(this);
}

View::~View() {
  Animator::viewDestroyed(this);
  // Subviews can outlive this view through other owners, so their raw back links must be cleared
  // here.
  for (auto& s : subviews_) {
    s->superview_ = nullptr;
    s->setWindowRecursive(nullptr);
  }
}

Rect View::frame() const {
  // The box is centred on zero so that the transform acts about the centre. With bounds 100 by 50,
  // centre (60, 45) and a scale of 2, the frame is (-40, -5, 200, 100). The bounds origin plays no
  // part.
  Rect local(-bounds_.width() / 2, -bounds_.height() / 2, bounds_.width(), bounds_.height());
  if (!transform_.isIdentity()) local = transform_.applyToRect(local);
  return local.offsetBy(center_.x, center_.y);
}

void View::setFrame(const Rect& f) {
  KIT_UI_ASSERT_MAIN();
  Size old = bounds_.size;
  center_ = f.center();
  if (transform_.isIdentity()) {
    bounds_.size = f.size;
  } else {
    // Keep the transform: choose the bounds whose transformed box is the frame.
    Size unit = transform_.applyToSize({1, 1});
    // At a scale of 2, a frame 200 wide gives bounds 100 wide. If either unit side is not
    // positive, the division is skipped and the old size stays, though the centre has already
    // moved.
    if (unit.width > 0 && unit.height > 0) bounds_.size = {f.width() / unit.width, f.height() / unit.height};
  }
  if (!(old == bounds_.size)) {
    setNeedsLayout();
    boundsSizeDidChange();
  }
}

void View::setBounds(const Rect& b) {
  KIT_UI_ASSERT_MAIN();
  Size old = bounds_.size;
  // The centre stays put, so a new size grows or shrinks the frame evenly around it, and a new
  // origin only shifts the content, without a layout.
  bounds_ = b;
  if (!(old == b.size)) {
    setNeedsLayout();
    boundsSizeDidChange();
  }
}

void View::setCenter(Point c) { center_ = c; }

void View::setTransform(const AffineTransform& t) { transform_ = t; }

// Tree -------------------------------------------------------------------------

void View::attach(View* sv) {
  superview_ = sv;
  setWindowRecursive(sv ? sv->window() : nullptr);
}

void View::detach() {
  superview_ = nullptr;
  setWindowRecursive(nullptr);
}

void View::setWindowRecursive(Window* w) {
  // A window is the root of its own tree, so it overrides whatever window was passed down.
  if (dynamic_cast<Window*>(this)) w = static_cast<Window*>(this);
  // Stopping here avoids repeated didMoveToWindow calls; it relies on subviews already sharing
  // this view's window.
  if (window_ == w) return;
  window_ = w;
  didMoveToWindow();
  for (auto& s : subviews_) s->setWindowRecursive(w);
}

Window* View::window() const { return window_; }

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, size_t index) {
  KIT_UI_ASSERT_MAIN();
  if (!view || view.get() == this) return;
  auto keep = view;  // removing from the old superview must not free it
  if (view->superview_ == this) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    size_t old = static_cast<size_t>(it - subviews_.begin());
    subviews_.erase(it);
    // The index counts positions before the erase. Moving A to index 2 in [A, B, C] leaves [B, C],
    // the index drops to 1, and the result is [B, A, C]. A move within the same superview runs no
    // hooks.
    if (index > old) --index;
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
    return;
  }
  if (view->superview_) view->removeFromSuperview();
  view->willMoveToSuperview(this);
  // The view joins the list before attach, so its didMoveToWindow hook already finds it among its
  // superview's subviews. An index past the end means on top.
  subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
  view->attach(this);
  // This must follow attach: only then is window_ set, so that the request reaches the new window.
  view->setNeedsLayout();
  view->didMoveToSuperview();
  didAddSubview(view.get());
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
  for (size_t i = 0; i < subviews_.size(); ++i)
    if (subviews_[i].get() == sibling) return insertSubview(view, i);
  addSubview(view);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
  for (size_t i = 0; i < subviews_.size(); ++i)
    if (subviews_[i].get() == sibling) return insertSubview(view, i + 1);
  addSubview(view);
}

void View::removeFromSuperview() {
  KIT_UI_ASSERT_MAIN();
  View* sv = superview_;
  if (!sv) return;
  auto keep = sharedView();  // we may be freed when the superview lets go
  // Both "will" hooks run while the view is still linked and listed; didMoveToSuperview runs after
  // the links are gone.
  sv->willRemoveSubview(this);
  willMoveToSuperview(nullptr);
  // The position is looked up only after the hooks, since they may have changed the list.
  auto it = std::find_if(sv->subviews_.begin(), sv->subviews_.end(),
                         [this](const std::shared_ptr<View>& v) { return v.get() == this; });
  if (it != sv->subviews_.end()) sv->subviews_.erase(it);
  detach();
  didMoveToSuperview();
}

void View::removeAllSubviews() {
  auto children = subviews_;
  for (auto& s : children) s->removeFromSuperview();
}

void View::bringSubviewToFront(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  auto v = *it;
  subviews_.erase(it);
  subviews_.push_back(v);
}

void View::sendSubviewToBack(const View* view) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [view](auto& v) { return v.get() == view; });
  if (it == subviews_.end()) return;
  auto v = *it;
  subviews_.erase(it);
  subviews_.insert(subviews_.begin(), v);
}

void View::exchangeSubviews(size_t a, size_t b) {
  if (a < subviews_.size() && b < subviews_.size()) std::swap(subviews_[a], subviews_[b]);
}

std::shared_ptr<View> View::viewWithTag(int t) {
  // This view is tested before its subviews. As tags start at 0, a search for 0 returns the
  // receiver unless it was given another tag.
  if (tag == t) return sharedView();
  for (auto& s : subviews_)
    if (auto v = s->viewWithTag(t)) return v;
  return nullptr;
}

bool View::isDescendantOfView(const View* view) const {
  // The walk starts at this view, so a view counts as its own descendant.
  for (const View* v = this; v; v = v->superview_)
    if (v == view) return true;
  return false;
}

Responder* View::nextResponder() const {
  // The controller comes first and passes on to this view's superview, so it sits between the two
  // in the responder chain.
  if (controller_) return controller_;
  return superview_;
}

// Layout -------------------------------------------------------------------------

void View::setNeedsLayout() {
  needsLayout_ = true;
  // Outside a window only the flag is kept; insertSubview asks again once the view is attached.
  if (window_) window_->scheduleLayout();
}

void View::layoutIfNeeded() {
  KIT_UI_ASSERT_MAIN();
  auto keep = weak_from_this().lock();
  if (needsLayout_) {
    // Cleared before the hooks run, so a setNeedsLayout() made during layout survives for a later
    // pass.
    needsLayout_ = false;
    if (controller_) controller_->viewWillLayoutSubviews();
    layoutSubviews();
    if (controller_) controller_->viewDidLayoutSubviews();
  }
  auto children = subviews_;  // layout may add or remove views
  // Subviews are visited even when this view was not marked, since a marked view may lie deeper.
  // Going parent first lets sizes set above be laid out in the same pass.
  for (auto& s : children) s->layoutIfNeeded();
}

void View::sizeToFit() {
  Size s = sizeThatFits({0, 0});
  Rect f = frame();
  setFrame(Rect(f.origin, s));
}

// Coordinates ---------------------------------------------------------------------

Point View::toSuperview(Point p) const {
  // Measuring from the middle of the bounds takes the bounds origin into account. With bounds (0,
  // 100, 200, 200), centre (100, 100) and no transform, (50, 150) becomes (-50, -50) and then (50,
  // 50) in the superview.
  Point local{p.x - bounds_.midX(), p.y - bounds_.midY()};
  Point t = transform_.apply(local);
  return {t.x + center_.x, t.y + center_.y};
}

Point View::fromSuperview(Point p) const {
  Point local{p.x - center_.x, p.y - center_.y};
  Point t = transform_.inverted().apply(local);
  return {t.x + bounds_.midX(), t.y + bounds_.midY()};
}

Point View::convertPointTo(Point p, const View* to) const {
  if (to == this) return p;
  // The loop ends at the view without a superview, so the root's own centre and transform are not
  // applied. Both views should share a root, as the way down starts from the same point.
  for (const View* v = this; v->superview_; v = v->superview_) p = v->toSuperview(p);
  if (!to) return p;
  return to->convertPointFrom(p, nullptr);
}

Point View::convertPointFrom(Point p, const View* from) const {
  if (from == this) return p;
  if (from) p = from->convertPointTo(p, nullptr);
  // Links lead only upwards, but the mapping must run from the root down, so the path is collected
  // and walked in reverse.
  std::vector<const View*> chain;
  for (const View* v = this; v->superview_; v = v->superview_) chain.push_back(v);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
  return p;
}

namespace {
// The box around a rectangle's four corners, each mapped into another view.
template <class MapPoint>
Rect boxAroundMappedCorners(const Rect& r, MapPoint map) {
  // Two corners are not enough under rotation: a 10 by 10 square turned by 45 degrees has one pair
  // of opposite corners in a vertical line, which alone would give a box of zero width.
  Point a = map({r.minX(), r.minY()}), b = map({r.maxX(), r.maxY()});
  Point c = map({r.maxX(), r.minY()}), d = map({r.minX(), r.maxY()});
  double x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
  double y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
  return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

Rect View::convertRectTo(const Rect& r, const View* to) const {
  return boxAroundMappedCorners(r, [&](Point p) { return convertPointTo(p, to); });
}

Rect View::convertRectFrom(const Rect& r, const View* from) const {
  return boxAroundMappedCorners(r, [&](Point p) { return convertPointFrom(p, from); });
}

// Hit testing -----------------------------------------------------------------------

bool View::pointInside(Point p) const { return bounds_.contains(p); }

std::shared_ptr<View> View::hitTest(Point p) {
  if (hidden || alpha < kMinimumHitAlpha || !userInteractionEnabled) return nullptr;
  // A point outside this view ends the search, so a subview's overhanging part gets no touches,
  // even when it is drawn.
  if (!pointInside(p)) return nullptr;
  // Last to first, so the topmost subview wins where siblings overlap.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    auto child = *it;
    if (auto hit = child->hitTest(child->fromSuperview(p))) return hit;
  }
  return sharedView();
}

bool View::isVisibleInTree() const {
  // This limit is looser than the one in hitTest: an alpha of 0.005 counts as visible here but
  // takes no touches.
  for (const View* v = this; v; v = v->superview_)
    if (v->hidden || v->alpha <= 0) return false;
  return true;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& r) {
  if (!r) return;
  // A recogniser has one view at a time; adding it again to the same view moves it to the end.
  if (r->view()) r->view()->removeGestureRecognizer(r.get());
  recognizers_.push_back(r);
  r->view_ = this;
}

void View::removeGestureRecognizer(const GestureRecognizer* r) {
  auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [r](auto& g) { return g.get() == r; });
  if (it == recognizers_.end()) return;
  (*it)->view_ = nullptr;
  // The back link is cleared before this erase, which may free the recogniser.
  recognizers_.erase(it);
}

bool View::endEditing(bool force) {
  // With force the answer is true even if the responder refuses to resign.
  if (isFirstResponder()) return resignFirstResponder() || force;
  bool ok = true;
  auto children = subviews_;
  // The call stands left of && so that the remaining subviews are still asked after one refuses.
  for (auto& s : children) ok = s->endEditing(force) && ok;
  return ok;
}

void View::animateWithDuration(double duration, const std::function<void()>& animations,
                               Animator::Completion completion) {
  Animator::animate(duration, 0, AnimationCurve::EaseInOut, animations, std::move(completion));
}

void View::animateWithDuration(double duration, double delay, AnimationCurve curve,
                               const std::function<void()>& animations, Animator::Completion completion) {
  Animator::animate(duration, delay, curve, animations, std::move(completion));
}

}  // namespace kit::ui
