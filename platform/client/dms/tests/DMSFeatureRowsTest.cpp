// The device-management features off the PTZ road against the stand-in
// server: the device-information and GB28181 option commands and what their
// replies leave, the JSON methods and commands and what their replies leave,
// and the alarm host's pushed state.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PlainBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/dms/DMSJsonRows.h"
#include "platform/client/dms/tests/DmsFixture.h"

namespace VPSdk::server_test {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Adds the request helpers that the tests below share. Post fills a typed body and posts it
// without waiting, Send waits for the answer by the sequence Post returns, and ExpectLastFields
// compares the newest journal line of an operation. The tests set the server's replies first,
// send, and then check the journal, the answer's body or a notice. The helpers are public because
// row functions such as those made by Sender call them from outside the class.
class DMSFeatureRowsTest : public DMSClientTest {
 public:
  // Confirmed, and the NVR query that follows a confirmation has arrived, so
  // that the option commands journaled after it are the tests' own.
  void StartSettled(const std::vector<std::string>& args = {"--control"}) {
    // The assertion macros leave this function only, so each test wraps its call of StartSettled
    // in ASSERT_NO_FATAL_FAILURE as well, to stop when the start has failed.
    ASSERT_NO_FATAL_FAILURE(StartConfirmed(args));
    ASSERT_TRUE(WaitJournalCount("cuOption", 1));
    ASSERT_EQ("QueryAlarmIPCStatus", Field("cuOption", 0, "command"));
  }

  // Posts a request of the type to server dms1; its sequence.
  template <class Body>
  int32_t Post(int32_t type, const std::function<void(Body&)>& fill) {
    Body* body = nullptr;
    // A fresh sequence for each request lets WaitAnswer pick the right answer while others are
    // still open.
    const int32_t seq = static_cast<int32_t>(entity_->NextSequence());
    VPSDKMessagePtr msg = cms_test::Request<Body>(type, seq, &body);
    // Set before fill runs, so a row can still name another server.
    BoundedCopy(body->m_serverId, "dms1");
    fill(*body);
    // An EXPECT and not an ASSERT, because the fatal macros return without a value and this
    // function has to return the sequence.
    EXPECT_EQ(0, msg->Post(dms_, recorder_.get(), 0));
    return seq;
  }
  // Posts it and waits for its answer.
  template <class Body>
  VPSDKMessagePtr Send(int32_t type, const std::function<void(Body&)>& fill) {
    // Waits for this very sequence, so an answer to an earlier Post is not mistaken for it.
    return recorder_->WaitAnswer(Post<Body>(type, fill));
  }
  // The last journal line of the operation holds the fields.
  void ExpectLastFields(const std::string& operation, const Fields& fields) {
    // Needs at least one line of the operation: with none, size() - 1 wraps round to the largest
    // size_t. Callers therefore wait for the answer or for the journal count first.
    const size_t last = server_->linesOf(operation).size() - 1;
    for (const auto& [key, value] : fields) EXPECT_EQ(value, Field(operation, last, key)) << key;
  }
};

// One request: how it is sent and the fields the server sees.
struct RowCase {
  // Shown by SCOPED_TRACE, so that a failure inside the loop tells which row it belongs to.
  std::string name;
  // Takes the test as a parameter, so a row can be built by a free function that has no fixture at
  // hand.
  std::function<VPSDKMessagePtr(DMSFeatureRowsTest&)> send;
  // A row lists the fields it cares about; other fields of the journal line are not looked at.
  Fields fields;
};

// Turns a request type and a fill function into a row's send function. Body has to be named at the
// call, because it cannot be deduced from the generic lambdas that the rows pass.
template <class Body>
std::function<VPSDKMessagePtr(DMSFeatureRowsTest&)> Sender(int32_t type, std::function<void(Body&)> fill) {
  // Both are captured by value, since the returned function runs after this call and its arguments
  // are gone.
  return [type, fill](DMSFeatureRowsTest& t) { return t.Send<Body>(type, fill); };
}

// Fills the device id and serial number that the GB28181 requests have in common. It is a template
// because the bodies are separate types that share these member names.
template <class Body>
void Gbt(Body& b, const char* sn) {
  BoundedCopy(b.m_deviceId, "dev1");
  BoundedCopy(b.m_serialNumber, sn);
}

// All rows travel as the one operation cuOption and differ in its "command" field and parameters.
// Where a request names a channel by its id, the server gets the parts: "dev1$1$0$2" becomes DevId
// dev1 and ChannelNo 2.
TEST_F(DMSFeatureRowsTest, OptionRowsSendTheirCommands) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  const std::vector<RowCase> cases = {
      {"HD information", Sender<HDDevInfoMsg>(VPSDK_CMD_HD_DEV_INFO, [](auto& b) { BoundedCopy(b.m_deviceId, "hd1"); }),
       {{"command", "HDIPCDeviceInfo"}, {"DevId", "hd1"}}},
      {"HD status", Sender<HDDevStatusMsg>(VPSDK_CMD_HD_DEV_STATUS, [](auto& b) { BoundedCopy(b.m_deviceId, "hd2"); }),
       {{"command", "HDIPCDeviceStatus"}, {"DevId", "hd2"}}},
      {"master-slave track", Sender<IntelligentMasterSlaveTrackMsg>(VPSDK_CMD_INTELLIGENT_MASTER_SLAVE_TRACK, [](auto& b) {
         BoundedCopy(b.m_channelId, "dev1$1$0$2");
         b.m_value = 9;
       }),
       {{"command", "MasterSlaveManualTrack"}, {"DevId", "dev1"}, {"ChannelNo", "2"}, {"DwObject", "9"}}},
      {"fixed-point track", Sender<IntelligentFixedPointTrackMsg>(VPSDK_CMD_INTELLIGENT_FIXED_POINT_TRACK, [](auto& b) {
         BoundedCopy(b.m_channelId, "dev1$1$0$1");
         // The two values are the point's coordinates by position: index 0 goes out as PointX and
         // index 1 as PointY.
         b.m_values[0] = 11;
         b.m_values[1] = 12;
       }),
       {{"command", "MasterSlavePointTrack"}, {"ChannelNo", "1"}, {"PointX", "11"}, {"PointY", "12"}}},
      {"software", Sender<DevConfigInfoMsg>(VPSDK_CMD_DEV_CONFIG_INFO, [](auto& b) { b.m_deviceId = "dev1"; }),
       {{"command", "SoftGet"}, {"DevId", "dev1"}}},
      {"encoding", Sender<DevConfigInfoMsg>(VPSDK_CMD_DEV_CONFIG_INFO, [](auto& b) {
         b.m_deviceId = "dev1";
         // The value chooses the command. Left unset, as in the row before, it sends SoftGet, and
         // 2 sends EncodeGet; ConfigurationRepliesBecomeNotices covers 1, which sends DiskGet.
         b.m_value = 2;
       }),
       {{"command", "EncodeGet"}}},
      {"clear alarm", Sender<ClearDevAlarmMsg>(VPSDK_CMD_CLEAR_DEV_ALARM, [](auto& b) {
         b.m_deviceId = "dev1";
         b.m_channel = 3;
         b.m_alarmType = 5;
       }),
       {{"command", "ClearAlarm"}, {"DevId", "dev1"}, {"Channel", "3"}, {"AlarmType", "5"}}},
      {"adjust time", Sender<AdjustTimeMsg>(VPSDK_CMD_ADJUST_TIME, [](auto& b) {
         BoundedCopy(b.m_deviceId, "gb1");
         // The time is the caller's text and reaches the server unchanged.
         BoundedCopy(b.m_time, "2026-12-14T06:00:00");
       }),
       {{"command", "AdjustTime"}, {"DevId", "gb1"}, {"Time", "2026-12-14T06:00:00"}}},
      {"status", Sender<GetDeviceStatusInfoExMsg>(VPSDK_CMD_GET_DEVICE_STATUS_INFO, [](auto& b) { Gbt(b, "s1"); }),
       {{"command", "DeviceStatusInfo"}, {"DevId", "dev1"}, {"SN", "s1"}}},
      {"information", Sender<GetDeviceInfoExMsg>(VPSDK_CMD_GET_DEVICE_INFO, [](auto& b) { Gbt(b, "s2"); }),
       {{"command", "DeviceInfo"}, {"SN", "s2"}}},
      {"record", Sender<StartManualRecordMsg>(VPSDK_CMD_START_MANUAL_RECORD, [](auto& b) { Gbt(b, "s3"); }),
       {{"command", "DeviceManuRecord"}, {"SN", "s3"}}},
      {"stop record", Sender<StopManualRecordMsg>(VPSDK_CMD_STOP_MANUAL_RECORD, [](auto& b) { Gbt(b, "s4"); }),
       {{"command", "StopManuRecord"}, {"SN", "s4"}}},
      {"recovery", Sender<DeviceRecoveryMsg>(VPSDK_CMD_DEVICE_RECOVERY, [](auto& b) {
         Gbt(b, "s5");
         // In a recovery m_kind is sent as RecoveryType; the stop request of the next row sends
         // RecoveryType 0.
         b.m_kind = 2;
         b.m_channel = 4;
       }),
       {{"command", "DeviceRecovery"}, {"RecoveryType", "2"}, {"Channel", "4"}}},
      {"stop recovery", Sender<StopRecoveryMsg>(VPSDK_CMD_STOP_RECOVERY, [](auto& b) { Gbt(b, "s6"); }),
       {{"command", "StopRecovery"}, {"RecoveryType", "0"}}},
      {"alarm reset", Sender<DeviceAlarmResetMsg>(VPSDK_CMD_DEVICE_ALARM_RESET, [](auto& b) {
         Gbt(b, "s7");
         // Here m_kind goes out as ResetType. The "<absent>" expectation makes sure that the reset
         // does not carry the recovery's field as well.
         b.m_kind = 1;
       }),
       {{"command", "DeviceAlarmReset"}, {"ResetType", "1"}, {"RecoveryType", "<absent>"}}},
      {"reboot", Sender<DeviceRebootMsg>(VPSDK_CMD_DEVICE_REBOOT, [](auto& b) { Gbt(b, "s8"); }),
       {{"command", "DeviceReboot"}, {"DevId", "dev1"}, {"SN", "s8"}}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sending is handed over as a callable, so that the helper runs it itself. All rows share
    // the operation, so earlier rows have already left cuOption lines in the journal.
    ExpectSentOnce("cuOption", [&] { return c.send(*this); }, c.fields);
  }
}

TEST_F(DMSFeatureRowsTest, OptionRepliesFillTheRequest) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  // Seven characters more than the 63 that are kept of the device time.
  const std::string longTime(70, '9');
  // Each reply carries every parameter its caller must have (one without
  // is unreadable: the reading table's rows); the optional ones as told.
  ASSERT_TRUE(server_->command("option DeviceInfo DevId=dev1&DevType=IPC&Manu=ACME&Model=C1&Firmware=1.0&"
                               "MaxCamera=1&MaxAlarm=1&DiskNum=1&DiskTotal=9&DiskUsed=1&DiskRemained=8&Record=ON"));
  ASSERT_TRUE(server_->command("option DeviceStatusInfo AlarmNum=0&Record=1&Status=0&DevId=dev1&Online=1&Encode=ON&"
                               "AlarmStatus2=3&DeviceTime=" + longTime));
  ASSERT_TRUE(server_->command("option HDIPCDeviceInfo devName=cam&devType=HD&firmware=1.2&maxCamera=1&manu=ACME&"
                               "resultFlag=OK"));

  // A reply without "SN" leaves it empty and still answers 0.
  VPSDKMessagePtr info = Send<GetDeviceInfoExMsg>(VPSDK_CMD_GET_DEVICE_INFO, [](auto& b) { Gbt(b, "x"); });
  ASSERT_TRUE(info);
  EXPECT_EQ(0, info->GetInnerMsg()->m_retVal);
  // Refers into the body that the answer holds, so the answer has to stay alive as long as r is
  // used.
  const auto& r = info->Body<GetDeviceInfoExMsg>()->m_info;
  EXPECT_STREQ("", r.sn);
  EXPECT_STREQ("dev1", r.devId);
  EXPECT_STREQ("ACME", r.manu);
  EXPECT_STREQ("ON", r.record);

  VPSDKMessagePtr status = Send<GetDeviceStatusInfoExMsg>(VPSDK_CMD_GET_DEVICE_STATUS_INFO, [](auto& b) { Gbt(b, "x"); });
  ASSERT_TRUE(status);
  const auto& s = status->Body<GetDeviceStatusInfoExMsg>()->m_status;
  EXPECT_STREQ("1", s.online);
  EXPECT_STREQ("3", s.alarmStatus2);
  // The 70 characters are cut to 63, and the rest of the reply still reads.
  EXPECT_EQ(longTime.substr(0, 63), s.deviceTime);
  // The reply's Encode value is expected in lead, which is not declared as plain character text
  // and so needs the cast.
  EXPECT_STREQ("ON", reinterpret_cast<const char*>(s.lead));

  VPSDKMessagePtr hd = Send<HDDevInfoMsg>(VPSDK_CMD_HD_DEV_INFO, [](auto& b) { BoundedCopy(b.m_deviceId, "hd1"); });
  ASSERT_TRUE(hd);
  // The reply is kept as one block of fixed-width texts, so a field is found by adding up the
  // widths before it.
  const char* record = hd->Body<HDDevInfoMsg>()->m_reply;
  // devName 256, devType 64, firmware 256, maxCamera 64, manu 256, resultFlag 64.
  EXPECT_STREQ("cam", record);
  // The firmware starts after devName and devType: 256 + 64 = 320.
  EXPECT_STREQ("1.2", record + 320);
  // The resultFlag starts after the five fields before it: 256 + 64 + 256 + 64 + 256 = 896.
  EXPECT_STREQ("OK", record + 896);
}

// The same request type gives different notices, depending on the value it carries. The answer
// itself reports success; the data reaches the caller through the notice.
TEST_F(DMSFeatureRowsTest, ConfigurationRepliesBecomeNotices) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  ASSERT_TRUE(server_->command("option SoftGet DevId=dev1&SoftVersion=V2.1&Temperature=40&Electric=12V"));
  ASSERT_TRUE(server_->command("option DiskGet DevId=dev1&Disk=500G"));
  struct Case {
    // Goes into the request's m_value: 0 asks for the software version, 1 for the hard disk.
    int32_t kind;
    int32_t notice;
    std::string text;  // a prefix of the notice's text
  };
  const std::vector<Case> cases = {
      {0, VPSDK_CMD_DEV_VERSION_INFO, "dev1|V2.1|40|12V"},
      {1, VPSDK_CMD_DEV_HARD_DISK_INFO, "dev1|<?xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    // Without this a wait could end on an event of the row before.
    ClearEvents();
    // Capturing the row by reference is fine here, because Post calls the fill function before
    // Send returns.
    VPSDKMessagePtr answer = Send<DevConfigInfoMsg>(VPSDK_CMD_DEV_CONFIG_INFO, [&](auto& b) {
      b.m_deviceId = "dev1";
      b.m_value = c.kind;
    });
    ASSERT_TRUE(answer);
    EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
    auto notice = WaitEvent([&](const Event& e) { return e.type == c.notice; });
    ASSERT_TRUE(notice);
    EXPECT_EQ(VPSDK_MSG_NOTIFY, notice->kind);
    // rfind with position 0 looks at the start of the text only, so 0 means that the text begins
    // with the prefix. For the disk row the prefix ends where the XML document starts.
    EXPECT_EQ(0u, notice->text.rfind(c.text, 0)) << notice->text;
  }
  // The disk notice holds the reply's whole document.
  auto disk = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_DEV_HARD_DISK_INFO; });
  ASSERT_TRUE(disk);
  EXPECT_NE(std::string::npos, disk->text.find("<Disk>500G</Disk>")) << disk->text;
}

// The answer has the code, built from the base and status 436, and also the server's own words,
// which are put into the body's m_reserved.
TEST_F(DMSFeatureRowsTest, RefusedGbtCommandCarriesTheServerWordsBack) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  ASSERT_TRUE(server_->command("refuse cuOption 436"));
  VPSDKMessagePtr answer = Send<DeviceRebootMsg>(VPSDK_CMD_DEVICE_REBOOT, [](auto& b) { Gbt(b, "s"); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(DMSClientMdl::kRefusedBase + 436, answer->GetInnerMsg()->m_retVal);
  EXPECT_STREQ("Refused", answer->Body<DeviceRebootMsg>()->m_reserved);
}

TEST_F(DMSFeatureRowsTest, JsonCommandsCarryHeadCommonAndRequest) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  struct Case {
    std::string name;
    // Posts and returns without waiting for an answer, because these rows are about the request
    // that goes out. The loop waits for the journal instead.
    std::function<int32_t(DMSFeatureRowsTest&)> post;
    Fields fields;
  };
  const std::vector<Case> cases = {
      {"record plan query", [](DMSFeatureRowsTest& t) {
         return t.Post<DevRecordTimeRangeMsg>(VPSDK_CMD_DEV_RECORD_TIME_RANGE, [](auto& b) {
           BoundedCopy(b.m_deviceId, "dev1");
           b.m_channel = 2;
         });
       },
       {{"_head.cmd", "M_GetRecordPlan"}, {"_head.devId", "dev1"}, {"common.chId", "2"}}},
      {"record plan", [](DMSFeatureRowsTest& t) {
         return t.Post<SaveDevAllConfigInfoMsg>(VPSDK_CMD_SAVE_DEV_ALL_CONFIG_INFO, [](auto& b) {
           b.m_deviceId = "dev1";
           // With this value the general save request goes out as M_SetRecordPlan.
           b.m_value = 1053;
           b.m_channel = 1;
           // The caller's JSON text becomes the request object itself and is not sent as a string,
           // hence the field "request.plan" with the value 7.
           b.m_recordPlan = R"({"plan": 7})";
         });
       },
       {{"_head.cmd", "M_SetRecordPlan"}, {"common.chId", "1"}, {"request.plan", "7"}}},
      {"voice", [](DMSFeatureRowsTest& t) {
         return t.Post<VoiceImpelMsg>(VPSDK_CMD_VOICE_IMPEL, [](auto& b) {
           // The request has no device id of its own in this row; "_head.devId" is taken from the
           // camera id.
           BoundedCopy(b.m_cameraId, "dev1$1$0$2");
           b.m_operation = 1;
         });
       },
       {{"_head.cmd", "P_SetVoiceImpel"}, {"_head.devId", "dev1"}, {"request.operation", "1"}}},
      {"dvd", [](DMSFeatureRowsTest& t) {
         return t.Post<DVDControlMsg>(VPSDK_CMD_DVD_CONTROL, [](auto& b) {
           BoundedCopy(b.m_cameraId, "dev1$1$0$1");
           // The channel sent is this one, 5, and not the 1 at the end of the camera id, which
           // serves to find the device.
           b.m_operChannelId = 5;
           b.m_operation = 3;
         });
       },
       {{"_head.cmd", "P_DvdControl"}, {"common.chId", "5"}, {"request.operation", "3"}}},
      {"matrix", [](DMSFeatureRowsTest& t) {
         return t.Post<SetMatrixSwitchMsg>(VPSDK_CMD_SET_MATRIX_SWITCH, [](auto& b) {
           BoundedCopy(b.m_cameraId, "dev1$1$0$1");
           // As for the DVD row, the body's own channel 4 is sent and not the camera's 1.
           b.m_channelId = 4;
           b.m_outputCount = 99;  // more than the body holds: the body's outputs only
         });
       },
       {{"_head.cmd", "P_MatrixSwitch"}, {"common.chId", "4"}}},
      {"matrix restore", [](DMSFeatureRowsTest& t) {
         // No relation name is given, and the field is still sent, as an empty text.
         return t.Post<ResetMatrixSwitchMsg>(VPSDK_CMD_RESET_MATRIX_SWITCH,
                                             [](auto& b) { BoundedCopy(b.m_cameraId, "dev1$1$0$1"); });
       },
       {{"_head.cmd", "P_MatrixRestoreSwitch"}, {"request.relationName", ""}}},
      {"broadcast stop", [](DMSFeatureRowsTest& t) {
         return t.Post<VoiceBroadCastMsg>(VPSDK_CMD_VOICE_BROAD_CAST, [](auto& b) {
           BoundedCopy(b.m_deviceId, "dev1");
           // The start flag is not sent as a value but picks the command: 0 gives
           // P_VoiceBroadCast_Stop.
           b.m_start = 0;
         });
       },
       {{"_head.cmd", "P_VoiceBroadCast_Stop"}, {"_head.devId", "dev1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one operation, so the row's own line is recognised by the count going up by
    // one.
    const size_t before = server_->linesOf("generalJsonForDMS").size();
    c.post(*this);
    ASSERT_TRUE(WaitJournalCount("generalJsonForDMS", before + 1));
    // The last line is this row's, because the loop has waited for it before it goes on to post
    // the next one.
    ExpectLastFields("generalJsonForDMS", c.fields);
  }
}

TEST_F(DMSFeatureRowsTest, JsonRepliesFillTheRequestsThatReadThem) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  // The reply texts are set for each method before the requests go out, as the server needs them
  // when it answers.
  ASSERT_TRUE(server_->command(R"(json M_GetRecordPlan {"sdkcfg": {"days": [1, 2], "on": true}})"));
  ASSERT_TRUE(server_->command(R"(json P_GetCombinedChnl {"compmode": 4, "compdetail": [3, 1, 2]})"));

  // A command whose reply nothing reads, sent first: it is answered as
  // taken (never left to its time-out).
  const int32_t matrix = Post<SetMatrixSwitchMsg>(VPSDK_CMD_SET_MATRIX_SWITCH, [](auto& b) {
    BoundedCopy(b.m_cameraId, "dev1$1$0$1");
  });
  VPSDKMessagePtr plan = Send<DevRecordTimeRangeMsg>(VPSDK_CMD_DEV_RECORD_TIME_RANGE, [](auto& b) {
    BoundedCopy(b.m_deviceId, "dev1");
    b.m_channel = 2;
  });
  ASSERT_TRUE(plan);
  EXPECT_EQ(0, plan->GetInnerMsg()->m_retVal);
  const auto* p = plan->Body<DevRecordTimeRangeMsg>();
  // The reply must fill m_reply and leave alone what the caller put into the request.
  EXPECT_STREQ("dev1", p->m_deviceId);
  EXPECT_EQ(2, p->m_channel);
  // Only the value of "sdkcfg" is handed on, written again without the spaces it was sent with.
  EXPECT_EQ(R"({"days":[1,2],"on":true})", p->m_reply);

  VPSDKMessagePtr screens = Send<GetCombinedScreenMsg>(VPSDK_CMD_GET_COMBINED_SCREEN, [](auto& b) {
    BoundedCopy(b.m_cameraId, "dev1$1$0$1");
    b.m_chId = 6;
  });
  ASSERT_TRUE(screens);
  EXPECT_EQ(0, screens->GetInnerMsg()->m_retVal);
  const auto* s = screens->Body<GetCombinedScreenMsg>();
  // The request's own channel survives the reply; the mode and the screens go into members of
  // their own.
  EXPECT_EQ(6, s->m_chId);
  EXPECT_EQ(4, s->m_value);
  // The screens keep the order of the reply and are not sorted.
  EXPECT_EQ((std::vector<int32_t>{3, 1, 2}), s->m_screens);
  // Checked without waiting: two requests posted after the matrix switch have been answered by
  // now, so its answer must be there too.
  EXPECT_TRUE(recorder_->Answered(matrix));

  // Values of the wrong kinds do not read: the caller hears "reply
  // unreadable", never a mode or screens of 0.
  for (const char* told : {R"(json P_GetCombinedChnl {"compmode": "four", "compdetail": [1]})",
                           R"(json P_GetCombinedChnl {"compmode": 4, "compdetail": {"a": 1}})",
                           R"(json P_GetCombinedChnl {"compmode": 4, "compdetail": [1, "x"]})",
                           R"(json P_GetCombinedChnl {"compdetail": [1]})"}) {
    SCOPED_TRACE(told);
    // Takes the place of the readable reply that was set for this method at the start.
    ASSERT_TRUE(server_->command(told));
    VPSDKMessagePtr odd = Send<GetCombinedScreenMsg>(VPSDK_CMD_GET_COMBINED_SCREEN, [](auto& b) {
      BoundedCopy(b.m_cameraId, "dev1$1$0$1");
    });
    ASSERT_TRUE(odd);
    EXPECT_EQ(VPSDK_RET_BAD_REPLY, odd->GetInnerMsg()->m_retVal);
    // A reply is taken whole or not at all. In the second and third texts the mode 4 would read by
    // itself, and it must not stay behind when the screens do not.
    EXPECT_EQ(0, odd->Body<GetCombinedScreenMsg>()->m_value);
    // In the third text the 1 before the "x" is a valid screen, and it must not be kept either.
    EXPECT_TRUE(odd->Body<GetCombinedScreenMsg>()->m_screens.empty());
  }
}

TEST_F(DMSFeatureRowsTest, JsonMethodsGoOverTheGeneralTransport) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  ASSERT_TRUE(server_->command(R"(json dev.query {"a": 5})"));
  // The text is valid JSON but an array, and a method call has to be an object. It is refused
  // before anything is sent.
  VPSDKMessagePtr refused = Send<GeneralJsonSendToDMSMsg>(VPSDK_CMD_GENERAL_JSON_SEND_TO_DMS,
                                                          [](auto& b) { b.m_json = "[1, 2]"; });
  ASSERT_TRUE(refused);
  EXPECT_EQ(kJsonTextRefused, refused->GetInnerMsg()->m_retVal);
  EXPECT_TRUE(server_->linesOf("generalJsonTransport").empty());

  VPSDKMessagePtr own = Send<GeneralJsonSendToDMSMsg>(VPSDK_CMD_GENERAL_JSON_SEND_TO_DMS, [](auto& b) {
    // The caller supplies the whole call here, including an "id" that the module does not keep.
    b.m_json = R"({"method": "dev.query", "params": {"DevID": "dev1"}, "id": 1})";
  });
  ASSERT_TRUE(own);
  EXPECT_EQ(0, own->GetInnerMsg()->m_retVal);
  // What the server was told to return arrives parsed, below "result".
  EXPECT_EQ(5, own->Body<GeneralJsonSendToDMSMsg>()->m_jsonResp["result"]["a"].asInt());
  // The caller's "id" is replaced by the request's sequence.
  EXPECT_EQ(Field("generalJsonTransport", 0, "id"), JournalField(server_->linesOf("generalJsonTransport")[0], "sequence"));

  VPSDKMessagePtr fish = Send<FishEyeSetInfoMsg>(VPSDK_CMD_FISH_EYE_SET_INFO, [](auto& b) {
    // The channel id is split for the server into params.DevID and params.ChannelNo; the method
    // name follows from the request type.
    BoundedCopy(b.m_channelId, "dev1$1$0$2");
    b.m_fishEyeChannel = 1;
    b.m_mountMode = 2;
  });
  ASSERT_TRUE(fish);
  EXPECT_EQ(0, fish->GetInnerMsg()->m_retVal);
  ExpectLastFields("generalJsonTransport", {{"method", "dmsFishEye.SetInfo"},
                                            {"params.DevID", "dev1"},
                                            {"params.ChannelNo", "2"},
                                            {"params.MountMode", "2"}});
  // For this request the caller's text is the params alone, and the module adds the method name
  // around it.
  VPSDKMessagePtr snap = Send<CourtSnapMsg>(VPSDK_CMD_COURT_SNAP, [](auto& b) { b.m_request = R"({"DevID": "dev1"})"; });
  ASSERT_TRUE(snap);
  ExpectLastFields("generalJsonTransport", {{"method", "clientSnap.courtSnapPicture"}, {"params.DevID", "dev1"}});
}

// Each row has an operation and field names of its own, and the spelling differs from one to the
// next ("id", "devid", "_deviceId", "_devId"). The table pins down which form goes with which
// operation.
TEST_F(DMSFeatureRowsTest, FamilyRowsSendTheirRequests) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  const std::string route = "<route><point>1</point></route>";
  struct Case {
    std::string name;
    std::function<VPSDKMessagePtr(DMSFeatureRowsTest&)> send;
    std::string operation;
    Fields fields;
  };
  const std::vector<Case> cases = {
      {"cruise", Sender<PtzSaveCruiseMsg>(VPSDK_CMD_PTZ_SAVE_CRUISE_EX, [&](auto& b) {
         BoundedCopy(b.m_channelId, "dev1$1$0$2");
         // The buffer gets the terminator too, hence size() + 1, while the length set on the next
         // line counts the text alone.
         b.m_cruiseText.Assign(route.c_str(), static_cast<int32_t>(route.size() + 1));
         b.m_cruiseTextLength = static_cast<uint32_t>(route.size());
         b.m_cruiseId = 3;
       }),
       "cuSaveCruise",
       {{"devid", "dev1"}, {"channelno", "2"}, {"clientid", "7"}, {"cameraid", "dev1$1$0$2"}, {"CruiseId", "3"},
        {"isCruiseEmpty", "0"}}},
      {"empty cruise", Sender<PtzSaveCruiseMsg>(VPSDK_CMD_PTZ_SAVE_CRUISE_EX, [](auto& b) {
         // With no text given, the cruise is sent as empty: the flag is 1 and "xml" is there
         // without content.
         BoundedCopy(b.m_channelId, "dev1$1$0$1");
       }),
       "cuSaveCruise", {{"isCruiseEmpty", "1"}, {"xml", ""}}},
      {"alarm output", Sender<PtzCtrlOutMsg>(VPSDK_CMD_PTZ_CTRL_OUT, [](auto& b) {
         // The channel id is not sent in this row's checked fields, but it comes back as the text
         // of the result notice after the loop.
         BoundedCopy(b.m_channelId, "dev1$4$0$1");
         BoundedCopy(b.m_deviceId, "dev1");
         b.m_channelNo = 1;
         b.m_command = 0;
         b.m_type = 2;
       }),
       "cuControlOut", {{"id", "dev1"}, {"channelno", "1"}, {"command", "0"}, {"type", "2"}}},
      {"client alarm", Sender<RequestAlarmMsg>(VPSDK_CMD_REQUEST_ALARM, [](auto& b) {
         // Unlike the rows that split a camera id into device and channel, this one sends the
         // whole id as "id", with the channel number beside it.
         BoundedCopy(b.m_requestChannelId, "dev1$1$0$1");
         b.m_channelNo = 1;
         b.m_alarmType = 110;
         b.m_alarmStatus = 1;
         BoundedCopy(b.m_message, "smoke");
       }),
       "cuAlarm", {{"id", "dev1$1$0$1"}, {"channelno", "1"}, {"type", "110"}, {"status", "1"}, {"message", "smoke"}}},
      {"burner control", Sender<ControlDevBurnerMsg>(VPSDK_CMD_CONTROL_DEV_BURNER, [](auto& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         // The mode and the end time are left unset and go out as "no value": 4294967295 is -1
         // seen as an unsigned 32-bit number, and the end time is written as a signed -1.
         b.m_controlType = 2;
         b.m_channelMask = 3;
         b.m_burnerMask = 1;
       }),
       "CU_ControlDevBurner",
       {{"_deviceId", "dev1"}, {"_controlType", "2"}, {"_channelMask", "3"}, {"_burnerMask", "1"}, {"_emMode", "4294967295"},
        {"_endTime", "-1"}}},
      {"burn record format", Sender<SetBurnRecordFormatMsg>(VPSDK_CMD_SET_BURN_RECORD_FORMAT, [](auto& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         BoundedCopy(b.m_recordFormat, "mp4");
       }),
       "CU_SET_BurnRecordFormat", {{"id", "dev1"}, {"format", "mp4"}}},
      {"manual track", Sender<IntelligentManualTrackMsg>(VPSDK_CMD_INTELLIGENT_MANUAL_TRACK, [](auto& b) {
         BoundedCopy(b.m_channelId, "dev1$1$0$2");
         b.m_value = 4;
         // The points are sent by position: index 0 as "left" and index 3 as "bottom".
         b.m_points[0] = 10;
         b.m_points[3] = 40;
       }),
       "cuTracker", {{"id", "dev1"}, {"channelno", "2"}, {"object", "4"}, {"left", "10"}, {"bottom", "40"}}},
      {"focus and zoom", Sender<FocuseControlMsg>(VPSDK_CMD_FOCUSE_CONTROL, [](auto& b) {
         BoundedCopy(b.m_channelId, "dev1$1$0$2");
         b.m_focuseControl = 1;
         // Numbers with a fraction are sent with six decimals. Both 1.5 and 0.25 are exact in
         // binary, so the expected texts involve no rounding.
         b.m_zoom = 1.5f;
         b.m_focus = 0.25f;
       }),
       "focuseControl", {{"focuseControl", "1"}, {"id", "dev1"}, {"channelno", "2"}, {"zoom", "1.500000"},
                         {"focus", "0.250000"}}},
      {"focus query", Sender<QueryFocusControlStatue>(VPSDK_CMD_QUERY_FOCUS_CONTROL_STATUE, [](auto& b) {
         BoundedCopy(b.m_channelId, "dev1$1$0$2");
       }),
       "getFocuseControlValue", {{"id", "dev1"}, {"channelno", "2"}}},
      {"OSD", Sender<SetDeviceOsdInfoMsg>(VPSDK_CMD_SET_DEVICE_OSD_INFO, [](auto& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         // The count sent is the five characters given here. This request has no camera member
         // set, so "devId" goes out empty.
         b.m_data.Assign("title", 5);
       }),
       "cuSaveData", {{"filename", "OSDSET"}, {"clientid", "7"}, {"count", "5"}, {"data", "title"}, {"devId", ""},
                      {"tasksortpri", "4294967295"}}},
      {"OSD with time", Sender<SetDeviceOsdInfoMsgEx>(VPSDK_CMD_SET_DEVICE_OSD_INFO_EX, [](auto& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         // In the extended request this member fills "devId", and with the whole camera id, not
         // just the device part. No data is assigned, so the count is 0.
         b.m_camera = "dev1$1$0$1";
         b.m_remaining = 30;
       }),
       "cuSaveData", {{"filename", "OSDSET"}, {"devId", "dev1$1$0$1"}, {"remaintime", "30"}, {"count", "0"}}},
      {"configuration", Sender<SetDeviceCfgInfoMsg>(VPSDK_CMD_SET_DEVICE_CFG_INFO, [](auto& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         b.m_camera = "dev1$1$0$1";
         b.m_config = "brightness:5";
       }),
       "cuSaveConfig", {{"id", "dev1$1$0$1"}, {"config", "brightness:5"}}},
      {"remote snapshot", Sender<RemoteDeviceSnapMsg>(VPSDK_CMD_REMOTE_DEVICE_SNAP, [](auto& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$2");
         // The parameter text has no effect on the fields checked: the server sees the device, the
         // channel and an empty file name.
         b.m_snapParam = "ignored";
       }),
       "cuSnapPic", {{"id", "dev1"}, {"channelno", "2"}, {"fileName", ""}}},
      {"burner header", Sender<SetDevBurnerHeaderMsg>(VPSDK_CMD_SET_DEV_BURNER_HEADER, [](auto& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         // Starts out all zero, so the texts that the row does not set are empty and not leftovers
         // from the stack.
         BurnerHeaderRecord header{};
         // The "&" and the "<" would break the XML document if they went in raw. The expected
         // field shows that they come out again as they were.
         BoundedCopy(header.caseNo, "C-7 & <1>");
         BoundedCopy(header.diskNo, "disc 2");
         BoundedCopy(header.password, "s3cret");
         header.multiBurnerDataCheck = 1;
         header.multiBurnerDataCheckSpeed = 8;
         header.channelNum = 2;
         // m_header is a plain block of bytes, so the record is built separately and copied in
         // whole.
         std::memcpy(b.m_header, &header, sizeof header);
         BurnerCustomCasesRecord extra{};
         // Only the first entry is filled, and the document then counts one custom case; the empty
         // entries are not counted.
         BoundedCopy(extra.entries[0].title, "witness");
         BoundedCopy(extra.entries[0].content, "none");
         std::memcpy(b.m_extra, &extra, sizeof extra);
       }),
       "CU_SetDevBurnerInfo",
       {{"DeviceId.deviceId", "dev1"}, {"CaseNo.caseNo", "C-7 & <1>"}, {"DiskNo.diskNo", "disc 2"},
        {"Password.password", "***"}, {"CustomCase.customCase", "1"}, {"CustomCases.count", "1"},
        {"Case.CaseTitle", "witness"}, {"Case.CaseContent", "none"}, {"MultiBurnerDataCheck.enable", "1"},
        {"MultiBurnerDataCheck.speed", "8"}, {"channelNum.channelNum", "2"}}},
      {"encode plan", Sender<SetEncodePlanMsg>(VPSDK_CMD_SET_ENCODE_PLAN, [](auto& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         BoundedCopy(b.m_planDeviceId, "dev1");
         b.m_channel = 3;
         b.m_expectedTime = 60;
         b.m_encodeType = "H265";
         b.m_bitRate = 1024;
       }),
       "CU_SetEncodePlan", {{"_devId", "dev1"}, {"_channel", "3"}, {"_expectTime", "60"}, {"_encodeType", "H265"},
                            {"_bitRate", "1024"}}},
      {"file to burn", Sender<UploadFileBurnedMsg>(VPSDK_CMD_UPLOAD_FILE_BURNED, [](auto& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         b.m_burnerId = 1;
         BoundedCopy(b.m_fileName, "note.txt");
         b.m_action = 2;
         // The file's bytes travel as Base64: the five bytes of "hello" become the eight
         // characters "aGVsbG8=".
         b.m_file.Assign("hello", 5);
       }),
       "UploadFileBurned", {{"deviceId", "dev1"}, {"burnerId", "1"}, {"fileName", "note.txt"}, {"action", "2"},
                            {"buf", "aGVsbG8="}}},
      // The library operation 3 is the server's 1; the stated length is
      // held to the bytes the buffer holds.
      {"face library", Sender<OperateFaceLibMsg>(VPSDK_CMD_OPERATE_FACE_LIB, [](auto& b) {
         BoundedCopy(b.m_channelId, "dev1$1$0$1");
         b.m_operateType = 3;
         b.m_faceData.Assign("rec1", 4);
         b.m_faceDataLength = 100;
       }),
       "CUFaceRecongnitionReg", {{"_devId", "dev1"}, {"type", "1"}, {"count", "4"}, {"data", "rec1"}}},
      {"face library, other operation", Sender<OperateFaceLibMsg>(VPSDK_CMD_OPERATE_FACE_LIB, [](auto& b) {
         BoundedCopy(b.m_channelId, "dev1$1$0$1");
         // Operation 2 goes through unchanged, in contrast to 3 in the row before, and without
         // face data the count is 0.
         b.m_operateType = 2;
       }),
       "CUFaceRecongnitionReg", {{"type", "2"}, {"count", "0"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSentOnce(c.operation, [&] { return c.send(*this); }, c.fields);
  }
  // The alarm output's answer is followed by its result notice.
  auto result = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_PTZ_CTRL_OUT_RESULT; });
  ASSERT_TRUE(result);
  EXPECT_EQ("dev1$4$0$1", result->text);
  EXPECT_EQ(0, result->retVal);
}

TEST_F(DMSFeatureRowsTest, IvsRuleAndPersonCountRepliesFillTheRequest) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  VPSDKMessagePtr rule = Send<GetIvsRuleMsg>(VPSDK_CMD_GET_IVS_RULE, [](auto& b) {
    BoundedCopy(b.m_channelId, "dev1$1$0$2");
  });
  ASSERT_TRUE(rule);
  EXPECT_EQ(0, rule->GetInnerMsg()->m_retVal);
  EXPECT_EQ("dev1", Field("cuGetIVSRule", 0, "id"));
  EXPECT_EQ("2", Field("cuGetIVSRule", 0, "channelnum"));
  const auto* r = rule->Body<GetIvsRuleMsg>();
  // The rule document as the request is expected to hold it, character for character.
  const std::string document = "<Rules><Rule name=\"fence\" /></Rules>";
  // The stored length counts the text without its terminator, yet the next check reads the buffer
  // as a terminated string, so the terminator has to be there.
  EXPECT_EQ(static_cast<int32_t>(document.size()), r->m_ruleDataLength);
  EXPECT_STREQ(document.c_str(), r->m_ruleData.data.get());

  VPSDKMessagePtr start = Send<QueryPersonCountMsg>(VPSDK_CMD_QUERY_PERSON_COUNT, [](auto& b) {
    BoundedCopy(b.m_channelId, "dev1$1$0$1");
    // The three values are sent by position as startTime, endtime and granularity.
    b.m_values[0] = 100;
    b.m_values[1] = 200;
    b.m_values[2] = 60;
  });
  ASSERT_TRUE(start);
  EXPECT_EQ(0, start->GetInnerMsg()->m_retVal);
  ExpectLastFields("cuStartQPersonCount",
                   {{"id", "dev1"}, {"channelno", "1"}, {"startTime", "100"}, {"endtime", "200"}, {"granularity", "60"}});
  // The server's number for this query. It has to be handed back to stop it, which is why it is
  // kept beyond the first request.
  const int32_t session = start->Body<QueryPersonCountMsg>()->m_querySession;
  EXPECT_EQ(42, start->Body<QueryPersonCountMsg>()->m_count);
  EXPECT_EQ(1, session);

  VPSDKMessagePtr stop = Send<StopQueryPersonCountMsg>(VPSDK_CMD_STOP_QUERY_PERSON_COUNT, [&](auto& b) {
    BoundedCopy(b.m_channelId, "dev1$1$0$1");
    b.m_value = session;
  });
  ASSERT_TRUE(stop);
  EXPECT_EQ(0, stop->GetInnerMsg()->m_retVal);
  ExpectLastFields("cuStopQPersonCount", {{"id", "dev1"}, {"querySession", "1"}});
}

TEST_F(DMSFeatureRowsTest, IntelligentAlarmSearchFillsTheRequests) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  VPSDKMessagePtr count = Send<QueryIvsfAlarmCountMsg>(VPSDK_CMD_QUERY_IVSF_ALARM_COUNT, [](auto& b) {
    BoundedCopy(b.m_channelId, "dev1$1$0$2");
    // Larger than a 32-bit number can hold (4294967295 at most unsigned), so a start time narrowed
    // on its way would show in the field.
    b.m_startTime = 5000000000LL;
    b.m_alarmType = 9;
    BoundedCopy(b.m_address, "gate");
  });
  ASSERT_TRUE(count);
  EXPECT_EQ(0, count->GetInnerMsg()->m_retVal);
  ExpectLastFields("CU_StartFindIvsfAlarm",
                   {{"_devId", "dev1"}, {"_chnId", "2"}, {"_startTime", "5000000000"}, {"_alarmType", "9"},
                    {"_address", "gate"}});
  // The sequence identifies the search; the page request and the stop below both pass 1 to refer
  // to it.
  EXPECT_EQ(1, count->Body<QueryIvsfAlarmCountMsg>()->m_querySequence);
  EXPECT_EQ(3, count->Body<QueryIvsfAlarmCountMsg>()->m_totalCount);

  // The stored length is the data's own, without the terminator.
  VPSDKMessagePtr page = Send<QueryIvsfAlarmDataMsg>(VPSDK_CMD_QUERY_IVSF_ALARM_DATA, [](auto& b) {
    BoundedCopy(b.m_channelId, "dev1$1$0$2");
    b.m_querySequence = 1;
    b.m_needCount = 3;
  });
  ASSERT_TRUE(page);
  EXPECT_EQ(0, page->GetInnerMsg()->m_retVal);
  // "r1;r2;r3" has eight characters. FaceSearchFillsTheRequests expects one more for a text of the
  // same length.
  EXPECT_EQ(8, page->Body<QueryIvsfAlarmDataMsg>()->m_resultDataLength);
  EXPECT_STREQ("r1;r2;r3", page->Body<QueryIvsfAlarmDataMsg>()->m_resultData.data.get());

  const std::string picture = "jpegbytes";
  VPSDKMessagePtr pic = Send<GetIvsfAlarmPicMsg>(VPSDK_CMD_GET_IVSF_ALARM_PIC, [&](auto& b) {
    BoundedCopy(b.m_deviceId, "dev1");
    b.m_picData.Assign(picture.c_str(), static_cast<int32_t>(picture.size() + 1));
    // The buffer holds ten bytes with the terminator, but the length says nine, and nine is the
    // count that the server must see.
    b.m_picDataLength = static_cast<int64_t>(picture.size());
  });
  ASSERT_TRUE(pic);
  EXPECT_EQ(0, pic->GetInnerMsg()->m_retVal);
  EXPECT_EQ(std::to_string(picture.size()), Field("CU_GetIvsfAlarmPic", 0, "count"));
  // The picture is handed over in the Base64 form in which it arrived; it is not decoded.
  EXPECT_STREQ("aGVsbG8=", pic->Body<GetIvsfAlarmPicMsg>()->m_resultData.data.get());

  VPSDKMessagePtr stop = Send<StopIvsfAlarmQueryMsg>(VPSDK_CMD_STOP_IVSF_ALARM_QUERY, [](auto& b) {
    BoundedCopy(b.m_deviceId, "dev1");
    b.m_querySequence = 1;
  });
  ASSERT_TRUE(stop);
  EXPECT_EQ(0, stop->GetInnerMsg()->m_retVal);
  ExpectLastFields("CU_StopFindIvsfAlarm", {{"_devId", "dev1"}, {"_querySequence", "1"}});
}

// Runs the same three steps as the intelligent-alarm search: start, fetch a page by the sequence,
// stop.
TEST_F(DMSFeatureRowsTest, FaceSearchFillsTheRequests) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  const std::string condition = "faceType=1";
  VPSDKMessagePtr count = Send<QueryFaceCountMsg>(VPSDK_CMD_QUERY_FACE_COUNT, [&](auto& b) {
    BoundedCopy(b.m_channelId, "dev1$1$0$2");
    b.m_faceData.Assign(condition.c_str(), static_cast<int32_t>(condition.size() + 1));
    // Like the picture length above, this leaves out the terminator that Assign has copied into
    // the buffer.
    b.m_faceDataLength = static_cast<int64_t>(condition.size());
  });
  ASSERT_TRUE(count);
  EXPECT_EQ(0, count->GetInnerMsg()->m_retVal);
  EXPECT_EQ("dev1", Field("CU_StartFindFace", 0, "_devId"));
  // The channel is sent as "chnId" here, without the underscore that CU_StartFindIvsfAlarm uses
  // for it.
  EXPECT_EQ("2", Field("CU_StartFindFace", 0, "chnId"));
  EXPECT_EQ(1, count->Body<QueryFaceCountMsg>()->m_querySequence);
  EXPECT_EQ(3, count->Body<QueryFaceCountMsg>()->m_totalCount);

  // Unlike the intelligent-alarm page, the face page's stored length counts the terminator.
  VPSDKMessagePtr page = Send<QueryFaceDataMsg>(VPSDK_CMD_QUERY_FACE_DATA, [](auto& b) {
    BoundedCopy(b.m_deviceId, "dev1");
    b.m_querySequence = 1;
    b.m_needCount = 3;
  });
  ASSERT_TRUE(page);
  EXPECT_EQ(0, page->GetInnerMsg()->m_retVal);
  // The eight characters of "f1;f2;f3" and the terminator.
  EXPECT_EQ(9, page->Body<QueryFaceDataMsg>()->m_resultDataLength);
  EXPECT_STREQ("f1;f2;f3", page->Body<QueryFaceDataMsg>()->m_resultData.data.get());

  VPSDKMessagePtr stop = Send<StopFaceQueryMsg>(VPSDK_CMD_STOP_FACE_QUERY, [](auto& b) {
    BoundedCopy(b.m_deviceId, "dev1");
    b.m_querySequence = 1;
  });
  ASSERT_TRUE(stop);
  EXPECT_EQ(0, stop->GetInnerMsg()->m_retVal);
  ExpectLastFields("CU_StopFindFace", {{"_devId", "dev1"}, {"_querySequence", "1"}});
}

TEST_F(DMSFeatureRowsTest, CruiseLongerThanTheRequestHoldsIsRefusedUnsent) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  // One size past what the request can carry. A route cut to fit would lose its end, so the
  // request is refused as a whole.
  const std::string route(7168, 'r');
  VPSDKMessagePtr answer = Send<PtzSaveCruiseMsg>(VPSDK_CMD_PTZ_SAVE_CRUISE_EX, [&](auto& b) {
    BoundedCopy(b.m_channelId, "dev1$1$0$1");
    b.m_cruiseText.Assign(route.c_str(), static_cast<int32_t>(route.size() + 1));
    b.m_cruiseTextLength = static_cast<uint32_t>(route.size());
  });
  ASSERT_TRUE(answer);
  // Asks for a failure but not for a certain code; the empty journal below is what shows that
  // nothing went out.
  EXPECT_NE(0, answer->GetInnerMsg()->m_retVal);
  EXPECT_TRUE(server_->linesOf("cuSaveCruise").empty());
}

// An accepted control reports twice under the same sequence: as a notice of the request's own type
// and as the answer. The test therefore uses Post, which gives the sequence to compare both with.
TEST_F(DMSFeatureRowsTest, AlarmHostControlIsAnsweredAndNoticed) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  const int32_t seq = Post<ControlAlarmHostMsg>(VPSDK_CMD_CONTROL_ALARM_HOST, [](auto& b) {
    BoundedCopy(b.m_deviceId, "host1");
    b.m_channel = 2;
    b.m_controlType = 5;
  });
  auto notice = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_CONTROL_ALARM_HOST; });
  ASSERT_TRUE(notice);
  EXPECT_EQ(VPSDK_MSG_NOTIFY, notice->kind);
  EXPECT_EQ(seq, notice->sequence);
  EXPECT_EQ(0, notice->value);
  // The text repeats the request: device, channel and control type, joined by "|".
  EXPECT_EQ("host1|2|5", notice->text);
  EXPECT_EQ("host1", Field("CU_ControlAlarmHost", 0, "deviceId"));
  // The accepted control is answered, as a refused one is: the caller does
  // not wait out its time-out for a reply the module has.
  VPSDKMessagePtr answer = recorder_->WaitAnswer(seq);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
}

// The pushed time 5000000000 does not fit into 32 bits, and the channel is negative, so both a
// narrowed time and an unsigned channel would be noticed.
TEST_F(DMSFeatureRowsTest, PushedAlarmHostStatusIsNoticed) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  ASSERT_TRUE(server_->command(
      "push CU_ReportAlarmHostStatus deviceId=host1&channel=-3&status=2&time=5000000000&triggerMode=1"));
  auto notice = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_REPORT_ALARM_HOST_STATUS; });
  ASSERT_TRUE(notice);
  EXPECT_EQ(VPSDK_MSG_NOTIFY, notice->kind);
  // No request stands behind a pushed status, yet the notice has to have a sequence other than 0.
  EXPECT_NE(0, notice->sequence);
  EXPECT_EQ(5000000000LL, notice->value);
  // The time is missing from the text because it is the notice's value; the other fields follow as
  // device, channel, status and trigger mode.
  EXPECT_EQ("host1|-3|2|1", notice->text);
  EXPECT_TRUE(server_->linesOf("CU_ReportAlarmHostStatus").empty());
}

TEST_F(DMSFeatureRowsTest, BurnerAndEncodePlanRepliesFillTheRequest) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  // The burner list is replaced, not appended to.
  VPSDKMessagePtr burners = Send<GetDevBurnerInfoMsg>(VPSDK_CMD_GET_DEV_BURNER_INFO, [](auto& b) {
    BoundedCopy(b.m_cameraId, "dev1$1$0$2");
    // Five entries against the two in the reply: a list that was appended to would end up with
    // seven.
    b.m_burners.resize(5);
  });
  ASSERT_TRUE(burners);
  EXPECT_EQ(0, burners->GetInnerMsg()->m_retVal);
  EXPECT_EQ("dev1", Field("CU_GetDevBurnerInfo", 0, "_deviceId"));
  const auto& list = burners->Body<GetDevBurnerInfoMsg>()->m_burners;
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(1, list[0].driveType);
  EXPECT_EQ(2, list[0].busType);
  EXPECT_EQ(4700, list[0].totalSpace);
  EXPECT_EQ(1200, list[0].remainSpace);
  EXPECT_STREQ("dvd0", list[0].driveName);
  EXPECT_STREQ("dev1", list[0].deviceId);
  // The second entry is checked as well, to show that the records are read one by one and stay in
  // order.
  EXPECT_STREQ("bd1", list[1].driveName);
  EXPECT_EQ(25000, list[1].remainSpace);

  VPSDKMessagePtr state = Send<GetDevBurnerCDStateMsg>(VPSDK_CMD_GET_DEV_BURNER_CD_STATE, [](auto& b) {
    BoundedCopy(b.m_cameraId, "dev1$1$0$1");
    b.m_burnerId = 2;
  });
  ASSERT_TRUE(state);
  EXPECT_EQ(0, state->GetInnerMsg()->m_retVal);
  ExpectLastFields("CU_GetDevBurnerCDState", {{"_deviceId", "dev1"}, {"_burnerId", "2"}});
  const auto& numbers = state->Body<GetDevBurnerCDStateMsg>()->m_state;
  // The server numbers the fields from 1 upwards, so a swapped or skipped field shows at its own
  // index, which is printed on failure.
  for (uint32_t i = 0; i < std::size(numbers); ++i) EXPECT_EQ(i + 1, numbers[i]) << i;

  VPSDKMessagePtr plan = Send<GetEncodePlanMsg>(VPSDK_CMD_GET_ENCODE_PLAN, [](auto& b) {
    BoundedCopy(b.m_cameraId, "dev1$1$0$1");
    BoundedCopy(b.m_planDeviceId, "dev1");
    b.m_channel = 3;
    b.m_expectedTime = 60;
    b.m_capacity = 4700;
    // An entry from before the request, which must be gone when the reply's two plans are in the
    // list.
    b.m_replyPlans1 = {"old"};
  });
  ASSERT_TRUE(plan);
  EXPECT_EQ(0, plan->GetInnerMsg()->m_retVal);
  ExpectLastFields("CU_GetEncodePlan", {{"_devId", "dev1"}, {"_channel", "3"}, {"_expectTime", "60"}, {"_capacity", "4700"}});
  const auto* p = plan->Body<GetEncodePlanMsg>();
  // The list has both encodings of the reply, while m_replyText and m_bitRate have a single
  // choice, H264 at 2048.
  EXPECT_EQ((std::vector<std::string>{"H264", "H265"}), p->m_replyPlans1);
  EXPECT_EQ("H264", p->m_replyText);
  EXPECT_EQ(2048, p->m_bitRate);
}

TEST_F(DMSFeatureRowsTest, LensPeopleCountAndFaceRepliesFillTheRequest) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  VPSDKMessagePtr lens = Send<QueryFocusControlStatue>(VPSDK_CMD_QUERY_FOCUS_CONTROL_STATUE, [](auto& b) {
    BoundedCopy(b.m_channelId, "dev1$1$0$1");
  });
  ASSERT_TRUE(lens);
  EXPECT_EQ(0, lens->GetInnerMsg()->m_retVal);
  EXPECT_FLOAT_EQ(1.5f, lens->Body<QueryFocusControlStatue>()->m_zoom);
  EXPECT_FLOAT_EQ(0.25f, lens->Body<QueryFocusControlStatue>()->m_focus);
  EXPECT_EQ(3, lens->Body<QueryFocusControlStatue>()->m_focusState);

  VPSDKMessagePtr page = Send<QueryPersonCountByPageMsg>(VPSDK_CMD_QUERY_PERSON_COUNT_BY_PAGE, [](auto& b) {
    BoundedCopy(b.m_channelId, "dev1$1$0$1");
    // By position these are the query session, the first record wanted and the number of records,
    // as the journal check below shows.
    b.m_values[0] = 1;
    b.m_values[1] = 0;
    b.m_values[2] = 2;
  });
  ASSERT_TRUE(page);
  EXPECT_EQ(0, page->GetInnerMsg()->m_retVal);
  ExpectLastFields("cuQPersonCount", {{"id", "dev1"}, {"querySession", "1"}, {"beginNum", "0"}, {"count", "2"}});
  const auto* b = page->Body<QueryPersonCountByPageMsg>();
  EXPECT_EQ(2, b->m_count);
  // Stops here if the records are missing, because the checks below index the list directly.
  ASSERT_EQ(2u, b->m_records.size());
  const PersonCountEntry& first = b->m_records[0];
  EXPECT_EQ(1, first.channel);
  EXPECT_STREQ("door", first.ruleName);
  EXPECT_EQ(100u, first.startTime);
  EXPECT_EQ(200u, first.endTime);
  EXPECT_EQ(5, first.entered);
  EXPECT_EQ(3, first.exited);
  EXPECT_EQ(2, first.avgInside);
  EXPECT_EQ(4, first.maxInside);
  // A rule name is kept to 31 characters.
  EXPECT_EQ(std::string(31, 'r'), b->m_records[1].ruleName);
  EXPECT_EQ(9, b->m_records[1].maxInside);

  // The picture goes as Base64 of the caller's bytes, not of the
  // terminator its stored length counts; the face comes back with it.
  const std::string picture = "JPEG";
  VPSDKMessagePtr face = Send<ExtractFacePicMsg>(VPSDK_CMD_EXTRACT_FACE_PIC, [&](auto& b) {
    BoundedCopy(b.m_channelId, "dev1$1$0$1");
    b.m_picData.Assign(picture.c_str(), static_cast<int32_t>(picture.size()));
    // States five bytes for a buffer of four, as a caller does who counts the terminator. Sending
    // the fifth would give "SlBFRwA=", also eight characters long, so it is the text and not
    // picDataLen that tells the two apart.
    b.m_picDataLength = static_cast<int64_t>(picture.size()) + 1;
    b.m_picWidth = 640;
    b.m_picHeight = 480;
  });
  ASSERT_TRUE(face);
  EXPECT_EQ(0, face->GetInnerMsg()->m_retVal);
  ExpectLastFields("CU_DetectFace", {{"_devId", "dev1"}, {"_picWidth", "640"}, {"_picHeight", "480"},
                                     {"picData", "SlBFRw=="}, {"picDataLen", "8"}});
  const auto* f = face->Body<ExtractFacePicMsg>();
  EXPECT_STREQ("face-of-picture", f->m_resultData.c_str());
  // "face-of-picture" has 15 characters, and the stored length counts the terminator as well.
  EXPECT_EQ(16, f->m_resultDataLength);
}

// The disc password travels in the header document because the server
// reads it there; the request's copy of it is wiped once the document is built.
TEST_F(DMSFeatureRowsTest, BurnHeaderPasswordIsNotKeptInTheRequest) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  VPSDKMessagePtr answer = Send<SetDevBurnerHeaderMsg>(VPSDK_CMD_SET_DEV_BURNER_HEADER, [](auto& b) {
    BoundedCopy(b.m_cameraId, "dev1$1$0$1");
    BurnerHeaderRecord header{};
    BoundedCopy(header.caseNo, "C-8");
    // Any text that is not empty will do: the test needs something to be wiped.
    BoundedCopy(header.password, "s3cret");
    std::memcpy(b.m_header, &header, sizeof header);
  });
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
  BurnerHeaderRecord kept;
  // The body keeps the header as raw bytes, so it is copied back into a record to reach its
  // fields.
  std::memcpy(&kept, answer->Body<SetDevBurnerHeaderMsg>()->m_header, sizeof kept);
  // Compares the whole field and not just the text up to the first zero. Clearing the first byte
  // alone would already look like an empty string.
  EXPECT_EQ(std::string(sizeof kept.password, '\0'), std::string(kept.password, sizeof kept.password));
  // The wipe is limited to the password; the rest of the header stays as the caller set it.
  EXPECT_STREQ("C-8", kept.caseNo);
  // The journal masks the password, and the masked field shows that the server did get one, so the
  // wipe did not come before the document was built.
  EXPECT_EQ("***", Field("CU_SetDevBurnerInfo", 0, "Password.password"));
}

// A reply that the module cannot read must be told apart from one that lists nothing, so the
// caller gets a failure and not an empty list.
TEST_F(DMSFeatureRowsTest, UnreadableBurnerListAndPeopleCountPageAreAnswered51) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  struct Case {
    std::string operation;
    std::function<VPSDKMessagePtr(DMSFeatureRowsTest&)> send;
  };
  const std::vector<Case> cases = {
      {"CU_GetDevBurnerInfo", Sender<GetDevBurnerInfoMsg>(VPSDK_CMD_GET_DEV_BURNER_INFO,
                                                          [](auto& b) { BoundedCopy(b.m_cameraId, "dev1$1$0$1"); })},
      {"cuQPersonCount", Sender<QueryPersonCountByPageMsg>(VPSDK_CMD_QUERY_PERSON_COUNT_BY_PAGE,
                                                          [](auto& b) { BoundedCopy(b.m_channelId, "dev1$1$0$1"); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Status 200 lets the reply pass as a success, and its only content is a pair that neither
    // operation looks for. The failure therefore comes from reading the reply and not from the
    // status.
    ASSERT_TRUE(server_->command("refuse " + c.operation + " 200 not=expected"));
    VPSDKMessagePtr answer = c.send(*this);
    ASSERT_TRUE(answer);
    EXPECT_EQ(VPSDK_RET_BAD_REPLY, answer->GetInnerMsg()->m_retVal);
  }
}

// The server's refusals of these rows answer as every routed request's do.
TEST_F(DMSFeatureRowsTest, RefusedRowsCarryTheServerStatus) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  struct Case {
    std::string operation;
    // The status told to the server. In these rows 401, 421, 524, 530 and 545 are added to
    // kRefusedBase, while 404 and 500 both become kRefusedOther and lose their number.
    int32_t status;
    int32_t answer;
    std::function<VPSDKMessagePtr(DMSFeatureRowsTest&)> send;
  };
  const std::vector<Case> cases = {
      {"CU_GetEncodePlan", 421, DMSClientMdl::kRefusedBase + 421,
       Sender<GetEncodePlanMsg>(VPSDK_CMD_GET_ENCODE_PLAN, [](auto& b) { BoundedCopy(b.m_planDeviceId, "dev1"); })},
      {"cuSnapPic", 500, DMSClientMdl::kRefusedOther,
       Sender<RemoteDeviceSnapMsg>(VPSDK_CMD_REMOTE_DEVICE_SNAP, [](auto& b) { BoundedCopy(b.m_cameraId, "dev1$1$0$1"); })},
      {"CUFaceRecongnitionReg", 530, DMSClientMdl::kRefusedBase + 530,
       Sender<OperateFaceLibMsg>(VPSDK_CMD_OPERATE_FACE_LIB, [](auto& b) { BoundedCopy(b.m_channelId, "dev1$1$0$1"); })},
      {"CU_GetDevBurnerCDState", 401, DMSClientMdl::kRefusedBase + 401,
       Sender<GetDevBurnerCDStateMsg>(VPSDK_CMD_GET_DEV_BURNER_CD_STATE,
                                      [](auto& b) { BoundedCopy(b.m_cameraId, "dev1$1$0$1"); })},
      {"cuQPersonCount", 404, DMSClientMdl::kRefusedOther,
       Sender<QueryPersonCountByPageMsg>(VPSDK_CMD_QUERY_PERSON_COUNT_BY_PAGE,
                                         [](auto& b) { BoundedCopy(b.m_channelId, "dev1$1$0$1"); })},
      {"getFocuseControlValue", 524, DMSClientMdl::kRefusedBase + 524,
       Sender<QueryFocusControlStatue>(VPSDK_CMD_QUERY_FOCUS_CONTROL_STATUE,
                                       [](auto& b) { BoundedCopy(b.m_channelId, "dev1$1$0$1"); })},
      {"CU_GetDevBurnerInfo", 545, DMSClientMdl::kRefusedBase + 545,
       Sender<GetDevBurnerInfoMsg>(VPSDK_CMD_GET_DEV_BURNER_INFO, [](auto& b) { BoundedCopy(b.m_cameraId, "dev1$1$0$1"); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // The operations of the rows are all different, so a refusal set for an earlier row cannot
    // decide the answer of a later one.
    ASSERT_TRUE(server_->command("refuse " + c.operation + " " + std::to_string(c.status)));
    VPSDKMessagePtr answer = c.send(*this);
    ASSERT_TRUE(answer);
    EXPECT_EQ(c.answer, answer->GetInnerMsg()->m_retVal);
  }
}

// What may not travel is refused before anything is sent: form values that
// would break the pairs, and a configuration the request cannot hold whole.
TEST_F(DMSFeatureRowsTest, UnsafeOrOversizedValuesAreRefusedUnsent) {
  ASSERT_NO_FATAL_FAILURE(StartSettled());
  // One character more than the 1023 that still go through at the end of this test.
  const std::string longConfig(1024, 'c');
  struct Case {
    std::string name;
    // The operation that would carry the value, looked up in the journal to show that it was never
    // sent.
    std::string operation;
    std::function<VPSDKMessagePtr(DMSFeatureRowsTest&)> send;
  };
  const std::vector<Case> cases = {
      {"configuration with a pair separator", "cuSaveConfig",
       Sender<SetDeviceCfgInfoMsg>(VPSDK_CMD_SET_DEVICE_CFG_INFO, [](auto& b) {
         b.m_camera = "dev1$1$0$1";
         // Sent raw, the "&" would end the value at "a=1" and make "b=2" a field of its own.
         b.m_config = "a=1&b=2";
       })},
      {"configuration longer than the request holds", "cuSaveConfig",
       Sender<SetDeviceCfgInfoMsg>(VPSDK_CMD_SET_DEVICE_CFG_INFO, [&](auto& b) {
         b.m_camera = "dev1$1$0$1";
         b.m_config = longConfig.c_str();
       })},
      {"encode type with a line break", "CU_SetEncodePlan", Sender<SetEncodePlanMsg>(VPSDK_CMD_SET_ENCODE_PLAN, [](auto& b) {
         BoundedCopy(b.m_planDeviceId, "dev1");
         // The body is made of lines and pairs, so a line break inside a value is refused as a
         // separator is.
         b.m_encodeType = "H264\r\nH265";
       })},
      {"file name with a pair separator", "UploadFileBurned",
       Sender<UploadFileBurnedMsg>(VPSDK_CMD_UPLOAD_FILE_BURNED, [](auto& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         // The text after the "&" would reach the server as a second "action" field next to the
         // request's own.
         BoundedCopy(b.m_fileName, "a&action=9");
         b.m_file.Assign("x", 1);
       })},
      {"plan device with an equals sign", "CU_GetEncodePlan", Sender<GetEncodePlanMsg>(VPSDK_CMD_GET_ENCODE_PLAN, [](auto& b) {
         // An equals sign separates a key from its value, so it is refused inside a value too.
         BoundedCopy(b.m_planDeviceId, "dev1=2");
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VPSDKMessagePtr answer = c.send(*this);
    ASSERT_TRUE(answer);
    EXPECT_NE(0, answer->GetInnerMsg()->m_retVal);
    // The journal is checked over the whole test so far, which is why the configuration that may
    // be sent comes after the loop.
    EXPECT_TRUE(server_->linesOf(c.operation).empty());
  }
  // A configuration that just fits goes whole.
  const std::string fits(1023, 'c');
  ExpectSentOnce("cuSaveConfig", [&] {
    return Send<SetDeviceCfgInfoMsg>(VPSDK_CMD_SET_DEVICE_CFG_INFO, [&](auto& b) {
      b.m_camera = "dev1$1$0$1";
      b.m_config = fits.c_str();
    });
  }, {{"config", fits}});
  // It names the server it goes to, not an empty host and port 0.
  EXPECT_EQ("http://127.0.0.1:" + std::to_string(server_->port()) + "/cuSaveConfig",
            JournalField(server_->linesOf("cuSaveConfig").back(), "target"));
}

}  // namespace
}  // namespace VPSdk::server_test
