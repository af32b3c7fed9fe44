// The interrogation family's bodies written by hand: attached payloads, the
// burned-file upload, the burner documents, the encode plan, the sentence
// reply, the large-message lists, and the XML replies' reading rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/case/tests/LargeBodyText.h"
#include "platform/protocol/framework/XmlDoc.h"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::decodeText;
using cfl::testing::wireOf;
using cfl::testing::xmlReply;

// Takes the length from the caller so that NUL bytes stay in the string; building it from the
// pointer alone would stop "ab\0cd" after two characters.
std::string body(const char* text, uint32_t length) { return std::string(text, length); }

using cfl::testing::PrintedLines;
// A reference, not a copy, so a check sees the lines as they stand when it runs.
const std::vector<std::string>& printed = PrintedLines::lines();

// A large-message body around the Params document the reply's encodeParams
// writes (or the one given).
template <class T>
std::string largeBody(T& reply, const std::string& params = {}) {
  // An empty params counts as not given, so a test that wants a faulty document has to pass some
  // text.
  return cfl::testing::largeBodyOf(params.empty() ? cfl::testing::paramsOf(reply) : params);
}

// The port is passed as text so that a test can leave it empty. The other eight items are present
// and readable, which makes the port the only possible cause of a failure.
std::string roomXml(const char* port) {
  return std::string("<InterrogationRoomInfo><interrogationRoomId>1</interrogationRoomId>"
                     "<interrogationRoomName>r</interrogationRoomName><interrogationClientIP>c</interrogationClientIP>"
                     "<deviceId>d</deviceId><devIP>i</devIP><devPort>") +
         port +
         "</devPort><hostLoginName>h</hostLoginName><hostLoginPSW>p</hostLoginPSW><isOnline>1</isOnline>"
         "</InterrogationRoomInfo>";
}

}  // namespace

TEST(CaseBodies, RecordSaveCarriesItsPayloadByLength) {
  CFLCUSaveInterrogationInfoRequest save;
  save.m_Id = 4;
  save.setData("hello", 5);
  ASSERT_EQ(save.buildBody(), 0);
  const std::string text = body(save.getBody(), static_cast<uint32_t>(save.getBodyLength()));
  // rfind with position 0 can match only at the start, so this is a prefix check. It also fixes
  // the field order, with the payload's length ahead of the payload.
  EXPECT_EQ(text.rfind("m_Id=4&m_InterrogateSeq=0&m_InterrogateStarttime=0&m_InterrogateEndtime=0&_len=5&", 0), 0u);
  // The tail is 11 characters: 6 for "_data=" and 5 for the payload.
  EXPECT_EQ(text.substr(text.size() - 11), "_data=hello");
  // Building again has to give the same text: the second build neither appends to the first nor
  // uses up the payload.
  ASSERT_EQ(save.buildBody(), 0);
  EXPECT_EQ(body(save.getBody(), static_cast<uint32_t>(save.getBodyLength())), text);

  // A NUL inside the payload does not end it: the length stated is the length sent.
  save.setData("ab\0cd", 5);
  ASSERT_EQ(save.buildBody(), 0);
  const std::string withNul = body(save.getBody(), static_cast<uint32_t>(save.getBodyLength()));
  // The expected text needs its explicit 11, or it would end at the NUL. The escape is a single
  // NUL byte because the "c" after it is not an octal digit.
  EXPECT_EQ(withNul.substr(withNul.size() - 11), std::string("_data=ab\0cd", 11));

  // Replaces the earlier payload with none. The length is still stated as 0 and the "_data=" key
  // still closes the body, so a reader finds both keys.
  save.setData(nullptr, 0);
  ASSERT_EQ(save.buildBody(), 0);
  const std::string none = body(save.getBody(), static_cast<uint32_t>(save.getBodyLength()));
  EXPECT_NE(none.find("&_len=0&"), std::string::npos);
  EXPECT_EQ(none.substr(none.size() - 6), "_data=");
}

// The upload announces the text it sends, not a NUL-padded buffer.
TEST(CaseBodies, UploadAnnouncesItsTextLength) {
  struct Case {
    const char* data;
    uint32_t length;
    const char* tail;
  };
  // The payload travels as base64: the 3 bytes of "abc" become the 4 characters "YWJj" without
  // padding. No data leaves the key with an empty value.
  for (const Case& c : {Case{"abc", 3, "&buf=YWJj"}, Case{nullptr, 0, "&buf="}}) {
    CFLCUUploadFileBurnedRequest upload;
    std::strcpy(upload.deviceId, "dev");
    // A negative id shows that the number is printed signed, as -1 and not 4294967295.
    upload.burnerId = -1;
    std::strcpy(upload.fileName, "a.mp4");
    upload.setData(c.data, c.length);
    ASSERT_EQ(upload.buildBody(), 0);
    // Built from the pointer, the string stops at the first NUL, so comparing its size with
    // getBodyLength shows that no padding is counted.
    const std::string text(upload.getBody());
    EXPECT_EQ(upload.getBodyLength(), text.size());
    EXPECT_EQ(text, std::string("deviceId=dev&burnerId=-1&fileName=a.mp4&action=0") + c.tail);
  }
}

TEST(CaseBodies, BurnerListReadsEveryBurnerOnceCountAllowsIt) {
  struct Case {
    const char* what;
    std::string xml;
    int32_t result;
    size_t burners;
    const char* line;
  };
  // A complete burner with all five attributes; cases repeat it to vary how many came against the
  // count stated.
  const std::string b = "<Burner driverType=\"1\" busType=\"2\" totalSpace=\"3\" remainSpace=\"4\" driverName=\"x\"/>";
  const Case cases[] = {
      {"count 0 reads nothing", "<DevBurnerInfo count=\"0\">" + b + "</DevBurnerInfo>", 0, 0, nullptr},
      {"count not a number", "<DevBurnerInfo count=\"many\">" + b + "</DevBurnerInfo>", -2, 0,
       "decode failed, err=not a number, attr=count.\n"},
      // The count does not bound the walk: every burner that came is read,
      // fewer than it too; a count below 1 reads none.
      {"count does not bound the walk", "<DevBurnerInfo count=\"1\">" + b + b + b + "</DevBurnerInfo>", 0, 3,
       nullptr},
      {"count past the burners", "<DevBurnerInfo count=\"3\">" + b + b + "</DevBurnerInfo>", 0, 2, nullptr},
      {"count -1", "<DevBurnerInfo count=\"-1\">" + b + "</DevBurnerInfo>", 0, 0, nullptr},
      {"count -1 printed unsigned", "<DevBurnerInfo count=\"4294967295\">" + b + "</DevBurnerInfo>", 0, 0, nullptr},
      {"no burner", "<DevBurnerInfo count=\"1\"/>", -2, 0, "decode failed, err=Burner not found.\n"},
      {"a burner without remainSpace",
       "<DevBurnerInfo count=\"2\">" + b + "<Burner driverType=\"1\" busType=\"2\" totalSpace=\"3\"/></DevBurnerInfo>",
       -2, 1, "decode failed, err=could not found attr,item=remainSpace.\n"},
      {"not XML", "<DevBurnerInfo", -2, 0, "decode failed, err=loadString parse failed.\n"},
  };
  // Each case gets a fresh reply, so the burner count is that of one parse. A faulty second burner
  // leaves the first in place, which is why that case expects -2 together with one burner.
  for (const Case& c : cases) {
    PrintedLines lines;
    CFLCUGetDevBurnerInfoResponse reply;
    EXPECT_EQ(reply.parseBody(c.xml.c_str(), static_cast<int32_t>(c.xml.size())), c.result) << c.what;
    EXPECT_EQ(reply.burners.size(), c.burners) << c.what;
    // A null line means the output is not checked, not that nothing was printed.
    if (c.line != nullptr) {
      // Exactly one line holds only if the capture made for this case starts without the lines of
      // earlier cases.
      ASSERT_EQ(printed.size(), 1u) << c.what;
      EXPECT_EQ(printed[0], c.line);
    }
  }
  CFLCUGetDevBurnerInfoResponse reply;
  // A null text gives -1, apart from the -2 of a text that came but could not be read.
  EXPECT_EQ(reply.parseBody(nullptr, 5), -1);
  const std::string longName = "<DevBurnerInfo count=\"1\"><Burner driverType=\"1\" busType=\"2\" totalSpace=\"3\" "
                               "remainSpace=\"-4\" driverName=\"" + std::string(70, 'n') + "\"/></DevBurnerInfo>";
  // The null call added no burner, so front() is the one read here. Its 70-character name is cut
  // to 63, leaving room for the NUL in 64 bytes.
  ASSERT_EQ(reply.parseBody(longName.c_str(), static_cast<int32_t>(longName.size())), 0);
  EXPECT_EQ(std::string(reply.burners.front().driverName), std::string(63, 'n'));
  EXPECT_EQ(reply.burners.front().remainSpace, -4);
  // A stated length past the text reads the text only.
  EXPECT_EQ(reply.parseBody(longName.c_str(), 1 << 20), 0);
}

TEST(CaseBodies, BurnHeaderDocument) {
  CFLCUSetDevBurnerInfoRequest header;
  // There is no body until buildBody has run.
  EXPECT_EQ(header.getBody(), nullptr);
  std::strcpy(header.caseNo, "A&B <1>");
  ASSERT_EQ(header.buildBody(), 0);
  const std::string text(header.getBody());
  // This XML body's length counts the closing NUL, one more than the text, whereas the upload
  // form's length is the text alone.
  EXPECT_EQ(header.getBodyLength(), text.size() + 1);
  EXPECT_NE(text.find("<CustomCases count=\"0\" />"), std::string::npos) << text;
  // The test sets no channel, so the 1 is the request's default.
  EXPECT_NE(text.find("<channelNum channelNum=\"1\" />"), std::string::npos);
  EXPECT_NE(text.find("caseNo=\"A&amp;B &lt;1&gt;\""), std::string::npos);
  // The closing tag is 13 characters and the newline after it makes 14, so nothing follows the
  // root element.
  EXPECT_EQ(text.substr(text.size() - 14), "</BurnerInfo>\n");

  CustomCaseEntry entry;
  std::strcpy(entry.CaseTitle, "No.");
  std::strcpy(entry.CaseContent, "7");
  // The same entry twice must give two elements, since entries are not merged. The count is then
  // 2, where the first build wrote 0.
  header.customCases.push_back(entry);
  header.customCases.push_back(entry);
  ASSERT_EQ(header.buildBody(), 0);
  XmlDoc doc;
  ASSERT_TRUE(doc.loadString(header.getBody()));
  doc.enterNode("BurnerInfo");
  doc.enterNode("CustomCases");
  EXPECT_EQ(doc.getAttrUInt("count"), 2u);
  doc.enterNode("Case");
  EXPECT_EQ(doc.getAttr("CaseTitle"), "No.");
  // Entering "Case" stands on the first entry, so one successful step and one failed step prove
  // that there are exactly two.
  EXPECT_TRUE(doc.nextNode("Case"));
  EXPECT_FALSE(doc.nextNode("Case"));
  // Running out of siblings is not an error. Loops that end on nextNode depend on this when they
  // ask ok() afterwards.
  EXPECT_TRUE(doc.ok());
}

TEST(CaseBodies, DiscStateReplyReadsInOrderUntilTheFirstMissing) {
  CFLCUGetDevBurnerCDStateResponse state;
  // A value the reply does not carry, so the 8 read later can only have come from the wire.
  state._totalSpace = 77;
  const std::string all = "<_burnerId>1</_burnerId><_burnerState>2</_burnerState><_romType>3</_romType>"
                          "<_operateType>4</_operateType><_processState>5</_processState>"
                          "<_startTime>6</_startTime><_elapseTime>7</_elapseTime><_totalSpace>8</_totalSpace>"
                          "<_remainSpace>9</_remainSpace><_burned>10</_burned>"
                          "<_channelMask>11</_channelMask><_emMode>12</_emMode><_emPack>13</_emPack>";
  // decodeText answers success with a positive value and failure with -1, while parseBody answers
  // success with 0.
  ASSERT_GT(decodeText(state, xmlReply("CU_GetDevBurnerCDState", all)), 0);
  EXPECT_EQ(state._totalSpace, 8u);
  EXPECT_EQ(state._remainSpace, 9u);
  EXPECT_EQ(state._emPack, 13u);

  // A number element without its number does not read: the reply stops
  // there, the field as it was.
  CFLCUGetDevBurnerCDStateResponse empty;
  empty._totalSpace = 77;
  std::string withEmpty = all;
  // The 28 is the length of the whole element being replaced: 13 for the opening tag, 1 for the
  // digit and 14 for the closing tag. A changed name or value needs a new count.
  withEmpty.replace(withEmpty.find("<_totalSpace>8</_totalSpace>"), 28, "<_totalSpace/>");
  EXPECT_EQ(decodeText(empty, xmlReply("CU_GetDevBurnerCDState", withEmpty)), -1);
  EXPECT_EQ(empty._totalSpace, 77u);
  // Fields ahead of the fault keep what was read, so after a failed decode the reply is partly
  // filled.
  EXPECT_EQ(empty._elapseTime, 7u);

  CFLCUGetDevBurnerCDStateResponse cut;
  // The first missing element is _romType, one before this field, so the 55 must survive because
  // reading has already stopped.
  cut._operateType = 55;
  EXPECT_EQ(decodeText(cut, xmlReply("CU_GetDevBurnerCDState", "<_burnerId>1</_burnerId><_burnerState>2</_burnerState>")),
            -1);
  EXPECT_EQ(cut._burnerId, 1u);
  EXPECT_EQ(cut._burnerState, 2u);
  EXPECT_EQ(cut._operateType, 55u);
}

TEST(CaseBodies, EncodePlanReply) {
  CFLCUGetEncodePlanResponse empty;
  ASSERT_EQ(empty.encode(), 0);
  EXPECT_NE(bodyOf(empty).find("<Encodes count=\"0\" />"), std::string::npos) << bodyOf(empty);
  CFLCUGetEncodePlanResponse back;
  ASSERT_GT(decodeText(back, wireOf(empty)), 0);
  EXPECT_TRUE(back.encodeTypes.empty());

  // The three types are fixed; only the stated count and what follows CommEncode vary, so a case
  // can set the count below, at or above what came.
  auto plan = [](const char* count, const char* tail) {
    return std::string("<EncodeInfo><Encodes count=\"") + count +
           "\"><Encode type=\"a\"/><Encode type=\"b\"/><Encode type=\"c\"/></Encodes><CommEncode encode=\"h264\"/>" +
           tail + "</EncodeInfo>";
  };
  // Content-Length is taken from the XML itself, so changing the count or the tail keeps the frame
  // consistent.
  auto wire = [](const std::string& xml) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(xml.size()) +
           "\r\nCFL_Asynch:operation=CU_GetEncodePlan&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + xml;
  };
  const std::string idTail = "<BitRate bit=\"512\"/><DevId id=\"" + std::string(40, 'd') + "\"/>";
  CFLCUGetEncodePlanResponse none;
  ASSERT_GT(decodeText(none, wire(plan("0", idTail.c_str()))), 0);
  EXPECT_TRUE(none.encodeTypes.empty());
  CFLCUGetEncodePlanResponse all;
  // A type present before decoding shows that the list is appended to, with the new types after
  // the old one.
  all.encodeTypes.push_back("kept");
  // The count does not bound the list: every type that came is the plan's.
  ASSERT_GT(decodeText(all, wire(plan("2", idTail.c_str()))), 0);
  EXPECT_EQ(all.encodeTypes, (std::list<std::string>{"kept", "a", "b", "c"}));
  // Fewer types than the count read too; a count below 1 (the writer's -1
  // printed unsigned too) is an empty plan.
  for (const char* count : {"4", "-1", "4294967295", "2147483648"}) {
    CFLCUGetEncodePlanResponse fewer;
    ASSERT_GT(decodeText(fewer, wire(plan(count, idTail.c_str()))), 0) << count;
    // A count of 4 is more than the three types that came, and all three are read. As signed
    // 32-bit numbers, 4294967295 is -1 and 2147483648 is -2147483648, both below 1, so they give
    // no types.
    EXPECT_EQ(fewer.encodeTypes.size(), std::string(count) == "4" ? 3u : 0u) << count;
  }
  // A count that is no count does not read.
  for (const char* count : {"4294967296", "x"}) {
    // 4294967296 is one past the largest 32-bit value, so it fails as "x" does instead of wrapping
    // to 0 and passing for an empty plan.
    CFLCUGetEncodePlanResponse cut;
    EXPECT_EQ(decodeText(cut, wire(plan(count, idTail.c_str()))), -1) << count;
    EXPECT_TRUE(cut.encodeTypes.empty()) << count;
  }
  // Still the reply decoded with a count of 2. Its 40-character device id is cut to 31 and the
  // NUL.
  EXPECT_EQ(all.bitRate, 512u);
  EXPECT_EQ(std::string(all.devId), std::string(31, 'd'));

  // A refusal without a plan still decodes, so that its status reaches the receiver.
  CFLCUGetEncodePlanResponse refused;
  ASSERT_GT(decodeText(refused, "HTTP/1.1 421 Busy\r\nContent-Length: 0\r\nCFL_Asynch:operation=CU_GetEncodePlan&"
                                "session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n"),
            0);
  EXPECT_EQ(refused.statusCode, 421);
  EXPECT_TRUE(refused.encodeTypes.empty());

  CFLCUGetEncodePlanResponse noRate;
  noRate.bitRate = 9;
  // BitRate is missing after the types and CommEncode were passed. CommEncode keeps what was read
  // and bitRate its old 9, but the types are withheld, so a failed plan cannot be taken for a
  // short one.
  EXPECT_EQ(decodeText(noRate, wire(plan("1", "<DevId id=\"x\"/>"))), -1);
  EXPECT_TRUE(noRate.encodeTypes.empty()) << "a plan that does not read hands no types";
  EXPECT_EQ(noRate.commEncode, "h264");
  EXPECT_EQ(noRate.bitRate, 9u);
}

// The sentence reply's payload runs for its stated length: an "&" inside it
// no longer cuts it, and a length past the body is a payload cut off, which
// does not read.
TEST(CaseBodies, SentenceReplyReadsThePayloadByItsStatedLength) {
  struct Case {
    std::string body;
    const char* payload;
    const char* user;
  };
  // The first payload is exactly 7 bytes with two "&" inside, and the user's spaces show that
  // values are not trimmed. A 40-character user is cut to 31. A length of 2 takes only "ab" of six
  // bytes. Without a length the payload ends at the next "&", leaving "x".
  const Case cases[] = {
      {"m_userId= u 1 &_len=7&_data=a&b=c&d", "a&b=c&d", " u 1 "},
      {"m_userId=" + std::string(40, 'u') + "&_len=5&_data=short", "short", "uuuuuuuuuuuuuuuuuuuuuuuuuuuuuuu"},
      {"m_userId=u&_len=2&_data=abcdef", "ab", "u"},
      {"m_userId=u&_data=x&y", "x", "u"},
  };
  for (const Case& c : cases) {
    CFLCUCommonSentenceResponse reply;
    ASSERT_EQ(reply.parseBody(c.body.c_str(), static_cast<int32_t>(c.body.size())), 0);
    EXPECT_STREQ(reply.getData(), c.payload) << c.body;
    // strlen serves as the expected length because none of these payloads holds a NUL.
    EXPECT_EQ(reply.getDataLength(), std::strlen(c.payload));
    EXPECT_STREQ(reply.m_userId, c.user);
  }
  CFLCUCommonSentenceResponse reply;
  EXPECT_EQ(reply.parseBody(nullptr, 3), -1);
  // The body states 99 bytes and brings 5; the reply fails rather than handing over the short
  // payload.
  const std::string cut = "m_userId=u&_len=99&_data=short";
  EXPECT_EQ(reply.parseBody(cut.c_str(), static_cast<int32_t>(cut.size())), -1);
}

TEST(CaseBodies, SentenceAndTemplateRequestsEndWithTheirPayload) {
  CFLCUCommonSentenceRequest sentence;
  std::strcpy(sentence.m_userId, "7");
  sentence.setData("0123456789", 10);
  ASSERT_EQ(sentence.buildBody(), 0);
  // The payload is last and its length stands just before it, so a reader can take the bytes by
  // count. STREQ also needs the body to end in a NUL.
  EXPECT_STREQ(sentence.getBody(), "m_userId=7&m_dbOperator=0&_len=10&_data=0123456789");
  EXPECT_EQ(sentence.getBodyLength(), static_cast<int32_t>(std::strlen(sentence.getBody())));
  CFLCUNoteTemplateRequest note;
  ASSERT_EQ(note.buildBody(), 0);
  // A request with nothing set still writes each key, so the receiver sees the full set with zeros
  // and empty values.
  EXPECT_STREQ(note.getBody(), "id=0&dbOperator=0&m_templateType=&m_templateName=&elecNoteLen=0&elecNote=");
}

TEST(CaseBodies, LargeListsRoundTripAndAnEmptyTemplateListReads) {
  CFLCUGetTemplateListResponse sent;
  NoteTemplateInfo t;
  t.id = 3;
  std::strcpy(t.templateType, "type");
  // The longest name tried, 255 characters and the NUL, has to come back uncut.
  std::strcpy(t.templateName, std::string(255, 'n').c_str());
  // Two equal records must both arrive: the list is not reduced by id.
  sent.templates = {t, t};
  const std::string text = largeBody(sent);
  CFLCUGetTemplateListResponse got;
  ASSERT_EQ(got.parseLargeBody(text.c_str(), static_cast<int32_t>(text.size())), 0);
  ASSERT_EQ(got.templates.size(), 2u);
  EXPECT_EQ(got.templates.back().id, 3u);
  EXPECT_EQ(std::string(got.templates.back().templateName), std::string(255, 'n'));

  // No templates kept: the list the writer writes without items reads empty.
  CFLCUGetTemplateListResponse emptyList;
  const std::string none = largeBody(emptyList);
  CFLCUGetTemplateListResponse gotNone;
  // An empty list is a valid answer here, unlike the room log-in, which fails when its list holds
  // no room.
  EXPECT_EQ(gotNone.parseLargeBody(none.c_str(), static_cast<int32_t>(none.size())), 0);
  EXPECT_TRUE(gotNone.templates.empty());

  CFLCUNotifyAllResponse users;
  OnlineUserInfo u;
  // 31 characters and the NUL; the round trip has to return all of them.
  std::strcpy(u.userName, std::string(31, 'a').c_str());
  u.status = 2;
  users.users = {u};
  const std::string usersText = largeBody(users);
  CFLCUNotifyAllResponse gotUsers;
  ASSERT_EQ(gotUsers.parseLargeBody(usersText.c_str(), static_cast<int32_t>(usersText.size())), 0);
  ASSERT_EQ(gotUsers.users.size(), 1u);
  EXPECT_EQ(std::string(gotUsers.users.front().userName), std::string(31, 'a'));
  EXPECT_EQ(gotUsers.users.front().status, 2u);
}

TEST(CaseBodies, RoomLoginKeepsTheRoomsBeforeAFault) {
  struct Case {
    const char* what;
    std::string rooms;
    int32_t result;
    size_t kept;
  };
  const Case cases[] = {
      {"three rooms", roomXml("1") + roomXml("2") + roomXml("3"), 0, 3},
      {"second room's port empty", roomXml("1") + roomXml("") + roomXml("3"), -2, 1},
      {"no room", "", -2, 0},
  };
  for (const Case& c : cases) {
    CFLCULoginInterrogationResponse reply;
    // The reply only selects the template's type here. The document is given, so its encodeParams
    // is not called and faulty rooms can be fed in.
    const std::string text =
        largeBody(reply, "<Params><InterrogationRoomList>" + c.rooms + "</InterrogationRoomList></Params>");
    EXPECT_EQ(reply.parseLargeBody(text.c_str(), static_cast<int32_t>(text.size())), c.result) << c.what;
    EXPECT_EQ(reply.rooms.size(), c.kept) << c.what;
  }
  CFLCULoginInterrogationResponse sent;
  InterrogationRoomInfo room;
  room.devPort = 8000;
  std::strcpy(room.hostLoginPSW, "pw");
  // The unset texts go out empty and the reply still reads, so an empty text counts as present,
  // whereas the empty port above fails its room.
  sent.rooms = {room};
  const std::string text = largeBody(sent);
  CFLCULoginInterrogationResponse got;
  ASSERT_EQ(got.parseLargeBody(text.c_str(), static_cast<int32_t>(text.size())), 0);
  EXPECT_EQ(got.rooms.front().devPort, 8000);
  // The kept record has its password although the decoder wipes its working copy, because the wipe
  // comes after the copy into the list.
  EXPECT_STREQ(got.rooms.front().hostLoginPSW, "pw");
}

TEST(CaseBodies, XmlRepliesReadTheirElementsByTheirRules) {
  CFLCUGeneralMessageResponse general;
  general._iParam1 = 5;
  // None of this reply's fields is required, so an empty document decodes and leaves each field as
  // it was.
  ASSERT_GT(decodeText(general, xmlReply("CU_GeneralMessage", "")), 0);
  EXPECT_EQ(general._iParam1, 5u);
  ASSERT_GT(decodeText(general, xmlReply("CU_GeneralMessage", "<_strMsg1>" + std::string(100, 'm') + "</_strMsg1>")),
            0);
  EXPECT_EQ(std::string(general._strMsg1), std::string(63, 'm'));

  CFLCUInterrogationSeqResponse seq;
  // m_seq is the one required field: the case id alone does not make a reply, while the sequence
  // alone does.
  EXPECT_EQ(decodeText(seq, xmlReply("CU_InterrogationSeq", "<m_caseId>c</m_caseId>")), -1);
  // Set again because the failed decode may already have stored "c"; the check below then judges
  // the second decode only.
  std::strcpy(seq.m_caseId, "kept");
  ASSERT_GT(decodeText(seq, xmlReply("CU_InterrogationSeq", "<m_seq>4</m_seq>")), 0);
  EXPECT_STREQ(seq.m_caseId, "kept");
  EXPECT_EQ(seq.m_seq, 4u);

  CFLCUSaveInterrogationInfoResponse saved;
  ASSERT_GT(decodeText(saved, xmlReply("interrogationInfo", "<useless>abcdef</useless>")), 0);
  // Six characters are cut to three and the NUL.
  EXPECT_STREQ(saved.useless, "abc");
  ASSERT_GT(decodeText(saved, xmlReply("interrogationInfo", "<useless/>")), 0);
  // An empty element satisfies the requirement but does not overwrite, so the earlier "abc"
  // remains. Only leaving the element out fails the reply.
  EXPECT_STREQ(saved.useless, "abc");
  EXPECT_EQ(decodeText(saved, xmlReply("interrogationInfo", "")), -1);
}
