#pragma once
// TextEditing: the editable text shared by text fields and text views: the
// text as UTF-16, the selection and the marked (still composing) range of an
// input method, all in UTF-16 units. Pure logic; the controls ask their
// delegates before calling replace().
#include <optional>
#include <string>

#include "kit/ui/Text.h"

namespace kit::ui {

class TextEditing {
 public:
  const std::u16string& text16() const { return text_; }
  std::string text() const { return toUtf8(text_); }
  size_t length() const { return text_.size(); }
  // Replaces everything; the cursor goes to the end; no marked text.
  void setText(const std::string& text);

  TextRange selection() const { return selection_; }
  void setSelection(TextRange r);
  const std::optional<TextRange>& markedRange() const { return marked_; }

  // The range a typed text replaces: the marked text, else the selection.
  TextRange replacementRange() const { return marked_ ? *marked_ : selection_; }
  // The range a backspace removes: the replacement range, or when that is empty
  // the character before it (a surrogate pair counts as one); empty at the start.
  TextRange deleteBackwardRange() const;
  // Replaces range (clamped) and puts the cursor after the new text.
  void replace(TextRange range, const std::u16string& with);
  // Replaces the marked text (or the selection) with `marked` and marks it.
  void setMarked(TextRange range, const std::u16string& marked);
  void unmark() { marked_.reset(); }

 private:
  TextRange clamp(TextRange r) const;
  std::u16string text_;
  TextRange selection_;
  std::optional<TextRange> marked_;
};

}  // namespace kit::ui
