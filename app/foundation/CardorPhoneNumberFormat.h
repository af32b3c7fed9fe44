#pragma once
// CardorPhoneNumberFormat: a text field that keeps a mobile-phone number as
// digits grouped 3-4-4 while it is typed ("138 1234 5678"). It is its own
// delegate: before each change it remembers the text and selection, after each
// change it drops what is not a digit and puts the blanks back, keeping the
// cursor among the same digits; an edit that would make more than 11 digits is
// undone. `block` hears every formatted text. Main thread only.
#include <cstddef>
#include <functional>
#include <string>

#include "kit/ui/TextField.h"

namespace app {

class CardorPhoneNumberFormat : public kit::ui::TextField, private kit::ui::TextFieldDelegate {
 public:
  static constexpr size_t kMaxDigits = 11;

  explicit CardorPhoneNumberFormat(const kit::ui::Rect& frame = kit::ui::Rect());

  std::function<void(const std::string&)> block;

  // After every change (the field's editing-changed action).
  void reformatAsCardNumber(kit::ui::TextField* field);
  // The digits of text; each removed character before *cursor moves it one left.
  static std::u16string removeNonDigits(const std::u16string& text, size_t* cursor);
  // A blank before the 4th and the 8th digit; each blank before *cursor moves it one right.
  static std::u16string insertSpacesEveryFourDigitsIntoString(const std::u16string& digits, size_t* cursor);

 private:
  // Text field delegate
  bool shouldChangeCharactersInRange(kit::ui::TextField* field, kit::ui::TextRange range,
                                     const std::string& replacement) override;

  std::string previousText_;
  kit::ui::TextRange previousSelection_;
};

}  // namespace app
