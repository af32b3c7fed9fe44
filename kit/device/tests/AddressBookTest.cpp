// The address book: vCard reading (folded lines, escapes, name orders) and
// access, which hides the people until it is granted.
#include <gtest/gtest.h>

#include "kit/device/AddressBook.h"
#include "kit/foundation/Clock.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"

namespace kit::device {
namespace {

TEST(VCards, PeopleWithTheirNamesNumbersAndMail) {
  auto text = kit::readFile(std::string(VT_FIXTURES_DIR) + "/contacts.vcf");
  ASSERT_TRUE(text.ok());
  auto people = parseVCards(text.value());
  // Stops the test here on a wrong count, since the lines below index into the list.
  ASSERT_EQ(people.size(), 3u);
  EXPECT_EQ(people[0].compositeName(), "张三");
  EXPECT_EQ(people[0].phoneNumbers, (std::vector<std::string>{"138 0013 8000", "021-5555"}));
  EXPECT_EQ(people[0].emails, std::vector<std::string>{"zhang@example.org"});
  EXPECT_EQ(people[1].compositeName(), "LiSi");  // no formatted name: last name, then first name
  EXPECT_EQ(people[1].organization, "Vantiro, Ltd");
  EXPECT_EQ(people[1].phoneNumbers, std::vector<std::string>{"+86 13900139000"});  // a folded line
  EXPECT_EQ(people[2].compositeName(), "门店前台");
  EXPECT_EQ(people[2].phoneNumbers, std::vector<std::string>{"+86-21-6666"});
}

TEST(VCards, BrokenTextGivesWhatIsWhole) {
  EXPECT_TRUE(parseVCards("").empty());
  // An END without a BEGIN closes nothing, so the number before it belongs to nobody.
  EXPECT_TRUE(parseVCards("TEL:1\nEND:VCARD\n").empty());
  EXPECT_TRUE(parseVCards("BEGIN:VCARD\nFN:half\n").empty());  // never ended
  // A closed card counts as a person even when its name parts are all empty; the CRLF line ends
  // are read too.
  EXPECT_EQ(parseVCards("BEGIN:VCARD\r\nN:;;\r\nEND:VCARD\r\n").size(), 1u);
}

class AddressBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kit::Settings::shared().loadText(
                  R"({"device":{"address_book":")" + std::string(VT_FIXTURES_DIR) + R"(/contacts.vcf"}})"),
              "");
    // Comes after the settings are loaded, so the book starts over with the fixture's path in
    // force.
    AddressBook::shared().reset();
  }
  // The settings and the book are shared by the whole process, so both are put back for the tests
  // that follow.
  void TearDown() override {
    kit::Settings::shared().load(kit::Settings::defaultPath());
    AddressBook::shared().reset();
  }
  // As a fixture member it is in place before SetUp and lasts until after TearDown.
  VirtualClockScope clock;
};

TEST_F(AddressBookTest, PeopleAppearOnlyAfterAccessIsGranted) {
  auto& book = AddressBook::shared();
  EXPECT_TRUE(book.people().empty());
  std::vector<bool> answers;
  book.requestAccess([&](bool granted) { answers.push_back(granted); });
  EXPECT_TRUE(answers.empty());  // the answer comes on the main loop
  RunLoop::main().runOnce();
  // Comparing the whole list checks that the answer came exactly once as well as what it was.
  EXPECT_EQ(answers, std::vector<bool>{true});
  EXPECT_EQ(book.people().size(), 3u);
}

TEST_F(AddressBookTest, RefusalAndNoAnswer) {
  auto& book = AddressBook::shared();
  std::vector<bool> answers;
  // With no answer set, the request stays open: the callback is not run even after a turn of the
  // loop.
  book.answerToRequest.reset();
  book.requestAccess([&](bool granted) { answers.push_back(granted); });
  RunLoop::main().runOnce();
  EXPECT_TRUE(answers.empty());
  book.answerToRequest = AddressBookAuthorization::Denied;
  book.requestAccess([&](bool granted) { answers.push_back(granted); });
  RunLoop::main().runOnce();
  // A single false shows that the first request was still not answered when the second one was.
  EXPECT_EQ(answers, std::vector<bool>{false});
  EXPECT_EQ(book.authorizationStatus(), AddressBookAuthorization::Denied);
  EXPECT_TRUE(book.people().empty());
}

}  // namespace
}  // namespace kit::device
