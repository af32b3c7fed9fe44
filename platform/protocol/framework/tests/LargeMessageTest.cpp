// Large-message bodies, packed JSON bodies and the Base64 codec.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>

#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/CFL_LargeMessage.h"
#include "platform/protocol/framework/PeerJson.h"

using namespace cfl;

namespace {

// Tests large-message bodies from both ends: DoorRequest builds a body of the form paramsLen,
// paramsData, size and data, and DoorReply parses such bytes, whether built by the request or
// written by hand with wrong sizes. Further tests take packLargeText, unpackLargeText and
// parsePeerJson to their size and depth limits and pin the result code of each refusal. The Base64
// functions, which the packed texts also rely on, are checked on their own at the end. A request's
// buildLargeBody has to run before its body is read or its length is announced by encode.
class DoorRequest : public CFLLargeMessageRequest {
 public:
  DoorRequest() { operation = 135; }
  // A non-zero result stops buildLargeBody and becomes its own result. With an empty note nothing
  // is added, which leaves the bare Params element spelled out in kEmptyParams.
  int32_t encodeParams(XmlDoc& doc) override {
    if (fail) return -7;
    if (!note.empty()) {
      doc.addNode("DoorProgram");
      doc.set_int("UserId", 5);
      doc.set_string("Note", note.c_str());
      doc.leaveNode();
    }
    return 0;
  }
  std::string note;
  bool fail = false;
};

class DoorReply : public CFLLargeMessageResponse {
 public:
  DoorReply() { operation = 135; }
  // The result of enterNode is not looked at and 0 is returned in any case, so the -2 that
  // ReadFailures expects for a missing DoorProgram is decided by parseLargeBody, not here.
  int32_t decodeParams(XmlDoc& doc) override {
    doc.enterNode("DoorProgram");
    userId = doc.get_int("UserId");
    note = doc.get_string("Note");
    doc.leaveNode();
    return 0;
  }
  int32_t userId = 0;
  std::string note;
};

// Uses the stated length instead of looking for a terminating zero, because the binary part may
// contain any byte.
std::string bodyOf(const CFLLargeMessageRequest& q) { return std::string(q.getLargeBody(), static_cast<size_t>(q.getLargeBodyLength())); }

// Has to match the printed document byte for byte, final newline included, since its size goes
// into the expected body: 40 bytes of declaration line and 11 of Params line give paramsLen=51.
const char* kEmptyParams = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Params />\n";

}  // namespace

TEST(LargeMessage, EmptyParamsBody) {
  DoorRequest q;
  ASSERT_EQ(q.buildLargeBody(), 0);
  std::string xml = kEmptyParams;
  EXPECT_EQ(bodyOf(q), "paramsLen=" + std::to_string(xml.size()) + "&paramsData=" + xml + "&size=0&data=");
  // Holds the body as built before any binary data is set, the base for the length comparison
  // below.
  std::string withBinary = bodyOf(q);
  q.setBinaryData("0123456789", 10);
  ASSERT_EQ(q.buildLargeBody(), 0);
  EXPECT_EQ(q.getLargeBodyLength(), static_cast<int32_t>(withBinary.size()) + 10 + 1);  // "size=10" is one digit longer
  EXPECT_EQ(bodyOf(q).substr(bodyOf(q).size() - 10), "0123456789");
}

TEST(LargeMessage, FailedParamsKeepThePreviousBody) {
  DoorRequest q;
  q.note = "x";
  ASSERT_EQ(q.buildLargeBody(), 0);
  std::string before = bodyOf(q);
  q.fail = true;
  // The code of encodeParams comes through unchanged, and the body of the last successful build
  // stays in place, so a caller must check the result to know whether the body is current.
  EXPECT_EQ(q.buildLargeBody(), -7);
  EXPECT_EQ(bodyOf(q), before);
}

TEST(LargeMessage, EncodeAnnouncesTheBody) {
  DoorRequest q;
  std::strcpy(q.host, "h");
  q.port = 2;
  // Built before encode, because the announced ContentLength is held against the length of this
  // body.
  q.buildLargeBody();
  ASSERT_EQ(q.encode(), 0);
  EXPECT_EQ(q.ContentLength, q.getLargeBodyLength());
  EXPECT_EQ(q.contentTypeCode, HTTP_CONTENT_OCTET_STREAM);
  EXPECT_STREQ(q.URL, "http://h:2/cuDoorProgram");
}

TEST(LargeMessage, RoundTripKeepsEscapedXmlAndBinaryWithSeparators) {
  DoorRequest q;
  q.note = "a&b <c> \"d\"";  // printed with entities, each starting with "&"
  // The data contains the same "&" and "=" that divide the body's own parts, so it comes back
  // whole only if the reader goes by the stated lengths instead of searching for separators.
  q.setBinaryData("x&y=z&&", 7);
  ASSERT_EQ(q.buildLargeBody(), 0);
  DoorReply r;
  ASSERT_EQ(r.parseLargeBody(q.getLargeBody(), q.getLargeBodyLength()), 0);
  EXPECT_EQ(r.userId, 5);
  EXPECT_EQ(r.note, "a&b <c> \"d\"");
  EXPECT_EQ(r.binarySize, 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.binaryData.data()), 7), "x&y=z&&");
  // A reply reports one more than the number of bytes it was given, so its length is not
  // interchangeable with the request's.
  EXPECT_EQ(r.getLargeBodyLength(), q.getLargeBodyLength() + 1);
}

TEST(LargeMessage, ReadFailures) {
  DoorReply r;
  EXPECT_EQ(r.parseLargeBody(nullptr, 3), -1);
  std::string xml = kEmptyParams;
  // Well-formed XML with correct lengths, but without the DoorProgram node that decodeParams
  // enters.
  std::string noDoor = "paramsLen=" + std::to_string(xml.size()) + "&paramsData=" + xml + "&size=0&data=";
  EXPECT_EQ(r.parseLargeBody(noDoor.data(), static_cast<int32_t>(noDoor.size())), -2);
  // paramsLen=3 fits "<<<" exactly, so the framing is right and the XML alone causes the -2.
  std::string notXml = "paramsLen=3&paramsData=<<<&size=0&data=";
  EXPECT_EQ(r.parseLargeBody(notXml.data(), static_cast<int32_t>(notXml.size())), -2);
}

TEST(LargeMessage, AReplyNestedDeepBehindCharacterReferencesIsRefused) {
  // 60,000 levels, each opened where a character reference runs over an
  // attribute's closing quote: TinyXML would recurse into every one.
  std::string params = "<?xml version=\"1.0\" ?>\n<Params>";
  for (int i = 0; i < 60000; ++i) params += "<a b=\"&#x\" c='x41;\">";
  params += "</Params>";
  // The stated length is the true one, so the refusal comes from the document and not from bad
  // framing.
  const std::string body = "paramsLen=" + std::to_string(params.size()) + "&paramsData=" + params + "&size=0&data=";
  DoorReply r;
  EXPECT_EQ(r.parseLargeBody(body.data(), static_cast<int32_t>(body.size())), -2);
}

TEST(LargeMessage, BinarySizeIsTheSizeReceived) {
  // A stated size larger than the bytes behind "data=" is cut to them: a
  // reader of binarySize bytes never reads past what the body brought.
  const std::string door =
      "<?xml version=\"1.0\" ?>\n<Params><DoorProgram><UserId>1</UserId><Note/></DoorProgram></Params>";
  // The size column is the expected binarySize, the smaller of the stated size and the bytes
  // present. 4294967295 does not fit an int32_t and must still end as 3, not as a negative number;
  // "&size=5" without a data part gives 0.
  struct Case {
    const char* tail;
    int32_t size;
    const char* bytes;
  } const cases[] = {
      {"&size=100&data=abc", 3, "abc"},
      {"&size=4294967295&data=abc", 3, "abc"},
      {"&size=3&data=abc", 3, "abc"},
      {"&size=2&data=abc", 2, "ab"},
      {"&size=0&data=abc", 0, ""},
      {"&size=5", 0, ""},
      {"&size=7&data=", 0, ""},
  };
  for (const Case& c : cases) {
    DoorReply r;
    const std::string body = "paramsLen=" + std::to_string(door.size()) + "&paramsData=" + door + c.tail;
    ASSERT_EQ(r.parseLargeBody(body.data(), static_cast<int32_t>(body.size())), 0) << c.tail;
    EXPECT_EQ(r.binarySize, c.size) << c.tail;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.binaryData.data()), static_cast<size_t>(r.binarySize)),
              c.bytes)
        << c.tail;
  }
}

TEST(LargeMessage, DecodeWaitsOnlyForSmallBodies) {
  DoorReply r;
  std::string h = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
  std::string bytes = h + std::string(50, 'b');
  // With 50 of 100 announced bytes decode answers -2, but with 50 of 9000 it takes what it was
  // given and returns that count. For a large body a positive result therefore does not mean that
  // the body is complete.
  EXPECT_EQ(r.decode(bytes.c_str(), static_cast<int32_t>(bytes.size())), -2);
  DoorReply big;
  h = "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n";
  bytes = h + std::string(50, 'b');
  EXPECT_EQ(big.decode(bytes.c_str(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
}

TEST(PackedJson, ThresholdAndRoundTrip) {
  // Two quotes and 32766 letters make 32768 bytes, a size that is still left plain: the result is
  // 0, type stays 0 and the text is not changed.
  std::string exact = "\"" + std::string(32766, 'a') + "\"";
  int32_t type = 0, before = 0, before64 = 0;
  ASSERT_EQ(exact.size(), 32768u);
  EXPECT_EQ(packLargeText(exact, type, before, before64), 0);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(exact.size(), 32768u);

  std::string text = "{\"k\":\"" + std::string(32762, 'b') + "\"}";
  ASSERT_EQ(text.size(), 32770u);
  // packLargeText replaces its argument, so a copy is packed and text keeps the original size for
  // the comparison.
  std::string packed = text;
  ASSERT_EQ(packLargeText(packed, type, before, before64), 0);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(before, 32770);
  EXPECT_LT(packed.size(), text.size());

  struct Case {
    int32_t beforeCompress;
    int32_t result;
  };
  // The announced size may fall short by one byte: 32769 still unpacks the 32770 bytes, while
  // 32768 gives -4.
  const Case cases[] = {{before, 0}, {before - 1, 0}, {before - 2, -4}};
  for (const Case& c : cases) {
    Json::Value v;
    EXPECT_EQ(unpackLargeText(v, packed.c_str(), 0, 1, c.beforeCompress, before64), c.result) << c.beforeCompress;
    if (c.result == 0) {
      EXPECT_EQ(v["k"].asString().size(), 32762u);
    }
  }
  Json::Value plain;
  EXPECT_EQ(unpackLargeText(plain, "{\"a\":1}", 0, 0, 0, 0), 0);
  EXPECT_EQ(plain["a"].asInt(), 1);
  EXPECT_EQ(unpackLargeText(plain, "{oops", 0, 0, 0, 0), -1);
  // Type 2 reports success without touching the value, so a result of 0 alone does not prove that
  // something was parsed.
  Json::Value untouched(7);
  EXPECT_EQ(unpackLargeText(untouched, "anything", 0, 2, 0, 0), 0);
  EXPECT_EQ(untouched.asInt(), 7);
}

TEST(PackedJson, HeadersThatLieDoNotSizeTheBuffers) {
  // At 40004 bytes the text is well over the 32768 that stay plain, so what follows works on a
  // compressed text.
  std::string text = "[\"" + std::string(40000, '1') + "\"]";
  int32_t type = 0, before = 0, before64 = 0;
  std::string packed = text;
  ASSERT_EQ(packLargeText(packed, type, before, before64), 0);
  Json::Value v;
  // A Base64 length header far below the text, and an absurd output size.
  EXPECT_EQ(unpackLargeText(v, packed.c_str(), 0, 1, before, 1), 0);
  EXPECT_EQ(v[0].asString().size(), 40000u);
  EXPECT_EQ(unpackLargeText(v, packed.c_str(), 0, 1, 2000000000, 1), 0);
  EXPECT_EQ(unpackLargeText(v, "not base64!", 0, 1, before, before64), -5);
  // Valid Base64 this time, but it decodes to three zero bytes, which are no zlib stream. Both
  // kinds of damage give -5.
  EXPECT_EQ(unpackLargeText(v, "AAAA", 0, 1, 100, 3), -5);
}

// A packed body of `plain`, as a peer would send it: deflated, then Base64.
std::string packedText(const std::string& plain) {
  uLongf length = compressBound(static_cast<uLong>(plain.size()));
  std::string deflated(length, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(deflated.data()), &length, reinterpret_cast<const Bytef*>(plain.data()),
                     static_cast<uLong>(plain.size())),
            Z_OK);
  // compress received the buffer's capacity in length and left the number of bytes written there,
  // so the unused tail of deflated is not encoded.
  return base64Encode(reinterpret_cast<const uint8_t*>(deflated.data()), length);
}

// A depth of 2 gives "[[]]": well-formed JSON, so a refusal can be put down to the depth alone.
std::string nested(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

TEST(PackedJson, InflationStopsAtOurOwnLimitWhateverTheHeaderSays) {
  // A JSON string of blanks one byte past the limit deflates to a few KiB; a
  // header that announces 2 GB must not get that much allotted.
  const std::string over = "\"" + std::string(static_cast<size_t>(kMaxUnpackedBytes) - 1, ' ') + "\"";
  ASSERT_EQ(static_cast<int64_t>(over.size()), kMaxUnpackedBytes + 1);
  const std::string overPacked = packedText(over);
  const std::string small = "{\"a\":[" + std::string(100000, ' ') + "1]}";
  const std::string smallPacked = packedText(small);
  // The result depends on the real inflated size and the limit, not on the announced size. The
  // small text has 100009 bytes: it passes even when 2000000000 is announced, and fails with -4
  // under a limit of 1000. A caller can lower the limit but not raise it, as the last row shows.
  struct Case {
    const char* what;
    const std::string* text;
    int32_t announced;
    int64_t maxBytes;
    int32_t result;
  } const cases[] = {
      {"forged length, body past the limit", &overPacked, 2000000000, kMaxUnpackedBytes, -4},
      {"true length, body past the limit", &overPacked, static_cast<int32_t>(over.size()), kMaxUnpackedBytes, -4},
      {"forged length, small body", &smallPacked, 2000000000, kMaxUnpackedBytes, 0},
      {"true length, small body", &smallPacked, static_cast<int32_t>(small.size()), kMaxUnpackedBytes, 0},
      {"a caller's smaller limit", &smallPacked, static_cast<int32_t>(small.size()), 1000, -4},
      {"a caller's limit above ours is ours", &overPacked, 2000000000, kMaxUnpackedBytes * 4, -4},
  };
  for (const Case& c : cases) {
    Json::Value v;
    EXPECT_EQ(unpackLargeText(v, c.text->c_str(), 0, 1, c.announced, 0, c.maxBytes), c.result) << c.what;
    if (c.result == 0) EXPECT_EQ(v["a"][0].asInt(), 1) << c.what;
  }
}

TEST(PeerJson, NestingAroundTheLimitIsReadOrRefusedNeverThrown) {
  struct Case {
    int depth;
    bool parses;
  } const cases[] = {{1, true}, {kPeerJsonMaxDepth - 1, true}, {kPeerJsonMaxDepth, true},
                     {kPeerJsonMaxDepth + 1, false}, {1000, false}, {1001, false}, {100000, false}};
  for (const Case& c : cases) {
    const std::string arrays = nested(c.depth);
    // Starts as a number, so isArray turns true only when the parse has stored its result.
    Json::Value v(7);
    EXPECT_EQ(parsePeerJson(arrays, v), c.parses) << c.depth;
    EXPECT_EQ(v.isArray(), c.parses) << c.depth;
    // The same through the packed-body reader, plain and packed.
    Json::Value p;
    // Nesting beyond the limit gives the same -1 as malformed JSON, so the two cannot be told
    // apart by the code.
    EXPECT_EQ(unpackLargeText(p, arrays.c_str(), 0, 0, 0, 0), c.parses ? 0 : -1) << c.depth;
    EXPECT_EQ(unpackLargeText(p, packedText(arrays).c_str(), 0, 1, static_cast<int32_t>(arrays.size()), 0),
              c.parses ? 0 : -1)
        << c.depth;
  }
  // Objects nest the same way.
  std::string objects;
  // Each of the 2000 levels is closed again below, so the text is valid JSON and fails by depth;
  // the table above already refuses 1000.
  for (int i = 0; i < 2000; ++i) objects += "{\"k\":";
  objects += "1" + std::string(2000, '}');
  Json::Value v;
  EXPECT_FALSE(parsePeerJson(objects, v));
  EXPECT_TRUE(v.isNull());
}

TEST(PeerJson, TheFoundCrashInputIsAFailedParse) {
  // Five zero bytes of the fuzzer's header, then 1,000 "[": the packed-body
  // reader answers -1 instead of ending the program.
  const std::string text(1000, '[');
  // Type 0 sends the text to the JSON parser without unpacking, so the nesting meets the parser
  // directly.
  Json::Value v;
  EXPECT_EQ(unpackLargeText(v, text.c_str(), 0, 0, 0, 0), -1);
}

TEST(Base64, EncodeAndDecode) {
  EXPECT_EQ(base64Encode("", 0), "");
  EXPECT_EQ(base64Encode("a", 1), "YQ==");
  EXPECT_EQ(base64Encode("ab", 2), "YWI=");
  EXPECT_EQ(base64Encode("abc", 3), "YWJj");
  // Covers every byte value, zero included, and 256 leaves a remainder of 1 when divided by 3, so
  // the padded ending is exercised too.
  const std::string all = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  EXPECT_EQ(base64DecodeToString(base64Encode(all.data(), all.size()).c_str()), all);

  struct Case {
    const char* text;
    int result;
    const char* bytes;
  };
  // In "+/8=" the characters stand for 62, 63 and 60, whose bits give the bytes fb and ff. The row
  // "+-8=" expects the same bytes, so "-" counts as 63 there, yet "/-8=" is refused.
  const Case cases[] = {
      {"", 0, ""},
      {"YWI=", 2, "ab"},
      {"YWJ", -1, nullptr},
      {"YW!j", -1, nullptr},
      {"-_==", -1, nullptr},
      {"+/8=", 2, "\xfb\xff"},
      {"+-8=", 2, "\xfb\xff"},
      {"/-8=", -1, nullptr},
  };
  for (const Case& c : cases) {
    char out[16];
    // The marker shows whether a refused or empty text wrote to the buffer: its first byte must
    // still be Z, even for "YW!j", where the first two characters are valid.
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(base64Decode(c.text, out), c.result) << c.text;
    if (c.result > 0) {
      EXPECT_EQ(std::string(out, static_cast<size_t>(c.result)), c.bytes) << c.text;
    } else {
      EXPECT_EQ(out[0], 'Z') << c.text;
      // The string form returns "" for a refused text as well as for an empty one; a caller who
      // must tell them apart needs base64Decode, which gives -1 or 0.
      EXPECT_EQ(base64DecodeToString(c.text), "") << c.text;
    }
  }
}
