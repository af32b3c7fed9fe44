// The table-driven facades (talk, playback, PTZ, alarm): what each operation
// posts, to which module, with which fields; the login and argument rules;
// the answers that post nothing; the callback slots. The CMS and transit
// modules are recording modules installed through RegisterModuleMaker; the
// server manager's route ends in a recording module of the test's own.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKAlarm.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKPlayback.h"
#include "platform/client/core/VPSDKPtz.h"
#include "platform/client/core/VPSDKTalk.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/tests/CoreTestSupport.h"

using namespace VPSdk;
using coretest::Eventually;
using coretest::RecordingModule;
using FakeCms = coretest::FakeCmsClient;

namespace {

// The module the server manager's route ends in for these tests.
RecordingModule* g_device = nullptr;

// A facade whose server-manager route posts to g_device.
template <class Facade>
class Routed : public Facade {
 public:
  using Facade::Facade;
  // Diverts just the server-manager route; every other route keeps the facade's own target.
  // g_device is read on each call, so the module has to be set before the first operation that
  // takes this route.
  VPSDKModule* RouteTarget(FacadeRoute route) const override {
    return route == FacadeRoute::ServerMgr ? g_device : Facade::RouteTarget(route);
  }
};

// The maker must be registered before the entity is first asked for this number, since the entity
// makes a facade once and then returns the same one.
template <class Facade>
void RegisterRouted(int32_t number) {
  RegisterFacadeMaker(number, [](VPSDKEntityImpl* e) { return std::make_unique<Routed<Facade>>(e); });
}

int DropMedia(int32_t, int32_t, const char*, int32_t, const uint8_t*, int32_t, void*) { return 0; }
int32_t Callback(int32_t, VPSDKCBMessage*, void*) { return 0; }

// The members are public because the rows reach them through a FacadeTableTest reference inside
// lambdas. A test class derived from the fixture could not use protected members through a
// reference to its base.
class FacadeTableTest : public ::testing::Test {
 public:
  void SetUp() override {
    RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, [](VPSDKEntityImpl* e, dsl::DNetEngine*, int32_t) {
      return VPSDKModulePtr(new FakeCms(e));
    });
    RegisterModuleMaker(VPSDK_MODULE_KIND_TRANSIT, [](VPSDKEntityImpl* e, dsl::DNetEngine*, int32_t) {
      auto* m = new RecordingModule(VPSDK_MODULE_KIND_TRANSIT, e);
      m->keepMessages = true;
      return VPSDKModulePtr(m);
    });
    RegisterRouted<VPSDKPtz>(VPSDK_INTERFACE_PTZ);
    RegisterRouted<VPSDKPlayback>(VPSDK_INTERFACE_PLAYBACK);
    RegisterRouted<VPSDKTalk>(VPSDK_INTERFACE_TALK);
    RegisterRouted<VPSDKAlarm>(VPSDK_INTERFACE_ALARM);
    // The makers above must already be registered here, and Init has to succeed so that the
    // modules run before a facade posts to them.
    entity = static_cast<VPSDKEntityImpl*>(CreateSDKEntity());
    ASSERT_EQ(0, entity->Init());
    // This module is not one of the entity's own, so the fixture holds the reference and has to
    // start and stop it itself.
    device = dsl::DRef<RecordingModule>(new RecordingModule(VPSDK_MODULE_KIND_DMS, entity));
    device->keepMessages = true;
    ASSERT_EQ(0, device->Start());
    g_device = device.get();
    cms = dynamic_cast<FakeCms*>(entity->GetCMSClientMdl());
    transit = dynamic_cast<RecordingModule*>(entity->GetTransitModule());
    ptz = dynamic_cast<IVPSDKPtz*>(entity->GetInterface(VPSDK_INTERFACE_PTZ));
    playback = dynamic_cast<IVPSDKPlayback*>(entity->GetInterface(VPSDK_INTERFACE_PLAYBACK));
    talk = dynamic_cast<IVPSDKTalk*>(entity->GetInterface(VPSDK_INTERFACE_TALK));
    alarm = dynamic_cast<IVPSDKAlarm*>(entity->GetInterface(VPSDK_INTERFACE_ALARM));
    ASSERT_TRUE(cms && transit && ptz && playback && talk && alarm);
    cms->loggedIn = true;
  }
  void TearDown() override {
    // The device module was built with a pointer to the entity, so it stops, and the route to it
    // is cut, before the entity is released.
    device->Stop();
    g_device = nullptr;
    ReleaseSDKEntity(entity);
    for (int32_t n : {VPSDK_INTERFACE_PTZ, VPSDK_INTERFACE_PLAYBACK, VPSDK_INTERFACE_TALK, VPSDK_INTERFACE_ALARM}) {
      RegisterFacadeMaker(n, nullptr);
    }
    RegisterModuleMaker(VPSDK_MODULE_KIND_TRANSIT, nullptr);
    RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, nullptr);
  }
  // The name of the module that holds the newest message, and that message.
  struct Posted {
    std::string target;
    VPSDKMessagePtr msg;
  };
  // Waits until more than the given number of messages are kept, then compares the newest message
  // of each module and returns the one with the highest sequence. This is right only if sequences
  // rise from post to post. If nothing arrives, the wait is a recorded failure and msg may be
  // null, so callers check it.
  Posted Latest(size_t before) {
    Posted p;
    EXPECT_TRUE(Eventually([&] { return Total() > before; }));
    for (auto [name, m] : {std::pair<const char*, RecordingModule*>{"cms", cms}, {"transit", transit},
                           {"server manager", device.get()}}) {
      auto kept = m->kept();
      // The first message found is taken without a comparison; after that a strictly higher
      // sequence is needed, so on a tie the earlier module in the list wins.
      if (!kept.empty() && (!p.msg || kept.back()->GetInnerMsg()->m_sequence > p.msg->GetInnerMsg()->m_sequence)) {
        p = {name, kept.back()};
      }
    }
    return p;
  }
  size_t Total() { return cms->kept().size() + transit->kept().size() + device->kept().size(); }

  VPSDKEntityImpl* entity = nullptr;
  FakeCms* cms = nullptr;
  RecordingModule* transit = nullptr;
  dsl::DRef<RecordingModule> device;
  IVPSDKPtz* ptz = nullptr;
  IVPSDKPlayback* playback = nullptr;
  IVPSDKTalk* talk = nullptr;
  IVPSDKAlarm* alarm = nullptr;
};

// A missing message or a body of another type is recorded as a failure and an empty T takes its
// place, so the field lambdas can read on without a null dereference. A reference to a real body
// is good only while the message lives.
template <class T>
const T& BodyOf(const VPSDKMessagePtr& msg) {
  static const T empty{};
  const T* b = msg ? msg->Body<T>() : nullptr;
  EXPECT_NE(nullptr, b);
  return b ? *b : empty;
}

// Prints a number without trailing zeros: 100 becomes 100.000000, then 100., then 100. The decimal
// point stops the erasing, so the zeros of 100 itself survive. Byte-sized fields come out as
// numbers too, not as characters, because they are converted to double first.
std::string Num(double v) {
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// One operation and what it must post. call runs the operation and returns its sequence, target
// uses the names Latest gives the modules, and fields turns the body into one string, so that a
// single comparison with expected covers all chosen fields.
struct Row {
  const char* what;
  std::function<int32_t(FacadeTableTest&)> call;
  int32_t type;
  const char* target;
  std::function<std::string(const VPSDKMessagePtr&)> fields;
  std::string expected;
};

const std::string kLongId(70, 'c');

}  // namespace

TEST_F(FacadeTableTest, EachOperationPostsItsTypeToItsRouteWithItsFields) {
  uint8_t picture[100] = {7};
  AlarmQueryCondition condition;
  BoundedCopy(condition.cameraId, "dev1$1$0$2");
  condition.alarmType = 250;
  const Row rows[] = {
      {"direction cuts the step to a byte and the id to 63",
       [](auto& t) { return t.ptz->PtzDirection(4, kLongId.c_str(), 300, 1, "sn1"); }, VPSDK_CMD_PTZ_DIRECTION,
       "server manager",
       [](auto& m) {
         auto& b = BodyOf<PtzDirectionMsg>(m);
         // 300 does not fit a byte: 300 - 256 leaves 44. The id of 70 characters is cut to 63.
         return Num(b.m_direct) + "," + Num(b.m_step) + "," + Num(b.m_stop) + "," + b.m_sn + "," +
                Num(std::strlen(b.m_channelId));
       },
       "4,44,1,sn1,63"},
      {"camera operation 6 leaves both bytes 0",
       [](auto& t) { return t.ptz->PtzCameraOperation(6, "ch", 5, 0, nullptr); }, VPSDK_CMD_PTZ_CAMERA_OPERATION,
       "server manager",
       [](auto& m) {
         auto& b = BodyOf<PtzCameraOperationMsg>(m);
         return Num(b.m_operation) + "/" + Num(b.m_operationType) + "," + Num(b.m_step);
       },
       "0/0,5"},
      {"camera operation 4 is operation 2 the other way",
       [](auto& t) { return t.ptz->PtzCameraOperation(4, "ch", 5, 1, nullptr); }, VPSDK_CMD_PTZ_CAMERA_OPERATION,
       "server manager",
       [](auto& m) {
         auto& b = BodyOf<PtzCameraOperationMsg>(m);
         return Num(b.m_operation) + "/" + Num(b.m_operationType);
       },
       "2/2"},
      {"lock mode 2 goes to the CMS", [](auto& t) { return t.ptz->PtzLockCamera("ch", 0, 2); },
       VPSDK_CMD_PTZ_LOCK_CAMERA, "cms",
       [](auto& m) {
         // The route depends on an argument here: mode 2 goes to the CMS, while the next row sends
         // the same command with mode 1 to the server manager.
         auto& b = BodyOf<PtzLockCameraMsg>(m);
         return Num(b.m_command) + "," + Num(b.m_lockMode) + "," + Num(b.m_entityValue);
       },
       "0,2,5"},
      {"lock mode 1 goes to the device", [](auto& t) { return t.ptz->PtzLockCamera("ch", 1, 1); },
       VPSDK_CMD_PTZ_LOCK_CAMERA, "server manager",
       [](auto& m) { return Num(BodyOf<PtzLockCameraMsg>(m).m_lockMode); }, "1"},
      {"open operation 20", [](auto& t) { return t.ptz->PtzOpenOper20("ch", 1); }, VPSDK_CMD_PTZ_OPEN_OPER,
       "server manager",
       [](auto& m) { return Num(BodyOf<PtzOpenOperMsg>(m).m_operCode) + "," + Num(BodyOf<PtzOpenOperMsg>(m).m_open); },
       "20,1"},
      {"direction 35 with a negative stop argument",
       [](auto& t) { return t.ptz->PtzDirection35("ch", 3, -5); }, VPSDK_CMD_PTZ_DIRECTION, "server manager",
       [](auto& m) { return Num(BodyOf<PtzDirectionMsg>(m).m_direct) + "," + Num(BodyOf<PtzDirectionMsg>(m).m_stop); },
       "35,0"},
      {"cruise Ex is sent as 210 with the text",
       [](auto& t) { return t.ptz->SavePtzCruiseEx("ch", "<Cruise/>", 9); }, VPSDK_CMD_PTZ_SAVE_CRUISE_EX,
       "server manager",
       [](auto& m) {
         // No cruise id is passed, and the body then carries -1. The 9 is the length of the text,
         // which is copied with that many characters.
         auto& b = BodyOf<PtzSaveCruiseMsg>(m);
         return std::string(b.m_cruiseText.c_str()) + "," + Num(b.m_cruiseTextLength) + "," + Num(b.m_cruiseId);
       },
       "<Cruise/>,9,-1"},
      {"status query with no channel still posts", [](auto& t) { return t.ptz->QueryPtzStatus(nullptr); },
       VPSDK_CMD_PTZ_STATUS_QUERY, "server manager",
       [](auto& m) {
         // A null channel becomes two empty strings and the query is posted all the same; PtzSit
         // without a channel is refused in the next test.
         auto& b = BodyOf<PtzStatusQueryMsg>(m);
         return std::string("[") + b.m_statusChannelId + "][" + b.m_channelId + "]";
       },
       "[][]"},
      {"control output off", [](auto& t) { return t.ptz->PtzCtrlOutByDevice("dev7", 3, 0); },
       VPSDK_CMD_PTZ_CTRL_OUT, "server manager",
       [](auto& m) {
         // The switch argument is translated, not copied: 0 for off becomes command 2.
         auto& b = BodyOf<PtzCtrlOutMsg>(m);
         return std::string(b.m_deviceId) + "," + Num(b.m_channelNo) + "," + Num(b.m_command);
       },
       "dev7,3,2"},
      {"lot points go to the CMS", [](auto& t) { return t.ptz->QueryLotPoints("abcdef", 3); },
       VPSDK_CMD_LOT_POINTS_QUERY, "cms",
       [](auto& m) {
         auto& b = BodyOf<LotPointsQueryMsg>(m);
         return std::string(b.m_queryText.c_str()) + "," + Num(b.m_queryTextLength);
       },
       "abc,3"},
      {"query record with no alarm id and the low byte of the flag",
       [](auto& t) { return t.playback->QueryRecord("ch", 3, 1, 100, 200, 0, 1, nullptr, 0x101, nullptr); },
       VPSDK_CMD_QUERY_RECORD, "cms",
       [](auto& m) {
         // Of the flag 0x101 just the low byte 0x01 is kept, and a null alarm id is sent as an
         // empty string.
         auto& b = BodyOf<QueryRecordMsg>(m);
         return std::string("[") + b.m_alarmId + "]," + Num(b.m_flag) + "," + Num(b.m_recordSource) + "," +
                Num(b.m_beginTime) + "," + Num(b.m_right);
       },
       "[],1,3,100,0"},
      {"playback by time builds the request and keeps its fields",
       [](auto& t) {
         return t.playback->StartPlaybackByTime("ch", 3, 10, 20, 1, DropMedia, nullptr, 1, 0, "track-7", 1, 0, 0, 1);
       },
       VPSDK_CMD_START_PB_BY_TIME, "transit",
       [](auto& m) {
         auto& b = BodyOf<StartPbByTimeExMsg>(m);
         return Num(b.m_recordSource) + "," + Num(b.m_endTime) + "," + Num(b.m_right) + "," + b.m_trackID + "," +
                (b.m_mediaCallback == &DropMedia ? "cb" : "none");
       },
       "3,20,1,track-7,cb"},
      {"pause posts whether logged in or not", [](auto& t) {
         // Logs out inside the call, after the loop has logged in for the row, to show that
         // pausing needs no login. The loop logs in again before the next row.
         t.cms->loggedIn = false;
         return t.playback->PausePlayback(9, 2);
       },
       VPSDK_CMD_PAUSE_PLAYBACK, "transit",
       [](auto& m) {
         return Num(BodyOf<PausePlaybackMsg>(m).m_sessionId) + "," + Num(BodyOf<PausePlaybackMsg>(m).m_playModeWord);
       },
       "9,2"},
      {"talk start carries the audio format and relay flags",
       [](auto& t) { return t.talk->StartTalk("dev1", 3, 0, 16, 8000, 1, DropMedia, nullptr, 1, 0); },
       VPSDK_CMD_START_TALK, "transit",
       [](auto& m) {
         auto& b = BodyOf<StartTalkExMsg>(m);
         return Num(b.m_talkType) + "," + Num(b.m_audioType) + "," + Num(b.m_sampleRate) + "," + Num(b.m_relayToAll);
       },
       "3,0,8000,1"},
      {"talk pause posts while logged out", [](auto& t) {
         t.cms->loggedIn = false;
         return t.talk->PauseTalk(4);
       },
       VPSDK_CMD_PAUSE_TALK, "transit", [](auto& m) { return Num(BodyOf<PauseTalkMsg>(m).m_sessionId); }, "4"},
      {"alarm enable copies exactly the text's length",
       [](auto& t) { return t.alarm->SetAlarmEnable("<Alarm/>xyz", 10); }, VPSDK_CMD_SET_ALARM_ENABLE,
       "server manager",
       [](auto& m) {
         // The text has 11 characters and 10 are asked for, so the z is dropped and data[10] is
         // the terminator, 0. A 99 would show that there is no buffer at all.
         auto& b = BodyOf<SetAlarmEnableMsg>(m);
         return std::string(b.m_alarmXml.c_str()) + "," + Num(b.m_alarmXmlLength) + "," +
                Num(b.m_alarmXml.data ? b.m_alarmXml.data[10] : 99);
       },
       "<Alarm/>xy,10,0"},
      {"face picture length counts the terminator",
       [&picture](auto& t) { return t.alarm->ExtractFacePic("ch", 5, picture, 100, 640, 480); },
       VPSDK_CMD_EXTRACT_FACE_PIC, "server manager",
       [](auto& m) {
         // 100 picture bytes give a length of 101 here, as the terminator is counted; the next
         // row's command reports 100 for the same picture. The leading 7 shows that the bytes were
         // copied.
         auto& b = BodyOf<ExtractFacePicMsg>(m);
         return Num(b.m_picDataLength) + "," + Num(b.m_picData.data[0]) + "," + Num(b.m_picWidth) + "," +
                Num(b.m_userValue);
       },
       "101,7,640,5"},
      {"alarm picture length does not",
       [&picture](auto& t) { return t.alarm->GetIvsfAlarmPic("ch", 5, picture, 100); }, VPSDK_CMD_GET_IVSF_ALARM_PIC,
       "server manager", [](auto& m) { return Num(BodyOf<GetIvsfAlarmPicMsg>(m).m_picDataLength); }, "100"},
      {"face data query posts while logged out", [](auto& t) {
         t.cms->loggedIn = false;
         return t.alarm->QueryFaceData("ch", 1, 2, 3);
       },
       VPSDK_CMD_QUERY_FACE_DATA, "server manager",
       [](auto& m) { return Num(BodyOf<QueryFaceDataMsg>(m).m_needCount); }, "3"},
      {"alarm query copies the condition whole",
       [&condition](auto& t) { return t.alarm->QueryAlarm(&condition, 1, 20, nullptr); }, VPSDK_CMD_QUERY_ALARM,
       "server manager",
       [](auto& m) {
         auto& b = BodyOf<QueryAlarmMsg>(m);
         return std::string(b.m_condition.cameraId) + "," + Num(b.m_condition.alarmType) + "," + Num(b.m_count);
       },
       "dev1$1$0$2,250,20"},
      {"scheme list flag becomes 1", [](auto& t) { return t.alarm->GetSchemeList(7); }, VPSDK_CMD_GET_SCHEME_LIST,
       "cms", [](auto& m) { return Num(BodyOf<GetSchemeListMsg>(m).m_param); }, "1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    cms->loggedIn = true;
    // Taken before the call: a count taken afterwards could already include the new message, and
    // Latest would then wait in vain for one more.
    const size_t before = Total();
    const int32_t seq = row.call(*this);
    ASSERT_GT(seq, 0);
    Posted p = Latest(before);
    ASSERT_TRUE(p.msg);
    EXPECT_EQ(row.target, p.target);
    EXPECT_EQ(row.type, p.msg->GetInnerMsg()->m_cmd);
    EXPECT_EQ(seq, p.msg->GetInnerMsg()->m_sequence);
    EXPECT_EQ(VPSDK_MSG_REQUEST, p.msg->GetInnerMsg()->m_msgKind);
    // The callback module is the one waiting, so the answer goes to the registered callback and
    // not back through the facade.
    EXPECT_EQ(entity->GetMsgCallbackModule(), p.msg->ReturnStackTop());
    EXPECT_EQ(row.expected, row.fields(p.msg));
  }
}

TEST_F(FacadeTableTest, RefusalsPostNothingAndKeepTheCounter) {
  TransferAlarmRecord announced;
  announced.alarmDataLength = 8;  // but no data pointer
  PlaybackFileInfo info;
  InitPlaybackParam(&info);
  // None of these calls posts a message. Answer 52 for a null record comes while logged out, so
  // TransferAlarm checks the record before the login; 54 stands for announced data without a
  // pointer. The two empty slots answer 0, and the rest -1.
  const struct {
    const char* what;
    bool loggedIn;
    std::function<int32_t()> call;
    int32_t expected;
  } rows[] = {
      {"PTZ while logged out", false, [&] { return ptz->PtzDirection(1, "ch", 5, 0, ""); }, -1},
      {"PTZ without a channel", true, [&] { return ptz->PtzSit(nullptr, 1, 2, 3, 4, ""); }, -1},
      {"alarm query while logged out", false, [&] { return alarm->QueryAlarm(nullptr, 0, 1, nullptr); }, -1},
      {"transfer without a record, logged out", false, [&] { return alarm->TransferAlarm(nullptr); }, 52},
      {"transfer announcing data it lacks", true, [&] { return alarm->TransferAlarm(&announced); }, 54},
      {"the empty alarm slot", true, [&] { return alarm->Reserved21(); }, 0},
      {"the empty playback slot", true, [&] { return playback->Reserved23(); }, 0},
      {"playback by file without a request posts nothing",
       true, [&] { return playback->StartPlaybackByFile("ch", &info, DropMedia, nullptr); }, -1},
      {"playback to a destination without a port", true,
       [&] { return playback->StartPlaybackByTimeEx("ch", 3, 1, 2, 1, "10.0.0.1", 0, "", 0, 1, 1.0f, ""); }, -1},
      {"talk stop without a camera", true, [&] { return talk->StopTalk(nullptr, 1, 5); }, -1},
      {"talk resume while logged out", false, [&] { return talk->ResumeTalk(5); }, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    cms->loggedIn = row.loggedIn;
    // Set afresh for each row. A refused call that had drawn a number would have used up 41, and
    // the check below would see a later one.
    entity->SetSequenceForTest(40);
    EXPECT_EQ(row.expected, row.call());
    EXPECT_EQ(41u, entity->NextSequence());  // the counter did not move
  }
  EXPECT_EQ(0u, Total());
}

TEST_F(FacadeTableTest, SequencedStopsCarryTheCallersSequence) {
  // These variants return 0 instead of a sequence, because the caller supplies it: 77 goes into
  // the message unchanged.
  EXPECT_EQ(0, playback->StopPlaybackWithSequence(12, 77));
  VPSDKMessagePtr stop = Latest(0).msg;
  ASSERT_TRUE(stop);
  EXPECT_EQ(77, stop->GetInnerMsg()->m_sequence);
  EXPECT_EQ(12, BodyOf<StopPlaybackExMsg>(stop).m_sessionId);
  EXPECT_EQ(0, talk->StopTalkWithSequence("dev1", 1, 13, 78));
  // One message is already kept, hence the 1. Latest picks by highest sequence, so 78 has to be
  // above the 77 used before.
  VPSDKMessagePtr talkStop = Latest(1).msg;
  ASSERT_TRUE(talkStop);
  EXPECT_EQ(78, talkStop->GetInnerMsg()->m_sequence);
  EXPECT_EQ(VPSDK_CMD_STOP_TALK, talkStop->GetInnerMsg()->m_cmd);
}

TEST_F(FacadeTableTest, CallbackSlotsAndTheAudioSendFunction) {
  EXPECT_EQ(0, ptz->SetCallback(Callback, this));
  // The slot is taken, so a second registration is refused even with the same function and user.
  // The alarm facade has its own slot, which is empty, so removing from it fails as well.
  EXPECT_EQ(-1, ptz->SetCallback(Callback, this));
  EXPECT_EQ(-1, alarm->RemoveCallback(Callback, this));
  EXPECT_EQ(0, ptz->RemoveCallback(Callback, this));
  const struct {
    IVPSDKFuncBase* facade;
    int32_t number;
  } numbers[] = {{ptz, 3}, {playback, 4}, {talk, 5}, {alarm, 7}};
  for (const auto& n : numbers) EXPECT_EQ(n.number, n.facade->GetInterfaceNumber());

  VPSDKAudioSendFunc func = nullptr;
  // Without a record the call still returns 0, so the result alone does not tell the caller that a
  // function was delivered.
  EXPECT_EQ(0, talk->GetAudioSendFunc(&func, nullptr));
  EXPECT_EQ(nullptr, func);  // untouched without a record
  tagAudioUserParam param;
  EXPECT_EQ(0, talk->GetAudioSendFunc(&func, &param));
  ASSERT_NE(nullptr, func);
  // The record carries the transit module to the send function, so the same record has to be
  // passed along when audio is sent.
  EXPECT_EQ(entity->GetTransitModule(), param.transit);
  // This transit has no talks: the send function sends nothing.
  const uint8_t audio[4] = {1, 2, 3, 4};
  EXPECT_EQ(0, func(audio, 4, &param));
}

TEST_F(FacadeTableTest, TablesListEveryOperationOnceInSlotOrder) {
  const struct {
    const FacadeOp* ops;
    size_t count;
    int32_t lastSlot;
  } tables[] = {{VPSDKPtz::kOperations, VPSDKPtz::kOperationCount, 43},
                {VPSDKAlarm::kOperations, VPSDKAlarm::kOperationCount, 36},
                {VPSDKPlayback::kOperations, VPSDKPlayback::kOperationCount, 28},
                {VPSDKTalk::kOperations, VPSDKTalk::kOperationCount, 15}};
  for (const auto& t : tables) {
    // Strictly rising slots rule out duplicates as well as disorder; gaps are allowed. The loop
    // starts at 1 because each entry is compared with the one before it.
    for (size_t i = 1; i < t.count; ++i) EXPECT_LT(t.ops[i - 1].slot, t.ops[i].slot) << t.ops[i].name;
    EXPECT_EQ(t.lastSlot, t.ops[t.count - 1].slot);
    for (size_t i = 0; i < t.count; ++i) EXPECT_NE(nullptr, FindCatalogueEntry(t.ops[i].type)) << t.ops[i].name;
  }
}
