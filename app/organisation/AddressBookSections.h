#pragma once
// The address-book picker's list: each person of the book becomes an entry
// (name: last name then first name, else the number; number: the first one,
// "11" for none) and the entries are put into index sections - the letters of
// ICU's alphabetic index for Chinese (the pinyin initial of a Chinese name),
// "#" for names that fall under no letter - sorted within a section by ICU's
// Chinese collation. Pure functions; any thread (the picker builds the list off
// the main thread).
#include <string>
#include <vector>

#include "app/foundation/OrganisationRecords.h"
#include "kit/device/AddressBook.h"

namespace app::organisation {

inline const std::string kNoNumber = "11";
inline const std::string kOtherSection = "#";

struct AddressSections {
  std::vector<std::string> titles;                  // the index's letters, then "#"
  std::vector<std::vector<VTAddressBook>> sections;  // one per title, possibly empty
};

// The entry of a person; nothing for a person left out (a first name of one blank with another last name).
std::optional<VTAddressBook> addressEntry(const kit::device::AddressBookPerson& person);
AddressSections sectionAddressBook(const std::vector<kit::device::AddressBookPerson>& people);

}  // namespace app::organisation
