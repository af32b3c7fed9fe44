// The body kinds declared as layout data: placeholder forms, web posts,
// attached-data and size-and-XML bodies, and the knobs they share (URL style,
// Content-Type, trailing "&", refusing a cut pair, the completeness checks),
// with the decode-error hook, the credential redaction, the pugixml layer and
// the little-endian records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/protocol/framework/CFL_Table.h"
#include "platform/protocol/framework/LeRecord.h"
#include "platform/protocol/framework/PugiText.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;

// Builds the string from pointer and length, so a NUL in the body does not end the copy. It reads
// what the last encode left in the PDU part, so encode has to run first.
std::string messageStreamOf(CFLMessage& m) {
  HTTPCommon& p = m.pdu();
  return std::string(p.getStream(), static_cast<size_t>(p.getStreamLength()));
}

// Puts a PDU together by hand for the decoding tests. A negative contentLength means the real size
// of the body; a larger number than the body holds, such as 100 with 50 bytes, gives a PDU whose
// body looks cut short.
std::string pdu(const std::string& startLine, const std::string& body, int32_t contentLength = -1) {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return startLine + "\r\nContent-Length: " + std::to_string(contentLength) +
         "\r\nCFL_Asynch:operation=cuHeartbeat&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// A form request with a knob per test.
class KnobRequest : public CFLTableRequest {
 public:
  // Opcode 43 is cuHeartbeat, which is why that name ends the URLs the form test expects.
  explicit KnobRequest(const CFLBodyLayout& layout) : CFLTableRequest(43, layout) {}
  uint32_t id = 0;
  char name[300] = {};
  char userpsw[16] = {};
};
// Table order is wire order: id 5 and name "ab" serialise as id=5&name=ab.
const CFLField kKnobFields[] = {
    CFL_FIELD(KnobRequest, id, "id"),
    CFL_FIELD(KnobRequest, name, "name"),
};
// CFL_SECRET has the field's bytes zeroed when the message is destroyed, which
// CredentialsAreRedactedAndWiped checks.
const CFLField kSecretFields[] = {
    CFL_FIELD(KnobRequest, id, "id"),
    CFL_FIELD(KnobRequest, userpsw, "userpsw", CFL_SECRET),
};

class KnobResponse : public CFLTableResponse {
 public:
  explicit KnobResponse(const CFLBodyLayout& layout) : CFLTableResponse(43, layout) {}
  // Sixteen bytes hold at most 15 characters and the NUL, so a longer reply is cut there.
  char result[16] = {};
};
const CFLField kResultFields[] = {CFL_FIELD(KnobResponse, result, "result")};

// An attached-data request whose payload sits between its pairs.
class AttachedRequest : public CFLAttachedDataRequest {
 public:
  AttachedRequest(const CFLAttachedLayout& attached) : CFLAttachedDataRequest(86, kLayout, attached) {}
  static const CFLBodyLayout kLayout;
  uint32_t type = 0;
  char name[64] = {};
  double Radius = 0;
};
const CFLBodyLayout AttachedRequest::kLayout = attachedDataBody();
// count is not declared in AttachedRequest: it is the base class's member, filled by setData. Both
// layouts below place the payload after it, so the length is on the wire before the bytes it
// measures.
const CFLField kAttachedPairs[] = {
    CFL_FIELD(AttachedRequest, type, "type"),
    CFL_FIELD(AttachedRequest, count, "count"),
    CFL_FIELD(AttachedRequest, Radius, "Radius"),
    CFL_FIELD(AttachedRequest, name, "name"),
};
// The number is how many pairs go before data=. With 4 the payload comes last; with 2 it follows
// type and count, and Radius and name come after it.
const CFLAttachedLayout kDataLast{kAttachedPairs, 4};
const CFLAttachedLayout kDataInside{kAttachedPairs, 2};

class SizeXmlReply : public CFLSizeXmlResponse {
 public:
  SizeXmlReply() : CFLSizeXmlResponse(1010, kLayout) {}
  static const CFLBodyLayout kLayout;
};
const CFLBodyLayout SizeXmlReply::kLayout = sizeXmlBody();

std::vector<std::string> gReported;
// Stores a copy of the line, so the pointer need not stay good after the call. The list is a
// global because the callback is handed nothing but the text.
void captureReport(const char* line) { gReported.emplace_back(line); }

}  // namespace

TEST(BodyKinds, FormKnobsShapeTheWire) {
  struct Case {
    const char* what;
    CFLBodyLayout layout;
    const char* body;
    const char* head;  // start of the serialised PDU
    // A null pointer here means the header must be absent altogether.
    const char* contentType;
  };
  CFLBodyLayout json = formBody(kKnobFields, 128, 128);
  json.contentType = HTTP_CONTENT_JSON;
  CFLBodyLayout none = formBody(kKnobFields, 128, 128);
  none.contentType = HTTP_CONTENT_NONE;
  // Without a URL the start line keeps the spaces on both sides of the missing target, hence the
  // double space the last case expects.
  none.url = CFLUrlStyle::None;
  const Case cases[] = {
      {"plain form", formBody(kKnobFields, 128, 128), "id=5&name=ab", "POST http://h:9/cuHeartbeat HTTP/1.1",
       "Content-Type: application/octet-stream"},
      {"trailing &", formBody(kKnobFields, 128, 128, CFL_BODY_TRAILING_AMP), "id=5&name=ab&",
       "POST http://h:9/cuHeartbeat HTTP/1.1", "Content-Type: application/octet-stream"},
      {"json, standard URL", json, "id=5&name=ab", "POST http://h:9/cuHeartbeat HTTP/1.1",
       "Content-Type: application/json"},
      {"no URL, no type", none, "id=5&name=ab", "POST  HTTP/1.1", nullptr},
  };
  for (const Case& c : cases) {
    KnobRequest m(c.layout);
    std::strcpy(m.host, "h");
    m.port = 9;
    m.id = 5;
    std::strcpy(m.name, "ab");
    ASSERT_EQ(m.encode(), 0) << c.what;
    EXPECT_EQ(bodyOf(m), c.body) << c.what;
    std::string wire = messageStreamOf(m);
    // rfind with position 0 can match only at the very start, so this is a starts-with check.
    EXPECT_EQ(wire.rfind(c.head, 0), 0u) << c.what << "\n" << wire;
    if (c.contentType) {
      EXPECT_NE(wire.find(c.contentType), std::string::npos) << c.what;
    } else {
      EXPECT_EQ(wire.find("Content-Type"), std::string::npos) << c.what;
    }
    // A second encode writes the same body, not a doubled one.
    ASSERT_EQ(m.encode(), 0);
    EXPECT_EQ(bodyOf(m), c.body) << c.what;
  }
}

// Both layouts use the limit 16, and name=0123456789, 15 characters long, still gets through. The
// 12-digit name would need 17: formBody drops the last two digits and encode still returns 0,
// while checkedForm makes encode return -1.
TEST(BodyKinds, RefuseCutKeepsEveryAmpersand) {
  static const CFLBodyLayout cutting = formBody(kKnobFields, 16, 16);
  static const CFLBodyLayout refusing = checkedForm(kKnobFields, 16, 16);
  KnobRequest cut(cutting);
  KnobRequest refuse(refusing);
  for (KnobRequest* m : {&cut, &refuse}) std::strcpy(m->name, "0123456789ab");
  ASSERT_EQ(cut.encode(), 0);
  EXPECT_EQ(bodyOf(cut), "id=0&name=0123456789");  // the piece lost its tail
  EXPECT_EQ(refuse.encode(), -1);
  // The refusal does not stick to the message: once the name fits, the same object encodes.
  std::strcpy(refuse.name, "0123456789");
  ASSERT_EQ(refuse.encode(), 0);
  EXPECT_EQ(bodyOf(refuse), "id=0&name=0123456789");
}

TEST(BodyKinds, PlaceholderFormCarriesTheUselessText) {
  static const CFLBodyLayout layout = placeholderFormBody();
  KnobRequest m(layout);
  ASSERT_EQ(m.encode(), 0);
  EXPECT_EQ(bodyOf(m), "useless=");
  std::strcpy(m.useless, "ab");
  ASSERT_EQ(m.encode(), 0);
  EXPECT_EQ(bodyOf(m), "useless=ab");

  // Each message starts with "q" in the field, so a value left alone can be told from one that was
  // written. " xyzw " loses its leading space and keeps three characters; other=1 names a
  // different key, so "q" stays.
  const struct {
    const char* body;
    const char* useless;
  } reads[] = {{"useless= xyzw ", "xyz"}, {"useless=", ""}, {"other=1", "q"}};
  for (const auto& r : reads) {
    KnobRequest in(layout);
    std::strcpy(in.useless, "q");
    std::string bytes = pdu("POST http://h:1/x HTTP/1.1", r.body);
    EXPECT_EQ(decodeText(in, bytes), static_cast<int32_t>(bytes.size())) << r.body;
    EXPECT_STREQ(in.useless, r.useless) << r.body;
  }
}

TEST(BodyKinds, WebPostWritesPathTypeAndPairs) {
  static const CFLBodyLayout coded = webPostBody("/admin/cascade_deleteOrg.action", kKnobFields);
  static const CFLBodyLayout bare = webPostBody("/admin/cascade_linkedResource.action");
  KnobRequest c(coded);
  // The host text carries its own port and the port member is not set, so the URL shows the port
  // once.
  std::strcpy(c.host, "10.0.0.1:8080");
  c.id = 3;
  std::strcpy(c.name, "001");
  ASSERT_EQ(c.encode(), 0);
  std::string wire = messageStreamOf(c);
  EXPECT_EQ(wire.rfind("POST http://10.0.0.1:8080/admin/cascade_deleteOrg.action HTTP/1.1\r\n", 0), 0u) << wire;
  EXPECT_NE(wire.find("Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n"), std::string::npos);
  EXPECT_EQ(bodyOf(c), "id=3&name=001");

  KnobRequest b(bare);
  const char form[] = "a=1&b=2";
  // This layout has no field table, so the caller supplies the body before encode, which sends it
  // as it stands. sizeof counts the NUL of the literal, hence the - 1.
  b.pdu().setBody(form, sizeof form - 1);
  ASSERT_EQ(b.encode(), 0);
  EXPECT_EQ(std::string(b.URL), "http:///admin/cascade_linkedResource.action");
  EXPECT_EQ(bodyOf(b), "a=1&b=2");

  // On a response this kind puts the whole body into the one field, with no name= to look for. The
  // 20-character reply ends up as its first 15.
  static const CFLBodyLayout reply = webPostBody("", kResultFields);
  const struct {
    const char* body;
    const char* result;
  } replies[] = {{"", ""}, {"success", "success"}, {"0123456789abcdefghij", "0123456789abcde"}};
  for (const auto& r : replies) {
    KnobResponse m(reply);
    std::string bytes = pdu("HTTP/1.1 200 OK", r.body);
    EXPECT_EQ(decodeText(m, bytes), static_cast<int32_t>(bytes.size())) << r.body;
    EXPECT_STREQ(m.result, r.result);
  }
}

// The same shortfall gets a different answer from each layout. With 100 bytes stated and 50 held,
// the default form and ShortBodyMalformed return -1, while the raw default and ShortBody return
// -2. With 8192 held of 9000, both raw layouts accept what is there, but the default form still
// returns -1.
TEST(BodyKinds, CompletenessChecksByKind) {
  static const CFLBodyLayout form = formBody(kKnobFields, 128, 128);
  static const CFLBodyLayout raw = rawBody();
  CFLBodyLayout malformed = rawBody();
  malformed.completeness = CFLCompleteness::ShortBodyMalformed;
  CFLBodyLayout waiting = formBody(kKnobFields, 128, 128);
  waiting.completeness = CFLCompleteness::ShortBody;
  struct Case {
    const char* what;
    const CFLBodyLayout* layout;
    int32_t contentLength;
    size_t held;
    int32_t result;  // 1: the bytes offered
  };
  const Case cases[] = {
      {"whole, 100 of 50", &form, 100, 50, -1},         {"whole, complete", &form, 10, 10, 1},
      {"short, 100 of 50", &raw, 100, 50, -2},          {"short, 9000 of 8192", &raw, 9000, 8192, 1},
      {"malformed, 100 of 50", &malformed, 100, 50, -1}, {"malformed, 9000 of 8192", &malformed, 9000, 8192, 1},
      {"form waiting, 100 of 50", &waiting, 100, 50, -2},
      // Never whole: the stream reassembler skips it and reports it once.
      {"whole, 9000 of 8192", &form, 9000, 8192, -1},
  };
  for (const Case& c : cases) {
    KnobRequest m(*c.layout);
    std::string bytes = pdu("POST http://h:1/x HTTP/1.1", std::string(c.held, 'a'), c.contentLength);
    // Success is the size of the whole PDU, start line and headers included, so it has to be
    // worked out for each case.
    int32_t want = c.result == 1 ? static_cast<int32_t>(bytes.size()) : c.result;
    EXPECT_EQ(decodeText(m, bytes), want) << c.what;
  }
}

TEST(BodyKinds, DecodeErrorsGoThroughTheHook) {
  static const CFLBodyLayout reply = elementXmlBody(kResultFields);
  CFLDecodeErrorHook old = setDecodeErrorHook(&captureReport);
  gReported.clear();
  KnobResponse m(reply);
  EXPECT_EQ(decodeText(m, pdu("HTTP/1.1 200 OK", "<body><result>")), -1);
  // The old hook goes back before the ASSERT below, which leaves the test on failure and would
  // otherwise keep captureReport installed for later tests.
  setDecodeErrorHook(old);
  // ASSERT rather than EXPECT, because the next line indexes the first element.
  ASSERT_EQ(gReported.size(), 1u);
  EXPECT_EQ(gReported[0].rfind("Error in : ", 0), 0u) << gReported[0];
}

TEST(BodyKinds, AttachedDataSplicesThePayloadByLength) {
  AttachedRequest last(kDataLast);
  last.type = 2;
  std::strcpy(last.name, "N");
  ASSERT_EQ(last.buildBody(), 0);
  EXPECT_EQ(std::string(last.getBody(), static_cast<size_t>(last.getBodyLength())),
            "type=2&count=0&Radius=0.000000&name=N&data=");

  const char payload[] = {'x', '\0', 'z'};  // a NUL inside travels too
  last.setData(payload, 3);
  ASSERT_EQ(last.buildBody(), 0);
  // The text up to data= is 43 characters, and 3 payload bytes make 46. The length must be given:
  // a string built from the literal alone would stop at the NUL.
  EXPECT_EQ(std::string(last.getBody(), static_cast<size_t>(last.getBodyLength())),
            std::string("type=2&count=3&Radius=0.000000&name=N&data=x\0z", 46));

  AttachedRequest inside(kDataInside);
  inside.setData("xyz", 3);
  ASSERT_EQ(inside.buildBody(), 0);
  EXPECT_EQ(std::string(inside.getBody()), "type=0&count=3&data=xyz&Radius=0.000000&name=");

  // An & inside a value would read back as the start of another pair, so buildBody refuses the
  // message.
  std::strcpy(inside.name, "a&b");
  EXPECT_EQ(inside.buildBody(), -1);
  // Dropping the payload also resets count, so the two agree. Setting count by hand afterwards
  // breaks that agreement, and buildBody returns -1.
  inside.setData(nullptr, 0);
  EXPECT_EQ(inside.count, 0u);
  inside.count = 4;  // a length without bytes
  std::strcpy(inside.name, "");
  EXPECT_EQ(inside.buildBody(), -1);
}

// getDataLength gives the stated size, limited to the bytes held, while getData gives everything
// after xml=, later & signs included and entities left undecoded. So size=2&xml=abc yields length
// 2 but the text abc.
TEST(BodyKinds, SizeXmlTakesTheDocumentWhole) {
  const struct {
    const char* body;
    uint32_t size;
    const char* xml;
  } cases[] = {
      {"size=3&xml=abc", 3, "abc"},
      {"size=2&xml=abc", 2, "abc"},
      {"size=9&xml=<a>x&amp;y</a>&more", 9, "<a>x&amp;y</a>&more"},
      {"", 0, ""},
      {"size = 4 & xml= <b/>", 4, "<b/>"},
      {"size=4294967295&xml=abc", 3, "abc"},  // a length never passes the bytes held
      {"size=5", 0, ""},
      {"xml=abc", 0, "abc"},  // nothing stated: nothing kept from the body before
  };
  // One reply parses all the bodies in turn beside a new one per case, so a length carried over
  // from the previous body would show up as a difference.
  SizeXmlReply reused;
  for (const auto& c : cases) {
    SizeXmlReply m;
    ASSERT_EQ(m.parseBody(c.body, static_cast<int32_t>(std::strlen(c.body))), 0) << c.body;
    EXPECT_EQ(m.getDataLength(), c.size) << c.body;
    EXPECT_STREQ(m.getData(), c.xml) << c.body;
    ASSERT_EQ(reused.parseBody(c.body, static_cast<int32_t>(std::strlen(c.body))), 0) << c.body;
    EXPECT_EQ(reused.getDataLength(), c.size) << c.body;
  }
  SizeXmlReply m;
  EXPECT_EQ(m.parseBody(nullptr, 4), -1);
}

TEST(BodyKinds, CredentialsAreRedactedAndWiped) {
  // The value becomes three stars whatever its length, so the output does not tell how long it
  // was. Keys and the other pairs stay as they are.
  EXPECT_EQ(redactFormText("id=1&userpsw=secret&password=x&name=a"), "id=1&userpsw=***&password=***&name=a");
  EXPECT_EQ(redactFormText("_userPsw=q"), "_userPsw=***");
  EXPECT_TRUE(isSecretKey("userpsw"));
  EXPECT_FALSE(isSecretKey("username"));

  static const CFLBodyLayout layout = formBody(kSecretFields, 128, 128);
  // The message is built in the test's own storage and ended by an explicit destructor call, so
  // its bytes can still be looked at; delete would give the memory back. alignas makes the array
  // fit to hold a KnobRequest.
  alignas(KnobRequest) unsigned char storage[sizeof(KnobRequest)];
  auto* m = new (storage) KnobRequest(layout);
  std::strcpy(m->userpsw, "hunter2");
  char* field = m->userpsw;
  m->~KnobRequest();
  EXPECT_EQ(std::string(field, 7), std::string(7, '\0'));
}

TEST(BodyKinds, PugiDocumentsPrintWithTabsAndRefuseToBeCut) {
  pugi::xml_document doc;
  prependXmlDeclaration(doc);
  pugi::xml_node list = doc.append_child("DevStatus");
  list.append_child("DevStatus").append_attribute("devId") = "a";
  doc.append_child("second");
  std::string text = printPugiDocument(doc);
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DevStatus>\n\t<DevStatus devId=\"a\" />\n</DevStatus>\n"
            "<second />\n");
  // Sixteen bytes cannot hold this document. The call returns -1 and leaves an empty string, not
  // the first 15 characters.
  char small[16];
  EXPECT_EQ(printPugiDocument(doc, small, sizeof small), -1);
  EXPECT_STREQ(small, "");
  // The buffer needs one byte more than the text for the NUL, which the returned count leaves out.
  std::vector<char> big(text.size() + 1);
  EXPECT_EQ(printPugiDocument(doc, big.data(), static_cast<int32_t>(big.size())), static_cast<int32_t>(text.size()));

  pugi::xml_document back;
  ASSERT_TRUE(parsePugiDocument(back, text.data(), text.size()));
  EXPECT_STREQ(back.child("DevStatus").child("DevStatus").attribute("devId").value(), "a");
  EXPECT_TRUE(back.child("second"));
  // The element b is still open when a closes, so the parse fails.
  EXPECT_FALSE(parsePugiDocument(back, "<a><b></a>", 10));
}

TEST(BodyKinds, LittleEndianRecordsByExplicitWidths) {
  std::string bytes;
  CFLRecordWriter w(bytes);
  w.u8(0x12);
  w.u16(0x3456);
  w.u32(0x789abcdeu);
  w.i32(-2);
  w.u64(0x0102030405060708ull);
  w.text("gate", 8);
  // The widths add up without padding: 1 + 2 + 4 + 4 + 8 + 8 = 27. The 16-bit value therefore
  // starts at offset 1 and the 32-bit one at offset 3, and "gate" takes its full 8 bytes.
  ASSERT_EQ(bytes.size(), 27u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0x56u);  // low byte first
  EXPECT_EQ(static_cast<unsigned char>(bytes[3]), 0xdeu);

  CFLRecordReader r(bytes.data(), bytes.size());
  EXPECT_EQ(r.u8(), 0x12u);
  EXPECT_EQ(r.u16(), 0x3456u);
  EXPECT_EQ(r.u32(), 0x789abcdeu);
  EXPECT_EQ(r.i32(), -2);
  EXPECT_EQ(r.u64(), 0x0102030405060708ull);
  char name[4];
  // The reader steps over the whole 8-byte field although only three characters and the NUL fit,
  // which is why nothing remains below.
  r.text(name, sizeof name, 8);  // cut to the capacity
  EXPECT_STREQ(name, "gat");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
  EXPECT_EQ(r.u32(), 0u);  // past the end: sticky failure
  EXPECT_FALSE(r.ok());
}
