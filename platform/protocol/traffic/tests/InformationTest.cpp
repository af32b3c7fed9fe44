// Traffic information and violations: the records by explicit widths (whole
// records only, clamped to the bytes held and the stated count), the pushed
// notice with its Base64 records, the violation forms and strict replies, and
// the sweep.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/traffic/TrafficMessages.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::xmlReply;

// Builds a complete reply around any bytes, not just XML. Content-Length comes from the body
// itself, so a decode that fails on such a reply fails because of the content and not because
// bytes are missing.
std::string rawReply(const char* operation, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// Fills fields spread over the whole record, from the first text to the last number checked, so a
// wrong width anywhere between them shifts a later value and shows in the byte offsets.
InformationRecordA recordA(const char* first, int64_t wide) {
  InformationRecordA r;
  std::strcpy(r.text1, first);
  std::strcpy(r.text8, "last text");
  r.number1 = -1;
  r.number3 = wide;
  r.number6 = 6;
  return r;
}

class Information : public ::testing::Test {
 protected:
  // Registration runs once before the suite's tests. The notice test builds its message through
  // createMessageFromPacket, which needs the operations known by then; the assertion stops the
  // suite from running on an empty registry.
  static void SetUpTestSuite() { ASSERT_GT(registerTrafficOperations(), 0); }
};

}  // namespace

// The operation list expands to one sweep row per operation, so an operation added to the list is
// tested without an edit here.
TEST_F(Information, EveryDefaultObjectRoundTrips) { CFL_TRAFFIC_INFORMATION_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(Information, RecordAAtItsOffsets) {
  InformationRecords one;
  one.layout = InformationLayout::A;
  // The bytes of this number all differ, so a swapped or shortened write cannot pass unnoticed:
  // little-endian order puts 08 at offset 1848.
  one.a.push_back(recordA("plate", 0x0102030405060708LL));
  const std::string bytes = writeInformationRecords(one);
  ASSERT_EQ(bytes.size(), InformationRecordA::kSize);
  EXPECT_EQ(bytes.substr(0, 6), std::string("plate\0", 6));
  // text8 starts at 816 and the numbers begin at 1840. These offsets are the wire format, fixed by
  // explicit widths, so they must stay the same even if the struct's own layout in memory changes.
  EXPECT_EQ(bytes.substr(816, 9), "last text");
  EXPECT_EQ(static_cast<uint8_t>(bytes[1840]), 0xffu);       // number1, little-endian -1
  EXPECT_EQ(static_cast<uint8_t>(bytes[1848]), 0x08u);       // number3's low byte first
  EXPECT_EQ(static_cast<uint8_t>(bytes[1872]), 6u);          // number6
  InformationRecords back = readInformationRecords(InformationLayout::A, bytes.data(), bytes.size());
  ASSERT_EQ(back.a.size(), 1u);
  EXPECT_STREQ(back.a[0].text1, "plate");
  EXPECT_EQ(back.a[0].number1, -1);
  EXPECT_EQ(back.a[0].number3, 0x0102030405060708LL);
  EXPECT_EQ(back.a[0].number6, 6);
}

TEST_F(Information, QueryReplyGivesWholeRecordsOfTheTypeAsked) {
  const struct {
    uint32_t type;
    size_t length;
    size_t records;
  } cases[] = {
      {2, 3760, 2}, {2, 3761, 2}, {2, 1879, 0}, {6, 3760, 0}, {7, 512, 2}, {5, 1344 * 3 + 10, 3},
  };
  for (const auto& c : cases) {
    // The reply does not say which type its records have, so the caller passes the type it asked
    // for. Type 2 uses 1,880-byte records: 3,760 bytes give two, one extra byte is ignored and
    // 1,879 give none. Type 7 uses 256 bytes and type 5 uses 1,344. Type 6 has no record layout
    // here, so it gives none whatever the length.
    const std::string body(c.length, 'x');
    CFLCUQueryInformationResponse r;
    const std::string bytes = rawReply("VSSTCUQueryInformation", body);
    ASSERT_EQ(decodeText(r, bytes), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(r.records(c.type).size(), c.records) << c.type << " " << c.length;
  }
  // Texts filling their whole width stay terminated within it.
  InformationRecords c = CFLCUQueryInformationResponse::records(7, std::string(512, 'y').data(), 512);
  ASSERT_EQ(c.c.size(), 2u);
  EXPECT_EQ(std::string(c.c[1].text2), std::string(127, 'y'));

  CFLCUQueryInformationRequest ask;
  ask.type = 2;
  std::memset(ask.orgCode, 'o', 255);
  ASSERT_EQ(ask.encode(), 0);
  EXPECT_EQ(bodyOf(ask), "id=0&type=2&subType=0&orgCode=" + std::string(255, 'o'));
}

TEST_F(Information, NoticeCarriesItsRecordsAsBase64) {
  InformationRecords one;
  one.layout = InformationLayout::A;
  one.a.push_back(recordA("A123", 42));
  const std::string record = writeInformationRecords(one);
  const std::string body = CFLCUNotifyInformationRequest::bodyText(156, 1, record);
  // Base64 turns each started group of three bytes into four characters: 1,880 bytes make 627
  // groups, and 627 * 4 = 2,508. The 5 taken off is the length of "data=".
  EXPECT_EQ(body.size() - body.find("data=") - 5, 2508u);

  // Sent and read back through the registry.
  CFLCUNotifyInformationRequest push;
  // The + 1 copies the terminator as well, so that the body buffer ends as C text and nothing from
  // earlier use can follow it.
  std::memcpy(push.getBody(), body.c_str(), body.size() + 1);
  ASSERT_EQ(push.encode(), 0);
  const std::string wire = cfl::testing::wireOf(push);
  int32_t used = 0;
  dsl::DRef<CFLMessage> made = createMessageFromPacket(wire.c_str(), static_cast<int32_t>(wire.size()), &used);
  // The cast pointer owns nothing and is valid only while made holds the message. A null here
  // would mean the registry chose another class for the operation.
  auto* notice = dynamic_cast<CFLCUNotifyInformationRequest*>(made.get());
  ASSERT_NE(notice, nullptr);
  ASSERT_EQ(notice->parseBody(reinterpret_cast<const char*>(notice->getBody()), notice->ContentLength), 0);
  EXPECT_EQ(notice->type, 156u);
  EXPECT_EQ(notice->count, 1u);
  // dataLength is the decoded size of one record, 1,880, and not the 2,508 characters that
  // travelled.
  EXPECT_EQ(notice->dataLength, 1880);
  InformationRecords read = notice->records();
  ASSERT_EQ(read.a.size(), 1u);
  EXPECT_STREQ(read.a[0].text1, "A123");
  EXPECT_EQ(read.a[0].number3, 42);
}

TEST_F(Information, NoticeLengthsAreClamped) {
  const std::string two = std::string(2 * InformationRecordB::kSize, 'b');
  const std::string b64 = base64Encode(two.data(), two.size());
  const struct {
    std::string body;
    uint16_t type;
    int32_t dataLength;
    // The record count is the smaller of the stated count and the whole records held: 2,688 bytes
    // are two of 1,344, so count=9 gives 2 and count=1 gives 1. length acts only as a switch here:
    // 1 is enough to decode all the bytes, while 0 or no length leaves the data undecoded. Type is
    // kept in 16 bits, so 70000 becomes 4464, which has no layout. Text that is not Base64 gives a
    // dataLength of -1 while parseBody still succeeds.
    size_t records;
  } cases[] = {
      {"type=159&count=9&length=1&data=" + b64, 159, 2688, 2},   // count above the bytes held
      {"type=159&count=1&length=1&data=" + b64, 159, 2688, 1},   // fewer stated than held
      {"type=159&count=2&data=" + b64, 159, 0, 0},               // no length pair: not decoded
      {"type=159&count=2&length=0&data=" + b64, 159, 0, 0},
      {"type=70000&count=1&length=1&data=QUJD", 4464, 3, 0},
      {"type=156&count=1&length=1&data=not*base64", 156, -1, 0},
      {"data=QUJD&type=156", 156, 0, 0},  // data among the first pieces has no length pair before it
  };
  for (const auto& c : cases) {
    CFLCUNotifyInformationRequest r;
    ASSERT_EQ(r.parseBody(c.body.c_str(), static_cast<int32_t>(c.body.size())), 0);
    EXPECT_EQ(r.type, c.type) << c.body.substr(0, 40);
    EXPECT_EQ(r.dataLength, c.dataLength) << c.body.substr(0, 40);
    EXPECT_EQ(r.records().size(), c.records) << c.body.substr(0, 40);
    // The kept copy of the body counts its terminator, hence the one byte more than what arrived.
    EXPECT_EQ(r.bodyCopyLength, static_cast<int32_t>(c.body.size() + 1));
  }
  CFLCUNotifyInformationRequest none;
  EXPECT_EQ(none.parseBody(nullptr, 4), -1);
}

TEST_F(Information, ViolationBodiesAndStrictReplies) {
  CFLWriteTrafficViolationRequest write;
  ASSERT_EQ(write.encode(), 0);
  const std::string body = bodyOf(write);
  EXPECT_EQ(body.rfind("id=&channelid=&devName=", 0), 0u);
  EXPECT_EQ(body.substr(body.size() - 11), "&dataType=0");
  CFLWriteTrafficViolationRequest read;
  ASSERT_GT(decodeText(read, request("VSSTWriteTrafficViolation", "optNote=" + std::string(300, 'n') +
                                                                      "&picName3=" + std::string(300, 'p'))),
            0);
  // The two limits differ by one although both texts arrive with 300 characters: optNote keeps 254
  // and picName3 keeps 255. They belong to the form, so neither should be aligned with the other.
  EXPECT_EQ(std::strlen(read.optNote), 254u);
  EXPECT_EQ(std::strlen(read.picName3), 255u);

  CFLQueryTrafficViolationRequest query;
  std::strcpy(query.id, "v1");
  ASSERT_EQ(query.encode(), 0);
  // The closing "&" is part of this form even though no pair follows it.
  EXPECT_EQ(bodyOf(query), "id=v1&");

  CFLQueryTrafficViolationResponse full;
  full.carSpeed = 88;
  ASSERT_EQ(full.encode(), 0);
  const std::string printed = bodyOf(full);
  CFLQueryTrafficViolationResponse back;
  ASSERT_GT(decodeText(back, cfl::testing::wireOf(full)), 0);
  EXPECT_EQ(back.carSpeed, 88u);
  // Everything from the dataType element on is dropped and the body closed again, so the document
  // stays well formed. rawReply states the new length, which leaves the missing element as the
  // only cause of the -1. The search depends on the two-space indent of the printer, so the
  // assertion guards against a silent change there.
  const size_t cut = printed.find("  <dataType>");
  ASSERT_NE(cut, std::string::npos);
  const std::string without = printed.substr(0, cut) + "</body>\n";
  EXPECT_EQ(decodeText(back, rawReply("VSSTQueryTrafficViolation", without)), -1);
}
