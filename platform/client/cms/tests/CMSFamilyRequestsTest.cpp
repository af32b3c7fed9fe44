// The requests of the further message families, inside a real SDK entity
// against the stand-in central management server: what each row sends, what
// its reply fills, the refusals and the unreadable replies (never 0); the
// pushed customer codes that ask for a customer's record; and which of the
// other accepted types still answer 50, and why (the pinned list).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/core/VPSDKCatalogue.def"
#include "platform/protocol/framework/CFL_Registry.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;
using ::cms_test::JournalFieldOf;

// The other accepted types that a facade, a pushed code or a module posts
// to the central client: each reaches the platform.
const std::vector<int32_t> kPosted = {
    VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, VPSDK_CMD_USER_CLIENT_CHANGE_PSW, VPSDK_CMD_PTZ_POINT_QUERY,
    VPSDK_CMD_TIME_PTZ_POINT_QUERY, VPSDK_CMD_PTZ_CRUISE_QUERY, VPSDK_CMD_PTZ_SAVE_CRUISE,
    VPSDK_CMD_PTZ_POINT_QUERY_EX, VPSDK_CMD_LOT_POINTS_QUERY, VPSDK_CMD_GET_SCHEME_LIST, VPSDK_CMD_GET_SCHEME_FILE,
    VPSDK_CMD_SAVE_SCHEME_FILE, VPSDK_CMD_DEL_SCHEME_FILE, VPSDK_CMD_TIME_TEMPLATE, VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE,
    VPSDK_CMD_CUSTOM_ALARM_TYPE, VPSDK_CMD_SYSTEM_ALARM_TYPE, VPSDK_CMD_CUSTOMER_INFO_EX, VPSDK_CMD_PLAY_RTSP_URL,
    VPSDK_CMD_TEARDOWN_RTSP_URL, VPSDK_CMD_ASK_FOR_AREA_INFO, VPSDK_CMD_ASK_FOR_DEV_AREA_RELATION,
    VPSDK_CMD_ASK_FOR_AREA_POINTS, VPSDK_CMD_ASK_FOR_AREA_RIGHTS, VPSDK_CMD_ADD_AREA, VPSDK_CMD_MOD_AREA,
    VPSDK_CMD_DEL_AREA, VPSDK_CMD_UPLOAD_RELATION, VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS,
    VPSDK_CMD_ASK_FOR_LAST_DEV_STATUS, VPSDK_CMD_ASK_FOR_LAST_GAS_STATUS, VPSDK_CMD_GET_ALL_DEV_THIRD_STREAM,
    VPSDK_CMD_GET_DEV_INFO_BY_REG_DEV_ID, VPSDK_CMD_GET_USER_INFO_LIST, VPSDK_CMD_GET_CLASS_CHANGE_INFO,
    VPSDK_CMD_GET_OSD_TEMPLAT, VPSDK_CMD_AREA_TIME_RANGE, VPSDK_CMD_START_RECORD, VPSDK_CMD_STOP_RECORD,
    VPSDK_CMD_GET_DATA_BASE_TYPE, VPSDK_CMD_QUERY_SERVER_LIST, VPSDK_CMD_QUERY_CMS_INFO,
    VPSDK_CMD_QUERY_DMS_INFO, VPSDK_CMD_QUERY_ADS_INFO, VPSDK_CMD_QUERY_MTS_INFO, VPSDK_CMD_QUERY_SS_INFO,
    VPSDK_CMD_QUERY_VMS_INFO, VPSDK_CMD_RESTART_SERVER, VPSDK_CMD_GET_ALL_DOMAIN_INFO, VPSDK_CMD_GET_NEWS,
    VPSDK_CMD_SET_PHONE_SUBSCRIBE, VPSDK_CMD_GET_OWN_LINE_INFO, VPSDK_CMD_GET_BUS_SCHEDULE,
    VPSDK_CMD_GET_LAST_STATIONS, VPSDK_CMD_ONLINE_USERS_BY_ROLE, VPSDK_CMD_WRITE_CASE_INFO,
    VPSDK_CMD_GET110_ONLINE_USER_ROLE, VPSDK_CMD_GET_ALL_USERS, VPSDK_CMD_UPLOAD_LOGOF_ONDUTY,
    VPSDK_CMD_QUERY_USER_DUTY_LOGIN_INFO, VPSDK_CMD_QUERRY_LOG_INOF_ONDUTY, VPSDK_CMD_UPLOAD_SENSITIVE_REC,
    VPSDK_CMD_QUERRY_SENSITIVE_REC, VPSDK_CMD_CHN_ALARM_TYPE_QUERY, VPSDK_CMD_VIDEO_ALARM_HOST,
    VPSDK_CMD_DEFEND_CUSTOMER_INFO, VPSDK_CMD_ONLINE_CUSTOMER_INFO, VPSDK_CMD_GET_ORG_TREE,
    VPSDK_CMD_SAVE_DOOR_INFO, VPSDK_CMD_QUERY_CARD_INFO, VPSDK_CMD_GET_LINK_RESOURCE,
    VPSDK_CMD_GET_LINK_CHANGE_RESOURCE, VPSDK_CMD_SAVE_ROAD_GATE_INFO, VPSDK_CMD_QUERY_CAR_INFO,
    VPSDK_CMD_MAP_TO_TV_WALL, VPSDK_CMD_TV_WALL_POWER_CONTROL, VPSDK_CMD_TV_WALL_SCREEN_ADD_FRAME,
    VPSDK_CMD_DEL_TV_WALL_TASK, VPSDK_CMD_MODIFY_SCHEME_BASE_INFO, VPSDK_CMD_TV_WALL_SNVD_PLAY_PORT,
    VPSDK_CMD_PIP_MAP_TO_TV_WALL, VPSDK_CMD_TV_WALL_PROJ_RUN_INFO,
    VPSDK_CMD_INTERROGATION_PERSON_INFO, VPSDK_CMD_INTERROGATION_CASE_INFO,
    VPSDK_CMD_SAVE_INTERROGATION_PERSON_INFO, VPSDK_CMD_SAVE_INTERROGATION_INFO,
    VPSDK_CMD_SAVE_INTERROGATION_CASE_INFO, VPSDK_CMD_DOWN_LOAD_NOTE, VPSDK_CMD_GENERAL_MESSAGE,
    VPSDK_CMD_GET_INTERROGATE_LABEL_INFO, VPSDK_CMD_GET_INTERROGATION_USER_GROUPS, VPSDK_CMD_GET_SINGLE_CASE_INFO,
    VPSDK_CMD_INTERROGATION_SEQ, VPSDK_CMD_NOTE_TEMPLATE, VPSDK_CMD_COMMON_SENTENCE, VPSDK_CMD_NOTIFY_ALL,
    VPSDK_CMD_LOGIN_INTERROGATION, VPSDK_CMD_GET_TEMPLATE_LIST, VPSDK_CMD_QUERY_TAG, VPSDK_CMD_ADD_TRIAL_TAG,
    VPSDK_CMD_SAVE_BURN_PARAM, VPSDK_CMD_QUERY_BURN_PARAM, VPSDK_CMD_COURT_SNAP, VPSDK_CMD_CONTROL_LIVE,
    VPSDK_CMD_GET_ALARM_RE_DEAL_TIME, VPSDK_CMD_REPORT_PEOPLE_COUNT, VPSDK_CMD_GET_PEOPLE_COUNT,
    VPSDK_CMD_SET_DEVICE_CFG_INFO, VPSDK_CMD_SM_S_SEND_MESSAGE, VPSDK_CMD_DEVICE_RECORD2_PLATFORM,
    VPSDK_CMD_DEVICE_GPS2_CMS, VPSDK_CMD_SAVE_CLASS_CHANGE, VPSDK_CMD_OPERATE_OSD_TEMPLAT,
    VPSDK_CMD_GET_HISTORY_OSD_INFO, VPSDK_CMD_SEND_SMS, VPSDK_CMD_SET_AREA_TIME_RANGE, VPSDK_CMD_GET_USER_CAMERA_ID,
    VPSDK_CMD_GET_MENU_TOOL, VPSDK_CMD_SHARE_RTSP_URL, VPSDK_CMD_GET_DRIVER_MOBILE_NUMBER, VPSDK_CMD_TO_CU,
    VPSDK_CMD_TALK_LOG,
};

// The TV-wall queries, served since the handle keeps their answers (the
// TV-wall screens' requests).
const std::vector<int32_t> kTvWall = {VPSDK_CMD_GET_TV_WALL_LIST, VPSDK_CMD_GET_TV_WALL_INFO,
                                      VPSDK_CMD_GET_TV_WALL_SCHEME_LIST, VPSDK_CMD_GET_TV_WALL_SCHEME_INFO};

// The other accepted types the central client does not serve: it answers
// them 50. They are a wall's layout configuration and lock, its current task
// and a wall by its serial number: beyond their bodies (a number; two
// numbers, a name and three numbers; the JSON transport's own fields, and a
// serial number) nothing names a request, a form or an operation for them,
// so nothing can be sent that the platform would read as meant.
const std::vector<int32_t> kNotPosted = {
    VPSDK_CMD_TV_WALL_LAYOUT_CFG,
    VPSDK_CMD_TV_WALL_LOCK,
    VPSDK_CMD_TV_WALL_CURRENT_TASK,
    VPSDK_CMD_TV_WALL_INFO_BY_SN,
};

using Fields = std::map<std::string, std::string>;

// The client's numbers of the platform's refusals 400 and 404 (and any
// other refusal).
constexpr int32_t kRefused400 = 70;
// The two numbers differ, so a row's expected answer also tells which refusal came back: the
// points of the unknown area Z9 expect 70, while the status of the unknown server 9 expects 65. A
// change in how the client turns the platform's codes into its own shows up in those rows.
constexpr int32_t kRefused404 = 65;

class FamilyRequests : public CmsClientTest {
 protected:
  // Runs before each test body, in a fixed order: server and entity, login, the group request,
  // then the recorder. The tests take a logged-in user and a known tree for granted, for instance
  // when a row expects a camera outside the tree to be refused.
  void SetUp() override {
    // A fatal assertion inside Start only returns from Start. Without this wrapper the set-up
    // would go on to log in to a server that may not be running.
    ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2"}));
    ASSERT_EQ(0, LoginResult());
    ASSERT_TRUE(Answer(general_->GetGroup("001", 0, -1)));
    // The recorder is named as the receiver of the answers in the posts below, so it has to run
    // before the first of them.
    ASSERT_EQ(0, recorder_->Start());
  }


 public:
  // Posts a request of the type, filled by fill, as a facade does; its answer
  // (null after the guard).
  template <class Body>
  VPSDKMessagePtr Ask(int32_t type, const std::function<void(Body&)>& fill = nullptr) {
    // Request hands the new message's body back through this pointer. If it stays null, Ask
    // returns null before anything is posted, and the caller's ASSERT_TRUE on the answer reports
    // it.
    Body* body = nullptr;
    // The sequence is raised before use, so this request has a number of its own and WaitAnswer
    // below cannot take the answer of an earlier request for this one.
    VPSDKMessagePtr msg = Request(type, ++sequence_, &body);
    if (body == nullptr) return nullptr;
    // The fill is optional. Without it the body goes out with its default values, which several
    // tests use to see what the client does with an empty request.
    if (fill) fill(*body);
    // A post that fails has no answer to wait for, so it returns null at once instead of sitting
    // through the wait. Callers therefore see a failed post and a missing answer alike, as a null
    // pointer.
    if (msg->Post(cms(), recorder_.get(), 0) != 0) return nullptr;
    return recorder_->WaitAnswer(sequence_);
  }

 protected:
  std::string Last(const std::string& operation, const std::string& field) {
    const std::vector<std::string> lines = server_->linesOf(operation);
    return lines.empty() ? "<none>" : JournalField(lines.back(), field);
  }

  // One row of a sweep: a request as a facade posts it, the fields the
  // platform must have got, the answer the caller must hear and what the
  // body must have kept of the platform's reply.
  struct SweepCase {
    // Shown through SCOPED_TRACE when a check fails. Rows share the same few lines of code in
    // Sweep, so the name is what tells a reader which row broke.
    const char* name;
    // The platform's name for the request, used to find its journal lines. Several rows may share
    // one operation; the stored files, for example, all use cuGetFile and differ in their type
    // field.
    const char* operation;
    // The fixture comes in as a parameter, so a row's lambda needs no captured this and can sit in
    // a plain table. It must post one request and return its answer, which is what Ask does.
    std::function<VPSDKMessagePtr(FamilyRequests&)> ask;
    // Only the fields named here are compared; others in the journal line are ignored. An empty
    // map therefore checks the answer and the request count but nothing about the content.
    Fields fields;
    // The return value the caller must hear: 0 for success, or the client's own number for a
    // refusal, such as kRefused404.
    int32_t answer;
    std::function<std::string(VPSDKMessage&)> kept;  // what the body kept of the reply
    // Compared only when kept is set. Rows without a kept function leave it as an empty string,
    // which then checks nothing.
    std::string expected;
  };
  // Each row in order (later rows may build on the platform's state).
  template <size_t N>
  void Sweep(const SweepCase (&cases)[N]) {
    // Takes the table by reference to an array, so its size is deduced and no count has to be kept
    // in step. A fatal failure leaves only this function; callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE so that the test stops too.
    for (const SweepCase& c : cases) {
      SCOPED_TRACE(c.name);
      // Counted per row rather than expected as a fixed number, because earlier rows may have used
      // the same operation. The check below then asks for one line more than this.
      const size_t before = server_->linesOf(c.operation).size();
      VPSDKMessagePtr answer = c.ask(*this);
      // Fatal on purpose: the next line reads the answer, and later rows may need the state this
      // row was to create.
      ASSERT_TRUE(answer) << "never answered";
      EXPECT_EQ(c.answer, answer->GetInnerMsg()->m_retVal);
      // The request must reach the platform once, neither dropped nor repeated. So a request the
      // client refuses by itself cannot be a row here; the tests check those separately after the
      // sweep, by comparing the number of journal lines before and after.
      ASSERT_EQ(before + 1, server_->linesOf(c.operation).size()) << "one request reached the platform";
      // Each field named must be there; an empty value is a value.
      const std::string line = server_->linesOf(c.operation).back();
      for (const auto& [key, value] : c.fields) {
        // The lookup returns an optional because an absent field and an empty one would both
        // compare equal to "". Rows such as {"id", ""} of the added area rely on the difference:
        // the key must have been sent, with nothing in it.
        const std::optional<std::string> got = JournalFieldOf(line, key);
        EXPECT_TRUE(got) << key << " absent from " << line;
        EXPECT_EQ(value, got.value_or("")) << key;
      }
      // Refused rows leave kept null, since there is no reply content to read. The function gets
      // the answer message itself, so it looks at the body after the client has read the reply
      // into it.
      if (c.kept) EXPECT_EQ(c.expected, c.kept(*answer));
    }
  }

  // Held by a counted reference for as long as the fixture lives, and passed as a raw pointer to
  // each Post. The fixture's own reference keeps the receiver alive while answers are on their
  // way.
  dsl::DRef<Recorder> recorder_{new Recorder()};
  // Raised before each use, so the first request of a test carries 9001. GoogleTest builds a new
  // fixture object for each test, so the numbering starts over and the tests do not depend on the
  // order they run in.
  int32_t sequence_ = 9000;
};

// Holds the lists above and the client's served table together, then posts each listed type and
// looks at the answers. Someone who starts to serve a new type must put it in kPosted, and someone
// who serves a pinned one must take it out of kNotPosted, or this test fails.
TEST_F(FamilyRequests, OnlyTheTypesNothingPostsAnswer50) {
  // The pinned list and the served list are apart.
  for (int32_t type : kNotPosted) {
    // std::find returns the end iterator when nothing matches, so equality with the end means the
    // pinned type is absent from kPosted.
    EXPECT_EQ(kPosted.end(), std::find(kPosted.begin(), kPosted.end(), type)) << type;
  }
  // Each served row is a posted type, and each posted type is served.
  for (const CMSFamilyRequests::Served& s : CMSFamilyRequests::ServedTypes()) {
    // This covers one direction: a row in ServedTypes must be listed in kPosted. A TV-wall query
    // of kTvWall added to that table would fail here, because kPosted does not hold it. The other
    // direction, that listed types are served, comes from the answers further down.
    EXPECT_NE(kPosted.end(), std::find(kPosted.begin(), kPosted.end(), s.type)) << s.type << " " << s.operation;
  }
  // Every type of both lists, posted at once with an empty body: the pinned
  // ones are answered 50; the posted ones never answer 50.
  std::map<int32_t, int32_t> sequences;
  // The lists are named by pointer, since an initializer list of vectors would copy them. The
  // requests are posted first and waited for later, so they are under way together and a slow one
  // does not delay the posting of the rest.
  for (const std::vector<int32_t>* list : {&kPosted, &kTvWall, &kNotPosted}) {
    for (int32_t type : *list) {
      VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
      // A type without a body could not carry the sequence number set on the next line, and the
      // pointer would be null there, so the test stops at once.
      ASSERT_NE(nullptr, msg->GetInnerMsg()) << type << " has no body";
      msg->GetInnerMsg()->m_sequence = ++sequence_;
      // Remembers which number belongs to which type, because sequence_ has moved on by the time
      // the answers are read. The key is the type, so a type listed twice would keep only its last
      // number.
      sequences[type] = sequence_;
      ASSERT_EQ(0, msg->Post(cms(), recorder_.get(), 0));
    }
  }
  for (int32_t type : kNotPosted) {
    VPSDKMessagePtr answer = recorder_->WaitAnswer(sequences[type]);
    // A pinned type must be answered, not just left alone: a caller who got nothing would wait in
    // vain. The served types below are treated more loosely.
    ASSERT_TRUE(answer) << type;
    EXPECT_EQ(VPSDK_RET_UNKNOWN_TYPE, answer->GetInnerMsg()->m_retVal) << type;
  }
  // Both groups must be served, but they are kept in separate lists because the loop over
  // ServedTypes above accepts only types in kPosted.
  std::vector<int32_t> served = kPosted;
  served.insert(served.end(), kTvWall.begin(), kTvWall.end());
  for (int32_t type : served) {
    // An empty body may be refused, or may be sent and refused by the
    // platform, or may stay unanswered waiting for a push that never came
    // (a play of no address): never "not served".
    if (VPSDKMessagePtr answer = recorder_->WaitAnswer(sequences[type])) {
      // Inside this branch an answer did arrive, and only the "unknown type" number is ruled out.
      // Any other result passes, so this test says a type is handled, not that it works; the tests
      // that follow check the content.
      EXPECT_NE(VPSDK_RET_UNKNOWN_TYPE, answer->GetInnerMsg()->m_retVal) << type;
    }
  }
  // Prints the sizes of the two groups into the test log, so a change in what is served can be
  // seen in a passing run as well.
  std::printf("[ pinned   ] %zu types answer 50; %zu served\n", kNotPosted.size(), served.size());
}

// Goes through a scheme's life in order: list, save under id 7, read back, delete. The read
// compares its file with the one just saved and the delete removes the same id, so the steps
// cannot be reordered. The last part checks a name that must not leave the client.
TEST_F(FamilyRequests, SchemesAreListedReadSavedAndDeleted) {
  VPSDKMessagePtr list = Ask<GetSchemeListMsg>(VPSDK_CMD_GET_SCHEME_LIST, [](GetSchemeListMsg& b) { b.m_param = 1; });
  ASSERT_TRUE(list);
  ASSERT_EQ(0, list->GetInnerMsg()->m_retVal);
  EXPECT_EQ("1", Last("cuGetSchemeList", "Param"));
  // A plain pointer into the body owned by the message in list. It is valid only as long as that
  // message is held.
  auto* schemes = list->Body<GetSchemeListMsg>();
  // Fatal, because the next lines index the second scheme; with fewer entries they would read past
  // what the reply filled.
  ASSERT_EQ(2, schemes->m_schemeCount);
  EXPECT_STREQ("night & <weekend>", schemes->m_schemes[1].schemename) << "the entities of the attribute";
  EXPECT_EQ(11, schemes->m_schemes[1].templateid);
  // The second scheme's status is negative, so the attribute must be read as a signed number. The
  // first one is not looked at.
  EXPECT_EQ(-1, schemes->m_schemes[1].status);

  // The file holds quotes, angle brackets and an entity. It must come back byte for byte: if a
  // layer decoded "&amp;" or cut the text at the "&", the comparison after the read would fail.
  const std::string file = "<Scheme><Rule a=\"2\">&amp; more</Rule></Scheme>";
  VPSDKMessagePtr saved = Ask<SaveSchemeFileMsg>(VPSDK_CMD_SAVE_SCHEME_FILE, [&](SaveSchemeFileMsg& b) {
    b.m_schemeId = 7;
    BoundedCopy(b.m_schemeName, "night");
    b.m_templateId = 10;
    // The length is given explicitly, so the block takes exactly the bytes of the file and does
    // not depend on a terminator.
    b.m_schemeData.Assign(file.data(), static_cast<int32_t>(file.size()));
  });
  ASSERT_TRUE(saved);
  ASSERT_EQ(0, saved->GetInnerMsg()->m_retVal);
  EXPECT_EQ(7, saved->Body<SaveSchemeFileMsg>()->m_schemeId);

  // Reads under the same id 7 that the save used. Only the id is filled; the name, the template
  // and the file have to come from the reply.
  VPSDKMessagePtr read = Ask<GetSchemeFileMsg>(VPSDK_CMD_GET_SCHEME_FILE, [](GetSchemeFileMsg& b) { b.m_schemeId = 7; });
  ASSERT_TRUE(read);
  ASSERT_EQ(0, read->GetInnerMsg()->m_retVal);
  EXPECT_EQ(file, read->Body<GetSchemeFileMsg>()->m_schemeData.c_str()) << "the file as saved, \"&\" and all";
  // The expected name is "day" although the save above sent "night". The line therefore shows that
  // the name in the reply reaches the body, and says nothing about names being stored.
  EXPECT_STREQ("day", read->Body<GetSchemeFileMsg>()->m_schemeName);

  VPSDKMessagePtr gone = Ask<DelSchemeFileMsg>(VPSDK_CMD_DEL_SCHEME_FILE, [](DelSchemeFileMsg& b) { b.m_schemeId = 7; });
  ASSERT_TRUE(gone);
  EXPECT_EQ(0, gone->GetInnerMsg()->m_retVal);
  EXPECT_EQ("7", Last("deleteSchemeInfo", "id"));

  // A scheme name that would start a new pair is refused, not sent.
  const size_t saves = server_->linesOf("saveSchemeFile").size();
  // The name would travel in an &-separated form. Written as it stands, "a&id=1" would be read as
  // the name "a" followed by another pair, id=1, and could point the save at a different scheme.
  VPSDKMessagePtr refused = Ask<SaveSchemeFileMsg>(VPSDK_CMD_SAVE_SCHEME_FILE, [](SaveSchemeFileMsg& b) {
    BoundedCopy(b.m_schemeName, "a&id=1");
  });
  ASSERT_TRUE(refused);
  // The client refuses the name while it encodes the request, so the error is its own and not one
  // of the platform's refusals. The unchanged journal count on the next line confirms that nothing
  // was sent.
  EXPECT_EQ(VPSDK_RET_ENCODE_FAILED, refused->GetInnerMsg()->m_retVal);
  EXPECT_EQ(saves, server_->linesOf("saveSchemeFile").size());
}

// Covers queries whose reply is taken apart into records (time templates), kept as one text (alarm
// types) or kept as the platform's document (lot points), and ends with a query the client refuses
// to send.
TEST_F(FamilyRequests, TemplatesAlarmTypesAndLotPointsFillTheirBodies) {
  // No fill, so the template id stays at its default, which asks for the whole list. The later
  // request with id 1 gets a single template, which shows that the id narrows the result.
  VPSDKMessagePtr all = Ask<TimeTemplateMsg>(VPSDK_CMD_TIME_TEMPLATE);
  ASSERT_TRUE(all);
  ASSERT_EQ(0, all->GetInnerMsg()->m_retVal);
  auto* templates = all->Body<TimeTemplateMsg>();
  ASSERT_EQ(2, templates->m_templateCount);
  // The name and the remark arrive with "&", "<" and ">" decoded. These characters must be escaped
  // inside the reply's XML, so a reader that copied the raw text would show the entities instead.
  EXPECT_STREQ("weekend & holidays", templates->m_templates[1].DTIName);
  EXPECT_STREQ("<all day>", templates->m_templates[1].DTIRemark);
  VPSDKMessagePtr one = Ask<TimeTemplateMsg>(VPSDK_CMD_TIME_TEMPLATE, [](TimeTemplateMsg& b) { b.m_templateId = 1; });
  ASSERT_TRUE(one);
  EXPECT_EQ(1, one->Body<TimeTemplateMsg>()->m_templateCount);
  EXPECT_EQ("1", Last("datetimeTempQuery", "id"));

  // Three types share one body class and one kind of check, so a small local table is enough. Each
  // pairs a type with the text its body must hold after the reply.
  struct Case {
    int32_t type;
    const char* text;
  };
  // The level list is bare numbers joined by commas, while the custom and system lists are
  // number:name pairs joined by "|", as in "101:door open|102:glass broken". One body class holds
  // both shapes, so a caller must know from the type which one to split.
  for (const Case& c : {Case{VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE, "1,2,5,9"},
                        Case{VPSDK_CMD_CUSTOM_ALARM_TYPE, "101:door open|102:glass broken"},
                        Case{VPSDK_CMD_SYSTEM_ALARM_TYPE, "1:motion|2:video lost|3:tamper"}}) {
    VPSDKMessagePtr types = Ask<AlarmTypeTextMsg>(c.type);
    ASSERT_TRUE(types) << c.type;
    EXPECT_EQ(0, types->GetInnerMsg()->m_retVal) << c.type;
    EXPECT_STREQ(c.text, types->Body<AlarmTypeTextMsg>()->m_typeText.c_str()) << c.type;
  }

  VPSDKMessagePtr points = Ask<LotPointsQueryMsg>(VPSDK_CMD_LOT_POINTS_QUERY, [](LotPointsQueryMsg& b) {
    // The text and its length are set separately and have to agree; "south" has 5 characters,
    // given to both.
    b.m_queryText.AssignText("south", 5);
    b.m_queryTextLength = 5;
  });
  ASSERT_TRUE(points);
  ASSERT_EQ(0, points->GetInnerMsg()->m_retVal);
  EXPECT_STREQ("<LotPoints lot=\"south\"><Point id=\"C3\"/></LotPoints>",
               points->Body<LotPointsQueryMsg>()->m_resultText.c_str());
  // A query without text is refused here; nothing goes out.
  const size_t sent = server_->linesOf("cuQueryLogPoints").size();
  VPSDKMessagePtr empty = Ask<LotPointsQueryMsg>(VPSDK_CMD_LOT_POINTS_QUERY);
  ASSERT_TRUE(empty);
  // Without query text there is nothing to ask for, so the client answers with its own "no
  // request" number. The count of journal lines, taken before the call, must not move.
  EXPECT_EQ(VPSDK_RET_NO_REQUEST, empty->GetInnerMsg()->m_retVal);
  EXPECT_EQ(sent, server_->linesOf("cuQueryLogPoints").size());
}

// Takes three requests of the user and customer kind through success and failure, and tells
// refusals made by the client from those made by the platform: the first leave no journal line,
// the second do.
TEST_F(FamilyRequests, PicturesPasswordsAndCustomersAnswerWithThePlatformsWord) {
  // The camera is given in its long form, and the client splits it before sending: the device id
  // on the wire is 1000002, the part before the first "$".
  VPSDKMessagePtr picture = Ask<SaveUploadPictureInfoMsg>(VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, [](SaveUploadPictureInfoMsg& b) {
    BoundedCopy(b.m_text1, "1000002$1$0$1");
    b.m_value = 1700000000;
    BoundedCopy(b.m_text2, "fence crossed");
    BoundedCopy(b.m_text5, "http://pics/1.jpg");
  });
  ASSERT_TRUE(picture);
  ASSERT_EQ(0, picture->GetInnerMsg()->m_retVal);
  // The platform's id for the stored picture comes back as text and is kept as text in the body,
  // so the comparison is between strings.
  EXPECT_STREQ("5001", picture->Body<SaveUploadPictureInfoMsg>()->m_dbId);
  EXPECT_EQ("1000002", Last("UploadPicture", "deviceId"));
  EXPECT_EQ("1", Last("UploadPicture", "chn_seq"));
  // Nothing in the request holds this name. The client adds it from what it knows of the channel,
  // which is why a camera it does not know cannot be sent at all, as the next request shows.
  EXPECT_EQ("Channel 1000002", Last("UploadPicture", "chnName"));
  EXPECT_EQ("fence crossed", Last("UploadPicture", "operateReason"));
  // A channel the tree does not hold is answered 9 and sends nothing.
  VPSDKMessagePtr unknown = Ask<SaveUploadPictureInfoMsg>(VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, [](SaveUploadPictureInfoMsg& b) {
    BoundedCopy(b.m_text1, "9999$1$0$1");
  });
  ASSERT_TRUE(unknown);
  // This number is the client's own, given before anything is sent. The single journal line
  // expected below is the one of the successful picture before it.
  EXPECT_EQ(CMSFamilyRequests::kCameraUnknown, unknown->GetInnerMsg()->m_retVal);
  EXPECT_EQ(1u, server_->linesOf("UploadPicture").size());

  // The user's own password: a wrong old one is the platform's refusal.
  VPSDKMessagePtr wrong = Ask<UserClientChangePswMsg>(VPSDK_CMD_USER_CLIENT_CHANGE_PSW, [](UserClientChangePswMsg& b) {
    BoundedCopy(b.m_first, "not-it");
    BoundedCopy(b.m_second, "n3w-pw");
  });
  ASSERT_TRUE(wrong);
  // The answer expected here is neither 70 nor 65, so a wrong password must not be folded into the
  // general refusals: the caller can tell it from a request the platform did not understand.
  EXPECT_EQ(1000423, wrong->GetInnerMsg()->m_retVal);
  VPSDKMessagePtr changed = Ask<UserClientChangePswMsg>(VPSDK_CMD_USER_CLIENT_CHANGE_PSW, [](UserClientChangePswMsg& b) {
    // kPassword is the password the fixture logs in with. If the fixture's user changes, this
    // request is refused and the expected 0 below fails.
    BoundedCopy(b.m_first, kPassword);
    BoundedCopy(b.m_second, "n3w-pw");
  });
  ASSERT_TRUE(changed);
  EXPECT_EQ(0, changed->GetInnerMsg()->m_retVal);
  // The journal writes the mask in place of the value, so this also shows that the field was sent.
  // Comparing with the real password here would put it in a test log.
  EXPECT_EQ("***", Last("CU_UserPwdUpdate", "oldPwd")) << "passwords never reach the journal";

  // A customer's record, and its contacts when asked for them.
  VPSDKMessagePtr customer = Ask<CustomerInfoMsgEx>(VPSDK_CMD_CUSTOMER_INFO_EX, [](CustomerInfoMsgEx& b) {
    BoundedCopy(b.m_customerId, "C-100");
  });
  ASSERT_TRUE(customer);
  ASSERT_EQ(0, customer->GetInnerMsg()->m_retVal);
  EXPECT_EQ("<Customers><Customer code=\"C-100\" name=\"city bakery\"/></Customers>",
            customer->Body<CustomerInfoMsgEx>()->m_reply1);
  // No record number is given in the request, and -1 goes out in its place; the customer is chosen
  // by its code alone.
  EXPECT_EQ("-1", Last("CU_QueryCustomer", "id"));
  // The same type and the same code as before; only m_contact differs, and it switches the reply
  // from the customer's record to its contacts. Both documents end up in m_reply1, so a caller
  // must remember which one it asked for.
  VPSDKMessagePtr contacts = Ask<CustomerInfoMsgEx>(VPSDK_CMD_CUSTOMER_INFO_EX, [](CustomerInfoMsgEx& b) {
    BoundedCopy(b.m_customerId, "C-100");
    b.m_contact = 1;
  });
  ASSERT_TRUE(contacts);
  ASSERT_EQ(0, contacts->GetInnerMsg()->m_retVal);
  EXPECT_EQ("<Contacts><Contact name=\"Li Lei\" phone=\"13800000001\"/></Contacts>",
            contacts->Body<CustomerInfoMsgEx>()->m_reply1);
}

// The rows of areas, recording control, stored files, the database type,
// server information, domains, news and phone subscriptions, in an order
// that builds on the platform's state (an added area is then changed and
// deleted; a recording started is then stopped): per row, the fields the
// stand-in got, the answer, and what the reply put in the body.
TEST_F(FamilyRequests, EachServedRowSendsItsFieldsAndKeepsThePlatformsAnswer) {
  using Case = SweepCase;
  // Reads the answer through AskForAreaInfoMsg, which serves the rows whose bodies can be read
  // that way: the area list, relations, rights and most of the stored files. Rows with another
  // class, such as the area points, read through their own.
  const auto replyText = [](VPSDKMessage& m) { return std::string(m.Body<AskForAreaInfoMsg>()->m_reply.block.c_str()); };
  const auto replyLength = [](VPSDKMessage& m) {
    const ReplyData& r = m.Body<AskForAreaInfoMsg>()->m_reply;
    // Measures how far the stored length exceeds the visible text. The expected "1" means that
    // length counts the terminating zero: a text of n characters is reported as n + 1. Code that
    // sends or compares by this length must allow for that.
    return std::to_string(r.length - static_cast<int32_t>(std::strlen(r.block.c_str())));
  };
  // Declared outside the table because two rows need the same text: one uploads it and the next
  // reads it back and compares.
  const std::string relations = "<Relations><R d=\"1000001\" a=\"A1\"/></Relations>";
  const Case cases[] = {
      {"area list", "cuLoadAreaInfo", [](FamilyRequests& t) { return t.Ask<AskForAreaInfoMsg>(VPSDK_CMD_ASK_FOR_AREA_INFO); },
       {{"type", "0"}, {"AreaReqType", "0"}}, 0, replyText,
       "<Areas><Area id=\"A1\" type=\"1\" name=\"yard\" attribute=\"\" speed=\"0\" carLimit=\"0\"/></Areas>"},
      {"area list's length", "cuLoadAreaInfo",
       [](FamilyRequests& t) { return t.Ask<AskForAreaInfoMsg>(VPSDK_CMD_ASK_FOR_AREA_INFO); }, {}, 0, replyLength,
       "1"},
      {"area points", "cuGetAreaPoints",
       [](FamilyRequests& t) {
         // Asks for the points of A1, the area the list row above found. The points come as one
         // text, not split into coordinates.
         return t.Ask<AskForAreaPointsMsg>(VPSDK_CMD_ASK_FOR_AREA_POINTS, [](AskForAreaPointsMsg& b) { b.m_areaId = "A1"; });
       },
       {{"id", "A1"}}, 0, [](VPSDKMessage& m) { return std::string(m.Body<AskForAreaPointsMsg>()->m_reply.block.c_str()); },
       "<Points>1,1;2,2</Points>"},
      {"an unknown area's points", "cuGetAreaPoints",
       [](FamilyRequests& t) {
         // The platform refuses this id with its code 400, which the caller hears as 70. The
         // request still appears in the journal, since the client does not check area ids itself.
         return t.Ask<AskForAreaPointsMsg>(VPSDK_CMD_ASK_FOR_AREA_POINTS, [](AskForAreaPointsMsg& b) { b.m_areaId = "Z9"; });
       },
       {{"id", "Z9"}}, kRefused400, nullptr, ""},
      {"added area", "cuSaveAreaInfo",
       [](FamilyRequests& t) {
         // The two values of m_areaValues go out under names of their own, the first as speed and
         // the second as carLimit. The points text "3,3;4,4" has 7 characters, sent as count 7.
         // The id goes out empty, and the reply's new id, A101, is put in m_areaId.
         return t.Ask<AddAreaMsg>(VPSDK_CMD_ADD_AREA, [](AddAreaMsg& b) {
           b.m_areaType = 2;
           BoundedCopy(b.m_areaName, "gate");
           BoundedCopy(b.m_areaAttribute, "B");
           b.m_areaValues[0] = 60;
           b.m_areaValues[1] = 5;
           b.m_points.Assign("3,3;4,4", 7);
         });
       },
       {{"type", "2"}, {"id", ""}, {"name", "gate"}, {"attribute", "B"}, {"speed", "60"}, {"carLimit", "5"}, {"count", "7"}},
       0, [](VPSDKMessage& m) { return std::string(m.Body<AddAreaMsg>()->m_areaId.c_str()); }, "A101"},
      {"changed area", "cuSaveAreaInfo",
       [](FamilyRequests& t) {
         // Uses A101, the id the platform gave to the area added just before. No points are set,
         // so count is 0. The delete row further down names the same area and expects it on the
         // wire as "A101$", with a closing separator.
         return t.Ask<ModAreaMsg>(VPSDK_CMD_MOD_AREA, [](ModAreaMsg& b) {
           b.m_areaId = "A101";
           BoundedCopy(b.m_areaName, "gate 2");
         });
       },
       {{"id", "A101"}, {"name", "gate 2"}, {"count", "0"}}, 0, nullptr, ""},
      {"uploaded relations", "cuModifyDevAreaInfos",
       [relations](FamilyRequests& t) {
         // The inner lambda may capture by reference because it runs inside this Ask call, while
         // the row's lambda holds its own copy of the text. The upload uses m_reply.block as its
         // source, so in this type the field that holds replies elsewhere carries the request.
         return t.Ask<UploadRelationMsg>(VPSDK_CMD_UPLOAD_RELATION, [&](UploadRelationMsg& b) {
           b.m_reply.block.Assign(relations.data(), static_cast<int32_t>(relations.size()));
         });
       },
       {{"count", std::to_string(relations.size())}}, 0, nullptr, ""},
      {"relations read back", "cuGetDeviceAreaRelation",
       [](FamilyRequests& t) { return t.Ask<AskForDevAreaRelationMsg>(VPSDK_CMD_ASK_FOR_DEV_AREA_RELATION); }, {}, 0,
       replyText, relations},
      {"deleted area", "cuDeleteAreaInfo",
       [](FamilyRequests& t) { return t.Ask<DelAreaMsg>(VPSDK_CMD_DEL_AREA, [](DelAreaMsg& b) { b.m_areaId = "A101"; }); },
       {{"id", "A101$"}}, 0, nullptr, ""},
      {"area rights", "cuLoadData", [](FamilyRequests& t) { return t.Ask<AskForAreaRightsMsg>(VPSDK_CMD_ASK_FOR_AREA_RIGHTS); },
       {}, 0, replyText, "<Config><Item>1</Item></Config>"},
      {"last GPS status", "cuGetFile",
       [](FamilyRequests& t) { return t.Ask<AskForLastGpsStatusMsg>(VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS); }, {{"type", "21"}},
       0, replyText, "<?xml version=\"1.0\"?>\n<File type=\"21\" name=\"\">last GPS status</File>\n"},
      {"last device status", "cuGetFile",
       [](FamilyRequests& t) { return t.Ask<AskForLastDevStatusMsg>(VPSDK_CMD_ASK_FOR_LAST_DEV_STATUS); }, {{"type", "20"}},
       0, replyText, "<?xml version=\"1.0\"?>\n<File type=\"20\" name=\"\">last device status</File>\n"},
      {"last gas status", "cuGetFile",
       [](FamilyRequests& t) { return t.Ask<AskForLastGasStatusMsg>(VPSDK_CMD_ASK_FOR_LAST_GAS_STATUS); }, {{"type", "24"}},
       0, replyText, "<?xml version=\"1.0\"?>\n<File type=\"24\" name=\"\">last gas status</File>\n"},
      {"users", "cuGetFile", [](FamilyRequests& t) { return t.Ask<GetUserInfoListMsg>(VPSDK_CMD_GET_USER_INFO_LIST); },
       {{"type", "304"}}, 0, replyText, "<?xml version=\"1.0\"?>\n<File type=\"304\" name=\"\">users</File>\n"},
      {"class changes", "cuGetFile",
       [](FamilyRequests& t) { return t.Ask<GetClassChangeInfoMsg>(VPSDK_CMD_GET_CLASS_CHANGE_INFO); }, {{"type", "305"}}, 0,
       replyText, "<?xml version=\"1.0\"?>\n<File type=\"305\" name=\"\">class changes</File>\n"},
      {"OSD templates", "cuGetFile", [](FamilyRequests& t) { return t.Ask<GetOSDTemplatMsg>(VPSDK_CMD_GET_OSD_TEMPLAT); },
       {{"type", "23"}}, 0, replyText, "<?xml version=\"1.0\"?>\n<File type=\"23\" name=\"\">OSD templates</File>\n"},
      {"third streams", "cuGetFile",
       [](FamilyRequests& t) { return t.Ask<GetAllDevThirdStreamMsg>(VPSDK_CMD_GET_ALL_DEV_THIRD_STREAM); },
       {{"type", "22"}}, 0,
       [](VPSDKMessage& m) { return std::string(m.Body<GetAllDevThirdStreamMsg>()->m_reply.block.c_str()); },
       "<?xml version=\"1.0\"?>\n<File type=\"22\" name=\"\">third streams</File>\n"},
      {"area time ranges", "cuGetFile",
       [](FamilyRequests& t) {
         // The stored files share the operation cuGetFile, and the number in type picks the file.
         // Where one file exists per object, the object's id goes in filename, here A1; rows
         // without one check only the type.
         return t.Ask<AreaTimeRangeMsg>(VPSDK_CMD_AREA_TIME_RANGE, [](AreaTimeRangeMsg& b) { b.m_areaId = "A1"; });
       },
       {{"type", "307"}, {"filename", "A1"}}, 0,
       [](VPSDKMessage& m) { return std::string(m.Body<AreaTimeRangeMsg>()->m_reply.block.c_str()); },
       "<?xml version=\"1.0\"?>\n<File type=\"307\" name=\"A1\">area time ranges</File>\n"},
      {"registered device", "cuGetFile",
       [](FamilyRequests& t) {
         // The registered id R-9 goes out as the filename, like the area id in the row above, but
         // this type keeps its reply as a plain text, so it is read without the block member.
         return t.Ask<GetDevInfoByRegDevIdMsg>(VPSDK_CMD_GET_DEV_INFO_BY_REG_DEV_ID,
                                               [](GetDevInfoByRegDevIdMsg& b) { b.m_regId = "R-9"; });
       },
       {{"type", "201"}, {"filename", "R-9"}}, 0,
       [](VPSDKMessage& m) { return std::string(m.Body<GetDevInfoByRegDevIdMsg>()->m_reply.c_str()); },
       "<?xml version=\"1.0\"?>\n<File type=\"201\" name=\"R-9\">registered device</File>\n"},
      {"recording started", "cuStartRecord",
       [](FamilyRequests& t) {
         // Only the camera is set. Streamtype 1 and recTime 43200 are what the client sends when
         // the body is left alone, so a change of the defaults breaks this row. Device and channel
         // are taken from the long camera id.
         return t.Ask<StartRecordMsg>(VPSDK_CMD_START_RECORD, [](StartRecordMsg& b) { b.m_cameraId = "1000002$1$0$1"; });
       },
       {{"devid", "1000002"}, {"channelno", "1"}, {"streamtype", "1"}, {"recTime", "43200"}}, 0, nullptr, ""},
      {"recording stopped", "cuStopRecord",
       [](FamilyRequests& t) {
         // Stops the recording the row before started, so the two must stay in this order. The
         // stop spells its field streamType, with a capital T, while the start spells it
         // streamtype; the names are compared exactly.
         return t.Ask<StopRecordMsg>(VPSDK_CMD_STOP_RECORD, [](StopRecordMsg& b) {
           b.m_cameraId = "1000002$1$0$1";
           b.m_streamType = 2;
         });
       },
       {{"devid", "1000002"}, {"channelno", "1"}, {"streamType", "2"}}, 0, nullptr, ""},
      {"a stop of no recording", "cuStopRecord",
       [](FamilyRequests& t) {
         // Nothing was started on 1000001, so the platform refuses the stop. The client knows the
         // camera and sends the request, which is why this can be a row here.
         return t.Ask<StopRecordMsg>(VPSDK_CMD_STOP_RECORD, [](StopRecordMsg& b) { b.m_cameraId = "1000001$1$0$1"; });
       },
       {{"devid", "1000001"}}, kRefused400, nullptr, ""},
      {"database type", "GetUserAuthority",
       [](FamilyRequests& t) { return t.Ask<GetDataBaseTypeMsg>(VPSDK_CMD_GET_DATA_BASE_TYPE); }, {{"type", "3"}}, 0,
       [](VPSDKMessage& m) { return std::to_string(m.Body<GetDataBaseTypeMsg>()->m_dbType); }, "3"},
      {"servers", "GetServersStatus",
       [](FamilyRequests& t) {
         // The domain is the only thing set; the level of 1 is added by the client.
         return t.Ask<QueryServerListMsg>(VPSDK_CMD_QUERY_SERVER_LIST,
                                          [](QueryServerListMsg& b) { BoundedCopy(b.m_domainId, "100"); });
       },
       {{"domainID", "100"}, {"level", "1"}}, 0,
       [](VPSDKMessage& m) {
         // Packs the reply into one line: version V3.2.1, state 1, 5 servers and 2 sub-platforms,
         // then the second server as type/code/state/name/organisation/address, then the second
         // sub-platform and its state.
         auto* b = m.Body<QueryServerListMsg>();
         std::string s = std::string(b->m_platformVersion) + " " + std::to_string(b->m_platformStatus) + " " +
                         std::to_string(b->m_serverCount) + " " + std::to_string(b->m_subPlatformCount);
         // at() throws when the reply held fewer than two servers, and GoogleTest reports that as
         // a failed test. Plain indexing would read outside the vector.
         const ServerStatusRecord& dms = b->m_servers.at(1);
         s += " " + std::to_string(dms.serverType) + "/" + dms.serverCode + "/" + std::to_string(dms.status) + "/" +
              dms.name + "/" + dms.org + "/" + dms.ip + ":" + std::to_string(dms.port);
         return s + " " + b->m_subPlatforms.at(1).domainId + "=" + std::to_string(b->m_subPlatforms.at(1).status);
       },
       "V3.2.1 1 5 2 4/4001/1/devices/HQ/10.1.0.4:9004 102=0"},
      {"central server", "GetServerDesc",
       [](FamilyRequests& t) {
         // The server status requests share the operation GetServerDesc and are told apart by code
         // and type. The type has to match the server's kind, here 1 for the central server, and a
         // different body class receives each kind's figures.
         return t.Ask<QueryCMSInfoMsg>(VPSDK_CMD_QUERY_CMS_INFO, [](QueryCMSInfoMsg& b) {
           BoundedCopy(b.m_serverCode, "1001");
           BoundedCopy(b.m_domainId, "100");
           b.m_serverType = 1;
         });
       },
       {{"serverCode", "1001"}, {"serverType", "1"}, {"domainID", "100"}}, 0,
       [](VPSDKMessage& m) {
         // The expected "12 40 1000 V3.2.1 7" is, in order, processor load, memory used, disk
         // total, version and users online.
         auto* b = m.Body<QueryCMSInfoMsg>();
         return std::to_string(b->m_cpu) + " " + std::to_string(b->m_memUsed) + " " + std::to_string(b->m_diskTotal) +
                " " + b->m_version + " " + std::to_string(b->m_onlineUsers);
       },
       "12 40 1000 V3.2.1 7"},
      {"device server", "GetServerDesc",
       [](FamilyRequests& t) {
         // Type 4 with code 4001 is the device server that also appears in the server list above,
         // where it is printed as 4/4001.
         return t.Ask<QueryDMSInfoMsg>(VPSDK_CMD_QUERY_DMS_INFO, [](QueryDMSInfoMsg& b) {
           BoundedCopy(b.m_serverCode, "4001");
           BoundedCopy(b.m_domainId, "100");
           b.m_serverType = 4;
         });
       },
       {{"serverCode", "4001"}, {"serverType", "4"}}, 0,
       [](VPSDKMessage& m) {
         // The alarm total expected here, 123456789012, is far above 4294967295, so the row fails
         // if the value passes through a 32-bit number on its way into the body.
         auto* b = m.Body<QueryDMSInfoMsg>();
         return std::to_string(b->m_onlineDevices) + "/" + std::to_string(b->m_totalDevices) + " " +
                std::to_string(b->m_onlineChannels) + " " + std::to_string(b->m_alarmTotal);
       },
       "3/5 9 123456789012"},
      {"alarm server", "GetServerDesc",
       [](FamilyRequests& t) {
         // An alarm server is asked for in the same way, but its body keeps the alarm total as the
         // figure checked here. Compare 99 with the device server's much larger total: each reply
         // fills its own body.
         return t.Ask<QueryADSInfoMsg>(VPSDK_CMD_QUERY_ADS_INFO, [](QueryADSInfoMsg& b) {
           BoundedCopy(b.m_serverCode, "1602");
           BoundedCopy(b.m_domainId, "100");
           b.m_serverType = 16;
         });
       },
       {{"serverCode", "1602"}, {"serverType", "16"}}, 0,
       [](VPSDKMessage& m) { return std::to_string(m.Body<QueryADSInfoMsg>()->m_alarmTotal); }, "99"},
      {"storage server", "GetServerDesc",
       [](FamilyRequests& t) {
         // The code 7001 and the type 7 belong together; the reply's recording and disk figures
         // are read into the storage server's own body.
         return t.Ask<QuerySSInfoMsg>(VPSDK_CMD_QUERY_SS_INFO, [](QuerySSInfoMsg& b) {
           BoundedCopy(b.m_serverCode, "7001");
           BoundedCopy(b.m_domainId, "100");
           b.m_serverType = 7;
         });
       },
       {{"serverCode", "7001"}, {"serverType", "7"}}, 0,
       [](VPSDKMessage& m) {
         auto* b = m.Body<QuerySSInfoMsg>();
         return std::to_string(b->m_recordInputs) + " " + std::to_string(b->m_netOut) + " " +
                std::to_string(b->m_diskIn) + " " + std::to_string(b->m_diskRatio);
       },
       "4 2000 11 4"},
      {"an unknown server", "GetServerDesc",
       [](FamilyRequests& t) {
         // No server has this code, and the platform answers 404, which the caller hears as 65.
         // The unknown area earlier got 400, so both refusals are covered by this table.
         return t.Ask<QueryVMSInfoMsg>(VPSDK_CMD_QUERY_VMS_INFO, [](QueryVMSInfoMsg& b) {
           BoundedCopy(b.m_serverCode, "9");
           BoundedCopy(b.m_domainId, "100");
           b.m_serverType = 9;
         });
       },
       {{"serverCode", "9"}}, kRefused404, nullptr, ""},
      {"restart", "RestartServer",
       [](FamilyRequests& t) {
         // Nothing comes back that the body could keep, so only the fields and the answer are
         // checked.
         return t.Ask<RestartServerMsg>(VPSDK_CMD_RESTART_SERVER, [](RestartServerMsg& b) {
           BoundedCopy(b.m_serverCode, "4001");
           BoundedCopy(b.m_domainId, "100");
           b.m_serverType = 4;
         });
       },
       {{"serverCode", "4001"}, {"serverType", "4"}, {"domainID", "100"}}, 0, nullptr, ""},
      {"domains", "CUGetAllDomainInfo", [](FamilyRequests& t) { return t.Ask<GetAllDomainInfoMsg>(VPSDK_CMD_GET_ALL_DOMAIN_INFO); },
       {}, 0, [](VPSDKMessage& m) { return std::string(m.Body<GetAllDomainInfoMsg>()->m_reply.c_str()); },
       "<Domains><Domain id=\"100\" name=\"HQ\" status=\"1\"/><Domain id=\"101\" name=\"north\" status=\"1\"/>"
       "<Domain id=\"102\" name=\"south\" status=\"0\"/></Domains>"},
      {"channel alarm types", "CU_ChnAlarmTypeQuery",
       [](FamilyRequests& t) { return t.Ask<ChnAlarmTypeQueryMsg>(VPSDK_CMD_CHN_ALARM_TYPE_QUERY); }, {}, 0,
       [](VPSDKMessage& m) { return m.Body<ChnAlarmTypeQueryMsg>()->m_reply; },
       "<ChannelAlarmTypes><Channel id=\"1000001$1$0$1\" types=\"5,9\"/><Channel id=\"1000002$1$0$1\" "
       "types=\"5\"/></ChannelAlarmTypes>"},
      {"video alarm hosts", "CU_QueryVideoAlarmDevice",
       [](FamilyRequests& t) {
         // The record id goes out as -1 because the body does not set it, and the device id alone
         // selects the hosts.
         return t.Ask<VideoAlarmHostMsg>(VPSDK_CMD_VIDEO_ALARM_HOST,
                                         [](VideoAlarmHostMsg& b) { BoundedCopy(b.m_deviceId, "1000002"); });
       },
       {{"id", "-1"}, {"deviceId", "1000002"}}, 0, [](VPSDKMessage& m) { return m.Body<VideoAlarmHostMsg>()->m_reply; },
       "<VideoAlarmHosts><Host id=\"H-7\" device=\"1000002\"/></VideoAlarmHosts>"},
      {"defended customers", "CU_QueryDefendCustomer",
       [](FamilyRequests& t) {
         // Begin and end index are both 0 and the reply still lists a customer, so a page from 0
         // to 0 is not an empty one.
         return t.Ask<DefendCustomerInfoMsg>(VPSDK_CMD_DEFEND_CUSTOMER_INFO, [](DefendCustomerInfoMsg& b) {
           b.m_query.flag = 1;
           b.m_query.beginIndex = 0;
           b.m_query.endIndex = 0;
           b.m_query.beginTime = 1797206400;
         });
       },
       {{"defendFlag", "1"}, {"beginIndex", "0"}, {"endIndex", "0"}, {"beginTime", "1797206400"}}, 0,
       [](VPSDKMessage& m) { return m.Body<DefendCustomerInfoMsg>()->m_reply; },
       "<Customers><Customer code=\"C-100\" name=\"city bakery\" flag=\"1\"/></Customers>"},
      {"online customers", "CU_QueryOnlineCustomer",
       [](FamilyRequests& t) {
         // The field on the wire is spelled onlinFlag and must stay so, because the platform looks
         // for that name. The defended customers in the row above use defendFlag for the same
         // member of the query.
         return t.Ask<OnlineCustomerInfoMsg>(VPSDK_CMD_ONLINE_CUSTOMER_INFO, [](OnlineCustomerInfoMsg& b) {
           b.m_query.flag = 0;
           BoundedCopy(b.m_query.customerCode, "C-200");
           b.m_query.endIndex = 9;
         });
       },
       {{"onlinFlag", "0"}, {"customerCode", "C-200"}, {"endIndex", "9"}}, 0,
       [](VPSDKMessage& m) { return m.Body<OnlineCustomerInfoMsg>()->m_reply; },
       "<Customers><Customer code=\"C-200\" name=\"river school\" flag=\"0\"/></Customers>"},
      {"a reversed customer page", "CU_QueryDefendCustomer",
       [](FamilyRequests& t) {
         // The client sends the page as it is, from 3 to 1, and leaves the judgement to the
         // platform, which refuses it with 400.
         return t.Ask<DefendCustomerInfoMsg>(VPSDK_CMD_DEFEND_CUSTOMER_INFO, [](DefendCustomerInfoMsg& b) {
           b.m_query.beginIndex = 3;
           b.m_query.endIndex = 1;
         });
       },
       {{"beginIndex", "3"}}, kRefused400, nullptr, ""},
      {"organisation tree", "cuGetOrgTree",
       [](FamilyRequests& t) {
         // The code and the subtype come from the body. Type 13 and compresstype 0 are added by
         // the client; with no compression the reply can be searched as text in the next step.
         return t.Ask<GetOrgTreeMsg>(VPSDK_CMD_GET_ORG_TREE, [](GetOrgTreeMsg& b) {
           BoundedCopy(b.m_orgCode, "001002");
           b.m_subType = 2;
         });
       },
       {{"code", "001002"}, {"type", "13"}, {"subType", "2"}, {"compresstype", "0"}}, 0,
       [](VPSDKMessage& m) {
         // The tree is long, so only the opening tag of its first department is compared. The cut
         // runs from "<Department" up to the next ">" and leaves that character out, which is why
         // the expected text has none. If no department is there, substr gets a position past the
         // end and throws, and the test fails.
         const std::string tree = m.Body<GetOrgTreeMsg>()->m_reply.c_str();
         return tree.substr(tree.find("<Department"), tree.find('>', tree.find("<Department")) - tree.find("<Department"));
       },
       "<Department coding=\"001002\" name=\"root\" modifytime=\"2026-01-02 10:00:00\""},
      {"news", "CU_GetNews",
       [](FamilyRequests& t) { return t.Ask<GetNewsMsg>(VPSDK_CMD_GET_NEWS, [](GetNewsMsg& b) { b.m_newsType = 2; }); },
       {{"_type", "2"}}, 0, [](VPSDKMessage& m) { return std::string(m.Body<GetNewsMsg>()->m_reply.c_str()); },
       "<News><Item type=\"2\">drill at noon</Item></News>"},
  };
  // The checks after the sweep read the journal lines its rows left behind, so they make sense
  // only when the rows have run.
  ASSERT_NO_FATAL_FAILURE(Sweep(cases));
  // Requests naming the user carry the logged-in user's id (the stand-in
  // refuses another), and a subscription names the phone.
  const std::string user = Last("cuGetFile", "id");
  // The same user id goes out under different names: id in cuGetFile and GetUserAuthority,
  // clientid in cuLoadData. Comparing the lines with each other avoids writing the id into the
  // test.
  EXPECT_EQ(user, Last("GetUserAuthority", "id"));
  EXPECT_EQ(user, Last("cuLoadData", "clientid"));
  VPSDKMessagePtr subscribed = Ask<SetPhoneSubscribeMsg>(VPSDK_CMD_SET_PHONE_SUBSCRIBE, [&](SetPhoneSubscribeMsg& b) {
    b.m_subscription.userId = std::stoi(user);
    BoundedCopy(b.m_subscription.phoneId, "phone-7");
    b.m_subscription.applicationId = 4;
    BoundedCopy(b.m_subscription.pushType, "apns");
    b.m_subscription.subscribe = 1;
    BoundedCopy(b.m_subscription.language, "zh_CN");
    b.m_subscription.dbOperation = 2;
  });
  ASSERT_TRUE(subscribed);
  EXPECT_EQ(0, subscribed->GetInnerMsg()->m_retVal);
  // Pairs the names on the wire with the values set above. Some differ from the members:
  // applicationId becomes appId, subscribe becomes is_subscribe and dbOperation becomes dbOper.
  const Fields subscription = {{"userId", user},       {"phoneId", "phone-7"},  {"appId", "4"}, {"push_type", "apns"},
                               {"is_subscribe", "1"}, {"language", "zh_CN"}, {"dbOper", "2"}};
  for (const auto& [key, value] : subscription) EXPECT_EQ(value, Last("cuPhoneSubscribe", key)) << key;
  // A camera the tree does not hold is refused here: nothing goes out.
  const size_t starts = server_->linesOf("cuStartRecord").size();
  // A recording needs the device and channel that the tree knows, so the client checks the camera
  // first. Not every type does this: the device text of the interrogation rows sends an unknown
  // camera and lets the platform refuse it.
  VPSDKMessagePtr unknown = Ask<StartRecordMsg>(VPSDK_CMD_START_RECORD, [](StartRecordMsg& b) { b.m_cameraId = "9$1$0$1"; });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(CMSFamilyRequests::kCameraUnknown, unknown->GetInnerMsg()->m_retVal);
  EXPECT_EQ(starts, server_->linesOf("cuStartRecord").size());
}

// The interrogation rooms' rows, in an order that builds on the platform's
// state (a case is saved before its persons, records, notes and sequence
// numbers; a template, sentences, a tag and burn parameters are saved before
// they are read back): per row, the fields the stand-in got, the answer, and
// what the reply put in the body.
TEST_F(FamilyRequests, InterrogationRowsSendTheirFieldsAndKeepThePlatformsAnswer) {
  using Case = SweepCase;
  // Longer than the field it is copied into. The journal must show the first 31 characters, which
  // leaves room for the terminating zero and proves that a long text is cut and not written past
  // its end.
  const std::string address(40, 'a');
  // Used in the same way for the disc password. Reading the burn parameters back gives a length of
  // 31, not 40.
  const std::string password(40, 'p');
  const Case cases[] = {
      {"saved case", "interrogationCase",
       [](FamilyRequests& t) {
         // Must stay the first row: the persons, records, notes and numbers that follow name the
         // case C-7, and the platform refuses them for a case it does not know, as it does for
         // C-9.
         return t.Ask<SaveInterrogationCaseInfoMsg>(VPSDK_CMD_SAVE_INTERROGATION_CASE_INFO, [](SaveInterrogationCaseInfoMsg& b) {
           BoundedCopy(b.m_case.caseId, "C-7");
           BoundedCopy(b.m_case.caseName, "theft");
           BoundedCopy(b.m_case.caseUndertaker, "Zhou");
           b.m_case.caseSeq = 4;
           b.m_case.dbOperation = 1;
         });
       },
       {{"m_CaseID", "C-7"}, {"m_CaseName", "theft"}, {"m_CaseUnderTaker", "Zhou"}, {"m_CaseSeq", "4"}, {"m_dbOperator", "1"}},
       0, nullptr, ""},
      {"saved person", "interrogationPerson",
       [](FamilyRequests& t) {
         // The body has two parts, the person and the details, and the request sends the fields of
         // both side by side. The identity card and the telephone come from the second part.
         return t.Ask<SaveInterrogationPersonInfoMsg>(VPSDK_CMD_SAVE_INTERROGATION_PERSON_INFO,
                                                      [](SaveInterrogationPersonInfoMsg& b) {
           BoundedCopy(b.m_person.caseId, "C-7");
           BoundedCopy(b.m_person.name, "Wang");
           b.m_person.age = 40;
           b.m_person.sex = 1;
           b.m_person.trialSeq = 2;
           BoundedCopy(b.m_detail.identityCard, "110101");
           BoundedCopy(b.m_detail.telephone, "13900000000");
           b.m_dbOperation = 1;
         });
       },
       {{"m_CaseID", "C-7"}, {"m_Name", "Wang"}, {"m_Age", "40"}, {"m_Sex", "1"}, {"m_TrialSeq", "2"},
        {"m_TrialObjIDCard", "110101"}, {"m_TrialObjTelephone", "13900000000"}},
       0, nullptr, ""},
      {"a person of an unknown case", "interrogationPerson",
       [](FamilyRequests& t) {
         // Nobody saved a case C-9, so the platform answers 404. Age, sex and the other members
         // are left at their defaults because they do not matter to the refusal.
         return t.Ask<SaveInterrogationPersonInfoMsg>(VPSDK_CMD_SAVE_INTERROGATION_PERSON_INFO,
                                                      [](SaveInterrogationPersonInfoMsg& b) {
           BoundedCopy(b.m_person.caseId, "C-9");
           BoundedCopy(b.m_person.name, "Wang");
         });
       },
       {{"m_CaseID", "C-9"}}, kRefused404, nullptr, ""},
      {"saved interrogation record", "interrogationInfo",
       [address](FamilyRequests& t) {
         // The attachment "a&b" holds the character that separates pairs in a form. It goes out
         // with its length, 3, so the platform can take it by count. The address is the
         // 40-character text, expected cut to 31.
         return t.Ask<SaveInterrogationInfoMsg>(VPSDK_CMD_SAVE_INTERROGATION_INFO, [&](SaveInterrogationInfoMsg& b) {
           BoundedCopy(b.m_record.caseId, "C-7");
           b.m_record.interrogationSeq = 1;
           BoundedCopy(b.m_record.interrogationAddress, address.c_str());
           BoundedCopy(b.m_record.noteTaker, "Liu");
           b.m_record.roomId = 3;
           b.m_attachment.Assign("a&b", 3);
           // The length is a member of its own and must match the bytes assigned above; it is the
           // value sent as _len.
           b.m_attachmentLength = 3;
         });
       },
       {{"m_CaseID", "C-7"}, {"m_InterrogateSeq", "1"}, {"m_InterrogateAddress", address.substr(0, 31)},
        {"m_NotePerson", "Liu"}, {"m_InterrogateRoomId", "3"}, {"_len", "3"}},
       0, nullptr, ""},
      {"case query", "queryInterrogationCase",
       [](FamilyRequests& t) {
         // The query gathers its fields from three parts of the body: the case, the interrogation
         // and the case details. The device id is not set and is expected as an empty value, so it
         // must be sent even when there is nothing in it.
         return t.Ask<InterrogationCaseInfoMsg>(VPSDK_CMD_INTERROGATION_CASE_INFO, [](InterrogationCaseInfoMsg& b) {
           BoundedCopy(b.m_case.caseId, "C-7");
           BoundedCopy(b.m_interrogation.personName, "Wang");
           b.m_caseDetail.caseSequence = 4;
           b.m_dbOperation = 3;
         });
       },
       {{"m_CaseID", "C-7"}, {"m_PersonName", "Wang"}, {"m_CaseSeq", "4"}, {"m_dbOperator", "3"}, {"m_DevID", ""}}, 0,
       nullptr, ""},
      {"person query", "CU_QueryInterrogationPersonInfo",
       [](FamilyRequests& t) {
         // A different operation from the case query, filled from the same three parts. The start
         // time travels as a plain number.
         return t.Ask<InterrogationPersonInfoMsg>(VPSDK_CMD_INTERROGATION_PERSON_INFO, [](InterrogationPersonInfoMsg& b) {
           BoundedCopy(b.m_case.caseId, "C-7");
           BoundedCopy(b.m_caseDetail.discId, "D-1");
           b.m_interrogation.startTime = 1797206400;
         });
       },
       {{"m_CaseID", "C-7"}, {"m_CDID", "D-1"}, {"m_InterrogateStartTime", "1797206400"}}, 0, nullptr, ""},
      {"an unknown case's query", "queryInterrogationCase",
       [](FamilyRequests& t) {
         // The same refusal as for the person above, now for a query: an unknown case is an error
         // and not an empty result.
         return t.Ask<InterrogationCaseInfoMsg>(VPSDK_CMD_INTERROGATION_CASE_INFO,
                                                [](InterrogationCaseInfoMsg& b) { BoundedCopy(b.m_case.caseId, "C-9"); });
       },
       {{"m_CaseID", "C-9"}}, kRefused404, nullptr, ""},
      {"note", "CU_DownLoadNote",
       [](FamilyRequests& t) {
         // The case id is spelled m_caseID here, but m_CaseID in the rows above and m_caseId in
         // the row below. The names belong to each operation and must not be made alike.
         return t.Ask<DownLoadNoteMsg>(VPSDK_CMD_DOWN_LOAD_NOTE, [](DownLoadNoteMsg& b) {
           BoundedCopy(b.m_caseId, "C-7");
           b.m_trialSequence = 2;
           b.m_dbOperation = 1;
         });
       },
       {{"m_caseID", "C-7"}, {"m_trialSeq", "2"}, {"m_dbOperator", "1"}, {"m_CaseDepartment", ""}}, 0, nullptr, ""},
      {"sequence number", "CU_InterrogationSeq",
       [](FamilyRequests& t) {
         // The platform counts the numbers of each case. Nobody has asked for one of C-7 before
         // this row, so the first is 1; another such request placed ahead of it would change the
         // expected value.
         return t.Ask<InterrogationSeqMsg>(VPSDK_CMD_INTERROGATION_SEQ, [](InterrogationSeqMsg& b) {
           BoundedCopy(b.m_caseId, "C-7");
           b.m_dbOperation = 1;
         });
       },
       {{"m_caseId", "C-7"}, {"m_dbOperator", "1"}}, 0,
       [](VPSDKMessage& m) {
         // The reply goes into members of its own, so the case id that was asked for is still in
         // the body beside the one that was answered.
         auto* b = m.Body<InterrogationSeqMsg>();
         return std::string(b->m_replyCaseId) + " " + std::to_string(b->m_replySequence);
       },
       "C-7 1"},
      {"general message", "CU_GeneralMessage",
       [](FamilyRequests& t) {
         // The row after this one uses the same operation for another type: it puts a fixed word
         // in _strMsg1 and reads the answer as a number, 45. So the operation alone does not tell
         // which reply is expected; the type of the waiting request does.
         return t.Ask<GeneralMessageMsg>(VPSDK_CMD_GENERAL_MESSAGE, [](GeneralMessageMsg& b) {
           b.m_param1 = 5;
           b.m_param2 = 6;
           BoundedCopy(b.m_text1, "first");
           BoundedCopy(b.m_text2, "second");
         });
       },
       {{"_iParam1", "5"}, {"_iParam2", "6"}, {"_strMsg1", "first"}, {"_strMsg2", "second"}, {"_subType", "0"}}, 0,
       [](VPSDKMessage& m) {
         auto* b = m.Body<GeneralMessageMsg>();
         return std::to_string(b->m_param1) + " " + std::to_string(b->m_param2) + " " + b->m_text1 + " " + b->m_text2;
       },
       "5 6 first second"},
      {"alarm re-handling time", "CU_GeneralMessage",
       [](FamilyRequests& t) { return t.Ask<GetAlarmReDealTimeMsg>(VPSDK_CMD_GET_ALARM_RE_DEAL_TIME); },
       {{"_strMsg1", CMSFamilyRequests::kReDealTimeWord}, {"_subType", "0"}}, 0,
       [](VPSDKMessage& m) { return std::to_string(m.Body<GetAlarmReDealTimeMsg>()->m_reDealTime); }, "45"},
      {"label information", "CU_GetInterrogateLabelInfo",
       [](FamilyRequests& t) {
         // Sends the same four members as the general message but under an operation and names of
         // its own, and the reply is kept whole as text.
         return t.Ask<GetInterrogateLabelInfoMsg>(VPSDK_CMD_GET_INTERROGATE_LABEL_INFO, [](GetInterrogateLabelInfoMsg& b) {
           b.m_param1 = 7;
           BoundedCopy(b.m_text1, "labels");
         });
       },
       {{"m_iParam1", "7"}, {"m_strMsg1", "labels"}}, 0,
       [](VPSDKMessage& m) {
         // Skips whatever the reply puts in front of its parameter document and compares from
         // "<Params>" to the end, including the trailing size and data fields. If the marker is
         // missing, find gives npos and substr throws, which fails the test.
         const std::string& reply = m.Body<GeneralMessageMsg>()->m_reply;
         return reply.substr(reply.find("<Params>"));
       },
       "<Params><CU_GetInterrogateLabelInfo><m_iParam1>7</m_iParam1><m_iParam2>0</m_iParam2><m_strMsg1>labels"
       "</m_strMsg1><m_strMsg2></m_strMsg2></CU_GetInterrogateLabelInfo></Params>&size=0&data="},
      {"single case", "CU_GetSingleCaseInfo",
       [](FamilyRequests& t) {
         // The case id travels in the second text of the body. The room is not set and goes out as
         // 0.
         return t.Ask<GetSingleCaseInfoMsg>(VPSDK_CMD_GET_SINGLE_CASE_INFO,
                                            [](GetSingleCaseInfoMsg& b) { BoundedCopy(b.m_text2, "C-7"); });
       },
       {{"m_roomId", "0"}, {"m_strMsg2", "C-7"}}, 0, nullptr, ""},
      {"user groups", "CU_GetInterrogationUserGroups",
       [](FamilyRequests& t) {
         // The role is the only parameter, and no reply content is compared.
         return t.Ask<GetInterrogationUserGroupsMsg>(VPSDK_CMD_GET_INTERROGATION_USER_GROUPS,
                                                     [](GetInterrogationUserGroupsMsg& b) { b.m_role = 1; });
       },
       {{"m_role", "1"}}, 0, nullptr, ""},
      {"note template", "CU_NoteTemplate",
       [](FamilyRequests& t) {
         // The id goes out as 0 because the template is new. The note holds an "&" and is sent
         // with its length of 3. The next row lists the templates and needs this one to be there.
         return t.Ask<NoteTemplateMsg>(VPSDK_CMD_NOTE_TEMPLATE, [](NoteTemplateMsg& b) {
           BoundedCopy(b.m_template.templateType, "court");
           BoundedCopy(b.m_template.templateName, "standard");
           b.m_template.dbOperation = 1;
           b.m_note.Assign("n&1", 3);
           b.m_noteLength = 3;
         });
       },
       {{"id", "0"}, {"dbOperator", "1"}, {"m_templateType", "court"}, {"m_templateName", "standard"},
        {"elecNoteLen", "3"}},
       0,
       [](VPSDKMessage& m) {
         // Type first, then name, both read from the reply's own members and not from the template
         // that was sent.
         auto* b = m.Body<NoteTemplateMsg>();
         return std::string(b->m_replyTemplateType) + "/" + b->m_replyTemplateName;
       },
       "court/standard"},
      {"template list", "CU_GetTemplateList",
       [](FamilyRequests& t) {
         // Depends on the note template saved by the row before: the expected list holds that one
         // entry, with the id 11 the platform gave it.
         return t.Ask<GetTemplateListMsg>(VPSDK_CMD_GET_TEMPLATE_LIST, [](GetTemplateListMsg& b) { b.m_dbOperation = 3; });
       },
       {{"m_dbOperator", "3"}}, 0,
       [](VPSDKMessage& m) {
         auto* b = m.Body<GetTemplateListMsg>();
         return std::to_string(b->m_templateCount) + " " + std::to_string(b->m_templates.at(0).id) + " " +
                b->m_templates.at(0).templateName;
       },
       "1 11 standard"},
      {"common sentences", "CU_CommonSentence",
       [](FamilyRequests& t) {
         // Six bytes with an "&" in the middle. Were the data read as a form, the text would end
         // after "yes" and the rest would become a new pair, so both directions go by the length.
         return t.Ask<CommonSentenceMsg>(VPSDK_CMD_COMMON_SENTENCE, [](CommonSentenceMsg& b) {
           BoundedCopy(b.m_userId, "clerk");
           b.m_dbOperation = 1;
           b.m_request.Assign("yes&no", 6);
           b.m_dataLength = 6;
         });
       },
       {{"m_userId", "clerk"}, {"m_dbOperator", "1"}, {"_len", "6"}}, 0,
       [](VPSDKMessage& m) {
         // The request and the reply text are separate members, but m_dataLength is used for both:
         // it held the request's length before and holds the reply's 6 now.
         auto* b = m.Body<CommonSentenceMsg>();
         return std::string(b->m_replyUserId) + " " + b->m_reply.c_str() + " " + std::to_string(b->m_dataLength);
       },
       "clerk yes&no 6"},
      {"online users", "CU_NotifyAll",
       [](FamilyRequests& t) {
         // One request does two jobs: it reports this client's own state and asks for the list of
         // users online. The list therefore holds the very entry that was just sent.
         return t.Ask<NotifyAllMsg>(VPSDK_CMD_NOTIFY_ALL, [](NotifyAllMsg& b) {
           BoundedCopy(b.m_room.userName, "Li");
           BoundedCopy(b.m_room.ipAddress, "10.0.0.5");
           BoundedCopy(b.m_room.roomName, "room 1");
           BoundedCopy(b.m_room.roomId, "1");
           b.m_room.status = 1;
           b.m_firstRequest = 1;
         });
       },
       {{"m_userName", "Li"}, {"m_ip", "10.0.0.5"}, {"m_roomId", "1"}, {"m_status", "1"}, {"m_firstTimeAsk", "1"}}, 0,
       [](VPSDKMessage& m) {
         auto* b = m.Body<NotifyAllMsg>();
         return std::to_string(b->m_onlineCount) + " " + b->m_online.at(0).userName + " " + b->m_online.at(0).roomName;
       },
       "1 Li room 1"},
      {"rooms", "CU_LoginInterrogation",
       [](FamilyRequests& t) {
         // kUser is the logged-in user. The platform gives the rooms only to that user, and the
         // row after the next checks that another name is refused.
         return t.Ask<LoginInterrogationMsg>(VPSDK_CMD_LOGIN_INTERROGATION,
                                             [](LoginInterrogationMsg& b) { BoundedCopy(b.m_userName, kUser); });
       },
       {{"m_loginUserName", kUser}}, 0,
       [](VPSDKMessage& m) {
         auto* b = m.Body<LoginInterrogationMsg>();
         using Entry = CMSFamilyRequests::InterrogationRoomEntry;
         // The rooms arrive in the body as a raw block of records laid end to end. The length is
         // checked for two whole records before the copy; a shorter block gives the word "short",
         // which cannot match the expected text.
         if (b->m_rooms.length < static_cast<int32_t>(2 * sizeof(Entry))) return std::string("short");
         Entry second;
         // Copies the bytes of the second record, starting one record size into the block, instead
         // of casting the pointer. The block is plain bytes and need not be aligned for the
         // record, and the copy avoids that question.
         std::memcpy(&second, b->m_rooms.data.get() + sizeof(Entry), sizeof second);
         return std::to_string(b->m_roomCount) + " " + std::to_string(second.roomId) + " " + second.roomName + " " +
                second.deviceId + " " + std::to_string(second.devicePort) + " " + second.hostLoginName;
       },
       "2 2 room 2 1000002 37778 host2"},
      {"another user's rooms", "CU_LoginInterrogation",
       [](FamilyRequests& t) {
         // The same request in another name. The platform finds no such login and answers 404, not
         // an empty list.
         return t.Ask<LoginInterrogationMsg>(VPSDK_CMD_LOGIN_INTERROGATION,
                                             [](LoginInterrogationMsg& b) { BoundedCopy(b.m_userName, "mallory"); });
       },
       {{"m_loginUserName", "mallory"}}, kRefused404, nullptr, ""},
      {"tag added", "CU_P_OperateRecordTag",
       [](FamilyRequests& t) {
         // Adding and listing tags share one operation; _operateType is 1 for the add and 3 for
         // the list. The platform's answer to an add is noted as m_replied being 1.
         return t.Ask<AddTrialTagMsg>(VPSDK_CMD_ADD_TRIAL_TAG, [](AddTrialTagMsg& b) {
           b.m_caseId = "C-7";
           b.m_trialSequence = 2;
           b.m_tagTime = 1797206400;
           b.m_content = "objection";
           b.m_departmentCode = "D1";
         });
       },
       {{"_operateType", "1"}, {"_caseid", "C-7"}, {"_trialseq", "2"}, {"_tagtime", "1797206400"},
        {"_content", "objection"}, {"_depCode", "D1"}},
       0, [](VPSDKMessage& m) { return std::to_string(m.Body<AddTrialTagMsg>()->m_replied); }, "1"},
      {"tags", "CU_P_OperateRecordTag",
       [](FamilyRequests& t) {
         // Asks by case, trial and department, the same values the tag was added with, so the list
         // must hold it. The content goes out empty, since it means something only for an add.
         return t.Ask<QueryTagMsg>(VPSDK_CMD_QUERY_TAG, [](QueryTagMsg& b) {
           b.m_caseId = "C-7";
           b.m_trialSequence = 2;
           b.m_departmentCode = "D1";
         });
       },
       {{"_operateType", "3"}, {"_caseid", "C-7"}, {"_content", ""}}, 0,
       [](VPSDKMessage& m) { return m.Body<QueryTagMsg>()->m_reply; },
       "<Tags case=\"C-7\" trial=\"2\"><Tag time=\"1797206400\">objection</Tag></Tags>"},
      {"burn parameters before any save", "CU_DiskRecordParam",
       [](FamilyRequests& t) {
         // Must come before the save below: it proves that a device without stored parameters is
         // refused with 404 and that the later read does not find something that was there from
         // the start.
         return t.Ask<QueryBurnParamMsg>(VPSDK_CMD_QUERY_BURN_PARAM,
                                         [](QueryBurnParamMsg& b) { BoundedCopy(b.m_deviceId, "1000001"); });
       },
       {{"_devId", "1000001"}, {"_dbOper", "3"}}, kRefused404, nullptr, ""},
      {"burn parameters saved", "CU_DiskRecordParam",
       [password](FamilyRequests& t) {
         // Saves with _dbOper 1. The password is the 40-character text captured by copy in the
         // row's lambda. The speed of 8 goes out under the longer name _multiBurnerDataCheckSpeed,
         // and _appendFile is sent as 0 although it is not set.
         return t.Ask<SaveBurnParamMsg>(VPSDK_CMD_SAVE_BURN_PARAM, [&](SaveBurnParamMsg& b) {
           BoundedCopy(b.m_deviceId, "1000001");
           b.m_expectedTime = 60;
           BoundedCopy(b.m_discPassword, password.c_str());
           b.m_dataCheckOsd = 1;
           b.m_multiBurnerCheck = 1;
           b.m_multiBurnerCheckSpeed = 8;
         });
       },
       {{"_devId", "1000001"}, {"_dbOper", "1"}, {"_expectTime", "60"}, {"_multiBurnerDataCheckSpeed", "8"},
        {"_appendFile", "0"}},
       0, nullptr, ""},
      {"burn parameters read back", "CU_DiskRecordParam",
       [](FamilyRequests& t) {
         // The same request as before the save, word for word. Now the platform has parameters for
         // the device, so the answer changes from 65 to 0.
         return t.Ask<QueryBurnParamMsg>(VPSDK_CMD_QUERY_BURN_PARAM,
                                         [](QueryBurnParamMsg& b) { BoundedCopy(b.m_deviceId, "1000001"); });
       },
       {{"_devId", "1000001"}, {"_dbOper", "3"}}, 0,
       [](VPSDKMessage& m) {
         // The query's answer is read through the class of the save request, because the
         // parameters have the same members in both. The expected "60 31 1 1 8 0" is the time, the
         // length of the cut password, the two checks, the speed and the append flag.
         auto* b = m.Body<SaveBurnParamMsg>();
         return std::to_string(b->m_expectedTime) + " " + std::to_string(std::strlen(b->m_discPassword)) + " " +
                std::to_string(b->m_dataCheckOsd) + " " + std::to_string(b->m_multiBurnerCheck) + " " +
                std::to_string(b->m_multiBurnerCheckSpeed) + " " + std::to_string(b->m_appendFile);
       },
       "60 31 1 1 8 0"},
      {"court snapshot", "generalJsonTransport",
       [](FamilyRequests& t) {
         // The caller supplies only the parameters, as JSON text. The client adds the method name
         // and nests them, so cameraId is found in the journal as params.cameraId.
         return t.Ask<CourtSnapMsg>(VPSDK_CMD_COURT_SNAP,
                                    [](CourtSnapMsg& b) { b.m_request = "{\"cameraId\": \"1000001$1$0$1\"}"; });
       },
       {{"method", "clientSnap.courtSnapPicture"}, {"params.cameraId", "1000001$1$0$1"}}, 0,
       [](VPSDKMessage& m) { return m.Body<CourtSnapMsg>()->m_jsonResp["result"]["picture"].asString(); },
       "snap-1000001$1$0$1.jpg"},
      {"live broadcast", "cuOption",
       [](FamilyRequests& t) {
         // The case code is what the platform insists on. The last row of this table sends the
         // same type with nothing filled and is refused with 400.
         return t.Ask<ControlLiveMsg>(VPSDK_CMD_CONTROL_LIVE, [](ControlLiveMsg& b) {
           BoundedCopy(b.m_caseCode, "K-1");
           b.m_caseNumber = 3;
           BoundedCopy(b.m_judge, "Zhao");
           b.m_status = 1;
         });
       },
       {{"caseCode", "K-1"}, {"caseNum", "3"}, {"judge", "Zhao"}}, 0, nullptr, ""},
      {"people counted", "cuReportPeopleCount",
       [](FamilyRequests& t) {
         // This row stores the record that the query further down returns, so its times, counts
         // and memo are repeated in that row's expected text.
         return t.Ask<ReportPeopleCountMsg>(VPSDK_CMD_REPORT_PEOPLE_COUNT, [](ReportPeopleCountMsg& b) {
           BoundedCopy(b.m_beginTime, "2026-12-15 08:00:00");
           BoundedCopy(b.m_endTime, "2026-12-15 09:00:00");
           BoundedCopy(b.m_departmentCode, "001002");
           BoundedCopy(b.m_memo, "morning");
           b.m_countIn = 12;
           b.m_countOut = 7;
         });
       },
       {{"_begin_time", "2026-12-15 08:00:00"}, {"_end_time", "2026-12-15 09:00:00"}, {"_department_code", "001002"},
        {"_memo", "morning"}, {"_count_in_ship", "12"}, {"_count_out_ship", "7"}},
       0, nullptr, ""},
      {"a count whose span ends before it begins", "cuReportPeopleCount",
       [](FamilyRequests& t) {
         // The end is an hour before the beginning, and the platform refuses it. Nothing must be
         // stored, or the query below would count two records instead of one.
         return t.Ask<ReportPeopleCountMsg>(VPSDK_CMD_REPORT_PEOPLE_COUNT, [](ReportPeopleCountMsg& b) {
           BoundedCopy(b.m_beginTime, "2026-12-15 10:00:00");
           BoundedCopy(b.m_endTime, "2026-12-15 09:00:00");
         });
       },
       {{"_begin_time", "2026-12-15 10:00:00"}}, kRefused400, nullptr, ""},
      {"people counts of the day", "cuGetPeopleCount",
       [](FamilyRequests& t) {
         // The span covers the whole day, so the morning record from 08:00 to 09:00 lies within
         // it.
         return t.Ask<GetPeopleCountMsg>(VPSDK_CMD_GET_PEOPLE_COUNT, [](GetPeopleCountMsg& b) {
           BoundedCopy(b.m_beginTime, "2026-12-15 00:00:00");
           BoundedCopy(b.m_endTime, "2026-12-15 23:59:59");
         });
       },
       {{"_begin_time", "2026-12-15 00:00:00"}, {"_end_time", "2026-12-15 23:59:59"}}, 0,
       [](VPSDKMessage& m) {
         auto* b = m.Body<GetPeopleCountMsg>();
         // front() on an empty vector is undefined behaviour. Returning "none" turns a missing
         // record into a readable mismatch.
         if (b->m_records.empty()) return std::string("none");
         const PeopleCountRecord& r = b->m_records.front();
         return std::to_string(b->m_recordCount) + " " + r.beginTime + " " + std::to_string(r.countIn) + " " +
                std::to_string(r.countOut) + " " + r.memo + " " + r.departmentCode;
       },
       "1 2026-12-15 08:00:00 12 7 morning 001002"},
      {"device text", "cuOsdAlarm",
       [](FamilyRequests& t) {
         // Here the whole camera id is sent, not split into device and channel as for a recording,
         // and channelno is 0.
         return t.Ask<SetDeviceCfgInfoMsg>(VPSDK_CMD_SET_DEVICE_CFG_INFO, [](SetDeviceCfgInfoMsg& b) {
           b.m_camera = "1000001$1$0$1";
           b.m_config = "gate closed";
         });
       },
       {{"id", "1000001$1$0$1"}, {"message", "gate closed"}, {"channelno", "0"}}, 0, nullptr, ""},
      {"a text for a camera outside the tree", "cuOsdAlarm",
       [](FamilyRequests& t) {
         // Unlike the start of a recording, this type does not look the camera up before sending.
         // The request goes out and the platform refuses it with 400, which is why the row can
         // expect a journal line.
         return t.Ask<SetDeviceCfgInfoMsg>(VPSDK_CMD_SET_DEVICE_CFG_INFO, [](SetDeviceCfgInfoMsg& b) {
           b.m_camera = "9$1$0$1";
           b.m_config = "gate closed";
         });
       },
       {{"id", "9$1$0$1"}}, kRefused400, nullptr, ""},
      {"application alarm", "AppAlarm",
       [](FamilyRequests& t) {
         return t.Ask<SmSSendMessageMsg>(VPSDK_CMD_SM_S_SEND_MESSAGE, [](SmSSendMessageMsg& b) {
           // The text is reached through a pointer, from which the copy cannot work out a size, so
           // the size is passed. The text is a ready-made form: its pairs reach the platform as
           // the fields kind and where.
           BoundedCopy(b.m_text.get(), SmSSendMessageMsg::kTextBytes, "kind=smoke&where=hall 2");
         });
       },
       {{"kind", "smoke"}, {"where", "hall 2"}}, 0, nullptr, ""},
      {"a live broadcast without its case", "cuOption",
       [](FamilyRequests& t) { return t.Ask<ControlLiveMsg>(VPSDK_CMD_CONTROL_LIVE); }, {{"caseNum", "0"}}, kRefused400,
       nullptr, ""},
  };
  ASSERT_NO_FATAL_FAILURE(Sweep(cases));
  // The saved disc password never reaches the journal.
  const std::vector<std::string> burns = server_->linesOf("CU_DiskRecordParam");
  // Three requests of this operation were journalled: a query, the save and another query. The
  // newest line is a query, so Last would look at the wrong one; the search picks the line whose
  // _dbOper is 1.
  const auto saved = std::find_if(burns.begin(), burns.end(),
                                  [](const std::string& line) { return JournalField(line, "_dbOper") == "1"; });
  // Fatal, because the next line dereferences the iterator and must not do so at the end of the
  // vector.
  ASSERT_NE(burns.end(), saved);
  EXPECT_EQ("***", JournalField(*saved, "_password"));
  // A court snapshot whose text is no JSON object is refused here.
  const size_t sent = server_->linesOf("generalJsonTransport").size();
  VPSDKMessagePtr refused =
      Ask<CourtSnapMsg>(VPSDK_CMD_COURT_SNAP, [](CourtSnapMsg& b) { b.m_request = "[1, 2]"; });
  ASSERT_TRUE(refused);
  EXPECT_EQ(VPSDK_RET_NO_REQUEST, refused->GetInnerMsg()->m_retVal);
  EXPECT_EQ(sent, server_->linesOf("generalJsonTransport").size());
}

// The further rows of the extra families, in an order that builds on the
// platform's state (a template added is then changed, a text saved is then
// found): per row, the fields the stand-in got, the answer, and what the
// reply put in the body.
TEST_F(FamilyRequests, ExtraFamilyRowsSendTheirFieldsAndKeepThePlatformsAnswer) {
  using Case = SweepCase;
  // The saved text as the platform lists it, and its length.
  const std::string texts =
      "<SMSList><SMS deviceCode=\"1000001\" phone=\"13800000002\" time=\"1797206500\" content=\"door forced\"/>"
      "</SMSList>";
  // Rows of the types that travel inside shared carriers such as cuFunMessage and TrafficMsg,
  // where a number in code or type says what is meant, along with types that have an operation of
  // their own.
  const Case cases[] = {
      {"recording handed to the platform", "cuFunMessage",
       [](FamilyRequests& t) {
         // The span goes out as two plain numbers, the start in param1 and the end in param2, and
         // the channel in msg1. Code 2194 tells the platform what this general message is for.
         return t.Ask<DeviceRecord2PlatformMsg>(VPSDK_CMD_DEVICE_RECORD2_PLATFORM, [](DeviceRecord2PlatformMsg& b) {
           b.m_channelId = "1000002$1$0$1";
           b.m_startTime = 1797206400;
           b.m_endTime = 1797210000;
         });
       },
       {{"code", "2194"}, {"fromtype", "7"}, {"msg1", "1000002$1$0$1"}, {"param1", "1797206400"},
        {"param2", "1797210000"}},
       0, nullptr, ""},
      {"a recording whose span runs backwards", "cuFunMessage",
       [](FamilyRequests& t) {
         // The two times of the row above, swapped. The client does not compare them; the platform
         // does, and answers 400.
         return t.Ask<DeviceRecord2PlatformMsg>(VPSDK_CMD_DEVICE_RECORD2_PLATFORM, [](DeviceRecord2PlatformMsg& b) {
           b.m_channelId = "1000002$1$0$1";
           b.m_startTime = 1797210000;
           b.m_endTime = 1797206400;
         });
       },
       {{"code", "2194"}}, kRefused400, nullptr, ""},
      {"class change", "cuFunMessage",
       [](FamilyRequests& t) {
         // Of the texts, the ones at index 2 and 3 are sent, as msg1 and msg2. The one at index 0
         // is set to "ignored" so that the row fails if it takes the place of either.
         return t.Ask<SaveClassChangeMsg>(VPSDK_CMD_SAVE_CLASS_CHANGE, [](SaveClassChangeMsg& b) {
           b.m_changeType = 3;
           b.m_texts[0] = "ignored";
           b.m_texts[2] = "day shift";
           b.m_texts[3] = "night shift";
         });
       },
       {{"code", "2174"}, {"fromtype", "7"}, {"param1", "3"}, {"msg1", "day shift"}, {"msg2", "night shift"}}, 0,
       nullptr, ""},
      {"GPS text", "TrafficMsg",
       [](FamilyRequests& t) {
         // The message carries its text as a counted block. "N31.2,E121.5" has 12 characters, and
         // that is the count the platform must see.
         return t.Ask<DeviceGps2CmsMsg>(VPSDK_CMD_DEVICE_GPS2_CMS, [](DeviceGps2CmsMsg& b) {
           b.m_deviceId = "1000001";
           b.m_gps = "N31.2,E121.5";
         });
       },
       {{"type", "200"}, {"count", "12"}}, 0, nullptr, ""},
      {"area time ranges", "TrafficMsg",
       [](FamilyRequests& t) {
         // The same carrier with type 202 instead of 200. "08:00-18:00" has 11 characters, given
         // to AssignText and expected as the count.
         return t.Ask<SetAreaTimeRangeMsg>(VPSDK_CMD_SET_AREA_TIME_RANGE, [](SetAreaTimeRangeMsg& b) {
           b.m_areaId = "A1";
           b.m_timeRange.AssignText("08:00-18:00", 11);
         });
       },
       {{"type", "202"}, {"count", "11"}}, 0, nullptr, ""},
      {"OSD template added", "CU_OSD_Operation",
       [](FamilyRequests& t) {
         // A new template has no id yet. The unset id and message type appear as 4294967295, which
         // is -1 written as an unsigned 32-bit number.
         return t.Ask<OperateOSDTemplatMsg>(VPSDK_CMD_OPERATE_OSD_TEMPLAT, [](OperateOSDTemplatMsg& b) {
           b.m_operation = 1;
           b.m_name = "notice";
           b.m_content = "exam in hall 2";
         });
       },
       {{"tgID", "4294967295"}, {"type", "1"}, {"msgtype", "4294967295"}, {"name", "notice"},
        {"content", "exam in hall 2"}, {"memo", ""}},
       0, nullptr, ""},
      {"OSD template changed", "CU_OSD_Operation",
       [](FamilyRequests& t) {
         // 301 is the id of the template added by the row before, so this change finds it. The
         // content is left out, and only the name is replaced.
         return t.Ask<OperateOSDTemplatMsg>(VPSDK_CMD_OPERATE_OSD_TEMPLAT, [](OperateOSDTemplatMsg& b) {
           b.m_templateId = 301;
           b.m_operation = 2;
           b.m_name = "notice 2";
         });
       },
       {{"tgID", "301"}, {"type", "2"}, {"name", "notice 2"}}, 0, nullptr, ""},
      {"an unknown OSD template", "CU_OSD_Operation",
       [](FamilyRequests& t) {
         // The operation is left at its default. The id 999 was never given out, so the platform
         // answers 404.
         return t.Ask<OperateOSDTemplatMsg>(VPSDK_CMD_OPERATE_OSD_TEMPLAT, [](OperateOSDTemplatMsg& b) {
           b.m_templateId = 999;
           b.m_name = "x";
         });
       },
       {{"tgID", "999"}}, kRefused404, nullptr, ""},
      {"text message", "CU_SaveSMS",
       [](FamilyRequests& t) {
         // The message type 2, the id 0 and IsSucceed 0 are not set here; they are what the client
         // sends by itself. The saved text must turn up in the query of the next row, with this
         // same time.
         return t.Ask<SendSMSMsg>(VPSDK_CMD_SEND_SMS, [](SendSMSMsg& b) {
           b.m_userId = 12;
           b.m_content = "door forced";
           b.m_deviceCode = "1000001";
           b.m_deviceName = "gate";
           b.m_phone = "13800000002";
           b.m_time = 1797206500;
         });
       },
       {{"userId", "12"}, {"msgtype", "2"}, {"content", "door forced"}, {"deviceCode", "1000001"}, {"devName", "gate"},
        {"phone", "13800000002"}, {"time", "1797206500"}, {"id", "0"}, {"IsSucceed", "0"}},
       0, nullptr, ""},
      {"text messages of the span", "CU_Query_SMS",
       [](FamilyRequests& t) {
         // The span from 1797206400 to 1797210000 takes in 1797206500, the time of the text just
         // saved. The type is left open and shows as 4294967295, the unsigned form of -1.
         return t.Ask<GetHistoryOSDInfoMsg>(VPSDK_CMD_GET_HISTORY_OSD_INFO, [](GetHistoryOSDInfoMsg& b) {
           b.m_beginTime = 1797206400;
           b.m_endTime = 1797210000;
           b.m_deviceCode = "1000001";
         });
       },
       {{"begintime", "1797206400"}, {"endtime", "1797210000"}, {"deviceCode", "1000001"}, {"type", "4294967295"}}, 0,
       [](VPSDKMessage& m) {
         // m_count is the length of the returned text and not the number of messages: one message
         // is listed, and the expected figure is texts.size().
         auto* b = m.Body<GetHistoryOSDInfoMsg>();
         return std::string(b->m_records.c_str()) + " " + std::to_string(b->m_count);
       },
       texts + " " + std::to_string(texts.size())},
      {"driver's phone", "generalJsonTransport",
       [](FamilyRequests& t) {
         // The caller sets only the device. The method name comes from the type, as in the test of
         // the JSON methods below.
         return t.Ask<GetDriverMobileNumberMsg>(VPSDK_CMD_GET_DRIVER_MOBILE_NUMBER,
                                                [](GetDriverMobileNumberMsg& b) { b.m_deviceId = "1000002"; });
       },
       {{"method", "user.QueryMobileNumber"}, {"params.devId", "1000002"}}, 0,
       [](VPSDKMessage& m) {
         const Json::Value& reply = m.Body<GetDriverMobileNumberMsg>()->m_reply;
         return reply["result"]["devId"].asString() + " " + reply["result"]["MobileNumber"].asString();
       },
       "1000002 13901000002"},
      {"a phone of a device outside the tree", "generalJsonTransport",
       [](FamilyRequests& t) {
         // The answer is 0 although the device is unknown, because the platform did reply, and its
         // refusal is inside the document as an error. A caller of the JSON types must look at the
         // reply and not only at the return value.
         return t.Ask<GetDriverMobileNumberMsg>(VPSDK_CMD_GET_DRIVER_MOBILE_NUMBER,
                                                [](GetDriverMobileNumberMsg& b) { b.m_deviceId = "77"; });
       },
       {{"params.devId", "77"}}, 0,
       [](VPSDKMessage& m) { return m.Body<GetDriverMobileNumberMsg>()->m_reply["error"].asString(); }, "bad devId"},
      {"menu tools", "CU_GetMenuTool",
       [](FamilyRequests& t) { return t.Ask<GetMenuToolMsg>(VPSDK_CMD_GET_MENU_TOOL); }, {}, 0,
       [](VPSDKMessage& m) { return std::string(m.Body<GetMenuToolMsg>()->m_reply1.c_str()); },
       std::string("<MenuTool user=\"") + kUser + "\"><Tool name=\"map\"/><Tool name=\"wall\"/><Tool name=\"records\"/>"
       "</MenuTool>"},
  };
  ASSERT_NO_FATAL_FAILURE(Sweep(cases));
  // A user's cameras: the logged-in user's (the id the stored files are asked
  // for) and another user's, which the platform answers empty.
  ASSERT_NE(nullptr, Ask<GetAllDevThirdStreamMsg>(VPSDK_CMD_GET_ALL_DEV_THIRD_STREAM));
  const std::string user = Last("cuGetFile", "id");
  // The own id first, then an id that belongs to someone else. Both must be answered with 0, and
  // only the list differs.
  for (const std::string& asked : {user, std::string("4242")}) {
    SCOPED_TRACE(asked);
    VPSDKMessagePtr cameras = Ask<GetUserCameraIdMsg>(
        VPSDK_CMD_GET_USER_CAMERA_ID, [&](GetUserCameraIdMsg& b) { b.m_userId = std::stoi(asked); });
    ASSERT_TRUE(cameras);
    EXPECT_EQ(0, cameras->GetInnerMsg()->m_retVal);
    EXPECT_EQ(asked, Last("CU_GetUserCameraId", "_userId"));
    EXPECT_EQ("0", Last("CU_GetUserCameraId", "_flag"));
    // The cameras of both devices joined by a comma for the logged-in user, and nothing for the
    // other.
    const std::string expected = asked == user ? "1000001$1$0$1,1000002$1$0$1" : "";
    EXPECT_EQ(expected, cameras->Body<GetUserCameraIdMsg>()->m_cameraIds.c_str());
    // The count is the length of the text, not the number of cameras: two ids of 13 characters and
    // a comma make 27, and the empty list makes 0.
    EXPECT_EQ(static_cast<int32_t>(expected.size()), cameras->Body<GetUserCameraIdMsg>()->m_replyCount);
  }
  // A GPS text or time range of nothing is refused here: nothing goes out.
  const size_t sent = server_->linesOf("TrafficMsg").size();
  // A body with neither device nor text. The client refuses it with its own number, so no
  // TrafficMsg line may be added to those of the sweep.
  VPSDKMessagePtr empty = Ask<DeviceGps2CmsMsg>(VPSDK_CMD_DEVICE_GPS2_CMS);
  ASSERT_TRUE(empty);
  EXPECT_EQ(VPSDK_RET_NO_REQUEST, empty->GetInnerMsg()->m_retVal);
  EXPECT_EQ(sent, server_->linesOf("TrafficMsg").size());
}

// A share of an open live stream with another client names the stream's
// platform session and carries its address and token as the platform
// handed them out; the platform's answer names the share's state. A share
// of a session with no open stream never leaves.
TEST_F(FamilyRequests, SharedStreamCarriesItsAddressAndTokenToThePlatform) {
  // A stream has to be open first, since a share refers to its session. The answer brings the
  // session number and the address that the share must carry later.
  VPSDKMessagePtr open = Ask<OpenVideoExMsg>(VPSDK_CMD_OPEN_VIDEO, [](OpenVideoExMsg& b) {
    BoundedCopy(b.m_cameraId, "1000001$1$0$1");
    b.m_noCheck = 1;
  });
  ASSERT_TRUE(open);
  ASSERT_EQ(0, open->GetInnerMsg()->m_retVal);
  const auto* stream = open->Body<OpenVideoExMsg>();
  // The session and the address are copied from the answer here, because the rows below are built
  // with them and compare the journal against them.
  const int32_t session = stream->m_sessionForCMS;
  const std::string url = stream->m_rtspUrl;
  // Builds the ask function of a row. The inner lambdas capture by value because they run later,
  // in Sweep, when this call and its parameters are gone.
  const auto share = [&](int32_t operation, int32_t sharedSession) {
    return [=](FamilyRequests& t) {
      return t.Ask<ShareRtspUrlMsg>(VPSDK_CMD_SHARE_RTSP_URL, [=](ShareRtspUrlMsg& b) {
        b.m_operation = operation;
        // The first id is the platform session of the open stream. The second is sent as the
        // grade, 3 in these rows.
        b.m_ids[0] = sharedSession;
        b.m_ids[1] = 3;
        // The three cameras are told apart by their place: the one shared from, the one shared to
        // and the shared one. The first and the last are the same here, so the middle one shows
        // whether the order is kept.
        BoundedCopy(b.m_cameraIds[0], "1000001$1$0$1");
        BoundedCopy(b.m_cameraIds[1], "1000002$1$0$1");
        BoundedCopy(b.m_cameraIds[2], "1000001$1$0$1");
      });
    };
  };
  // After the answer m_operation holds the state of the share, which is 1 once shared and 2 once
  // ended.
  const auto state = [](VPSDKMessage& m) { return std::to_string(m.Body<ShareRtspUrlMsg>()->m_operation); };
  using Case = SweepCase;
  // The order carries the meaning: share, end, and end again. The second end finds nothing running
  // and is refused with 404. The token is sent but journalled as a mask, so only its presence can
  // be checked.
  const Case cases[] = {
      {"shared", "ShareRtspUrl", share(1, session),
       {{"_operateCode", "1"}, {"_sessionId", std::to_string(session)}, {"_grade", "3"}, {"_rtspUrl", url},
        {"_token", "***"}, {"_fromCameraID", "1000001$1$0$1"}, {"_toCameraID", "1000002$1$0$1"},
        {"_shareCameraID", "1000001$1$0$1"}},
       0, state, "1"},
      {"share ended", "ShareRtspUrl", share(2, session), {{"_operateCode", "2"}}, 0, state, "2"},
      {"a share that no longer runs", "ShareRtspUrl", share(2, session), {{"_operateCode", "2"}}, kRefused404,
       nullptr, ""},
  };
  ASSERT_NO_FATAL_FAILURE(Sweep(cases));
  const size_t sent = server_->linesOf("ShareRtspUrl").size();
  // No stream was opened under this number. The client has no address or token to send for it, so
  // it answers by itself and the journal does not grow.
  VPSDKMessagePtr unknown = share(1, session + 100)(*this);
  ASSERT_TRUE(unknown);
  EXPECT_EQ(CMSFamilyRequests::kUnknownShare, unknown->GetInnerMsg()->m_retVal);
  EXPECT_EQ(sent, server_->linesOf("ShareRtspUrl").size());
}

// The general JSON methods: each type's method with its parameters from the
// body (the user's own id where the method names the logged-in user: the
// stand-in answers an error for another), and the platform's document kept
// in the body's reply value.
TEST_F(FamilyRequests, JsonMethodsCarryTheirParametersAndKeepThePlatformsDocument) {
  // One row for each JSON type. The members say which type to post, which method must appear in
  // the journal and which parameters must be sent.
  struct Case {
    int32_t type;
    const char* method;
    // Takes the common base class because each row has a body class of its own. The casts inside
    // the rows are unchecked, so the class must be the one that belongs to the row's type.
    std::function<void(VPSDKCBMessage&)> fill;
    Fields params;  // as journaled ("params.<name>")
  };
  const Case cases[] = {
      {VPSDK_CMD_GET_OWN_LINE_INFO, "user.QueryLineInfo", nullptr, {}},
      {VPSDK_CMD_GET_BUS_SCHEDULE, "user.QueryLinePlan",
       [](VPSDKCBMessage& raw) {
         // Two lines are set, and LineID is expected as 12, the first of them. The parameter names
         // differ in case, beginTime beside EndTime, and are compared exactly.
         auto& b = static_cast<GetBusScheduleMsg&>(raw);
         b.m_beginTime = "06:00";
         b.m_endTime = "22:00";
         b.m_lineIds = {12, 14};
       },
       {{"params.LineID", "12"}, {"params.beginTime", "06:00"}, {"params.EndTime", "22:00"}}},
      {VPSDK_CMD_GET_LAST_STATIONS, "user.QueryImportSiteInfo",
       [](VPSDKCBMessage& b) { static_cast<GetLastStationsMsg&>(b).m_lineId = 14; }, {{"params.LineID", "14"}}},
      {VPSDK_CMD_ONLINE_USERS_BY_ROLE, "user.getOnlineRoleUsers", nullptr, {}},
      {VPSDK_CMD_WRITE_CASE_INFO, "client.addCaseInfo",
       [](VPSDKCBMessage& raw) {
         // The case type is not set and must go out as -1, so a field without a value is sent and
         // marked as such.
         auto& b = static_cast<WriteCaseInfoMsg&>(raw);
         BoundedCopy(b.m_caseName, "theft");
         b.m_caseLevel = 2;
         b.m_closed = 1;
       },
       {{"params.CaseName", "theft"}, {"params.CaseLevel", "2"}, {"params.IsClosed", "1"}, {"params.CaseType", "-1"}}},
      {VPSDK_CMD_GET110_ONLINE_USER_ROLE, "user.get110OnlineRoleUsers", nullptr, {}},
      {VPSDK_CMD_GET_ALL_USERS, "user.getAllUsers", nullptr, {}},
      {VPSDK_CMD_UPLOAD_LOGOF_ONDUTY, "user.uploadLogofOnduty",
       [](VPSDKCBMessage& raw) {
         // Several members of different kinds in one request: texts, a time and a user id. The
         // unset state goes out as -1.
         auto& b = static_cast<UploadLogofOndutyMsg&>(raw);
         BoundedCopy(b.m_dbId, "77");
         BoundedCopy(b.m_log, "quiet night");
         b.m_time = 1797206400;
         b.m_userId = 5;
       },
       {{"params.DBID", "77"}, {"params.Log", "quiet night"}, {"params.Time", "1797206400"}, {"params.UserID", "5"},
        {"params.DealState", "-1"}}},
      {VPSDK_CMD_QUERY_USER_DUTY_LOGIN_INFO, "user.queryLogOfUserOnDuty", nullptr, {}},
      {VPSDK_CMD_QUERRY_LOG_INOF_ONDUTY, "user.querryLogofOnduty",
       [](VPSDKCBMessage& b) { static_cast<QuerryLogInofOndutyMsg&>(b).m_userId = 9; }, {{"params.UserID", "9"}}},
      {VPSDK_CMD_UPLOAD_SENSITIVE_REC, "user.uploadSensitiveRec",
       [](VPSDKCBMessage& raw) {
         // The operation type is left at its default and is sent as -1, as with the other unset
         // numbers of these rows.
         auto& b = static_cast<UploadSensitiveRecMsg&>(raw);
         b.m_dbId = 3;
         BoundedCopy(b.m_regionName, "north gate");
         b.m_leaveDate = 1797210000;
       },
       {{"params.DBID", "3"}, {"params.RegionName", "north gate"}, {"params.LeaveDate", "1797210000"},
        {"params.OperateType", "-1"}}},
      {VPSDK_CMD_QUERRY_SENSITIVE_REC, "user.querrySensitiveRec",
       [](VPSDKCBMessage& b) { static_cast<QuerrySensitiveRecMsg&>(b).m_userId = 4; }, {{"params.UserID", "4"}}},
  };
  // Does the work of Ask by hand. Ask needs the body class at compile time, whereas here it
  // changes from row to row, so the body is taken through the base class.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    VPSDKCBMessage* body = nullptr;
    VPSDKMessagePtr msg = Request(c.type, ++sequence_, &body);
    ASSERT_NE(nullptr, body);
    // Rows without parameters have no fill, and calling an empty std::function would throw.
    if (c.fill) c.fill(*body);
    ASSERT_EQ(0, msg->Post(cms(), recorder_.get(), 0));
    VPSDKMessagePtr answer = recorder_->WaitAnswer(sequence_);
    ASSERT_TRUE(answer);
    EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
    const std::vector<std::string> lines = server_->linesOf("generalJsonTransport");
    ASSERT_FALSE(lines.empty());
    // The rows share one operation, so the newest line is compared, and the method name shows that
    // it is this row's request.
    EXPECT_EQ(c.method, JournalField(lines.back(), "method"));
    for (const auto& [key, value] : c.params) EXPECT_EQ(value, JournalField(lines.back(), key)) << key;
    const Json::Value& reply = answer->Body<GeneralJsonTransportMsg>()->m_jsonResp;
    // A refusal inside the document still gives the return value 0, as the driver's phone of an
    // unknown device shows. The error member has to be looked at separately.
    EXPECT_TRUE(reply["error"].isNull()) << reply.toStyledString();
    // The document names the method it answers, so this catches a reply that was handed to the
    // wrong request.
    EXPECT_EQ(c.method, reply["method"].asString());
  }
}

// A server-status report the platform pushes becomes the callback module's
// notice with each server's type, code and state.
TEST_F(FamilyRequests, PushedServerStatusBecomesItsNotice) {
  // Two servers with different types, codes and states, so a mix-up between them or between the
  // members shows. In the notice each is printed as type/code/state, although the document gives
  // the code first: 4001, 4, 0 becomes 4/4001/0.
  const std::string document =
      "<ServersStatus><Platform><domainID>100</domainID><version>V3</version><status>1</status>"
      "<Server><code>4001</code><type>4</type><status>0</status></Server>"
      "<Server><code>1601</code><type>16</type><status>1</status></Server></Platform></ServersStatus>";
  ASSERT_TRUE(server_->command("push ReportServerStatus " + document));
  // The push travels on its own, with no request to wait for, so the test waits for a matching
  // event instead of looking once.
  ASSERT_TRUE(WaitEvent([](const Event& e) {
    return e.type == VPSDK_CMD_SERVER_STATUS_NOTIFY && e.text == "100 V3 1: 4/4001/0 16/1601/1";
  }));
}

// Pushed news and domain states become the second extra family's notices:
// the news ids as numbers (change kind 2), the domain's id, state and name.
TEST_F(FamilyRequests, PushedNewsAndDomainStatesBecomeTheirNotices) {
  // The ids arrive as one text, "3,7,12", and become separate numbers; the fixture prints each
  // with a semicolon, which gives "3;7;12;".
  ASSERT_TRUE(server_->command("push CU_NotifyNewsRequest _flag=1&_newsId=3,7,12"));
  ASSERT_TRUE(WaitEvent([](const Event& e) {
    return e.type == VPSDK_CMD_NOTIFY_NEWS && e.value == 203 && e.text == "3;7;12;";
  }));
  ASSERT_TRUE(server_->command("push CU_NotifyDomainStatus _domainID=101&_status=0&domainSN=north"));
  // The id and the state are matched through the event's value and the name, sent as domainSN,
  // through its text.
  ASSERT_TRUE(WaitEvent([](const Event& e) {
    return e.type == VPSDK_CMD_NOTIFY_DOMAIN_STATUS && e.value == 1010 && e.text == "north";
  }));
}

// Commands to other clients and talk logs: per row, the fields the
// platform got, the answer, and what the caller's body kept of the
// receiver's acknowledgement (the command, its sender and receiver turned
// round, and how many commands that receiver has had).
TEST_F(FamilyRequests, ClientCommandsAndTalkLogsReachThePlatform) {
  using Case = SweepCase;
  // Builds the ask function of a command row. The arguments are captured by value, since the row
  // runs after this call has ended.
  const auto command = [](int32_t direction, int32_t id, const char* name, const char* from, const char* to,
                          std::vector<ToCUEntry> entries) {
    return [=](FamilyRequests& t) {
      return t.Ask<ToCUMsg>(VPSDK_CMD_TO_CU, [&](ToCUMsg& b) {
        // The direction decides which member takes the id: 0 is a new command and fills the target
        // id, anything else is an answer and fills the reply id. On the wire both appear as grade,
        // 7 and 41 in the rows below.
        b.m_direction = direction;
        (direction == 0 ? b.m_targetId : b.m_replyId) = id;
        // The three texts are, in order, the command's name, its sender and its receiver.
        BoundedCopy(b.m_texts[0], name);
        BoundedCopy(b.m_texts[1], from);
        BoundedCopy(b.m_texts[2], to);
        b.m_entries = entries;
        // The count is kept beside the vector and must match it, since readers of the body go by
        // the count.
        b.m_entryCount = static_cast<int32_t>(entries.size());
      });
    };
  };
  // Prints the acknowledgement left in the caller's body. Sender and receiver come back exchanged,
  // so a command from alice to bob reads "bob->alice".
  const auto acknowledged = [](VPSDKMessage& m) {
    auto* b = m.Body<ToCUMsg>();
    std::string s = std::string(b->m_texts[0]) + " " + b->m_texts[1] + "->" + b->m_texts[2];
    for (int32_t i = 0; i < b->m_entryCount; ++i) s += std::string(" ") + b->m_entries[i].first + "=" + b->m_entries[i].second;
    return s;
  };
  // Builds the ask function of a talk-log row, in the same way as the command above. Only the
  // camera, the two times and the text vary; the other fields go out as the client fills them.
  const auto talk = [](const char* camera, int64_t begin, int64_t end, const char* text) {
    return [=](FamilyRequests& t) {
      return t.Ask<TalkLogMsg>(VPSDK_CMD_TALK_LOG, [&](TalkLogMsg& b) {
        BoundedCopy(b.m_cameraId, camera);
        b.m_beginTime = begin;
        b.m_endTime = end;
        BoundedCopy(b.m_log, text);
      });
    };
  };
  // An extra parameter of a command: the first text becomes the field's name and the second its
  // value, so the platform sees door with the value "east gate".
  ToCUEntry door;
  BoundedCopy(door.first, "door");
  BoundedCopy(door.second, "east gate");
  // The counts in the acknowledgements, 1 and then 2, show that the receiver got both commands, so
  // these two rows must keep their order. The refused rows do not look at a count.
  const Case cases[] = {
      {"a command to another user", "CU_CUToCU", command(0, 7, "OpenDoor", kUser, "bob", {door}),
       {{"from", kUser}, {"to", "bob"}, {"grade", "7"}, {"door", "east gate"}}, 0, acknowledged,
       "OpenDoor bob->alice count=1"},
      {"an answer to a command", "CU_CUToCU", command(1, 41, "DoorOpened", kUser, "bob", {}),
       {{"from", kUser}, {"to", "bob"}, {"grade", "41"}}, 0, acknowledged, "DoorOpened bob->alice count=2"},
      {"a command to nobody the platform knows", "CU_CUToCU", command(0, 7, "OpenDoor", kUser, "mallory", {}),
       {{"to", "mallory"}}, kRefused404, nullptr, ""},
      {"a command in another user's name", "CU_CUToCU", command(0, 7, "OpenDoor", "bob", "duty-desk", {}),
       {{"from", "bob"}}, kRefused400, nullptr, ""},
      // The platform takes a log only from the user who logged in.
      {"a talk's log", "CU_TalkLog", talk("1000002$1$0$1", 1797206400, 1797206460, "gate & yard"),
       {{"_talktype", "-1"}, {"_starttime", "1797206400"}, {"_endtime", "1797206460"}, {"_nTalkCount", "0"},
        {"_nAudioType", "1"}, {"_nResult", "1"}, {"_message", "gate & yard"}, {"_camera", "1000002$1$0$1"}},
       0, nullptr, ""},
      {"a log that ends before it starts", "CU_TalkLog", talk("1000002$1$0$1", 1797206460, 1797206400, "x"),
       {{"_starttime", "1797206460"}}, kRefused400, nullptr, ""},
      {"a log of a camera outside the tree", "CU_TalkLog", talk("9$1$0$1", 1, 2, "x"), {{"_camera", "9$1$0$1"}},
       kRefused400, nullptr, ""},
  };
  ASSERT_NO_FATAL_FAILURE(Sweep(cases));
  // A name the command's document cannot carry is refused before the wire.
  const size_t sent = server_->linesOf("CU_CUToCU").size();
  // The names become element names in the command's XML document, and such a name cannot hold a
  // space. As a value the same text would be fine.
  ToCUEntry broken;
  BoundedCopy(broken.first, "a b");
  // Two ways to the same refusal: a space in the command's own name, and a space in the name of an
  // extra parameter. The count after the loop covers both.
  for (const auto& ask : {command(0, 7, "Open Door", kUser, "bob", {}), command(0, 7, "Open", kUser, "bob", {broken})}) {
    VPSDKMessagePtr refused = ask(*this);
    ASSERT_TRUE(refused);
    EXPECT_EQ(VPSDK_RET_ENCODE_FAILED, refused->GetInnerMsg()->m_retVal);
  }
  EXPECT_EQ(sent, server_->linesOf("CU_CUToCU").size());
}

// Another client's command pushed by the platform: acknowledged on the wire
// with the command, its sender and receiver, and handed to the application
// with its grade as the id to answer and its further parameters.
TEST_F(FamilyRequests, APushedClientCommandIsAcknowledgedAndHandedOn) {
  // The root element's name is the command, and the elements other than sender, receiver and grade
  // become its parameters. "&amp;" must reach the application as "&".
  ASSERT_TRUE(server_->command("push CU_CUToCU <Call><from>bob</from><to>alice</to><grade>5</grade>"
                               "<room>3</room><text>come &amp; see</text></Call>"));
  ASSERT_TRUE(WaitEvent([](const Event& e) {
    return e.type == VPSDK_CMD_TO_CU && e.value == 1005 && e.text == "Call bob->alice room=3 text=come & see";
  }));
  // The notice to the application and the acknowledgement to the platform are separate, and either
  // may come first. The journal is therefore waited for before its last line is read.
  ASSERT_TRUE(server_->waitFor([&] { return !server_->linesOf("CU_CUToCU").empty(); }));
  const std::string acknowledgement = server_->linesOf("CU_CUToCU").back();
  // Shows that the line is an answer to the push and not a new command of the same operation. Its
  // sender and receiver stand as they were in the push.
  EXPECT_NE(std::string::npos, acknowledgement.find("\"reply\"")) << acknowledgement;
  EXPECT_EQ("bob", JournalField(acknowledgement, "from"));
  EXPECT_EQ("alice", JournalField(acknowledgement, "to"));
}

// The walls' running tasks: the reply's count is believed only as far as the
// records it carries. A wall that runs nothing is answered with an empty
// list; a count past the records (the stand-in told to name it) is refused
// before any list is sized by it, however large.
TEST_F(FamilyRequests, RunningTasksAreCountedByTheRecordsTheReplyCarries) {
  constexpr int32_t kEveryWall = 0, kWallWithTasks = 7, kWallWithoutTasks = 8;
  // One request for running tasks, with the count the reply is made to claim and what must be left
  // in the body.
  struct Row {
    const char* what;
    int32_t wall;
    const char* toldCount;  // the count the stand-in names instead of its own (null: its own)
    int32_t answer;
    std::string kept;  // count, then wall|name|task of each record
  };
  // The told counts go past the records by one, by a million and by two billion, which still fits
  // in a signed 32-bit number. 4294967297 is 2^32 + 1: cut to 32 bits it would become 1 and match
  // the one record carried. A negative count is read as none and answered 0.
  const Row rows[] = {
      {"every wall", kEveryWall, nullptr, 0, "1;7|morning rounds|21"},
      {"a wall that runs nothing", kWallWithoutTasks, nullptr, 0, "0"},
      {"a negative count", kWallWithTasks, "-5", 0, "0"},
      {"one record more than carried", kWallWithTasks, "2", VPSDK_RET_BAD_REPLY, "0"},
      {"a million records", kWallWithTasks, "1000000", VPSDK_RET_BAD_REPLY, "0"},
      {"two billion records", kWallWithoutTasks, "2000000000", VPSDK_RET_BAD_REPLY, "0"},
      {"a count past 32 bits", kWallWithTasks, "4294967297", VPSDK_RET_BAD_REPLY, "0"},
      {"the wall's own count again", kWallWithTasks, nullptr, 0, "1;7|morning rounds|21"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The told count holds for one reply only. The last row depends on that: it names no count and
    // expects the wall's own again.
    if (row.toldCount != nullptr) ASSERT_TRUE(server_->command(std::string("runinfocount ") + row.toldCount));
    VPSDKMessagePtr answer = Ask<TvWallProjRunInfoMsg>(VPSDK_CMD_TV_WALL_PROJ_RUN_INFO,
                                                      [&](TvWallProjRunInfoMsg& b) { b.m_value = row.wall; });
    ASSERT_TRUE(answer) << "the caller is answered";
    // Confirms that the request named the wall of this row, so a right-looking list cannot come
    // from another wall's answer.
    EXPECT_EQ(std::to_string(row.wall), Last("cuOption", "nTVWallID"));
    EXPECT_EQ(row.answer, answer->GetInnerMsg()->m_retVal);
    const auto* body = answer->Body<TvWallProjRunInfoMsg>();
    ASSERT_NE(nullptr, body);
    // The count and the first records (a forged count must not print a
    // million of them when it fails).
    constexpr size_t kShown = 3;
    // Builds the text that is compared: the count first, then a part for each record, as in
    // "1;7|morning rounds|21". On a refused reply both the count and the list must be empty, which
    // gives "0".
    std::string kept = std::to_string(body->m_count);
    for (size_t i = 0; i < body->m_records.size() && i < kShown; ++i) {
      const TvWallProjRunRecord& r = body->m_records[i];
      kept += ";" + std::to_string(r.tvWallId) + "|" + r.projName + "|" + r.taskId;
    }
    // A list longer than what is shown gets a closing mark, so it cannot pass for a short one with
    // the same first records.
    if (body->m_records.size() > kShown) kept += ";...";
    EXPECT_EQ(row.kept, kept);
  }
}

// Makes the platform answer success with a body that has nothing the request needs. The caller
// must hear of it: a 0 here would tell an application to use a body that was never filled.
TEST_F(FamilyRequests, UnreadableRepliesAnswer51NeverZero) {
  // Pairs the operation whose reply is spoiled with the request that uses it. The two have to
  // belong together, or the spoiled reply waits for a request that never comes.
  struct Case {
    const char* operation;
    std::function<VPSDKMessagePtr(FamilyRequests&)> ask;
  };
  const Case cases[] = {
      {"cuGetSchemeList", [](FamilyRequests& t) { return t.Ask<GetSchemeListMsg>(VPSDK_CMD_GET_SCHEME_LIST); }},
      {"cuGetSchemeInfo", [](FamilyRequests& t) { return t.Ask<GetSchemeFileMsg>(VPSDK_CMD_GET_SCHEME_FILE); }},
      {"saveSchemeFile", [](FamilyRequests& t) { return t.Ask<SaveSchemeFileMsg>(VPSDK_CMD_SAVE_SCHEME_FILE); }},
      {"datetimeTempQuery", [](FamilyRequests& t) { return t.Ask<TimeTemplateMsg>(VPSDK_CMD_TIME_TEMPLATE); }},
      {"cuOption", [](FamilyRequests& t) { return t.Ask<AlarmTypeTextMsg>(VPSDK_CMD_CUSTOM_ALARM_TYPE); }},
      {"UploadPicture",
       [](FamilyRequests& t) {
         // The camera must be one the tree holds. An unknown one would be refused by the client
         // before sending, and the spoiled reply would not be read at all.
         return t.Ask<SaveUploadPictureInfoMsg>(VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, [](SaveUploadPictureInfoMsg& b) {
           BoundedCopy(b.m_text1, "1000001$1$0$1");
           BoundedCopy(b.m_text5, "http://pics/2.jpg");
         });
       }},
      // Here the reply's own class refuses the body (no "useless" element),
      // so the reply never becomes a message: its request still hears 51.
      {"cuOsdAlarm",
       [](FamilyRequests& t) {
         return t.Ask<SetDeviceCfgInfoMsg>(VPSDK_CMD_SET_DEVICE_CFG_INFO, [](SetDeviceCfgInfoMsg& b) {
           b.m_camera = "1000001$1$0$1";
           b.m_config = "gate closed";
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // The platform answers 200 with nothing the reply needs.
    ASSERT_TRUE(server_->command(std::string("refuse ") + c.operation + " 200 junk=1"));
    // The status is a success, so only the step that reads the body can find the fault. A null
    // answer would mean that the request was left waiting.
    VPSDKMessagePtr answer = c.ask(*this);
    ASSERT_TRUE(answer) << "never a hang";
    EXPECT_EQ(VPSDK_RET_BAD_REPLY, answer->GetInnerMsg()->m_retVal);
  }
}

// Each reply step alone, over bodies as they arrive: a missing body and a
// malformed one give 51, never 0; the good one fills the body.
TEST(FamilyReplySteps, AMissingOrMalformedBodyGives51) {
  RegisterCMSClientModule();  // the reply classes of the operations
  // A type with one body it must accept and one it must refuse. The third case, no body at all, is
  // the same for each type and is added in the loop.
  struct Case {
    int32_t type;
    std::string good;
    std::string malformed;
  };
  // A list with one template. The row below wraps it with its length, as a large-message reply
  // does, and expects it to be read.
  const std::string templates =
      "<?xml version=\"1.0\"?>\n<Params><DTTList><DTT><DTIId>1</DTIId><DTIName>work</DTIName>"
      "<DTIRemark>w</DTIRemark><DTIFlag>1</DTIFlag></DTT></DTTList></Params>";
  // A large-message reply carrying a Params document.
  const auto Large = [](const std::string& params) {
    // The length is taken from the text itself, so it is right by construction. The malformed rows
    // write 9999 in front of the 8 characters of "<Params>", and the reader must notice that the
    // data ends too early.
    return "paramsLen=" + std::to_string(params.size()) + "&paramsData=" + params + "&size=0&data=";
  };
  const std::string users =
      "<Params><OnlineUserList><OnlineUserInfo><userName>Li</userName><ip>1.2.3.4</ip><roomName>r</roomName>"
      "<roomId>1</roomId><status>1</status></OnlineUserInfo></OnlineUserList></Params>";
  // One complete room. An empty room list, used as the malformed body of the same type, is refused
  // as well: a login that brings no room is not a success.
  const std::string rooms =
      "<Params><InterrogationRoomList><InterrogationRoomInfo><interrogationRoomId>1</interrogationRoomId>"
      "<interrogationRoomName>r</interrogationRoomName><interrogationClientIP>1.2.3.4</interrogationClientIP>"
      "<deviceId>d</deviceId><devIP>1.2.3.5</devIP><devPort>1</devPort><hostLoginName>h</hostLoginName>"
      "<hostLoginPSW>p</hostLoginPSW><isOnline>1</isOnline></InterrogationRoomInfo></InterrogationRoomList></Params>";
  const std::string list =
      "<Params><NoteTemplateList><NoteTemplateInfo><id>1</id><templateName>n</templateName>"
      "<templateType>t</templateType></NoteTemplateInfo></NoteTemplateList></Params>";
  // Malformed means something different for each type. Where the text is kept whole, only an empty
  // one is refused; a single letter in the wrong case, dbid for dbId, is enough for the picture;
  // the re-handling time refuses "soon" because it is no number; and the task count must fit the
  // records.
  const Case cases[] = {
      {VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, "dbId=5001", "dbid=5001"},
      {VPSDK_CMD_LOT_POINTS_QUERY, "<LotPoints lot=\"A\"/>", ""},
      {VPSDK_CMD_GET_SCHEME_LIST,
       "<?xml version=\"1.0\"?>\n<Scheme><SchemeList dbid=\"1\" schemename=\"day\" templateid=\"10\" desc=\"\" "
       "status=\"0\"/></Scheme>",
       "<Scheme><Scheme"},
      {VPSDK_CMD_GET_SCHEME_FILE, "id=1&templateid=2&status=0&size=3&xml=<a/>", "id=1&templateid=2&status=0"},
      {VPSDK_CMD_SAVE_SCHEME_FILE, "<body><id>7</id></body>", "<body><di>7</di></body>"},
      {VPSDK_CMD_TIME_TEMPLATE,
       "paramsLen=" + std::to_string(templates.size()) + "&paramsData=" + templates + "&size=0&data=",
       "paramsLen=9999&paramsData=<Params>"},
      {VPSDK_CMD_CUSTOM_ALARM_TYPE, "<CustomAlarmType><AlarmTypeInfo>1,2</AlarmTypeInfo></CustomAlarmType>",
       "<ShowLevelAlarmType><AlarmTypeId>1</AlarmTypeId></ShowLevelAlarmType>"},
      {VPSDK_CMD_CUSTOMER_INFO_EX, "<Customers/>", ""},
      {VPSDK_CMD_GENERAL_MESSAGE,
       "<body><_iParam1>1</_iParam1><_iParam2>2</_iParam2><_strMsg1>a</_strMsg1><_strMsg2>b</_strMsg2></body>",
       "<body><iParam1>1</iParam1></body>"},
      {VPSDK_CMD_GET_ALARM_RE_DEAL_TIME, "<body><_strMsg1>45</_strMsg1></body>", "<body><_strMsg1>soon</_strMsg1></body>"},
      {VPSDK_CMD_INTERROGATION_SEQ, "<body><m_caseId>C</m_caseId><m_seq>3</m_seq></body>",
       "<body><m_caseId>C</m_caseId></body>"},
      {VPSDK_CMD_NOTE_TEMPLATE, "m_templateType=a&m_templateName=b", "templateType=a"},
      {VPSDK_CMD_COMMON_SENTENCE, "m_userId=u&_len=2&_data=ab", "m_userId=u&_len=2"},
      {VPSDK_CMD_NOTIFY_ALL, Large(users), "paramsLen=9999&paramsData=<Params>"},
      {VPSDK_CMD_LOGIN_INTERROGATION, Large(rooms), Large("<Params><InterrogationRoomList/></Params>")},
      {VPSDK_CMD_GET_TEMPLATE_LIST, Large(list), "paramsLen=9999&paramsData=<Params>"},
      {VPSDK_CMD_QUERY_TAG, "<Tags/>", ""},
      {VPSDK_CMD_QUERY_BURN_PARAM, "<Root><BurnParam><devId>1</devId></BurnParam></Root>", "<Root><Burn/></Root>"},
      {VPSDK_CMD_CONTROL_LIVE, "<ManageBroadcast><caseCode>K</caseCode></ManageBroadcast>", "<Other/>"},
      {VPSDK_CMD_GET_PEOPLE_COUNT,
       "<root><Data beginTime=\"a\" endTime=\"b\" count_in_ship=\"1\" count_out_ship=\"2\" memo=\"\" "
       "department_code=\"d\"/></root>",
       "<Data/>"},
      // Read without a module too (as the records fuzz target reads it).
      {VPSDK_CMD_TV_WALL_PROJ_RUN_INFO,
       "<GetTVWallRunInfo><nCount>1</nCount><strTaskID0>21</strTaskID0></GetTVWallRunInfo>",
       "<GetTVWallRunInfo><nCount>2000000000</nCount><strTaskID0>21</strTaskID0></GetTVWallRunInfo>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The operation is looked up in the served table, so the reply class used below is the one the
    // client itself would use. A type that is no longer in the table leaves the pointer null and
    // stops the test.
    const char* operation = nullptr;
    for (const CMSFamilyRequests::Served& s : CMSFamilyRequests::ServedTypes())
      if (s.type == c.type) operation = s.operation;
    ASSERT_NE(nullptr, operation);
    // Finds the function that makes the operation's reply object. The rows are registered by the
    // call at the top of this test, so without it there would be nothing to find.
    const cfl::CFLResponseFactory make = cfl::responseFactoryOfRow(cfl::findOperationRowByName(operation));
    ASSERT_NE(nullptr, make);
    // The cast on the null pointer gives the three entries one type; without it the compiler could
    // not deduce the element type of the list.
    for (const std::string* body : {&c.good, &c.malformed, static_cast<const std::string*>(nullptr)}) {
      // The reply and the waiting message are made anew for each body, so nothing the good body
      // filled in can help the malformed one to pass.
      dsl::DRef<cfl::CFLMessageResponse> reply = make();
      VPSDKMessagePtr waiting = NewMessage(static_cast<uint32_t>(c.type));
      // There is no posting here that would set the command, so the test sets it by hand before
      // the reply is read.
      waiting->GetInnerMsg()->m_cmd = c.type;
      // A real reply carries its body length in the header part, so it is set to match. With no
      // body it stays as the factory left it.
      if (body != nullptr) reply->pdu().ContentLength = static_cast<int32_t>(body->size());
      const int32_t rc =
          CMSFamilyRequests::ReadReplyOf(c.type, reply.get(), waiting.get(), body ? body->c_str() : nullptr);
      // Compares the address and not the text: only the entry that points at the row's good body
      // may give 0.
      EXPECT_EQ(body == &c.good ? 0 : VPSDK_RET_BAD_REPLY, rc) << (body ? *body : "no body");
    }
  }
}

// The client's module reacts to a pushed customer code by sending a request of its own, without a
// call from the application. The test watches the journal for that request and the callback events
// for its answer.
TEST_F(FamilyRequests, AddedOrChangedCustomersAreAskedForByTheModuleItself) {
  // The rest of the push in its usual form. The code and the customer go in front, and the second
  // message is left empty.
  const std::string form = "&fromtype=0&totype=0&param1=0&param2=0&msg2=";
  // The two codes that name a customer, for one added and for one changed. Both must lead to the
  // same query.
  for (const char* code : {"523", "525"}) {
    SCOPED_TRACE(code);
    const size_t before = server_->linesOf("CU_QueryCustomer").size();
    ASSERT_TRUE(server_->command(std::string("push cuFunMessage code=") + code + "&msg1=C-300" + form));
    // The request follows the push at its own pace, so the test waits. Comparing with one more
    // than before also fails if a single push led to two requests.
    ASSERT_TRUE(server_->waitFor([&] { return server_->linesOf("CU_QueryCustomer").size() == before + 1; }));
    EXPECT_EQ("C-300", Last("CU_QueryCustomer", "customerCode"));
  }
  // Each answer reaches the callback module with the platform's record.
  ASSERT_TRUE(WaitCount(
      [](const Event& e) {
        return e.type == VPSDK_CMD_CUSTOMER_INFO_EX && e.kind == VPSDK_MSG_RESPONSE && e.retVal == 0 &&
               e.text == "<Customers/>";
      },
      2));
  // Without a customer nothing is asked.
  ASSERT_TRUE(server_->command("push cuFunMessage code=523&msg1=" + form));
  // This second push is a marker. It comes after the one without a customer, so once its notice
  // has arrived the earlier push has had its turn, and there is no need to wait a fixed time to
  // show that nothing was sent.
  ASSERT_TRUE(server_->command("push cuFunMessage code=86&msg1=" + form));
  ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_NOTIFY_RELATION_CHANGE; }));
  // The two queries are those of the codes above, so the push with an empty customer added none.
  EXPECT_EQ(2u, server_->linesOf("CU_QueryCustomer").size());
}

}  // namespace
}  // namespace VPSdk::cms_test
