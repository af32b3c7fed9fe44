// The interrogation family's forms: the sweep over every class, the bodies of
// fresh objects, URLs and methods, the reading rules of each form kind, the
// short-body checks, and the values that encode refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/WireText.h"

using namespace cfl;

namespace {

using cfl::testing::bodyOf;
using cfl::testing::freshBody;
using cfl::testing::decodeText;
using cfl::testing::request;
using cfl::testing::wireOf;

// Every test here relies on the operation registry being filled, so the tests share a fixture and
// not plain TEST cases. A new test belongs under TEST_F(CaseForms, ...) for the same reason.
class CaseForms : public ::testing::Test {
 protected:
  // googletest calls this once, before the first test of the suite. The count of installed rows
  // must be above zero, so both an empty table and the registry's -1 refusal stop the setup.
  static void SetUpTestSuite() { ASSERT_GT(registerCaseOperations(), 0); }
};

// The announced length is passed apart from the body so that a test can promise more than it
// delivers: 60 bytes under "Content-Length: 100" give a reply that is still 40 bytes short.
std::string reply(const char* operation, const std::string& body, size_t announced) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

}  // namespace

// The row macro is applied to every entry of the family's operation list, so an operation added to
// that list is swept without a change here.
TEST_F(CaseForms, EveryDefaultObjectRoundTrips) { CFL_CASE_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(CaseForms, FreshObjectsWriteTheirKeysInWireOrder) {
  struct Case {
    const char* what;
    // Held as a callable so that the message is built and encoded in the loop, when its own row is
    // compared, and not while the table is set up.
    std::function<std::string()> body;
    std::string expect;
  };
  // Each expectation is the whole body, so a moved key, a changed default or a gained or lost
  // final "&" fails its row. Odd spellings such as trail_seq and resister_time are wire keys and
  // must stay as they are. The burn control row also pins the two defaults that are not zero,
  // _burntype=1 and _endTime=-1.
  const Case cases[] = {
      {"case query, 25 keys, no final &", freshBody<CFLCUQueryInterrogationCaseInfoRequest>,
       "m_dbOperator=0&m_CaseID=&m_CaseName=&m_CaseReason=&m_CaseDepartment=&m_CaseUnderTaker=&m_PersonName=&"
       "m_InterrogateType=&m_InterrogateAddr=&m_InterrogateName=&m_InterrogateDept=&m_InterrogatePerson=&"
       "m_InterrogateStartTime=0&m_InterrogateEndTime=0&m_CaseSeq=0&m_CaseReferPerson=&m_CaseRemark=&"
       "m_CaseRecordName=&m_CDID=&m_RecordPerson=&m_DevID=&m_caseChargeCode=&m_trialType=0&m_guid=&m_channelNum=0"},
      {"person query ends with &", freshBody<CFLCUQueryInterrogationPersonInfoRequest>,
       "m_dbOperator=0&m_PersonName=&m_InterrogateType=&m_InterrogateAddr=&m_InterrogateName=&m_InterrogateDept=&"
       "m_InterrogatePerson=&m_InterrogateStartTime=0&m_InterrogateEndTime=0&m_CaseID=&m_CaseName=&m_CaseReason=&"
       "m_CaseDepartment=&m_CaseUnderTaker=&m_CaseSeq=0&m_CaseReferPerson=&m_CaseRemark=&m_CaseRecordName=&m_CDID=&"
       "m_RecordPerson=&"},
      {"trial query keeps the peer's spelling", freshBody<CFLCUQueryInterrogationPersonInfoRequestEx>,
       "trial_start_time=0&trial_end_time=0&case_number=&trail_seq=0&unique=0&case_dep=&main_judge=&case_type=&"
       "resister_time=&master=&case_suspect="},
      {"case save: every piece ends with &", freshBody<CFLCUSaveInterrogationCaseInfoRequest>,
       "m_Id=0&m_dbOperator=0&m_CaseID=&m_CaseName=&m_CaseReason=&m_CaseDep=&m_CaseUnderTaker=&m_CaseRemark=&"
       "m_CaseSeq=0&m_CaseReferPerson=&m_CaseRecordName=&"},
      {"burn control defaults", freshBody<CFLCUControlDevBurnerRequest>,
       "_deviceId=&_controlType=0&_channelMask=0&_emMode=0&_emPack=0&_burntype=1&_startTime=0&_endTime=-1&"
       "_burnerMask=0"},
      {"logo picture", freshBody<CFLCUDownLoadLogoPicRequest>, "m_lastUpdateTime=0"},
      {"disk query is one piece", freshBody<CFLCUGetDiskInfoRequest>, "_deviceId="},
      {"template list keeps its &", freshBody<CFLCUGetTemplateListRequest>, "m_dbOperator=0&"},
      {"online users end with &", freshBody<CFLCUNotifyAllRequest>,
       "m_userName=&m_ip=&m_roomName=&m_roomId=&m_firstTimeAsk=0&m_status=0&"},
      {"general message ends with the sub-type", freshBody<CFLCUGeneralMessageRequest>,
       "_iParam1=0&_iParam2=0&_strMsg1=&_strMsg2=&_subType=0"},
      {"sequence query", freshBody<CFLCUInterrogationSeqRequest>, "m_dbOperator=0&m_caseId=&"},
      {"sign status through UrlHelper", freshBody<CFLCUSignStatusRequest>,
       "userId=0&userName=&userJobNum=&msgContent=&signStatus=0"},
      {"upload status ends with sendSize", freshBody<CFLCUNotifyUploadFileBurnedStatusRequest>,
       "id=&burnerId=0&burnerName=&status=0&totalSize=0&sendSize=0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.body(), c.expect) << c.what;
}

TEST_F(CaseForms, MethodsAndUrlsFollowEachOperation) {
  struct Case {
    const char* what;
    // Returns a new object that the loop puts straight into a DRef; nothing in the test deletes it
    // by hand.
    std::function<CFLMessageRequest*()> make;
    int32_t method;
    const char* url;
  };
  // Method and "?" vary independently, so neither can be derived from the other: the user groups
  // row is a POST with "?", the sequence row a GET without one. The port is 8080 for every row,
  // yet the trial-room notice is expected to leave it out of its URL.
  const Case cases[] = {
      {"case query", [] { return new CFLCUQueryInterrogationCaseInfoRequest; }, HTTP_GET,
       "http://10.0.0.1:8080/queryInterrogationCase?"},
      {"user groups: POST with ?", [] { return new CFLCUGetInterrogationUserGroupsRequest; }, HTTP_POST,
       "http://10.0.0.1:8080/CU_GetInterrogationUserGroups?"},
      {"sequence: GET without ?", [] { return new CFLCUInterrogationSeqRequest; }, HTTP_GET,
       "http://10.0.0.1:8080/CU_InterrogationSeq"},
      {"room log-in", [] { return new CFLCULoginInterrogationRequest; }, HTTP_GET,
       "http://10.0.0.1:8080/CU_LoginInterrogation?"},
      {"logo picture", [] { return new CFLCUDownLoadLogoPicRequest; }, HTTP_GET,
       "http://10.0.0.1:8080/DownLoadLogoPic?"},
      {"case save", [] { return new CFLCUSaveInterrogationCaseInfoRequest; }, HTTP_POST,
       "http://10.0.0.1:8080/interrogationCase"},
      {"trial-room notice: web path, no port", [] { return new CFLWebTrialStateRequest; }, HTTP_POST,
       "http://10.0.0.1/itc/dip/dipTrialRoomPrebook_cmsNotify.action"},
  };
  for (const Case& c : cases) {
    dsl::DRef<CFLMessageRequest> m(c.make());
    // Host and port have to be in place before encode, because the expected URLs contain them.
    std::strcpy(m->host, "10.0.0.1");
    m->port = 8080;
    ASSERT_EQ(m->encode(), 0) << c.what;
    EXPECT_EQ(m->method, c.method) << c.what;
    EXPECT_STREQ(m->URL, c.url) << c.what;
    const std::string wire = wireOf(*m);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test: the
    // request line must open the message and carry the same method and URL as the fields checked
    // above.
    EXPECT_EQ(wire.rfind(std::string(c.method == HTTP_GET ? "GET " : "POST ") + c.url + " HTTP/1.1\r\n", 0), 0u)
        << wire;
  }
}

// A text longer than its field is cut on decode, and the decode still succeeds. The limit belongs
// to the class and not to the key: m_RecordPerson keeps all 100 characters in the case query but
// 31 in the person query, while m_CaseReason keeps 31 of 40 in both.
TEST_F(CaseForms, TextsKeepTheirCapacityLessOne) {
  const std::string forty(40, 'r');
  const std::string hundred(100, 'p');
  CFLCUQueryInterrogationCaseInfoRequest byCase;
  ASSERT_GT(decodeText(byCase, request("queryInterrogationCase",
                                       "m_CaseReason=" + forty + "&m_RecordPerson=" + hundred)), 0);
  EXPECT_EQ(std::string(byCase.m_CaseReason), forty.substr(0, 31));
  EXPECT_EQ(std::string(byCase.m_RecordPerson), hundred);
  CFLCUQueryInterrogationPersonInfoRequest byPerson;
  ASSERT_GT(decodeText(byPerson, request("CU_QueryInterrogationPersonInfo",
                                         "m_RecordPerson=" + hundred + "&m_CaseReason=" + forty + "&")), 0);
  EXPECT_EQ(std::string(byPerson.m_CaseReason), forty.substr(0, 31));
  EXPECT_EQ(std::string(byPerson.m_RecordPerson), hundred.substr(0, 31));
}

// The two queries share most keys but write them in different orders: the person form puts
// m_PersonName before m_CaseID, the case form after it. Bytes written by one class are therefore
// read by the other to show that fields are found by key and not by position.
TEST_F(CaseForms, AFormReadsTheSameWhateverTheOrderOfItsKeys) {
  CFLCUQueryInterrogationCaseInfoRequest sent;
  sent.m_dbOperator = 3;
  std::strcpy(sent.m_PersonName, "Li");
  std::strcpy(sent.m_CaseID, "C-7");
  sent.m_CaseSeq = 12;
  CFLCUQueryInterrogationPersonInfoRequest asPerson;
  asPerson.m_dbOperator = 3;
  std::strcpy(asPerson.m_PersonName, "Li");
  std::strcpy(asPerson.m_CaseID, "C-7");
  asPerson.m_CaseSeq = 12;
  ASSERT_EQ(asPerson.encode(), 0);
  CFLCUQueryInterrogationCaseInfoRequest got;
  ASSERT_GT(decodeText(got, wireOf(asPerson)), 0);
  ASSERT_EQ(sent.encode(), 0);
  ASSERT_EQ(got.encode(), 0);
  // Comparing re-encoded bodies covers every key at once, including those the person form does not
  // send, such as m_DevID and m_trialType, which must still hold their defaults.
  EXPECT_EQ(bodyOf(got), bodyOf(sent));
}

// Two results are told apart when the body is short: -2 asks the caller to wait for more bytes, -1
// is a failure. Which one a class gives is part of its behaviour, so a class moved to another body
// kind may change its row here.
TEST_F(CaseForms, EachClassAppliesItsShortBodyCheck) {
  struct Case {
    const char* what;
    std::function<CFLMessage*()> make;
    std::string wire;
    int32_t expect;
  };
  const std::string sixty(60, 'x');
  const std::string big(9000, 'a');
  // The reply rows all deliver 60 of 100 announced bytes, so only the class decides between -2 and
  // -1. The request row differs: its 9000-byte body is too large for the buffer, and waiting could
  // not help, hence -1.
  const Case cases[] = {
      {"large reply waits", [] { return new CFLCUQueryInterrogationCaseInfoResponse; },
       reply("queryInterrogationCase", sixty, 100), -2},
      {"form request over the body buffer never decodes",
       [] { return new CFLCUQueryInterrogationCaseInfoRequest; }, request("queryInterrogationCase", big), -1},
      {"disk reply waits", [] { return new CFLCUGetDiskInfoResponse; }, reply("CU_GetDiskInfo", sixty, 100), -2},
      {"burn parameter reply is strict", [] { return new CFLCUDiskRecordParamResponse; },
       reply("CU_DiskRecordParam", sixty, 100), -1},
      {"template reply waits", [] { return new CFLCUNoteTemplateResponse; }, reply("CU_NoteTemplate", sixty, 100),
       -2},
      {"sentence reply is strict", [] { return new CFLCUCommonSentenceResponse; },
       reply("CU_CommonSentence", sixty, 100), -1},
      {"web reply is strict", [] { return new CFLWebTrialStateResponse; },
       reply("dipTrialRoomPrebook_cmsNotify", sixty, 100), -1},
      {"raw case reply waits", [] { return new CFLCUPCaseGeneralResponse; }, reply("PCaseGeneral", sixty, 100),
       -2},
  };
  for (const Case& c : cases) {
    dsl::DRef<CFLMessage> m(c.make());
    EXPECT_EQ(decodeText(*m, c.wire), c.expect) << c.what;
  }
  // With all 100 bytes present the same class that waited above succeeds, and the result is the
  // size of the whole message, headers included. That is why other tests take any result above 0
  // as success.
  CFLCUQueryInterrogationCaseInfoResponse whole;
  const std::string all = reply("queryInterrogationCase", std::string(100, 'x'), 100);
  EXPECT_EQ(decodeText(whole, all), static_cast<int32_t>(all.size()));
}

// A negative code is widened to 32 bits and written unsigned: int8_t -1 becomes 0xFFFFFFFF, sent
// as 4294967295. Reading it back must narrow it to -1 again, so both directions are checked.
TEST_F(CaseForms, SexCodeTravelsAsItsUnsignedWidening) {
  for (auto [code, text] : {std::pair<int8_t, const char*>{1, "1"}, {-1, "4294967295"}}) {
    CFLCUSaveInterrogationPersonInfoRequest sent;
    sent.m_Sex = code;
    ASSERT_EQ(sent.encode(), 0);
    // The "&" on both sides pins the complete pair; without the closing one, "m_Sex=1" would also
    // match a longer number that starts with 1.
    EXPECT_NE(bodyOf(sent).find(std::string("&m_Sex=") + text + "&"), std::string::npos) << bodyOf(sent);
    CFLCUSaveInterrogationPersonInfoRequest got;
    ASSERT_GT(decodeText(got, wireOf(sent)), 0);
    EXPECT_EQ(got.m_Sex, code);
  }
}

TEST_F(CaseForms, WideSignedNumbersSurviveBothWays) {
  // -1 checks the sign, and 1 << 33 (8589934592) checks the width: cut to 32 bits it would come
  // back as 0.
  for (int64_t tag : {int64_t{-1}, int64_t{1} << 33}) {
    CFLCUVsspOperateRecordTagRequest sent;
    sent._tagtime = tag;
    ASSERT_EQ(sent.encode(), 0);
    EXPECT_NE(bodyOf(sent).find("_tagtime=" + std::to_string(tag) + "&"), std::string::npos);
    CFLCUVsspOperateRecordTagRequest got;
    ASSERT_GT(decodeText(got, wireOf(sent)), 0);
    EXPECT_EQ(got._tagtime, tag);
  }
}

// The flag is read as a number and written back as 0 or 1, so the original digits are not kept:
// "2" decodes to true and is sent on as "1". "yes" holds no number, counts as 0 and gives false.
TEST_F(CaseForms, EnableFlagIsAnyNonZeroNumber) {
  struct Case {
    const char* value;
    bool flag;
  };
  for (const Case& c : {Case{"2", true}, Case{"0", false}, Case{"yes", false}}) {
    CFLCUSetBurnerFullConfigRequest got;
    ASSERT_GT(decodeText(got, request("SetBurnerFullConfig", std::string("id=d&isEnable=") + c.value)), 0);
    EXPECT_EQ(got.isEnable, c.flag) << c.value;
    ASSERT_EQ(got.encode(), 0);
    EXPECT_NE(bodyOf(got).find(std::string("isEnable=") + (c.flag ? "1" : "0")), std::string::npos);
  }
}

// The key "status" appears in both notices, but its type comes from the class that decodes it, so
// the same word is kept as text by one and read as a number by the other.
TEST_F(CaseForms, StatusIsTextInOneNoticeAndANumberInAnother) {
  CFLCUSetBurnRecordStatusRequest record;
  ASSERT_GT(decodeText(record, request("CU_SET_BurnRecordStatus", "status=burning&totalSpace=5")), 0);
  EXPECT_STREQ(record.status, "burning");
  CFLCUNotifyUploadFileBurnedStatusRequest upload;
  // Starts at 9 so that the 0 expected below can only come from the decoder writing the field, not
  // from a default left untouched.
  upload.status = 9;
  ASSERT_GT(decodeText(upload, request("NotifyUploadFileBurnedStatus", "status=burning")), 0);
  EXPECT_EQ(upload.status, 0u);
  CFLCUSetBurnRecordFormatRequest format;
  // This form leaves a field alone when its key is missing, so the old text must survive, while
  // the 40-character id that is present is cut to 31.
  std::strcpy(format.format, "kept");
  ASSERT_GT(decodeText(format, request("CU_SET_BurnRecordFormat", "id=" + std::string(40, 'i'))), 0);
  EXPECT_EQ(std::string(format.id), std::string(31, 'i'));
  EXPECT_STREQ(format.format, "kept");
}

// A pair its piece buffer would cut loses its "&" and the next key runs into
// the value: such a value is refused instead.
TEST_F(CaseForms, OverLongPairsAreRefusedNotCut) {
  // memset adds no terminator; the text ends at the zeros a fresh object holds behind it. The
  // limit for this pair lies between the two lengths tried: 110 characters go out whole with their
  // "&", 120 are refused.
  CFLCULoginInterrogationRequest login;
  std::memset(login.m_loginUserName, 'n', 110);
  EXPECT_EQ(login.encode(), 0);
  EXPECT_NE(bodyOf(login).find(std::string(110, 'n') + "&"), std::string::npos);
  std::memset(login.m_loginUserName, 'n', 120);
  EXPECT_EQ(login.encode(), -1);

  // This class has more room for m_CaseReason than the queries, so 40 characters come back uncut.
  // At 255 the field itself still holds the text, but its pair no longer fits, and encode returns
  // -1.
  CFLCUSaveInterrogationCaseInfoRequest save;
  std::memset(save.m_CaseReason, 'r', 40);
  ASSERT_EQ(save.encode(), 0);
  CFLCUSaveInterrogationCaseInfoRequest back;
  ASSERT_GT(decodeText(back, wireOf(save)), 0);
  EXPECT_EQ(std::string(back.m_CaseReason), std::string(40, 'r'));
  std::memset(save.m_CaseReason, 'r', 255);
  EXPECT_EQ(save.encode(), -1);
}

// "&" and "=" are the marks that split a form into pairs, so a value carrying them could not be
// read back as one value. The three classes cover separate ways of building a body, and each
// object is new, so the one bad text is the only cause for refusal.
TEST_F(CaseForms, FreeTextThatWouldBreakPairsIsRefused) {
  for (const char* bad : {"a&b", "a=b", "line\r", "line\n"}) {
    CFLCUSignStatusRequest sign;
    std::strcpy(sign.msgContent, bad);
    EXPECT_EQ(sign.encode(), -1) << bad;
    CFLCUSaveInterrogationCaseInfoRequest save;
    std::strcpy(save.m_CaseRemark, bad);
    EXPECT_EQ(save.encode(), -1) << bad;
    CFLCUNoteTemplateRequest note;
    std::strcpy(note.m_templateName, bad);
    EXPECT_EQ(note.buildBody(), -1) << bad;
  }
}

TEST_F(CaseForms, UrlHelperFormsReadEveryFieldFromTheBody) {
  CFLCUDevInterrogationCaseInfoRequest sent;
  sent.channelNum = -3;
  sent.dbOper = -1;
  std::strcpy(sent.caseId, "C 1 ");
  ASSERT_EQ(sent.encode(), 0);
  CFLCUDevInterrogationCaseInfoRequest got;
  // Old text is put in before decoding to show that this form overwrites a field the body does not
  // supply, unlike the burn record format above, which keeps it.
  std::strcpy(got.remark, "held before");
  ASSERT_GT(decodeText(got, wireOf(sent)), 0);
  EXPECT_EQ(got.channelNum, -3);
  EXPECT_EQ(got.dbOper, -1);
  EXPECT_STREQ(got.caseId, "C 1 ");  // not trimmed
  EXPECT_STREQ(got.remark, "");      // absent from the body: emptied

  // Traced: "m_caseCode=a=b" splits into the key "m_caseCode=a" and the value "b". No field has
  // that key, so m_caseCode stays empty, and the following pair is still read.
  CFLCUPCaseGeneralRequest general;
  ASSERT_GT(decodeText(general, request("PCaseGeneral", "m_caseCode=a=b&m_age=-7")), 0);
  EXPECT_STREQ(general.m_caseCode, "");  // the key is everything before the last "="
  EXPECT_EQ(general.m_age, -7);
}

TEST_F(CaseForms, WebReplyKeepsTheStartOfItsBody) {
  struct Case {
    std::string body;
    const char* result;
  };
  // Of 20 characters the first 15 are kept. The empty body matters too: "old" must be gone
  // afterwards, so a reply without text cannot pass on an earlier result.
  for (const Case& c : {Case{"01234567890123456789", "012345678901234"}, Case{"", ""}, Case{"ok", "ok"}}) {
    CFLWebTrialStateResponse got;
    std::strcpy(got.result, "old");
    ASSERT_GT(decodeText(got, reply("dipTrialRoomPrebook_cmsNotify", c.body, c.body.size())), 0);
    EXPECT_STREQ(got.result, c.result);
  }
  CFLWebTrialStateRequest notice;
  std::strcpy(notice.host, "web:8088");
  // sizeof counts the closing zero, so one is taken off and 16 bytes are set. The body goes in
  // before encode, and the message must end with exactly those bytes.
  const char body[] = "roomId=3&state=1";
  ASSERT_EQ(notice.setBody(body, sizeof body - 1), 0);
  ASSERT_EQ(notice.encode(), 0);
  const std::string wire = wireOf(notice);
  EXPECT_NE(wire.find("Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n"), std::string::npos);
  EXPECT_EQ(wire.substr(wire.size() - (sizeof body - 1)), body);
}

// Only the value is masked: the key and the neighbouring pairs stay readable. Keys are recognised
// with a prefix, as in hostLoginPSW, and without one.
TEST_F(CaseForms, CredentialsAreRedactedInLogs) {
  EXPECT_EQ(redactFormText("_devId=d&_password=secret&_dbOper=1"), "_devId=d&_password=***&_dbOper=1");
  EXPECT_TRUE(isSecretKey("hostLoginPSW"));
  EXPECT_TRUE(isSecretKey("password"));
}
