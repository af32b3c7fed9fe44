// Adding a member by hand and from the address book, the address book's
// sections and cleaned numbers, and the blacklist, against the API stand-in
// and the device's address-book stand-in.
#include <gtest/gtest.h>
#include <unicode/alphaindex.h>
#include <unicode/locid.h>

#include <memory>

#include "app/organisation/AddressBookSections.h"
#include "app/organisation/VTAddMemberViewController.h"
#include "app/organisation/VTAddressBookViewController.h"
#include "app/organisation/VTBlacklListViewController.h"
#include "app/organisation/tests/OrgTestSupport.h"
#include "kit/device/AddressBook.h"

namespace app {
namespace {

using namespace kit::ui;
using kit::device::AddressBookPerson;

// The family name comes first, as in the Chinese names below. An empty string stands for a part
// the contact does not have, and an empty list for no number.
AddressBookPerson person(const std::string& last, const std::string& first, std::vector<std::string> phones) {
  AddressBookPerson p;
  p.lastName = last;
  p.firstName = first;
  p.phoneNumbers = std::move(phones);
  return p;
}

TEST(AddressBookSectionsTest, ChineseNamesGoUnderTheirInitialAndTheRestUnderHash) {
  const auto sections = organisation::sectionAddressBook({
      person("张", "三", {"+86 138-1234-5678"}), person("李", "四", {}), person("", "", {"(010) 1234 5678"}),
      person("Ann", "", {"123"}), person("赵", "六", {"1", "2"}), person("", " ", {"9"}), person("阿", "明", {"5"})});
  // Finds the title of the section holding a name, relying on titles and sections sharing the same
  // index. A name found nowhere gives "none", which is how a dropped contact shows up.
  auto where = [&](const std::string& name) -> std::string {
    for (size_t s = 0; s < sections.sections.size(); ++s)
      for (const auto& e : sections.sections[s])
        if (e.name == name) return sections.titles[s];
    return "none";
  };
  EXPECT_EQ(sections.titles.back(), "#");
  // The entry's name is the family name followed directly by the given name, and the section comes
  // from its reading: 张 is filed under Z.
  EXPECT_EQ(where("张三"), "Z");
  EXPECT_EQ(where("李四"), "L");
  EXPECT_EQ(where("Ann"), "A");
  EXPECT_EQ(where("(010) 1234 5678"), "#") << "a nameless contact is listed under its number";
  EXPECT_EQ(where(" "), "none") << "a first name of one blank is left out";
  // Within a section, the collation's order.
  const auto& a = sections.sections[0];
  // Title and size are asserted, not merely expected, because the lines below index into the
  // section.
  ASSERT_EQ(sections.titles[0], "A");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].name, "阿明");
  EXPECT_EQ(a[1].name, "Ann");
  const auto li = organisation::addressEntry(person("李", "四", {}));
  // A contact without a number gets the text "11" as its number instead of an empty one.
  EXPECT_EQ(li->tel, "11");
  // With several numbers, the first one is taken.
  EXPECT_EQ(organisation::addressEntry(person("赵", "六", {"1", "2"}))->tel, "1");
}

// The sections are found over the sorted names; a book of every kind of
// name must land exactly where the index puts each name when asked one by one.
TEST(AddressBookSectionsTest, EveryNameLandsWhereTheIndexPutsItAlone) {
  const std::vector<std::string> names{
      "王伟", "王", "阿明", "八一", "Zoe", "zed", "Émile", "Ørjan", "123", "(010) 1234", "  李四", "ひらがな", "김철수",
      "Ωmega", "Алексей", "😀笑", "_x", "曾", "吕", "重庆", "长安", "Ann", "ann", "Ä", "zz", "鑫", "亚", "Yves"};
  std::vector<AddressBookPerson> book;
  for (size_t i = 0; i < 400; ++i) book.push_back(person(names[i * 7 % names.size()], i % 3 ? "" : "x", {}));
  const auto sections = organisation::sectionAddressBook(book);

  // ICU calls do nothing once the status holds a failure, so one check after both steps covers the
  // builder and the index.
  UErrorCode status = U_ZERO_ERROR;
  icu::AlphabeticIndex builder(icu::Locale::getSimplifiedChinese(), status);
  // The caller owns the built index, hence the unique_ptr; the buckets fetched from it below
  // belong to the index and are not freed.
  std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> index(builder.buildImmutableIndex(status));
  ASSERT_TRUE(U_SUCCESS(status));
  size_t seen = 0;
  for (size_t s = 0; s < sections.sections.size(); ++s) {
    for (const auto& entry : sections.sections[s]) {
      ++seen;
      UErrorCode e = U_ZERO_ERROR;
      const auto* bucket = index->getBucket(index->getBucketIndex(icu::UnicodeString::fromUTF8(entry.name), e));
      std::string label = "#";
      // Only normal buckets carry a letter of their own. The underflow, inflow and overflow
      // buckets, for names outside the index's labels, all count as "#".
      if (bucket->getLabelType() == U_ALPHAINDEX_NORMAL) {
        // toUTF8String appends to the string, so the "#" must be removed first or the label would
        // read "#A".
        label.clear();
        bucket->getLabel().toUTF8String(label);
      }
      EXPECT_EQ(label, sections.titles[s]) << entry.name;
      // Each entry also stores its section's index, which must agree with where it actually sits.
      EXPECT_EQ(entry.sectionNumber, static_cast<int64_t>(s)) << entry.name;
    }
  }
  // The loop checks only entries that are present; the total shows that none of the 400 was lost
  // or listed twice.
  EXPECT_EQ(seen, book.size());
}

class MembersTest : public testing::OrgTest {
 protected:
  // The address book is shared by the whole process, so its people and authorization are reset
  // here; otherwise they would carry over into the next test.
  void TearDown() override {
    kit::device::AddressBook::shared().reset();
    OrgTest::TearDown();
  }
};

TEST_F(MembersTest, AContactFromTheBookComesBackCleanAndIsAdded) {
  auto& book = kit::device::AddressBook::shared();
  // Access and contacts are set before the picker opens, since it reads the book when it loads.
  book.setAuthorization(kit::device::AddressBookAuthorization::Authorized);
  book.setPeople({person("张", "三", {"+86 138-1234-5678"}), person("", "", {"(010) 1234 5678"})});
  auto add = pushed(std::make_shared<VTAddMemberViewController>());
  add->gotoBookViewController();
  auto* picker = top<VTAddressBookViewController>();
  ASSERT_TRUE(picker);
  // The sections are filled some time after the picker appears, so the title list is not searched
  // until loading is done.
  waitFor([&] { return picker->loaded; });
  // The section is looked up by title because its position depends on which titles the index
  // yields; -1 marks that Z was not found.
  long zSection = -1;
  for (size_t s = 0; s < picker->titleListArray.titles.size(); ++s)
    if (picker->titleListArray.titles[s] == "Z") zSection = static_cast<long>(s);
  ASSERT_GE(zSection, 0);
  driver.tapRow(picker->mainTableView.get(), IndexPath(static_cast<int>(zSection), 0));
  // Tapping a row must return to the same add screen, not a new one, with the name and number
  // filled in. The picker pointer is not used after this.
  EXPECT_EQ(top<VTAddMemberViewController>(), add.get());
  EXPECT_EQ(add->name, "张三");
  // The country code, blank and hyphens are gone, leaving the eleven digits that are also sent as
  // mobile.
  EXPECT_EQ(add->phoneNumber, "13812345678");
  add->rightCustomButtonClick(nullptr);
  // Button 1 confirms and sends the request; button 0, used in the next test, declines.
  AlertView::visibleAlerts().back()->tapButtonAtIndex(1);
  waitForRequests("organization_add_member");
  const auto form = sent("organization_add_member").at(0);
  EXPECT_EQ(form["mobile"].textOr(""), "13812345678");
  EXPECT_EQ(form["org_dname"].textOr(""), "张三");
  EXPECT_EQ(form["org_auth"].textOr(""), "1");
  EXPECT_EQ(form["org_uid"].textOr(""), testing::kAdmin);
  waitFor([&] { return shows(*add->view(), "添加成功"); });
}

TEST_F(MembersTest, InvalidNumbersAreRefusedBeforeAnythingIsSent) {
  auto add = pushed(std::make_shared<VTAddMemberViewController>());
  // The cases are an empty number, eleven digits with the unaccepted prefix 128, and a number with
  // only ten digits once its blanks are ignored.
  const std::pair<std::string, std::string> cases[] = {
      {"", "姓名或手机号不能为空"}, {"12812345678", "输入的手机号格式不正确"}, {"138 1234 567", "输入的手机号格式不正确"}};
  for (const auto& [number, message] : cases) {
    // The name is always filled in, so a refusal can only be due to the number.
    add->name = "王五";
    add->phoneNumber = number;
    add->rightCustomButtonClick(nullptr);
    EXPECT_TRUE(shows(*add->view(), message)) << number;
  }
  // Blanks do not count against a number: this one has eleven digits and gets as far as the
  // confirmation.
  add->phoneNumber = "138 1234 5678";
  add->rightCustomButtonClick(nullptr);
  EXPECT_EQ(alertMessage(), "确认添加成员？");
  AlertView::visibleAlerts().back()->tapButtonAtIndex(0);
  // Some time must pass before the check, or a request sent slightly later would go unnoticed.
  driver.advance(0.5);
  EXPECT_TRUE(sent("organization_add_member").empty());
}

TEST_F(MembersTest, TheBlacklistRemovesAnOrganisationAndAsksAgain) {
  auto list = pushed(std::make_shared<VTBlacklListViewController>());
  waitFor([&] { return list->dataArr.size() == 2; });
  Button remove;
  // The handler is given only the button, so the tag carries the row to remove.
  remove.tag = 0;
  // The id is copied now because the array is filled anew after the removal and row 0 may then be
  // another organisation.
  const std::string id = list->dataArr[0].id;
  list->removeBtnClick(&remove);
  EXPECT_EQ(alertMessage(), "是否确定将该机构移出黑名单？");
  AlertView::visibleAlerts().back()->tapButtonAtIndex(1);
  waitFor([&] { return list->dataArr.size() == 1; });
  EXPECT_EQ(sent("remove_organization_black").at(0)["org_id"].textOr(""), id);
  // One request from opening the screen and one after the removal, so the shorter list comes from
  // the server.
  EXPECT_EQ(sent("organization_black_list").size(), 2u);
}

}  // namespace
}  // namespace app
