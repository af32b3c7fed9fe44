/*
 * Holds contacts in memory behind a simulated permission, both taken from the settings. reset()
 * reads and parses a vCard file and forgets any earlier decision; requestAccess() then settles the
 * permission on the main run loop, and people() gives the contacts out only once it is Authorized.
 * A mutex guards the contacts and the status.
 */
#include "kit/device/AddressBook.h"

#include <algorithm>
#include <cctype>

#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"

namespace kit::device {

namespace {

// Taking unsigned char matters: std::toupper is undefined for negative values, which UTF-8 bytes
// can be as plain char.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// vCard values escape ",", ";", "\" and newlines with a backslash.
std::string unescape(std::string_view v) {
  // A backslash at the very end has nothing to escape and is kept.
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const char n = v[++i];
      out += (n == 'n' || n == 'N') ? '\n' : n;
    } else {
      out += v[i];
    }
  }
  return out;
}

// Splits at unescaped ";".
std::vector<std::string> components(std::string_view v) {
  // Escape pairs are copied untouched and resolved once per part, so "A\;B;C" gives "A;B" and "C".
  // There is always at least one part, even for empty input, so callers may read the first
  // unchecked.
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      cur += v[i];
      cur += v[++i];
    } else if (v[i] == ';') {
      parts.push_back(unescape(cur));
      cur.clear();
    } else {
      cur += v[i];
    }
  }
  parts.push_back(unescape(cur));
  return parts;
}

std::string trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

}  // namespace

std::string AddressBookPerson::compositeName() const {
  // The last and first names are joined without a space; the result is empty when no field is set.
  if (!formattedName.empty()) return formattedName;
  if (!lastName.empty() || !firstName.empty()) return lastName + firstName;
  return organization;
}

std::vector<AddressBookPerson> parseVCards(std::string_view text) {
  // Unfold: a line starting with a blank or tab continues the previous one.
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(pos, end - pos));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Only the one folding character is dropped; further blanks belong to the value.
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
      lines.back() += line.substr(1);
    else
      lines.push_back(line);
    pos = end + 1;
  }
  std::vector<AddressBookPerson> people;
  // Set only between BEGIN and END, so stray lines are ignored and a card without END is dropped.
  std::optional<AddressBookPerson> cur;
  for (const auto& line : lines) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = upper(line.substr(0, colon));
    const std::string value = line.substr(colon + 1);
    // Parameters go before the group prefix: "TEL;X=a.b" cut at the dot first would leave "B".
    if (const auto semi = name.find(';'); semi != std::string::npos) name = name.substr(0, semi);
    if (const auto dot = name.find('.'); dot != std::string::npos) name = name.substr(dot + 1);  // item1.TEL
    if (name == "BEGIN" && upper(trim(value)) == "VCARD") {
      cur = AddressBookPerson{};
    } else if (!cur) {
      continue;
    } else if (name == "END") {
      people.push_back(*cur);
      cur.reset();
    } else if (name == "FN") {
      cur->formattedName = trim(unescape(value));
    } else if (name == "N") {
      auto parts = components(value);
      cur->lastName = trim(parts[0]);
      if (parts.size() > 1) cur->firstName = trim(parts[1]);
    } else if (name == "ORG") {
      cur->organization = trim(components(value)[0]);
    } else if (name == "TEL") {
      std::string number = trim(unescape(value));
      if (number.rfind("tel:", 0) == 0) number = number.substr(4);
      if (!number.empty()) cur->phoneNumbers.push_back(number);
    } else if (name == "EMAIL") {
      const std::string mail = trim(unescape(value));
      if (!mail.empty()) cur->emails.push_back(mail);
    }
  }
  return people;
}

AddressBook& AddressBook::shared() {
  // Built on first use, which reads the settings; later changes to them need reset().
  static AddressBook book;
  return book;
}

AddressBook::AddressBook() { reset(); }

void AddressBook::reset() {
  auto& s = kit::Settings::shared();
  const std::string file = s.string("device.address_book", "");
  const std::string permission = s.string("device.address_book_permission", "granted");
  std::vector<AddressBookPerson> people;
  // Reading and parsing happen before the lock is taken. No file, or an unreadable one, leaves the
  // list empty.
  if (!file.empty())
    if (auto text = kit::readFile(kit::Paths::expandHome(file)); text.ok()) people = parseVCards(text.value());
  std::lock_guard lock(mutex_);
  people_ = std::move(people);
  status_ = AddressBookAuthorization::NotDetermined;
  // "ask" stores no answer, so requests stay open; values other than "denied" and "ask" grant
  // access.
  answerToRequest = permission == "denied" ? std::optional(AddressBookAuthorization::Denied)
                    : permission == "ask"  ? std::nullopt
                                           : std::optional(AddressBookAuthorization::Authorized);
}

AddressBookAuthorization AddressBook::authorizationStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void AddressBook::requestAccess(std::function<void(bool)> completion) {
  kit::RunLoop::main().post([this, completion = std::move(completion)] {
    AddressBookAuthorization status;
    {
      std::lock_guard lock(mutex_);
      if (status_ == AddressBookAuthorization::NotDetermined) {
        // The completion is dropped uncalled and the status stays undecided, so a later request
        // can still be answered.
        if (!answerToRequest) return;  // the user has not answered
        status_ = *answerToRequest;
      }
      status = status_;
    }
    // Called after the lock is released, so the completion may itself call people().
    if (completion) completion(status == AddressBookAuthorization::Authorized);
  });
}

std::vector<AddressBookPerson> AddressBook::people() const {
  std::lock_guard lock(mutex_);
  // Without permission the list is empty, just as for an empty book; authorizationStatus() tells
  // them apart.
  return status_ == AddressBookAuthorization::Authorized ? people_ : std::vector<AddressBookPerson>{};
}

void AddressBook::setPeople(std::vector<AddressBookPerson> people) {
  std::lock_guard lock(mutex_);
  // The status stays as it is, so new contacts remain hidden until access is granted.
  people_ = std::move(people);
}

void AddressBook::setAuthorization(AddressBookAuthorization status) {
  std::lock_guard lock(mutex_);
  // A status other than NotDetermined makes later requests report it without consulting the
  // prepared answer.
  status_ = status;
}

}  // namespace kit::device
