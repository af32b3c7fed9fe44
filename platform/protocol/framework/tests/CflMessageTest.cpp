// The CFL message base: the CFL_Asynch line, the operation and unit tables,
// the request URL and the address-list splitter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dsl/DRefObj.h"
#include "platform/protocol/framework/CFL_Registry.h"

using namespace cfl;

namespace {

class PlainRequest : public CFLMessageRequest {
 public:
  PlainRequest() { method = HTTP_POST; }
  // formatUrl has to come first, since toStream writes the URL into the start line. The byte count
  // from toStream is reduced to 0; callers read the size from getStreamLength.
  int32_t encode() override {
    formatUrl();
    return toStream() < 0 ? -1 : 0;
  }
  int32_t decode(const char* bytes, int32_t count) override { return fromStream(bytes, count); }
};

// A class with a member of its own after the PDU part, and one larger than
// the blocks messages are kept in.
class NotedRequest : public PlainRequest {
 public:
  // The initialiser runs for each new object, so any other text in a new message would be left
  // over from an earlier one.
  char note[256] = "fresh";
};
class HugeRequest : public PlainRequest {
 public:
  char blob[40000] = {};
};

std::string cflLine(CFLMessage& m) {
  char buf[256] = {};
  m.writeCflHeader(buf, sizeof buf);
  return buf;
}

}  // namespace

// Names must match exactly: a different case or a leading space finds nothing. Opcode 0 and
// "invalidOperation" are not found either, although that name is what gets printed for an unknown
// opcode.
TEST(OperationTable, LookupsByNameAndOpcode) {
  ASSERT_NE(findOperationByName("cuLogin"), nullptr);
  EXPECT_EQ(findOperationByName("cuLogin")->opcode, 41);
  EXPECT_EQ(findOperationByName("culogin"), nullptr);
  EXPECT_EQ(findOperationByName(" cuLogin"), nullptr);
  EXPECT_EQ(findOperationByOpcode(0), nullptr);
  EXPECT_EQ(findOperationByName("invalidOperation"), nullptr);
  EXPECT_EQ(findOperationByName("prePoint")->opcode, 79);
  EXPECT_EQ(findOperationByName("cuCloseMatrix")->opcode, 95);
  EXPECT_STREQ(findOperationByOpcode(2266)->name, "webGeneralJsonTransport");
  EXPECT_STREQ(findOperationByOpcode(1)->name, "loginSvr");
  int rows = 0;
  // Looking each row up by its own opcode and name must lead back to the same index. A duplicate
  // of either would send one of the two rows to the other's index and fail here.
  for (int32_t i = 1; i < kOperationCount; ++i) {
    EXPECT_EQ(findOperationRowByOpcode(CFLOperationTable[i].opcode), i);
    EXPECT_EQ(findOperationRowByName(CFLOperationTable[i].name), i);
    ++rows;
  }
  EXPECT_EQ(rows, 498);
}

TEST(OperationTable, OperationIntToStr) {
  PlainRequest m;
  char buf[32];
  m.operation = 0;
  operationIntToStr(&m, buf, sizeof buf);
  EXPECT_STREQ(buf, "invalidOperation");
  m.operation = 5000;
  operationIntToStr(&m, buf, sizeof buf);
  EXPECT_STREQ(buf, "invalidOperation");
  m.operation = 43;
  // A capacity of 8 leaves room for seven characters and the NUL.
  operationIntToStr(&m, buf, 8);
  EXPECT_STREQ(buf, "cuHeart");
  std::strcpy(buf, "untouched");
  // With capacity 0 not even a terminator is written, so the buffer keeps its old text.
  operationIntToStr(&m, buf, 0);
  EXPECT_STREQ(buf, "untouched");
}

TEST(CflHeader, WritesTheLine) {
  PlainRequest m;
  EXPECT_EQ(cflLine(m), "CFL_Asynch:operation=invalidOperation&session=0&sequence=0&unit=UnKnown&id=0\r\n");
  m.operation = 43;
  m.session = 17;
  m.sequence = 5;
  m.unit = OP_CLIENT;
  m.id = 3;
  EXPECT_EQ(cflLine(m), "CFL_Asynch:operation=cuHeartbeat&session=17&sequence=5&unit=OP_CLIENT&id=3\r\n");
  // A unit number without a name is written as UnKnown, the same text as for the unset unit above.
  m.unit = 111;
  EXPECT_NE(cflLine(m).find("unit=UnKnown"), std::string::npos);
  m.unit = 28;
  // The & after the name rules out a longer unit name that merely begins the same way.
  EXPECT_NE(cflLine(m).find("unit=SC&"), std::string::npos);
}

TEST(CflHeader, ReadsTheLine) {
  struct Case {
    const char* line;
    int32_t result;
    int32_t operation;
    uint32_t unit, session, sequence, id;
  };
  // Fields start at operation 9, unit 9, session 9, sequence 9, id 9.
  const Case cases[] = {
      {"CFL_Asynch:operation=cuLogin&session=12&sequence=7&unit=OP_CLIENT&id=3", 0, 41, 7, 12, 7, 3},
      {"CFL_Asynch: session = 12 & id= 3", 0, 9, 9, 12, 9, 3},
      {"CFL_Asynch:unit=CMS", 0, 9, 0, 9, 9, 9},
      {"CFL_Asynch:unit=UnKnown", 0, 9, 0, 9, 9, 9},
      {"X-Other: session=5", -1, 9, 9, 9, 9, 9},
      {":CFL_Asynch", -1, 9, 9, 9, 9, 9},
      {"CFL_Asynch:session", 0, 9, 9, 9, 9, 9},
      {"CFL_Asynch:session=5&&sequence=9", 0, 9, 9, 5, 9, 9},
      {"CFL_Asynch:session=4294967301", 0, 9, 9, 5, 9, 9},
      {"CFL_Asynch:session=-1", 0, 9, 9, 4294967295u, 9, 9},
      {"CFL_Asynch:session=abc&operation=nothing", 0, 0, 9, 0, 9, 9},
  };
  for (const Case& c : cases) {
    PlainRequest m;
    m.operation = 9;
    // The start value is not 0, so a field that was skipped (still 9) can be told from one that
    // was read as 0.
    m.unit = m.session = m.sequence = m.id = 9;
    EXPECT_EQ(m.parseCflHeader(c.line), c.result) << c.line;
    EXPECT_EQ(m.operation, c.operation) << c.line;
    EXPECT_EQ(m.unit, c.unit) << c.line;
    EXPECT_EQ(m.session, c.session) << c.line;
    EXPECT_EQ(m.sequence, c.sequence) << c.line;
    EXPECT_EQ(m.id, c.id) << c.line;
  }
  PlainRequest m;
  std::string longItem = "CFL_Asynch:id=" + std::string(200, '7');
  m.parseCflHeader(longItem.c_str());  // cut to 127 characters: still a number, wrapped
  // A run of sevens is an odd number, and wrapping to 32 bits keeps the lowest bit, so the id
  // cannot turn out 0 by chance.
  EXPECT_NE(m.id, 0u);
}

TEST(CflMessage, RequestOnTheWire) {
  PlainRequest m;
  m.operation = 43;
  std::strcpy(m.host, "10.0.0.1");
  m.port = 9000;
  m.session = 1;
  m.sequence = 2;
  m.unit = OP_CLIENT;
  m.id = 3;
  m.contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  ASSERT_EQ(m.encode(), 0);
  EXPECT_EQ(std::string(m.getStream(), static_cast<size_t>(m.getStreamLength())),
            "POST http://10.0.0.1:9000/cuHeartbeat HTTP/1.1\r\nContent-Length: 0\r\n"
            "Content-Type: application/octet-stream\r\n"
            "CFL_Asynch:operation=cuHeartbeat&session=1&sequence=2&unit=OP_CLIENT&id=3\r\n\r\n");
  PlainRequest back;
  // The result is the number of bytes taken, here the entire stream, as the PDU is complete.
  EXPECT_EQ(back.decode(m.getStream(), m.getStreamLength()), m.getStreamLength());
  EXPECT_EQ(back.operation, 43);
  EXPECT_EQ(back.sequence, 2u);
  EXPECT_EQ(back.unit, OP_CLIENT);
}

TEST(CflMessage, LargeBodyCopy) {
  PlainRequest m;
  EXPECT_EQ(m.setLargeBody(nullptr, 5), -1);
  EXPECT_EQ(m.setLargeBody("abc", 0), -2);
  EXPECT_EQ(m.setLargeBody("abc", 3), 0);
  // A second call replaces the first copy rather than adding to it, so the length is 4, not 7.
  EXPECT_EQ(m.setLargeBody("wxyz", 4), 0);
  EXPECT_EQ(m.largeBodyCopyLength(), 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(m.largeBodyCopy()), "wxyz");
  // A refused call leaves the earlier copy in place.
  EXPECT_EQ(m.setLargeBody(nullptr, 5), -1);
  EXPECT_EQ(m.largeBodyCopyLength(), 4);
}

TEST(CflMessage, CountStartsAtZeroAndReleaseDestroys) {
  // Counts are compared with this starting value, not with 0, so messages alive elsewhere do not
  // matter.
  int64_t before = CFLMessage::liveMessageCount();
  auto* m = new PlainRequest();
  EXPECT_EQ(m->refCount(), 0);
  EXPECT_EQ(CFLMessage::liveMessageCount(), before + 1);
  m->addRef();
  m->addRef();
  EXPECT_EQ(m->release(), 1);
  // release returns the references left. At 0 the message destroys itself, so m must not be
  // touched after this line.
  EXPECT_EQ(m->release(), 0);
  EXPECT_EQ(CFLMessage::liveMessageCount(), before);
}

TEST(CflMessage, MessagesOfAnyClassMadeInTurnStartFresh) {
  const int64_t before = CFLMessage::liveMessageCount();
  // Later rounds may be given memory that earlier ones filled with 'x' and 'y', so each
  // constructor has to set its members again. The inner braces end a message's life before the
  // next one is made.
  for (int round = 0; round < 3; ++round) {
    {
      dsl::DRef<NotedRequest> noted = dsl::MakeRef<NotedRequest>();
      EXPECT_STREQ(noted->note, "fresh");
      EXPECT_EQ(noted->session, 0u);
      std::memset(noted->note, 'x', sizeof noted->note - 1);
      noted->session = 99;
    }
    {
      dsl::DRef<HugeRequest> huge = dsl::MakeRef<HugeRequest>();
      EXPECT_EQ(huge->blob[sizeof huge->blob - 1], 0);
      std::memset(huge->blob, 'y', sizeof huge->blob);
      EXPECT_EQ(huge->session, 0u);
    }
    // Several alive at once: each has a block of its own.
    std::vector<dsl::DRef<NotedRequest>> alive;
    for (int i = 0; i < 6; ++i) {
      alive.push_back(dsl::MakeRef<NotedRequest>());
      EXPECT_STREQ(alive.back()->note, "fresh");
      alive.back()->note[0] = static_cast<char>('a' + i);
    }
    // Each message was marked with its own letter; two sharing memory would show the same one.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(alive[static_cast<size_t>(i)]->note[0], 'a' + i);
    EXPECT_EQ(CFLMessage::liveMessageCount(), before + 6);
  }
  EXPECT_EQ(CFLMessage::liveMessageCount(), before);
}

TEST(SplitHostPort, Entries) {
  std::string list = "a:1|b:2|c:3";
  std::string host;
  int32_t port = 0;
  // Takes the first entry off the list and returns true only when no more are left, so a caller
  // loops until true. Here a:1 is taken and b:2|c:3 stays.
  EXPECT_FALSE(splitHostPort(list, host, port));
  EXPECT_EQ(host, "a");
  EXPECT_EQ(port, 1);
  EXPECT_EQ(list, "b:2|c:3");
  EXPECT_FALSE(splitHostPort(list, host, port));
  EXPECT_TRUE(splitHostPort(list, host, port));
  EXPECT_EQ(host, "c");
  EXPECT_EQ(port, 3);

  struct Case {
    const char* entry;
    const char* host;
    int32_t port;
  };
  // Brackets separate an IPv6 host from its port; without them ::1 is all host and the port is 0.
  // Whatever follows a slash is dropped, so a:554/x gives port 554.
  const Case cases[] = {{"[::1]:8000", "::1", 8000}, {"::1", "::1", 0}, {"a:554/x", "a", 554},
                        {"a:x", "a", -1},               {"h/p", "h", 0}};
  for (const Case& c : cases) {
    std::string l = c.entry;
    host.clear();
    port = -1;
    EXPECT_TRUE(splitHostPort(l, host, port));
    EXPECT_EQ(host, c.host) << c.entry;
    EXPECT_EQ(port, c.port) << c.entry;
  }
  std::string empty;
  host = "keep";
  port = 7;
  // An empty list also returns true, but host and port keep their old values, so the caller cannot
  // take true to mean that an entry was read.
  EXPECT_TRUE(splitHostPort(empty, host, port));
  EXPECT_EQ(host, "keep");
  EXPECT_EQ(port, 7);
}
