// The organisation and person rows of the translation and the stores they
// keep: typed lists replaced per type, changes applied and reported, deletion
// texts split into codes, counts that overstate the records, preset lists per
// channel, and a store refusal that leaves its lock free.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/vpsdk/PDLLGroupStore.h"
#include "platform/client/vpsdk/tests/TranslateSink.h"
#include "platform/protocol/traffic/InformationMessages.h"

namespace VPSdk::pdll {
namespace {

// One organisation as the platform sends it.
std::string OrgWire(const char* code, const char* name, const char* type) {
  cfl::InformationRecords records;
  cfl::InformationRecordA a;
  // strncpy pads the rest of the field with zeros but adds no terminator when the text fills it,
  // so callers must pass texts shorter than the field.
  std::strncpy(a.text1, code, sizeof a.text1);
  std::strncpy(a.text2, name, sizeof a.text2);
  std::strncpy(a.text5, type, sizeof a.text5);
  // The two numbers differ so that a swapped pair would show: the second comes back as value2,
  // which the typed-list test expects to be 22.
  a.number1 = 11;
  a.number2 = 22;
  records.a.push_back(a);
  return cfl::writeInformationRecords(records);
}

// Persons travel in the b list of the same record set that carries organisations in its a list;
// code and name are all these tests need.
std::string PersonWire(const char* code, const char* name) {
  cfl::InformationRecords records;
  cfl::InformationRecordB b;
  std::strncpy(b.text1, code, sizeof b.text1);
  std::strncpy(b.text2, name, sizeof b.text2);
  records.b.push_back(b);
  return cfl::writeInformationRecords(records);
}

// Plays a platform reply straight into the translation, without a connection. A non-zero ret makes
// it a failed reply that still carries its records.
void TypedList(Sink& sink, int32_t type, std::vector<std::string> orgs, int32_t ret = 0) {
  auto reply = Make<GetGroupByTypeMsg>(VPSDK_CMD_GET_GROUP_BY_TYPE, VPSDK_MSG_RESPONSE, 3, ret);
  reply->m_type = type;
  // The count must be read before the move below, since a moved-from vector has no dependable
  // size.
  reply->m_replyCount = static_cast<int32_t>(orgs.size());
  reply->m_reply1 = std::move(orgs);
  TranslateMessage(*reply, sink);
}

// The kind decides what the caller must fill in before translating: 1 and 2 read organisations
// from m_records1, 4 reads persons from m_records3, and the deletions 3 and 6 read codes from
// m_text.
dsl::DRef<VSSTGroupChangedMsg> Change(int32_t kind) {
  auto notice = Make<VSSTGroupChangedMsg>(VPSDK_CMD_VSST_GROUP_CHANGED, VPSDK_MSG_NOTIFY, 0, 0);
  notice->m_changeType = kind;
  return notice;
}

// Passing a null buffer asks for the number of records alone. The call must also succeed with a
// count of 0, as for types 3 and 4 when nothing was kept under them.
int32_t Kept(Sink& sink, int32_t type) {
  int32_t count = 0;
  EXPECT_EQ(0, sink.kept.Groups().CopyGroupList("001", type, &count, nullptr));
  return count;
}

TEST(GroupRows, ATypedListReplacesTheListKeptForItsType) {
  Sink sink;
  TypedList(sink, 2, {OrgWire("A", "Alpha", "2"), OrgWire("B", "Beta", "2")});
  TypedList(sink, 1, {OrgWire("Z", "Zeta", "1")});
  EXPECT_EQ(2, Kept(sink, 2));
  TypedList(sink, 2, {OrgWire("C", "Gamma", "2")});
  EXPECT_EQ(1, Kept(sink, 2)) << "cleared before the new one was added";
  EXPECT_EQ(1, Kept(sink, 1)) << "other types stay";
  PDLLGroupRecord got{};
  // The count goes in as the room in the buffer, here one record, and comes back as the number of
  // records.
  int32_t count = 1;
  ASSERT_EQ(0, sink.kept.Groups().CopyGroupList("001", 2, &count, &got));
  EXPECT_STREQ("C", got.code);
  EXPECT_STREQ("Gamma", got.name);
  EXPECT_EQ(22, got.value2);
  ASSERT_NE(nullptr, sink.At<PDLLCallbackInfo>(sink.events.size() - 1));

  // Types that keep nothing, and a failed reply, still answer their caller.
  const size_t before = sink.events.size();
  TypedList(sink, 6, {OrgWire("D", "Delta", "6")});
  TypedList(sink, 0, {OrgWire("E", "Eps", "0")});
  TypedList(sink, 2, {OrgWire("F", "Phi", "2")}, 5);
  EXPECT_EQ(before + 3, sink.events.size());
  // Types 1 and 2 still hold one record each, so the failed reply for type 2 neither added Phi nor
  // cleared Gamma. Types 3 and 4 are empty but valid, unlike type 6 below, which answers that it
  // has no data.
  for (int32_t type = 1; type <= 4; ++type) EXPECT_EQ(type <= 2 ? 1 : 0, Kept(sink, type)) << type;
  int32_t count6 = 0;
  EXPECT_EQ(VPSDK_RET_NO_DATA, sink.kept.Groups().CopyGroupList("001", 6, &count6, nullptr));
}

TEST(GroupRows, DeletionTextsBecomeOneRecordPerPiece) {
  struct Case {
    const char* text;
    std::vector<std::string> names;  // what the event reports per piece
  };
  // Each comma ends a piece, and empty pieces count too: three commas give four records, and an
  // empty text gives one. A piece whose code is not kept, such as X, is reported with an empty
  // name.
  const Case cases[] = {
      {"A", {"Alpha"}},
      {"A,B", {"Alpha", "Beta"}},
      {"A,,X", {"Alpha", "", ""}},
      {",,,", {"", "", "", ""}},
      {"", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Sink sink;
    TypedList(sink, 3, {OrgWire("A", "Alpha", "3"), OrgWire("B", "Beta", "3")});
    auto notice = Change(3);
    BoundedCopy(notice->m_text, c.text);
    TranslateMessage(*notice, sink);
    // Event 0 is the answer to the typed list above, so the deletion is event 1.
    auto* e = sink.At<PDLLOrgChangeInfo>(1);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(3, e->m_nChangeType);
    ASSERT_EQ(static_cast<int32_t>(c.names.size()), e->m_nCount);
    ASSERT_EQ(c.names.size(), e->m_records.size());
    int32_t removed = 0;
    for (size_t i = 0; i < c.names.size(); ++i) {
      EXPECT_EQ(c.names[i], e->m_records[i].name) << i;
      // A name in the event means the code was found and removed. For "A,,X" that is one of three
      // pieces, so one of the two organisations must remain.
      removed += c.names[i].empty() ? 0 : 1;
    }
    EXPECT_EQ(2 - removed, Kept(sink, 3)) << "the deleted ones are forgotten";
  }
}

TEST(GroupRows, AdditionsAndModificationsAreKeptAndReported) {
  Sink sink;
  auto added = Change(1);
  added->m_records1 = {OrgWire("A", "Alpha", "4"), OrgWire("B", "Beta", "4")};
  added->m_recordCount = 2;
  TranslateMessage(*added, sink);
  EXPECT_EQ(2, Kept(sink, 4)) << "the list type from the first record";

  auto changed = Change(2);
  // B is kept and gets its new name; Q is not, and a modification must not add it, so the list
  // still has two records.
  changed->m_records1 = {OrgWire("B", "Beta two", "4"), OrgWire("Q", "Unknown", "4")};
  changed->m_recordCount = 2;
  TranslateMessage(*changed, sink);
  PDLLGroupRecord both[2] = {};
  int32_t count = 2;
  ASSERT_EQ(0, sink.kept.Groups().CopyGroupList("001", 4, &count, both));
  EXPECT_EQ(2, count) << "unknown codes are skipped";
  EXPECT_STREQ("Beta two", both[1].name);
  auto* e = sink.At<PDLLOrgChangeInfo>(1);
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(2, e->m_nChangeType);
  // The event counts the records the notice carried, including the unknown Q, not the ones that
  // were updated in the store.
  EXPECT_EQ(2, e->m_nCount);
}

TEST(GroupRows, CountsBeyondTheRecordsAreCut) {
  struct Case {
    int32_t stated;
    size_t sent;
    int32_t reported;
  };
  // The reported count is the smaller of stated and sent, with negatives taken as 0: 5 stated with
  // 2 sent gives 2, 1 with 2 gives 1, and -3 with 1 gives 0.
  const Case cases[] = {{5, 2, 2}, {1, 2, 1}, {0, 2, 0}, {-3, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stated);
    Sink sink;
    auto added = Change(4);
    // The codes P0, P1 and so on differ, so the store's person count can be compared directly with
    // the number of records accepted.
    for (size_t i = 0; i < c.sent; ++i) added->m_records3.push_back(PersonWire(("P" + std::to_string(i)).c_str(), "n"));
    added->m_recordCount = c.stated;
    TranslateMessage(*added, sink);
    // The event is expected even when the count is cut to 0; it then carries no records.
    auto* e = sink.At<PDLLPersonChangeInfo>(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(c.reported, e->m_nCount);
    EXPECT_EQ(static_cast<size_t>(c.reported), e->m_records.size());
    EXPECT_EQ(static_cast<size_t>(c.reported), sink.kept.Groups().PersonCount());
  }
}

TEST(GroupRows, PersonDeletionsReportWhatWasKeptOrNothing) {
  Sink sink;
  auto gone = Change(6);
  BoundedCopy(gone->m_text, "P1");
  TranslateMessage(*gone, sink);
  EXPECT_TRUE(sink.events.empty()) << "an empty store refuses, and nothing is posted";

  auto added = Change(4);
  added->m_records3 = {PersonWire("P1", "Pat"), PersonWire("P2", "Sam")};
  added->m_recordCount = 2;
  TranslateMessage(*added, sink);
  BoundedCopy(gone->m_text, "P1,P9");
  TranslateMessage(*gone, sink);
  // The refused deletion posted nothing, so the addition is event 0 and this second deletion is
  // event 1.
  auto* e = sink.At<PDLLPersonChangeInfo>(1);
  ASSERT_NE(nullptr, e);
  // Person changes are renumbered on the way out: kind 6 of the notice arrives as change type 3 in
  // the event.
  EXPECT_EQ(3, e->m_nChangeType);
  ASSERT_EQ(2, e->m_nCount);
  EXPECT_STREQ("Pat", e->m_records[0].name);
  EXPECT_STREQ("", e->m_records[1].name);
  EXPECT_EQ(1u, sink.kept.Groups().PersonCount());
}

TEST(GroupRows, OrganisationChangesPassTheirTextForTheFirstThreeTypes) {
  for (int32_t type = 0; type <= 8; ++type) {
    SCOPED_TRACE(type);
    Sink sink;
    auto notice = Make<OrgChangeMsg>(VPSDK_CMD_ORG_CHANGE, VPSDK_MSG_NOTIFY, 0, 0);
    notice->m_changeType = type;
    BoundedCopy(notice->m_notice, "1000001$001002");
    TranslateMessage(*notice, sink);
    // Types 1 to 6 post an event, but 4 to 6 leave its text empty; 0, 7 and 8 post nothing.
    if (type < 1 || type > 6) {
      EXPECT_TRUE(sink.events.empty());
      continue;
    }
    auto* e = sink.At<PDLLDeviceChangeInfo>(0);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(type, e->m_nChangeType);
    EXPECT_STREQ(type <= 3 ? "1000001$001002" : "", e->m_szChange);
  }
}

TEST(GroupStore, ClearAnswersWhetherAnythingWasKept) {
  PDLLGroupStore store;
  // Type 0 stands for the lists of all types, and clearing them when nothing is kept answers not
  // found.
  EXPECT_EQ(VPSDK_RET_NOT_FOUND, store.ClearGroupList(0));
  std::vector<PDLLGroupRecord> list(1, PDLLGroupRecord{});
  BoundedCopy(list[0].code, "A");
  ASSERT_EQ(0, store.AddGroupList(1, &list));
  EXPECT_TRUE(list.empty()) << "taken";
  EXPECT_EQ(VPSDK_RET_NOT_FOUND, store.ClearGroupList(2)) << "nothing of that type";
  // An out-of-range type succeeds without clearing, while the valid but empty type 2 above answers
  // not found. The list of type 1 survives both, which the next call shows by succeeding.
  EXPECT_EQ(0, store.ClearGroupList(9)) << "another type changes nothing";
  EXPECT_EQ(0, store.ClearGroupList(0));
  EXPECT_EQ(VPSDK_RET_NOT_FOUND, store.ClearGroupList(0));
  std::vector<PDLLGroupRecord> refused(1, PDLLGroupRecord{});
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, store.AddGroupList(8, &refused));
  EXPECT_EQ(1u, refused.size()) << "a refused list stays the caller's";
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, store.AddGroupList(1, nullptr));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, store.UpdateGroupRecords(1, nullptr));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, store.TakeGroupRecords(1, nullptr));
  int32_t count = 0;
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, store.CopyGroupList(nullptr, 1, &count, nullptr));
}

TEST(GroupStore, ARefusedTakeLeavesTheStoreFreeForOtherThreads) {
  PDLLGroupStore store;
  PDLLPersonRecord one{};
  BoundedCopy(one.code, "P1");
  EXPECT_EQ(VPSDK_RET_NO_GROUP_DATA, store.AccessPersonRecords(kPersonTakeRemove, 1, &one));
  std::atomic<int32_t> added{-1};
  // The add has to come from a second thread: if the refused take still held the store's lock,
  // this thread would block and the join below would not return.
  std::thread other([&] {
    std::vector<PDLLPersonRecord> list(1, one);
    added = store.AddPersonList(&list);
  });
  other.join();
  EXPECT_EQ(0, added.load());
  EXPECT_EQ(0, store.AccessPersonRecords(7, 1, &one)) << "another mode does nothing";
  EXPECT_EQ(1u, store.PersonCount());
}

TEST(KeptResults, ALaterPresetListOfAChannelReplacesTheFirst) {
  Sink sink;
  for (uint8_t points : {3, 1}) {
    auto reply = Make<PtzPointQueryMsg>(VPSDK_CMD_PTZ_POINT_QUERY, VPSDK_MSG_RESPONSE, 4, 0);
    BoundedCopy(reply->m_channelId, "1000001$1$0$1");
    reply->m_pointCount = points;
    // The numbers tell the two lists apart: the first holds 30, 31 and 32, the second just 10, so
    // finding 10 alone proves replacement rather than appending.
    for (uint8_t i = 0; i < points; ++i) reply->m_points[i].point = static_cast<uint8_t>(10 * points + i);
    TranslateMessage(*reply, sink);
  }
  const std::vector<PtzPointEntry> kept = sink.kept.PtzPointList("1000001$1$0$1");
  ASSERT_EQ(1u, kept.size());
  EXPECT_EQ(10, kept[0].point);
  ASSERT_EQ(2u, sink.events.size()) << "each list wakes its caller";

  std::vector<PtzPointEntry> none;
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, sink.kept.SetPtzPointList(nullptr, &none));
  EXPECT_EQ(VPSDK_RET_INVALID_PARAM, sink.kept.SetPtzPointList("x", nullptr));
  auto over = Make<TimePtzPointQueryMsg>(VPSDK_CMD_TIME_PTZ_POINT_QUERY, VPSDK_MSG_RESPONSE, 5, 0);
  BoundedCopy(over->m_channelId, "c2");
  over->m_pointCount = 250;  // more than the reply holds
  TranslateMessage(*over, sink);
  // The stated 250 is cut to the capacity of the reply, so the copy does not run past its point
  // array.
  EXPECT_EQ(static_cast<size_t>(PtzPointQueryHead::kMaxPoints), sink.kept.TimePtzPointList("c2").size());
}

}  // namespace
}  // namespace VPSdk::pdll
