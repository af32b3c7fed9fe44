// The organisation rows of the translation fed by the central stand-in's own
// answers through the real central-management module: a typed list the
// platform answers is kept as the records it holds (codes, names, values,
// counts), a later list of the type replaces it, a deletion the platform
// pushes removes what it names, a person list keeps the persons, and a
// refused or broken answer keeps nothing.
// The stand-in is told the records it holds; what is checked is what the
// handle keeps of them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/client/vpsdk/PDLLGroupStore.h"
#include "platform/client/vpsdk/PDLLMessageQueue.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/tests/VPSDKStandInFixture.h"
#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/traffic/InformationMessages.h"

namespace VPSdk::pdll {
namespace {

constexpr const char* kRoot = "001";
constexpr int32_t kOrgType = 2;
constexpr int32_t kPersonType = 5;
constexpr auto kGuard = std::chrono::seconds(10);
// The code of an organisation deletion the platform pushes.
constexpr int kDeleteOrganisations = 158;

// One organisation as the platform holds it.
struct Org {
  std::string code;
  std::string name;
  int32_t value1;
  int32_t value2;
};

bool operator==(const Org& a, const Org& b) {
  return a.code == b.code && a.name == b.name && a.value1 == b.value1 && a.value2 == b.value2;
}
void PrintTo(const Org& o, std::ostream* os) { *os << o.code << "/" << o.name << "/" << o.value1 << "/" << o.value2; }

std::string Wire(const std::vector<Org>& orgs) {
  cfl::InformationRecords records;
  for (const Org& o : orgs) {
    cfl::InformationRecordA a;
    std::strncpy(a.text1, o.code.c_str(), sizeof a.text1 - 1);
    std::strncpy(a.text2, o.name.c_str(), sizeof a.text2 - 1);
    std::strncpy(a.text5, std::to_string(kOrgType).c_str(), sizeof a.text5 - 1);
    a.number1 = o.value1;
    a.number2 = o.value2;
    records.a.push_back(a);
  }
  return cfl::writeInformationRecords(records);
}

class GroupsFromThePlatform : public test::VPSDKStandIn {
 protected:
  void SetUp() override {
    VPSDKStandIn::SetUp();
    ASSERT_NO_FATAL_FAILURE(Login());
    client_ = LookupHandle(handle_);
    ASSERT_TRUE(client_);
    general_ = dynamic_cast<VPSDKGeneral*>(client_->Interface(VPSDK_INTERFACE_GENERAL));
    ASSERT_NE(nullptr, general_);
  }
  void TearDown() override {
    client_.reset();
    VPSDKStandIn::TearDown();
  }

  // The platform holds these organisations: its next answers carry them.
  void PlatformHolds(const std::vector<Org>& orgs) { TellAnswer(Wire(orgs)); }
  void TellAnswer(const std::string& body) {
    ASSERT_TRUE(server_->command("answer VSSTCUQueryInformation " + cfl::base64Encode(body.data(), body.size())));
  }
  // Asks for the typed list of organisations (or of another type); the
  // answer's result.
  int32_t AskOrganisations(int32_t type = kOrgType) {
    const int32_t seq = general_->GetGroupByType(kRoot, type, -1);
    if (seq < 0) return seq;
    return client_->Queue()->WaitForReply(kTimeoutMs, seq);
  }
  // The organisations the handle keeps, in code order.
  std::vector<Org> Kept() {
    PDLLGroupStore& store = client_->Queue()->Kept().Groups();
    int32_t count = 0;
    EXPECT_EQ(0, store.CopyGroupList(kRoot, kOrgType, &count, nullptr));
    std::vector<PDLLGroupRecord> records(static_cast<size_t>(count));
    EXPECT_EQ(0, store.CopyGroupList(kRoot, kOrgType, &count, records.data()));
    std::vector<Org> out;
    for (const PDLLGroupRecord& r : records) {
      EXPECT_STREQ("2", r.type) << r.code;
      out.push_back({r.code, r.name, r.value1, r.value2});
    }
    return out;
  }
  // Waits until the kept organisations are `expected` (real time, bounded).
  bool KeptBecomes(const std::vector<Org>& expected) {
    const auto end = std::chrono::steady_clock::now() + kGuard;
    while (!(Kept() == expected)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  std::shared_ptr<CPDLLVpsdk> client_;
  VPSDKGeneral* general_ = nullptr;
};

const std::vector<Org> kThree = {{"001001", "东区", 11, 12}, {"001002", "西区", 21, 22}, {"001003", "北区", 31, 32}};

TEST_F(GroupsFromThePlatform, ATypedListKeepsTheOrganisationsThePlatformHoldsAndALaterOneReplacesThem) {
  PlatformHolds(kThree);
  ASSERT_EQ(0, AskOrganisations());
  const std::vector<std::string> asked = server_->linesOf("VSSTCUQueryInformation");
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(kRoot, ::cms_test::JournalField(asked[0], "orgCode"));
  EXPECT_EQ(std::to_string(kOrgType), ::cms_test::JournalField(asked[0], "type"));
  EXPECT_EQ(kThree, Kept());

  // The platform holds one organisation now: the kept list is that one.
  const std::vector<Org> one = {{"001009", "南区", 91, 92}};
  PlatformHolds(one);
  ASSERT_EQ(0, AskOrganisations());
  EXPECT_EQ(one, Kept());
}

TEST_F(GroupsFromThePlatform, ADeletionThePlatformPushesRemovesTheOrganisationsItNames) {
  PlatformHolds(kThree);
  ASSERT_EQ(0, AskOrganisations());
  ASSERT_TRUE(server_->command("push cuFunMessage code=" + std::to_string(kDeleteOrganisations) +
                               "&param1=0&param2=0&msg1=001001,001003&msg2="));
  EXPECT_TRUE(KeptBecomes({kThree[1]})) << ::testing::PrintToString(Kept());
}

TEST_F(GroupsFromThePlatform, APersonListKeepsThePersonsThePlatformHolds) {
  const std::vector<std::pair<std::string, std::string>> persons = {{"p01", "张三"}, {"p02", "李四"}};
  cfl::InformationRecords records;
  for (const auto& [code, name] : persons) {
    cfl::InformationRecordB b;
    std::strncpy(b.text1, code.c_str(), sizeof b.text1 - 1);
    std::strncpy(b.text2, name.c_str(), sizeof b.text2 - 1);
    records.b.push_back(b);
  }
  TellAnswer(cfl::writeInformationRecords(records));
  ASSERT_EQ(0, AskOrganisations(kPersonType));
  PDLLGroupStore& store = client_->Queue()->Kept().Groups();
  EXPECT_EQ(persons.size(), store.PersonCount());
  // Taken back by code, each carries the name the platform gave it.
  std::vector<PDLLPersonRecord> taken(persons.size(), PDLLPersonRecord{});
  for (size_t i = 0; i < persons.size(); ++i) {
    std::strncpy(taken[i].code, persons[i].first.c_str(), sizeof taken[i].code - 1);
  }
  ASSERT_EQ(0, store.AccessPersonRecords(kPersonTakeRemove, static_cast<int32_t>(taken.size()), taken.data()));
  for (size_t i = 0; i < persons.size(); ++i) EXPECT_EQ(persons[i].second, taken[i].name) << persons[i].first;
  EXPECT_TRUE(Kept().empty()) << "no organisations from a person list";
}

TEST_F(GroupsFromThePlatform, ARefusedOrBrokenAnswerKeepsNothingNew) {
  PlatformHolds(kThree);
  ASSERT_EQ(0, AskOrganisations());
  struct Case {
    const char* what;
    std::string command;
  };
  const std::string broken = Wire({{"001004", "东北区", 41, 42}}).substr(1);  // not whole records
  const Case cases[] = {
      {"refused", "refuse VSSTCUQueryInformation 423"},
      {"broken", "answer VSSTCUQueryInformation " + cfl::base64Encode(broken.data(), broken.size())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(server_->command(c.command));
    EXPECT_NE(0, AskOrganisations());
    EXPECT_EQ(kThree, Kept()) << "the kept list stands";
  }
}

}  // namespace
}  // namespace VPSdk::pdll
