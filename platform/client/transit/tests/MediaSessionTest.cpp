// Media sessions: reorder order (serial-number arithmetic), the 200-packet
// lag, status gating, events, talk buffering and relaying, and the kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/client/transit/MediaSession.h"

namespace VPSdk {
namespace {

// What the callback received; the same index in both lists belongs to the same call.
struct Delivered {
  std::vector<std::string> blocks;
  std::vector<int32_t> params;
};

// Copies the bytes, so a test can compare them after the packet is gone. An empty block is
// recorded too, as an empty string.
int Capture(int32_t, int32_t, const char*, int32_t param, const uint8_t* data, int32_t len, void* user) {
  auto* d = static_cast<Delivered*>(user);
  d->blocks.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  d->params.push_back(param);
  return 0;
}

// Keeps the events in the order they were raised, so a test can check both number and sequence.
struct Events : IMediaSessListener {
  std::vector<int32_t> seen;
  void OnMediaSessionEvent(int32_t event, MediaSession*) override { seen.push_back(event); }
};

RtpPacketRef Packet(uint16_t seq, uint32_t ts, const std::string& payload = "p") {
  RtpPacketRef p = TakeRtpPacket();
  p->setSequence(seq);
  p->setTimestamp(ts);
  p->setPayload(payload.data(), static_cast<int32_t>(payload.size()));
  return p;
}

TEST(ReorderBuffer, InsertOrderTable) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint16_t, uint32_t>> arrivals;  // sequence, timestamp
    std::vector<uint16_t> order;
  };
  // Order follows the sequence number, not the timestamp: 15 lands between 10 and 20 although its
  // timestamp 50 is the lowest. Across the wrap, 0 counts as one after 65535, because the
  // difference is taken modulo 65536.
  const std::vector<Case> cases = {
      {"5 3 4 sorted", {{5, 5}, {3, 3}, {4, 4}}, {3, 4, 5}},
      {"in order stays", {{1, 1}, {2, 2}, {3, 3}}, {1, 2, 3}},
      {"wrap 65535 then 0", {{65534, 1}, {0, 3}, {65535, 2}, {1, 4}}, {65534, 65535, 0, 1}},
      {"late packet before wrap", {{65535, 1}, {1, 3}, {0, 2}}, {65535, 0, 1}},
      {"between first and second with low timestamp", {{10, 100}, {20, 200}, {30, 300}, {15, 50}}, {10, 15, 20, 30}},
  };
  for (const Case& c : cases) {
    ReorderBuffer b;
    for (auto [seq, ts] : c.arrivals) b.InsertPacket(Packet(seq, ts).get());
    EXPECT_EQ(b.Sequences(), c.order) << c.name;
  }
}

TEST(RealSession, DirectDeliveryAndUdpLagOfTwoHundred) {
  // Transport 1 hands each packet on at once. Transport 0 holds 200 back for reordering, so of 205
  // packets five come out, b1 first, and 200 stay buffered.
  for (int32_t trans : {1, 0}) {
    Delivered d;
    dsl::DRef<RealSession> s(new RealSession(9));
    s->SetTransType(trans);
    s->SetStreamType(1);
    s->SetCallback(Capture, &d);
    for (uint16_t i = 1; i <= 205; ++i) {
      RtpPacketRef p = Packet(i, i, "b" + std::to_string(i));
      int32_t len = 0;
      const uint8_t* pl = p->payload(&len);
      s->onRTPData(9, pl, len, p.get());
    }
    if (trans == 1) {
      EXPECT_EQ(d.blocks.size(), 205u);
    } else {
      ASSERT_EQ(d.blocks.size(), 5u);
      EXPECT_EQ(d.blocks[0], "b1");
      EXPECT_EQ(s->Buffered(), 200u);
    }
    // Either way the callback's parameter is 1, the value given to SetStreamType.
    EXPECT_EQ(d.params.front(), 1);
  }
}

TEST(RealSession, BufferedPacketsReturnToThePool) {
  CRTPPacketPool* pool = CRTPPacketPool::Instance();
  {
    dsl::DRef<RealSession> s(new RealSession(9));
    s->SetTransType(0);
    // Fifty packets stay below the lag of 200, so none is delivered. The local reference ends with
    // each turn, which leaves the session as the only holder; dropping it must return exactly 50
    // to the pool.
    for (uint16_t i = 1; i <= 50; ++i) {
      RtpPacketRef p = Packet(i, i);
      s->onRTPData(9, nullptr, 1, p.get());
    }
    const size_t before = pool->size();
    s.reset();
    EXPECT_EQ(pool->size(), before + 50);
  }
}

TEST(RealSession, EventsAndClosingStatus) {
  Delivered d;
  Events ev;
  dsl::DRef<RealSession> s(new RealSession(3));
  s->SetListener(&ev);
  s->SetCallback(Capture, &d);
  // A block of length 0 raises the empty-data event and does not count as first data; that event
  // comes with ab and is not repeated for cd.
  s->onRTPData(3, reinterpret_cast<const uint8_t*>(""), 0, nullptr);
  EXPECT_EQ(ev.seen, std::vector<int32_t>{MEDIA_SESS_EVENT_EMPTY_DATA});
  EXPECT_EQ(d.blocks.size(), 1u);  // the empty block still reaches the callback
  s->onRTPData(3, reinterpret_cast<const uint8_t*>("ab"), 2, nullptr);
  s->onRTPData(3, reinterpret_cast<const uint8_t*>("cd"), 2, nullptr);
  EXPECT_EQ(ev.seen, (std::vector<int32_t>{MEDIA_SESS_EVENT_EMPTY_DATA, MEDIA_SESS_EVENT_FIRST_DATA}));
  // Closing stops both entries, RTP and raw. The three blocks are the empty one, ab and cd.
  s->SetStatus(MEDIA_SESS_STATUS_CLOSING);
  s->onRTPData(3, reinterpret_cast<const uint8_t*>("ef"), 2, nullptr);
  s->onRawData(3, reinterpret_cast<const uint8_t*>("gh"), 2);
  EXPECT_EQ(d.blocks.size(), 3u);
}

TEST(RealSession, FirstDataNeverRaisedAfterClosing) {
  Events ev;
  dsl::DRef<RealSession> s(new RealSession(3));
  s->SetListener(&ev);
  // Closed before any data came, so the status must be checked ahead of the first-data event and
  // not just ahead of the callback.
  s->SetStatus(MEDIA_SESS_STATUS_CLOSING);
  s->onRTPData(3, reinterpret_cast<const uint8_t*>("ab"), 2, nullptr);
  EXPECT_TRUE(ev.seen.empty());
}

TEST(PlaybackSession, EmptyBlockRaisesNothing) {
  Events ev;
  dsl::DRef<PlaybackSession> s(new PlaybackSession(4));
  s->SetListener(&ev);
  // The same call on a RealSession raises the empty-data event; playback must stay silent.
  s->onRTPData(4, reinterpret_cast<const uint8_t*>(""), 0, nullptr);
  EXPECT_TRUE(ev.seen.empty());
}

TEST(TalkSession, BufferedRunThenEveryBlockIncludingTheOneThatFlushed) {
  Delivered d;
  dsl::DRef<TalkSession> s(new TalkSession(5));
  s->audioType = 0;
  s->SetCallback(Capture, &d);
  const std::string block(400, '\x01');
  // Three blocks of 400 make 1,200 bytes, which are still held back. The next block flushes them
  // as one run and is then delivered by itself, giving two blocks.
  for (int i = 0; i < 3; ++i) s->onRTPData(5, reinterpret_cast<const uint8_t*>(block.data()), 400, nullptr);
  EXPECT_TRUE(d.blocks.empty());  // 1,200 bytes buffered
  const std::string last(10, '\x02');
  s->onRTPData(5, reinterpret_cast<const uint8_t*>(last.data()), 10, nullptr);
  ASSERT_EQ(d.blocks.size(), 2u);
  // With audio type 0 each byte comes out 0x80 higher, 0x01 as 0x81 and 0x02 as 0x82.
  EXPECT_EQ(d.blocks[0], std::string(1200, '\x81'));
  EXPECT_EQ(d.blocks[1], std::string(10, '\x82'));
  s->onRTPData(5, reinterpret_cast<const uint8_t*>(last.data()), 10, nullptr);
  EXPECT_EQ(d.blocks.size(), 3u);
  // A paused talk drops what arrives, so the count stays at three.
  s->SetStatus(MEDIA_SESS_STATUS_PAUSED);
  s->onRTPData(5, reinterpret_cast<const uint8_t*>(last.data()), 10, nullptr);
  EXPECT_EQ(d.blocks.size(), 3u);
}

// Records pushes and counts notices and clears. RelayToOtherTalks does nothing, so calls to it go
// unseen.
struct RelaySink : ITalkRelay {
  std::vector<int32_t> pushed;
  int notices = 0;
  int cleared = 0;
  void PushRelayPacket(int32_t id, CRTPPacket*) override { pushed.push_back(id); }
  void PostNotifyMediaTalk(int32_t) override { ++notices; }
  void RelayToOtherTalks(uint8_t, int32_t, CRTPPacket*, uint8_t) override {}
  void ClearRelayPackets(int32_t) override { ++cleared; }
};

TEST(TalkSession, RelayStartsAfterBufferingAndKeepsBytes) {
  RelaySink relay;
  Delivered d;
  {
    // The inner scope ends the session while relay and d still exist, because the session clears
    // its relay queue when it is destroyed; the last check counts that.
    dsl::DRef<TalkSession> s(new TalkSession(6));
    s->SetCallback(Capture, &d);
    s->SetRelay(&relay, 1, 0);
    RtpPacketRef p = Packet(1, 1, std::string(600, 'a'));
    int32_t len = 0;
    const uint8_t* pl = p->payload(&len);
    s->onRTPData(6, pl, len, p.get());
    s->onRTPData(6, pl, len, p.get());
    EXPECT_TRUE(relay.pushed.empty());
    // Two packets of 600 bytes fill the 1,200-byte buffer unrelayed, and the third is pushed with
    // one notice. Its bytes stay as they were, without the 0x80 shift, and nothing reaches the
    // talk's own callback.
    s->onRTPData(6, pl, len, p.get());
    EXPECT_EQ(relay.pushed.size(), 1u);
    EXPECT_EQ(relay.notices, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pl), 3), "aaa");
    EXPECT_TRUE(d.blocks.empty());
  }
  EXPECT_EQ(relay.cleared, 1);
}

TEST(MediaSessionKinds, UnitsAndDelivery) {
  dsl::DRef<BroadcastSession> b(new BroadcastSession(7));
  // A broadcast has no unit of its own because each of its devices brings one, whereas a live
  // session's unit carries the session id.
  EXPECT_EQ(b->Unit(), nullptr);
  EXPECT_EQ(b->MediaType(), VPSDK_MEDIA_TYPE_BROADCAST);
  dsl::DRef<RealSession> r(new RealSession(8));
  ASSERT_NE(r->Unit(), nullptr);
  EXPECT_EQ(r->Unit()->id(), 8);
  Delivered d;
  dsl::DRef<CallSession> c(new CallSession(9));
  c->SetCallback(Capture, &d);
  // A call block loses its first 16 bytes: 21 bytes go in and the five of voice come out. The
  // second block has only 5 bytes, less than that header, and is dropped.
  const std::string call = std::string(16, 'h') + "voice";
  c->onRTPData(9, reinterpret_cast<const uint8_t*>(call.data()), static_cast<int>(call.size()), nullptr);
  c->onRTPData(9, reinterpret_cast<const uint8_t*>("short"), 5, nullptr);
  EXPECT_EQ(d.blocks, std::vector<std::string>{"voice"});
}

}  // namespace
}  // namespace VPSdk
