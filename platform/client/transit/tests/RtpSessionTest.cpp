// RTP sessions: packetising, queue limits, sequence wrap, the TCP stream
// parser, the UDP sender check, RTCP reports and the session server's slots.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/transit/RTPServerBase.h"
#include "platform/client/transit/RTPSession.h"
#include "platform/dsl/DClock.h"

namespace {

// Drives RTP sessions through their public calls and checks what they queue, send, deliver and
// refuse. Sending tests look into the queue before anything polls it, and receiving tests hand
// bytes to the session or send them over loopback while a server base is processed by hand.
// Collector stands at the receiving end and records payloads, transport ids and disconnects in
// order of arrival. UdpPeer plays the media server, and RtpBytes and StreamPacket build the
// packets.
struct Collector : IRTPListener, IRTCPListener {
  std::vector<std::string> payloads;
  std::vector<int> transports;
  int disconnects = 0;
  int rtcp = 0;
  int onRTPPacket(int, int transportId, CRTPPacket* packet) override {
    int32_t len = 0;
    uint8_t* p = packet->payload(&len);
    // Copied with its length, since a payload may contain zero bytes and the record has to outlast
    // the callback.
    payloads.emplace_back(reinterpret_cast<char*>(p), static_cast<size_t>(len));
    transports.push_back(transportId);
    return 0;
  }
  int onDisconnect(int, int) override {
    ++disconnects;
    return 0;
  }
  int onRTCPPacket(int, int, CRTCPPacket*) override {
    ++rtcp;
    return 0;
  }
};

// A UDP socket on loopback standing for the media server's RTP port.
struct UdpPeer {
  int fd = -1;
  int port = 0;
  UdpPeer() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is 0, so the kernel picks a free one; getsockname then reads back
    // which.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~UdpPeer() { close(fd); }
  // Sends from the bound socket, so the receiver sees this peer's own port as the source. The
  // sender check depends on that.
  void sendTo(int toPort, const std::string& bytes) const {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(toPort));
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
};

// A bare 12-byte header: version 2, the sequence number big-endian in bytes 2 and 3, and type,
// timestamp and source left zero.
std::string RtpBytes(uint16_t seq, const std::string& payload) {
  std::string p(12, '\0');
  p[0] = static_cast<char>(0x80);
  p[2] = static_cast<char>(seq >> 8);
  p[3] = static_cast<char>(seq);
  return p + payload;
}

// A free UDP port pair on loopback.
int FreePortPair() {
  // Steps by two because RTP takes the even port and RTCP the odd one after it; both must bind for
  // the pair to count.
  for (int port = 42000; port < 43000; port += 2) {
    UdpPeer probe;
    int a = socket(AF_INET, SOCK_DGRAM, 0), b = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in s{};
    s.sin_family = AF_INET;
    // Probes the wildcard address, the same one the session listens on, so a port taken on another
    // interface is passed over too.
    s.sin_addr.s_addr = htonl(INADDR_ANY);
    s.sin_port = htons(static_cast<uint16_t>(port));
    const bool okA = bind(a, reinterpret_cast<sockaddr*>(&s), sizeof s) == 0;
    s.sin_port = htons(static_cast<uint16_t>(port + 1));
    const bool okB = bind(b, reinterpret_cast<sockaddr*>(&s), sizeof s) == 0;
    // Both probes are closed before the pair is returned, otherwise the session could not bind the
    // ports itself.
    close(a);
    close(b);
    if (okA && okB) return port;
  }
  return -1;
}

TEST(RtpSession, PacketiserSplitsByKind) {
  struct Case {
    int kind;
    std::vector<int> sizes;
  };
  TPTCPServer listener(1, nullptr);
  ASSERT_EQ(listener.listen("127.0.0.1", 0), 0);
  // A TCP packet carries an 8-byte extension with its length, so its payload limit is 1452 instead
  // of 1460. 3000 bytes split into 1460 + 1460 + 80 over UDP and 1452 + 1452 + 96 over TCP.
  for (const Case& c : {Case{kRtpKindUdp, {1460, 1460, 80}}, Case{kRtpKindTcp, {1452, 1452, 96}}}) {
    CRTPSession s(1, kRtcpSender, nullptr, c.kind);
    if (c.kind == kRtpKindUdp)
      ASSERT_GE(s.connectRtp("127.0.0.1", 9), 0);
    else
      ASSERT_GE(s.connect("127.0.0.1", listener.localPort()), 0);
    std::vector<uint8_t> audio(3000, 0x11);
    ASSERT_EQ(s.sendData(audio.data(), 3000), 0);
    ASSERT_EQ(s.queuedCount(), c.sizes.size());
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      RtpPacketRef p = s.queuedPacket(i);
      EXPECT_EQ(p->payloadLength(), c.sizes[i]) << c.kind;
      // Numbering starts at 1 and moves with each packet, while the timestamp is shared by all
      // packets cut from one sendData call.
      EXPECT_EQ(p->sequence(), i + 1) << c.kind;
      EXPECT_EQ(p->timestamp(), 1u) << c.kind;
      EXPECT_EQ(p->payloadType(), 97);
      if (c.kind == kRtpKindTcp) {
        const uint8_t* ext = p->extensionData();
        // The extension holds the whole packet length, low byte first: 12 header + 8 extension +
        // 1452 payload = 1472, stored as 0xC0 0x05.
        EXPECT_EQ(ext[0] | ext[1] << 8, 20 + c.sizes[i]);
      }
    }
  }
}

TEST(RtpSession, UdpQueueDiscardsOnlyPastItsLimit) {
  CRTPSession s(1, kRtcpSender, nullptr, kRtpKindUdp);
  ASSERT_GE(s.connectRtp("127.0.0.1", 9), 0);
  std::vector<uint8_t> one(100, 1);
  // Nothing polls the session, so the queue only grows. The limit is tested before the new packet
  // is added and only a count above 50 trips it, which is why 51 can be reached. The discard then
  // empties the whole queue, not just its oldest packet.
  for (int i = 0; i < 50; ++i) s.sendData(one.data(), 100);
  s.sendData(one.data(), 100);  // finds 50: adds
  EXPECT_EQ(s.queuedCount(), 51u);
  s.sendData(one.data(), 100);  // finds 51: discards first
  EXPECT_EQ(s.queuedCount(), 1u);
  EXPECT_EQ(s.sendData(one.data(), 0), -1);
  // A session that was never connected refuses data instead of queueing it.
  CRTPSession none(2, kRtcpSender, nullptr, kRtpKindUdp);
  EXPECT_EQ(none.sendData(one.data(), 100), -1);
}

TEST(RtpSession, SequenceWrapsFrom65534ToZeroAndEmptiesHistory) {
  UdpPeer peer;
  CRTPSession s(1, kRtcpSender, nullptr, kRtpKindUdp);
  // With no pause between sends, the drain loops below don't have to wait for the clock.
  s.setSendInterval(0);
  ASSERT_GE(s.connectRtp("127.0.0.1", peer.port), 0);
  std::vector<uint8_t> one(10, 1);
  // Uses up sequence numbers 1 to 65534, one small packet per call. The next number is 0, so 65535
  // is never sent.
  for (int i = 0; i < 65534; ++i) {
    s.sendData(one.data(), 10);
    // Draining above 40 keeps the queue clear of the 50-packet limit, where packets would be
    // discarded instead of sent.
    if (s.queuedCount() > 40) {
      while (s.queuedCount() > 0) s.poll();
    }
  }
  while (s.queuedCount() > 0) s.poll();
  // Shows there was a history to lose; without this the zero after the wrap would prove nothing.
  EXPECT_GT(s.historyCount(), 0u);
  s.sendData(one.data(), 10);
  EXPECT_EQ(s.historyCount(), 0u);
  EXPECT_EQ(s.queuedPacket(0)->sequence(), 0);
}

// Bytes of one RTP-over-TCP packet with the length extension.
std::string StreamPacket(const std::string& payload, bool xBit = true) {
  // Twelve header bytes, four of extension header and one extension word make 20. Bytes 16 and 17
  // hold the full length, low byte first, so "alpha" gives 25.
  std::string p(20, '\0');
  p[0] = static_cast<char>(xBit ? 0x90 : 0x80);
  p[13] = 1;  // profile 1
  p[15] = 1;  // one word
  const uint32_t len = static_cast<uint32_t>(20 + payload.size());
  p[16] = static_cast<char>(len & 0xff);
  p[17] = static_cast<char>(len >> 8);
  return p + payload;
}

TEST(RtpSession, TcpStreamParserTable) {
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> delivered;
    int disconnects;
  };
  const std::string a = StreamPacket("alpha"), b = StreamPacket("bravo!"), c = StreamPacket("charlie");
  std::string zeroLength = StreamPacket("x");
  // Claims a length of 0, less than the 20 bytes of header; a parser that trusted it would never
  // move forward.
  zeroLength[16] = zeroLength[17] = 0;
  const std::vector<Case> cases = {
      {"chunk inside a packet waits", {a.substr(0, 22)}, {}, 0},
      {"rest completes it", {a.substr(0, 22), a.substr(22)}, {"alpha"}, 0},
      {"three in one chunk", {a + b + c}, {"alpha", "bravo!", "charlie"}, 0},
      {"no extension bit ends the connection", {a + StreamPacket("zz", false) + c}, {"alpha"}, 1},
      {"length shorter than the header ends it", {zeroLength + a}, {}, 1},
  };
  for (const Case& k : cases) {
    Collector col;
    // A fresh session for each case, so bytes left waiting by one can't complete a packet in the
    // next.
    CRTPSession s(1, kRtcpReceiver, nullptr, kRtpKindTcp);
    s.setRtpListener(&col);
    for (const auto& ch : k.chunks) s.onData(kRtpClientId, 0, ch.data(), static_cast<int>(ch.size()));
    // Packets ahead of a bad one are still delivered, but those behind it in the same chunk are
    // lost, as the stream has no mark to resume from.
    EXPECT_EQ(col.payloads, k.delivered) << k.name;
    EXPECT_EQ(col.disconnects, k.disconnects) << k.name;
  }
}

TEST(RtpSession, UdpTakesRtpOnlyFromTheServer) {
  Collector col;
  UdpPeer server, foreign;
  const int local = FreePortPair();
  ASSERT_GT(local, 0);
  CRTPServerBase base(new CThreadMutex(), CRTPServerBase::kUdp);
  CRTPSession s(1, kRtcpReceiver, nullptr, kRtpKindUdp);
  s.setRtpListener(&col);
  // The session binds its own port pair first; connect then names the server whose packets it will
  // accept.
  ASSERT_EQ(s.listen("0.0.0.0", local), 0);
  ASSERT_GE(s.connect("127.0.0.1", server.port), 0);
  ASSERT_GE(base.addSession(&s), 0);
  // The foreign packet goes out first, so without the sender check it would be delivered ahead of
  // the genuine one.
  foreign.sendTo(local, RtpBytes(1, "forged"));
  server.sendTo(local, RtpBytes(2, "genuine"));
  for (int i = 0; i < 200 && col.payloads.empty(); ++i) {
    base.process();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // A few more passes after the first delivery, to show that nothing else turns up late.
  for (int i = 0; i < 5; ++i) base.process();
  EXPECT_EQ(col.payloads, std::vector<std::string>{"genuine"});
  EXPECT_EQ(col.transports, std::vector<int>{kRtpServerId});
  EXPECT_EQ(s.highestReceivedSeq(), 2);
}

TEST(RtpSession, ReceiverReportEveryFiveSeconds) {
  dsl::VirtualClock clock;
  // Puts the virtual clock in place for this scope, so the report period passes without real
  // waiting.
  dsl::ScopedClock use(&clock);
  UdpPeer server;
  CRTPSession s(1, kRtcpReceiver, nullptr, kRtpKindUdp);
  // RTCP goes to the RTP port plus one. Naming the port below the peer's makes the reports land on
  // its socket.
  ASSERT_GE(s.connect("127.0.0.1", server.port - 1 > 0 ? server.port - 1 : 1), 0);
  // With no socket ready, only the report timer can give processReady anything to do.
  dsl::DPollSet empty;
  bool closed = false;
  EXPECT_FALSE(s.processReady(empty, kRtpKindUdp, &closed));
  clock.advance(kRtcpReportPeriodMs);
  EXPECT_TRUE(s.processReady(empty, kRtpKindUdp, &closed));
  char buf[256];
  const ssize_t n = recv(server.fd, buf, sizeof buf, MSG_DONTWAIT);
  EXPECT_EQ(n, 52);  // receiver report 32 and source description 20
  // The second byte is the packet type. The cast is needed because 201 reads as a negative number
  // where char is signed.
  EXPECT_EQ(static_cast<uint8_t>(buf[1]), 201);
  // Sending restarted the period, so an unmoved clock brings no second report.
  EXPECT_FALSE(s.processReady(empty, kRtpKindUdp, &closed));
}

TEST(RtpServerBase, SlotsFillAndKeepTheirHighestIndex) {
  CRTPServerBase base(nullptr, CRTPServerBase::kUdp);
  std::vector<std::unique_ptr<CRTPSession>> sessions;
  for (int i = 0; i < kServerSlots + 1; ++i)
    sessions.push_back(std::make_unique<CRTPSession>(i, kRtcpReceiver, nullptr, kRtpKindUdp));
  for (int i = 0; i < kServerSlots; ++i) ASSERT_EQ(base.addSession(sessions[i].get()), i);
  EXPECT_EQ(base.addSession(sessions[kServerSlots].get()), -1);
  EXPECT_EQ(base.removeSession(5), 0);
  EXPECT_EQ(base.removeSession(5), -1);
  // Every slot but 5 is filled here, so -1 means that 1024 lies outside the table, not that the
  // slot is empty.
  EXPECT_EQ(base.removeSession(1024), -1);
  // Slot 5 is the only free one, so a freed slot is used again.
  EXPECT_EQ(base.addSession(sessions[kServerSlots].get()), 5);
  // Emptying the top slots does not lower the highest index: it marks how far the table was ever
  // filled.
  for (int i = 1000; i < kServerSlots; ++i) base.removeSession(i);
  EXPECT_EQ(base.highestSlot(), kServerSlots - 1);
  EXPECT_EQ(base.process(), 1);  // no sockets: idle
}

}  // namespace
