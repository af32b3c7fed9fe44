// Reading received live messages, one case table per body family: formatted
// forms, raw bodies (with the server-list, data and alarm parsers), empty XML
// replies and element replies; and the two results a failed decode can give.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/live/tests/LiveTestSupport.h"

using namespace cfl;
using live_test::decodeText;
using live_test::pduText;
using live_test::replyText;
using live_test::requestText;
using live_test::xmlBody;

namespace {

// -- Family 1: formatted forms (and the two key/value forms) -----------------

struct FormCase {
  // Shown by SCOPED_TRACE, so a failed check inside a lambda can be matched to its row.
  const char* name;
  std::function<void()> run;
};

// Decodes a form body into a fresh message and checks that every byte of the text was consumed.
// The check is an EXPECT because a gtest ASSERT cannot be used in a function that returns a value;
// the message is therefore returned even after a failed decode.
template <class T>
std::unique_ptr<T> readRequest(const std::string& operation, const std::string& body) {
  auto m = std::make_unique<T>();
  std::string text = requestText(operation, body);
  EXPECT_EQ(static_cast<int32_t>(text.size()), decodeText(*m, text)) << body;
  return m;
}

TEST(LiveFormFamily, ReadsFormsPieceByPiece) {
  const FormCase cases[] = {
      {"an empty piece makes the rest one last piece",
       [] {
         // The type is set to 9 beforehand so that an ignored key can be told from one that was
         // read. After "id=5" the empty piece turns the rest into "&type=3", whose key matches no
         // field, so 9 stays although the decode succeeds.
         CFLCUGetFileRequest m;
         m.type = 9;
         std::string text = requestText("cuGetFile", "id=5&&type=3");
         ASSERT_GT(decodeText(m, text), 0);
         EXPECT_EQ(5u, m.id);
         EXPECT_EQ(9u, m.type);
       }},
      {"keys and values are trimmed",
       [] {
         // Blanks and the tab are dropped on both sides of the key and of the value, so " id = 7 "
         // reads as id 7.
         auto m = readRequest<CFLCUGetFileRequest>("cuGetFile", " id = 7 & type =\t3 ");
         EXPECT_EQ(7u, m->id);
         EXPECT_EQ(3u, m->type);
       }},
      {"a later duplicate wins",
       [] { EXPECT_EQ(2u, readRequest<CFLCUGetFileRequest>("cuGetFile", "id=1&id=2")->id); }},
      {"a value may hold =",
       [] { EXPECT_STREQ("a=b", readRequest<CFLCUGetFileRequest>("cuGetFile", "filename=a=b")->filename); }},
      {"stop video: the key after && never matches",
       [] {
         // The same rule as for an empty piece above: planId follows a double "&", so it keeps its
         // initial 0 while session is read.
         auto m = readRequest<CFLCUStopVideoRequest>("cuStopVideo", "session=7&&planId=9");
         EXPECT_EQ(7u, m->session);
         EXPECT_EQ(0u, m->planId);
       }},
      {"numbers wrap to their width",
       [] {
         // Numbers out of range are not refused in forms: 300 keeps its low 8 bits, 300 - 256 =
         // 44, and 4294967295 becomes -1 in a signed 32-bit field.
         EXPECT_EQ(44, readRequest<CFLCUPtzRequest>("cuPtz", "direct=300")->direct);
         EXPECT_EQ(44, readRequest<CFLCUAlarmRequest>("cuAlarm", "status=300")->status);
         EXPECT_EQ(-1, readRequest<CFLCUMessageRequest>("cuFunMessage", "code=4294967295")->code);
       }},
      {"atoll fields read signed 64-bit values",
       [] {
         // The negative and the 13-digit values need a signed 64-bit read. MaxCount is not in the
         // body, so 100 is the value a new message starts with.
         auto q = readRequest<CFLQueryAlarmRequest>("QueryAlarm", "Channel=-1&StartTime=-5&EndTime=1700000000000");
         EXPECT_EQ(-1, q->Channel);
         EXPECT_EQ(-5, q->StartTime);
         EXPECT_EQ(1700000000000LL, q->EndTime);
         EXPECT_EQ(100u, q->MaxCount);
       }},
      {"texts are cut to their field",
       [] {
         // Of 70 characters 63 are kept, and of 40 characters 31, which leaves one place for the
         // terminator. Cutting is silent: the decode still reports success.
         std::string id(70, 'i');
         EXPECT_EQ(63u, std::strlen(readRequest<CFLCUPtzRequest>("cuPtz", "id=" + id)->id));
         std::string name(40, 'n');
         EXPECT_EQ(std::string(31, 'n'), readRequest<CFLCUPointRequest>("cuPrePoint", "filename=" + name)->filename);
       }},
      {"stop talk ignores source and target",
       [] {
         // Both keys are in the body, yet the two fields stay empty and the decode still consumes
         // the whole text.
         auto m = readRequest<CFLCUStopTalkRequest>("cuStopTalk", "cameraid=c&session=4&source=x&target=y");
         EXPECT_STREQ("c", m->cameraid);
         EXPECT_EQ(4u, m->session);
         EXPECT_STREQ("", m->source);
         EXPECT_STREQ("", m->target);
       }},
      {"device ids are split with the count read before them",
       [] {
         // The count limits the split: with 2, the third id "c" is dropped.
         auto two = readRequest<CFLCUGetDeviceTreeRequest>("cuGetDevTree", "count=2&devid=a$b$c");
         EXPECT_STREQ("a", two->devid[0]);
         EXPECT_STREQ("b", two->devid[1]);
         EXPECT_STREQ("", two->devid[2]);
         // A count above the number of ids does no harm here; the three ids present are stored.
         auto five = readRequest<CFLCUGetDeviceTreeRequest>("cuGetDevTree", "count=5&devid=a$b$c");
         EXPECT_STREQ("c", five->devid[2]);
         // Splitting happens when devid is met, with the count known at that moment. Here it is
         // still 0, so no id is stored although count ends up as 5; a sender has to write count
         // first.
         auto late = readRequest<CFLCUGetDeviceTreeRequest>("cuGetDevTree", "devid=a$b$c&count=5");
         EXPECT_EQ(5, late->count);
         EXPECT_STREQ("", late->devid[0]);
       }},
      {"record types are read item by item",
       [] {
         // The comma at the end adds no further item, so "4,5," gives two numbers and not a third
         // one of 0.
         EXPECT_EQ((std::vector<int32_t>{4, 5}),
                   readRequest<CFLCUQueryRecordRequest>("cuQueryRecord", "recordTypeList=4,5,")->recordTypeList);
         EXPECT_EQ((std::vector<int32_t>{4, -5}),
                   readRequest<CFLCUQueryRecordRequest>("cuQueryRecord", "recordTypeList=4,-5")->recordTypeList);
         // An empty value gives an empty list, not a list holding one 0.
         EXPECT_TRUE(readRequest<CFLCUQueryRecordRequest>("cuQueryRecord", "recordTypeList=")->recordTypeList.empty());
       }},
      {"login form: no realm key leaves the realm empty",
       [] {
         // The nonce is present without a realm, which shows that the form decodes when only some
         // of the login keys are there.
         auto m = readRequest<CFLCULoginRequest>("cuLogin", "id=0&username=u&auth=1&nonce=n");
         EXPECT_EQ("", m->realm);
         EXPECT_STREQ("u", m->username);
         EXPECT_EQ(1, m->auth);
         EXPECT_EQ("n", m->nonce);
       }},
      {"start playback: untrimmed texts, unsigned numbers, absent keys zero",
       [] {
         // Unlike the trimmed forms above, this one keeps the blanks around "x". The id is the
         // largest unsigned 32-bit number, which a signed read would turn into -1.
         auto m = readRequest<CFLCUStartPlayBackRequest>("cuStartPlayBack", "id=4294967295&cameraid= x &handle=3");
         EXPECT_EQ(4294967295u, m->id);
         EXPECT_STREQ(" x ", m->cameraid);
         EXPECT_EQ(3u, m->handle);
         EXPECT_EQ(0u, m->ssId);
       }},
      {"report-close notice keeps nothing",
       [] { readRequest<CFLNotifyReportAlarmCloseRequest>("NotifyReportAlarmClose", "a=1&b=2"); }},
  };
  for (const FormCase& c : cases) {
    // A fatal assertion inside run leaves only that lambda, so the rows after it are still
    // checked.
    SCOPED_TRACE(c.name);
    c.run();
  }
}

// -- Failure results --------------------------------------------------------

TEST(LiveDecodeResults, IncompleteAndMalformedAreToldApart) {
  // One row gives a message, the received text and the exact decode result.
  struct ResultCase {
    const char* name;
    // A factory instead of a message, because each row has to start from an object no earlier
    // decode has touched.
    std::function<std::unique_ptr<CFLMessage>()> make;
    std::string text;
    // Either one of the two failure codes or, on success, the number of bytes consumed.
    int32_t expected;
  };
  // The return type is spelled out as the base pointer so that the lambdas for different classes
  // all fit the same table column.
  auto heartbeat = [] { return std::unique_ptr<CFLMessage>(new CFLCUHeartBeatRequest); };
  auto heartbeatReply = [] { return std::unique_ptr<CFLMessage>(new CFLCUHeartBeatResponse); };
  auto logoutReply = [] { return std::unique_ptr<CFLMessage>(new CFLCULogoutResponse); };
  auto optionRequest = [] { return std::unique_ptr<CFLMessage>(new CFLOptionRequest); };
  auto videoReply = [] { return std::unique_ptr<CFLMessage>(new CFLCUVideoResponse); };
  // Cut to 40 bytes below, which ends the text before the blank line that closes the head.
  std::string full = requestText("cuHeartbeat", "id=1&expires=2");
  // Kept only for its size; the row below builds the same text, so the expected result is that all
  // of it is consumed.
  const std::string refusal = pduText("HTTP/1.1 5600 Refused", "cuRequestVideo", "");
  // Incomplete means more bytes may help: "id=1" with a declared length of 100 has to wait.
  // Malformed means they cannot: the 8,192-byte form is also short of its declared 9,000 but is
  // refused at once. A refusal status needs no reply elements, so an empty body decodes there,
  // while the same empty body after a success status is malformed. A refusal whose body is still
  // short waits like the others.
  const ResultCase cases[] = {
      {"head not ended", heartbeat, full.substr(0, 40), kLiveDecodeIncomplete},
      {"form body short", heartbeat, requestText("cuHeartbeat", "id=1", 100), kLiveDecodeIncomplete},
      {"bad start line", heartbeat, "FOO / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", kLiveDecodeMalformed},
      {"form body of 8,192 bytes or more never decodes", heartbeat,
       requestText("cuHeartbeat", std::string(8192, 'a'), 9000), kLiveDecodeMalformed},
      {"element reply short", heartbeatReply, replyText("cuHeartbeat", "<bo", 50), kLiveDecodeIncomplete},
      {"element reply not XML", heartbeatReply, replyText("cuHeartbeat", "not xml <"), kLiveDecodeMalformed},
      {"empty reply short", logoutReply, replyText("cuLogout", "<body>", 30), kLiveDecodeIncomplete},
      {"empty reply without body root", logoutReply, replyText("cuLogout", "<x><useless>a</useless></x>"),
       kLiveDecodeMalformed},
      {"option body short", optionRequest, requestText("cuOption", "<A>", 20), kLiveDecodeIncomplete},
      {"refusal without a reply document", videoReply,
       pduText("HTTP/1.1 5600 Refused", "cuRequestVideo", ""), static_cast<int32_t>(refusal.size())},
      {"refusal with an empty document", videoReply, pduText("HTTP/1.1 400 Bad", "cuRequestVideo", "<body/>"),
       static_cast<int32_t>(pduText("HTTP/1.1 400 Bad", "cuRequestVideo", "<body/>").size())},
      {"refusal body short", videoReply, pduText("HTTP/1.1 400 Bad", "cuRequestVideo", "<bo", 50),
       kLiveDecodeIncomplete},
      {"success without its elements", videoReply, replyText("cuRequestVideo", ""), kLiveDecodeMalformed},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = c.make();
    // Compared for equality, since a check for failure alone would not tell waiting for more bytes
    // from giving up.
    EXPECT_EQ(c.expected, decodeText(*m, c.text));
  }
}

// -- Family 2: raw bodies -----------------------------------------------------

TEST(LiveRawFamily, WaitsForShortBodiesAndTakesLargeOnesAsTheyCome) {
  // Sets the bytes that have arrived against the length the head declares.
  struct RawCase {
    const char* name;
    std::function<std::unique_ptr<CFLMessage>()> make;
    std::string operation;
    // Bytes really placed after the head.
    size_t bodyBytes;
    // Length written in the head, which may be larger than what is there.
    long contentLength;
    bool complete;
  };
  auto file = [] { return std::unique_ptr<CFLMessage>(new CFLCUGetFileResponse); };
  auto records = [] { return std::unique_ptr<CFLMessage>(new CFLCUQueryRecordResponse); };
  auto alarm = [] { return std::unique_ptr<CFLMessage>(new CFLReportAlarmRequest); };
  // A small body has to be there in full: 60 of 100 bytes waits, and so does 1,000 of 4,800. A
  // large one is taken as it comes: 100 of 10,000 bytes already counts as decoded, so success does
  // not mean that the whole file has arrived.
  const RawCase cases[] = {
      {"short file", file, "cuGetFile", 60, 100, false},
      {"whole file", file, "cuGetFile", 100, 100, true},
      {"large file, part there", file, "cuGetFile", 100, 10000, true},
      {"short record list", records, "cuQueryRecord", 1000, 4800, false},
      {"large record list", records, "cuQueryRecord", 9000, 9000, true},
      {"pushed alarm, short", alarm, "ReportAlarm", 10, 20, false},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = c.make();
    std::string body(c.bodyBytes, 'r');
    // The alarm is pushed as a request while the other two are replies, so the start line has to
    // follow the message's own type.
    std::string text = m->getMessageType() == CFL_MESSAGE_REQUEST
                           ? requestText(c.operation, body, c.contentLength)
                           : replyText(c.operation, body, c.contentLength);
    int32_t r = decodeText(*m, text);
    if (!c.complete) {
      EXPECT_EQ(kLiveDecodeIncomplete, r);
      continue;
    }
    // What precedes the body in the text; its length varies with the operation name and the
    // declared length.
    size_t head = text.size() - body.size();
    // The result counts the head and at most CFL_MAX_BODY_LEN bytes of the body, so a caller that
    // holds more has to deal with the remainder itself.
    EXPECT_EQ(static_cast<int32_t>(head + std::min<size_t>(body.size(), CFL_MAX_BODY_LEN)), r);
  }
}

TEST(LiveRawFamily, ServerListParser) {
  // Each entry covers one address form: two addresses in one attribute, a bracketed IPv6 host, a
  // host without a port, an empty list, and an id that occurs a second time.
  const char* dms =
      "<DMSList>"
      "<DMS Id=\"d1\" TcpListenInfo=\"10.1.1.1:9000|10.1.1.2:9000\" OrgCode=\"001\"/>"
      "<DMS Id=\"d2\" TcpListenInfo=\"[fe80::1]:9000\"/>"
      "<DMS Id=\"d3\" TcpListenInfo=\"10.1.1.1\"/>"
      "<DMS Id=\"d4\" TcpListenInfo=\"\"/>"
      "<DMS Id=\"d1\" TcpListenInfo=\"10.1.1.3:9001\"/>"
      "</DMSList>";
  CFLCUGetServerListResponse list;
  ASSERT_EQ(kServerListRead, list.parseServerList(dms, static_cast<int32_t>(std::strlen(dms)), 4));
  // The repeated id adds to the first entry instead of replacing it: two addresses from the first
  // element and one from the second make three, in document order.
  const auto& d1 = list.m_serverAddrs.at("d1");
  ASSERT_EQ(3u, d1.size());
  EXPECT_STREQ("10.1.1.1", d1[0].host);
  EXPECT_EQ(9000, d1[0].port);
  EXPECT_STREQ("10.1.1.2", d1[1].host);
  EXPECT_STREQ("10.1.1.3", d1[2].host);
  EXPECT_EQ(9001, d1[2].port);
  ASSERT_EQ(1u, list.m_serverAddrs.at("d2").size());
  // The brackets are removed from the host; they only separate the colons of the address from the
  // one before the port.
  EXPECT_STREQ("fe80::1", list.m_serverAddrs.at("d2")[0].host);
  // A host without a port is skipped, but its server is still entered: at() would throw if the id
  // were missing from the map.
  EXPECT_TRUE(list.m_serverAddrs.at("d3").empty());
  EXPECT_TRUE(list.m_serverAddrs.at("d4").empty());
  // The second d1 element has no OrgCode, and it does not erase the code read from the first.
  EXPECT_EQ("001", list.m_serverOrgCodes.at("d1"));
  // A server without the attribute gets no entry at all, so a lookup has to allow for a missing
  // key.
  EXPECT_EQ(0u, list.m_serverOrgCodes.count("d2"));

  // One row pairs a list text with a server type and the result they should give together.
  struct Failure {
    const char* name;
    std::string text;
    uint32_t type;
    int32_t expected;
  };
  // The type selects the list name that is looked for, so a PCS list asked for as type 4 counts as
  // no list, not as malformed. The last row is a success and shows that type 28 accepts an SCS
  // list.
  const Failure failures[] = {
      {"another list's root", "<PCSList><PCS Id=\"p\" TcpListenInfo=\"a:1\"/></PCSList>", 4, kServerListNoList},
      {"list without servers", "<DMSList></DMSList>", 4, kServerListNoList},
      {"unknown server type", dms, 99, kServerListBadArgument},
      {"not XML", "<DMSList><DMS", 4, kServerListMalformed},
      {"server without an address list", "<DMSList><DMS Id=\"x\"/></DMSList>", 4, kServerListMalformed},
      {"SCS list of type 28", "<SCSList><SCS Id=\"s\" TcpListenInfo=\"h:2\"/></SCSList>", 28, kServerListRead},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // A new object for each row; the one above already holds servers and would hide whether a
    // failed parse added any.
    CFLCUGetServerListResponse fresh;
    EXPECT_EQ(f.expected, fresh.parseServerList(f.text.c_str(), static_cast<int32_t>(f.text.size()), f.type));
    // Results other than success must leave the map empty. Malformed is exempt, because servers
    // read ahead of the bad element are kept.
    if (f.expected != kServerListRead) { EXPECT_TRUE(fresh.m_serverAddrs.empty() || f.expected == kServerListMalformed); }
  }
  // Null text and a negative length are refused before the content matters; the second call passes
  // a text that was read without trouble above.
  EXPECT_EQ(kServerListBadArgument, list.parseServerList(nullptr, 0, 4));
  EXPECT_EQ(kServerListBadArgument, list.parseServerList(dms, -1, 4));

  // Servers read before a malformed one stay.
  const std::string partly = "<DMSList><DMS Id=\"ok\" TcpListenInfo=\"h:1\"/><DMS Id=\"bad\"/></DMSList>";
  CFLCUGetServerListResponse kept;
  EXPECT_EQ(kServerListMalformed, kept.parseServerList(partly.c_str(), static_cast<int32_t>(partly.size()), 4));
  EXPECT_EQ(1u, kept.m_serverAddrs.at("ok").size());
}

TEST(LiveRawFamily, LoadDataBody) {
  CFLCULoadDataResponse data;
  // Before anything is parsed the pointer is null, not an empty text.
  EXPECT_EQ(nullptr, data.getXml());
  // The size matches the text here: 3 + 5 + 4 = 12 characters.
  std::string body = "size=12&xml=<a>hello</a>";
  ASSERT_EQ(0, data.parseBody(body.c_str(), static_cast<int32_t>(body.size())));
  EXPECT_EQ(12u, data.getSize());
  EXPECT_STREQ("<a>hello</a>", data.getXml());

  // The body is split at each "&", also inside the XML, so the entity ends the value after "<a>x".
  // Its remainder matches no key, and size is still read as 3 although four characters were kept:
  // the number is passed on as sent, not compared with the text.
  body = "xml=<a>x&amp;y</a>&size=3";
  ASSERT_EQ(0, data.parseBody(body.c_str(), static_cast<int32_t>(body.size())));
  EXPECT_STREQ("<a>x", data.getXml());
  EXPECT_EQ(3u, data.getSize());
  // A null body fails even with a positive length.
  EXPECT_EQ(-1, data.parseBody(nullptr, 4));
}

TEST(LiveRawFamily, PushedAlarmBody) {
  struct AlarmCase {
    const char* name;
    std::string body;
    // Receives the parsed alarm; the parse result itself is checked once in the loop below.
    std::function<void(const CFLReportAlarmRequest&)> check;
  };
  // Rows that differ only in key order matter here, because a count has to be read before the
  // items that depend on it.
  const AlarmCase cases[] = {
      {"numbers", "Channel=-1&Type=5&Time=1700000000000&Status=2",
       [](const CFLReportAlarmRequest& a) {
         EXPECT_EQ(-1, a.Channel);
         EXPECT_EQ(5u, a.Type);
         EXPECT_EQ(1700000000000LL, a.Time);
         EXPECT_EQ(2u, a.Status);
       }},
      {"keys trimmed, values kept", " Type =5&Message= hi there ",
       [](const CFLReportAlarmRequest& a) {
         // Only the key loses its blanks. The message text keeps the ones around it, unlike the
         // trimmed form values.
         EXPECT_EQ(5u, a.Type);
         EXPECT_EQ(" hi there ", a.Message);
       }},
      {"two links, the second without an alarm time",
       "linkVideoCount=2&cameraid_0=c0&alarmTime_0=11&lastTime_0=5&cameraid_1=c1&lastTime_1=6",
       [](const CFLReportAlarmRequest& a) {
         // The number after the underscore selects the link, so fields of both links are kept
         // apart; the missing alarmTime_1 reads as 0.
         ASSERT_EQ(2u, a.m_linkVideos.size());
         EXPECT_EQ("c0", a.m_linkVideos[0].cameraId);
         EXPECT_EQ(11, a.m_linkVideos[0].alarmTime);
         EXPECT_EQ(5, a.m_linkVideos[0].lastTime);
         EXPECT_EQ("c1", a.m_linkVideos[1].cameraId);
         EXPECT_EQ(0, a.m_linkVideos[1].alarmTime);
       }},
      {"a camera before the count is ignored", "cameraid_0=c0&linkVideoCount=1&lastTime_0=3",
       [](const CFLReportAlarmRequest& a) {
         // When cameraid_0 arrives the count is still 0, so the camera is dropped. The later
         // lastTime_0 falls within the count and yields a link whose camera id is empty.
         ASSERT_EQ(1u, a.m_linkVideos.size());
         EXPECT_EQ("", a.m_linkVideos[0].cameraId);
       }},
      {"an index past the count is ignored", "linkVideoCount=1&cameraid_1=c&lastTime_1=3",
       [](const CFLReportAlarmRequest& a) { EXPECT_TRUE(a.m_linkVideos.empty()); }},
      {"data block", "count=1&data=YWJj",
       [](const CFLReportAlarmRequest& a) {
         // The length is that of the decoded bytes: four Base64 characters give three, although
         // the count in the body is 1.
         ASSERT_EQ(3, a.getDataLength());
         EXPECT_EQ(0, std::memcmp(a.getData(), "abc", 3));
       }},
      {"data without its count is not decoded", "data=YWJj",
       [](const CFLReportAlarmRequest& a) { EXPECT_EQ(0, a.getDataLength()); }},
      {"invalid Base64", "count=1&data=YWJ&picDataLen=1&picData=a*==",
       [](const CFLReportAlarmRequest& a) {
         // Failed decoding shows as a length of -1, apart from the 0 of data that was not decoded.
         // The first text has three characters instead of four, the second holds a character
         // outside the alphabet.
         EXPECT_EQ(-1, a.getDataLength());
         EXPECT_EQ(-1, a.getPicDataLength());
       }},
      {"picture whose text holds - reads it as 63", "picDataLen=1&picData=-w==",
       [](const CFLReportAlarmRequest& a) {
         // With "-" as 63 (111111) and "w" as 48 (110000), the first eight bits are all ones,
         // which is 0xFF. A decoder for the usual URL alphabet would read "-" as 62 and give
         // another byte.
         ASSERT_EQ(1, a.getPicDataLength());
         EXPECT_EQ(0xFF, a.getPicData()[0]);
       }},
      {"a message holding & is cut there", "Message=a&b&DeviceID=d",
       [](const CFLReportAlarmRequest& a) {
         // The piece "b" has no key and is passed over, and reading goes on with DeviceID.
         EXPECT_EQ("a", a.Message);
         EXPECT_EQ("d", a.DeviceID);
       }},
  };
  for (const AlarmCase& c : cases) {
    SCOPED_TRACE(c.name);
    CFLReportAlarmRequest alarm;
    // Parsing returns 0 for the invalid Base64 row too, so a caller learns of bad data only from
    // the two length getters.
    ASSERT_EQ(0, alarm.parseBody(c.body.c_str(), static_cast<int32_t>(c.body.size())));
    c.check(alarm);
  }
  CFLReportAlarmRequest none;
  EXPECT_EQ(-1, none.parseBody(nullptr, 3));
  EXPECT_EQ(nullptr, none.getData());
}

TEST(LiveRawFamily, RecordListIsCutIntoRecordsOfTheAskedForm) {
  // One byte more than ten records of 240 bytes; the spare byte must not start an eleventh.
  std::vector<uint8_t> shortList(2401, 0);
  // The short form holds this number as a character, so '7' has to come out as 7 and not as its
  // character code.
  shortList[236] = '7';
  std::memcpy(shortList.data() + 20, "file-a", 6);
  shortList[0] = 3;
  auto entries = readRecordList(shortList.data(), shortList.size(), 0);
  ASSERT_EQ(10u, entries.size());
  EXPECT_EQ(7, entries[0].number236);
  EXPECT_EQ(3, entries[0].source);
  EXPECT_EQ("file-a", entries[0].fileName);
  EXPECT_FALSE(entries[0].mark);

  // Asked for as form 1, a record takes 264 bytes: 2,640 / 264 = 10. The form comes from the
  // caller, so a wrong one would cut the same bytes at the wrong places.
  std::vector<uint8_t> longList(2640, 0);
  longList[236] = 1;
  // The source sits at offset 4 in this form, where the short form has it at offset 0.
  longList[4] = 2;
  auto longEntries = readRecordList(longList.data(), longList.size(), 1);
  ASSERT_EQ(10u, longEntries.size());
  EXPECT_TRUE(longEntries[0].mark);
  // The second record is all zero, which shows that the mark is taken from each record and not
  // carried over.
  EXPECT_FALSE(longEntries[1].mark);
  EXPECT_EQ(1, longEntries[0].number236);
  EXPECT_EQ(2, longEntries[0].source);
  // The length decides, so a valid pointer with length 0 gives no records.
  EXPECT_TRUE(readRecordList(longList.data(), 0, 1).empty());
}

// -- Family 3: empty XML replies ----------------------------------------------

TEST(LiveEmptyReplyFamily, UselessElementRules) {
  struct Kind {
    const char* operation;
    std::function<std::unique_ptr<CFLMessage>()> make;
    // True where a reply without the useless element is malformed, false where it still decodes.
    bool required;
  };
  // Takes ownership of the new object and turns each derived pointer into the same base pointer,
  // so one column can hold factories for all the classes.
  auto of = [](auto* p) { return std::unique_ptr<CFLMessage>(p); };
  const Kind kinds[] = {
      {"cuLogout", [&] { return of(new CFLCULogoutResponse); }, false},
      {"cuStopVideo", [&] { return of(new CFLCUStopVideoResponse); }, false},
      {"cuStopPlayBack", [&] { return of(new CFLCUStopPlayBackResponse); }, false},
      {"cuStopTalk", [&] { return of(new CFLCUStopTalkResponse); }, true},
      {"cuAlarm", [&] { return of(new CFLCUAlarmResponse); }, true},
      {"SetAlarmEnable", [&] { return of(new CFLSetAlarmEnableResponse); }, true},
      {"ReportAlarm", [&] { return of(new CFLReportAlarmResponse); }, true},
      {"NotifyReportAlarmClose", [&] { return of(new CFLNotifyReportAlarmCloseResponse); }, true},
      {"Login", [&] { return of(new CFLLoginResponse); }, true},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.operation);
    auto m = k.make();
    std::string text = replyText(k.operation, xmlBody("<useless>abcdef</useless>"));
    ASSERT_EQ(static_cast<int32_t>(text.size()), decodeText(*m, text));
    // Six characters are cut to three without failing the decode.
    EXPECT_STREQ("abc", m->useless);

    auto bare = k.make();
    text = replyText(k.operation, xmlBody(""));
    // The one point where the two kinds differ: the same empty body root is malformed for one and
    // fully consumed for the other.
    EXPECT_EQ(k.required ? kLiveDecodeMalformed : static_cast<int32_t>(text.size()), decodeText(*bare, text));

    auto notXml = k.make();
    // Text that is not XML is refused for both kinds, so an optional element does not make the
    // document optional.
    EXPECT_EQ(kLiveDecodeMalformed, decodeText(*notXml, replyText(k.operation, "<<<")));

    // The reply written by the class reads back.
    auto written = k.make();
    // Two characters and the terminator fit the field, which keeps at most three characters, so
    // nothing is cut on the way back.
    std::strcpy(written->useless, "ok");
    ASSERT_EQ(0, written->encode());
    auto read = k.make();
    std::string bytes = live_test::streamOf(*written);
    // A separate object reads the bytes, so the text compared next can only have come from the
    // wire.
    EXPECT_EQ(static_cast<int32_t>(bytes.size()), decodeText(*read, bytes));
    EXPECT_STREQ("ok", read->useless);
  }
}

// -- Family 4: element replies (and the login reply) ------------------------

TEST(LiveElementFamily, RequiredAndOptionalElements) {
  const FormCase cases[] = {
      {"heartbeat reply without expires fails after unit and time",
       [] {
         // A failed decode does not undo what it has read: unit and time hold the received values
         // although the result is malformed.
         CFLCUHeartBeatResponse m;
         EXPECT_EQ(kLiveDecodeMalformed,
                   decodeText(m, replyText("cuHeartbeat", xmlBody("<unit>1</unit><time>2</time>"))));
         EXPECT_EQ(1u, m.unit);
         EXPECT_EQ(2u, m.time);
       }},
      {"video reply without its optional elements keeps them",
       [] {
         CFLCUVideoResponse m;
         // Set beforehand, so that the check below tells a kept value from one reset to 0.
         m.trackID = 5;
         std::string body =
             "<port>65535</port><type>1</type><rate>2</rate><stum>3</stum><protocol>4</protocol>"
             "<stumport>5</stumport><session>6</session><token>4294967295</token><ip>10.0.0.2</ip>"
             "<url>rtsp://a|rtsp://b</url><model>7</model><manufacturer>8</manufacturer>"
             "<username>u</username><password>p</password>";
         std::string text = replyText("cuRequestVideo", xmlBody(body));
         ASSERT_EQ(static_cast<int32_t>(text.size()), decodeText(m, text));
         // These are the largest values that 16 and 32 bits can hold, and they must pass without
         // being refused or wrapped.
         EXPECT_EQ(65535, m.port);
         EXPECT_EQ(4294967295u, m.token);
         EXPECT_STREQ("rtsp://a|rtsp://b", m.url);
         EXPECT_EQ(5u, m.trackID);
       }},
      {"video reply whose port is beyond 16 bits does not read",
       [] {
         CFLCUVideoResponse m;
         std::string body =
             "<port>70000</port><type>1</type><rate>2</rate><stum>3</stum><protocol>4</protocol>"
             "<stumport>5</stumport><session>6</session><token>7</token><ip>10.0.0.2</ip>"
             "<url>u</url><model>7</model><manufacturer>8</manufacturer>"
             "<username>u</username><password>p</password>";
         // XML numbers are checked where form numbers wrap: 70000 is above 65535, so the reply is
         // refused instead of giving port 4464.
         EXPECT_EQ(kLiveDecodeMalformed, decodeText(m, replyText("cuRequestVideo", xmlBody(body))));
       }},
      {"video reply without ip fails with the earlier fields read",
       [] {
         CFLCUVideoResponse m;
         std::string body =
             "<port>1</port><type>1</type><rate>2</rate><stum>3</stum><protocol>4</protocol>"
             "<stumport>5</stumport><session>6</session><token>7</token><url>u</url>";
         EXPECT_EQ(kLiveDecodeMalformed, decodeText(m, replyText("cuRequestVideo", xmlBody(body))));
         EXPECT_EQ(7u, m.token);
         EXPECT_EQ(6u, m.session);
         // The url is in the body but comes after ip in the reading order, so it is never reached;
         // token and session come before ip and are set.
         EXPECT_STREQ("", m.url);
       }},
      {"a number element without text does not read",
       [] {
         CFLCUStartPlayBackResponse m;
         // An element without text must not be taken as 0; the 9 shows that the field is left
         // alone when the decode fails.
         m.prot = 9;
         std::string text = replyText("cuStartPlayBack",
                                      xmlBody("<token>1</token><url>u</url><prot></prot><session>2</session>"));
         EXPECT_EQ(kLiveDecodeMalformed, decodeText(m, text));
         EXPECT_EQ(9, m.prot);
       }},
      {"start playback reply without prot is refused",
       [] {
         CFLCUStartPlayBackResponse m;
         // The element is absent here instead of empty, and the result is the same.
         EXPECT_EQ(kLiveDecodeMalformed, decodeText(m, replyText("cuStartPlayBack",
                                                                 xmlBody("<token>1</token><url>u</url><session>2</session>"))));
       }},
      {"time playback reply without isFromDeviceGetStream is accepted",
       [] {
         CFLCUTimePlayResponse m;
         // The prot element is still given, so the row shows only that the last flag may be
         // missing.
         EXPECT_GT(decodeText(m, replyText("cuStartTimePlayback",
                                           xmlBody("<token>1</token><url>u</url><prot>0</prot><session>2</session>"))),
                   0);
         EXPECT_EQ(2u, m.session);
       }},
      {"talk reply with the four required keeps the audio defaults",
       [] {
         CFLCUStartTalkResponse m;
         ASSERT_GT(decodeText(m, replyText("cuStartTalk", xmlBody("<token>1</token><autiotype>2</autiotype>"
                                                                  "<session>3</session><url>u</url>"))),
                   0);
         // Neither element is in the body, so both values are those a new message starts with.
         EXPECT_EQ(8u, m.audiobit);
         EXPECT_EQ(8000u, m.auSampleRate);
       }},
      {"talk reply without autiotype fails with the token read",
       [] {
         CFLCUStartTalkResponse m;
         EXPECT_EQ(kLiveDecodeMalformed,
                   decodeText(m, replyText("cuStartTalk", xmlBody("<token>1</token><session>3</session><url>u</url>"))));
         // The token was read before the missing element stopped the decode, so it stays set.
         EXPECT_EQ(1u, m.token);
       }},
      {"control reply with only useless",
       [] {
         CFLCUPtzResponse m;
         // Filled in first, since a field that was empty from the start could not show that a
         // missing element leaves it alone.
         std::strcpy(m.clientname, "keep");
         ASSERT_GT(decodeText(m, replyText("cuPtz", xmlBody("<useless>x</useless>"))), 0);
         EXPECT_STREQ("keep", m.clientname);
       }},
      {"control reply without useless is refused",
       [] {
         CFLCUSnapResponse m;
         // The opposite case: the other elements are there, but they do not make up for the
         // missing useless.
         EXPECT_EQ(kLiveDecodeMalformed,
                   decodeText(m, replyText("cuSnapPic", xmlBody("<clientname>c</clientname><level>1</level>"))));
       }},
      {"function message reply without msg2",
       [] {
         CFLCUMessageResponse m;
         std::strcpy(m.msg2, "old");
         ASSERT_GT(decodeText(m, replyText("cuFunMessage", xmlBody("<code>4294967295</code><msg1>a</msg1>"))), 0);
         // The value fits 32 bits, so it is accepted and shows as -1 in the signed field, whereas
         // the port above did not fit its 16 bits.
         EXPECT_EQ(-1, m.code);
         EXPECT_STREQ("old", m.msg2);
       }},
      {"login reply: texts cut, absent elements zero",
       [] {
         CFLCULoginResponse m;
         std::string text = replyText("cuLogin", xmlBody("<sessionkey>" + std::string(20, 'k') + "</sessionkey>"
                                                         "<id>12</id><expires>30</expires><realm>duv</realm>"));
         ASSERT_EQ(static_cast<int32_t>(text.size()), decodeText(m, text));
         // The key is cut from 20 characters to 15 and the login still succeeds.
         EXPECT_EQ(std::string(15, 'k'), m.sessionkey);
         EXPECT_EQ(12u, m.id);
         EXPECT_EQ(30u, m.expires);
         EXPECT_EQ("duv", m.realm);
         EXPECT_EQ(0, m.isLeader);
         EXPECT_EQ(0, m.alarmTimeout);
       }},
      {"login reply that is not XML does not read",
       [] {
         CFLCULoginResponse m;
         std::string text = replyText("cuLogin", "no xml here");
         // Plain text gives malformed, not a login with every value at zero.
         EXPECT_EQ(kLiveDecodeMalformed, decodeText(m, text));
       }},
      {"option request and its large-body path",
       [] {
         CFLOptionRequest m;
         std::string text = requestText("cuOption", "<Ping><a>1</a><b/></Ping>");
         ASSERT_EQ(static_cast<int32_t>(text.size()), decodeText(m, text));
         EXPECT_STREQ("Ping", m.getCommand());
         EXPECT_STREQ("1", m.getParam("a"));
         // An unknown parameter gives an empty text, not null; hasParam is the way to tell it from
         // one that is present but empty.
         EXPECT_STREQ("", m.getParam("missing"));
         EXPECT_EQ(-1, m.parseCommand(""));
         EXPECT_EQ(-1, m.parseCommand(nullptr));
         // The two refused calls have not touched the command read before them.
         EXPECT_STREQ("Ping", m.getCommand());
         // A successful call replaces the command on the same object, so the message need not be
         // created anew for a body delivered apart.
         EXPECT_EQ(0, m.parseCommand("<Pong><c>3</c></Pong>"));
         EXPECT_STREQ("Pong", m.getCommand());
         EXPECT_STREQ("3", m.getParam("c"));
       }},
  };
  for (const FormCase& c : cases) {
    // The trace lasts for one pass of the loop, so a failure is reported with its own row's name
    // only.
    SCOPED_TRACE(c.name);
    c.run();
  }
}

}  // namespace
