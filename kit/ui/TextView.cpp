/*
 * Runs keyboard input and focus for a scrolling text, with the text state itself held in editing_.
 * Typing, deleting and composing choose a range there and pass through change(), which checks
 * editable, asks the delegate, edits and then reports. setText() and setSelectedRange() bypass
 * that path. Focus follows editingActive_, which is set only after the previous holder has
 * resigned and cleared before the end of editing is reported.
 */
#include "kit/ui/TextView.h"

#include "kit/foundation/NotificationCenter.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/MainThread.h"
#include "kit/ui/Window.h"

namespace kit::ui {

TextView::TextView(const Rect& frame) : ScrollView(frame) { backgroundColor = Color::whiteColor(); }

TextView::~TextView() {
  if (editingActive_) Keyboard::hide();
}

ScrollViewDelegate* TextView::scrollDelegate() const {
  // The text delegate is itself a ScrollViewDelegate, so when set it receives the scroll callbacks
  // too, ahead of the base class's own choice.
  if (auto* d = delegate.get()) return d;
  return ScrollView::scrollDelegate();
}

void TextView::setText(const std::string& text) {
  editing_.setText(text);
  setNeedsDisplay();
}

void TextView::setSelectedRange(TextRange r) {
  editing_.setSelection(r);
  // Called even when the range is unchanged; selection moves caused by edits in change() do not
  // come through here.
  if (auto* d = delegate.get()) d->textViewDidChangeSelection(this);
}

bool TextView::change(TextRange range, const std::string& replacement, bool marked) {
  KIT_UI_ASSERT_MAIN();
  // A read-only view refuses before the delegate is asked; setText() still works on it.
  if (!editable) return false;
  if (auto* d = delegate.get(); d && !d->shouldChangeTextInRange(this, range, replacement)) return false;
  // Keeps a shared view alive while the delegate and observers run, as they may release its last
  // other owner.
  auto keep = weak_from_this().lock();
  if (marked)
    editing_.setMarked(range, toUtf16(replacement));
  else
    editing_.replace(range, toUtf16(replacement));
  setNeedsDisplay();
  // Fetched anew because the delegate is Weak and may have changed since the question above.
  if (auto* d = delegate.get()) d->textViewDidChange(this);
  NotificationCenter::defaultCenter().post(kTextDidChangeNotification, Value(), Value(), this);
  return true;
}

bool TextView::insertText(const std::string& text) { return change(editing_.replacementRange(), text, false); }

void TextView::deleteBackward() {
  TextRange r = editing_.deleteBackwardRange();
  if (r.length == 0) return;
  change(r, "", false);
}

bool TextView::setMarkedText(const std::string& marked) { return change(editing_.replacementRange(), marked, true); }

bool TextView::commitMarkedText(const std::string& finalText) {
  return change(editing_.replacementRange(), finalText, false);
}

bool TextView::becomeFirstResponder() {
  KIT_UI_ASSERT_MAIN();
  if (editingActive_) return true;
  if (!editable) return false;
  if (auto* d = delegate.get(); d && !d->textViewShouldBeginEditing(this)) return false;
  if (Window* w = window()) {
    Keyboard::HandoffScope handoff;
    // If the current holder refuses to give up the focus, this view stays inactive and the
    // keyboard is not shown for it.
    if (Responder* r = w->firstResponder(); r && r != this && !r->resignFirstResponder()) return false;
  }
  editingActive_ = true;
  Keyboard::show(inputAccessoryView ? inputAccessoryView->bounds().height() : 0);
  if (auto* d = delegate.get()) d->textViewDidBeginEditing(this);
  NotificationCenter::defaultCenter().post(kTextDidBeginEditingNotification, Value(), Value(), this);
  return true;
}

bool TextView::resignFirstResponder() {
  if (!editingActive_) return true;
  if (auto* d = delegate.get(); d && !d->textViewShouldEndEditing(this)) return false;
  editingActive_ = false;
  // Ends a pending composition but leaves its characters in the text.
  editing_.unmark();
  Keyboard::hide();
  if (auto* d = delegate.get()) d->textViewDidEndEditing(this);
  NotificationCenter::defaultCenter().post(kTextDidEndEditingNotification, Value(), Value(), this);
  return true;
}

void TextView::touchesEnded(const Touch&) {
  if (editable) becomeFirstResponder();
}

std::string TextView::describeState() const {
  std::string s = " text=\"" + editing_.text() + "\"";
  if (editingActive_) s += " editing";
  return s;
}

}  // namespace kit::ui
