// The packet makers: golden frames, field values and callback ids.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "messaging/wire/PacketMakers.h"
#include "messaging/wire/tests/WireTestUtil.h"

namespace messaging::wire {
namespace {

using testing::hex;

// Unwraps a maker's frame and checks it on the way: the length in the header must equal the bytes
// behind it. If the body does not parse, the failure is recorded and an empty packet returned, so
// the calling test runs on.
KWDormaPacket packetOf(const KWAbstractMessage& m) {
  const std::string& data = m.messageData();
  EXPECT_GE(data.size(), kFrameHeaderSize);
  const auto h = KWAbstractMessage::headerWithData(reinterpret_cast<const uint8_t*>(data.data()));
  EXPECT_EQ(h.length, data.size() - kFrameHeaderSize);
  auto p = parse<KWDormaPacket>(std::string_view(data).substr(kFrameHeaderSize));
  EXPECT_TRUE(p.ok());
  return p.ok() ? *p.message : KWDormaPacket();
}

// The packet's content is itself a serialised message, so it needs a second parse. T must be the
// type the maker wrote, as the bytes do not name it.
template <class T>
T contentOf(const KWDormaPacket& p) {
  auto r = parse<T>(p.content());
  EXPECT_TRUE(r.ok());
  return r.ok() ? *r.message : T();
}

TEST(PacketMakers, HeartbeatFrameIsGolden) {
  // The header announces 6 bytes: 08 01 is sort 1, and 12 02 30 32 is the callback id "02" as two
  // text characters.
  EXPECT_EQ(hex(KWHeartbeatMessage().messageData()), "02 00 00 00 00 06 08 01 12 02 30 32");
}

TEST(PacketMakers, ControlPacketsCarrySortAndCallbackId) {
  // The table holds each maker as a plain KWAbstractMessage, so whatever packetOf reads has to be
  // reachable through that type.
  const std::tuple<const char*, KWAbstractMessage, int, const char*> cases[] = {
      {"heartbeat", KWHeartbeatMessage(), 1, "02"}, {"keep-alive", KWKeepAliveMessage(), 402, "20"},
      {"pre-close", KWPreCloseMessage(), 401, "23"}, {"close", KWCloseMessage(), 17, "19"},
      {"logout", KWLogoutMessage(), 400, "22"},
  };
  for (const auto& [name, maker, sort, id] : cases) {
    const auto p = packetOf(maker);
    EXPECT_EQ(p.sort(), sort) << name;
    EXPECT_EQ(p.callbackid(), id) << name;
    EXPECT_FALSE(p.has_content() || p.has_uri()) << name;
  }
}

TEST(PacketMakers, HandshakeCarriesSixHeaders) {
  const auto p = packetOf(KWHandShakeMessage("KBasic abc", "", {"zh-Hans", "", "client-1"}));
  EXPECT_EQ(p.sort(), 273);
  EXPECT_EQ(p.callbackid(), "01");
  EXPECT_FALSE(p.has_content());
  std::map<std::string, std::string> headers;
  // The map makes the comparison independent of header order. Empty values still have to arrive as
  // headers, as Refresh-Token and X-KVersion show.
  for (const auto& h : p.httpreq().headers()) headers[h.name()] = h.value();
  const std::map<std::string, std::string> expected{{"Authorization", "KBasic abc"}, {"Refresh-Token", ""},
                                                    {"Accept-Language", "zh-Hans"}, {"X-KVersion", ""},
                                                    {"X-Client-ID", "client-1"}, {"X-Provider", "dorma"}};
  EXPECT_EQ(headers, expected);
}

TEST(PacketMakers, FolderPacketsCarryOneUriByte) {
  const std::tuple<const char*, KWAbstractMessage, int, const char*> cases[] = {
      {"unread", KWGetItemUnreadMessage({"a", "b"}), 5, "13"},
      {"unread with auth", KWGetItemUnreadMessage::initWithAuth(""), 5, "13"},
      {"get file", KWGetFileMessage("fid"), 9, "12"},
      {"group create", KWGroupMessage::initWithCreater("me", {"x"}, "10001"), 3, "GC-10001"},
      {"group manage", KWGroupMessage::initWithGroup("g", {"x"}, 1, "10002"), 6, "GM-10002"},
      {"group sync", KWGroupMessage::initWithGroupSync("g", "0"), 0, "07"},
      {"folder sync", KWFolderSyncMessage("f", "0", "99"), 2, "99"},
      {"folder create", KWFolderCreateMessage("peer"), 3, "03"},
  };
  for (const auto& [name, maker, uri, id] : cases) {
    const auto p = packetOf(maker);
    EXPECT_EQ(p.sort(), 257) << name;
    // The uri is one raw byte, not a digit in text. Group sync sends the byte 0, which is why the
    // length is asserted before the byte is read.
    ASSERT_EQ(p.uri().size(), 1u) << name;
    EXPECT_EQ(static_cast<uint8_t>(p.uri()[0]), uri) << name;
    EXPECT_EQ(p.callbackid(), id) << name;
  }
  // An attach of nullopt leaves the field out, while an empty string writes it as present and
  // empty.
  const auto app = packetOf(KWAppServiceMessage(257, "c", std::nullopt, "10001"));
  EXPECT_FALSE(app.has_uri());
  EXPECT_FALSE(app.has_attach());
  EXPECT_TRUE(packetOf(KWAppServiceMessage(321, "c", "", "10001")).has_attach());

  const auto auth = packetOf(KWGetItemUnreadMessage::initWithAuth(""));
  // An empty authorization still produces its header, with an empty value.
  ASSERT_EQ(auth.httpreq().headers_size(), 1);
  EXPECT_EQ(auth.httpreq().headers(0).name(), "Authorization");
  EXPECT_EQ(auth.httpreq().headers(0).value(), "");
  EXPECT_EQ(contentOf<GetItemUnreadReq>(packetOf(KWGetItemUnreadMessage({"a", "b"}))).folderid_size(), 2);
  // The folder id of a group sync is the group id followed by a fixed suffix.
  EXPECT_EQ(contentOf<SyncReq>(packetOf(KWGroupMessage::initWithGroupSync("g", "0"))).folderid(), "g-prop-GMembers");
}

TEST(PacketMakers, FileSliceRequestsNameAFifthAtMostFifty) {
  struct Case {
    uint32_t limit, index, first, count;
  };
  // The count is the smallest of a fifth of limit rounded up, 50, and the slices left from index
  // on. For 12 and 1 that is 3; for 12 and 11 only slices 11 and 12 remain; for 1000 the fifth of
  // 200 is cut to 50; 13 lies past 12 and gives none.
  const Case cases[] = {{12, 1, 1, 3}, {12, 11, 11, 2}, {1000, 1, 1, 50}, {12, 13, 0, 0}, {5, 1, 1, 1}, {10, 3, 3, 2}};
  for (const auto& c : cases) {
    const auto data = contentOf<FileData>(packetOf(KWGetFileMessage("fid", c.limit, c.index)));
    ASSERT_EQ(static_cast<uint32_t>(data.slice_size()), c.count) << c.limit << "/" << c.index;
    for (int i = 0; i < data.slice_size(); ++i) {
      EXPECT_EQ(data.slice(i).index(), static_cast<int32_t>(c.first + i));
      EXPECT_EQ(data.slice(i).limit(), static_cast<int32_t>(c.limit));
      // These are requests, so each slice names its index and limit only and carries no data.
      EXPECT_FALSE(data.slice(i).has_data());
    }
  }
}

TEST(PacketMakers, SendFileReadsOneSliceAndTheLastToTheEnd) {
  // The process id keeps test processes running side by side from sharing the file.
  const auto path = std::filesystem::temp_directory_path() / ("kw-slice-" + std::to_string(::getpid()));
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the makers read the file.
  std::ofstream(path, std::ios::binary) << "abcdefghij";
  auto middle = KWSendFileMessage::initWithFile(path.string(), "fid", 3, 2, 3);
  auto last = KWSendFileMessage::initWithFile(path.string(), "fid", 3, 3, 3);
  ASSERT_TRUE(middle && last);
  EXPECT_EQ(contentOf<FileData>(packetOf(*middle)).slice(0).data(), "def");
  // At three bytes a slice, slice 3 starts at offset 6. As the last one it takes all four
  // remaining bytes, so the tenth is not lost.
  EXPECT_EQ(contentOf<FileData>(packetOf(*last)).slice(0).data(), "ghij");
  EXPECT_EQ(packetOf(*last).callbackid(), "08");
  std::filesystem::remove(path);
  // The file is gone by now, so the maker answers empty; an empty path does the same.
  EXPECT_FALSE(KWSendFileMessage::initWithFile(path.string(), "fid", 3, 1, 3));
  EXPECT_FALSE(KWSendFileMessage::initWithFile("", "fid", 3, 1, 3));
}

TEST(PacketMakers, GroupManageSendsTheLowByteOfTheOperation) {
  // 258 is 0x102, so its low byte, 2, is what the operation type must hold. Each member gets its
  // own record in the set.
  const auto set = contentOf<MetaSet>(packetOf(KWGroupMessage::initWithGroup("g", {"a", "b"}, 258, "7")));
  ASSERT_EQ(set.meta_size(), 2);
  EXPECT_EQ(set.meta(1).to(), "group");
  EXPECT_EQ(set.meta(1).type(), std::string(1, '\x07'));
  const auto op = parse<GroupOperation>(set.meta(1).content());
  ASSERT_TRUE(op.ok());
  EXPECT_EQ(op.message->type(), std::string(1, '\x02'));
  EXPECT_EQ(op.message->username(), "b");
  // Without members the packet is still made, and its set is empty.
  EXPECT_EQ(contentOf<MetaSet>(packetOf(KWGroupMessage::initWithGroup("g", {}, 1, "7"))).meta_size(), 0);
}

TEST(PacketMakers, FileMetaNeedsPathIdAndReceiver) {
  EXPECT_FALSE(KWFileMetaMessage::initWithFile("", "f", "u", 1, 1, 10, {}, {}, 4));
  auto m = KWFileMetaMessage::initWithFile("/tmp/a/b.png", "f", "u", 1, 2, 10, {}, {}, 4);
  ASSERT_TRUE(m);
  // The test creates no file at this path, so the name comes from the last path component and the
  // length of 10 from the argument.
  EXPECT_EQ(m->fileName(), "b.png");
  EXPECT_EQ(m->limit, 0u);
  EXPECT_EQ(m->index, 0u);
  EXPECT_EQ(m->fileLength(), 10u);
}

}  // namespace
}  // namespace messaging::wire
