// One case table per body family: what a class of the family writes, and what
// it reads back from received PDUs (including the short and malformed ones).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "SampleMessages.h"
#include "platform/protocol/framework/CFL_Table.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;
using namespace sample;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;

std::string response(const std::string& body, int32_t contentLength = -1, const char* operation = "cuHeartbeat") {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(contentLength) +
         "\r\nCFL_Asynch:operation=" + operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

std::string request(const std::string& body, int32_t contentLength = -1) {
  if (contentLength < 0) contentLength = static_cast<int32_t>(body.size());
  return "POST http://h:1/cuHeartbeat HTTP/1.1\r\nContent-Length: " + std::to_string(contentLength) +
         "\r\nCFL_Asynch:operation=cuHeartbeat&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

}  // namespace

TEST(FormFamily, Encode) {
  HeartbeatRequest h;
  ASSERT_EQ(h.encode(), 0);
  EXPECT_EQ(bodyOf(h), "id=0&expires=0");
  EXPECT_EQ(h.contentTypeCode, HTTP_CONTENT_OCTET_STREAM);
  EXPECT_STREQ(h.URL, "http://:0/cuHeartbeat");

  struct Case {
    const char* what;
    void (*arrange)(LogoutRequest&);
    int32_t result;
    const char* body;
  };
  const Case cases[] = {
      {"defaults", [](LogoutRequest&) {}, 0, "id=0&name=&small=0&big=0"},
      {"signed and 64-bit", [](LogoutRequest& m) {
         m.small = -3;
         m.big = -9000000000LL;
       }, 0, "id=0&name=&small=-3&big=-9000000000"},
      // Piece buffers of 16 bytes cut the piece (separator included).
      {"piece cut", [](LogoutRequest& m) { m.id = 4000000000u; std::strcpy(m.name, "abcdefg"); }, 0,
       "id=4000000000&name=abcdefg&small=0&big=0"},
      {"refuses &", [](LogoutRequest& m) { std::strcpy(m.name, "a&b=1"); }, -1, nullptr},
      {"refuses =", [](LogoutRequest& m) { std::strcpy(m.name, "a=b"); }, -1, nullptr},
      {"refuses CR LF", [](LogoutRequest& m) { std::strcpy(m.name, "a\r\nb"); }, -1, nullptr},
  };
  for (const Case& c : cases) {
    LogoutRequest m;
    c.arrange(m);
    EXPECT_EQ(m.encode(), c.result) << c.what;
    if (c.body) {
      EXPECT_EQ(bodyOf(m), c.body) << c.what;
    }
  }
}

TEST(FormFamily, PieceBuffersCutLongPieces) {
  LogoutRequest m;
  m.big = 1234567890123456789LL;  // "big=1234567890123456789" is 23 characters: cut to 15
  ASSERT_EQ(m.encode(), 0);
  EXPECT_EQ(bodyOf(m), "id=0&name=&small=0&big=12345678901");
}

TEST(FormFamily, Decode) {
  struct Case {
    const char* what;
    std::string bytes;
    bool ok;
    uint32_t id;
    uint32_t expires;
  };
  const std::string both = "id=5&expires=7";
  std::string manyUnknown;
  for (int i = 0; i < 300; ++i) manyUnknown += "k" + std::to_string(i) + "=" + std::to_string(i) + "&";
  const Case cases[] = {
      {"plain", request(both), true, 5, 7},
      {"blanks trimmed", request(" id = 5 &\texpires= 7 "), true, 5, 7},
      {"later key wins", request("id=1&id=2"), true, 2, 0},
      {"empty piece ends the walk", request("id=5&&expires=3"), true, 5, 0},
      {"unknown keys ignored", request("x=1&expires=4"), true, 0, 4},
      // Keys that name no field do not hide the fields that come after them,
      // in any order, nor do keys that only look like a field's.
      {"fields among unknown keys", request("a=1&zz=2&expires=8&long_unknown_key=3&id=6&e=4"), true, 6, 8},
      {"key like a field's ignored", request("q=1&ie=3&expiree=2&id=5"), true, 5, 0},
      {"fields after many unknown keys", request(manyUnknown + "expires=9&id=3"), true, 3, 9},
      {"unknown keys between repeats", request("id=1&k=0&id=2&expires=1&j=0&expires=6"), true, 2, 6},
      {"negative wraps", request("id=-1"), true, 4294967295u, 0},
      {"nine digits", request("id=123456789&expires=000000042"), true, 123456789u, 42},
      // A received request reads its numbers by the family's published rule
      // (a reply's by the reading rule: ReadingRule below).
      {"ten digits wrap to the field", request("id=4294967297"), true, 1, 0},
      {"number read to its first non-digit", request("id=12ab&expires=+7"), true, 12, 7},
      {"short body", request("id=5", 10), false, 0, 0},
      {"body beyond the buffer", request(std::string(100, 'a'), 9000), false, 0, 0},
  };
  for (const Case& c : cases) {
    HeartbeatRequest m;
    int32_t r = decodeText(m, c.bytes);
    if (c.ok) {
      EXPECT_EQ(r, static_cast<int32_t>(c.bytes.size())) << c.what;
      EXPECT_EQ(m.id, c.id) << c.what;
      EXPECT_EQ(m.expires, c.expires) << c.what;
      EXPECT_EQ(m.sequence, 9u) << c.what;
    } else {
      EXPECT_EQ(r, -1) << c.what;
    }
  }
  LogoutRequest m;
  ASSERT_GT(decodeText(m, request("name=abcdefghijk&big=-5&small=70000")), 0);
  EXPECT_STREQ(m.name, "abcdefg");
  EXPECT_EQ(m.big, -5);
  EXPECT_EQ(m.small, static_cast<int16_t>(70000));
}

TEST(KeyValueFamily, EncodeAndDecode) {
  LoginRequest m;
  ASSERT_EQ(m.encode(), 0);
  EXPECT_EQ(bodyOf(m), "id=0&username=&password=&auth=0&realm=duv&nonce=&stamp=0");
  std::strcpy(m.password, "p&ss");
  EXPECT_EQ(m.encode(), -1);

  LoginRequest back;
  ASSERT_GT(decodeText(back, request("id=7&username= u &k=a=b&auth=-2&stamp=99999999999")), 0);
  EXPECT_EQ(back.id, 7u);
  EXPECT_STREQ(back.username, " u ");  // no trimming
  EXPECT_EQ(back.auth, -2);
  EXPECT_EQ(back.realm, "");           // absent key empties the default
  EXPECT_EQ(back.stamp, 99999999999LL);
}

TEST(KeyValueFamily, PairsSplitAtTheirLastEqualsAndTheLastPairWins) {
  struct Case {
    const char* body;
    uint32_t id;
    const char* username;
    const char* nonce;
  };
  const Case cases[] = {
      {"id=1&id=2", 2, "", ""},                       // a later pair of a key wins
      {"username=a=b&nonce=n", 0, "", "n"},           // the key is "username=a": no field
      {"nonce==x&id=3", 3, "", ""},                   // the key is "nonce=": no field
      {" id=4&username=u", 0, "u", ""},               // keys are not trimmed
      {"&&id=5&&nonce= z&", 5, "", " z"},             // empty pairs are skipped
      {"id&username=v&nonce", 0, "v", ""},            // pairs without "=" are skipped
      {"username=w&username=", 0, "", ""},            // an empty last pair empties the field
  };
  for (const Case& c : cases) {
    LoginRequest back;
    back.id = 77;
    back.realm = "set";
    ASSERT_GT(decodeText(back, request(c.body)), 0) << c.body;
    EXPECT_EQ(back.id, c.id) << c.body;
    EXPECT_STREQ(back.username, c.username) << c.body;
    EXPECT_EQ(back.nonce, c.nonce) << c.body;
    EXPECT_EQ(back.realm, "") << c.body;  // every field is assigned, absent ones emptied
  }
}

TEST(ElementXmlFamily, EncodeAndDecode) {
  HeartbeatReply m;
  m.time = 5;
  m.expires = 30;
  ASSERT_EQ(m.encode(), 0);
  EXPECT_EQ(bodyOf(m),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>\n  <unit>0</unit>\n  <time>5</time>\n"
            "  <expires>30</expires>\n</body>\n");
  EXPECT_EQ(m.contentTypeCode, HTTP_CONTENT_TEXT_XML);

  struct Case {
    const char* what;
    std::string body;
    int32_t result;  // 1: bytes consumed
    uint32_t unit, time, expires;
  };
  const Case cases[] = {
      {"all there", "<body><unit>1</unit><time>2</time><expires>3</expires></body>", 1, 1, 2, 3},
      {"missing required stops", "<body><unit>1</unit><time>2</time></body>", -1, 1, 2, 0},
      {"empty number element does not read", "<body><unit>1</unit><time/><expires>3</expires></body>", -1, 1, 0, 0},
      {"number element that is no number", "<body><unit>1</unit><time>2x</time><expires>3</expires></body>", -1, 1,
       0, 0},
      {"printed unsigned reads back", "<body><unit>4294967295</unit><time>2</time><expires>3</expires></body>", 1,
       4294967295u, 2, 3},
      {"not xml", "garbage<", -1, 0, 0, 0},
      {"no body root", "<other/>", -1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    HeartbeatReply r;
    std::string bytes = response(c.body);
    int32_t got = decodeText(r, bytes);
    EXPECT_EQ(got, c.result == 1 ? static_cast<int32_t>(bytes.size()) : c.result) << c.what;
    EXPECT_EQ(r.unit, c.unit) << c.what;
    EXPECT_EQ(r.time, c.time) << c.what;
    EXPECT_EQ(r.expires, c.expires) << c.what;
  }
}

// A refusal reaches its receiver whatever its body holds (often nothing): a
// body that does not read leaves the fields, and the reply is taken whole.
// A success with the same body is still malformed.
TEST(ElementXmlFamily, RefusalWithAnUnreadableBodyIsTakenWhole) {
  struct Case {
    const char* what;
    const char* status;
    std::string body;
    int32_t result;  // 1: bytes consumed
    uint32_t unit;
  };
  const Case cases[] = {
      {"refusal without a body", "524 Locked", "", 1, 0},
      {"refusal missing a required element", "421 Busy", "<body><unit>4</unit></body>", 1, 4},
      {"refusal that is not xml", "500 Error", "garbage<", 1, 0},
      {"success missing a required element", "200 OK", "<body><unit>4</unit></body>", -1, 4},
  };
  for (const Case& c : cases) {
    HeartbeatReply r;
    std::string bytes = response(c.body);
    bytes.replace(bytes.find("200 OK"), 6, c.status);
    const int32_t got = decodeText(r, bytes);
    EXPECT_EQ(got, c.result == 1 ? static_cast<int32_t>(bytes.size()) : c.result) << c.what;
    EXPECT_EQ(r.unit, c.unit) << c.what;
  }
}

TEST(HelperXmlFamily, EncodeAndDecode) {
  LoginReply m;
  m.id = 12;
  std::strcpy(m.sessionkey, "k");
  m.webAddrs = "a:1|b:2";
  ASSERT_EQ(m.encode(), 0);
  EXPECT_EQ(bodyOf(m),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body>\n\t<sessionkey>k</sessionkey>\n\t<id>12</id>\n"
            "\t<isLeader>-1</isLeader>\n\t<webAddrs>a:1|b:2</webAddrs>\n</body>\n");

  LoginReply back;
  std::string bytes = response("<body><sessionkey>" + std::string(20, 'k') + "</sessionkey><id>5</id></body>", -1,
                               "cuLogin");
  ASSERT_EQ(decodeText(back, bytes), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(std::string(back.sessionkey), std::string(15, 'k'));
  EXPECT_EQ(back.id, 5u);
  EXPECT_EQ(back.isLeader, 0);  // every field assigned

  // A body that is no XML document does not read; an empty one is a
  // document without elements.
  LoginReply junk;
  bytes = response("not xml at all", -1, "cuLogin");
  EXPECT_EQ(decodeText(junk, bytes), -1);
  LoginReply empty;
  empty.id = 9;
  bytes = response("", -1, "cuLogin");
  EXPECT_EQ(decodeText(empty, bytes), static_cast<int32_t>(bytes.size()));
  EXPECT_EQ(empty.id, 0u);  // every field assigned
}

TEST(EmptyXmlFamily, EncodeAndDecode) {
  LogoutReply m;
  ASSERT_EQ(m.encode(), 0);
  EXPECT_EQ(bodyOf(m), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>\n  <useless></useless>\n</body>\n");

  struct Case {
    const char* what;
    bool required;
    std::string bytes;
    int32_t result;  // 1: consumed
    const char* useless;
  };
  const Case cases[] = {
      {"text cut to three", false, response("<body><useless>abcdef</useless></body>"), 1, "abc"},
      {"optional absent", false, response("<body/>"), 1, ""},
      {"required absent", true, response("<body/>"), -1, ""},
      {"short body fails", false, response("<body/>", 50), -1, ""},
      {"short body waits", true, response("<body/>", 50), -2, ""},
      {"not xml", false, response("<<<"), -1, ""},
  };
  for (const Case& c : cases) {
    LogoutReply optional;
    ReportReply required;
    CFLMessage& r = c.required ? static_cast<CFLMessage&>(required) : static_cast<CFLMessage&>(optional);
    int32_t got = decodeText(r, c.bytes);
    EXPECT_EQ(got, c.result == 1 ? static_cast<int32_t>(c.bytes.size()) : c.result) << c.what;
    EXPECT_STREQ(r.useless, c.useless) << c.what;
  }
}

TEST(RawFamily, EncodeAndDecode) {
  TreeRequest q;
  std::strcpy(q.host, "srv");
  q.port = 5;
  q.setBody("<tree/>", 7);
  ASSERT_EQ(q.encode(), 0);
  EXPECT_STREQ(q.URL, "http://srv:5/cuGetDevTreeEx");
  EXPECT_EQ(q.contentTypeCode, HTTP_CONTENT_OCTET_STREAM);
  EXPECT_EQ(bodyOf(q), "<tree/>");

  TreeReply r;
  std::string part = response(std::string(60, 'x'), 100);
  EXPECT_EQ(decodeText(r, part), -2);
  TreeReply big;
  std::string head = response("", 10000);
  std::string bytes = head + std::string(100, 'y');
  EXPECT_EQ(decodeText(big, bytes), static_cast<int32_t>(bytes.size()));
}

// A table class whose rows reach members of its own, of the message base and
// of the PDU part (the second base, away from the start of the object).
#define PROBE_REPLY_FIELDS(F, B, C)                 \
  B(C, useless, "useless", 0)                       \
  F(C, uint16_t, port, 0, "port", 0)                \
  B(C, statusCode, "status", 0)                     \
  F(C, std::string, name, "", "name", 0)            \
  F(C, CFLText<32>, note, {}, "note", 0)
namespace {
CFL_TABLE_CLASS(ProbeReply, CFLTableResponse, PROBE_REPLY_FIELDS)
CFL_TABLE_FIELDS(ProbeReply, PROBE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(ProbeReply, CFLTableResponse, 43, formBody(kProbeReplyFields, 128, 128))
}  // namespace

TEST(FieldRows, AddressTheMembersOfTheirClass) {
  ProbeReply probe;
  LoginRequest login;
  HeartbeatReply heartbeat;
  struct Case {
    CFLMessage* message;
    std::span<const CFLField> rows;
    const char* key;
    const void* member;
  };
  const Case cases[] = {
      {&probe, kProbeReplyFields, "useless", probe.useless},
      {&probe, kProbeReplyFields, "port", &probe.port},
      {&probe, kProbeReplyFields, "status", &probe.statusCode},
      {&probe, kProbeReplyFields, "name", &probe.name},
      {&probe, kProbeReplyFields, "note", probe.note},
      {&login, login.bodyLayout().fields, "username", login.username},
      {&login, login.bodyLayout().fields, "realm", &login.realm},
      {&login, login.bodyLayout().fields, "stamp", &login.stamp},
      {&heartbeat, heartbeat.bodyLayout().fields, "unit", &heartbeat.unit},  // the class's own, not the header's
  };
  for (const Case& c : cases) {
    const CFLField* row = nullptr;
    for (const CFLField& f : c.rows) {
      if (std::strcmp(f.key, c.key) == 0) row = &f;
    }
    ASSERT_NE(row, nullptr) << c.key;
    EXPECT_EQ(row->ref(*c.message), c.member) << c.key;
  }
  // And a value set through a row reads back through the member.
  probe.statusCode = 0;
  setFieldFromText(probe, kProbeReplyFields[2], "404", CFLBodyFamily::Form);
  EXPECT_EQ(probe.statusCode, 404);
}

// One reading rule for every family that reads fields: a class with a
// required number ("count"), an optional narrow number ("small"), an
// optional fraction ("ratio") and an optional text ("name"), declared once
// per family, reads the same bodies the same way. A number that is there
// must read as its field's type; a required field must be there; anything
// else makes the reply unreadable (-1), never a 0 read on. A refusal is taken
// whole whatever its body holds.
#define RULE_PROBE_FIELDS(F, B, C)                    \
  F(C, int32_t, count, -7, "count", CFL_REQUIRED)     \
  F(C, uint8_t, small, 3, "small", 0)                 \
  F(C, float, ratio, 0, "ratio", 0)                   \
  F(C, CFLText<16>, name, {}, "name", 0)
#define RULE_LOOSE_FIELDS(F, B, C)                    \
  F(C, int32_t, count, -7, "count", 0)                \
  F(C, CFLText<16>, name, {}, "name", 0)
namespace {
// One reply class of a field list in one body family (its layout built from
// the class's field rows, k<Name>Fields).
#define RULE_REPLY(Name, LIST, layout)          \
  CFL_TABLE_CLASS(Name, CFLTableResponse, LIST) \
  CFL_TABLE_FIELDS(Name, LIST)                  \
  CFL_TABLE_CONSTRUCTOR(Name, CFLTableResponse, 43, layout)
RULE_REPLY(RuleFormReply, RULE_PROBE_FIELDS, formBody(kRuleFormReplyFields, 128, 128))
RULE_REPLY(RuleKeyValueReply, RULE_PROBE_FIELDS, keyValueBody(kRuleKeyValueReplyFields))
RULE_REPLY(RuleElementReply, RULE_PROBE_FIELDS, elementXmlBody(kRuleElementReplyFields))
RULE_REPLY(RuleHelperReply, RULE_PROBE_FIELDS, helperXmlBody(kRuleHelperReplyFields))
RULE_REPLY(LooseFormReply, RULE_LOOSE_FIELDS, formBody(kLooseFormReplyFields, 128, 128))
RULE_REPLY(LooseKeyValueReply, RULE_LOOSE_FIELDS, keyValueBody(kLooseKeyValueReplyFields))
RULE_REPLY(LooseElementReply, RULE_LOOSE_FIELDS, elementXmlBody(kLooseElementReplyFields))
RULE_REPLY(LooseHelperReply, RULE_LOOSE_FIELDS, helperXmlBody(kLooseHelperReplyFields))

using Pairs = std::vector<std::pair<std::string, std::string>>;
enum class Shape { Form, Xml };

// The pairs written as the family writes its body.
std::string bodyIn(Shape shape, const Pairs& pairs) {
  std::string out = shape == Shape::Xml ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<body>" : "";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (shape == Shape::Xml) {
      out += "<" + pairs[i].first + ">" + pairs[i].second + "</" + pairs[i].first + ">";
    } else {
      out += (i ? "&" : "") + pairs[i].first + "=" + pairs[i].second;
    }
  }
  return shape == Shape::Xml ? out + "</body>" : out;
}

struct Family {
  const char* name;
  Shape shape;
  std::function<dsl::DRef<CFLTableResponse>()> strict;
  std::function<dsl::DRef<CFLTableResponse>()> loose;
};

// The probe's fields, read through the layout's rows.
template <class T>
T fieldOf(CFLTableResponse& m, const char* key) {
  for (const CFLField& f : m.bodyLayout().fields) {
    if (std::strcmp(f.key, key) == 0) return *static_cast<T*>(f.ref(m));
  }
  ADD_FAILURE() << "no field " << key;
  return T{};
}
}  // namespace

TEST(ReadingRule, EveryFamilyReadsAValueOnlyAsItsFieldsTypeAndNeedsItsRequiredFields) {
  const Family families[] = {
      {"form", Shape::Form, [] { return dsl::DRef<CFLTableResponse>(new RuleFormReply); },
       [] { return dsl::DRef<CFLTableResponse>(new LooseFormReply); }},
      {"key/value", Shape::Form, [] { return dsl::DRef<CFLTableResponse>(new RuleKeyValueReply); },
       [] { return dsl::DRef<CFLTableResponse>(new LooseKeyValueReply); }},
      {"element XML", Shape::Xml, [] { return dsl::DRef<CFLTableResponse>(new RuleElementReply); },
       [] { return dsl::DRef<CFLTableResponse>(new LooseElementReply); }},
      {"helper XML", Shape::Xml, [] { return dsl::DRef<CFLTableResponse>(new RuleHelperReply); },
       [] { return dsl::DRef<CFLTableResponse>(new LooseHelperReply); }},
  };
  const Pairs good = {{"count", "5"}, {"small", "200"}, {"ratio", "0.500000"}, {"name", "cam"}};
  const auto with = [&](const char* key, const char* value) {
    Pairs p = good;
    for (auto& [k, v] : p) {
      if (k == key) v = value;
    }
    return p;
  };
  const auto without = [&](const char* key) {
    Pairs p;
    for (const auto& kv : good) {
      if (kv.first != key) p.push_back(kv);
    }
    return p;
  };
  struct Row {
    const char* what;
    Pairs pairs;
    bool reads;
    int32_t count;  // when it reads
    int small;      // kAbsent: the family's own value for an absent field
    // Reads only where the family prints the signed field unsigned (the
    // element replies): elsewhere it is written signed and read as written,
    // so a number past the field's range is none of its negatives.
    bool onlyPrintedUnsigned = false;
  };
  constexpr int kAbsent = -100;
  const Row rows[] = {
      {"the good body", good, true, 5, 200},
      {"optional number absent", without("small"), true, 5, kAbsent},
      {"optional text absent", without("name"), true, 5, 200},
      {"needed number absent", without("count"), false, 0, 0},
      {"needed number empty", with("count", ""), false, 0, 0},
      {"needed number not a number", with("count", "abc"), false, 0, 0},
      {"needed number followed by text", with("count", "5x"), false, 0, 0},
      {"needed number a fraction", with("count", "1.5"), false, 0, 0},
      {"needed number beyond 32 bits", with("count", "4294967296"), false, 0, 0},
      {"needed number -1", with("count", "-1"), true, -1, 200},
      {"needed number printed unsigned", with("count", "4294967295"), true, -1, 200, true},
      {"needed number 2^31", with("count", "2147483648"), true, std::numeric_limits<int32_t>::min(), 200, true},
      {"optional number empty", with("small", ""), false, 0, 0},
      {"optional number not a number", with("small", "x"), false, 0, 0},
      {"optional number beyond 8 bits", with("small", "256"), false, 0, 0},
      {"optional number below 8 bits", with("small", "-129"), false, 0, 0},
      {"optional number -1 as its bits", with("small", "-1"), true, 5, 255},
      {"fraction not a number", with("ratio", "half"), false, 0, 0},
      {"fraction not finite", with("ratio", "inf"), false, 0, 0},
  };
  for (const Family& family : families) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(family.name) + ": " + row.what);
      dsl::DRef<CFLTableResponse> m = family.strict();
      const std::string bytes = response(bodyIn(family.shape, row.pairs));
      const int32_t got = decodeText(*m, bytes);
      const bool printedUnsigned = std::strcmp(family.name, "element XML") == 0;
      if (!row.reads || (row.onlyPrintedUnsigned && !printedUnsigned)) {
        EXPECT_EQ(-1, got);
        continue;
      }
      ASSERT_EQ(static_cast<int32_t>(bytes.size()), got);
      EXPECT_EQ(row.count, fieldOf<int32_t>(*m, "count"));
      // An absent optional field: the assigning families empty it (0), the
      // others leave the class's default (3).
      const bool assigns = std::strcmp(family.name, "key/value") == 0 || std::strcmp(family.name, "helper XML") == 0;
      EXPECT_EQ(row.small == kAbsent ? (assigns ? 0 : 3) : row.small, fieldOf<uint8_t>(*m, "small"));
    }
    // Bodies that carry no value: empty, and garbage (no pairs, or no XML).
    for (const char* body : {"", "\x01\x02 garbage <<<"}) {
      SCOPED_TRACE(std::string(family.name) + ": body \"" + body + "\"");
      dsl::DRef<CFLTableResponse> strict = family.strict();
      EXPECT_EQ(-1, decodeText(*strict, response(body))) << "the needed count is missing";
      dsl::DRef<CFLTableResponse> loose = family.loose();
      const std::string bytes = response(body);
      const bool garbageXml = family.shape == Shape::Xml && body[0] != '\0';
      EXPECT_EQ(garbageXml ? -1 : static_cast<int32_t>(bytes.size()), decodeText(*loose, bytes))
          << "nothing needed: only an XML family refuses text that is no document";
    }
    // A refusal is taken whole, its fields as they were.
    SCOPED_TRACE(std::string(family.name) + ": a refusal");
    dsl::DRef<CFLTableResponse> refused = family.strict();
    std::string bytes = response(bodyIn(family.shape, with("count", "abc")));
    bytes.replace(bytes.find("200 OK"), 6, "500 Error");
    EXPECT_EQ(static_cast<int32_t>(bytes.size()), decodeText(*refused, bytes));
    EXPECT_EQ(-7, fieldOf<int32_t>(*refused, "count"));
  }
}
