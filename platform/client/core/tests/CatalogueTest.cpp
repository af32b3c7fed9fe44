// The catalogue and the factory: every type yields its class and body with
// the initial kind and body type of its row, the ranges without bodies, the
// construction-time values, and the callback category of every type.
#include <gtest/gtest.h>

#include <cerrno>
#include <cxxabi.h>
#include <thread>
#include <typeinfo>

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKTime.h"
#include "platform/dsl/DClock.h"
#include "platform/client/core/tests/CoreTestSupport.h"

using namespace VPSdk;
using coretest::Eventually;

namespace {

// typeid on the reference names the object's real class. __cxa_demangle allocates its result, so
// the text is copied into `s` before free; if demangling fails, the raw name is returned and free
// gets a null pointer, which is harmless.
std::string ClassName(const VPSDKCBMessage& body) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(body).name(), nullptr, nullptr, &status);
  std::string s = status == 0 && name ? name : typeid(body).name();
  free(name);
  return s;
}

TEST(Catalogue, EveryTypeYieldsItsClassKindAndBodyType) {
  size_t count = 0;
  const VPSDKCatalogueEntry* entries = CatalogueEntries(&count);
  // Without a lower bound, an empty or truncated table would let the loop pass having checked
  // little or nothing.
  ASSERT_GT(count, 480u);
  for (size_t i = 0; i < count; ++i) {
    const VPSDKCatalogueEntry& e = entries[i];
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(e.type));
    ASSERT_NE(nullptr, msg->GetInnerMsg()) << e.name;
    // The message owns the body, so this reference is good only while `msg` lives, which is one
    // round of the loop.
    const VPSDKCBMessage& body = *msg->GetInnerMsg();
    EXPECT_EQ(std::string("VPSdk::") + e.bodyClass, ClassName(body)) << e.name;
    EXPECT_EQ(e.initialKind, body.m_msgKind) << e.name;
    // Compared with the row's bodyType rather than its type, since the two differ where several
    // types share a class.
    EXPECT_EQ(e.bodyType, body.m_cmd) << e.name;
    EXPECT_EQ(0, body.m_sequence);
    EXPECT_EQ(0, body.m_retVal);
  }
}

TEST(Catalogue, SharedClassesCarryTheTypeOfTheirFirstUse) {
  struct Case {
    uint32_t type;
    int32_t bodyType;
  };
  // Types 4, 5 and 6 all report 5. The first use is not always the lowest number: 606 reports 611.
  // 609 and 610 report their own.
  for (const Case& c : {Case{4, 5}, Case{5, 5}, Case{6, 5}, Case{210, 209}, Case{243, 241}, Case{606, 611},
                        Case{609, 609}, Case{610, 610}}) {
    VPSDKMessagePtr msg = NewMessage(c.type);
    ASSERT_TRUE(msg->GetInnerMsg()) << c.type;
    EXPECT_EQ(c.bodyType, msg->GetInnerMsg()->m_cmd) << c.type;
  }
  EXPECT_TRUE(NewMessage(4)->Body<LoginMsg>() && NewMessage(6)->Body<LoginMsg>());
}

TEST(Catalogue, TypesWithoutBodiesAndTheirTimeStamps) {
  // The virtual clock moves only when told to, so the creation stamps can be compared for equality
  // instead of within a tolerance.
  dsl::VirtualClock clock;
  dsl::ScopedClock scoped(&clock);
  // Inside the accepted ranges: no body, but a time stamp.
  for (uint32_t type : {0u, 1u, 63u, 81u, 1000u, 1053u, 5100u, 5117u}) {
    VPSDKMessagePtr msg = NewMessage(type);
    EXPECT_EQ(nullptr, msg->GetInnerMsg()) << type;
    EXPECT_EQ(clock.WallMs(), msg->GetCreateTime()) << type;
  }
  // Outside them: neither.
  for (uint32_t type : {5001u, 5099u, 5201u, 0xFFFFFFFFu}) {
    // A creation time of 0 is what tells a type outside the ranges from one that is accepted but
    // has no body.
    VPSDKMessagePtr msg = NewMessage(type);
    EXPECT_EQ(nullptr, msg->GetInnerMsg()) << type;
    EXPECT_EQ(0, msg->GetCreateTime()) << type;
  }
  // Types with bodies lie close to those without: 1053 has none, 1063 has one; 5117 has none, 5125
  // has one.
  EXPECT_TRUE(NewMessage(1063)->GetInnerMsg() && NewMessage(1902)->GetInnerMsg() && NewMessage(5125)->GetInnerMsg());
}

TEST(Catalogue, FailedAllocationLeavesNoBodyAndTheErrorNumber) {
  // This switch is global and stays on until it is cleared below. The loop uses EXPECT rather than
  // ASSERT, so a failing row cannot return early and leave it on for later tests.
  SetBodyAllocationFailsForTest(true);
  size_t count = 0;
  const VPSDKCatalogueEntry* entries = CatalogueEntries(&count);
  for (size_t i = 0; i < count; ++i) {
    // errno keeps its last value, so it is cleared for each row; otherwise one ENOMEM would
    // satisfy all the rows after it.
    errno = 0;
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(entries[i].type));
    EXPECT_EQ(nullptr, msg->GetInnerMsg());
    EXPECT_EQ(ENOMEM, errno) << entries[i].name;
    // A failed allocation leaves the stamp at 0, unlike an accepted type without a body, which is
    // stamped.
    EXPECT_EQ(0, msg->GetCreateTime());
  }
  SetBodyAllocationFailsForTest(false);
  errno = 0;
  // Type 1000 has no body by design, so a null body there must not be reported through errno.
  NewMessage(1000);
  EXPECT_EQ(0, errno);
}

TEST(Catalogue, ConstructionTimeValues) {
  auto login = NewMessage(VPSDK_CMD_LOGIN);
  // `l` points into the body owned by `login`, so the message is kept in a variable. The one-line
  // checks below may use a temporary, because it lives until the end of the full expression.
  const LoginMsg* l = login->Body<LoginMsg>();
  EXPECT_EQ(80, l->m_webPort);
  EXPECT_EQ(1, l->m_loginType);
  EXPECT_TRUE(l->m_customer);
  EXPECT_EQ(36, NewMessage(VPSDK_CMD_SET_MAX_PLAY_WND_NUM)->Body<SetMaxPlayWndNumMsg>()->m_maxPlayWnd);
  EXPECT_EQ(-1, NewMessage(VPSDK_CMD_GET_OWNER_FILE)->Body<GetOwnerFileMsg>()->m_clientId);
  // These types share one JSON body, and -1 in both fields is its starting value. The duty types
  // checked further down use the same class but start with transfer type 0.
  for (uint32_t type : {3u, 69u, 410u, 411u, 624u, 625u, 1054u, 1422u, 1615u, 3013u, 203u}) {
    VPSDKMessagePtr msg = NewMessage(type);
    auto* json = msg->Body<GeneralJsonTransportMsg>();
    ASSERT_TRUE(json) << type;
    EXPECT_EQ(-1, json->m_mdlType) << type;
    EXPECT_EQ(-1, json->m_transferType) << type;
  }
  // Type 70 differs from the JSON bodies above in that its target module is already filled in at
  // construction.
  EXPECT_EQ(VPSDK_MODULE_KIND_DMS, NewMessage(70)->Body<GeneralJsonSendToDMSMsg>()->m_mdlType);
  auto open = NewMessage(VPSDK_CMD_OPEN_VIDEO);
  EXPECT_EQ(1, open->Body<OpenVideoExMsg>()->m_transportType);
  EXPECT_EQ(701, open->Body<OpenVideoExMsg>()->m_trackNumber);
  auto alarm = NewMessage(VPSDK_CMD_ADS_REPORT_ALARM);
  EXPECT_EQ(1, alarm->Body<ADSReportAlarmMsg>()->m_alarmStatus);
  EXPECT_EQ(-1, alarm->Body<ADSReportAlarmMsg>()->m_subValue1);
  EXPECT_EQ(-1, alarm->Body<ADSReportAlarmMsg>()->m_subValue2);
  EXPECT_TRUE(NewMessage(VPSDK_CMD_SEND_APP_ALARM)->Body<SendAppAlarmMsg>()->m_appAlarmText);
  EXPECT_EQ(2, NewMessage(VPSDK_CMD_QUERY_DEV_SERVER)->Body<QueryDevServerMsg>()->m_recordOnly);
  EXPECT_EQ(1.0f, NewMessage(VPSDK_CMD_RTST)->Body<RtstMsg>()->m_speed);
}

TEST(Catalogue, MediaAndPtzBodyDefaults) {
  VPSDKMessagePtr op = NewMessage(VPSDK_CMD_PTZ_CAMERA_OPERATION);
  auto* cam = op->Body<PtzCameraOperationMsg>();
  struct Case {
    int32_t operation;
    uint8_t first;
    uint8_t second;
  };
  // For 0 to 5 the pairs follow operation % 3 + 1 and operation / 3 + 1: 5 gives 3 and 2, while 3
  // gives 1 and 2. The out-of-range inputs 7 and -1 end with both fields at 0.
  for (const Case& c : {Case{0, 1, 1}, Case{2, 3, 1}, Case{3, 1, 2}, Case{4, 2, 2}, Case{5, 3, 2}, Case{7, 0, 0},
                        Case{-1, 0, 0}}) {
    // Cleared in each round, so a value left by the previous case cannot make this one pass.
    cam->m_operation = cam->m_operationType = 0;
    SetCameraOperation(cam->m_operation, cam->m_operationType, c.operation);
    EXPECT_EQ(c.first, cam->m_operation) << c.operation;
    EXPECT_EQ(c.second, cam->m_operationType) << c.operation;
  }
  VPSDKMessagePtr resume = NewMessage(VPSDK_CMD_RESUME_PLAYBACK);
  EXPECT_EQ(1.0f, resume->Body<ResumePlaybackMsg>()->m_speed);
  VPSDKMessagePtr speed = NewMessage(VPSDK_CMD_SET_SPEED_PLAYBACK);
  EXPECT_EQ(1.0f, speed->Body<SetSpeedPlaybackMsg>()->m_speed);
  VPSDKMessagePtr fish = NewMessage(VPSDK_CMD_FISH_EYE_CONTROL);
  const auto* f = fish->Body<FishEyeControlMsg>();
  // The four fields are compared as one list, so a failure prints all of them together.
  EXPECT_EQ((std::vector<int32_t>{-1, -1, -1, -1}),
            (std::vector<int32_t>{f->m_fishEyeChannel, f->m_fishEyeCommand, f->m_windowId, f->m_param1}));
  VPSDKMessagePtr focus = NewMessage(VPSDK_CMD_FOCUSE_CONTROL);
  EXPECT_EQ(-1, focus->Body<FocuseControlMsg>()->m_focuseControl);
  VPSDKMessagePtr out = NewMessage(VPSDK_CMD_PTZ_CTRL_OUT);
  EXPECT_EQ(1, out->Body<PtzCtrlOutMsg>()->m_command);
  VPSDKMessagePtr open = NewMessage(VPSDK_CMD_OPEN_VIDEO);
  EXPECT_TRUE(open->Body<OpenVideoExMsg>()->m_rtspUrl.empty());
  EXPECT_TRUE(open->Body<OpenVideoExMsg>()->m_trackText.empty());
  VPSDKMessagePtr url = NewMessage(VPSDK_CMD_GET_STREAM_URL);
  EXPECT_EQ(0, url->Body<GetStreamUrlMsg>()->m_tokenMode);  // the URL carries its token
  EXPECT_EQ(1, url->Body<GetStreamUrlMsg>()->m_transportType);
  VPSDKMessagePtr mgw = NewMessage(VPSDK_CMD_OPEN_VIDEO_EX_MGW);
  EXPECT_EQ(256, mgw->Body<OpenVideoExMgw>()->m_pair2[1]);
  EXPECT_EQ(701, mgw->Body<OpenVideoExMgw>()->m_trackNumber);
  VPSDKMessagePtr byFile = NewMessage(VPSDK_CMD_START_PB_BY_FILE);
  // The file info is a separate block that the constructor must already have allocated; callers
  // can fill it without a null check.
  EXPECT_TRUE(byFile->Body<StartPbByFileExMsg>()->m_fileInfo);
  EXPECT_EQ(1, byFile->Body<StartPbByFileExMsg>()->m_recordSource);
  VPSDKMessagePtr talk = NewMessage(VPSDK_CMD_START_TALK);
  EXPECT_EQ(1, talk->Body<StartTalkExMsg>()->m_talkType);
  EXPECT_EQ(2, NewMessage(VPSDK_CMD_DEV_STATUS_NOTIFY)->Body<DevStatusNotifyMsg>()->m_status);
  EXPECT_EQ(-1, NewMessage(VPSDK_CMD_NEW_ADS_REPORT_ALARM)->Body<NewADSReportAlarmMsg>()->m_channel);
  EXPECT_EQ(-1, NewMessage(VPSDK_CMD_NOTIFY_LOCK_TVWALL)->Body<NotifyLockTvwallMsg>()->m_clientId);
  EXPECT_EQ(556, NewMessage(VPSDK_CMD_PIC_DP_ALARM)->Body<PicDpAlarmMsg>()->m_record->value);
  EXPECT_EQ(200, NewMessage(VPSDK_CMD_MF_ALARM)->Body<MfAlarmMsg>()->m_value);
}

TEST(Catalogue, OffRoadFamilyDefaultsAndBlocks) {
  VPSDKMessagePtr a = NewMessage(VPSDK_CMD_START_VT_CALL);
  // Two messages of the same type are needed to compare ids. The check asks only that the pair
  // differs, so one of the two random halves may coincide.
  VPSDKMessagePtr b = NewMessage(VPSDK_CMD_START_VT_CALL);
  auto* ca = a->Body<StartVtCallMsg>();
  auto* cb = b->Body<StartVtCallMsg>();
  // Built in the same instant, the two calls still get their own ids.
  EXPECT_FALSE(ca->m_random1 == cb->m_random1 && ca->m_random2 == cb->m_random2);
  EXPECT_EQ(2, ca->m_callType);

  VPSDKMessagePtr face = NewMessage(VPSDK_CMD_EXTRACT_FACE_PIC);
  auto* pic = face->Body<ExtractFacePicMsg>();
  ASSERT_TRUE(pic);
  // No picture block exists until one is supplied, so a reader has to expect null here.
  EXPECT_EQ(nullptr, pic->m_picData.data);

  VPSDKMessagePtr domains = NewMessage(VPSDK_CMD_NOTIFY_ALL_DOMAIN_INFO);
  auto* d = domains->Body<NotifyAllDomainInfoMsg>();
  ASSERT_TRUE(d);
  // The setter parses the comma-separated text and sets count and ids together: "3,7,12" gives 3
  // and the list 3, 7, 12.
  d->SetDomainList("3,7,12");
  EXPECT_EQ(3, d->m_count);
  EXPECT_EQ((std::vector<int32_t>{3, 7, 12}), d->m_domainIds);

  VPSDKMessagePtr area = NewMessage(VPSDK_CMD_ASK_FOR_AREA_INFO);
  auto* reply = &area->Body<AskForAreaInfoMsg>()->m_reply;
  // The text has 8 characters, but the stored length is 9 because Assign adds a terminator and
  // counts it; the zero sits at index 8.
  reply->Assign("<Areas/>", 8);
  EXPECT_EQ(9, reply->length);
  EXPECT_EQ(0, reply->block.data[8]);
  VPSDKMessagePtr news = NewMessage(VPSDK_CMD_NOTIFY_NEWS);
  EXPECT_EQ(2, news->Body<NotifyNewsMsg>()->m_changeType);
  VPSDKMessagePtr talkLog = NewMessage(VPSDK_CMD_TALK_LOG);
  EXPECT_EQ(-1, talkLog->Body<TalkLogMsg>()->m_values[0]);
  EXPECT_EQ(1, talkLog->Body<TalkLogMsg>()->m_values[3]);
  VPSDKMessagePtr matrix = NewMessage(VPSDK_CMD_MATRIX_PLAYBACK_CONTROL);
  EXPECT_EQ(-1, matrix->Body<MatrixPlaybackControlMsg>()->m_value);
  VPSDKMessagePtr today = NewMessage(VPSDK_CMD_TODAY_VIDEO_ALARM);
  const VideoAlarmRecord& rec = today->Body<TodayVideoAlarmMsg>()->m_record;
  EXPECT_EQ(1, rec.source);
  EXPECT_EQ(2, rec.deviceType);
  EXPECT_EQ(-1, rec.channelAlarmType);
  EXPECT_EQ(-1, today->Body<TodayVideoAlarmMsg>()->m_form);
  VPSDKMessagePtr customer = NewMessage(VPSDK_CMD_CUSTOMER_INFO_EX);
  ASSERT_TRUE(customer->Body<CustomerInfoMsgEx>());
  // The record id is text, so its unset value is the string "-1" and is compared by content, not
  // as a number.
  EXPECT_STREQ("-1", customer->Body<CustomerInfoMsgEx>()->m_recordId);
  // Same class as the JSON bodies in ConstructionTimeValues, but here the transfer type starts at
  // 0 instead of -1, so the default depends on the message type and not on the class alone.
  for (uint32_t type : {1617u, 1618u, 1619u, 1620u, 1624u, 1625u, 1626u}) {
    VPSDKMessagePtr duty = NewMessage(type);
    ASSERT_TRUE(duty->Body<GeneralJsonTransportMsg>()) << type;
    EXPECT_EQ(0, duty->Body<GeneralJsonTransportMsg>()->m_transferType) << type;
  }
  VPSDKMessagePtr burner = NewMessage(VPSDK_CMD_CONTROL_DEV_BURNER);
  EXPECT_EQ(-1, burner->Body<ControlDevBurnerMsg>()->m_mode);
  EXPECT_EQ(-1, burner->Body<ControlDevBurnerMsg>()->m_transferType);
  VPSDKMessagePtr redeal = NewMessage(VPSDK_CMD_GET_ALARM_RE_DEAL_TIME);
  EXPECT_EQ(30, redeal->Body<GetAlarmReDealTimeMsg>()->m_reDealTime);
  VPSDKMessagePtr host = NewMessage(VPSDK_CMD_CONTROL_ALARM_HOST);
  EXPECT_EQ(-1, host->Body<ControlAlarmHostMsg>()->m_channel);
  VPSDKMessagePtr sms = NewMessage(VPSDK_CMD_SM_S_SEND_MESSAGE);
  const std::string longText(3000, 's');
  // The text buffer is reached through a pointer, so its size has to be passed along. Of 3000
  // characters 2047 are kept, the last byte being the terminator.
  EXPECT_EQ(2047, BoundedCopy(sms->Body<SmSSendMessageMsg>()->m_text.get(), SmSSendMessageMsg::kTextBytes, longText.c_str()));
  VPSDKMessagePtr broadcast = NewMessage(VPSDK_CMD_VOICE_BROAD_CAST);
  EXPECT_EQ(1, broadcast->Body<VoiceBroadCastMsg>()->m_start);
  EXPECT_EQ(0, broadcast->Body<VoiceBroadCastMsg>()->m_transferType);
  VPSDKMessagePtr osd = NewMessage(VPSDK_CMD_OPERATE_OSD_TEMPLAT);
  EXPECT_EQ(-1, osd->Body<OperateOSDTemplatMsg>()->m_templateId);
  VPSDKMessagePtr getNews = NewMessage(VPSDK_CMD_GET_NEWS);
  EXPECT_EQ(-1, getNews->Body<GetNewsMsg>()->m_newsType);
}

TEST(Catalogue, SynchronousDeviceInfoBodyWaitsOnTheDslClock) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scoped(&clock);
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_GET_DEV_INFO_BY_REG_DEV_ID);
  auto* body = msg->Body<GetDevInfoByRegDevIdMsg>();
  ASSERT_TRUE(body);
  std::string text;
  // -1 means the waiter has not finished, 0 that it timed out and 1 that it got a reply. A test
  // that read it too early would see -1, not a false result.
  std::atomic<int> outcome{-1};
  std::thread waiter([&] { outcome = body->WaitForReply(GetDevInfoByRegDevIdMsg::kReplyWaitMs, &text) ? 1 : 0; });
  // The waiter must already be parked on the clock before time is advanced. Had the advance come
  // first, the wait would begin at the later time and nothing would ever end it.
  ASSERT_TRUE(Eventually([&] { return clock.waiterCount() > 0; }));
  clock.advance(GetDevInfoByRegDevIdMsg::kReplyWaitMs);  // nobody answered
  // Joining before the read makes the outcome final. The thread also holds references to locals of
  // this test, so it must end before they do.
  waiter.join();
  EXPECT_EQ(0, outcome.load());

  // A second wait on the same body shows that an earlier timeout does not spoil it for a later
  // reply.
  std::thread answered([&] { outcome = body->WaitForReply(GetDevInfoByRegDevIdMsg::kReplyWaitMs, &text) ? 1 : 0; });
  ASSERT_TRUE(Eventually([&] { return clock.waiterCount() > 0; }));
  // The clock is not moved this time, so only the reply can wake the waiter and give 1.
  body->SetReply("<Device/>");
  answered.join();
  EXPECT_EQ(1, outcome.load());
  EXPECT_EQ("<Device/>", text);
}

TEST(Catalogue, FixedTextFieldsKeepSizeMinusOneCharacters) {
  auto msg = NewMessage(VPSDK_CMD_SEVER_CHANGE_NOTIFY);
  auto* body = msg->Body<SeverChangeNotifyMsg>();
  const std::string hundred(100, 'x');
  // A 32-byte field keeps 31 characters. The return value is the number kept, not the 100 offered,
  // and the comparison below relies on the terminator.
  EXPECT_EQ(31, BoundedCopy(body->m_serverId, hundred.c_str()));
  EXPECT_EQ(std::string(31, 'x'), body->m_serverId);
}

TEST(Catalogue, ServerStorageRatio) {
  QuerySSInfoMsg ss;
  // With no disk figures set, the ratio has to come out as 0 rather than divide by zero.
  ss.UpdateDiskRatio();
  EXPECT_EQ(0, ss.m_diskRatio);
  ss.m_diskTotalAll = 1000;
  ss.m_diskUsedTotal = 250;
  ss.UpdateDiskRatio();
  // The ratio is total over used, 1000 / 250 = 4, not a percentage in use.
  EXPECT_EQ(4, ss.m_diskRatio);
}

// The callback module's type ranges and the catalogue's category column are
// written apart; they must agree for every type that has a body.
TEST(Catalogue, CallbackCategoriesAgreeWithTheCatalogue) {
  size_t count = 0;
  const VPSDKCatalogueEntry* entries = CatalogueEntries(&count);
  for (size_t i = 0; i < count; ++i) {
    const VPSDKCatalogueEntry& e = entries[i];
    // -2 marks types whose category depends on the media type in the body, so there is no single
    // value to compare.
    if (e.category == -2) continue;  // by media type
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(e.type));
    // Shared classes carry the number of their first use, so the row's own type is written in
    // first. Otherwise the row for 606 would test the category of 611.
    msg->GetInnerMsg()->m_cmd = e.type;
    EXPECT_EQ(e.category, MsgCallbackModule::CategoryOfBody(msg->GetInnerMsg())) << e.name;
  }
}

}  // namespace

namespace {

TEST(VPSDKTimeHelper, ConversionsAndEdges) {
  VPSdk::VPSDKTime t;
  EXPECT_EQ(1970, t.Calendar().year);
  EXPECT_EQ(1, t.Calendar().month);
  EXPECT_EQ(0, t.Calendar().millisecond);
  struct tm out {};
  // A missing input is reported through a nonzero return value; success returns 0, as checked
  // further down.
  EXPECT_EQ(22, VPSdk::VPSDKTime::LocalTime(&out, nullptr));
  EXPECT_EQ(0, VPSdk::VPSDKTime::MakeTime(nullptr));
  dsl::VirtualClock clock(1700000000123);
  dsl::ScopedClock scoped(&clock);
  // The same instant in two units: 1700000000123 ms, and 1700000000 s once the 123 ms are dropped.
  EXPECT_EQ(1700000000123, VPSdk::VPSDKTime::NowMs());
  EXPECT_EQ(1700000000, VPSdk::VPSDKTime::Now());
  const int64_t seconds = 1700000000;
  ASSERT_EQ(0, VPSdk::VPSDKTime::LocalTime(&out, &seconds));
  // Going to calendar form and back must return the same second. Checking the round trip instead
  // of single calendar fields keeps the test independent of the machine's time zone.
  EXPECT_EQ(seconds, VPSdk::VPSDKTime::MakeTime(&out));
  t.SetNow();
  // SetNow keeps the part below a second: 1700000000123 % 1000 = 123.
  EXPECT_EQ(123, t.Calendar().millisecond);
}

}  // namespace
