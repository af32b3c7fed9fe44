// Every operation of the table-driven facades (talk, playback, PTZ, alarm:
// their .def tables) driven through the real modules of one handle (entity,
// central-management, device-management, alarm and transit modules) against
// the stand-ins: for each, the peer's journal shows the operation it sends
// and the caller's callback receives the peer's answer. An operation the
// sweep does not drive, or a .def row the sweep has no row for, fails it; so
// does any answer of 50 (the type not served).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKAlarm.h"
#include "platform/client/core/VPSDKAlarm.def"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKPlayback.h"
#include "platform/client/core/VPSDKPlayback.def"
#include "platform/client/core/VPSDKPtz.def"
#include "platform/client/core/VPSDKTalk.h"
#include "platform/client/core/VPSDKTalk.def"
#include "platform/client/core/VPSDKExtra.def"
#include "platform/client/core/VPSDKServerInfo.def"
#include "platform/client/core/VPSDKServerInfo.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/cms/CMSText.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

using namespace VPSdk;

constexpr int kMediaToken = 79;
constexpr int64_t kBegin = 1797206400;
// An answer the sweep waits for, at most.
constexpr auto kAnswerGuard = std::chrono::seconds(20);
// The platform's answer of a type it does not serve.
constexpr int32_t kNotServed = VPSDK_RET_UNKNOWN_TYPE;

// The tree the central stand-in serves: the hall camera (live, playback and
// recordings allowed) and an NVR (device type 6, written as the platform
// writes it: 1 << 16 | 6) whose alarm input and output the PTZ operations
// ask about.
constexpr const char* kTree =
    R"({"org": "<?xml version=\"1.0\" encoding=\"utf-8\"?><Organization><Department coding=\"001\" name=\"HQ\">)"
    R"(<Device id=\"1000001\" /><Device id=\"1000002\" /></Department></Organization>",)"
    R"( "devices": "<?xml version=\"1.0\" encoding=\"utf-8\"?><Organization><Devices>)"
    R"(<Device id=\"1000001\" type=\"65537\" name=\"Hall\" status=\"1\">)"
    R"(<UnitNodes type=\"1\" index=\"0\" channelnum=\"1\">)"
    R"(<Channel id=\"1000001$1$0$1\" name=\"Hall 1\" status=\"1\" rights=\"111\" />)"
    R"(</UnitNodes></Device>)"
    R"(<Device id=\"1000002\" type=\"65542\" name=\"Gate NVR\" status=\"1\">)"
    R"(<UnitNodes type=\"1\" index=\"0\" channelnum=\"1\">)"
    R"(<Channel id=\"1000002$1$0$1\" name=\"Gate 1\" status=\"1\" rights=\"111\" /></UnitNodes>)"
    R"(<UnitNodes type=\"3\" index=\"0\" channelnum=\"1\">)"
    R"(<Channel id=\"1000002$3$0$1\" name=\"Gate door\" status=\"1\" rights=\"111\" /></UnitNodes>)"
    R"(<UnitNodes type=\"4\" index=\"0\" channelnum=\"1\">)"
    R"(<Channel id=\"1000002$4$0$1\" name=\"Gate bell\" status=\"1\" rights=\"111\" /></UnitNodes>)"
    R"(</Device></Devices></Organization>"})";
constexpr const char* kHall = "1000001$1$0$1";
constexpr const char* kNvr = "1000002";
constexpr const char* kGateAlarmIn = "1000002$3$0$1";
constexpr const char* kGateAlarmOut = "1000002$4$0$1";

// The answers every facade callback saw, by sequence.
struct Answers {
  struct Answer {
    int32_t type;
    int32_t result;
    dsl::DRef<VPSDKCBMessage> body;  // as the caller got it
  };
  std::mutex mutex;
  std::condition_variable cv;
  std::map<int32_t, std::vector<Answer>> bySequence;

  std::optional<Answer> WaitFor(int32_t sequence) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, kAnswerGuard, [&] { return bySequence.count(sequence) != 0; })) return std::nullopt;
    return bySequence[sequence].front();
  }
};

int32_t OnAnswer(int32_t, VPSDKCBMessage* body, void* user) {
  if (body == nullptr || body->m_msgKind != VPSDK_MSG_RESPONSE) return 0;
  auto* answers = static_cast<Answers*>(user);
  std::lock_guard<std::mutex> lock(answers->mutex);
  answers->bySequence[body->m_sequence].push_back({body->m_cmd, body->m_retVal, dsl::DRef<VPSDKCBMessage>(body)});
  answers->cv.notify_all();
  return 0;
}

int OnMedia(int32_t, int32_t, const char*, int32_t, const uint8_t*, int32_t, void*) { return 0; }

// The status a platform stand-in answered a journaled request with ("" when none).
std::string AnsweredStatus(const std::string& line) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(line.data(), line.data() + line.size(), &value, nullptr) || !value["status"].isInt()) return "";
  return std::to_string(value["status"].asInt());
}

// The text a platform stand-in answered a journaled request with ("" when
// it was not text, or too long to journal).
std::string PeerAnswer(const std::string& line) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(line.data(), line.data() + line.size(), &value, nullptr) || !value["answer"].isString()) return "";
  return value["answer"].asString();
}

// The text of the first element of that name in an XML answer ("" when none).
std::string ElementOf(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">";
  const size_t at = xml.find(open);
  if (at == std::string::npos) return "";
  const size_t end = xml.find("</" + name + ">", at);
  return end == std::string::npos ? "" : xml.substr(at + open.size(), end - at - open.size());
}

// The document of a size-and-XML answer ("size=<n>&xml=<document>").
std::string SizedXml(const std::string& answer) {
  const size_t at = answer.find("&xml=");
  return at == std::string::npos ? "" : answer.substr(at + 5);
}

enum class Peer { Cms, Dms, Ads, Media };

const char* PeerName(Peer p) {
  switch (p) {
    case Peer::Cms: return "central";
    case Peer::Dms: return "device";
    case Peer::Ads: return "alarm";
    case Peer::Media: return "media";
  }
  return "?";
}

class Sweep;

// One operation of a facade table: how the sweep calls it, the request the
// peer journals for it and the answer the caller then gets.
struct Row {
  const char* facade;
  const char* name;
  Peer peer;
  const char* operation;  // the peer's journal name: an operation, or an RTSP method
  std::function<int32_t(Sweep&)> call;
  int32_t answer = 0;
  const char* command = nullptr;  // an option command the request must name
  std::map<std::string, std::string> fields = {};  // what the peer must get of the caller's values
};

// The .def rows of the four facades, by facade and name.
std::set<std::string> DefRows() {
  std::set<std::string> rows;
#define SWEEP_ROW(facade) [&](const char* name) { rows.insert(std::string(facade) + "." + name); }
  auto ptz = SWEEP_ROW("ptz");
  auto alarm = SWEEP_ROW("alarm");
  auto playback = SWEEP_ROW("playback");
  auto talk = SWEEP_ROW("talk");
  auto serverInfo = SWEEP_ROW("serverinfo");
  auto extra = SWEEP_ROW("extra");
#undef SWEEP_ROW
#define SWEEP_PTZ(slot, Name, type, Body, route, login) ptz(#Name);
#define SWEEP_ALARM(slot, Name, type, Body, route, login) alarm(#Name);
#define SWEEP_PLAYBACK(slot, Name, type, Body, route, login) playback(#Name);
#define SWEEP_TALK(slot, Name, type, Body, route, login) talk(#Name);
#define SWEEP_SERVER_INFO(slot, Name, type, Body, route, login) serverInfo(#Name);
#define SWEEP_EXTRA(slot, Name, type, Body, route, login) extra(#Name);
  VPSDK_PTZ_OPERATIONS(SWEEP_PTZ)
  VPSDK_ALARM_OPERATIONS(SWEEP_ALARM)
  VPSDK_PLAYBACK_OPERATIONS(SWEEP_PLAYBACK)
  VPSDK_TALK_OPERATIONS(SWEEP_TALK)
  VPSDK_SERVER_INFO_OPERATIONS(SWEEP_SERVER_INFO)
  VPSDK_EXTRA_M_OPERATIONS(SWEEP_EXTRA)
#undef SWEEP_SERVER_INFO
#undef SWEEP_EXTRA
#undef SWEEP_PTZ
#undef SWEEP_ALARM
#undef SWEEP_PLAYBACK
#undef SWEEP_TALK
  return rows;
}

class Sweep : public Stage {
 protected:
  void SetUp() override {
    clip_ = transit_test::MakeClip(1);
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
    talkIn_ = transit_test::TempPath("vpsdk_sweep_talk");
    media_ = std::make_unique<transit_test::StandIn>(
        "tools/media_server/media_server.py",
        std::vector<std::string>{"--h264", clip_, "--token", std::to_string(kMediaToken), "--talk-in", talkIn_,
                                 "--pace", "20", "--lifetime", "300"});
    ASSERT_GT(media_->port(), 0);
    ASSERT_NO_FATAL_FAILURE(
        StartCms({"--media-url", MediaUrl("/talk/1"), "--media-token", std::to_string(kMediaToken)}));
    treeFile_ = transit_test::TempPath("vpsdk_sweep_tree");
    {
      std::ofstream(treeFile_) << kTree;
    }
    ASSERT_TRUE(cms_->command("tree " + treeFile_));
    ASSERT_TRUE(cms_->command("playback " + MediaUrl("/playback/1")));
    ASSERT_TRUE(cms_->command("broadcast " + BroadcastDevices()));
    ASSERT_NO_FATAL_FAILURE(StartDeviceAndAlarmServers());
    ASSERT_NO_FATAL_FAILURE(LogInEverywhere());
    client_ = LookupHandle(handle_);
    ASSERT_TRUE(client_);
    ptz = dynamic_cast<IVPSDKPtz*>(client_->Interface(VPSDK_INTERFACE_PTZ));
    alarm = dynamic_cast<IVPSDKAlarm*>(client_->Interface(VPSDK_INTERFACE_ALARM));
    playback = dynamic_cast<IVPSDKPlayback*>(client_->Interface(VPSDK_INTERFACE_PLAYBACK));
    talk = dynamic_cast<IVPSDKTalk*>(client_->Interface(VPSDK_INTERFACE_TALK));
    ASSERT_TRUE(ptz && alarm && playback && talk);
    general = client_->Interface(VPSDK_INTERFACE_GENERAL);
    ASSERT_TRUE(general);
    serverInfo = dynamic_cast<IVPSDKServerInfo*>(client_->Entity()->GetInterface(VPSDK_INTERFACE_SERVER_INFO));
    extra = dynamic_cast<IVPSDKExtra_M*>(client_->Entity()->GetInterface(VPSDK_INTERFACE_EXTRA_M));
    ASSERT_TRUE(serverInfo && extra);
    // The DMS JSON of the PTZ table is a general-band type: its answer comes
    // through the general category.
    for (IVPSDKFuncBase* f : std::initializer_list<IVPSDKFuncBase*>{ptz, alarm, playback, talk, general}) {
      ASSERT_EQ(0, f->SetCallback(&OnAnswer, &answers_));
    }
    for (IVPSDKFuncBase* f : std::initializer_list<IVPSDKFuncBase*>{serverInfo, extra}) {
      ASSERT_EQ(0, f->SetCallback(&OnAnswer, &answers_));
    }
  }

  void TearDown() override {
    for (IVPSDKFuncBase* f : std::initializer_list<IVPSDKFuncBase*>{ptz, alarm, playback, talk, general}) {
      if (f) f->RemoveCallback(&OnAnswer, &answers_);
    }
    for (IVPSDKFuncBase* f : std::initializer_list<IVPSDKFuncBase*>{serverInfo, extra}) {
      if (f) f->RemoveCallback(&OnAnswer, &answers_);
    }
    Stage::TearDown();
    media_.reset();
    for (const std::string& path : {clip_, treeFile_}) {
      if (!path.empty()) unlink(path.c_str());
    }
    for (const char* mount : {"_talk_1", "_broadcast_1"}) unlink((talkIn_ + mount).c_str());
  }

  std::string MediaUrl(const std::string& path) const {
    return "rtsp://127.0.0.1:" + std::to_string(media_->port()) + path;
  }
  std::string BroadcastDevices() const {
    return R"([{"DevId":"1000001","ChannelId":1,"RtspUrl":")" + MediaUrl("/broadcast/1") +
           R"(","SessionId":901,"Token":)" + std::to_string(kMediaToken) +
           R"(,"AudioType":0,"AudioBit":16,"SampleRate":8000}])";
  }

  // Journal lines of the operation at the peer.
  std::vector<std::string> Lines(Peer peer, const char* operation) const {
    switch (peer) {
      case Peer::Cms: return cms_->linesOf(operation);
      case Peer::Dms: return dms_->linesOf(operation);
      case Peer::Ads: return ads_->linesOf(operation);
      case Peer::Media: return transit_test::Requests(media_->journal(), operation);
    }
    return {};
  }

 public:
  IVPSDKPtz* ptz = nullptr;
  IVPSDKAlarm* alarm = nullptr;
  IVPSDKPlayback* playback = nullptr;
  IVPSDKTalk* talk = nullptr;
  IVPSDKFuncBase* general = nullptr;
  IVPSDKServerInfo* serverInfo = nullptr;
  IVPSDKExtra_M* extra = nullptr;
  // Sessions the sweep opens and then controls.
  int32_t playbackSession = 0;
  int32_t talkSession = 0;
  int32_t broadcastSession = 0;

 protected:
  std::shared_ptr<CPDLLVpsdk> client_;
  Answers answers_;
  std::string clip_;
  std::string talkIn_;
  std::string treeFile_;
  std::unique_ptr<transit_test::StandIn> media_;
};

AlarmQueryCondition Condition(const char* camera) {
  AlarmQueryCondition c;
  BoundedCopy(c.cameraId, camera);
  c.startTime = kBegin;
  c.endTime = kBegin + 3600;
  c.alarmType = 5;
  return c;
}

const uint8_t kPicture[] = {0xFF, 0xD8, 0xFF, 0xE0, 'J', 'F', 'I', 'F', 0xFF, 0xD9};

std::vector<Row> PtzRows() {
  // A route of the platform's form: no "=" (the request's form would take it
  // for a new pair and refuses it).
  const char* kCruise = "<Cruise><Point>3</Point><Point>5</Point></Cruise>";
  const char* kTask = "<PtzCfg><devCode>1000001</devCode><channelNo>1</channelNo></PtzCfg>";
  return {
      {"ptz", "PtzDirection", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzDirection(3, kHall, 5, 0, ""); }, 0,
       nullptr, {{"id", "1000001"}, {"channelno", "1"}, {"direct", "3"}, {"stepX", "5"}, {"stop", "0"}}},
      {"ptz", "PtzCameraOperation", Peer::Dms, "cuCameraOperation",
       [](Sweep& s) { return s.ptz->PtzCameraOperation(1, kHall, 5, 0, ""); }},
      {"ptz", "PtzSit", Peer::Dms, "cuSit", [](Sweep& s) { return s.ptz->PtzSit(kHall, 10, 20, 3, 0, ""); }},
      {"ptz", "PtzLockCamera", Peer::Dms, "cuPtzArrange", [](Sweep& s) { return s.ptz->PtzLockCamera(kHall, 3, 1); }},
      {"ptz", "PtzOpenOper19", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzOpenOper19(kHall, 1); }},
      {"ptz", "PtzOpenOper20", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzOpenOper20(kHall, 1); }},
      {"ptz", "PtzOpenOper21", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzOpenOper21(kHall, 0); }},
      {"ptz", "QueryPtzPoint", Peer::Cms, "cuQueryPoint", [](Sweep& s) { return s.ptz->QueryPtzPoint(kHall); }},
      {"ptz", "QueryPtzPointEx", Peer::Cms, "cuQueryPointEx", [](Sweep& s) { return s.ptz->QueryPtzPointEx(kHall); }},
      {"ptz", "QueryTimePtzPoint", Peer::Cms, "queryPointTime",
       [](Sweep& s) { return s.ptz->QueryTimePtzPoint(kHall); }, 0, nullptr,
       {{"devid", "1000001"}, {"channelno", "1"}, {"cameraid", "1000001$1"}}},
      {"ptz", "PtzPrePointOper", Peer::Dms, "cuPrePoint",
       [](Sweep& s) { return s.ptz->PtzPrePointOper(1, kHall, 2, "door"); }},
      {"ptz", "SetPtzTimeTask", Peer::Dms, "cuSetPtzCfg", [kTask](Sweep& s) { return s.ptz->SetPtzTimeTask(kHall, kTask); }},
      {"ptz", "QueryPtzTimeTask", Peer::Dms, "cuGetPtzCfg", [](Sweep& s) { return s.ptz->QueryPtzTimeTask(kHall); }},
      {"ptz", "PtzTimePrePointOper", Peer::Dms, "cuPrePoint",
       [](Sweep& s) { return s.ptz->PtzTimePrePointOper(1, kHall, 2, "08:00", "18:00", "door"); }},
      {"ptz", "SetPrePointTime", Peer::Dms, "cuPrePoint",
       [](Sweep& s) { return s.ptz->SetPrePointTime(kHall, 2, "door", "08:00", "18:00"); }},
      {"ptz", "QueryPtzCruise", Peer::Cms, "cuLoadCruise", [](Sweep& s) { return s.ptz->QueryPtzCruise(kHall, -1); }},
      {"ptz", "SavePtzCruise", Peer::Cms, "cuSaveCruise",
       [kCruise](Sweep& s) { return s.ptz->SavePtzCruise(kHall, kCruise, static_cast<uint32_t>(std::strlen(kCruise))); }},
      {"ptz", "SavePtzCruiseEx", Peer::Dms, "cuSaveCruise",
       [kCruise](Sweep& s) {
         return s.ptz->SavePtzCruiseEx(kHall, kCruise, static_cast<uint32_t>(std::strlen(kCruise)));
       }},
      {"ptz", "PtzDirection35", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzDirection35(kHall, 5, 1); }},
      {"ptz", "PtzDirectionStep", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzDirectionStep(2, kHall, 5); }},
      {"ptz", "PtzCtrlOut", Peer::Dms, "cuControlOut", [](Sweep& s) { return s.ptz->PtzCtrlOut(kGateAlarmOut, 1, 0, 1); }},
      {"ptz", "PtzCtrlOutByDevice", Peer::Dms, "cuControlOut",
       [](Sweep& s) { return s.ptz->PtzCtrlOutByDevice(kNvr, 1, 1); }},
      {"ptz", "QueryPtzStatus", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryPtzStatus(kHall); }, 0,
       "QueryDevPTZStatusInfo"},
      {"ptz", "QueryAlarmIn", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryAlarmIn(kGateAlarmIn, 0); }, 0,
       "QueryAlarmInEnableStatus"},
      {"ptz", "SetAlarmInEnable", Peer::Dms, "cuOption",
       [](Sweep& s) { return s.ptz->SetAlarmInEnable(kGateAlarmIn, 1, 0); }, 0, nullptr},
      {"ptz", "QueryPtzSitInfo", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryPtzSitInfo(kHall); }, 0,
       "PTZLocationInfo"},
      {"ptz", "QueryNVRChnlStatusInfo", Peer::Dms, "cuOption",
       [](Sweep& s) { return s.ptz->QueryNVRChnlStatusInfo(kNvr); }, 0, "QueryAlarmIPCStatus"},
      {"ptz", "SubscribePtzSitInfo", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->SubscribePtzSitInfo(kHall, 1); },
       0, "SubPtzAlarmInfo"},
      {"ptz", "FocusControl", Peer::Dms, "focuseControl", [](Sweep& s) { return s.ptz->FocusControl(kHall, 1, 1.5f, 0.5f); }},
      {"ptz", "QueryFocusControlStatus", Peer::Dms, "getFocuseControlValue",
       [](Sweep& s) { return s.ptz->QueryFocusControlStatus(kHall); }},
      {"ptz", "QueryChannelViewInfo", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryChannelViewInfo(kHall); },
       0, "ChnViewInfoSet"},
      {"ptz", "QueryDeviceViewInfo", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryDeviceViewInfo(kNvr); }, 0,
       "DevViewInfoRequest"},
      {"ptz", "SetChannelViewInfo", Peer::Dms, "cuOption",
       [](Sweep& s) { return s.ptz->SetChannelViewInfo(kHall, 90); }, 0, "ChnViewInfoSet"},
      {"ptz", "QueryLotPoints", Peer::Cms, "cuQueryLogPoints", [](Sweep& s) { return s.ptz->QueryLotPoints("north", 5); }},
      {"ptz", "QueryAlarmOut", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryAlarmOut(kGateAlarmOut, 0); }, 0,
       "QueryAlarmOutEnableStatus"},
      {"ptz", "QueryDeviceClusterStatus", Peer::Dms, "cuOption",
       [](Sweep& s) { return s.ptz->QueryDeviceClusterStatus(kNvr); }, 0, "QueryClusterState"},
      {"ptz", "SetFishEyeInfo", Peer::Dms, "generalJsonTransport",
       [](Sweep& s) { return s.ptz->SetFishEyeInfo(kNvr, 1, 2, 3); }},
      {"ptz", "FishEyeControl", Peer::Dms, "generalJsonTransport",
       [](Sweep& s) { return s.ptz->FishEyeControl(kNvr, 1, 2, 3, 4); }},
      {"ptz", "SendGeneralJsonToDms", Peer::Dms, "generalJsonTransport",
       [](Sweep& s) { return s.ptz->SendGeneralJsonToDms(R"({"method":"dms.Echo","params":{"a":1}})", kNvr); }},
  };
}

std::vector<Row> AlarmRows() {
  static const AlarmQueryCondition kCount = Condition(kHall);
  static const char kScheme[] = "<Scheme><Rule a=\"1\"/></Scheme>";
  return {
      {"alarm", "GetSchemeList", Peer::Cms, "cuGetSchemeList", [](Sweep& s) { return s.alarm->GetSchemeList(1); }, 0,
       nullptr, {{"Param", "1"}}},
      {"alarm", "GetSchemeFile", Peer::Cms, "cuGetSchemeInfo", [](Sweep& s) { return s.alarm->GetSchemeFile(1); }, 0,
       nullptr, {{"id", "1"}}},
      {"alarm", "DelSchemeFile", Peer::Cms, "deleteSchemeInfo", [](Sweep& s) { return s.alarm->DelSchemeFile(2, 0); }, 0,
       nullptr, {{"id", "2"}, {"Param", "0"}}},
      {"alarm", "SaveSchemeFile", Peer::Cms, "saveSchemeFile",
       [](Sweep& s) {
         return s.alarm->SaveSchemeFile(3, "night", 0, 10, "night watch", kScheme, sizeof kScheme - 1, true);
       }},
      {"alarm", "GetTimeTemplate", Peer::Cms, "datetimeTempQuery", [](Sweep& s) { return s.alarm->GetTimeTemplate(0); }},
      {"alarm", "GetShowLevelAlarmType", Peer::Cms, "cuOption",
       [](Sweep& s) { return s.alarm->GetShowLevelAlarmType(); }},
      {"alarm", "GetCustomAlarmType", Peer::Cms, "cuOption", [](Sweep& s) { return s.alarm->GetCustomAlarmType(); }},
      {"alarm", "GetSystemAlarmType", Peer::Cms, "cuOption", [](Sweep& s) { return s.alarm->GetSystemAlarmType(); }},
      {"alarm", "SetAlarmEnable", Peer::Ads, "SetAlarmEnable",
       [](Sweep& s) {
         static const char kXml[] = "<AlarmEnable><AlarmPeriod begin=\"00:00:00\" end=\"23:59:59\"/></AlarmEnable>";
         return s.alarm->SetAlarmEnable(kXml, sizeof kXml - 1);
       }},
      {"alarm", "SetAlarmAcceptCapacity", Peer::Ads, "cuOption",
       [](Sweep& s) { return s.alarm->SetAlarmAcceptCapacity(3); }, 0, "AlarmCapacity"},
      {"alarm", "QueryAlarmCount", Peer::Ads, "cuQueryAlarmCount",
       [](Sweep& s) { return s.alarm->QueryAlarmCount(&kCount, 0, nullptr); }},
      {"alarm", "QueryAlarm", Peer::Ads, "cuQueryAlarm", [](Sweep& s) { return s.alarm->QueryAlarm(&kCount, 0, 20, nullptr); }},
      {"alarm", "QueryZhAlarm", Peer::Ads, "cuOption", [](Sweep& s) { return s.alarm->QueryZhAlarm(&kCount, 2702, 0, 0, 20); },
       0, "QueryZhAlarm"},
      {"alarm", "QueryDoorInAndOut", Peer::Ads, "QueryDoorInAndOut",
       [](Sweep& s) { return s.alarm->QueryDoorInAndOut("001", kBegin, kBegin + 3600); }},
      {"alarm", "NotifySchemeInvalidate", Peer::Ads, "NotifyAlarmSchemeChange",
       [](Sweep& s) { return s.alarm->NotifySchemeInvalidate(3, 7); }},
      {"alarm", "ConfirmAlarm", Peer::Ads, "cuAlarmUpdate",
       [](Sweep& s) {
         static AlarmConfirmRecord record;
         BoundedCopy(record.deviceId, "1000001");
         record.channelNo = 1;
         record.alarmType = 5;
         BoundedCopy(record.alarmId, "A77");
         return s.alarm->ConfirmAlarm(&record);
       }},
      {"alarm", "ExtractFacePic", Peer::Dms, "CU_DetectFace",
       [](Sweep& s) { return s.alarm->ExtractFacePic(kHall, 9, kPicture, sizeof kPicture, 640, 480); }},
      {"alarm", "QueryFaceCount", Peer::Dms, "CU_StartFindFace",
       [](Sweep& s) { return s.alarm->QueryFaceCount(kHall, 9, kPicture, sizeof kPicture); }},
      {"alarm", "QueryFaceData", Peer::Dms, "CU_DoFindFace", [](Sweep& s) { return s.alarm->QueryFaceData(kHall, 1, 0, 3); }},
      {"alarm", "OperateFaceLib", Peer::Dms, "CUFaceRecongnitionReg",
       [](Sweep& s) { return s.alarm->OperateFaceLib(kHall, 9, 1, kPicture, sizeof kPicture); }},
      {"alarm", "StopFaceQuery", Peer::Dms, "CU_StopFindFace", [](Sweep& s) { return s.alarm->StopFaceQuery(kHall, 1); }},
      {"alarm", "QueryIvsfAlarmCount", Peer::Dms, "CU_StartFindIvsfAlarm",
       [](Sweep& s) { return s.alarm->QueryIvsfAlarmCount(kHall, 9, kBegin, kBegin + 60, "gate", 1); }},
      {"alarm", "QueryIvsfAlarmData", Peer::Dms, "CU_DoFindIvsfAlarm",
       [](Sweep& s) { return s.alarm->QueryIvsfAlarmData(kHall, 1, 0, 3); }},
      {"alarm", "StopIvsfAlarmQuery", Peer::Dms, "CU_StopFindIvsfAlarm",
       [](Sweep& s) { return s.alarm->StopIvsfAlarmQuery(kHall, 1); }},
      {"alarm", "GetIvsfAlarmPic", Peer::Dms, "CU_GetIvsfAlarmPic",
       [](Sweep& s) { return s.alarm->GetIvsfAlarmPic(kHall, 9, kPicture, sizeof kPicture); }},
      {"alarm", "ClientAlarmToServer", Peer::Ads, "CU_ClientAlarm",
       [](Sweep& s) { return s.alarm->ClientAlarmToServer(kHall, 5, 1, kBegin, "smoke"); }},
      {"alarm", "RequestAlarm", Peer::Dms, "cuAlarm",
       [](Sweep& s) {
         static RequestAlarmRecord record;
         record.channelNo = 1;
         BoundedCopy(record.requestChannelId, kHall);
         BoundedCopy(record.deviceId, "1000001");
         record.alarmType = 5;
         return s.alarm->RequestAlarm(&record);
       }},
      {"alarm", "TransferAlarm", Peer::Ads, "cuTransferAlarm",
       [](Sweep& s) {
         static TransferAlarmRecord record;
         BoundedCopy(record.cameraId, kHall);
         record.alarmType = 5;
         return s.alarm->TransferAlarm(&record);
       }},
      {"alarm", "SetAlarmPicPath", Peer::Ads, "cuOption",
       [](Sweep& s) { return s.alarm->SetAlarmPicPath("A77", "/pics/a77.jpg"); }, 0, "UpdateAlarmPicPath"},
      {"alarm", "QueryAllUserExtInfo", Peer::Ads, "allUserExtInfo",
       [](Sweep& s) { return s.alarm->QueryAllUserExtInfo(); }},
      {"alarm", "SendAppAlarm", Peer::Ads, "AppAlarm", [](Sweep& s) { return s.alarm->SendAppAlarm("{\"a\":1}"); }},
  };
}

std::vector<Row> PlaybackRows() {
  return {
      {"playback", "QueryRecord", Peer::Cms, "cuQueryRecord",
       [](Sweep& s) { return s.playback->QueryRecord(kHall, 1, 0, kBegin, kBegin + 3600, 1, 0, nullptr, 0, nullptr); }},
      {"playback", "QueryDateHasRecord", Peer::Cms, "cuGetRecordStatus",
       [](Sweep& s) { return s.playback->QueryDateHasRecord(kHall, 1, 0, kBegin, 0); }},
      {"playback", "StartPlaybackByTimeRequest", Peer::Media, "PLAY",
       [](Sweep& s) {
         PlaybackByTimeRequest r;
         BoundedCopy(r.cameraId, kHall);
         r.recordSource = 1;
         r.beginTime = kBegin;
         r.endTime = kBegin + 60;
         r.playMode = 1;
         r.mediaCallback = &OnMedia;
         r.right = 1;
         r.transMode = 1;
         s.playbackSession = s.playback->StartPlaybackByTimeRequest(&r);
         return s.playbackSession;
       }},
      {"playback", "PausePlayback", Peer::Media, "PAUSE",
       [](Sweep& s) { return s.playback->PausePlayback(s.playbackSession, 1); }},
      {"playback", "ResumePlayback", Peer::Media, "PLAY",
       [](Sweep& s) { return s.playback->ResumePlayback(s.playbackSession, 1.0f, 1); }},
      {"playback", "SeekPlayback", Peer::Media, "PLAY",
       [](Sweep& s) { return s.playback->SeekPlayback(s.playbackSession, kBegin + 10, kBegin + 60); }},
      {"playback", "SetSpeedPlayback", Peer::Media, "PLAY",
       [](Sweep& s) { return s.playback->SetSpeedPlayback(s.playbackSession, 2.0f, 1); }},
      {"playback", "OptionPlayback", Peer::Media, "OPTIONS",
       [](Sweep& s) { return s.playback->OptionPlayback(s.playbackSession); }},
      {"playback", "StopPlayback", Peer::Cms, "cuStopPlayBack",
       [](Sweep& s) { return s.playback->StopPlayback(s.playbackSession); }},
      {"playback", "StartPlaybackByFileRequest", Peer::Media, "PLAY",
       [](Sweep& s) {
         static PlaybackFileInfo file;
         InitPlaybackParam(&file);
         BoundedCopy(file.fileName, "rec0001.vsav");
         file.beginTime = kBegin;
         file.endTime = kBegin + 60;
         PlaybackByFileRequest r;
         BoundedCopy(r.cameraId, kHall);
         r.fileInfo = &file;
         r.mediaCallback = &OnMedia;
         r.right = 1;
         r.transMode = 1;
         return s.playback->StartPlaybackByFileRequest(&r);
       }},
      {"playback", "StartPlaybackByFileEx", Peer::Media, "SETUP",
       [](Sweep& s) {
         PlaybackFileInfoEx file;
         file.recordSource = 1;
         file.playMode = 1;
         BoundedCopy(file.fileName, "rec0001.vsav");
         BoundedCopy(file.destAddr, "127.0.0.1");
         file.destPort = 5004;
         file.destKind = 1;
         return s.playback->StartPlaybackByFileEx(kHall, &file);
       }},
      {"playback", "StartPlaybackByTimeEx", Peer::Media, "SETUP",
       [](Sweep& s) {
         // The track is the URL's suffix of a destination request.
         return s.playback->StartPlaybackByTimeEx(kHall, 1, kBegin, kBegin + 60, 1, "127.0.0.1", 5006, "&trackID=701",
                                                  0, 1, 1.0f, "");
       }},
      {"playback", "QueryAlarmRecord", Peer::Cms, "queryRecordByAlarmInfo",
       [](Sweep& s) { return s.playback->QueryAlarmRecord("A77"); }},
      {"playback", "QueryTagInfo", Peer::Cms, "queryRecordTag",
       [](Sweep& s) { return s.playback->QueryTagInfo(kHall, kBegin, kBegin + 3600, 1, 0, ""); }},
      {"playback", "OperatorTagInfo", Peer::Cms, "operateRecordTag",
       [](Sweep& s) {
         static RecordTagInfo tag;
         BoundedCopy(tag.cameraId, kHall);
         tag.tagTime = kBegin;
         BoundedCopy(tag.subject, "door");
         return s.playback->OperatorTagInfo(&tag, 1);
       }},
      {"playback", "QueryFirstRecord", Peer::Cms, "cuOption", [](Sweep& s) { return s.playback->QueryFirstRecord(kHall); }},
      {"playback", "DeleteRecord", Peer::Cms, "cuDeleteRecord",
       [](Sweep& s) { return s.playback->DeleteRecord(1, "disk1", 7, "rec0001.vsav"); }},
      {"playback", "GetPbByTimeUrl", Peer::Cms, "cuStartTimePlayback",
       [](Sweep& s) { return s.playback->GetPbByTimeUrl(kHall, 1, kBegin, kBegin + 60, 1); }},
      {"playback", "ClosePbByTimeUrl", Peer::Cms, "cuStopPlayBack", [](Sweep& s) { return s.playback->ClosePbByTimeUrl(1); }},
  };
}

std::vector<Row> TalkRows() {
  return {
      {"talk", "StartTalk", Peer::Media, "PLAY",
       [](Sweep& s) {
         s.talkSession = s.talk->StartTalk(kHall, 1, 0, 16, 8000, 1, &OnMedia, nullptr, 0, 0);
         return s.talkSession;
       }},
      {"talk", "PauseTalk", Peer::Media, "PAUSE", [](Sweep& s) { return s.talk->PauseTalk(s.talkSession); }},
      {"talk", "ResumeTalk", Peer::Media, "PLAY", [](Sweep& s) { return s.talk->ResumeTalk(s.talkSession); }},
      {"talk", "StopTalk", Peer::Cms, "cuStopTalk", [](Sweep& s) { return s.talk->StopTalk(kHall, 1, s.talkSession); }},
      {"talk", "SaveTalkFileInfo", Peer::Cms, "cuSaveTalkeRecord",
       [](Sweep& s) {
         static TalkRecordInfo record;
         record.chnlId = kHall;
         record.fileName = "talk1.wav";
         record.recStartTime = kBegin;
         record.recEndTime = kBegin + 30;
         return s.talk->SaveTalkFileInfo(&record);
       }},
      {"talk", "QueryTalkFileInfo", Peer::Cms, "cuQueryTalkRecord",
       [](Sweep& s) { return s.talk->QueryTalkFileInfo(kBegin, kBegin + 3600, kHall, ""); }},
      {"talk", "StartBroadcast", Peer::Media, "PLAY",
       [](Sweep& s) {
         s.broadcastSession =
             s.talk->StartBroadcast(R"({"method":"cu.talk.broadcast.start","params":{"Devs":1}})", &OnMedia, nullptr);
         return s.broadcastSession;
       }},
      {"talk", "StopBroadcast", Peer::Cms, "generalJsonTransport",
       [](Sweep& s) {
         return s.talk->StopBroadcast(
             R"({"method":"cu.talk.broadcast.stop","params":{"TalkDevList":[{"DevId":"1000001","ChannelId":1}]}})",
             s.broadcastSession);
       }},
  };
}

std::vector<Row> CentralFacadeRows() {
  return {
      {"serverinfo", "QueryServerList", Peer::Cms, "GetServersStatus",
       [](Sweep& s) { return s.serverInfo->QueryServerList("100", 2); }, 0, nullptr,
       {{"domainID", "100"}, {"level", "2"}}},
      {"serverinfo", "QuerySSInfo", Peer::Cms, "GetServerDesc",
       [](Sweep& s) { return s.serverInfo->QuerySSInfo("100", "1001"); }, 0, nullptr,
       {{"domainID", "100"}, {"serverCode", "1001"}, {"serverType", "1"}}},
      {"serverinfo", "RestartServer", Peer::Cms, "RestartServer",
       [](Sweep& s) { return s.serverInfo->RestartServer("100", "4001", 4); }, 0, nullptr,
       {{"domainID", "100"}, {"serverCode", "4001"}, {"serverType", "4"}}},
      {"extra", "StartRecord", Peer::Cms, "cuStartRecord", [](Sweep& s) { return s.extra->StartRecord(kHall, 3); }, 0,
       nullptr, {{"devid", "1000001"}, {"channelno", "1"}, {"streamtype", "2"}, {"recTime", "43200"}}},
      {"extra", "StopRecord", Peer::Cms, "cuStopRecord", [](Sweep& s) { return s.extra->StopRecord(kHall, 2); }, 0,
       nullptr, {{"devid", "1000001"}, {"channelno", "1"}, {"streamType", "2"}}},
  };
}

TEST_F(Sweep, EveryFacadeOperationReachesItsPeerAndHearsItsAnswer) {
  std::vector<Row> rows;
  for (auto part : {PtzRows(), AlarmRows(), PlaybackRows(), TalkRows(), CentralFacadeRows()}) {
    rows.insert(rows.end(), part.begin(), part.end());
  }

  // Every row of the tables has a row here, and no row here names an
  // operation the tables do not have.
  std::set<std::string> swept;
  for (const Row& row : rows) swept.insert(std::string(row.facade) + "." + row.name);
  const std::set<std::string> defined = DefRows();
  for (const std::string& name : defined) EXPECT_TRUE(swept.count(name)) << "not swept: " << name;
  for (const std::string& name : swept) EXPECT_TRUE(defined.count(name)) << "no such operation: " << name;

  int driven = 0, answeredByPeer = 0, answered50 = 0, checkedAtPeer = 0;
  for (Row& row : rows) {
    SCOPED_TRACE(std::string(row.facade) + "." + row.name);
    const size_t before = Lines(row.peer, row.operation).size();
    const int32_t seq = row.call(*this);
    ASSERT_GT(seq, 0) << "posted nothing";
    ++driven;
    const std::optional<Answers::Answer> answer = answers_.WaitFor(seq);
    EXPECT_TRUE(answer) << "no answer; the peer's journal: " << ::testing::PrintToString(Lines(row.peer, row.operation));
    if (!answer) continue;
    if (answer->result == kNotServed) ++answered50;
    EXPECT_NE(kNotServed, answer->result) << "the type is not served";
    EXPECT_EQ(row.answer, answer->result);
    const bool seen = (row.peer == Peer::Media ? media_->waitFor([&] {
      return Lines(row.peer, row.operation).size() > before;
    }) : cms_->waitFor([&] { return Lines(row.peer, row.operation).size() > before; }));
    EXPECT_TRUE(seen) << PeerName(row.peer) << " never journaled " << row.operation;
    if (seen && row.command != nullptr) {
      EXPECT_EQ(row.command, FormField(Lines(row.peer, row.operation).back(), "command"));
    }
    bool fieldsMatch = true;
    for (const auto& [key, value] : row.fields) {
      const std::string got = seen ? FormField(Lines(row.peer, row.operation).back(), key) : "";
      EXPECT_EQ(value, got) << "the peer got another " << key;
      fieldsMatch = fieldsMatch && value == got;
    }
    if (!row.fields.empty() && fieldsMatch) ++checkedAtPeer;
    if (seen && row.peer != Peer::Media && row.answer == 0) {
      EXPECT_EQ("200", AnsweredStatus(Lines(row.peer, row.operation).back())) << "a refusal answered as success";
    }
    if (seen && answer->result == row.answer) ++answeredByPeer;
  }
  std::printf("[ sweep    ] operations driven %d, checked at the peer %d, answered by the peer %d, answered 50 %d\n",
              driven, checkedAtPeer, answeredByPeer, answered50);
  EXPECT_EQ(driven, answeredByPeer);
}

// ---- The central client's family types ---------------------------------------------------------

// Posts a typed request through the entity as every facade posts one: a
// fresh sequence, kind request, the central module as target and the
// callback module as sender, so the answer reaches the family's callbacks.
class CentralPoster : public VPSDKFuncBaseImp {
 public:
  explicit CentralPoster(VPSDKEntityImpl* entity) : VPSDKFuncBaseImp(0, entity) {}
  int32_t Post(VPSDKMessage* msg) { return Send(msg, m_pSdkEntity->GetCMSClientMdl()); }
};

using Fields = std::map<std::string, std::string>;

// One type the central client serves: the caller's fill, the fields the
// platform must get for it, the answer, and what the caller's body kept
// next to what the platform answered (the same text when the row is right).
struct CentralRow {
  const char* name;
  int32_t type;
  const char* operation;
  std::function<void(VPSDKCBMessage&)> fill;
  Fields fields;
  int32_t answer = 0;
  std::function<std::string(VPSDKCBMessage&)> kept;       // null: the answer alone
  std::function<std::string(const std::string&)> fromPeer;  // the peer's answer, in the kept form
};

template <class Body>
std::function<void(VPSDKCBMessage&)> Filling(std::function<void(Body&)> fill) {
  return [fill](VPSDKCBMessage& b) { fill(static_cast<Body&>(b)); };
}
template <class Body>
std::function<std::string(VPSDKCBMessage&)> Keeping(std::function<std::string(Body&)> keep) {
  return [keep](VPSDKCBMessage& b) { return keep(static_cast<Body&>(b)); };
}
std::string Whole(const std::string& answer) { return answer; }

// A server's figures as the caller's body kept them, and as the peer wrote
// them in the one server's element of its answer.
std::string Figures(const QueryServerInfoBaseMsg& b) {
  return std::to_string(b.m_status) + " " + b.m_version + " " + std::to_string(b.m_cpu);
}
std::string PeerFigures(const std::string& a) {
  const std::string server = ElementOf(a, "Server");
  return ElementOf(server, "status") + " " + ElementOf(server, "version") + " " + ElementOf(server, "cpu");
}

// The picture record, the user's own password and the customer query.
std::vector<CentralRow> ExtraRows() {
  return {
      {"SaveUploadPictureInfo", VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO, "UploadPicture",
       Filling<SaveUploadPictureInfoMsg>([](SaveUploadPictureInfoMsg& b) {
         BoundedCopy(b.m_text1, kHall);
         b.m_value = 1797206400;
         BoundedCopy(b.m_text2, "door forced");
         BoundedCopy(b.m_text5, "http://pics/9.jpg");
       }),
       {{"deviceId", "1000001"}, {"chn_seq", "1"}, {"chnName", "Hall 1"}, {"operateReason", "door forced"},
        {"picUrl", "http://pics/9.jpg"}, {"operateTime", "1797206400"}},
       0, Keeping<SaveUploadPictureInfoMsg>([](SaveUploadPictureInfoMsg& b) { return std::string(b.m_dbId); }),
       [](const std::string& a) { return a.substr(a.find('=') + 1); }},
      {"UserClientChangePsw", VPSDK_CMD_USER_CLIENT_CHANGE_PSW, "CU_UserPwdUpdate",
       Filling<UserClientChangePswMsg>([](UserClientChangePswMsg& b) {
         BoundedCopy(b.m_first, kPassword);
         BoundedCopy(b.m_second, kPassword);
       }),
       {{"oldPwd", "***"}, {"newPwd", "***"}}},
      {"ChnAlarmTypeQuery", VPSDK_CMD_CHN_ALARM_TYPE_QUERY, "CU_ChnAlarmTypeQuery", nullptr, {}, 0,
       Keeping<ChnAlarmTypeQueryMsg>([](ChnAlarmTypeQueryMsg& b) { return b.m_reply; }), Whole},
      {"VideoAlarmHost", VPSDK_CMD_VIDEO_ALARM_HOST, "CU_QueryVideoAlarmDevice",
       Filling<VideoAlarmHostMsg>([](VideoAlarmHostMsg& b) {
         BoundedCopy(b.m_recordId, "H-2");
         BoundedCopy(b.m_deviceId, "1000001");
       }),
       {{"id", "H-2"}, {"deviceId", "1000001"}}, 0,
       Keeping<VideoAlarmHostMsg>([](VideoAlarmHostMsg& b) { return b.m_reply; }), Whole},
      {"DefendCustomerInfo", VPSDK_CMD_DEFEND_CUSTOMER_INFO, "CU_QueryDefendCustomer",
       Filling<DefendCustomerInfoMsg>([](DefendCustomerInfoMsg& b) {
         b.m_query.flag = 2;
         BoundedCopy(b.m_query.orgCode, "001");
         b.m_query.endIndex = 1;
       }),
       {{"defendFlag", "2"}, {"orgCode", "001"}, {"beginIndex", "0"}, {"endIndex", "1"}}, 0,
       Keeping<DefendCustomerInfoMsg>([](DefendCustomerInfoMsg& b) { return b.m_reply; }), Whole},
      {"OnlineCustomerInfo", VPSDK_CMD_ONLINE_CUSTOMER_INFO, "CU_QueryOnlineCustomer",
       Filling<OnlineCustomerInfoMsg>([](OnlineCustomerInfoMsg& b) {
         b.m_query.flag = 1;
         BoundedCopy(b.m_query.customerCode, "C-100");
         b.m_query.customerType = 3;
       }),
       {{"onlinFlag", "1"}, {"customerCode", "C-100"}, {"customerType", "3"}}, 0,
       Keeping<OnlineCustomerInfoMsg>([](OnlineCustomerInfoMsg& b) { return b.m_reply; }), Whole},
      {"CustomerInfoEx", VPSDK_CMD_CUSTOMER_INFO_EX, "CU_QueryCustomer",
       Filling<CustomerInfoMsgEx>([](CustomerInfoMsgEx& b) { BoundedCopy(b.m_customerId, "C-200"); }),
       {{"customerCode", "C-200"}, {"id", "-1"}}, 0,
       Keeping<CustomerInfoMsgEx>([](CustomerInfoMsgEx& b) { return b.m_reply1; }), Whole},
  };
}

constexpr const char* kRelation = "<R d=\"1000001\" a=\"A1\"/>";

// The general JSON methods: the caller's values arrive as the method's
// parameters, and the body keeps the document the platform answered.
std::vector<CentralRow> JsonRows() {
  const auto kept = Keeping<GeneralJsonTransportMsg>([](GeneralJsonTransportMsg& b) { return CompactJson(b.m_jsonResp); });
  const auto fromPeer = [](const std::string& a) {
    Json::Value doc;
    return ParseJsonObject(a, &doc) ? CompactJson(doc) : std::string();
  };
  return {
      {"GetOwnLineInfo", VPSDK_CMD_GET_OWN_LINE_INFO, "generalJsonTransport", nullptr,
       {{"method", "user.QueryLineInfo"}}, 0, kept, fromPeer},
      {"GetBusSchedule", VPSDK_CMD_GET_BUS_SCHEDULE, "generalJsonTransport",
       Filling<GetBusScheduleMsg>([](GetBusScheduleMsg& b) {
         b.m_beginTime = "05:30";
         b.m_endTime = "23:00";
         b.m_lineIds = {31};
       }),
       {{"method", "user.QueryLinePlan"}, {"params.beginTime", "05:30"}, {"params.EndTime", "23:00"}}, 0, kept,
       fromPeer},
      {"GetLastStations", VPSDK_CMD_GET_LAST_STATIONS, "generalJsonTransport",
       Filling<GetLastStationsMsg>([](GetLastStationsMsg& b) { b.m_lineId = 31; }),
       {{"method", "user.QueryImportSiteInfo"}}, 0, kept, fromPeer},
      {"OnlineUsersByRole", VPSDK_CMD_ONLINE_USERS_BY_ROLE, "generalJsonTransport", nullptr,
       {{"method", "user.getOnlineRoleUsers"}}, 0, kept, fromPeer},
      {"WriteCaseInfo", VPSDK_CMD_WRITE_CASE_INFO, "generalJsonTransport",
       Filling<WriteCaseInfoMsg>([](WriteCaseInfoMsg& b) {
         BoundedCopy(b.m_caseObject, "hall");
         BoundedCopy(b.m_caseName, "break-in");
         BoundedCopy(b.m_caseTime, "2026-12-15 10:00:00");
       }),
       {{"method", "client.addCaseInfo"}, {"params.CaseObject", "hall"}, {"params.CaseName", "break-in"},
        {"params.CaseTime", "2026-12-15 10:00:00"}},
       0, kept, fromPeer},
      {"Get110OnlineUserRole", VPSDK_CMD_GET110_ONLINE_USER_ROLE, "generalJsonTransport", nullptr,
       {{"method", "user.get110OnlineRoleUsers"}}, 0, kept, fromPeer},
      {"GetAllUsers", VPSDK_CMD_GET_ALL_USERS, "generalJsonTransport", nullptr, {{"method", "user.getAllUsers"}}, 0,
       kept, fromPeer},
      {"UploadLogofOnduty", VPSDK_CMD_UPLOAD_LOGOF_ONDUTY, "generalJsonTransport",
       Filling<UploadLogofOndutyMsg>([](UploadLogofOndutyMsg& b) {
         BoundedCopy(b.m_dbId, "D-4");
         BoundedCopy(b.m_log, "gate checked");
       }),
       {{"method", "user.uploadLogofOnduty"}, {"params.DBID", "D-4"}, {"params.Log", "gate checked"}}, 0, kept,
       fromPeer},
      {"QueryUserDutyLoginInfo", VPSDK_CMD_QUERY_USER_DUTY_LOGIN_INFO, "generalJsonTransport", nullptr,
       {{"method", "user.queryLogOfUserOnDuty"}}, 0, kept, fromPeer},
      {"QuerryLogInofOnduty", VPSDK_CMD_QUERRY_LOG_INOF_ONDUTY, "generalJsonTransport", nullptr,
       {{"method", "user.querryLogofOnduty"}}, 0, kept, fromPeer},
      {"UploadSensitiveRec", VPSDK_CMD_UPLOAD_SENSITIVE_REC, "generalJsonTransport",
       Filling<UploadSensitiveRecMsg>([](UploadSensitiveRecMsg& b) {
         BoundedCopy(b.m_regionName, "yard");
         BoundedCopy(b.m_companyName, "acme");
       }),
       {{"method", "user.uploadSensitiveRec"}, {"params.RegionName", "yard"}, {"params.CompanyName", "acme"}}, 0, kept,
       fromPeer},
      {"QuerrySensitiveRec", VPSDK_CMD_QUERRY_SENSITIVE_REC, "generalJsonTransport", nullptr,
       {{"method", "user.querrySensitiveRec"}}, 0, kept, fromPeer},
  };
}

std::vector<CentralRow> CentralRows() {
  const auto areaReply = Keeping<AskForAreaInfoMsg>([](AskForAreaInfoMsg& b) { return std::string(b.m_reply.block.c_str()); });
  return {
      {"AskForAreaInfo", VPSDK_CMD_ASK_FOR_AREA_INFO, "cuLoadAreaInfo", nullptr, {{"type", "0"}, {"AreaReqType", "0"}},
       0, areaReply, SizedXml},
      {"AddArea", VPSDK_CMD_ADD_AREA, "cuSaveAreaInfo",
       Filling<AddAreaMsg>([](AddAreaMsg& b) {
         b.m_areaType = 3;
         BoundedCopy(b.m_areaName, "gate lane");
         BoundedCopy(b.m_areaAttribute, "L");
         b.m_areaValues[0] = 30;
         b.m_areaValues[1] = 2;
         b.m_points.Assign("5,5;6,6", 7);
       }),
       {{"type", "3"}, {"id", ""}, {"name", "gate lane"}, {"attribute", "L"}, {"speed", "30"}, {"carLimit", "2"},
        {"count", "7"}, {"data", "5,5;6,6"}},
       0, Keeping<AddAreaMsg>([](AddAreaMsg& b) { return std::string(b.m_areaId.c_str()); }),
       [](const std::string& a) { return ElementOf(a, "id"); }},
      {"ModArea", VPSDK_CMD_MOD_AREA, "cuSaveAreaInfo",
       Filling<ModAreaMsg>([](ModAreaMsg& b) {
         b.m_areaId = "A1";
         b.m_areaType = 1;
         BoundedCopy(b.m_areaName, "yard west");
       }),
       {{"id", "A1"}, {"type", "1"}, {"name", "yard west"}, {"count", "0"}}},
      {"AskForAreaPoints", VPSDK_CMD_ASK_FOR_AREA_POINTS, "cuGetAreaPoints",
       Filling<AskForAreaPointsMsg>([](AskForAreaPointsMsg& b) { b.m_areaId = "A1"; }), {{"id", "A1"}}, 0,
       Keeping<AskForAreaPointsMsg>([](AskForAreaPointsMsg& b) { return std::string(b.m_reply.block.c_str()); }),
       SizedXml},
      {"UploadRelation", VPSDK_CMD_UPLOAD_RELATION, "cuModifyDevAreaInfos",
       Filling<UploadRelationMsg>([](UploadRelationMsg& b) { b.m_reply.block.Assign(kRelation, static_cast<int32_t>(std::strlen(kRelation))); }),
       {{"count", std::to_string(std::strlen(kRelation))}, {"data", kRelation}}},
      {"AskForDevAreaRelation", VPSDK_CMD_ASK_FOR_DEV_AREA_RELATION, "cuGetDeviceAreaRelation", nullptr, {}, 0,
       areaReply, SizedXml},
      {"DelArea", VPSDK_CMD_DEL_AREA, "cuDeleteAreaInfo",
       Filling<DelAreaMsg>([](DelAreaMsg& b) { b.m_areaId = "A1"; }), {{"id", "A1$"}}},
      {"AskForAreaRights", VPSDK_CMD_ASK_FOR_AREA_RIGHTS, "cuLoadData", nullptr, {}, 0, areaReply,
       [](const std::string& a) { return SizedXml(a); }},
      {"AskForLastGpsStatus", VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS, "cuGetFile", nullptr, {{"type", "21"}}, 0, areaReply,
       Whole},
      {"AskForLastDevStatus", VPSDK_CMD_ASK_FOR_LAST_DEV_STATUS, "cuGetFile", nullptr, {{"type", "20"}}, 0, areaReply,
       Whole},
      {"AskForLastGasStatus", VPSDK_CMD_ASK_FOR_LAST_GAS_STATUS, "cuGetFile", nullptr, {{"type", "24"}}, 0, areaReply,
       Whole},
      {"GetAllDevThirdStream", VPSDK_CMD_GET_ALL_DEV_THIRD_STREAM, "cuGetFile", nullptr, {{"type", "22"}}, 0,
       Keeping<GetAllDevThirdStreamMsg>([](GetAllDevThirdStreamMsg& b) { return std::string(b.m_reply.block.c_str()); }),
       Whole},
      {"GetDevInfoByRegDevId", VPSDK_CMD_GET_DEV_INFO_BY_REG_DEV_ID, "cuGetFile",
       Filling<GetDevInfoByRegDevIdMsg>([](GetDevInfoByRegDevIdMsg& b) { b.m_regId = "REG-1000002"; }),
       {{"type", "201"}, {"filename", "REG-1000002"}}, 0,
       Keeping<GetDevInfoByRegDevIdMsg>([](GetDevInfoByRegDevIdMsg& b) { return std::string(b.m_reply.c_str()); }),
       Whole},
      {"GetUserInfoList", VPSDK_CMD_GET_USER_INFO_LIST, "cuGetFile", nullptr, {{"type", "304"}}, 0, areaReply, Whole},
      {"GetClassChangeInfo", VPSDK_CMD_GET_CLASS_CHANGE_INFO, "cuGetFile", nullptr, {{"type", "305"}}, 0, areaReply,
       Whole},
      {"GetOSDTemplat", VPSDK_CMD_GET_OSD_TEMPLAT, "cuGetFile", nullptr, {{"type", "23"}}, 0, areaReply, Whole},
      {"AreaTimeRange", VPSDK_CMD_AREA_TIME_RANGE, "cuGetFile",
       Filling<AreaTimeRangeMsg>([](AreaTimeRangeMsg& b) { b.m_areaId = "A7"; }), {{"type", "307"}, {"filename", "A7"}},
       0, Keeping<AreaTimeRangeMsg>([](AreaTimeRangeMsg& b) { return std::string(b.m_reply.block.c_str()); }), Whole},
      {"StartRecord", VPSDK_CMD_START_RECORD, "cuStartRecord",
       Filling<StartRecordMsg>([](StartRecordMsg& b) { b.m_cameraId = kHall; }),
       {{"devid", "1000001"}, {"channelno", "1"}, {"streamtype", "1"}, {"recTime", "43200"}}},
      {"StopRecord", VPSDK_CMD_STOP_RECORD, "cuStopRecord",
       Filling<StopRecordMsg>([](StopRecordMsg& b) { b.m_cameraId = kHall; }),
       {{"devid", "1000001"}, {"channelno", "1"}, {"streamType", "1"}}},
      {"GetDataBaseType", VPSDK_CMD_GET_DATA_BASE_TYPE, "GetUserAuthority", nullptr, {{"type", "3"}}, 0,
       Keeping<GetDataBaseTypeMsg>([](GetDataBaseTypeMsg& b) { return std::to_string(b.m_dbType); }),
       [](const std::string& a) { return ElementOf(a, "DB_TYPE"); }},
      {"QueryServerList", VPSDK_CMD_QUERY_SERVER_LIST, "GetServersStatus",
       Filling<QueryServerListMsg>([](QueryServerListMsg& b) {
         BoundedCopy(b.m_domainId, "100");
         b.m_level = 2;
       }),
       {{"domainID", "100"}, {"level", "2"}}, 0,
       Keeping<QueryServerListMsg>([](QueryServerListMsg& b) {
         return std::string(b.m_platformVersion) + " " + std::to_string(b.m_serverCount) + " " +
                (b.m_servers.empty() ? "" : b.m_servers[0].serverCode);
       }),
       [](const std::string& a) {
         size_t servers = 0;
         for (size_t at = a.find("<Server>"); at != std::string::npos; at = a.find("<Server>", at + 1)) ++servers;
         return ElementOf(a, "version") + " " + std::to_string(servers) + " " + ElementOf(a, "code");
       }},
      {"QueryCMSInfo", VPSDK_CMD_QUERY_CMS_INFO, "GetServerDesc",
       Filling<QueryCMSInfoMsg>([](QueryCMSInfoMsg& b) {
         BoundedCopy(b.m_serverCode, "1001");
         BoundedCopy(b.m_domainId, "100");
         b.m_serverType = 1;
       }),
       {{"serverCode", "1001"}, {"serverType", "1"}, {"domainID", "100"}}, 0,
       Keeping<QueryCMSInfoMsg>([](QueryCMSInfoMsg& b) { return Figures(b) + " " + std::to_string(b.m_onlineUsers); }),
       [](const std::string& a) { return PeerFigures(a) + " " + ElementOf(ElementOf(a, "User"), "activeNum"); }},
      {"QueryDMSInfo", VPSDK_CMD_QUERY_DMS_INFO, "GetServerDesc",
       Filling<QueryDMSInfoMsg>([](QueryDMSInfoMsg& b) {
         BoundedCopy(b.m_serverCode, "4001");
         BoundedCopy(b.m_domainId, "100");
         b.m_serverType = 4;
       }),
       {{"serverCode", "4001"}, {"serverType", "4"}, {"domainID", "100"}}, 0,
       Keeping<QueryDMSInfoMsg>([](QueryDMSInfoMsg& b) {
         return Figures(b) + " " + std::to_string(b.m_onlineDevices) + " " + std::to_string(b.m_alarmTotal);
       }),
       [](const std::string& a) {
         return PeerFigures(a) + " " + ElementOf(ElementOf(a, "Device"), "activeNum") + " " +
                ElementOf(ElementOf(a, "Alarm"), "totalNum");
       }},
      {"QueryADSInfo", VPSDK_CMD_QUERY_ADS_INFO, "GetServerDesc",
       Filling<QueryADSInfoMsg>([](QueryADSInfoMsg& b) {
         BoundedCopy(b.m_serverCode, "1601");
         BoundedCopy(b.m_domainId, "100");
         b.m_serverType = 16;
       }),
       {{"serverCode", "1601"}, {"serverType", "16"}}, 0,
       Keeping<QueryADSInfoMsg>([](QueryADSInfoMsg& b) { return Figures(b) + " " + std::to_string(b.m_alarmTotal); }),
       [](const std::string& a) { return PeerFigures(a) + " " + ElementOf(ElementOf(a, "Alarm"), "totalNum"); }},
      {"QueryMTSInfo", VPSDK_CMD_QUERY_MTS_INFO, "GetServerDesc",
       Filling<QueryMTSInfoMsg>([](QueryMTSInfoMsg& b) {
         BoundedCopy(b.m_serverCode, "7001");
         BoundedCopy(b.m_domainId, "100");
         b.m_serverType = 7;
       }),
       {{"serverCode", "7001"}, {"serverType", "7"}}, 0,
       Keeping<QueryMTSInfoMsg>([](QueryMTSInfoMsg& b) { return Figures(b) + " " + std::to_string(b.m_netOut); }),
       [](const std::string& a) { return PeerFigures(a) + " " + ElementOf(ElementOf(a, "Net"), "netOut"); }},
      {"QuerySSInfo", VPSDK_CMD_QUERY_SS_INFO, "GetServerDesc",
       Filling<QuerySSInfoMsg>([](QuerySSInfoMsg& b) {
         BoundedCopy(b.m_serverCode, "7001");
         BoundedCopy(b.m_domainId, "100");
         b.m_serverType = 7;
       }),
       {{"serverCode", "7001"}, {"serverType", "7"}}, 0,
       Keeping<QuerySSInfoMsg>([](QuerySSInfoMsg& b) { return Figures(b) + " " + std::to_string(b.m_diskIn); }),
       [](const std::string& a) { return PeerFigures(a) + " " + ElementOf(ElementOf(a, "Disk"), "diskIn"); }},
      {"QueryVMSInfo", VPSDK_CMD_QUERY_VMS_INFO, "GetServerDesc",
       Filling<QueryVMSInfoMsg>([](QueryVMSInfoMsg& b) {
         BoundedCopy(b.m_serverCode, "4001");
         BoundedCopy(b.m_domainId, "100");
         b.m_serverType = 4;
       }),
       {{"serverCode", "4001"}, {"serverType", "4"}}, 0,
       Keeping<QueryVMSInfoMsg>([](QueryVMSInfoMsg& b) { return Figures(b) + " " + std::to_string(b.m_totalDevices); }),
       [](const std::string& a) { return PeerFigures(a) + " " + ElementOf(ElementOf(a, "Device"), "totalNum"); }},
      {"RestartServer", VPSDK_CMD_RESTART_SERVER, "RestartServer",
       Filling<RestartServerMsg>([](RestartServerMsg& b) {
         BoundedCopy(b.m_serverCode, "1602");
         BoundedCopy(b.m_domainId, "100");
         b.m_serverType = 16;
       }),
       {{"serverCode", "1602"}, {"serverType", "16"}, {"domainID", "100"}}},
      {"GetAllDomainInfo", VPSDK_CMD_GET_ALL_DOMAIN_INFO, "CUGetAllDomainInfo", nullptr, {}, 0,
       Keeping<GetAllDomainInfoMsg>([](GetAllDomainInfoMsg& b) { return std::string(b.m_reply.c_str()); }), Whole},
      {"GetOrgTree", VPSDK_CMD_GET_ORG_TREE, "cuGetOrgTree",
       Filling<GetOrgTreeMsg>([](GetOrgTreeMsg& b) {
         BoundedCopy(b.m_orgCode, "001");
         b.m_subType = 1;
       }),
       {{"code", "001"}, {"type", "13"}, {"subType", "1"}}, 0,
       Keeping<GetOrgTreeMsg>([](GetOrgTreeMsg& b) { return std::string(b.m_reply.c_str()); }), Whole},
      {"GetNews", VPSDK_CMD_GET_NEWS, "CU_GetNews", Filling<GetNewsMsg>([](GetNewsMsg& b) { b.m_newsType = 1; }),
       {{"_type", "1"}}, 0, Keeping<GetNewsMsg>([](GetNewsMsg& b) { return std::string(b.m_reply.c_str()); }), Whole},
  };
}

// The central table's types that the facade rows above sweep.
const std::set<int32_t> kSweptByFacades = {
    VPSDK_CMD_TIME_PTZ_POINT_QUERY, VPSDK_CMD_LOT_POINTS_QUERY,       VPSDK_CMD_GET_SCHEME_LIST,
    VPSDK_CMD_GET_SCHEME_FILE,      VPSDK_CMD_SAVE_SCHEME_FILE,       VPSDK_CMD_DEL_SCHEME_FILE,
    VPSDK_CMD_TIME_TEMPLATE,        VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE,  VPSDK_CMD_CUSTOM_ALARM_TYPE,
    VPSDK_CMD_SYSTEM_ALARM_TYPE,
    // Driven through the TV-wall and PEC facades, field by field against
    // a stateful peer, by TvWallTest.cpp and DoorGateTest.cpp.
    VPSDK_CMD_MAP_TO_TV_WALL, VPSDK_CMD_TV_WALL_POWER_CONTROL, VPSDK_CMD_TV_WALL_SCREEN_ADD_FRAME,
    VPSDK_CMD_SAVE_DOOR_INFO, VPSDK_CMD_QUERY_CARD_INFO, VPSDK_CMD_GET_LINK_RESOURCE,
    VPSDK_CMD_GET_LINK_CHANGE_RESOURCE, VPSDK_CMD_SAVE_ROAD_GATE_INFO, VPSDK_CMD_QUERY_CAR_INFO,
    // Driven through the entity to the central module, field by field
    // against a stateful peer, by FamilySweepTest.cpp.
    VPSDK_CMD_SET_DEVICE_CFG_INFO, VPSDK_CMD_DEVICE_RECORD2_PLATFORM, VPSDK_CMD_DEVICE_GPS2_CMS,
    VPSDK_CMD_SAVE_CLASS_CHANGE, VPSDK_CMD_OPERATE_OSD_TEMPLAT, VPSDK_CMD_GET_HISTORY_OSD_INFO, VPSDK_CMD_SEND_SMS,
    VPSDK_CMD_SET_AREA_TIME_RANGE, VPSDK_CMD_GET_DRIVER_MOBILE_NUMBER, VPSDK_CMD_INTERROGATION_PERSON_INFO,
    VPSDK_CMD_INTERROGATION_CASE_INFO, VPSDK_CMD_SAVE_INTERROGATION_PERSON_INFO, VPSDK_CMD_SAVE_INTERROGATION_INFO,
    VPSDK_CMD_SAVE_INTERROGATION_CASE_INFO, VPSDK_CMD_DOWN_LOAD_NOTE, VPSDK_CMD_GENERAL_MESSAGE,
    VPSDK_CMD_GET_INTERROGATE_LABEL_INFO, VPSDK_CMD_GET_INTERROGATION_USER_GROUPS, VPSDK_CMD_GET_SINGLE_CASE_INFO,
    VPSDK_CMD_INTERROGATION_SEQ, VPSDK_CMD_NOTE_TEMPLATE, VPSDK_CMD_COMMON_SENTENCE, VPSDK_CMD_NOTIFY_ALL,
    VPSDK_CMD_LOGIN_INTERROGATION, VPSDK_CMD_GET_TEMPLATE_LIST, VPSDK_CMD_QUERY_TAG, VPSDK_CMD_ADD_TRIAL_TAG,
    VPSDK_CMD_SAVE_BURN_PARAM, VPSDK_CMD_QUERY_BURN_PARAM, VPSDK_CMD_COURT_SNAP, VPSDK_CMD_CONTROL_LIVE,
    VPSDK_CMD_GET_USER_CAMERA_ID, VPSDK_CMD_TO_CU, VPSDK_CMD_TALK_LOG, VPSDK_CMD_SHARE_RTSP_URL, VPSDK_CMD_GET_MENU_TOOL,
    VPSDK_CMD_GET_ALARM_RE_DEAL_TIME, VPSDK_CMD_SM_S_SEND_MESSAGE, VPSDK_CMD_REPORT_PEOPLE_COUNT,
    VPSDK_CMD_GET_PEOPLE_COUNT,
};

TEST_F(Sweep, EveryServedCentralTypeSendsTheCallersFieldsAndKeepsThePeersAnswer) {
  CentralPoster poster(client_->Entity());
  // The families' answers come through their own categories (the extra
  // and server-information ones are listened to from the set-up on).
  std::vector<IVPSDKFuncBase*> families;
  for (int32_t number : {VPSDK_INTERFACE_EXTRA_A, VPSDK_INTERFACE_ALARM_BUSINESS}) {
    IVPSDKFuncBase* f = client_->Entity()->GetInterface(number);
    ASSERT_TRUE(f) << number;
    ASSERT_EQ(0, f->SetCallback(&OnAnswer, &answers_));
    families.push_back(f);
  }
  std::vector<CentralRow> rows = CentralRows();
  // Rows the facades have no operation for yet, posted the same way.
  for (CentralRow extra : ExtraRows()) rows.push_back(std::move(extra));
  for (CentralRow json : JsonRows()) rows.push_back(std::move(json));
  // The user's subscription names the logged-in user, as the platform
  // checks; its id is the one the stored files were asked for with.
  rows.push_back({"SetPhoneSubscribe", VPSDK_CMD_SET_PHONE_SUBSCRIBE, "cuPhoneSubscribe", nullptr, {}, 0});

  // Every served row of the table is swept.
  std::set<int32_t> swept;
  for (const CentralRow& row : rows) swept.insert(row.type);
  const std::set<int32_t> shared = {VPSDK_CMD_PLAY_RTSP_URL, VPSDK_CMD_TEARDOWN_RTSP_URL};
  int driven = 0, checkedAtPeer = 0, answeredByPeer = 0, answered50 = 0;
  std::string user;
  for (CentralRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.type == VPSDK_CMD_SET_PHONE_SUBSCRIBE) {
      ASSERT_FALSE(user.empty());
      row.fill = Filling<SetPhoneSubscribeMsg>([user](SetPhoneSubscribeMsg& b) {
        b.m_subscription.userId = std::stoi(user);
        BoundedCopy(b.m_subscription.phoneId, "hall-phone");
        b.m_subscription.applicationId = 2;
        BoundedCopy(b.m_subscription.pushType, "fcm");
        b.m_subscription.subscribe = 1;
        BoundedCopy(b.m_subscription.timeFormat, "24h");
      });
      row.fields = {{"userId", user}, {"phoneId", "hall-phone"}, {"appId", "2"}, {"push_type", "fcm"},
                    {"is_subscribe", "1"}, {"timefmt", "24h"}};
    }
    const size_t before = cms_->linesOf(row.operation).size();
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(row.type));
    ASSERT_TRUE(msg->GetInnerMsg()) << "no body";
    if (row.fill) row.fill(*msg->GetInnerMsg());
    const int32_t seq = poster.Post(msg.get());
    ++driven;
    const std::optional<Answers::Answer> answer = answers_.WaitFor(seq);
    ASSERT_TRUE(answer) << "no answer";
    if (answer->result == kNotServed) ++answered50;
    EXPECT_EQ(row.answer, answer->result);
    ASSERT_TRUE(cms_->waitFor([&] { return cms_->linesOf(row.operation).size() > before; }))
        << "central never journaled " << row.operation;
    const std::string line = cms_->linesOf(row.operation).back();
    bool fieldsMatch = true;
    for (const auto& [key, value] : row.fields) {
      EXPECT_EQ(value, FormField(line, key)) << "the platform got another " << key;
      fieldsMatch = fieldsMatch && value == FormField(line, key);
    }
    if (fieldsMatch) ++checkedAtPeer;
    if (row.operation == std::string("cuGetFile")) user = FormField(line, "id");
    bool sameAsPeer = answer->result == row.answer && AnsweredStatus(line) == (row.answer == 0 ? "200" : "");
    // A general JSON method the platform could not take is answered 200
    // with an error.
    EXPECT_EQ(std::string::npos, PeerAnswer(line).find("\"error\"")) << PeerAnswer(line);
    if (row.kept) {
      const std::string peer = row.fromPeer(PeerAnswer(line));
      EXPECT_FALSE(peer.empty()) << "the peer's answer was not journaled";
      EXPECT_EQ(peer, row.kept(*answer->body)) << "the caller kept something else than the peer answered";
      sameAsPeer = sameAsPeer && !peer.empty() && peer == row.kept(*answer->body);
    }
    if (sameAsPeer) ++answeredByPeer;
  }
  // Every row of the central table is swept here or by a facade row above;
  // the answers to pushed shared addresses need a push and are tested with it.
  for (const CMSFamilyRequests::Served& s : CMSFamilyRequests::ServedTypes()) {
    EXPECT_TRUE(swept.count(s.type) || kSweptByFacades.count(s.type) || shared.count(s.type))
        << "not swept: " << s.type << " " << s.operation;
  }
  std::printf("[ sweep    ] central types driven %d, checked at the peer %d, answered by the peer %d, answered 50 %d\n",
              driven, checkedAtPeer, answeredByPeer, answered50);
  EXPECT_EQ(driven, checkedAtPeer);
  EXPECT_EQ(driven, answeredByPeer);
  for (IVPSDKFuncBase* f : families) f->RemoveCallback(&OnAnswer, &answers_);
}

}  // namespace
}  // namespace periphery
