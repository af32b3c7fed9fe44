/*
 * Turns keyboard calls and touches into edits of one text and reports them to the delegate, the
 * control's targets and notification observers. Typing, deleting and composing take a range from
 * editing_ and meet in change(), which asks the delegate, edits and ends in didChange(). Clearing
 * bypasses change() and asks a delegate question of its own, but reports through didChange() too.
 * editingActive_ holds the focus state: becomeFirstResponder() sets it once the previous holder
 * has resigned, and the clear button and side views depend on it.
 */
#include "kit/ui/TextField.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Touch.h"
#include "kit/ui/Window.h"

namespace kit::ui {

namespace {
constexpr const char* kSecureBullet = "\u2022";
constexpr double kRoundedRectInset = 7;
constexpr double kLineBorderInset = 2;

// Resigns whichever responder holds the focus in w, other than `except`.
bool resignOthers(Window* w, const Responder* except) {
  // Without a window there is no other holder to ask, so editing may begin; false comes back only
  // when the current holder refuses to resign.
  if (!w) return true;
  Responder* r = w->firstResponder();
  if (!r || r == except) return true;
  return r->resignFirstResponder();
}
}  // namespace

TextField::TextField(const Rect& frame) : Control(frame) {}

TextField::~TextField() {
  // A field destroyed while editing still takes its keyboard down, but runs none of the
  // end-editing callbacks.
  if (editingActive_) Keyboard::hide();
}

void TextField::setText(const std::string& text) {
  editing_.setText(text);
  setNeedsDisplay();
}

bool TextField::change(TextRange range, const std::string& replacement, bool marked) {
  KIT_UI_ASSERT_MAIN();
  // The delegate is asked before anything is touched, so a refusal leaves text, selection and
  // marked range as they were and reports nothing.
  if (auto* d = delegate.get(); d && !d->shouldChangeCharactersInRange(this, range, replacement)) return false;
  if (marked)
    editing_.setMarked(range, toUtf16(replacement));
  else
    editing_.replace(range, toUtf16(replacement));
  didChange();
  return true;
}

void TextField::didChange() {
  // Targets and observers may drop the last outside reference to the field; this one keeps it
  // alive until the post returns. If no shared_ptr owns the field, the lock yields null and holds
  // nothing.
  auto keep = weak_from_this().lock();
  setNeedsDisplay();
  sendActionsForControlEvents(ControlEvent::EditingChanged);
  NotificationCenter::defaultCenter().post(kTextDidChangeNotification, Value(), Value(), this);
}

bool TextField::insertText(const std::string& text) { return change(editing_.replacementRange(), text, false); }

void TextField::deleteBackward() {
  TextRange r = editing_.deleteBackwardRange();
  // An empty range means the cursor is at the start with nothing selected, so the delegate is not
  // asked about a deletion that would remove nothing.
  if (r.length == 0) return;
  change(r, "", false);
}

bool TextField::setMarkedText(const std::string& marked) { return change(editing_.replacementRange(), marked, true); }

bool TextField::commitMarkedText(const std::string& finalText) {
  // Without marked text this replaces the selection, just as insertText() does.
  return change(editing_.replacementRange(), finalText, false);
}

void TextField::pressReturn() {
  auto keep = weak_from_this().lock();
  // Unmarking keeps the composed characters as ordinary text, so the delegate sees a field with no
  // composition pending. No change is reported, since the text stays the same.
  if (editing_.markedRange()) editing_.unmark();
  bool ok = true;
  if (auto* d = delegate.get()) ok = d->textFieldShouldReturn(this);
  if (ok) sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
}

bool TextField::clearButtonShown() const {
  if (editing_.length() == 0) return false;
  switch (clearButtonMode) {
    case TextFieldViewMode::Always: return true;
    case TextFieldViewMode::WhileEditing: return editingActive_;
    case TextFieldViewMode::UnlessEditing: return !editingActive_;
    case TextFieldViewMode::Never: return false;
  }
  return false;
}

bool TextField::tapClearButton() {
  if (!clearButtonShown()) return false;
  if (auto* d = delegate.get(); d && !d->textFieldShouldClear(this)) return false;
  editing_.setText("");
  didChange();
  return true;
}

double TextField::borderInset() const {
  switch (borderStyle) {
    case TextBorderStyle::RoundedRect: return kRoundedRectInset;
    case TextBorderStyle::Line:
    case TextBorderStyle::Bezel: return kLineBorderInset;
    case TextBorderStyle::None: return 0;
  }
  return 0;
}

Rect TextField::clearButtonRect() const {
  if (!clearButtonShown()) return Rect();
  Rect b = bounds();
  double right = borderInset();
  // A visible right view pushes the slot left by the distance from its left edge to the field's
  // right edge. In a 200 wide field with a rounded border the slot starts at 200 - 7 - 22 = 171;
  // with a right view at x 170 it starts at 200 - 37 - 22 = 141.
  if (rightView && !rightView->hidden) right += b.width() - rightView->frame().x();
  return Rect(b.width() - right - kClearButtonSlot, 0, kClearButtonSlot, b.height());
}

bool TextField::becomeFirstResponder() {
  KIT_UI_ASSERT_MAIN();
  if (editingActive_) return true;
  if (!enabled()) return false;
  if (auto* d = delegate.get(); d && !d->textFieldShouldBeginEditing(this)) return false;
  {
    // The scope covers just the previous holder's resignation, in which a text field or text view
    // calls Keyboard::hide(), and closes before this field calls show().
    Keyboard::HandoffScope handoff;
    if (!resignOthers(window(), this)) return false;
  }
  auto keep = weak_from_this().lock();
  editingActive_ = true;
  // This clearing does not ask the delegate, and its change report goes out before
  // EditingDidBegin.
  if (clearsOnBeginEditing && editing_.length() > 0) {
    editing_.setText("");
    didChange();
  }
  Keyboard::show(inputAccessoryView ? inputAccessoryView->bounds().height() : 0);
  sendActionsForControlEvents(ControlEvent::EditingDidBegin);
  if (auto* d = delegate.get()) d->textFieldDidBeginEditing(this);
  NotificationCenter::defaultCenter().post(kTextDidBeginEditingNotification, Value(), Value(), this);
  return true;
}

bool TextField::resignFirstResponder() {
  KIT_UI_ASSERT_MAIN();
  if (!editingActive_) return true;
  if (auto* d = delegate.get(); d && !d->textFieldShouldEndEditing(this)) return false;
  auto keep = weak_from_this().lock();
  // Cleared before the callbacks below, so a nested call to resign returns true at once instead of
  // ending the editing twice.
  editingActive_ = false;
  editing_.unmark();
  Keyboard::hide();
  sendActionsForControlEvents(ControlEvent::EditingDidEnd);
  if (auto* d = delegate.get()) d->textFieldDidEndEditing(this);
  NotificationCenter::defaultCenter().post(kTextDidEndEditingNotification, Value(), Value(), this);
  return true;
}

void TextField::touchesEnded(const Touch& touch) {
  bool wasTracking = isTracking();
  // Decided before the touch ends: ending it may change what is shown.
  bool onClearButton = clearButtonRect().contains(touch.locationInView(this));
  auto keep = weak_from_this().lock();
  Control::touchesEnded(touch);
  if (!wasTracking) return;
  // The clear icon empties the field and leaves (or puts) the cursor in it,
  // so what is typed next is the whole new text.
  if (onClearButton) tapClearButton();
  // Runs even if the delegate refused the clearing, and returns at once when the field is already
  // being edited.
  becomeFirstResponder();
}

std::string TextField::displayedText() const {
  if (!secureTextEntry) return editing_.text();
  std::string s;
  // Counts code points rather than UTF-16 units, so a surrogate pair shows as one bullet.
  for (size_t i = 0; i < toUtf32(editing_.text()).size(); ++i) s += kSecureBullet;
  return s;
}

std::string TextField::describeState() const {
  // Goes through displayedText(), so a secure field's description carries bullets and not its
  // text.
  std::string s = " text=\"" + displayedText() + "\"";
  if (!placeholder.empty()) s += " placeholder=\"" + placeholder + "\"";
  if (editingActive_) s += " editing";
  if (editing_.markedRange()) s += " marked";
  return s + Control::describeState();
}

void TextField::layoutSubviews() {
  Rect b = bounds();
  bool editing = editingActive_;
  auto shows = [editing](TextFieldViewMode m) {
    return m == TextFieldViewMode::Always || (m == TextFieldViewMode::WhileEditing && editing) ||
           (m == TextFieldViewMode::UnlessEditing && !editing);
  };
  if (leftView) {
    // leftView is a plain member, so assigning it attaches nothing; the view joins the field here,
    // at layout.
    if (leftView->superview() != this) addSubview(leftView);
    Rect f = leftView->frame();
    leftView->setFrame(Rect(0, (b.height() - f.height()) / 2, f.width(), f.height()));
    leftView->hidden = !shows(leftViewMode);
  }
  if (rightView) {
    if (rightView->superview() != this) addSubview(rightView);
    Rect f = rightView->frame();
    // The view keeps its size, flush right and centred vertically: 20 by 10 in a 200 by 30 field
    // lands at x 180, y 10. clearButtonRect() relies on this frame and on the hidden flag set
    // next.
    rightView->setFrame(Rect(b.width() - f.width(), (b.height() - f.height()) / 2, f.width(), f.height()));
    rightView->hidden = !shows(rightViewMode);
  }
}

}  // namespace kit::ui
