// JSON transports: the packing threshold (and Python's zlib and Base64 giving
// the text back), unpacking results and its bound, the request targets, the
// completeness rules of the channels, the key/value stream, and the sweep of
// every class of the family through the registry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"
#include "platform/protocol/sessions/SessionsMessages.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;
using cfl::testing::wireOf;

class JsonTransport : public ::testing::Test {
 protected:
  // SetUpTestSuite runs once, before the first test of the suite, so the registry is filled before
  // the sweep goes through it. A result of zero or less means nothing was registered, and is
  // reported here and not as a puzzling failure later.
  static void SetUpTestSuite() { ASSERT_GT(registerSessionsOperations(), 0); }
};

// A reply head announcing `contentLength` bytes, followed by `body`.
std::string replyWith(const char* operation, int contentLength, const std::string& body, const char* extra = "") {
  // contentLength is written as given and not taken from body, so a caller can announce 100 bytes
  // and supply 60. The operation line follows `extra` directly, so `extra` must be whole header
  // lines, each ending in CR LF.
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) + "\r\n" + extra +
         "CFL_Asynch:operation=" + operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// What Python's zlib and base64 make of a packed text.
std::string pythonUnpack(const std::string& packed) {
  // mkstemp writes the chosen name over the six X characters, so this has to be a writable array
  // and not a pointer to a literal.
  char path[] = "/tmp/vt_packed_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "(no temporary file)";
  // Only the unique name is needed: the stream below opens the file again by its path.
  close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before Python opens it.
  std::ofstream(path) << packed;
  // Python undoes the packing in reverse order, Base64 first and then zlib. The packed text goes
  // through a file because it can be too long for a command line.
  const std::string command = std::string(VT_PYTHON_FOR_TESTS) +
                              " -c \"import base64,sys,zlib; sys.stdout.write(zlib.decompress("
                              "base64.b64decode(open(sys.argv[1]).read())).decode())\" " + path;
  std::string out;
  // If the command cannot be started, `out` stays empty and the caller's comparison with the
  // expected text fails.
  if (FILE* p = popen(command.c_str(), "r")) {
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    pclose(p);
  }
  std::remove(path);
  return out;
}

}  // namespace

// The macro expands CFL_SWEEP_ROW once for each operation in the family's list, so an operation
// added to that list is swept without a change here.
TEST_F(JsonTransport, EveryDefaultObjectRoundTrips) { CFL_SESSIONS_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(JsonTransport, TextsAbove32768BytesArePackedAndPythonUnpacksThem) {
  // A string value is written styled as "<text>"\n: three bytes around it.
  struct Case {
    size_t styledLength;
    bool packed;
  };
  // The first two lengths pin the threshold on both sides: 32768 still travels plain, and one byte
  // more is packed.
  for (Case c : {Case{32768, false}, Case{32769, true}, Case{200000, true}}) {
    CFLGeneralJsonTransportRequest request;
    // Taking off the two quotes and the newline makes the written text exactly styledLength long:
    // 32768 needs 32765 letters.
    request.json = Json::Value(std::string(c.styledLength - 3, 'j'));
    ASSERT_EQ(request.buildBody(), 0);
    const std::string styled = "\"" + std::string(c.styledLength - 3, 'j') + "\"\n";
    const HTTPCommon& pdu = request.pdu();
    if (!c.packed) {
      EXPECT_EQ(request.getBody(), styled);
      EXPECT_EQ(pdu.compressType, 0);
      EXPECT_EQ(pdu.beforeCompressLength, 0);
      continue;
    }
    EXPECT_EQ(pdu.compressType, 1) << c.styledLength;
    EXPECT_EQ(pdu.beforeCompressLength, static_cast<int32_t>(c.styledLength));
    // This length is taken between the two packing steps: it counts the deflated bytes, which is
    // what decoding the Base64 body gives back.
    EXPECT_EQ(static_cast<size_t>(pdu.beforeBase64Length), base64DecodeToString(request.getBody()).size());
    EXPECT_EQ(pythonUnpack(request.getBody()), styled);

    // The receiver restores the value from the same head numbers.
    CFLGeneralJsonTransportResponse reply;
    // parseBody takes the packing from the head numbers, not from the body, so they are copied by
    // hand where a decode would have filled them in.
    reply.pdu().compressType = pdu.compressType;
    reply.pdu().beforeCompressLength = pdu.beforeCompressLength;
    reply.pdu().beforeBase64Length = pdu.beforeBase64Length;
    ASSERT_EQ(reply.parseBody(request.getBody(), request.getBodyLength()), 0);
    EXPECT_EQ(reply.json, request.json);
  }
}

TEST_F(JsonTransport, UnpackingResults) {
  // 40000 letters put the text over the packing threshold, so getBody() below is a genuine packed
  // body that several cases share.
  CFLGeneralJsonTransportRequest big;
  big.json["method"] = "userCMS.QueryPicRequest";
  big.json["params"]["text"] = std::string(40000, 'p');
  ASSERT_EQ(big.buildBody(), 0);
  const int32_t realLength = big.pdu().beforeCompressLength;

  struct Case {
    const char* what;
    int32_t type;
    int32_t beforeCompress;
    std::string body;
    int32_t result;
    bool parsed;
  };
  // The result tells which stage failed: -1 for JSON syntax, -4 for text longer than announced, -5
  // for data that does not inflate. Sixteen letters A are valid Base64 for twelve zero bytes, but
  // no zlib stream. An unknown packing type is no error: it returns 0 and leaves the value null.
  const Case cases[] = {
      {"plain JSON", 0, 0, "{\"id\":3}", 0, true},
      {"plain, not JSON", 0, 0, "{\"id\":", -1, false},
      {"packed", 1, realLength, big.getBody(), 0, true},
      {"announced length too small", 1, realLength - 10, big.getBody(), -4, false},
      // An absurd announced length allocates no more than the data can inflate to.
      {"announced length absurd", 1, 0x7fffffff, big.getBody(), 0, true},
      {"damaged deflate data", 1, realLength, "AAAAAAAAAAAAAAAA", -5, false},
      {"unknown packing", 2, 0, big.getBody(), 0, false},
  };
  for (const Case& c : cases) {
    CFLGeneralJsonTransportResponse reply;
    reply.pdu().compressType = c.type;
    reply.pdu().beforeCompressLength = c.beforeCompress;
    EXPECT_EQ(reply.parseBody(c.body.c_str(), static_cast<int32_t>(c.body.size())), c.result) << c.what;
    // A syntax error leaves the value as the parser left it.
    if (c.result != -1) {
      EXPECT_EQ(!reply.json.isNull(), c.parsed) << c.what;
    }
  }
}

TEST_F(JsonTransport, RequestTargets) {
  CFLGeneralJsonTransportRequest general;
  std::strcpy(general.host, "10.1.1.1");
  general.port = 9000;
  general.json["id"] = 1;
  ASSERT_EQ(general.buildBody(), 0);
  // buildBody only fills the request's own text. It has to be handed to the pdu before encode for
  // the body to appear on the wire.
  ASSERT_EQ(general.pdu().setBody(general.getBody(), general.getBodyLength()), 0);
  ASSERT_EQ(general.encode(), 0);
  // rfind with position 0 can match only at the very start, so a result of 0 means the wire begins
  // with this text.
  EXPECT_EQ(wireOf(general).rfind("POST http://10.1.1.1:9000/generalJsonTransport HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(wireOf(general).find("Content-Type: application/json\r\n"), std::string::npos);
  EXPECT_EQ(bodyOf(general), general.getBody());

  CFLDMSGeneralJsonRequest dms;
  std::strcpy(dms.host, "10.1.1.1");
  ASSERT_EQ(dms.encode(), 0);
  // The two spaces enclose an empty target: this request names no URL even though its host is set.
  EXPECT_EQ(wireOf(dms).rfind("POST  HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(wireOf(dms).find("operation=generalJsonForDMS&"), std::string::npos);

  CFLWebGeneralJsonTransportRequest cascade;
  std::strcpy(cascade.host, "web:8080");
  ASSERT_EQ(cascade.encode(), 0);
  EXPECT_EQ(wireOf(cascade).rfind("POST http://web:8080/admin/cascade_generalJson.action HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(wireOf(cascade).find("Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n"),
            std::string::npos);

  CFLWebJsonRequest web;
  std::strcpy(web.host, "web:8080");
  std::strcpy(web.webPath, "/admin/json.action");
  ASSERT_EQ(web.encode(), 0);
  EXPECT_EQ(wireOf(web).rfind("POST http://web:8080/admin/json.action HTTP/1.1\r\n", 0), 0u);
  // A line break in the path would end the request line early and turn the rest into a header of
  // its own, so encode has to refuse it.
  std::strcpy(web.webPath, "/a\r\nX-Injected: 1");
  EXPECT_LT(web.encode(), 0);
}

TEST_F(JsonTransport, CompletenessOfTheChannels) {
  struct Case {
    const char* what;
    int contentLength;
    size_t held;
    bool consumed;  // else -1
  };
  const Case cases[] = {
      {"short body under 8192", 100, 60, false},
      {"whole short body", 100, 100, true},
      {"large body: the bytes held are taken", 20000, 8192, true},
  };
  for (const Case& c : cases) {
    // A body of spaces holds no JSON value, so the outcome depends on the byte counts alone.
    const std::string wire = replyWith("generalJsonTransport", c.contentLength, std::string(c.held, ' '));
    CFLGeneralJsonTransportResponse json;
    int32_t r = decodeText(json, wire);
    if (c.consumed) {
      // The return value is the number of bytes consumed, head included. For the large body that
      // is the head plus the 8192 bytes held, not the 20000 announced.
      EXPECT_EQ(r, static_cast<int32_t>(wire.size())) << c.what;
    } else {
      EXPECT_EQ(r, -1) << c.what;
    }
  }
  // The web JSON channel takes no body it cannot hold whole.
  CFLWebJsonResponse web;
  // All 9000 announced bytes are present here, so the refusal comes from the size and not from
  // missing data.
  EXPECT_EQ(decodeText(web, replyWith("webJsonProto", 9000, std::string(9000, ' '))), -1);

  // The packing numbers of a received head reach parseBody.
  CFLGeneralJsonTransportResponse packed;
  // "abcd" cannot inflate to 40000 bytes, yet decode succeeds: it stores the numbers and leaves
  // unpacking to parseBody.
  ASSERT_GT(decodeText(packed, replyWith("generalJsonTransport", 4, "abcd",
                                         "Content-Compress-TYPE: 1\r\nContent-BeforeCompress-Length: 40000\r\n"
                                         "Content-BeforeBase64-Length: 200\r\n")),
            0);
  EXPECT_EQ(packed.pdu().compressType, 1);
  EXPECT_EQ(packed.pdu().beforeCompressLength, 40000);
  EXPECT_EQ(packed.pdu().beforeBase64Length, 200);
}

TEST_F(JsonTransport, KeyValueStream) {
  CFLTransportJsonStreamRequest empty;
  ASSERT_EQ(empty.encode(), 0);
  EXPECT_EQ(bodyOf(empty), "clientId=0&channelId=0&deviceId=&cameraId=&content=");

  CFLTransportJsonStreamRequest sent;
  // The largest unsigned value and a negative one show that each number keeps its own signedness
  // on the way out and back.
  sent.clientId = 4294967295u;
  sent.channelId = -3;
  std::strcpy(sent.content, "{\"a\":1}");
  ASSERT_EQ(sent.encode(), 0);
  CFLTransportJsonStreamRequest got;
  ASSERT_GT(decodeText(got, wireOf(sent)), 0);
  EXPECT_EQ(got.clientId, 4294967295u);
  EXPECT_EQ(got.channelId, -3);
  EXPECT_STREQ(got.content, "{\"a\":1}");

  // Values are not escaped and the peer does not unescape: refused.
  std::strcpy(sent.content, "a=b&c");
  EXPECT_EQ(sent.encode(), -1);
}
