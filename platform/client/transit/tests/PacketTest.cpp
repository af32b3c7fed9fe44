// RTP and RTCP packets, their pools, serial-number order and the rate log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/client/transit/RTPCommUnit.h"
#include "platform/client/transit/RTPPacket.h"

namespace {

// Pins the byte arithmetic of RTP and RTCP packet buffers: header, payload and prefix lengths,
// reference counts, pooling, report sizes and serial order. Most tests set header bytes or call
// the setters on one packet, then compare the lengths it computes with sums worked out by hand.
// RTP packets come from a process-wide pool, so a packet dropped by one test can serve a later
// one. The last test checks the text of the rate log line.
TEST(RtpPacket, HeaderLengthCountsSourcesAndExtension) {
  RtpPacketRef p = TakeRtpPacket();
  p->rtpData()[0] = 0x80 | 2;  // two contributing sources
  p->setExtension(true);
  // The length counts 32-bit words after the extension's own 4-byte header, so one word adds 8
  // bytes: 12 fixed, 2 x 4 for the sources and 8 here make 28.
  p->setExtensionLength(1);
  EXPECT_EQ(p->headerLength(), 12 + 8 + 8);
}

TEST(RtpPacket, PayloadFitsCapacityExactly) {
  RtpPacketRef p = TakeRtpPacket();
  // One byte more than fits, so the refused call below still points at real memory.
  std::vector<uint8_t> bytes(5109, 7);
  EXPECT_EQ(p->setPayload(bytes.data(), 5108), 0);
  EXPECT_EQ(p->payloadLength(), 5108);
  EXPECT_EQ(p->setPayload(bytes.data(), 5109), -1);
  EXPECT_EQ(p->payloadLength(), 5108);  // unchanged
}

TEST(RtpPacket, PayloadTypeOf128SetsTheMarker) {
  RtpPacketRef p = TakeRtpPacket();
  // The type has seven bits and the marker is the eighth bit of the same byte, so 128 (0x80)
  // leaves type 0 with the marker set.
  p->setPayloadType(128);
  EXPECT_EQ(p->payloadType(), 0);
  EXPECT_TRUE(p->marker());
}

TEST(RtpPacket, ShortReceivedPacketHasNoPayload) {
  RtpPacketRef p = TakeRtpPacket();
  // 12 + 3 x 4 = 24 header bytes against 20 received; the payload length must come out as 0, not
  // -4.
  p->rtpData()[0] = 0x80 | 3;  // claims 24 header bytes
  EXPECT_FALSE(p->setReceivedLength(20));
  int32_t len = -1;
  p->payload(&len);
  EXPECT_EQ(len, 0);
}

TEST(RtpPacket, InterleavePrefixStandsBeforeTheData) {
  RtpPacketRef p = TakeRtpPacket();
  p->setPayload("abcd", 4);
  // The prefix is '$', the channel and a two-byte big-endian length. That length covers header and
  // payload, 12 + 4 = 16, and leaves out the prefix itself, hence 20 in total.
  p->writeInterleavePrefix(0);
  EXPECT_EQ(p->prefix() + 4, p->rtpData());
  EXPECT_EQ(p->prefix()[0], '$');
  EXPECT_EQ(p->prefix()[3], 16);
  EXPECT_EQ(p->totalLengthWithPrefix(), 20);
}

TEST(RtpPacketPool, RecycledPacketIsFreshAndPoolKeepsTenThousand) {
  CRTPPacketPool* pool = CRTPPacketPool::Instance();
  {
    // The inner scope drops the last reference, which returns the packet to the pool before the
    // next take.
    RtpPacketRef p = TakeRtpPacket();
    p->setPayload("xyz", 3);
    p->setSequence(9);
  }
  RtpPacketRef again = TakeRtpPacket();
  EXPECT_EQ(again->payloadLength(), 0);
  EXPECT_EQ(again->sequence(), 0);
  // Version 2 with no padding, extension or sources.
  EXPECT_EQ(again->rtpData()[0], 0x80);
  again.reset();
  std::vector<CRTPPacket*> many;
  // All packets are out at once before the first is put back; taking and returning them one by one
  // would just recycle the same few.
  for (int i = 0; i < kPacketPoolLimit + 1; ++i) many.push_back(pool->get());
  for (CRTPPacket* p : many) pool->put(p);
  EXPECT_EQ(pool->size(), static_cast<size_t>(kPacketPoolLimit));
}

TEST(RtpPacket, ReleaseBelowZeroFreesNothing) {
  auto* p = new CRTPPacket(nullptr);
  // A new packet starts with no references. A release at zero must leave the count at zero: had it
  // sunk to -2, the addRef below would give -1 and the last release could not return 0.
  EXPECT_LT(p->release(), 0);
  EXPECT_LT(p->release(), 0);
  p->addRef();
  EXPECT_EQ(p->release(), 0);  // now deleted once
}

TEST(RtcpPacket, ReportAndDescriptionSizes) {
  struct Case {
    int type;
    int expectBytes;
    int lengthField;
  };
  // The sender report is 8 header bytes, 20 of sender info and a 24-byte block, 52 in all; the
  // receiver report lacks the sender info, 32. The length field holds words less one: 52 / 4 - 1 =
  // 12 and 32 / 4 - 1 = 7.
  for (const Case& c : {Case{200, 52, 12}, Case{201, 32, 7}}) {
    RtcpPacketRef p(CRTCPPacket::withType(c.type));
    p->setVersion(2);
    p->setSsrc(5);
    if (c.type == 200) p->setSenderInfo(RtcpSenderInfo{});
    ASSERT_EQ(p->addReportBlock(1, RtcpReportBlock{}), 0);
    EXPECT_EQ(p->currentLength(), c.expectBytes) << c.type;
    EXPECT_EQ(p->packetLength(), c.expectBytes) << c.type;
    EXPECT_EQ(p->buffer()[3], c.lengthField) << c.type;
    EXPECT_EQ(p->buffer()[0], 0x81) << c.type;
  }
  RtcpPacketRef sdes(CRTCPPacket::withType(202));
  sdes->setVersion(2);
  // Header and source take 8 bytes, the item's type and length 2, and the six text bytes are
  // padded to 10, which ends the chunk on a word boundary at 20.
  ASSERT_EQ(sdes->addSourceDescriptionChunk(1, 77, 3, "vtcli1"), 0);
  EXPECT_EQ(sdes->currentLength(), 20);
  EXPECT_EQ(sdes->buffer()[9], 10);  // item length after padding
}

TEST(RtcpPacket, BuilderMisuseCodes) {
  RtcpPacketRef rr(CRTCPPacket::withType(201));
  // The block count has five bits, so 31 is the highest number. Blocks are numbered from 1 and
  // must be added in order, so 2 on an empty report is refused as well.
  EXPECT_EQ(rr->addReportBlock(32, RtcpReportBlock{}), -2);
  EXPECT_EQ(rr->addReportBlock(2, RtcpReportBlock{}), -3);
  RtcpPacketRef sdes(CRTCPPacket::withType(202));
  EXPECT_EQ(sdes->addReportBlock(1, RtcpReportBlock{}), -1);
  EXPECT_EQ(rr->addSourceDescriptionChunk(1, 1, 3, "x"), -1);
}

TEST(RtcpPacket, PacketLengthIsTheWholeLengthFieldNeverCut) {
  // (field + 1) x 4 over the field's whole range: no value wraps to a short
  // or zero length that would send a compound walk into the wrong bytes.
  struct Case {
    uint8_t high, low;
    int32_t bytes;
  } const cases[] = {
      {0x00, 0x00, 4},     {0x00, 0x01, 8},          {0x00, 0x06, 28},         {0x3f, 0xff, 65536},
      {0x40, 0x00, 65540}, {0x7f, 0xff, 131072},     {0xbf, 0xff, 196608},     {0xff, 0xff, 262144},
  };
  for (const Case& c : cases) {
    // Eight bytes are enough because the length is computed from the header field alone; it is
    // what the packet claims, not what the buffer holds.
    RtcpPacketRef p(CRTCPPacket::withSize(8));
    p->buffer()[2] = c.high;
    p->buffer()[3] = c.low;
    EXPECT_EQ(p->packetLength(), c.bytes) << static_cast<int>(c.high) << " " << static_cast<int>(c.low);
  }
}

TEST(SerialOrder, SequenceNumbersWrap) {
  struct Case {
    uint16_t a, b;
    bool before;
  };
  // Order follows the shorter way round the 16-bit circle: from 65000 to 100 is 636 steps forward,
  // so 65000 comes first. Equal numbers are not before each other.
  for (const Case& c : {Case{1, 2, true}, Case{2, 1, false}, Case{65535, 0, true}, Case{0, 65535, false},
                        Case{65000, 100, true}, Case{7, 7, false}}) {
    EXPECT_EQ(SeqBefore(c.a, c.b), c.before) << c.a << " " << c.b;
  }
}

TEST(RateLog, KilobytesBelowOneMebibyteElseTruncatedMegabytes) {
  char line[128];
  // 1228800 bytes in 1000 ms are 1200 KB/s, or 1.17 MB/s; 500000 bytes are 488.28 KB/s, which is
  // cut to 488.
  VPSdk::FormatRateLine(1228800, 1000, line, sizeof line);
  EXPECT_NE(std::string(line).find("[1.17"), std::string::npos) << line;
  EXPECT_NE(std::string(line).find("MB/s"), std::string::npos) << line;
  VPSdk::FormatRateLine(500000, 1000, line, sizeof line);
  EXPECT_NE(std::string(line).find("[488 KB/s]"), std::string::npos) << line;
}

}  // namespace
