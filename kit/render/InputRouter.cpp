/*
 * Turns raw pointer, wheel and key events into taps, drags, swipes and text edits on one window. A
 * pointer gesture runs through pointerDown, pointerMoved and pointerUp: down_ marks it as open,
 * dragging_ turns true once it leaves the tap radius, and scroll_ names the view that follows it.
 * Presses on the on-screen keyboard branch off at pointerDown and end there. Text, from that
 * keyboard or the desktop's, goes to the window's first responder and is dropped when that is
 * neither a TextField nor a TextView.
 */
#include "kit/render/InputRouter.h"

#include <cmath>

#include "kit/render/ScreenKeyboard.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"

namespace kit::render {

using namespace kit::ui;

namespace {
// The larger component of direction picks the axis, and a tie counts as vertical. Its sign is not
// looked at, so a list already at its end still takes the drag instead of passing it to an outer
// view.
bool canScroll(const ScrollView& s, Point direction) {
  if (!s.scrollEnabled || s.hidden || !s.userInteractionEnabled) return false;
  Point lo = s.minimumContentOffset(), hi = s.maximumContentOffset();
  bool horizontal = std::fabs(direction.x) > std::fabs(direction.y);
  if (horizontal) return hi.x > lo.x || s.alwaysBounceHorizontal || s.pagingEnabled;
  return hi.y > lo.y || s.alwaysBounceVertical;
}
}  // namespace

// A key stands for a control and acts only through it: Escape is a tap on the
// back the screen on top shows, where a finger could reach it, or nothing.
void InputRouter::escape() { window_->tapBackControl(); }

// Walks from the view hit up through its superviews. A vertical drag that starts on a row
// scrolling only sideways therefore passes it by and reaches the list around it.
std::shared_ptr<ScrollView> InputRouter::scrollViewAt(Point p, Point direction) const {
  auto hit = window_->hitTest(p);
  for (View* v = hit.get(); v; v = v->superview())
    if (auto* s = dynamic_cast<ScrollView*>(v); s && canScroll(*s, direction))
      return std::dynamic_pointer_cast<ScrollView>(s->sharedView());
  return nullptr;
}

// Time and distance are measured from the previous tap, not the first of the series: with a 350 ms
// window, taps at 0, 300 and 600 ms count 1, 2 and 3.
bool InputRouter::countTap(Point p, bool onKeyboard) {
  const auto now = kit::Clock::steadyNow();
  const bool continues = tapCount_ > 0 && now - lastTapTime_ <= multiTapWindow_ &&
                         std::hypot(p.x - lastTapAt_.x, p.y - lastTapAt_.y) < kTapSlop;
  tapCount_ = continues ? tapCount_ + 1 : 1;
  lastTapAt_ = p;
  lastTapTime_ = now;
  lastTapOnKeyboard_ = onKeyboard;
  return continues;
}

void InputRouter::pressKeyboard(Point p) {
  // Read before countTap overwrites it. The skipped press is itself recorded as on the keyboard,
  // so a third quick press does type.
  const bool firstOnKeyboard = lastTapOnKeyboard_;
  // The second press of a double tap that began on the screen: the first
  // brought the keyboard up where it was; the phone's keyboard was not there
  // to be pressed, so nothing is typed.
  if (countTap(p, true) && !firstOnKeyboard) return;
  const Rect k = Keyboard::frame();
  // keyAt works in the keyboard's own coordinates, so its origin is subtracted from the window
  // point.
  const auto key = ScreenKeyboard::keyAt(k.size, {p.x - k.x(), p.y - k.y()}, focusedKeyboardType());
  if (!key) return;
  switch (key->kind) {
    case ScreenKey::Kind::Text: typeText(key->label); break;
    case ScreenKey::Kind::Space: typeText(" "); break;
    case ScreenKey::Kind::Backspace: backspace(); break;
    case ScreenKey::Kind::Return: returnKey(); break;
  }
}

void InputRouter::pointerDown(Point p) {
  // Presses on the keyboard's area type its keys; their release does nothing.
  if (Keyboard::isVisible() && Keyboard::frame().contains(p)) {
    // With no open press, the moves and the release that follow return at once.
    down_.reset();
    pressKeyboard(p);
    return;
  }
  down_ = p;
  last_ = p;
  moves_ = 0;
  dragging_ = false;
  scroll_.reset();
  velocity_ = {};
}

void InputRouter::pointerMoved(Point p) {
  if (!down_) return;
  ++moves_;
  Point d{p.x - down_->x, p.y - down_->y};
  // Decided once per press: a move of (6, 6) is about 8.5 points and starts a drag. The view is
  // looked up where the press began, not where the pointer is now, and stays the same until
  // release.
  if (!dragging_ && std::hypot(d.x, d.y) >= kTapSlop) {
    dragging_ = true;
    if (auto s = scrollViewAt(*down_, d)) {
      scroll_ = s;
      startOffset_ = s->contentOffset();
    }
  }
  auto now = kit::Clock::steadyNow();
  if (auto s = scroll_.lock()) {
    double ms = std::chrono::duration<double, std::milli>(now - lastMove_).count();
    // The sign is turned because content moves against the finger: 10 points up in 5 ms gives a y
    // velocity of +2.
    if (ms > 0 && lastMove_ != kit::Clock::TimePoint{})
      velocity_ = {-(p.x - last_.x) / ms, -(p.y - last_.y) / ms};
    // The content follows the finger, within its ends.
    s->setContentOffset(s->clampedOffset({startOffset_.x - d.x, startOffset_.y - d.y}));
  }
  lastMove_ = now;
  last_ = p;
}

void InputRouter::pointerUp(Point p) {
  if (!down_) return;
  Point start = *down_;
  Point d{p.x - start.x, p.y - start.y};
  // A press that left the radius and came back still has dragging_ set, so it does not end as a
  // tap.
  if (!dragging_ && std::hypot(d.x, d.y) < kTapSlop) {
    down_.reset();
    // Must come before sendTap, which passes on the tapCount_ updated here.
    countTap(start, false);
    window_->sendTap(start, tapCount_);
    return;
  }
  // Running the move step here chooses the scroll view and counts one move.
  if (!dragging_) pointerMoved(p);  // the pointer jumped straight to the release
  down_.reset();
  if (auto s = scroll_.lock()) {
    // A pointer held still before release leaves an old velocity behind; after 100 ms it is
    // replaced by zero.
    bool recent = kit::Clock::steadyNow() - lastMove_ <= kFlickWindow;
    Point v = recent ? velocity_ : Point{};
    Point target{startOffset_.x - d.x, startOffset_.y - d.y};
    // The drag is reported from where it began, as the phone reports it.
    s->setContentOffset(startOffset_);
    // The target is measured from the start offset just restored, so the view sees one whole drag.
    s->dragTo(s->clampedOffset(target), v);
  } else {
    window_->sendTouch(start, p, 1, std::max(1, moves_));
  }
  scroll_.reset();
  dragging_ = false;
}

void InputRouter::wheel(Point at, double notchesX, double notchesY) {
  // Three notches make 120 points. The same delta serves as the direction for choosing the scroll
  // view.
  Point delta{notchesX * kWheelStep, notchesY * kWheelStep};
  if (auto s = scrollViewAt(at, delta)) {
    Point o = s->contentOffset();
    s->dragTo(s->clampedOffset({o.x + delta.x, o.y + delta.y}), {});
  }
}

View* InputRouter::focusedView() const {
  auto* r = window_->firstResponder();
  if (auto* f = dynamic_cast<TextField*>(r)) return f;
  if (auto* t = dynamic_cast<TextView*>(r)) return t;
  return nullptr;
}

bool InputRouter::textInputFocused() const { return focusedView() != nullptr; }

KeyboardType InputRouter::focusedKeyboardType() const {
  View* v = focusedView();
  if (auto* field = dynamic_cast<TextField*>(v)) return field->keyboardType;
  if (auto* text = dynamic_cast<TextView*>(v)) return text->keyboardType;
  return KeyboardType::Default;
}

Rect InputRouter::focusedRect() const {
  View* v = focusedView();
  // Converted to window coordinates; an empty Rect when no text input has the focus.
  return v ? v->convertRectTo(v->bounds(), nullptr) : Rect();
}

void InputRouter::typeText(const std::string& text) {
  auto* r = window_->firstResponder();
  if (auto* f = dynamic_cast<TextField*>(r))
    f->insertText(text);
  else if (auto* t = dynamic_cast<TextView*>(r))
    t->insertText(text);
}

void InputRouter::backspace() {
  auto* r = window_->firstResponder();
  if (auto* f = dynamic_cast<TextField*>(r))
    f->deleteBackward();
  else if (auto* t = dynamic_cast<TextView*>(r))
    t->deleteBackward();
}

// A field is told that return was pressed and decides what follows, while a text view takes a line
// break as text.
void InputRouter::returnKey() {
  auto* r = window_->firstResponder();
  if (auto* f = dynamic_cast<TextField*>(r))
    f->pressReturn();
  else if (auto* t = dynamic_cast<TextView*>(r))
    t->insertText("\n");
}

namespace {
// The cursor position one character before or after pos (UTF-16 units; a
// surrogate pair is one character).
size_t step(const std::u16string& t, size_t pos, int direction) {
  auto high = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  auto low = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  if (direction < 0) {
    if (pos == 0) return 0;
    return pos >= 2 && low(t[pos - 1]) && high(t[pos - 2]) ? pos - 2 : pos - 1;
  }
  if (pos >= t.size()) return t.size();
  return pos + 1 < t.size() && high(t[pos]) && low(t[pos + 1]) ? pos + 2 : pos + 1;
}

template <class Input>
void moveIn(Input& input, int direction) {
  if (input.markedTextRange()) return;  // the input method is composing: its keys
  auto t = toUtf16(input.text());
  TextRange sel = input.selectedRange();
  size_t pos = sel.length > 0 ? (direction < 0 ? sel.location : sel.end()) : step(t, sel.location, direction);
  input.setSelectedRange({std::min(pos, t.size()), 0});
}
}  // namespace

void InputRouter::moveCursor(int direction) {
  auto* r = window_->firstResponder();
  if (auto* f = dynamic_cast<TextField*>(r))
    moveIn(*f, direction);
  else if (auto* t = dynamic_cast<TextView*>(r))
    moveIn(*t, direction);
}

void InputRouter::compose(const std::string& preedit) {
  auto* r = window_->firstResponder();
  if (auto* f = dynamic_cast<TextField*>(r)) {
    // Empty text is passed on only while marked text exists, where it clears the composition;
    // otherwise there is nothing to end.
    if (!preedit.empty() || f->markedTextRange()) f->setMarkedText(preedit);
  } else if (auto* t = dynamic_cast<TextView*>(r)) {
    if (!preedit.empty() || t->markedTextRange()) t->setMarkedText(preedit);
  }
}

// Marked text is replaced by the commit, even an empty one, so the composition ends. Without
// marked text the commit is plain typing, and an empty one is ignored.
void InputRouter::commit(const std::string& text) {
  auto* r = window_->firstResponder();
  if (auto* f = dynamic_cast<TextField*>(r)) {
    if (f->markedTextRange())
      f->commitMarkedText(text);
    else if (!text.empty())
      f->insertText(text);
  } else if (auto* t = dynamic_cast<TextView*>(r)) {
    if (t->markedTextRange())
      t->commitMarkedText(text);
    else if (!text.empty())
      t->insertText(text);
  }
}

}  // namespace kit::render
