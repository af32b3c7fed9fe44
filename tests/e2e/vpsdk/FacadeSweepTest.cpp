// Every operation of the table-driven facades (talk, playback, PTZ, alarm,
// server information, extra: their .def tables) driven through the real
// modules of one handle (entity, central-management, device-management, alarm
// and transit modules) against the stand-ins. A row per operation names the
// fields the peer must get of the caller's values and what the caller must
// keep of the peer's answer: the sweep compares both, so a value sent under
// another key, or an answer the caller reads wrongly, fails it. An operation
// the sweep does not drive, a .def row the sweep has no row for, or a row
// that compares no field fails it; so does any answer of 50 (not served).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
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
#include "platform/client/cms/tests/CmsTrees.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "tests/e2e/vpsdk/CentralPosting.h"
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
// recordings allowed; its serial number is what PTZ requests name) and an NVR (device type 6, written as the platform
// writes it: 1 << 16 | 6) whose alarm input and output the PTZ operations
// ask about.
const std::string kTree = cms_test::TreeDocument(
    {"1000001", "1000002"},
    std::string(R"(<Device id=\"1000001\" type=\"65537\" name=\"Hall\" status=\"1\">)"
                R"(<UnitNodes type=\"1\" index=\"0\" channelnum=\"1\">)"
                R"(<Channel id=\"1000001$1$0$1\" name=\"Hall 1\" status=\"1\" rights=\"111\" channelSN=\"SN-HALL-1\" />)"
                R"(</UnitNodes></Device>)") +
        cms_test::kGateNvrDevice);
constexpr const char* kHall = "1000001$1$0$1";
constexpr const char* kNvr = "1000002";
constexpr const char* kGateAlarmIn = "1000002$3$0$1";
constexpr const char* kGateAlarmOut = "1000002$4$0$1";
// The presets the central stand-in keeps for the hall camera (number, name,
// watch flag, leisure time, enable flag), as its "points" command sets them.
constexpr const char* kHallPoints = "3:door:1:30:1 5:gate:0:0:1";
// When the central stand-in holds the hall camera's first recording from.
constexpr int64_t kFirstRecord = kBegin - 9 * 86400;
// The range the media stand-in answers an OPTIONS on a playback with.
constexpr const char* kPlaybackRange = "npt=0.000-42.000";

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

// What a peer answered a journaled request with: its text, or "bytes=<n>"
// when the central stand-in answered bytes that are no text.
std::string PeerReply(const std::string& line) {
  const std::string text = PeerAnswer(line);
  if (!text.empty()) return text;
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(line.data(), line.data() + line.size(), &value, nullptr) || !value["answerBytes"].isInt() ||
      value["answerBytes"].asInt() == 0) {
    return "";
  }
  return "bytes=" + std::to_string(value["answerBytes"].asInt());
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

using Fields = std::map<std::string, std::string>;

// A field of a journal line, none when absent: a platform stand-in's request
// fields (numbers of a JSON request written out), or a top-level key of the
// media stand-in's line (its RTSP headers).
std::optional<std::string> JournalFieldOf(const std::string& line, const std::string& key, bool topLevel) {
  Json::Value value;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  if (!reader->parse(line.data(), line.data() + line.size(), &value, nullptr)) return std::nullopt;
  // "@key" is a key of the line itself; "path" the media request's URL
  // without its scheme and address.
  if (!key.empty() && key[0] == '@') {
    const std::string own = key.substr(1);
    if (!value.isMember(own)) return std::nullopt;
    return value[own].asString();
  }
  if (topLevel && key == "path") {
    if (!value.isMember("url")) return std::nullopt;
    const std::string url = value["url"].asString();
    const size_t at = url.find('/', url.find("//") == std::string::npos ? 0 : url.find("//") + 2);
    return at == std::string::npos ? "" : url.substr(at);
  }
  const Json::Value& holder = topLevel ? value : value["fields"];
  if (!holder.isObject() || !holder.isMember(key)) return std::nullopt;
  const Json::Value& v = holder[key];
  if (v.isString()) return v.asString();
  if (v.isIntegral()) return std::to_string(v.asInt64());
  return std::nullopt;
}

// The same, "" when absent: for reading a value, not for comparing one.
std::string JournalField(const std::string& line, const std::string& key, bool topLevel) {
  return JournalFieldOf(line, key, topLevel).value_or("");
}

// The value of a key of a "k=v&k=v" answer ("" when none).
std::string FormValue(const std::string& form, const std::string& key) {
  size_t at = 0;
  while (at <= form.size()) {
    const size_t end = std::min(form.find('&', at), form.size());
    const std::string pair = form.substr(at, end - at);
    if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
    at = end + 1;
  }
  return "";
}

// The value of an attribute in the first element of that name ("" when none).
std::string AttributeOf(const std::string& xml, const std::string& element, const std::string& name) {
  const size_t at = xml.find("<" + element + " ");
  if (at == std::string::npos) return "";
  const size_t close = xml.find('>', at);
  const size_t key = xml.find(" " + name + "=\"", at);
  if (key == std::string::npos || key > close) return "";
  const size_t begin = key + name.size() + 3;
  return xml.substr(begin, xml.find('"', begin) - begin);
}

// How often an element opens in an answer.
size_t Occurrences(const std::string& xml, const std::string& element) {
  size_t count = 0;
  for (size_t at = xml.find("<" + element); at != std::string::npos; at = xml.find("<" + element, at + 1)) {
    const char next = at + element.size() + 1 < xml.size() ? xml[at + element.size() + 1] : '\0';
    if (next == ' ' || next == '>' || next == '/') ++count;
  }
  return count;
}

// The data of a "count=<n>&data=<bytes>" answer.
std::string CountedData(const std::string& answer) {
  const size_t at = answer.find("&data=");
  return at == std::string::npos ? "" : answer.substr(at + 6);
}

// How many records of that size a "bytes=<n>" reply held ("" when it held
// none, or a cut one); twice (count and records kept) when asked.
std::string RecordsOf(const std::string& reply, size_t recordSize, bool twice) {
  if (reply.rfind("bytes=", 0) != 0) return "";
  const size_t bytes = std::stoul(reply.substr(6));
  if (bytes % recordSize != 0) return "";
  const std::string count = std::to_string(bytes / recordSize);
  return twice ? count + " " + count : count;
}

// A JSON answer in the compact form the caller's document is compared in.
std::string WholeJson(const std::string& answer) {
  Json::Value doc;
  return ParseJsonObject(answer, &doc) ? CompactJson(doc) : std::string();
}
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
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
// peer journals for it (the fields it must carry of the caller's values), the
// answer the caller then gets, and what the caller's body kept next to what
// the peer answered (the same text when the row is right).
struct Row {
  const char* facade;
  const char* name;
  Peer peer;
  const char* operation;  // the peer's journal name: an operation, or an RTSP method
  std::function<int32_t(Sweep&)> call;
  int32_t answer = 0;
  const char* command = nullptr;  // an option command the request must name
  Fields fields = {};             // what the peer must get of the caller's values
  std::function<std::string(VPSDKCBMessage&)> kept = nullptr;        // null: the answer code alone
  std::function<std::string(const std::string&)> fromPeer = nullptr;  // the peer's answer, in the kept form
  // A session's media request carries what the session's central request
  // was told: the central operation and the caller's values it must carry.
  const char* setUp = nullptr;
  Fields setUpFields = {};
  // What the caller keeps came with the set-up's central answer, not the
  // media peer's.
  bool keptFromSetUp = false;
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
                                 "--pace", "20", "--lifetime", "300", "--range-text", kPlaybackRange});
    ASSERT_GT(media_->port(), 0);
    ASSERT_NO_FATAL_FAILURE(
        StartCms({"--media-url", MediaUrl("/talk/1"), "--media-token", std::to_string(kMediaToken)}));
    ASSERT_TRUE(cms_->layTree(kTree));
    // A playback address on this mount carries where its recording starts
    // ("begin=": the range's begin, or the file's), which the client plays
    // as it was handed out.
    ASSERT_TRUE(cms_->command("playback " + MediaUrl("/playback/1")));
    ASSERT_TRUE(cms_->command("broadcast " + BroadcastDevices()));
    ASSERT_TRUE(cms_->command(std::string("points 1000001$1 ") + kHallPoints));
    ASSERT_TRUE(cms_->command("records 3"));
    ASSERT_TRUE(cms_->command(std::string("firstrecord ") + kHall + " " + std::to_string(kFirstRecord)));
    ASSERT_NO_FATAL_FAILURE(StartDeviceAndAlarmServers());
    // What the device server answers of the hall camera's position, the
    // NVR's cluster and alarm inputs, and of the JSON methods: values the
    // caller must find in its answer.
    for (const char* told : {"option PTZLocationInfo X=120&Y=-35&PTZZoom=4",
                             "option QueryClusterState State=2", "option SetDevAlarmInStatus Channel0=1",
                             R"(json dms.Echo {"echo":[1,2]})", R"(json dmsFishEye.SetInfo {"mounted":"ceiling"})",
                             R"(json dmsFishEye.Control {"window":3})"}) {
      ASSERT_TRUE(dms_->command(told)) << told;
    }
    // The alarm server's next pages: two alarm records, one duty record.
    ASSERT_TRUE(ads_->command("records cuQueryAlarm " + std::to_string(sizeof(AlarmRecord)) + "," +
                              std::to_string(sizeof(AlarmRecord))));
    ASSERT_TRUE(ads_->command("records cuOption " + std::to_string(sizeof(DutyAlarmRecord))));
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
    if (!clip_.empty()) unlink(clip_.c_str());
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
  Answers answers_;
  std::string clip_;
  std::string talkIn_;
  std::unique_ptr<transit_test::StandIn> media_;
};

// A server's figures as the caller's body kept them, and as the peer wrote
// them in the one server's element of its answer.
std::string Figures(const QueryServerInfoBaseMsg& b) {
  return std::to_string(b.m_status) + " " + b.m_version + " " + std::to_string(b.m_cpu);
}
std::string PeerFigures(const std::string& a) {
  const std::string server = ElementOf(a, "Server");
  return ElementOf(server, "status") + " " + ElementOf(server, "version") + " " + ElementOf(server, "cpu");
}

AlarmQueryCondition Condition(const char* camera) {
  AlarmQueryCondition c;
  BoundedCopy(c.cameraId, camera);
  c.startTime = kBegin;
  c.endTime = kBegin + 3600;
  c.alarmType = 5;
  return c;
}

const uint8_t kPicture[] = {0xFF, 0xD8, 0xFF, 0xE0, 'J', 'F', 'I', 'F', 0xFF, 0xD9};


// A preset list as the caller's body kept it: the count, then the first entry.
template <class Body>
std::string KeptPoints(Body& b) {
  return std::to_string(b.m_pointCount) + " " + std::to_string(b.m_points[0].point) + ":" + b.m_points[0].name;
}
// A list of fixed-size preset records as the peer answered it: a number, three
// bytes, then the name (32 bytes, terminated), as the count and first entry.
std::string PeerPoints(const std::string& a, size_t recordSize) {
  if (a.size() < recordSize || a.size() % recordSize != 0) return "";
  return std::to_string(a.size() / recordSize) + " " + std::to_string(static_cast<uint8_t>(a[0])) + ":" +
         std::string(a.c_str() + 4);
}

// The lock holder a PTZ lock request kept, and the one the device server named.
std::string KeptLockHolder(PtzLockUserInfoMsg& b) {
  return std::string(b.m_lockUserName) + "|" + std::to_string(b.m_lockUserLevel) + "|" +
         std::to_string(b.m_locked);
}
std::string PeerLockHolder(const std::string& a) {
  return ElementOf(a, "clientname") + "|" + ElementOf(a, "level") + "|" + ElementOf(a, "isLocked");
}

std::vector<Row> PtzRows() {
  // A route of the platform's form: no "=" (the request's form would take it
  // for a new pair and refuses it).
  const char* kCruise = "<Cruise><Point>3</Point><Point>5</Point></Cruise>";
  const char* kTask = "<PtzCfg><devCode>1000001</devCode><channelNo>1</channelNo></PtzCfg>";
  // The hall camera's device and channel, as every device request names them.
  const Fields hall = {{"id", "1000001"}, {"channelno", "1"}};
  const Fields hallByDevid = {{"devid", "1000001"}, {"channelno", "1"}};
  const auto with = [](Fields base, const Fields& more) {
    base.insert(more.begin(), more.end());
    return base;
  };
  return {
      // The device server is told the channel's serial number from the tree,
      // not the caller's text (that one serves only without a tree).
      {"ptz", "PtzDirection", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzDirection(3, kHall, 5, 0, "n1"); }, 0,
       nullptr, with(hall, {{"direct", "3"}, {"stepX", "5"}, {"stepY", "5"}, {"stop", "0"}, {"extend", "1"}, {"sn", "SN-HALL-1"}})},
      // Command 1 of the lens (zoom out) is operation 2 of type 1.
      {"ptz", "PtzCameraOperation", Peer::Dms, "cuCameraOperation",
       [](Sweep& s) { return s.ptz->PtzCameraOperation(1, kHall, 5, 0, "n2"); }, 0, nullptr,
       with(hall, {{"operation", "2"}, {"type", "1"}, {"step", "5"}, {"stop", "0"}, {"extend", "1"}, {"sn", "SN-HALL-1"}})},
      {"ptz", "PtzSit", Peer::Dms, "cuSit", [](Sweep& s) { return s.ptz->PtzSit(kHall, 10, 20, 3, 2, "n3"); }, 0, nullptr,
       with(hallByDevid, {{"pointX", "10"}, {"pointY", "20"}, {"pointZ", "3"}, {"extend", "2"}, {"sn", "SN-HALL-1"}})},
      {"ptz", "PtzLockCamera", Peer::Dms, "cuPtzArrange", [](Sweep& s) { return s.ptz->PtzLockCamera(kHall, 3, 1); }, 0,
       nullptr, with(hall, {{"command", "3"}, {"timelen", "0"}, {"extend", "1"}}),
       Keeping<PtzLockCameraMsg>(KeptLockHolder), PeerLockHolder},
      {"ptz", "PtzOpenOper19", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzOpenOper19(kHall, 1); }, 0, nullptr,
       with(hall, {{"direct", "19"}, {"stop", "0"}})},
      {"ptz", "PtzOpenOper20", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzOpenOper20(kHall, 0); }, 0, nullptr,
       with(hall, {{"direct", "20"}, {"stop", "1"}})},
      // Code 21 closed is direct 22, with stepY 27.
      {"ptz", "PtzOpenOper21", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzOpenOper21(kHall, 0); }, 0, nullptr,
       with(hall, {{"direct", "22"}, {"stop", "1"}, {"stepY", "27"}})},
      {"ptz", "QueryPtzPoint", Peer::Cms, "cuQueryPoint", [](Sweep& s) { return s.ptz->QueryPtzPoint(kHall); }, 0,
       nullptr, hallByDevid, Keeping<PtzPointQueryMsg>(KeptPoints<PtzPointQueryMsg>),
       [](const std::string& a) { return PeerPoints(a, sizeof(PtzPointEntry)); }},
      {"ptz", "QueryPtzPointEx", Peer::Cms, "cuQueryPointEx", [](Sweep& s) { return s.ptz->QueryPtzPointEx(kHall); }, 0,
       nullptr, hallByDevid, Keeping<PtzPointQueryEXMsg>([](PtzPointQueryEXMsg& b) {
         const PtzPointEntryEx& p = b.m_points[0];
         return KeptPoints(b) + ":" + std::to_string(p.watchPoint) + ":" + std::to_string(p.leisureTime) + ":" +
                std::to_string(p.enable);
       }),
       [](const std::string& a) {
         Json::Value doc;
         if (!ParseJsonObject(a, &doc)) return std::string();
         const Json::Value& list = doc["params"]["QueryPointList"];
         if (!list.isArray() || list.empty()) return std::string();
         const Json::Value& p = list[0];
         return std::to_string(list.size()) + " " + std::to_string(p["Code"].asInt()) + ":" + p["Name"].asString() + ":" +
                std::to_string(p["WatchPoint"].asInt()) + ":" + std::to_string(p["LeisureTime"].asInt()) + ":" +
                std::to_string(p["Enable"].asInt());
       }},
      {"ptz", "QueryTimePtzPoint", Peer::Cms, "queryPointTime",
       [](Sweep& s) { return s.ptz->QueryTimePtzPoint(kHall); }, 0, nullptr,
       with(hallByDevid, {{"cameraid", "1000001$1"}}),
       Keeping<TimePtzPointQueryMsg>([](TimePtzPointQueryMsg& b) {
         const TimePtzPointEntry& p = b.m_points[0];
         return KeptPoints(b) + " " + p.beginTime + "-" + p.endTime;
       }),
       [](const std::string& a) {
         const size_t size = sizeof(TimePtzPointEntry);
         if (a.size() < size) return std::string();
         return PeerPoints(a, size) + " " + std::string(a.c_str() + 36) + "-" + std::string(a.c_str() + 68);
       }},
      {"ptz", "PtzPrePointOper", Peer::Dms, "cuPrePoint",
       [](Sweep& s) { return s.ptz->PtzPrePointOper(1, kHall, 2, "door"); }, 0, nullptr,
       with(hallByDevid, {{"type", "1"}, {"point", "2"}, {"filename", "door"}, {"extend", "1"}})},
      {"ptz", "SetPtzTimeTask", Peer::Dms, "cuSetPtzCfg",
       [kTask](Sweep& s) { return s.ptz->SetPtzTimeTask(kHall, kTask); }, 0, nullptr,
       {{"devCode", "1000001"}, {"channelNo", "1"},
        {"cfg", "&lt;PtzCfg&gt;&lt;devCode&gt;1000001&lt;/devCode&gt;&lt;channelNo&gt;1&lt;/channelNo&gt;&lt;/PtzCfg&gt;"}}},
      {"ptz", "QueryPtzTimeTask", Peer::Dms, "cuGetPtzCfg", [](Sweep& s) { return s.ptz->QueryPtzTimeTask(kHall); }, 0,
       nullptr, {{"devCode", "1000001"}, {"channelNo", "1"}},
       Keeping<PtzTimeTaskQueryMsg>([](PtzTimeTaskQueryMsg& b) { return b.m_document; }), Whole},
      // The time-bound preset's extend is -1, as the platform writes it.
      {"ptz", "PtzTimePrePointOper", Peer::Dms, "cuPrePoint",
       [](Sweep& s) { return s.ptz->PtzTimePrePointOper(1, kHall, 2, "08:00", "18:00", "door"); }, 0, nullptr,
       with(hallByDevid, {{"type", "1"}, {"point", "2"}, {"filename", "door"}, {"begintime", "08:00"},
                          {"endtime", "18:00"}, {"extend", "4294967295"}})},
      {"ptz", "SetPrePointTime", Peer::Dms, "cuPrePoint",
       [](Sweep& s) { return s.ptz->SetPrePointTime(kHall, 2, "door", "08:00", "18:00"); }, 0, nullptr,
       with(hallByDevid, {{"type", "4"}, {"point", "2"}, {"filename", "door"}, {"begintime", "08:00"},
                          {"endtime", "18:00"}})},
      {"ptz", "SavePtzCruise", Peer::Cms, "cuSaveCruise",
       [kCruise](Sweep& s) { return s.ptz->SavePtzCruise(kHall, kCruise, static_cast<uint32_t>(std::strlen(kCruise))); },
       0, nullptr, with(hallByDevid, {{"cameraid", "1000001$1"}, {"xml", kCruise}})},
      // Asked after the save: the route comes back from the central server.
      // The cruise number -1 leaves the login's client id.
      {"ptz", "QueryPtzCruise", Peer::Cms, "cuLoadCruise", [](Sweep& s) { return s.ptz->QueryPtzCruise(kHall, -1); },
       0, nullptr, with(hallByDevid, {{"cameraid", "1000001$1"}, {"clientid", "1000"}}),
       Keeping<PtzCruiseQueryMsg>([](PtzCruiseQueryMsg& b) { return std::string(b.m_cruiseText); }),
       [](const std::string& a) { return FormValue(a, "xml"); }},
      {"ptz", "SavePtzCruiseEx", Peer::Dms, "cuSaveCruise",
       [kCruise](Sweep& s) {
         return s.ptz->SavePtzCruiseEx(kHall, kCruise, static_cast<uint32_t>(std::strlen(kCruise)));
       },
       0, nullptr, with(hallByDevid, {{"cameraid", kHall}, {"xml", kCruise}})},
      {"ptz", "PtzDirection35", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzDirection35(kHall, 5, 1); }, 0,
       nullptr, with(hall, {{"direct", "35"}, {"stepX", "5"}, {"stop", "1"}})},
      {"ptz", "PtzDirectionStep", Peer::Dms, "cuPtz", [](Sweep& s) { return s.ptz->PtzDirectionStep(2, kHall, 6); }, 0,
       nullptr, with(hall, {{"direct", "2"}, {"stepX", "6"}, {"stepY", "6"}, {"stop", "0"}, {"sn", "SN-HALL-1"}})},
      // Of type 2 the alternative command goes out in place of the flag's.
      {"ptz", "PtzCtrlOut", Peer::Dms, "cuControlOut", [](Sweep& s) { return s.ptz->PtzCtrlOut(kGateAlarmOut, 1, 7, 2); },
       0, nullptr, {{"id", "1000002"}, {"command", "7"}, {"type", "2"}}},
      {"ptz", "PtzCtrlOutByDevice", Peer::Dms, "cuControlOut",
       [](Sweep& s) { return s.ptz->PtzCtrlOutByDevice(kNvr, 1, 0); }, 0, nullptr,
       {{"id", "1000002"}, {"channelno", "1"}, {"command", "2"}}},
      {"ptz", "QueryPtzStatus", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryPtzStatus(kHall); }, 0,
       "QueryDevPTZStatusInfo", {{"DevId", "1000001"}}},
      {"ptz", "QueryAlarmIn", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryAlarmIn(kGateAlarmIn, 0); }, 0,
       "QueryAlarmInEnableStatus", {{"DevId", "1000002"}, {"Channel", "1"}}},
      {"ptz", "SetAlarmInEnable", Peer::Dms, "cuOption",
       [](Sweep& s) { return s.ptz->SetAlarmInEnable(kGateAlarmIn, 1, 0); }, 0, nullptr,
       {{"DevId", "1000002"}, {"Channel", "1"}, {"ChnNum", "1"}, {"Status", "AlarmInEnable"}},
       Keeping<AlarmInEnableMsg>([](AlarmInEnableMsg& b) {
         return std::to_string(b.m_alarmInCount) + " " + b.m_alarmInStatus.c_str();
       }),
       [](const std::string& a) { return std::to_string(Occurrences(a, "Channel0")) + " " + ElementOf(a, "Channel0"); }},
      {"ptz", "QueryPtzSitInfo", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryPtzSitInfo(kHall); }, 0,
       "PTZLocationInfo", {{"DevId", "1000001"}, {"Channel", "1"}},
       Keeping<QueryPtzSitInfoMsg>([](QueryPtzSitInfoMsg& b) {
         return std::to_string(b.m_locationX) + " " + std::to_string(b.m_locationY) + " " +
                std::to_string(b.m_locationZoom);
       }),
       [](const std::string& a) { return ElementOf(a, "X") + " " + ElementOf(a, "Y") + " " + ElementOf(a, "PTZZoom"); }},
      {"ptz", "QueryNVRChnlStatusInfo", Peer::Dms, "cuOption",
       [](Sweep& s) { return s.ptz->QueryNVRChnlStatusInfo(kNvr); }, 0, "QueryAlarmIPCStatus", {{"DevId", "1000002"}}},
      {"ptz", "SubscribePtzSitInfo", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->SubscribePtzSitInfo(kHall, 1); },
       0, "SubPtzAlarmInfo", {{"DevId", "1000001"}, {"Channel", "1"}, {"SubFlag", "1"}}},
      {"ptz", "FocusControl", Peer::Dms, "focuseControl",
       [](Sweep& s) { return s.ptz->FocusControl(kHall, 1, 2.5f, 0.75f); }, 0, nullptr,
       with(hall, {{"focuseControl", "1"}, {"zoom", "2.500000"}, {"focus", "0.750000"}})},
      // Asked after the set: the device answers the lens values it was given.
      {"ptz", "QueryFocusControlStatus", Peer::Dms, "getFocuseControlValue",
       [](Sweep& s) { return s.ptz->QueryFocusControlStatus(kHall); }, 0, nullptr, hall,
       Keeping<QueryFocusControlStatue>([](QueryFocusControlStatue& b) {
         return Number(b.m_zoom) + " " + Number(b.m_focus) + " " + std::to_string(b.m_focusState);
       }),
       [](const std::string& a) { return ElementOf(a, "zoom") + " " + ElementOf(a, "focus") + " " + ElementOf(a, "statue"); }},
      {"ptz", "SetChannelViewInfo", Peer::Dms, "cuOption",
       [](Sweep& s) { return s.ptz->SetChannelViewInfo(kHall, 90); }, 0, "ChnViewInfoSet",
       {{"DevId", "1000001"}, {"ChannelNO", "1"}, {"ViewAzimuth", "90"}}},
      // Asked after the set: the device answers the channel's whole view,
      // the azimuth set included; the query itself carries no view value.
      {"ptz", "QueryChannelViewInfo", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryChannelViewInfo(kHall); },
       0, "ChnViewInfoSet", {{"DevId", "1000001"}, {"ChannelNO", "1"}, {"ViewAzimuth", kNotCarried}},
       Keeping<QueryChannelViewInfoMsg>([](QueryChannelViewInfoMsg& b) {
         return std::to_string(b.m_distance) + " " + std::to_string(b.m_viewAngle) + " " +
                std::to_string(b.m_viewAzimuth);
       }),
       [](const std::string& a) {
         return ElementOf(a, "Distance") + " " + ElementOf(a, "ViewAngle") + " " + ElementOf(a, "ViewAzimuth");
       }},
      {"ptz", "QueryDeviceViewInfo", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryDeviceViewInfo(kNvr); }, 0,
       "DevViewInfoRequest", {{"DevId", "1000002"}}},
      {"ptz", "QueryLotPoints", Peer::Cms, "cuQueryLogPoints",
       [](Sweep& s) { return s.ptz->QueryLotPoints("north", 5); }, 0, nullptr, {{"body", "north"}},
       Keeping<LotPointsQueryMsg>([](LotPointsQueryMsg& b) { return std::string(b.m_resultText.c_str()); }), Whole},
      {"ptz", "QueryAlarmOut", Peer::Dms, "cuOption", [](Sweep& s) { return s.ptz->QueryAlarmOut(kGateAlarmOut, 1); }, 0,
       "QueryAlarmOutEnableStatus", {{"DevId", "1000002"}, {"Channel", "1"}, {"BroadCast", "1"}}},
      {"ptz", "QueryDeviceClusterStatus", Peer::Dms, "cuOption",
       [](Sweep& s) { return s.ptz->QueryDeviceClusterStatus(kNvr); }, 0, "QueryClusterState", {{"DevId", "1000002"}},
       Keeping<QueryDeviceClusterStatusMsg>([](QueryDeviceClusterStatusMsg& b) { return std::to_string(b.m_clusterState); }),
       [](const std::string& a) { return ElementOf(a, "State"); }},
      {"ptz", "SetFishEyeInfo", Peer::Dms, "generalJsonTransport",
       [](Sweep& s) { return s.ptz->SetFishEyeInfo(kNvr, 1, 2, 3); }, 0, nullptr,
       {{"method", "dmsFishEye.SetInfo"}, {"params.DevID", "1000002"}, {"params.FishEyeChannel", "1"},
        {"params.MountMode", "2"}, {"params.CalibrateMode", "3"}},
       Keeping<GeneralJsonTransportMsg>([](GeneralJsonTransportMsg& b) { return CompactJson(b.m_jsonResp); }),
       WholeJson},
      {"ptz", "FishEyeControl", Peer::Dms, "generalJsonTransport",
       [](Sweep& s) { return s.ptz->FishEyeControl(kNvr, 1, 2, 3, 4); }, 0, nullptr,
       {{"method", "dmsFishEye.Control"}, {"params.DevID", "1000002"}, {"params.FishEyeChannel", "1"},
        {"params.Command", "2"}, {"params.WindowId", "3"}, {"params.Param1", "4"}},
       Keeping<GeneralJsonTransportMsg>([](GeneralJsonTransportMsg& b) { return CompactJson(b.m_jsonResp); }),
       WholeJson},
      {"ptz", "SendGeneralJsonToDms", Peer::Dms, "generalJsonTransport",
       [](Sweep& s) { return s.ptz->SendGeneralJsonToDms(R"({"method":"dms.Echo","params":{"a":1}})", kNvr); }, 0,
       nullptr, {{"method", "dms.Echo"}, {"params.a", "1"}},
       Keeping<GeneralJsonTransportMsg>([](GeneralJsonTransportMsg& b) { return CompactJson(b.m_jsonResp); }),
       WholeJson},
  };
}

// The camera and times of an alarm query condition, as the alarm server gets them.
const Fields kConditionFields = {{"devid", "1000001"}, {"channelno", "1"}, {"startTime", "1797206400"},
                                 {"endtime", "1797210000"}};

std::string KeptResult(const OwnedBuffer& data) { return std::string(data.c_str()); }

std::vector<Row> AlarmRows() {
  static const AlarmQueryCondition kCount = Condition(kHall);
  static const char kScheme[] = "<Scheme><Rule a=\"1\"/></Scheme>";
  const auto with = [](Fields base, const Fields& more) {
    base.insert(more.begin(), more.end());
    return base;
  };
  const auto countedData = [](const std::string& a) { return CountedData(a); };
  return {
      {"alarm", "GetSchemeList", Peer::Cms, "cuGetSchemeList", [](Sweep& s) { return s.alarm->GetSchemeList(1); }, 0,
       nullptr, {{"Param", "1"}}, Keeping<GetSchemeListMsg>([](GetSchemeListMsg& b) {
         return std::to_string(b.m_schemeCount) + " " + (b.m_schemes.empty() ? "" : b.m_schemes[0].schemename);
       }),
       [](const std::string& a) {
         return std::to_string(Occurrences(a, "SchemeList")) + " " + AttributeOf(a, "SchemeList", "schemename");
       }},
      {"alarm", "GetSchemeFile", Peer::Cms, "cuGetSchemeInfo", [](Sweep& s) { return s.alarm->GetSchemeFile(1); }, 0,
       nullptr, {{"id", "1"}}, Keeping<GetSchemeFileMsg>([](GetSchemeFileMsg& b) {
         return std::string(b.m_schemeName) + "|" + std::to_string(b.m_templateId) + "|" + b.m_desc + "|" +
                b.m_schemeData.c_str();
       }),
       [](const std::string& a) {
         return FormValue(a, "schemename") + "|" + FormValue(a, "templateid") + "|" + FormValue(a, "desc") + "|" +
                SizedXml(a);
       }},
      {"alarm", "DelSchemeFile", Peer::Cms, "deleteSchemeInfo", [](Sweep& s) { return s.alarm->DelSchemeFile(2, 0); }, 0,
       nullptr, {{"id", "2"}, {"Param", "0"}}},
      {"alarm", "SaveSchemeFile", Peer::Cms, "saveSchemeFile",
       [](Sweep& s) {
         return s.alarm->SaveSchemeFile(3, "night", 0, 10, "night watch", kScheme, sizeof kScheme - 1, true);
       },
       0, nullptr,
       {{"id", "3"}, {"schemename", "night"}, {"status", "0"}, {"templateid", "10"}, {"desc", "night watch"},
        {"data", kScheme}, {"count", std::to_string(sizeof kScheme - 1)}, {"Param", "1"}},
       Keeping<SaveSchemeFileMsg>([](SaveSchemeFileMsg& b) { return std::to_string(b.m_schemeId); }),
       [](const std::string& a) { return ElementOf(a, "id"); }},
      {"alarm", "GetTimeTemplate", Peer::Cms, "datetimeTempQuery", [](Sweep& s) { return s.alarm->GetTimeTemplate(0); },
       0, nullptr, {{"id", "0"}}, Keeping<TimeTemplateMsg>([](TimeTemplateMsg& b) {
         return std::to_string(b.m_templateCount) + " " + (b.m_templates.empty() ? "" : b.m_templates[0].DTIName);
       }),
       [](const std::string& a) { return std::to_string(Occurrences(a, "DTT")) + " " + ElementOf(a, "DTIName"); }},
      {"alarm", "GetShowLevelAlarmType", Peer::Cms, "cuOption",
       [](Sweep& s) { return s.alarm->GetShowLevelAlarmType(); }, 0, nullptr, {{"command", "ShowLevelAlarmType"}},
       Keeping<AlarmTypeTextMsg>([](AlarmTypeTextMsg& b) { return KeptResult(b.m_typeText); }),
       [](const std::string& a) { return ElementOf(a, "AlarmTypeId"); }},
      {"alarm", "GetCustomAlarmType", Peer::Cms, "cuOption", [](Sweep& s) { return s.alarm->GetCustomAlarmType(); }, 0,
       nullptr, {{"command", "CustomAlarmType"}},
       Keeping<AlarmTypeTextMsg>([](AlarmTypeTextMsg& b) { return KeptResult(b.m_typeText); }),
       [](const std::string& a) { return ElementOf(a, "AlarmTypeInfo"); }},
      {"alarm", "GetSystemAlarmType", Peer::Cms, "cuOption", [](Sweep& s) { return s.alarm->GetSystemAlarmType(); }, 0,
       nullptr, {{"command", "SystemAlarmType"}},
       Keeping<AlarmTypeTextMsg>([](AlarmTypeTextMsg& b) { return KeptResult(b.m_typeText); }),
       [](const std::string& a) { return ElementOf(a, "AlarmTypeInfo"); }},
      {"alarm", "SetAlarmEnable", Peer::Ads, "SetAlarmEnable",
       [](Sweep& s) {
         static const char kXml[] = "<AlarmEnable><AlarmPeriod begin=\"00:00:00\" end=\"23:59:59\"/></AlarmEnable>";
         return s.alarm->SetAlarmEnable(kXml, sizeof kXml - 1);
       },
       0, nullptr,
       {{"size", "73"}, {"xml", "<AlarmEnable><AlarmPeriod begin=\"00:00:00\" end=\"23:59:59\"/></AlarmEnable>"}}},
      {"alarm", "SetAlarmAcceptCapacity", Peer::Ads, "cuOption",
       [](Sweep& s) { return s.alarm->SetAlarmAcceptCapacity(3); }, 0, "AlarmCapacity", {{"NeedAlarmType", "3"}}},
      // The count asked for is "type"; the condition's alarm type "alarmtype".
      {"alarm", "QueryAlarmCount", Peer::Ads, "cuQueryAlarmCount",
       [](Sweep& s) { return s.alarm->QueryAlarmCount(&kCount, 4, "plan-a"); }, 0, nullptr,
       with(kConditionFields, {{"type", "4"}, {"alarmtype", "5"}, {"planname", "plan-a"}}),
       Keeping<QueryAlarmCountMsg>([](QueryAlarmCountMsg& b) { return std::to_string(b.m_totalCount); }),
       [](const std::string& a) { return AttributeOf(a, "result", "count"); }},
      {"alarm", "QueryAlarm", Peer::Ads, "cuQueryAlarm",
       [](Sweep& s) { return s.alarm->QueryAlarm(&kCount, 3, 20, "plan-b"); }, 0, nullptr,
       with(kConditionFields, {{"type", "5"}, {"firstNo", "3"}, {"count", "20"}, {"planname", "plan-b"}}),
       Keeping<QueryAlarmMsg>([](QueryAlarmMsg& b) {
         return std::to_string(b.m_recordCount) + " " + std::to_string(b.m_records.size());
       }),
       [](const std::string& a) { return RecordsOf(a, sizeof(AlarmRecord), true); }},
      {"alarm", "QueryZhAlarm", Peer::Ads, "cuOption",
       [](Sweep& s) { return s.alarm->QueryZhAlarm(&kCount, 2702, 8, 2, 20); }, 0, "QueryZhAlarm",
       {{"AlarmType", "2702"}, {"dbsn", "8"}, {"firstNum", "2"}, {"queryCount", "20"}, {"startTime", "1797206400"},
        {"endTime", "1797210000"}},
       Keeping<QueryZhAlarmMsg>([](QueryZhAlarmMsg& b) {
         return std::to_string(b.m_recordCount) + " " + std::to_string(b.m_records.size());
       }),
       [](const std::string& a) { return RecordsOf(a, sizeof(DutyAlarmRecord), true); }},
      {"alarm", "QueryDoorInAndOut", Peer::Ads, "QueryDoorInAndOut",
       [](Sweep& s) { return s.alarm->QueryDoorInAndOut("001", kBegin, kBegin + 3600); }, 0, nullptr,
       {{"szDepId", "001"}, {"timeBegin", "1797206400"}, {"timeEnd", "1797210000"}},
       Keeping<QueryDoorInAndOutMsg>([](QueryDoorInAndOutMsg& b) {
         return std::to_string(b.m_inDoorCount) + " " + std::to_string(b.m_outDoorCount);
       }),
       [](const std::string& a) { return ElementOf(a, "inDoorCount") + " " + ElementOf(a, "outDoorCount"); }},
      {"alarm", "NotifySchemeInvalidate", Peer::Ads, "NotifyAlarmSchemeChange",
       [](Sweep& s) { return s.alarm->NotifySchemeInvalidate(3, 7); }, 0, nullptr,
       {{"SchemeID", "3"}, {"NotifyType", "7"}}},
      {"alarm", "ConfirmAlarm", Peer::Ads, "cuAlarmUpdate",
       [](Sweep& s) {
         static AlarmConfirmRecord record;
         BoundedCopy(record.deviceId, "1000001");
         record.channelNo = 1;
         record.alarmType = 5;
         record.alarmTime = kBegin;
         record.status = 2;
         BoundedCopy(record.message, "seen");
         BoundedCopy(record.alarmId, "A77");
         return s.alarm->ConfirmAlarm(&record);
       },
       0, nullptr,
       {{"devid", "1000001"}, {"channelno", "1"}, {"type", "5"}, {"alarmId", "A77"}, {"alarmTime", "1797206400"},
        {"status", "2"}, {"message", "seen"}, {"username", kUser}}},
      {"alarm", "ExtractFacePic", Peer::Dms, "CU_DetectFace",
       [](Sweep& s) { return s.alarm->ExtractFacePic(kHall, 9, kPicture, sizeof kPicture, 640, 480); }, 0, nullptr,
       {{"_devId", "1000001"}, {"_picWidth", "640"}, {"_picHeight", "480"}, {"picData", "/9j/4EpGSUb/2Q=="}},
       Keeping<ExtractFacePicMsg>([](ExtractFacePicMsg& b) { return KeptResult(b.m_resultData); }), countedData},
      {"alarm", "QueryFaceCount", Peer::Dms, "CU_StartFindFace",
       [](Sweep& s) { return s.alarm->QueryFaceCount(kHall, 9, kPicture, sizeof kPicture); }, 0, nullptr,
       {{"_devId", "1000001"}, {"chnId", "1"}, {"count", std::to_string(sizeof kPicture)}},
       Keeping<QueryFaceCountMsg>([](QueryFaceCountMsg& b) {
         return std::to_string(b.m_querySequence) + " " + std::to_string(b.m_totalCount);
       }),
       [](const std::string& a) { return FormValue(a, "_querySequence") + " " + FormValue(a, "_totalCount"); }},
      {"alarm", "QueryFaceData", Peer::Dms, "CU_DoFindFace", [](Sweep& s) { return s.alarm->QueryFaceData(kHall, 1, 2, 3); },
       0, nullptr, {{"_devId", "1000001"}, {"_querySequence", "1"}, {"_beginNum", "2"}, {"_needCount", "3"}},
       Keeping<QueryFaceDataMsg>([](QueryFaceDataMsg& b) { return KeptResult(b.m_resultData); }), countedData},
      // Operation 3 goes out as 1.
      {"alarm", "OperateFaceLib", Peer::Dms, "CUFaceRecongnitionReg",
       [](Sweep& s) { return s.alarm->OperateFaceLib(kHall, 9, 3, kPicture, sizeof kPicture); }, 0, nullptr,
       {{"_devId", "1000001"}, {"type", "1"}, {"count", std::to_string(sizeof kPicture)}}},
      {"alarm", "StopFaceQuery", Peer::Dms, "CU_StopFindFace", [](Sweep& s) { return s.alarm->StopFaceQuery(kHall, 1); }, 0,
       nullptr, {{"_devId", "1000001"}, {"_querySequence", "1"}}},
      {"alarm", "QueryIvsfAlarmCount", Peer::Dms, "CU_StartFindIvsfAlarm",
       [](Sweep& s) { return s.alarm->QueryIvsfAlarmCount(kHall, 9, kBegin, kBegin + 60, "gate", 6); }, 0, nullptr,
       {{"_devId", "1000001"}, {"_chnId", "1"}, {"_startTime", "1797206400"}, {"_endTime", "1797206460"},
        {"_address", "gate"}, {"_alarmType", "6"}},
       Keeping<QueryIvsfAlarmCountMsg>([](QueryIvsfAlarmCountMsg& b) {
         return std::to_string(b.m_querySequence) + " " + std::to_string(b.m_totalCount);
       }),
       [](const std::string& a) { return FormValue(a, "_querySequence") + " " + FormValue(a, "_totalCount"); }},
      {"alarm", "QueryIvsfAlarmData", Peer::Dms, "CU_DoFindIvsfAlarm",
       [](Sweep& s) { return s.alarm->QueryIvsfAlarmData(kHall, 2, 1, 3); }, 0, nullptr,
       {{"_devId", "1000001"}, {"_querySequence", "2"}, {"_beginNum", "1"}, {"_needCount", "3"}},
       Keeping<QueryIvsfAlarmDataMsg>([](QueryIvsfAlarmDataMsg& b) { return KeptResult(b.m_resultData); }), countedData},
      {"alarm", "StopIvsfAlarmQuery", Peer::Dms, "CU_StopFindIvsfAlarm",
       [](Sweep& s) { return s.alarm->StopIvsfAlarmQuery(kHall, 2); }, 0, nullptr,
       {{"_devId", "1000001"}, {"_querySequence", "2"}}},
      {"alarm", "GetIvsfAlarmPic", Peer::Dms, "CU_GetIvsfAlarmPic",
       [](Sweep& s) { return s.alarm->GetIvsfAlarmPic(kHall, 9, kPicture, sizeof kPicture); }, 0, nullptr,
       {{"_devId", "1000001"}, {"count", std::to_string(sizeof kPicture)}},
       Keeping<GetIvsfAlarmPicMsg>([](GetIvsfAlarmPicMsg& b) { return KeptResult(b.m_resultData); }), countedData},
      {"alarm", "ClientAlarmToServer", Peer::Ads, "CU_ClientAlarm",
       [](Sweep& s) { return s.alarm->ClientAlarmToServer(kHall, 5, 1, kBegin, "smoke"); }, 0, nullptr,
       {{"deviceId", "1000001"}, {"channel", "1"}, {"type", "5"}, {"status", "1"}, {"alarmTime", "1797206400"},
        {"messageData", "smoke"}}},
      {"alarm", "RequestAlarm", Peer::Dms, "cuAlarm",
       [](Sweep& s) {
         static RequestAlarmRecord record;
         record.channelNo = 1;
         BoundedCopy(record.requestChannelId, kHall);
         BoundedCopy(record.deviceId, "1000001");
         record.alarmType = 5;
         return s.alarm->RequestAlarm(&record);
       },
       0, nullptr, {{"id", kHall}, {"channelno", "1"}, {"type", "5"}}},
      {"alarm", "TransferAlarm", Peer::Ads, "cuTransferAlarm",
       [](Sweep& s) {
         static TransferAlarmRecord record;
         BoundedCopy(record.cameraId, kHall);
         record.alarmType = 5;
         return s.alarm->TransferAlarm(&record);
       },
       0, nullptr, {{"DeviceID", "1000001"}, {"Channel", "1"}, {"Type", "5"}, {"DeviceName", "Hall"}},
       Keeping<ADSTransferAlarmMsg>([](ADSTransferAlarmMsg& b) { return std::string(b.m_replyText); }),
       [](const std::string& a) { return ElementOf(a, "AlarmID"); }},
      {"alarm", "SetAlarmPicPath", Peer::Ads, "cuOption",
       [](Sweep& s) { return s.alarm->SetAlarmPicPath("A77", "/pics/a77.jpg"); }, 0, "UpdateAlarmPicPath",
       {{"AlarmId", "A77"}, {"PicPath", "/pics/a77.jpg"}}},
      // The query carries nothing of the caller: its operation is the field.
      {"alarm", "QueryAllUserExtInfo", Peer::Ads, "allUserExtInfo",
       [](Sweep& s) { return s.alarm->QueryAllUserExtInfo(); }, 0, nullptr, {{"@operation", "allUserExtInfo"}},
       Keeping<QueryAllUserExtInfoMsg>([](QueryAllUserExtInfoMsg& b) { return KeptResult(b.m_resultText); }), Whole},
      {"alarm", "SendAppAlarm", Peer::Ads, "AppAlarm", [](Sweep& s) { return s.alarm->SendAppAlarm("{\"a\":1}"); }, 0,
       nullptr, {{"a", "1"}}},
  };
}

// The central server's record list: fixed-size records, counted from the
// bytes it answered.
constexpr size_t kPlainRecordBytes = 240;
std::string RecordCount(const std::string& reply) { return RecordsOf(reply, kPlainRecordBytes, false); }

// A playback start's stream address and central session, as the caller kept
// them and as the central peer answered them (its token is journaled hidden).
template <class Body>
std::string KeptPlaybackAnswer(Body& b) {
  return b.m_urlList + " " + std::to_string(b.m_sessionForCMS);
}
std::string PeerPlaybackAnswer(const std::string& a) { return ElementOf(a, "url") + " " + ElementOf(a, "session"); }

std::vector<Row> PlaybackRows() {
  return {
      {"playback", "QueryRecord", Peer::Cms, "cuQueryRecord",
       [](Sweep& s) { return s.playback->QueryRecord(kHall, 1, 0, kBegin, kBegin + 3600, 1, 0, nullptr, 0, nullptr); },
       0, nullptr,
       {{"cameraid", "1000001$1"}, {"source", "1"}, {"type", "0"}, {"begintime", "1797206400"},
        {"endtime", "1797210000"}, {"bStreamType", "0"}},
       Keeping<QueryRecordMsg>([](QueryRecordMsg& b) { return std::to_string(b.m_recordCount); }), RecordCount},
      {"playback", "QueryDateHasRecord", Peer::Cms, "cuGetRecordStatus",
       [](Sweep& s) { return s.playback->QueryDateHasRecord(kHall, 1, 0, kBegin, 0); }, 0, nullptr,
       {{"id", "1000001"}, {"channelno", "1"}, {"type", "1"}, {"data", "202612"}},
       Keeping<QueryDateHasRecordMsg>([](QueryDateHasRecordMsg& b) { return std::string(b.m_dayText); }),
       [](const std::string& a) { return ElementOf(a, "day"); }},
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
       },
       0, nullptr, {{"path", "/playback/1?begin=1797206400&token=***"}, {"range", "0"}, {"speed", "1.000"}},
       Keeping<StartPbByTimeExMsg>(KeptPlaybackAnswer<StartPbByTimeExMsg>), PeerPlaybackAnswer, "cuStartTimePlayback",
       {{"cameraid", "1000001$1"}, {"source", "1"}, {"begintime", "1797206400"}, {"endtime", "1797206460"}}, true},
      {"playback", "PausePlayback", Peer::Media, "PAUSE",
       [](Sweep& s) { return s.playback->PausePlayback(s.playbackSession, 1); }, 0, nullptr,
       {{"path", "/playback/1?begin=1797206400&token=***"}}},
      {"playback", "ResumePlayback", Peer::Media, "PLAY",
       [](Sweep& s) { return s.playback->ResumePlayback(s.playbackSession, 1.0f, 1); }, 0, nullptr,
       {{"path", "/playback/1?begin=1797206400&token=***"}, {"speed", "1.000"}}},
      {"playback", "SeekPlayback", Peer::Media, "PLAY",
       [](Sweep& s) { return s.playback->SeekPlayback(s.playbackSession, kBegin + 10, kBegin + 60); }, 0, nullptr,
       {{"path", "/playback/1?begin=1797206400&token=***"}, {"range", "clock=20261214T000010Z-20261214T000100Z"}}},
      {"playback", "SetSpeedPlayback", Peer::Media, "PLAY",
       [](Sweep& s) { return s.playback->SetSpeedPlayback(s.playbackSession, 2.0f, 1); }, 0, nullptr,
       {{"path", "/playback/1?begin=1797206400&token=***"}, {"speed", "2.000"}}},
      // The media peer answers the range it was started with; its journal
      // holds requests only.
      {"playback", "OptionPlayback", Peer::Media, "OPTIONS",
       [](Sweep& s) { return s.playback->OptionPlayback(s.playbackSession); }, 0, nullptr, {{"path", "/playback/1?begin=1797206400"}},
       Keeping<OptionPlaybackMsg>([](OptionPlaybackMsg& b) { return std::string(b.m_range); }),
       [](const std::string&) { return std::string(kPlaybackRange); }},
      {"playback", "StopPlayback", Peer::Cms, "cuStopPlayBack",
       [](Sweep& s) { return s.playback->StopPlayback(s.playbackSession); }, 0, nullptr,
       // The central session the start was answered with.
       {{"session", "7001"}}},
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
       },
       0, nullptr, {{"path", "/playback/1?begin=1797206460&token=***"}, {"range", "clock=20261214T000000Z-20261214T000100Z"}},
       Keeping<StartPbByFileExMsg>(KeptPlaybackAnswer<StartPbByFileExMsg>), PeerPlaybackAnswer, "cuStartPlayBack",
       {{"cameraid", "1000001$1"}, {"filename", "rec0001.vsav"}}, true},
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
       },
       0, nullptr,
       {{"path", "/playback/1?begin=1797206460&token=***"},
        {"transport", "RTP/AVP/UDP;unicast;destination=127.0.0.1;client_port=5004-5005;playmode=playback"}},
       Keeping<StartPbByFileExMsgEx>(KeptPlaybackAnswer<StartPbByFileExMsgEx>), PeerPlaybackAnswer, "cuStartPlayBack",
       {{"cameraid", "1000001$1"}, {"filename", "rec0001.vsav"}}, true},
      {"playback", "StartPlaybackByTimeEx", Peer::Media, "SETUP",
       [](Sweep& s) {
         // The track is the URL's suffix of a destination request.
         return s.playback->StartPlaybackByTimeEx(kHall, 1, kBegin, kBegin + 60, 1, "127.0.0.1", 5006, "&trackID=701",
                                                  0, 1, 1.0f, "");
       },
       0, nullptr,
       {{"path", "/playback/1?begin=1797206400&token=***&trackID=701"},
        {"transport", "RTP/AVP/UDP;unicast;destination=127.0.0.1;client_port=5006-5007;playmode=playback"}},
       Keeping<StartPbByTimeExMsgEx>(KeptPlaybackAnswer<StartPbByTimeExMsgEx>), PeerPlaybackAnswer,
       "cuStartTimePlayback", {{"begintime", "1797206400"}, {"endtime", "1797206460"}}, true},
      {"playback", "QueryAlarmRecord", Peer::Cms, "queryRecordByAlarmInfo",
       [](Sweep& s) { return s.playback->QueryAlarmRecord("A77"); }, 0, nullptr, {{"AlarmID", "A77"}},
       Keeping<QueryAlarmRecordMsg>([](QueryAlarmRecordMsg& b) { return std::to_string(b.m_recordCount); }),
       RecordCount},
      {"playback", "QueryTagInfo", Peer::Cms, "queryRecordTag",
       [](Sweep& s) { return s.playback->QueryTagInfo(kHall, kBegin, kBegin + 3600, 1, 4, "door"); }, 0, nullptr,
       // Record source 1 asks for the tags of source 3.
       {{"cameraid", kHall}, {"begintime", "1797206400"}, {"endtime", "1797210000"}, {"source", "3"},
        {"owner", "4"}, {"subject", "door"}},
       Keeping<QueryTagInfoMsg>([](QueryTagInfoMsg& b) {
         return std::to_string(b.m_tagCount) + " " + (b.m_tags.empty() ? "" : b.m_tags[0].subject);
       }),
       [](const std::string& a) {
         return std::to_string(Occurrences(a, "RecordTag")) + " " + AttributeOf(a, "RecordTag", "subject");
       }},
      {"playback", "OperatorTagInfo", Peer::Cms, "operateRecordTag",
       [](Sweep& s) {
         static RecordTagInfo tag;
         BoundedCopy(tag.cameraId, kHall);
         tag.tagTime = kBegin;
         BoundedCopy(tag.subject, "door");
         return s.playback->OperatorTagInfo(&tag, 1);
       },
       0, nullptr, {{"cameraid", kHall}, {"time", "1797206400"}, {"subject", "door"}, {"operationType", "1"}},
       Keeping<OperatorTagInfoMsg>([](OperatorTagInfoMsg& b) { return std::to_string(b.m_tag.tagId); }),
       [](const std::string& a) { return ElementOf(a, "id"); }},
      {"playback", "QueryFirstRecord", Peer::Cms, "cuOption", [](Sweep& s) { return s.playback->QueryFirstRecord(kHall); },
       0, "ChnlFirstRecord", {{"ChnnalID", kHall}},
       Keeping<FirstRecordMsg>([](FirstRecordMsg& b) { return std::to_string(b.m_firstRecordTime); }),
       [](const std::string& a) { return ElementOf(a, "BeginTime"); }},
      {"playback", "DeleteRecord", Peer::Cms, "cuDeleteRecord",
       [](Sweep& s) { return s.playback->DeleteRecord(1, "disk1", 7, "rec0001.vsav"); }, 0, nullptr,
       {{"ssId", "1"}, {"diskid", "disk1"}, {"handle", "7"}, {"name", "rec0001.vsav"}}},
      // The answer's token is journaled hidden: the address and the session
      // are compared.
      {"playback", "GetPbByTimeUrl", Peer::Cms, "cuStartTimePlayback",
       [](Sweep& s) { return s.playback->GetPbByTimeUrl(kHall, 1, kBegin, kBegin + 60, 1); }, 0, nullptr,
       {{"cameraid", "1000001$1"}, {"source", "1"}, {"begintime", "1797206400"}, {"endtime", "1797206460"}},
       Keeping<GetPbByTimeUrlMsg>([](GetPbByTimeUrlMsg& b) {
         return std::string(b.m_url) + " " + std::to_string(b.m_sessionForCMS);
       }),
       PeerPlaybackAnswer},
      {"playback", "ClosePbByTimeUrl", Peer::Cms, "cuStopPlayBack", [](Sweep& s) { return s.playback->ClosePbByTimeUrl(1); }, 0,
       nullptr, {{"session", "1"}}},
  };
}

std::vector<Row> TalkRows() {
  return {
      {"talk", "StartTalk", Peer::Media, "PLAY",
       [](Sweep& s) {
         s.talkSession = s.talk->StartTalk(kHall, 1, 0, 16, 8000, 1, &OnMedia, nullptr, 0, 0);
         return s.talkSession;
       },
       0, nullptr, {{"path", "/talk/1?token=***"}},
       Keeping<StartTalkExMsg>([](StartTalkExMsg& b) {
         return b.m_rtspUrl + " " + std::to_string(b.m_sessionForCMS) + " " + std::to_string(b.m_answerAudioType) + "/" +
                std::to_string(b.m_answerAudioBits) + "/" + std::to_string(b.m_answerSampleRate);
       }),
       [](const std::string& a) {
         return ElementOf(a, "url") + " " + ElementOf(a, "session") + " " + ElementOf(a, "autiotype") + "/" +
                ElementOf(a, "audiobit") + "/" + ElementOf(a, "auSampleRate");
       },
       "cuStartTalk", {{"cameraid", kHall}, {"autiotype", "0"}, {"audiobit", "16"}, {"auSampleRate", "8000"}}, true},
      {"talk", "PauseTalk", Peer::Media, "PAUSE", [](Sweep& s) { return s.talk->PauseTalk(s.talkSession); }, 0, nullptr,
       {{"path", "/talk/1?token=***"}}},
      {"talk", "ResumeTalk", Peer::Media, "PLAY", [](Sweep& s) { return s.talk->ResumeTalk(s.talkSession); }, 0, nullptr,
       {{"path", "/talk/1?token=***"}}},
      {"talk", "StopTalk", Peer::Cms, "cuStopTalk", [](Sweep& s) { return s.talk->StopTalk(kHall, 1, s.talkSession); },
       // The central session the start was answered with.
       0, nullptr, {{"cameraid", kHall}, {"type", "1"}, {"session", "7006"}}},
      {"talk", "SaveTalkFileInfo", Peer::Cms, "cuSaveTalkeRecord",
       [](Sweep& s) {
         static TalkRecordInfo record;
         record.chnlId = kHall;
         record.fileName = "talk1.wav";
         record.recStartTime = kBegin;
         record.recEndTime = kBegin + 30;
         return s.talk->SaveTalkFileInfo(&record);
       },
       0, nullptr,
       {{"szChnlId", kHall}, {"szFileName", "talk1.wav"}, {"nRecStartTime", "1797206400"},
        {"nRecEndTime", "1797206430"}}},
      {"talk", "QueryTalkFileInfo", Peer::Cms, "cuQueryTalkRecord",
       [](Sweep& s) { return s.talk->QueryTalkFileInfo(kBegin, kBegin + 3600, kHall, ""); }, 0, nullptr,
       {{"chnlId", kHall}, {"startTime", "1797206400"}, {"endTime", "1797210000"}},
       Keeping<QueryTalkFileInfoMsg>([](QueryTalkFileInfoMsg& b) {
         return std::to_string(b.m_records.size()) + " " + (b.m_records.empty() ? "" : b.m_records.front().fileName);
       }),
       [](const std::string& a) {
         return std::to_string(Occurrences(a, "talkRecordInfo")) + " " + ElementOf(a, "FileName");
       }},
      {"talk", "StartBroadcast", Peer::Media, "PLAY",
       [](Sweep& s) {
         s.broadcastSession =
             s.talk->StartBroadcast(R"({"method":"cu.talk.broadcast.start","params":{"Devs":1}})", &OnMedia, nullptr);
         return s.broadcastSession;
       },
       // The targets of the central answer: how many, and the first one's
       // device, channel, address and session.
       0, nullptr, {{"path", "/broadcast/1?token=***"}},
       Keeping<StartBroadcastMsg>([](StartBroadcastMsg& b) {
         if (b.m_targets.empty()) return std::string("0");
         const BroadcastTarget& t = b.m_targets.front();
         return std::to_string(b.m_targets.size()) + " " + t.devId + " " + std::to_string(t.channelId) + " " +
                t.rtspUrl + " " + std::to_string(t.sessionId);
       }),
       [](const std::string& a) {
         Json::Value doc;
         if (!ParseJsonObject(a, &doc)) return std::string();
         const Json::Value& list = doc["params"]["TalkDevList"];
         if (!list.isArray() || list.empty()) return std::string();
         const Json::Value& t = list[0];
         return std::to_string(list.size()) + " " + t["DevId"].asString() + " " +
                std::to_string(t["ChannelId"].asInt()) + " " + t["RtspUrl"].asString() + " " +
                std::to_string(t["SessionId"].asInt());
       },
       "generalJsonTransport", {{"method", "cu.talk.broadcast.start"}}, true},
      {"talk", "StopBroadcast", Peer::Cms, "generalJsonTransport",
       [](Sweep& s) {
         return s.talk->StopBroadcast(
             R"({"method":"cu.talk.broadcast.stop","params":{"TalkDevList":[{"DevId":"1000001","ChannelId":1}]}})",
             s.broadcastSession);
       },
       // The stop's reply only answers it: nothing of it is kept.
       0, nullptr, {{"method", "cu.talk.broadcast.stop"}, {"params.UserId", "1000"}}},
  };
}

std::vector<Row> CentralFacadeRows() {
  return {
      {"serverinfo", "QueryServerList", Peer::Cms, "GetServersStatus",
       [](Sweep& s) { return s.serverInfo->QueryServerList("100", 2); }, 0, nullptr,
       {{"domainID", "100"}, {"level", "2"}}, Keeping<QueryServerListMsg>([](QueryServerListMsg& b) {
         return std::string(b.m_platformVersion) + " " + std::to_string(b.m_serverCount);
       }),
       [](const std::string& a) { return ElementOf(a, "version") + " " + std::to_string(Occurrences(a, "Server")); }},
      {"serverinfo", "QuerySSInfo", Peer::Cms, "GetServerDesc",
       [](Sweep& s) { return s.serverInfo->QuerySSInfo("100", "1001"); }, 0, nullptr,
       {{"domainID", "100"}, {"serverCode", "1001"}, {"serverType", "1"}},
       Keeping<QuerySSInfoMsg>([](QuerySSInfoMsg& b) { return Figures(b); }), PeerFigures},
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

  int driven = 0, checkedAtPeer = 0, answeredByPeer = 0, answerCompared = 0, answered50 = 0;
  for (Row& row : rows) {
    SCOPED_TRACE(std::string(row.facade) + "." + row.name);
    EXPECT_FALSE(row.fields.empty()) << "the row compares no field the peer gets";
    const bool media = row.peer == Peer::Media;
    const size_t before = Lines(row.peer, row.operation).size();
    const size_t setUpBefore = row.setUp ? cms_->linesOf(row.setUp).size() : 0;
    const int32_t seq = row.call(*this);
    ASSERT_GT(seq, 0) << "posted nothing";
    ++driven;
    const std::optional<Answers::Answer> answer = answers_.WaitFor(seq);
    EXPECT_TRUE(answer) << "no answer; the peer's journal: " << ::testing::PrintToString(Lines(row.peer, row.operation));
    if (!answer) continue;
    if (answer->result == kNotServed) ++answered50;
    EXPECT_NE(kNotServed, answer->result) << "the type is not served";
    EXPECT_EQ(row.answer, answer->result);
    const auto grew = [&] { return Lines(row.peer, row.operation).size() > before; };
    const bool seen = media ? media_->waitFor(grew) : cms_->waitFor(grew);
    EXPECT_TRUE(seen) << PeerName(row.peer) << " never journaled " << row.operation;
    if (!seen) continue;
    const std::string line = Lines(row.peer, row.operation).back();

    // The request: every field the caller's values must reach the peer as.
    bool fieldsMatch = row.command == nullptr || row.command == JournalField(line, "command", false);
    if (row.command != nullptr) EXPECT_EQ(row.command, JournalField(line, "command", false));
    // A field the row names must be there (an empty value is a value); one
    // named kNotCarried must not.
    for (const auto& [key, value] : row.fields) {
      const std::optional<std::string> got = JournalFieldOf(line, key, media);
      if (value == kNotCarried) {
        EXPECT_FALSE(got) << "the peer got " << key << ", which the request must not carry; its line: " << line;
        fieldsMatch = fieldsMatch && !got;
        continue;
      }
      EXPECT_TRUE(got) << "the peer got no " << key << "; its line: " << line;
      EXPECT_EQ(value, got.value_or("")) << "the peer got another " << key << "; its line: " << line;
      fieldsMatch = fieldsMatch && got && value == *got;
    }
    std::string setUpLine;
    if (row.setUp != nullptr) {
      const bool told = cms_->linesOf(row.setUp).size() > setUpBefore;
      EXPECT_TRUE(told) << "central never journaled " << row.setUp;
      setUpLine = told ? cms_->linesOf(row.setUp).back() : "";
      const bool setUpMatch = told && FormFieldsAre(setUpLine, row.setUpFields);
      if (!setUpMatch) ADD_FAILURE() << "central's line: " << setUpLine;
      fieldsMatch = fieldsMatch && setUpMatch;
    }
    if (!row.fields.empty() && fieldsMatch) ++checkedAtPeer;

    // The answer: the caller hears the peer's status, and keeps what the
    // peer answered.
    const std::string status = AnsweredStatus(line);
    bool sameAsPeer = answer->result == row.answer;
    if (row.answer == 0) {
      EXPECT_EQ("200", status) << "a refusal answered as success";
      sameAsPeer = sameAsPeer && status == "200";
    }
    if (row.kept) {
      const std::string& answered = row.keptFromSetUp ? setUpLine : line;
      // The media peer journals requests only: its answers are what it was
      // started with. Any other answer not journaled compares as nothing.
      const bool journaled = row.keptFromSetUp || row.peer != Peer::Media;
      const std::string reply = PeerReply(answered);
      const std::string peer = journaled && reply.empty() ? std::string() : row.fromPeer(reply);
      EXPECT_FALSE(peer.empty()) << "the peer's answer was not journaled: " << answered;
      EXPECT_EQ(peer, row.kept(*answer->body)) << "the caller kept something else than the peer answered";
      const bool same = !peer.empty() && peer == row.kept(*answer->body);
      if (same) ++answerCompared;
      sameAsPeer = sameAsPeer && same;
    }
    if (sameAsPeer) ++answeredByPeer;
  }
  std::printf("[ sweep    ] operations driven %d, checked at the peer %d, answered by the peer %d "
              "(their kept answer compared %d), answered 50 %d\n",
              driven, checkedAtPeer, answeredByPeer, answerCompared, answered50);
  EXPECT_EQ(driven, checkedAtPeer);
  EXPECT_EQ(driven, answeredByPeer);
}

// ---- The central client's family types ---------------------------------------------------------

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
  std::function<std::string(VPSDKCBMessage&)> kept = nullptr;       // null: the answer alone
  std::function<std::string(const std::string&)> fromPeer = nullptr;  // the peer's answer, in the kept form
  // A request that carries nothing: the peer must get no pair at all (a row
  // with no fields to compare and not bare counts as unchecked).
  bool bare = false;
};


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
      {"ChnAlarmTypeQuery", VPSDK_CMD_CHN_ALARM_TYPE_QUERY, "CU_ChnAlarmTypeQuery", nullptr, {{"useless", ""}}, 0,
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
      {"AskForDevAreaRelation", VPSDK_CMD_ASK_FOR_DEV_AREA_RELATION, "cuGetDeviceAreaRelation", nullptr,
       {{"useless", ""}}, 0, areaReply, SizedXml},
      {"DelArea", VPSDK_CMD_DEL_AREA, "cuDeleteAreaInfo",
       Filling<DelAreaMsg>([](DelAreaMsg& b) { b.m_areaId = "A1"; }), {{"id", "A1$"}}},
      // The user's rights file: the platform's file of the logged-in user
      // (the sweep fills in the user), no file name.
      {"AskForAreaRights", VPSDK_CMD_ASK_FOR_AREA_RIGHTS, "cuLoadData", nullptr, {{"filename", ""}}, 0, areaReply,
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
       Keeping<GetAllDomainInfoMsg>([](GetAllDomainInfoMsg& b) { return std::string(b.m_reply.c_str()); }), Whole,
       true},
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
    VPSDK_CMD_DEL_TV_WALL_TASK, VPSDK_CMD_MODIFY_SCHEME_BASE_INFO, VPSDK_CMD_TV_WALL_SNVD_PLAY_PORT,
    VPSDK_CMD_PIP_MAP_TO_TV_WALL, VPSDK_CMD_TV_WALL_PROJ_RUN_INFO, VPSDK_CMD_SAVE_DOOR_INFO, VPSDK_CMD_QUERY_CARD_INFO, VPSDK_CMD_GET_LINK_RESOURCE,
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
  const std::string loggedIn = std::to_string(client_->Queue()->GetLoginUserId());
  for (CentralRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.type == VPSDK_CMD_ASK_FOR_AREA_RIGHTS) row.fields["clientid"] = loggedIn;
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
    // A row counts as checked only when it compared something: its fields,
    // or that a bare request carried no pair.
    const bool compared = ComparedAtPeer(line, row.bare, row.fields);
    EXPECT_TRUE(compared) << "nothing of the request compared";
    if (compared && FormFieldsAre(line, row.fields)) ++checkedAtPeer;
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
