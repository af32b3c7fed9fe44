// The sync chain's rules (empty keys, keys from message ids, folder ids, the
// requests each step asks for), the reconnect schedule and the state record.
#include <gtest/gtest.h>

#include "messaging/session/KWConnectionState.h"
#include "messaging/session/KWFileTransfers.h"
#include "messaging/session/KWSyncFlow.h"
#include "messaging/transport/FolderIds.h"

namespace messaging::session {
namespace {

namespace F = transport::FolderIds;

// The type is a one-byte string holding the value 1, not the digit "1".
wire::Meta record(const std::string& index) {
  wire::Meta m;
  m.set_index(index);
  m.set_type(std::string(1, '\x01'));
  return m;
}

TEST(SyncKeys, EmptyKeysAndKeysFromMessageIds) {
  // The table fits one rule: a key of two or more characters is empty when a dot stands in either
  // of its last two places. "abc.x" qualifies, "abc.xy" has the dot one place too far left, and
  // "." is too short.
  const std::pair<const char*, bool> keys[] = {{"abc.", true}, {"abc.x", true}, {"abc.xy", false}, {".", false},
                                               {"x", false},   {"..", true},    {"p50", false},   {"", false}};
  for (const auto& [key, empty] : keys) EXPECT_EQ(KWSyncFlow::isEmptySyncKey(key), empty) << key;
  // The message id must split at its hyphens into exactly four parts, and the fourth follows "f.+"
  // in the key. Three or five parts give no key.
  EXPECT_EQ(KWSyncFlow::getSyncKeyWithFolder("f", "a-b-c-d"), "f.+d");
  EXPECT_FALSE(KWSyncFlow::getSyncKeyWithFolder("f", "a-b-c"));
  EXPECT_FALSE(KWSyncFlow::getSyncKeyWithFolder("f", "a-b-c-d-e"));
}

TEST(SyncKeys, FolderIdsByTargetAndBack) {
  // The target's form picks the folder kind: "G$g42$1" gives a group folder, while plain "gx"
  // stays a conversation although it starts with g. On the way back, a group folder without its
  // closing "$1" names no group.
  const std::string group = KWSyncFlow::getFolderId("u1", "G$g42$1");
  EXPECT_EQ(group, "u1-grou-G$g42$1");
  EXPECT_EQ(F::getGroupId(group), "g42");
  EXPECT_FALSE(F::getGroupId("u1-grou-G$g42"));
  EXPECT_EQ(KWSyncFlow::getFolderId("u1", "gx"), "u1-conv-gx");
  EXPECT_EQ(F::getConvId("u1-conv-bob"), "bob");
  EXPECT_TRUE(F::isConvFolder("u1-conv-contact"));
  EXPECT_TRUE(F::isChatRoomFolder(KWSyncFlow::getChatRoomId("u1", "r")));
}

TEST(SyncKeys, MemberListFoldersNameTheirGroup) {
  // The name is what stands before the first "-prop-GMembers", so a doubled suffix still gives
  // "a". With nothing in front the answer is an empty name, which differs from no answer, and the
  // match is case-sensitive.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"G$7$1-prop-GMembers", "G$7$1"},
      {"a-prop-GMembers-prop-GMembers", "a"},
      {"-prop-GMembers", ""},
      {"10086-grou-G$7$1", std::nullopt},
      {"G$7$1-prop-gmembers", std::nullopt},
  };
  for (const auto& [folder, group] : cases) EXPECT_EQ(F::getGroupIdFromPropFolder(folder), group) << folder;
}

// The sync-only flag marks a sync as under way without asking: the folder's
// next notice only marks more, and a flag already set is kept.
TEST(SyncChain, TheSyncOnlyFlagSetsZeroOnlyWhereNoFlagIs) {
  KWSyncFlow flow;
  flow.initFolder("f", "p5");
  flow.setSyncOnlyFlag("f");
  EXPECT_EQ(flow.flag("f"), "0");
  EXPECT_FALSE(flow.processUnreadMsg("f")) << "a sync counts as under way";
  EXPECT_EQ(flow.flag("f"), "1");
  flow.setSyncOnlyFlag("f");
  EXPECT_EQ(flow.flag("f"), "1") << "an existing flag stays";
  // Removal leaves the folder with no key at all, which is not the same as the starting key "0".
  flow.removeSyncKey("f");
  EXPECT_FALSE(flow.getSyncKey("f"));
}

// Follows one folder's flag through a whole chain. No flag means no sync is under way, "0" means a
// request is out, and "1" means the folder was announced again meanwhile. However many notices
// come in, "1" stands for a single extra request.
TEST(SyncChain, FirstSyncNoticeMidChainAndTheOneExtraRequest) {
  KWSyncFlow flow;
  auto first = flow.processUnreadMsg("f");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->key, "0");
  EXPECT_EQ(flow.getSyncKey("f"), "0");
  EXPECT_FALSE(flow.processUnreadMsg("f"));  // announced meanwhile
  EXPECT_EQ(flow.flag("f"), "1");
  EXPECT_FALSE(flow.processUnreadMsg("f"));
  EXPECT_EQ(flow.flag("f"), "1");
  auto page = flow.addSyncKey("p50", "f");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->key, "p50");
  // "p60." is an empty key by its closing dot, but it differs from the stored "p50", so the chain
  // still asks once with it. Only an empty key that comes back unchanged can end the chain.
  auto last = flow.addSyncKey("p60.", "f");  // new empty key: ask with it
  ASSERT_TRUE(last);
  auto extra = flow.addSyncKey("p60.", "f");  // empty, unchanged, flag "1": exactly one more
  ASSERT_TRUE(extra);
  EXPECT_EQ(flow.flag("f"), "0");
  // The extra request lowered the flag from "1" to "0", so the same unchanged key now ends the
  // chain and removes the flag.
  EXPECT_FALSE(flow.addSyncKey("p60.", "f"));  // chain over
  EXPECT_FALSE(flow.flag("f"));
}

TEST(SyncChain, PendingRecordsRideAlongAndKeepTheChainGoing) {
  KWSyncFlow flow;
  // Starting from "p9." makes each later "p9." reply both empty and unchanged, so only the waiting
  // records can keep this chain going.
  flow.initFolder("f", "p9.");
  flow.appendPending("f", record("1"));
  auto out = flow.processUnreadMsg("f");
  ASSERT_TRUE(out);
  ASSERT_EQ(out->clientChanges.size(), 1u);
  // Building the request takes the records out of the waiting list, so the next request does not
  // send them again.
  EXPECT_FALSE(flow.hasMsgInList("f"));
  EXPECT_TRUE(out->toSyncReq().IsInitialized());
  flow.appendPending("f", record("2"));
  auto again = flow.addSyncKey("p9.", "f");  // flag "0", pending: once more
  ASSERT_TRUE(again);
  EXPECT_EQ(again->clientChanges.size(), 1u);
  EXPECT_FALSE(flow.addSyncKey("p9.", "f"));
  EXPECT_FALSE(flow.flag("f"));
  EXPECT_FALSE(flow.addSyncKey("p9.", "f")) << "no flag, nothing announced: nothing more to ask";
  flow.appendPending("f", record("3"));
  EXPECT_EQ(flow.addSyncKey("p9.", "f")->clientChanges.size(), 1u) << "no flag, but records waiting";
}

TEST(SyncChain, AShortKeyEndsTheChainWithoutStrandingSends) {
  KWSyncFlow flow;
  ASSERT_TRUE(flow.processUnreadMsg("f"));
  // A one-character key ends the chain even though the folder has only just started, and the
  // stored key stays "0".
  EXPECT_FALSE(flow.addSyncKey("0", "f"));
  EXPECT_EQ(flow.getSyncKey("f"), "0");
  EXPECT_FALSE(flow.flag("f")) << "the flag is cleared";
  // A later announcement starts a new chain instead of waiting for ever.
  EXPECT_TRUE(flow.processUnreadMsg("f"));
  // This record is added while the new chain's first request is out, so it has to wait for the
  // next reply to carry it.
  flow.appendPending("f", record("3"));
  auto out = flow.addSyncKey("ab", "f");
  ASSERT_TRUE(out) << "waiting records go out";
  EXPECT_EQ(out->clientChanges.size(), 1u);
}

TEST(SyncChain, ChatRoomsSyncWithTheirOwnCommandAndResetDropsFlags) {
  KWSyncFlow flow;
  auto room = flow.processUnreadMsg("u-room-r1");
  ASSERT_TRUE(room);
  EXPECT_EQ(room->command, wire::KWFolderCommandChatRoomSync);
  // Added after the room's first request was built, so the record is still waiting when the reset
  // comes. The reset then has both a flag and a waiting record to drop.
  flow.appendPending("u-room-r1", record("4"));
  flow.resetRunningResources();
  EXPECT_FALSE(flow.flag("u-room-r1"));
  EXPECT_FALSE(flow.hasMsgInList("u-room-r1"));
  EXPECT_EQ(flow.getSyncKey("u-room-r1"), "0") << "keys survive a lost connection";
}

}  // namespace
}  // namespace messaging::session


namespace messaging::session {
namespace {

TEST(Reconnection, DelaysAndStates) {
  std::vector<int64_t> delays;
  // Attempts count from 0, and the last delay repeats: attempt 3 and those after it wait 15
  // seconds.
  for (int attempt = 0; attempt < 6; ++attempt) delays.push_back(reconnectDelay(attempt).count());
  EXPECT_EQ(delays, (std::vector<int64_t>{4, 8, 10, 15, 15, 15}));
  StateManager s;
  // Having received is remembered: a step back from receiving to connected keeps it, and only the
  // disconnect clears it here.
  s.setState(transport::KWStateConnected);
  s.setState(transport::KWStateReceiving);
  EXPECT_TRUE(s.isReceived());
  s.setState(transport::KWStateConnected);
  EXPECT_TRUE(s.isReceived());
  s.setState(transport::KWStateDisconnected);
  EXPECT_FALSE(s.isReceived());
  EXPECT_EQ(s.state(), transport::KWStateDisconnected);
}

}  // namespace
}  // namespace messaging::session

namespace messaging::session {
namespace {

TEST(FileTransfers, SliceCountsAndSafeNames) {
  // The count rounds up: 10,485,760 / 51,200 is 204.8, which gives 205 slices, and one byte over a
  // full piece adds a second slice. A piece size of 0 gives 0 instead of a division by zero.
  const std::tuple<uint64_t, uint32_t, uint32_t> limits[] = {
      {51'200, 51'200, 1}, {51'201, 51'200, 2}, {0, 51'200, 0}, {10'485'760, 51'200, 205}, {5, 0, 0}};
  for (const auto& [length, piece, limit] : limits)
    EXPECT_EQ(KWFileTransfers::limitFor(length, piece), limit) << length << " / " << piece;
  for (const char* name : {"10086-bob-1700000000000-1500", "G$42$1-file", "a.b"})
    EXPECT_TRUE(KWFileTransfers::isSafeFileId(name)) << name;
  // The last name is built with an explicit length of 3 so that its NUL byte is part of it. Built
  // from the literal alone it would end at the NUL, and only "a" would be tested.
  for (std::string_view name : {std::string_view("../x"), std::string_view("a/b"), std::string_view(".."),
                                std::string_view("."), std::string_view(""), std::string_view("a\0b", 3)})
    EXPECT_FALSE(KWFileTransfers::isSafeFileId(name)) << name;
}

TEST(SyncFlow, AnOutgoingRecordStartsASyncOnlyWhenNoneIsUnderWay) {
  KWSyncFlow flow;
  wire::Meta record;
  record.set_index("10001");
  record.set_type("\x01");
  auto first = flow.queueClientChange("10086-room-r9", record);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->key, "0");
  EXPECT_EQ(first->command, wire::KWFolderCommandChatRoomSync);
  EXPECT_EQ(first->clientChanges.size(), 1u);
  // The first request is still unanswered, so the record is queued and no second request starts
  // beside it. The reply's key below then takes it along.
  EXPECT_FALSE(flow.queueClientChange("10086-room-r9", record)) << "joins the next request";
  EXPECT_TRUE(flow.hasMsgInList("10086-room-r9"));
  auto next = flow.addSyncKey("p1.", "10086-room-r9");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->clientChanges.size(), 1u);
}

}  // namespace
}  // namespace messaging::session
