/*
 * Applies edits to a UTF-16 string and keeps the selection and marked range in step with it;
 * incoming ranges are clamped first, and each edit leaves an empty selection as the cursor.
 */
#include "kit/ui/TextEditing.h"

#include <algorithm>

namespace kit::ui {

void TextEditing::setText(const std::string& text) {
  text_ = toUtf16(text);
  selection_ = {text_.size(), 0};
  marked_.reset();
}

TextRange TextEditing::clamp(TextRange r) const {
  // Both ends are clamped separately: in a text of 5 units, {3, 10} becomes {3, 2} and {9, 2}
  // becomes {5, 0}.
  size_t a = std::min(r.location, text_.size());
  size_t b = std::min(r.end(), text_.size());
  return {a, b - a};
}

TextRange TextEditing::deleteBackwardRange() const {
  TextRange r = replacementRange();
  if (r.length != 0 || r.location == 0) return r;
  // With a surrogate pair at units 0 and 1 and the cursor at 2, the range is {0, 2}, so no half
  // pair stays behind.
  const size_t n = r.location >= 2 && text_[r.location - 1] >= 0xDC00 && text_[r.location - 1] <= 0xDFFF &&
                           text_[r.location - 2] >= 0xD800 && text_[r.location - 2] <= 0xDBFF
                       ? 2
                       : 1;
  return {r.location - n, n};
}

void TextEditing::setSelection(TextRange r) { selection_ = clamp(r); }

void TextEditing::replace(TextRange range, const std::u16string& with) {
  TextRange r = clamp(range);
  text_.replace(r.location, r.length, with);
  selection_ = {r.location + with.size(), 0};
  marked_.reset();
}

void TextEditing::setMarked(TextRange range, const std::u16string& marked) {
  TextRange r = clamp(range);
  text_.replace(r.location, r.length, marked);
  marked_ = TextRange{r.location, marked.size()};
  selection_ = {r.location + marked.size(), 0};
  // An empty composition leaves no marked range, so replacementRange() falls back to the
  // selection.
  if (marked.empty()) marked_.reset();
}

}  // namespace kit::ui
