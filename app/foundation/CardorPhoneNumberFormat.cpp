/*
 * Regroups a phone number at each edit and keeps the cursor beside the same digit. The delegate
 * call saves the old text and selection before the change, and the editing-changed action relies
 * on them to undo it. Positions are counted in UTF-16 units.
 */
#include "app/foundation/CardorPhoneNumberFormat.h"

#include "kit/ui/Text.h"

namespace app {

using namespace kit::ui;

CardorPhoneNumberFormat::CardorPhoneNumberFormat(const Rect& frame) : TextField(frame) {
  // The field is its own delegate and target: plain pointers to itself.
  delegate = static_cast<TextFieldDelegate*>(this);
  addTarget(this, &CardorPhoneNumberFormat::reformatAsCardNumber, ControlEvent::EditingChanged);
}

bool CardorPhoneNumberFormat::shouldChangeCharactersInRange(TextField*, TextRange, const std::string&) {
  previousText_ = text();
  previousSelection_ = selectedRange();
  return true;
}

std::u16string CardorPhoneNumberFormat::removeNonDigits(const std::u16string& text, size_t* cursor) {
  // The comparison needs the starting position, as *cursor shrinks during the loop. For "138 1234"
  // with the cursor at 5, the blank at index 3 moves it to 4.
  const size_t original = *cursor;
  std::u16string digits;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= u'0' && text[i] <= u'9')
      digits += text[i];
    else if (i < original)
      --*cursor;
  }
  return digits;
}

std::u16string CardorPhoneNumberFormat::insertSpacesEveryFourDigitsIntoString(const std::u16string& digits,
                                                                              size_t* cursor) {
  const size_t original = *cursor;
  std::u16string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i == 3 || i == 7) {
      out += u' ';
      // With digits "13812345678", a cursor at 4 moves to 5, while one at 3 stays before the
      // blank.
      if (i < original) ++*cursor;
    }
    out += digits[i];
  }
  return out;
}

void CardorPhoneNumberFormat::reformatAsCardNumber(TextField*) {
  size_t cursor = selectedRange().location;
  const std::u16string digits = removeNonDigits(toUtf16(text()), &cursor);
  // An undone edit returns before `block` is called.
  if (digits.size() > kMaxDigits) {
    setText(previousText_);
    setSelectedRange(previousSelection_);
    return;
  }
  const std::string formatted = toUtf8(insertSpacesEveryFourDigitsIntoString(digits, &cursor));
  // `block` runs before the field takes the formatted text, so it should use its argument and not
  // text().
  if (block) block(formatted);
  setText(formatted);
  setSelectedRange({cursor, 0});
}

}  // namespace app
