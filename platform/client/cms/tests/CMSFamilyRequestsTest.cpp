// The requests of the further message families, inside a real SDK entity
// against the stand-in central management server: what each row sends, what
// its reply fills, the refusals and the unreadable replies (never 0); the
// pushed customer codes that ask for a customer's record; and which of the
// other accepted types still answer 50 because nothing in this client posts
// them (the pinned list).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"
#include "platform/client/core/VPSDKCatalogue.def"
#include "platform/protocol/framework/CFL_Registry.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

// The other accepted types that a facade, a pushed code or a module posts
// to the central client: each reaches the platform.
const std::vector<int32_t> kPosted = {
    VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, VPSDK_CMD_USER_CLIENT_CHANGE_PSW, VPSDK_CMD_PTZ_POINT_QUERY,
    VPSDK_CMD_TIME_PTZ_POINT_QUERY, VPSDK_CMD_PTZ_CRUISE_QUERY, VPSDK_CMD_PTZ_SAVE_CRUISE,
    VPSDK_CMD_PTZ_POINT_QUERY_EX, VPSDK_CMD_LOT_POINTS_QUERY, VPSDK_CMD_GET_SCHEME_LIST,
    VPSDK_CMD_GET_SCHEME_FILE, VPSDK_CMD_SAVE_SCHEME_FILE, VPSDK_CMD_DEL_SCHEME_FILE, VPSDK_CMD_TIME_TEMPLATE,
    VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE, VPSDK_CMD_CUSTOM_ALARM_TYPE, VPSDK_CMD_SYSTEM_ALARM_TYPE,
    VPSDK_CMD_CUSTOMER_INFO_EX, VPSDK_CMD_PLAY_RTSP_URL, VPSDK_CMD_TEARDOWN_RTSP_URL,
    VPSDK_CMD_ASK_FOR_AREA_INFO, VPSDK_CMD_ASK_FOR_DEV_AREA_RELATION, VPSDK_CMD_ASK_FOR_AREA_POINTS,
    VPSDK_CMD_ASK_FOR_AREA_RIGHTS, VPSDK_CMD_ADD_AREA, VPSDK_CMD_MOD_AREA, VPSDK_CMD_DEL_AREA,
    VPSDK_CMD_UPLOAD_RELATION, VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS, VPSDK_CMD_ASK_FOR_LAST_DEV_STATUS,
    VPSDK_CMD_ASK_FOR_LAST_GAS_STATUS, VPSDK_CMD_GET_ALL_DEV_THIRD_STREAM,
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
};

// The TV-wall queries, served since the handle keeps their answers (the
// TV-wall screens' requests).
const std::vector<int32_t> kTvWall = {VPSDK_CMD_GET_TV_WALL_LIST, VPSDK_CMD_GET_TV_WALL_INFO,
                                      VPSDK_CMD_GET_TV_WALL_SCHEME_LIST, VPSDK_CMD_GET_TV_WALL_SCHEME_INFO};

// The other accepted types the central client does not serve: it answers
// them 50.
const std::vector<int32_t> kNotPosted = {
    VPSDK_CMD_DEL_TV_WALL_TASK,
    VPSDK_CMD_MODIFY_SCHEME_BASE_INFO, VPSDK_CMD_TV_WALL_LAYOUT_CFG, VPSDK_CMD_TV_WALL_SNVD_PLAY_PORT,
    VPSDK_CMD_PIP_MAP_TO_TV_WALL, VPSDK_CMD_TV_WALL_LOCK, VPSDK_CMD_TV_WALL_PROJ_RUN_INFO,
    VPSDK_CMD_TV_WALL_CURRENT_TASK, VPSDK_CMD_TV_WALL_INFO_BY_SN,
    VPSDK_CMD_SET_DEVICE_CFG_INFO, VPSDK_CMD_DEVICE_RECORD2_PLATFORM, VPSDK_CMD_DEVICE_GPS2_CMS,
    VPSDK_CMD_SAVE_CLASS_CHANGE, VPSDK_CMD_OPERATE_OSD_TEMPLAT, VPSDK_CMD_GET_HISTORY_OSD_INFO,
    VPSDK_CMD_SEND_SMS, VPSDK_CMD_SET_AREA_TIME_RANGE, VPSDK_CMD_GET_DRIVER_MOBILE_NUMBER,
    VPSDK_CMD_INTERROGATION_PERSON_INFO, VPSDK_CMD_INTERROGATION_CASE_INFO,
    VPSDK_CMD_SAVE_INTERROGATION_PERSON_INFO, VPSDK_CMD_SAVE_INTERROGATION_INFO,
    VPSDK_CMD_SAVE_INTERROGATION_CASE_INFO, VPSDK_CMD_DOWN_LOAD_NOTE, VPSDK_CMD_GENERAL_MESSAGE,
    VPSDK_CMD_GET_INTERROGATE_LABEL_INFO, VPSDK_CMD_GET_INTERROGATION_USER_GROUPS,
    VPSDK_CMD_GET_SINGLE_CASE_INFO, VPSDK_CMD_INTERROGATION_SEQ, VPSDK_CMD_NOTE_TEMPLATE,
    VPSDK_CMD_COMMON_SENTENCE, VPSDK_CMD_NOTIFY_ALL, VPSDK_CMD_LOGIN_INTERROGATION,
    VPSDK_CMD_GET_TEMPLATE_LIST, VPSDK_CMD_QUERY_TAG, VPSDK_CMD_ADD_TRIAL_TAG, VPSDK_CMD_SAVE_BURN_PARAM,
    VPSDK_CMD_QUERY_BURN_PARAM, VPSDK_CMD_COURT_SNAP, VPSDK_CMD_CONTROL_LIVE, VPSDK_CMD_GET_USER_CAMERA_ID,
    VPSDK_CMD_TO_CU, VPSDK_CMD_TALK_LOG, VPSDK_CMD_SHARE_RTSP_URL, VPSDK_CMD_GET_MENU_TOOL,
    VPSDK_CMD_GET_ALARM_RE_DEAL_TIME, VPSDK_CMD_SM_S_SEND_MESSAGE, VPSDK_CMD_REPORT_PEOPLE_COUNT,
    VPSDK_CMD_GET_PEOPLE_COUNT,
};

using Fields = std::map<std::string, std::string>;

class FamilyRequests : public CmsClientTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(Start({"--devices", "2"}));
    ASSERT_EQ(0, LoginResult());
    ASSERT_TRUE(Answer(general_->GetGroup("001", 0, -1)));
    ASSERT_EQ(0, recorder_->Start());
  }


 public:
  // Posts a request of the type, filled by fill, as a facade does; its answer
  // (null after the guard).
  template <class Body>
  VPSDKMessagePtr Ask(int32_t type, const std::function<void(Body&)>& fill = nullptr) {
    Body* body = nullptr;
    VPSDKMessagePtr msg = Request(type, ++sequence_, &body);
    if (body == nullptr) return nullptr;
    if (fill) fill(*body);
    if (msg->Post(cms(), recorder_.get(), 0) != 0) return nullptr;
    return recorder_->WaitAnswer(sequence_);
  }

 protected:
  std::string Last(const std::string& operation, const std::string& field) {
    const std::vector<std::string> lines = server_->linesOf(operation);
    return lines.empty() ? "<none>" : JournalField(lines.back(), field);
  }

  dsl::DRef<Recorder> recorder_{new Recorder()};
  int32_t sequence_ = 9000;
};

TEST_F(FamilyRequests, OnlyTheTypesNothingPostsAnswer50) {
  // The pinned list and the served list are apart.
  for (int32_t type : kNotPosted) {
    EXPECT_EQ(kPosted.end(), std::find(kPosted.begin(), kPosted.end(), type)) << type;
  }
  // Each served row is a posted type, and each posted type is served.
  for (const CMSFamilyRequests::Served& s : CMSFamilyRequests::ServedTypes()) {
    EXPECT_NE(kPosted.end(), std::find(kPosted.begin(), kPosted.end(), s.type)) << s.type << " " << s.operation;
  }
  // Every type of both lists, posted at once with an empty body: the pinned
  // ones are answered 50; the posted ones never answer 50.
  std::map<int32_t, int32_t> sequences;
  for (const std::vector<int32_t>* list : {&kPosted, &kTvWall, &kNotPosted}) {
    for (int32_t type : *list) {
      VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
      ASSERT_NE(nullptr, msg->GetInnerMsg()) << type << " has no body";
      msg->GetInnerMsg()->m_sequence = ++sequence_;
      sequences[type] = sequence_;
      ASSERT_EQ(0, msg->Post(cms(), recorder_.get(), 0));
    }
  }
  for (int32_t type : kNotPosted) {
    VPSDKMessagePtr answer = recorder_->WaitAnswer(sequences[type]);
    ASSERT_TRUE(answer) << type;
    EXPECT_EQ(VPSDK_RET_UNKNOWN_TYPE, answer->GetInnerMsg()->m_retVal) << type;
  }
  std::vector<int32_t> served = kPosted;
  served.insert(served.end(), kTvWall.begin(), kTvWall.end());
  for (int32_t type : served) {
    // An empty body may be refused, or may be sent and refused by the
    // platform, or may stay unanswered waiting for a push that never came
    // (a play of no address): never "not served".
    if (VPSDKMessagePtr answer = recorder_->WaitAnswer(sequences[type])) {
      EXPECT_NE(VPSDK_RET_UNKNOWN_TYPE, answer->GetInnerMsg()->m_retVal) << type;
    }
  }
  std::printf("[ pinned   ] %zu types answer 50; %zu served\n", kNotPosted.size(), served.size());
}

TEST_F(FamilyRequests, SchemesAreListedReadSavedAndDeleted) {
  VPSDKMessagePtr list = Ask<GetSchemeListMsg>(VPSDK_CMD_GET_SCHEME_LIST, [](GetSchemeListMsg& b) { b.m_param = 1; });
  ASSERT_TRUE(list);
  ASSERT_EQ(0, list->GetInnerMsg()->m_retVal);
  EXPECT_EQ("1", Last("cuGetSchemeList", "Param"));
  auto* schemes = list->Body<GetSchemeListMsg>();
  ASSERT_EQ(2, schemes->m_schemeCount);
  EXPECT_STREQ("night & <weekend>", schemes->m_schemes[1].schemename) << "the entities of the attribute";
  EXPECT_EQ(11, schemes->m_schemes[1].templateid);
  EXPECT_EQ(-1, schemes->m_schemes[1].status);

  const std::string file = "<Scheme><Rule a=\"2\">&amp; more</Rule></Scheme>";
  VPSDKMessagePtr saved = Ask<SaveSchemeFileMsg>(VPSDK_CMD_SAVE_SCHEME_FILE, [&](SaveSchemeFileMsg& b) {
    b.m_schemeId = 7;
    BoundedCopy(b.m_schemeName, "night");
    b.m_templateId = 10;
    b.m_schemeData.Assign(file.data(), static_cast<int32_t>(file.size()));
  });
  ASSERT_TRUE(saved);
  ASSERT_EQ(0, saved->GetInnerMsg()->m_retVal);
  EXPECT_EQ(7, saved->Body<SaveSchemeFileMsg>()->m_schemeId);

  VPSDKMessagePtr read = Ask<GetSchemeFileMsg>(VPSDK_CMD_GET_SCHEME_FILE, [](GetSchemeFileMsg& b) { b.m_schemeId = 7; });
  ASSERT_TRUE(read);
  ASSERT_EQ(0, read->GetInnerMsg()->m_retVal);
  EXPECT_EQ(file, read->Body<GetSchemeFileMsg>()->m_schemeData.c_str()) << "the file as saved, \"&\" and all";
  EXPECT_STREQ("day", read->Body<GetSchemeFileMsg>()->m_schemeName);

  VPSDKMessagePtr gone = Ask<DelSchemeFileMsg>(VPSDK_CMD_DEL_SCHEME_FILE, [](DelSchemeFileMsg& b) { b.m_schemeId = 7; });
  ASSERT_TRUE(gone);
  EXPECT_EQ(0, gone->GetInnerMsg()->m_retVal);
  EXPECT_EQ("7", Last("deleteSchemeInfo", "id"));

  // A scheme name that would start a new pair is refused, not sent.
  const size_t saves = server_->linesOf("saveSchemeFile").size();
  VPSDKMessagePtr refused = Ask<SaveSchemeFileMsg>(VPSDK_CMD_SAVE_SCHEME_FILE, [](SaveSchemeFileMsg& b) {
    BoundedCopy(b.m_schemeName, "a&id=1");
  });
  ASSERT_TRUE(refused);
  EXPECT_EQ(VPSDK_RET_ENCODE_FAILED, refused->GetInnerMsg()->m_retVal);
  EXPECT_EQ(saves, server_->linesOf("saveSchemeFile").size());
}

TEST_F(FamilyRequests, TemplatesAlarmTypesAndLotPointsFillTheirBodies) {
  VPSDKMessagePtr all = Ask<TimeTemplateMsg>(VPSDK_CMD_TIME_TEMPLATE);
  ASSERT_TRUE(all);
  ASSERT_EQ(0, all->GetInnerMsg()->m_retVal);
  auto* templates = all->Body<TimeTemplateMsg>();
  ASSERT_EQ(2, templates->m_templateCount);
  EXPECT_STREQ("weekend & holidays", templates->m_templates[1].DTIName);
  EXPECT_STREQ("<all day>", templates->m_templates[1].DTIRemark);
  VPSDKMessagePtr one = Ask<TimeTemplateMsg>(VPSDK_CMD_TIME_TEMPLATE, [](TimeTemplateMsg& b) { b.m_templateId = 1; });
  ASSERT_TRUE(one);
  EXPECT_EQ(1, one->Body<TimeTemplateMsg>()->m_templateCount);
  EXPECT_EQ("1", Last("datetimeTempQuery", "id"));

  struct Case {
    int32_t type;
    const char* text;
  };
  for (const Case& c : {Case{VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE, "1,2,5,9"},
                        Case{VPSDK_CMD_CUSTOM_ALARM_TYPE, "101:door open|102:glass broken"},
                        Case{VPSDK_CMD_SYSTEM_ALARM_TYPE, "1:motion|2:video lost|3:tamper"}}) {
    VPSDKMessagePtr types = Ask<AlarmTypeTextMsg>(c.type);
    ASSERT_TRUE(types) << c.type;
    EXPECT_EQ(0, types->GetInnerMsg()->m_retVal) << c.type;
    EXPECT_STREQ(c.text, types->Body<AlarmTypeTextMsg>()->m_typeText.c_str()) << c.type;
  }

  VPSDKMessagePtr points = Ask<LotPointsQueryMsg>(VPSDK_CMD_LOT_POINTS_QUERY, [](LotPointsQueryMsg& b) {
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
  EXPECT_EQ(VPSDK_RET_NO_REQUEST, empty->GetInnerMsg()->m_retVal);
  EXPECT_EQ(sent, server_->linesOf("cuQueryLogPoints").size());
}

TEST_F(FamilyRequests, PicturesPasswordsAndCustomersAnswerWithThePlatformsWord) {
  VPSDKMessagePtr picture = Ask<SaveUploadPictureInfoMsg>(VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, [](SaveUploadPictureInfoMsg& b) {
    BoundedCopy(b.m_text1, "1000002$1$0$1");
    b.m_value = 1700000000;
    BoundedCopy(b.m_text2, "fence crossed");
    BoundedCopy(b.m_text5, "http://pics/1.jpg");
  });
  ASSERT_TRUE(picture);
  ASSERT_EQ(0, picture->GetInnerMsg()->m_retVal);
  EXPECT_STREQ("5001", picture->Body<SaveUploadPictureInfoMsg>()->m_dbId);
  EXPECT_EQ("1000002", Last("UploadPicture", "deviceId"));
  EXPECT_EQ("1", Last("UploadPicture", "chn_seq"));
  EXPECT_EQ("Channel 1000002", Last("UploadPicture", "chnName"));
  EXPECT_EQ("fence crossed", Last("UploadPicture", "operateReason"));
  // A channel the tree does not hold is answered 9 and sends nothing.
  VPSDKMessagePtr unknown = Ask<SaveUploadPictureInfoMsg>(VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, [](SaveUploadPictureInfoMsg& b) {
    BoundedCopy(b.m_text1, "9999$1$0$1");
  });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(CMSFamilyRequests::kCameraUnknown, unknown->GetInnerMsg()->m_retVal);
  EXPECT_EQ(1u, server_->linesOf("UploadPicture").size());

  // The user's own password: a wrong old one is the platform's refusal.
  VPSDKMessagePtr wrong = Ask<UserClientChangePswMsg>(VPSDK_CMD_USER_CLIENT_CHANGE_PSW, [](UserClientChangePswMsg& b) {
    BoundedCopy(b.m_first, "not-it");
    BoundedCopy(b.m_second, "n3w-pw");
  });
  ASSERT_TRUE(wrong);
  EXPECT_EQ(1000423, wrong->GetInnerMsg()->m_retVal);
  VPSDKMessagePtr changed = Ask<UserClientChangePswMsg>(VPSDK_CMD_USER_CLIENT_CHANGE_PSW, [](UserClientChangePswMsg& b) {
    BoundedCopy(b.m_first, kPassword);
    BoundedCopy(b.m_second, "n3w-pw");
  });
  ASSERT_TRUE(changed);
  EXPECT_EQ(0, changed->GetInnerMsg()->m_retVal);
  EXPECT_EQ("***", Last("CU_UserPwdUpdate", "oldPwd")) << "passwords never reach the journal";

  // A customer's record, and its contacts when asked for them.
  VPSDKMessagePtr customer = Ask<CustomerInfoMsgEx>(VPSDK_CMD_CUSTOMER_INFO_EX, [](CustomerInfoMsgEx& b) {
    BoundedCopy(b.m_customerId, "C-100");
  });
  ASSERT_TRUE(customer);
  ASSERT_EQ(0, customer->GetInnerMsg()->m_retVal);
  EXPECT_EQ("<Customers><Customer code=\"C-100\" name=\"city bakery\"/></Customers>",
            customer->Body<CustomerInfoMsgEx>()->m_reply1);
  EXPECT_EQ("-1", Last("CU_QueryCustomer", "id"));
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
  // The client's numbers of the platform's refusals 400 and 404.
  constexpr int32_t kRefused400 = 70;
  constexpr int32_t kRefused404 = 65;
  struct Case {
    const char* name;
    const char* operation;
    std::function<VPSDKMessagePtr(FamilyRequests&)> ask;
    Fields fields;
    int32_t answer;
    std::function<std::string(VPSDKMessage&)> kept;  // what the body kept of the reply
    std::string expected;
  };
  const auto replyText = [](VPSDKMessage& m) { return std::string(m.Body<AskForAreaInfoMsg>()->m_reply.block.c_str()); };
  const auto replyLength = [](VPSDKMessage& m) {
    const ReplyData& r = m.Body<AskForAreaInfoMsg>()->m_reply;
    return std::to_string(r.length - static_cast<int32_t>(std::strlen(r.block.c_str())));
  };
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
         return t.Ask<AskForAreaPointsMsg>(VPSDK_CMD_ASK_FOR_AREA_POINTS, [](AskForAreaPointsMsg& b) { b.m_areaId = "A1"; });
       },
       {{"id", "A1"}}, 0, [](VPSDKMessage& m) { return std::string(m.Body<AskForAreaPointsMsg>()->m_reply.block.c_str()); },
       "<Points>1,1;2,2</Points>"},
      {"an unknown area's points", "cuGetAreaPoints",
       [](FamilyRequests& t) {
         return t.Ask<AskForAreaPointsMsg>(VPSDK_CMD_ASK_FOR_AREA_POINTS, [](AskForAreaPointsMsg& b) { b.m_areaId = "Z9"; });
       },
       {{"id", "Z9"}}, kRefused400, nullptr, ""},
      {"added area", "cuSaveAreaInfo",
       [](FamilyRequests& t) {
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
         return t.Ask<ModAreaMsg>(VPSDK_CMD_MOD_AREA, [](ModAreaMsg& b) {
           b.m_areaId = "A101";
           BoundedCopy(b.m_areaName, "gate 2");
         });
       },
       {{"id", "A101"}, {"name", "gate 2"}, {"count", "0"}}, 0, nullptr, ""},
      {"uploaded relations", "cuModifyDevAreaInfos",
       [relations](FamilyRequests& t) {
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
         return t.Ask<AreaTimeRangeMsg>(VPSDK_CMD_AREA_TIME_RANGE, [](AreaTimeRangeMsg& b) { b.m_areaId = "A1"; });
       },
       {{"type", "307"}, {"filename", "A1"}}, 0,
       [](VPSDKMessage& m) { return std::string(m.Body<AreaTimeRangeMsg>()->m_reply.block.c_str()); },
       "<?xml version=\"1.0\"?>\n<File type=\"307\" name=\"A1\">area time ranges</File>\n"},
      {"registered device", "cuGetFile",
       [](FamilyRequests& t) {
         return t.Ask<GetDevInfoByRegDevIdMsg>(VPSDK_CMD_GET_DEV_INFO_BY_REG_DEV_ID,
                                               [](GetDevInfoByRegDevIdMsg& b) { b.m_regId = "R-9"; });
       },
       {{"type", "201"}, {"filename", "R-9"}}, 0,
       [](VPSDKMessage& m) { return std::string(m.Body<GetDevInfoByRegDevIdMsg>()->m_reply.c_str()); },
       "<?xml version=\"1.0\"?>\n<File type=\"201\" name=\"R-9\">registered device</File>\n"},
      {"recording started", "cuStartRecord",
       [](FamilyRequests& t) {
         return t.Ask<StartRecordMsg>(VPSDK_CMD_START_RECORD, [](StartRecordMsg& b) { b.m_cameraId = "1000002$1$0$1"; });
       },
       {{"devid", "1000002"}, {"channelno", "1"}, {"streamtype", "1"}, {"recTime", "43200"}}, 0, nullptr, ""},
      {"recording stopped", "cuStopRecord",
       [](FamilyRequests& t) {
         return t.Ask<StopRecordMsg>(VPSDK_CMD_STOP_RECORD, [](StopRecordMsg& b) {
           b.m_cameraId = "1000002$1$0$1";
           b.m_streamType = 2;
         });
       },
       {{"devid", "1000002"}, {"channelno", "1"}, {"streamType", "2"}}, 0, nullptr, ""},
      {"a stop of no recording", "cuStopRecord",
       [](FamilyRequests& t) {
         return t.Ask<StopRecordMsg>(VPSDK_CMD_STOP_RECORD, [](StopRecordMsg& b) { b.m_cameraId = "1000001$1$0$1"; });
       },
       {{"devid", "1000001"}}, kRefused400, nullptr, ""},
      {"database type", "GetUserAuthority",
       [](FamilyRequests& t) { return t.Ask<GetDataBaseTypeMsg>(VPSDK_CMD_GET_DATA_BASE_TYPE); }, {{"type", "3"}}, 0,
       [](VPSDKMessage& m) { return std::to_string(m.Body<GetDataBaseTypeMsg>()->m_dbType); }, "3"},
      {"servers", "GetServersStatus",
       [](FamilyRequests& t) {
         return t.Ask<QueryServerListMsg>(VPSDK_CMD_QUERY_SERVER_LIST,
                                          [](QueryServerListMsg& b) { BoundedCopy(b.m_domainId, "100"); });
       },
       {{"domainID", "100"}, {"level", "1"}}, 0,
       [](VPSDKMessage& m) {
         auto* b = m.Body<QueryServerListMsg>();
         std::string s = std::string(b->m_platformVersion) + " " + std::to_string(b->m_platformStatus) + " " +
                         std::to_string(b->m_serverCount) + " " + std::to_string(b->m_subPlatformCount);
         const ServerStatusRecord& dms = b->m_servers.at(1);
         s += " " + std::to_string(dms.serverType) + "/" + dms.serverCode + "/" + std::to_string(dms.status) + "/" +
              dms.name + "/" + dms.org + "/" + dms.ip + ":" + std::to_string(dms.port);
         return s + " " + b->m_subPlatforms.at(1).domainId + "=" + std::to_string(b->m_subPlatforms.at(1).status);
       },
       "V3.2.1 1 5 2 4/4001/1/devices/HQ/10.1.0.4:9004 102=0"},
      {"central server", "GetServerDesc",
       [](FamilyRequests& t) {
         return t.Ask<QueryCMSInfoMsg>(VPSDK_CMD_QUERY_CMS_INFO, [](QueryCMSInfoMsg& b) {
           BoundedCopy(b.m_serverCode, "1001");
           BoundedCopy(b.m_domainId, "100");
           b.m_serverType = 1;
         });
       },
       {{"serverCode", "1001"}, {"serverType", "1"}, {"domainID", "100"}}, 0,
       [](VPSDKMessage& m) {
         auto* b = m.Body<QueryCMSInfoMsg>();
         return std::to_string(b->m_cpu) + " " + std::to_string(b->m_memUsed) + " " + std::to_string(b->m_diskTotal) +
                " " + b->m_version + " " + std::to_string(b->m_onlineUsers);
       },
       "12 40 1000 V3.2.1 7"},
      {"device server", "GetServerDesc",
       [](FamilyRequests& t) {
         return t.Ask<QueryDMSInfoMsg>(VPSDK_CMD_QUERY_DMS_INFO, [](QueryDMSInfoMsg& b) {
           BoundedCopy(b.m_serverCode, "4001");
           BoundedCopy(b.m_domainId, "100");
           b.m_serverType = 4;
         });
       },
       {{"serverCode", "4001"}, {"serverType", "4"}}, 0,
       [](VPSDKMessage& m) {
         auto* b = m.Body<QueryDMSInfoMsg>();
         return std::to_string(b->m_onlineDevices) + "/" + std::to_string(b->m_totalDevices) + " " +
                std::to_string(b->m_onlineChannels) + " " + std::to_string(b->m_alarmTotal);
       },
       "3/5 9 123456789012"},
      {"alarm server", "GetServerDesc",
       [](FamilyRequests& t) {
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
         return t.Ask<QueryVMSInfoMsg>(VPSDK_CMD_QUERY_VMS_INFO, [](QueryVMSInfoMsg& b) {
           BoundedCopy(b.m_serverCode, "9");
           BoundedCopy(b.m_domainId, "100");
           b.m_serverType = 9;
         });
       },
       {{"serverCode", "9"}}, kRefused404, nullptr, ""},
      {"restart", "RestartServer",
       [](FamilyRequests& t) {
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
         return t.Ask<VideoAlarmHostMsg>(VPSDK_CMD_VIDEO_ALARM_HOST,
                                         [](VideoAlarmHostMsg& b) { BoundedCopy(b.m_deviceId, "1000002"); });
       },
       {{"id", "-1"}, {"deviceId", "1000002"}}, 0, [](VPSDKMessage& m) { return m.Body<VideoAlarmHostMsg>()->m_reply; },
       "<VideoAlarmHosts><Host id=\"H-7\" device=\"1000002\"/></VideoAlarmHosts>"},
      {"defended customers", "CU_QueryDefendCustomer",
       [](FamilyRequests& t) {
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
         return t.Ask<DefendCustomerInfoMsg>(VPSDK_CMD_DEFEND_CUSTOMER_INFO, [](DefendCustomerInfoMsg& b) {
           b.m_query.beginIndex = 3;
           b.m_query.endIndex = 1;
         });
       },
       {{"beginIndex", "3"}}, kRefused400, nullptr, ""},
      {"organisation tree", "cuGetOrgTree",
       [](FamilyRequests& t) {
         return t.Ask<GetOrgTreeMsg>(VPSDK_CMD_GET_ORG_TREE, [](GetOrgTreeMsg& b) {
           BoundedCopy(b.m_orgCode, "001002");
           b.m_subType = 2;
         });
       },
       {{"code", "001002"}, {"type", "13"}, {"subType", "2"}, {"compresstype", "0"}}, 0,
       [](VPSDKMessage& m) {
         const std::string tree = m.Body<GetOrgTreeMsg>()->m_reply.c_str();
         return tree.substr(tree.find("<Department"), tree.find('>', tree.find("<Department")) - tree.find("<Department"));
       },
       "<Department coding=\"001002\" name=\"root\" modifytime=\"2026-01-02 10:00:00\""},
      {"news", "CU_GetNews",
       [](FamilyRequests& t) { return t.Ask<GetNewsMsg>(VPSDK_CMD_GET_NEWS, [](GetNewsMsg& b) { b.m_newsType = 2; }); },
       {{"_type", "2"}}, 0, [](VPSDKMessage& m) { return std::string(m.Body<GetNewsMsg>()->m_reply.c_str()); },
       "<News><Item type=\"2\">drill at noon</Item></News>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = server_->linesOf(c.operation).size();
    VPSDKMessagePtr answer = c.ask(*this);
    ASSERT_TRUE(answer) << "never answered";
    EXPECT_EQ(c.answer, answer->GetInnerMsg()->m_retVal);
    ASSERT_EQ(before + 1, server_->linesOf(c.operation).size()) << "one request reached the platform";
    for (const auto& [key, value] : c.fields) EXPECT_EQ(value, Last(c.operation, key)) << key;
    if (c.kept) EXPECT_EQ(c.expected, c.kept(*answer));
  }
  // Requests naming the user carry the logged-in user's id (the stand-in
  // refuses another), and a subscription names the phone.
  const std::string user = Last("cuGetFile", "id");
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
  const Fields subscription = {{"userId", user},       {"phoneId", "phone-7"},  {"appId", "4"}, {"push_type", "apns"},
                               {"is_subscribe", "1"}, {"language", "zh_CN"}, {"dbOper", "2"}};
  for (const auto& [key, value] : subscription) EXPECT_EQ(value, Last("cuPhoneSubscribe", key)) << key;
  // A camera the tree does not hold is refused here: nothing goes out.
  const size_t starts = server_->linesOf("cuStartRecord").size();
  VPSDKMessagePtr unknown = Ask<StartRecordMsg>(VPSDK_CMD_START_RECORD, [](StartRecordMsg& b) { b.m_cameraId = "9$1$0$1"; });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(CMSFamilyRequests::kCameraUnknown, unknown->GetInnerMsg()->m_retVal);
  EXPECT_EQ(starts, server_->linesOf("cuStartRecord").size());
}

// The general JSON methods: each type's method with its parameters from the
// body (the user's own id where the method names the logged-in user: the
// stand-in answers an error for another), and the platform's document kept
// in the body's reply value.
TEST_F(FamilyRequests, JsonMethodsCarryTheirParametersAndKeepThePlatformsDocument) {
  struct Case {
    int32_t type;
    const char* method;
    std::function<void(VPSDKCBMessage&)> fill;
    Fields params;  // as journaled ("params.<name>")
  };
  const Case cases[] = {
      {VPSDK_CMD_GET_OWN_LINE_INFO, "user.QueryLineInfo", nullptr, {}},
      {VPSDK_CMD_GET_BUS_SCHEDULE, "user.QueryLinePlan",
       [](VPSDKCBMessage& raw) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    VPSDKCBMessage* body = nullptr;
    VPSDKMessagePtr msg = Request(c.type, ++sequence_, &body);
    ASSERT_NE(nullptr, body);
    if (c.fill) c.fill(*body);
    ASSERT_EQ(0, msg->Post(cms(), recorder_.get(), 0));
    VPSDKMessagePtr answer = recorder_->WaitAnswer(sequence_);
    ASSERT_TRUE(answer);
    EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
    const std::vector<std::string> lines = server_->linesOf("generalJsonTransport");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(c.method, JournalField(lines.back(), "method"));
    for (const auto& [key, value] : c.params) EXPECT_EQ(value, JournalField(lines.back(), key)) << key;
    const Json::Value& reply = answer->Body<GeneralJsonTransportMsg>()->m_jsonResp;
    EXPECT_TRUE(reply["error"].isNull()) << reply.toStyledString();
    EXPECT_EQ(c.method, reply["method"].asString());
  }
}

// A server-status report the platform pushes becomes the callback module's
// notice with each server's type, code and state.
TEST_F(FamilyRequests, PushedServerStatusBecomesItsNotice) {
  const std::string document =
      "<ServersStatus><Platform><domainID>100</domainID><version>V3</version><status>1</status>"
      "<Server><code>4001</code><type>4</type><status>0</status></Server>"
      "<Server><code>1601</code><type>16</type><status>1</status></Server></Platform></ServersStatus>";
  ASSERT_TRUE(server_->command("push ReportServerStatus " + document));
  ASSERT_TRUE(WaitEvent([](const Event& e) {
    return e.type == VPSDK_CMD_SERVER_STATUS_NOTIFY && e.text == "100 V3 1: 4/4001/0 16/1601/1";
  }));
}

// Pushed news and domain states become the second extra family's notices:
// the news ids as numbers (change kind 2), the domain's id, state and name.
TEST_F(FamilyRequests, PushedNewsAndDomainStatesBecomeTheirNotices) {
  ASSERT_TRUE(server_->command("push CU_NotifyNewsRequest _flag=1&_newsId=3,7,12"));
  ASSERT_TRUE(WaitEvent([](const Event& e) {
    return e.type == VPSDK_CMD_NOTIFY_NEWS && e.value == 203 && e.text == "3;7;12;";
  }));
  ASSERT_TRUE(server_->command("push CU_NotifyDomainStatus _domainID=101&_status=0&domainSN=north"));
  ASSERT_TRUE(WaitEvent([](const Event& e) {
    return e.type == VPSDK_CMD_NOTIFY_DOMAIN_STATUS && e.value == 1010 && e.text == "north";
  }));
}

TEST_F(FamilyRequests, UnreadableRepliesAnswer51NeverZero) {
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
         return t.Ask<SaveUploadPictureInfoMsg>(VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, [](SaveUploadPictureInfoMsg& b) {
           BoundedCopy(b.m_text1, "1000001$1$0$1");
           BoundedCopy(b.m_text5, "http://pics/2.jpg");
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // The platform answers 200 with nothing the reply needs.
    ASSERT_TRUE(server_->command(std::string("refuse ") + c.operation + " 200 junk=1"));
    VPSDKMessagePtr answer = c.ask(*this);
    ASSERT_TRUE(answer) << "never a hang";
    EXPECT_EQ(VPSDK_RET_BAD_REPLY, answer->GetInnerMsg()->m_retVal);
  }
}

// Each reply step alone, over bodies as they arrive: a missing body and a
// malformed one give 51, never 0; the good one fills the body.
TEST(FamilyReplySteps, AMissingOrMalformedBodyGives51) {
  RegisterCMSClientModule();  // the reply classes of the operations
  struct Case {
    int32_t type;
    std::string good;
    std::string malformed;
  };
  const std::string templates =
      "<?xml version=\"1.0\"?>\n<Params><DTTList><DTT><DTIId>1</DTIId><DTIName>work</DTIName>"
      "<DTIRemark>w</DTIRemark><DTIFlag>1</DTIFlag></DTT></DTTList></Params>";
  const Case cases[] = {
      {VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, "dbId=5001", "dbid=5001"},
      {VPSDK_CMD_LOT_POINTS_QUERY, "<LotPoints lot=\"A\"/>", ""},
      {VPSDK_CMD_GET_SCHEME_LIST,
       "<?xml version=\"1.0\"?>\n<Scheme><SchemeList dbid=\"1\" schemename=\"day\" templateid=\"10\" desc=\"\" "
       "status=\"0\"/></Scheme>",
       "<Scheme><Scheme"},
      {VPSDK_CMD_GET_SCHEME_FILE, "id=1&status=0&size=3&xml=<a/>", "id=1&status=0"},
      {VPSDK_CMD_SAVE_SCHEME_FILE, "<body><id>7</id></body>", "<body><di>7</di></body>"},
      {VPSDK_CMD_TIME_TEMPLATE,
       "paramsLen=" + std::to_string(templates.size()) + "&paramsData=" + templates + "&size=0&data=",
       "paramsLen=9999&paramsData=<Params>"},
      {VPSDK_CMD_CUSTOM_ALARM_TYPE, "<CustomAlarmType><AlarmTypeInfo>1,2</AlarmTypeInfo></CustomAlarmType>",
       "<ShowLevelAlarmType><AlarmTypeId>1</AlarmTypeId></ShowLevelAlarmType>"},
      {VPSDK_CMD_CUSTOMER_INFO_EX, "<Customers/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const char* operation = nullptr;
    for (const CMSFamilyRequests::Served& s : CMSFamilyRequests::ServedTypes())
      if (s.type == c.type) operation = s.operation;
    ASSERT_NE(nullptr, operation);
    const cfl::CFLResponseFactory make = cfl::responseFactoryOfRow(cfl::findOperationRowByName(operation));
    ASSERT_NE(nullptr, make);
    for (const std::string* body : {&c.good, &c.malformed, static_cast<const std::string*>(nullptr)}) {
      dsl::DRef<cfl::CFLMessageResponse> reply = make();
      VPSDKMessagePtr waiting = NewMessage(static_cast<uint32_t>(c.type));
      waiting->GetInnerMsg()->m_cmd = c.type;
      if (body != nullptr) reply->pdu().ContentLength = static_cast<int32_t>(body->size());
      const int32_t rc =
          CMSFamilyRequests::ReadReplyOf(c.type, reply.get(), waiting.get(), body ? body->c_str() : nullptr);
      EXPECT_EQ(body == &c.good ? 0 : VPSDK_RET_BAD_REPLY, rc) << (body ? *body : "no body");
    }
  }
}

TEST_F(FamilyRequests, AddedOrChangedCustomersAreAskedForByTheModuleItself) {
  const std::string form = "&fromtype=0&totype=0&param1=0&param2=0&msg2=";
  for (const char* code : {"523", "525"}) {
    SCOPED_TRACE(code);
    const size_t before = server_->linesOf("CU_QueryCustomer").size();
    ASSERT_TRUE(server_->command(std::string("push cuFunMessage code=") + code + "&msg1=C-300" + form));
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
  ASSERT_TRUE(server_->command("push cuFunMessage code=86&msg1=" + form));
  ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_NOTIFY_RELATION_CHANGE; }));
  EXPECT_EQ(2u, server_->linesOf("CU_QueryCustomer").size());
}

}  // namespace
}  // namespace VPSdk::cms_test
