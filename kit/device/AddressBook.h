#pragma once
// AddressBook: the people of the device's address book and the user's
// permission to read them.
//
// A screen asks for access (the answer comes on the main run loop) and then
// reads the people: names, organisation, phone numbers and e-mail addresses.
// On this Linux machine the address book is a vCard file named by the setting
// "device.address_book" (none: an empty book) and access is granted when asked
// ("device.address_book_permission": "granted", "denied" or "ask" = no answer);
// tests set people and the answer directly. people() may be called from any
// thread (the organisation screens read it on a background queue); the rest is
// main-thread only.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit::device {

enum class AddressBookAuthorization { NotDetermined, Restricted, Denied, Authorized };

struct AddressBookPerson {
  std::string firstName;
  std::string lastName;
  std::string organization;
  std::vector<std::string> phoneNumbers;
  std::vector<std::string> emails;
  // The name as the phone shows it: the formatted name, else last name and first
  // name (Chinese order, no blank), else the organisation.
  std::string compositeName() const;
  std::string formattedName;
};

// The people of a vCard text (versions 2.1 to 4.0: FN, N, ORG, TEL, EMAIL;
// folded lines joined; unknown properties ignored).
std::vector<AddressBookPerson> parseVCards(std::string_view text);

class AddressBook {
 public:
  static AddressBook& shared();

  AddressBookAuthorization authorizationStatus() const;
  // Asks the user when undecided; the answer (granted or not) comes on the main
  // loop. No answer when the user has not answered (the "ask" setting).
  void requestAccess(std::function<void(bool granted)> completion);
  // Everybody in the book; empty unless access is authorised.
  std::vector<AddressBookPerson> people() const;

  // Scripting -------------------------------------------------------------------------
  void setPeople(std::vector<AddressBookPerson> people);
  void setAuthorization(AddressBookAuthorization status);
  std::optional<AddressBookAuthorization> answerToRequest = AddressBookAuthorization::Authorized;
  // Back to the settings' state (reads the vCard file again).
  void reset();

 private:
  AddressBook();
  mutable std::mutex mutex_;
  AddressBookAuthorization status_ = AddressBookAuthorization::NotDetermined;
  std::vector<AddressBookPerson> people_;
};

}  // namespace kit::device
