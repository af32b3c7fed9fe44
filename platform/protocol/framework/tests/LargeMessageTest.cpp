// Large-message bodies, packed JSON bodies and the Base64 codec.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/CFL_LargeMessage.h"

using namespace cfl;

namespace {

class DoorRequest : public CFLLargeMessageRequest {
 public:
  DoorRequest() { operation = 135; }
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

std::string bodyOf(const CFLLargeMessageRequest& q) { return std::string(q.getLargeBody(), static_cast<size_t>(q.getLargeBodyLength())); }

const char* kEmptyParams = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Params />\n";

}  // namespace

TEST(LargeMessage, EmptyParamsBody) {
  DoorRequest q;
  ASSERT_EQ(q.buildLargeBody(), 0);
  std::string xml = kEmptyParams;
  EXPECT_EQ(bodyOf(q), "paramsLen=" + std::to_string(xml.size()) + "&paramsData=" + xml + "&size=0&data=");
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
  EXPECT_EQ(q.buildLargeBody(), -7);
  EXPECT_EQ(bodyOf(q), before);
}

TEST(LargeMessage, EncodeAnnouncesTheBody) {
  DoorRequest q;
  std::strcpy(q.host, "h");
  q.port = 2;
  q.buildLargeBody();
  ASSERT_EQ(q.encode(), 0);
  EXPECT_EQ(q.ContentLength, q.getLargeBodyLength());
  EXPECT_EQ(q.contentTypeCode, HTTP_CONTENT_OCTET_STREAM);
  EXPECT_STREQ(q.URL, "http://h:2/cuDoorProgram");
}

TEST(LargeMessage, RoundTripKeepsEscapedXmlAndBinaryWithSeparators) {
  DoorRequest q;
  q.note = "a&b <c> \"d\"";  // printed with entities, each starting with "&"
  q.setBinaryData("x&y=z&&", 7);
  ASSERT_EQ(q.buildLargeBody(), 0);
  DoorReply r;
  ASSERT_EQ(r.parseLargeBody(q.getLargeBody(), q.getLargeBodyLength()), 0);
  EXPECT_EQ(r.userId, 5);
  EXPECT_EQ(r.note, "a&b <c> \"d\"");
  EXPECT_EQ(r.binarySize, 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.binaryData.data()), 7), "x&y=z&&");
  EXPECT_EQ(r.getLargeBodyLength(), q.getLargeBodyLength() + 1);
}

TEST(LargeMessage, ReadFailures) {
  DoorReply r;
  EXPECT_EQ(r.parseLargeBody(nullptr, 3), -1);
  std::string xml = kEmptyParams;
  std::string noDoor = "paramsLen=" + std::to_string(xml.size()) + "&paramsData=" + xml + "&size=0&data=";
  EXPECT_EQ(r.parseLargeBody(noDoor.data(), static_cast<int32_t>(noDoor.size())), -2);
  std::string notXml = "paramsLen=3&paramsData=<<<&size=0&data=";
  EXPECT_EQ(r.parseLargeBody(notXml.data(), static_cast<int32_t>(notXml.size())), -2);
  // A size larger than the bytes behind "data=" copies what is there.
  std::string door = "<?xml version=\"1.0\" ?>\n<Params><DoorProgram><UserId>1</UserId><Note/></DoorProgram></Params>";
  std::string shortData = "paramsLen=" + std::to_string(door.size()) + "&paramsData=" + door + "&size=100&data=abc";
  EXPECT_EQ(r.parseLargeBody(shortData.data(), static_cast<int32_t>(shortData.size())), 0);
  EXPECT_EQ(r.binarySize, 100);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.binaryData.data())), "abc");
}

TEST(LargeMessage, DecodeWaitsOnlyForSmallBodies) {
  DoorReply r;
  std::string h = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n";
  std::string bytes = h + std::string(50, 'b');
  EXPECT_EQ(r.decode(bytes.c_str(), static_cast<int32_t>(bytes.size())), -2);
  DoorReply big;
  h = "HTTP/1.1 200 OK\r\nContent-Length: 9000\r\n\r\n";
  bytes = h + std::string(50, 'b');
  EXPECT_EQ(big.decode(bytes.c_str(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
}

TEST(PackedJson, ThresholdAndRoundTrip) {
  std::string exact = "\"" + std::string(32766, 'a') + "\"";
  int32_t type = 0, before = 0, before64 = 0;
  ASSERT_EQ(exact.size(), 32768u);
  EXPECT_EQ(packLargeText(exact, type, before, before64), 0);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(exact.size(), 32768u);

  std::string text = "{\"k\":\"" + std::string(32762, 'b') + "\"}";
  ASSERT_EQ(text.size(), 32770u);
  std::string packed = text;
  ASSERT_EQ(packLargeText(packed, type, before, before64), 0);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(before, 32770);
  EXPECT_LT(packed.size(), text.size());

  struct Case {
    int32_t beforeCompress;
    int32_t result;
  };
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
  Json::Value untouched(7);
  EXPECT_EQ(unpackLargeText(untouched, "anything", 0, 2, 0, 0), 0);
  EXPECT_EQ(untouched.asInt(), 7);
}

TEST(PackedJson, HeadersThatLieDoNotSizeTheBuffers) {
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
  EXPECT_EQ(unpackLargeText(v, "AAAA", 0, 1, 100, 3), -5);
}

TEST(Base64, EncodeAndDecode) {
  EXPECT_EQ(base64Encode("", 0), "");
  EXPECT_EQ(base64Encode("a", 1), "YQ==");
  EXPECT_EQ(base64Encode("ab", 2), "YWI=");
  EXPECT_EQ(base64Encode("abc", 3), "YWJj");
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
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(base64Decode(c.text, out), c.result) << c.text;
    if (c.result > 0) {
      EXPECT_EQ(std::string(out, static_cast<size_t>(c.result)), c.bytes) << c.text;
    } else {
      EXPECT_EQ(out[0], 'Z') << c.text;
      EXPECT_EQ(base64DecodeToString(c.text), "") << c.text;
    }
  }
}
