// PTZ and alarms end to end: the interface's PTZ functions reach the
// device-management stand-in the platform lists for the camera's device, its
// lock refusal comes back as the interface's number; the alarm subscription
// reaches the alarm stand-in as its document and its cancellation as a
// scheme change, and an alarm the stand-in pushes reaches the caller's alarm
// callback with every one of its values.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/dms/DMSClientMdl.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

class PtzAndAlarms : public Stage {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartCms());
    ASSERT_NO_FATAL_FAILURE(StartDeviceAndAlarmServers());
    ASSERT_NO_FATAL_FAILURE(LogInEverywhere());
  }

  static VPSDKPtzInfo Ptz(const char* camera, int32_t command, int32_t step, uint8_t stop) {
    VPSDKPtzInfo info{};
    snprintf(info.channelId, sizeof info.channelId, "%s", camera);
    info.command = command;
    info.step = step;
    info.stop = stop;
    return info;
  }

  std::string Last(const std::string& operation, const std::string& field) const {
    const std::vector<std::string> lines = dms_->linesOf(operation);
    return lines.empty() ? "<none>" : FormField(lines.back(), field);
  }
};

size_t PtzOccurrences(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

TEST_F(PtzAndAlarms, ADirectionIsOneCuPtzAtTheDevicesServer) {
  const VPSDKPtzInfo up = Ptz(kCameraA, 3, 300, 0);
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_PtzDirection(handle_, &up, kTimeoutMs));
  ASSERT_EQ(1u, dms_->linesOf("cuPtz").size());
  EXPECT_EQ("1000001", Last("cuPtz", "id"));
  EXPECT_EQ("1", Last("cuPtz", "channelno"));
  EXPECT_EQ("3", Last("cuPtz", "direct"));
  EXPECT_EQ("44", Last("cuPtz", "stepX")) << "one byte of the step (300)";
  EXPECT_EQ("0", Last("cuPtz", "stop"));
  EXPECT_EQ(1u, cms_->linesOf("cuGetDevDms").size()) << "the device's server asked for once";

  // A second camera of another device: its server is asked for too.
  const VPSDKPtzInfo halt = Ptz(kCameraB, 3, 4, 1);
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_PtzDirection(handle_, &halt, kTimeoutMs));
  ASSERT_EQ(2u, dms_->linesOf("cuPtz").size());
  EXPECT_EQ("1000002", Last("cuPtz", "id"));
  EXPECT_EQ("1", Last("cuPtz", "stop"));
}

// The central tree holds a fourth device that the device server does not
// manage (it manages the central stand-in's first three): the client routes
// the request there all the same, and the caller hears the server's refusal.
class PtzBeyondTheServer : public PtzAndAlarms {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartCms({"--devices", "4"}));
    ASSERT_NO_FATAL_FAILURE(StartDeviceAndAlarmServers());
    ASSERT_NO_FATAL_FAILURE(LogInEverywhere());
  }
};

TEST_F(PtzBeyondTheServer, ACameraTheDeviceServerDoesNotManageIsRefusedThere) {
  // The server's refusal (400), as the device-management client answers it.
  constexpr int32_t kRefusedByTheServer = VPSdk::DMSClientMdl::kRefusedOther;
  const VPSDKPtzInfo managed = Ptz(kCameraA, 3, 4, 0);
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_PtzDirection(handle_, &managed, kTimeoutMs));
  const VPSDKPtzInfo stranger = Ptz("1000004$1$0$1", 3, 4, 0);
  EXPECT_EQ(kRefusedByTheServer, VPSDK_PtzDirection(handle_, &stranger, kTimeoutMs));
  EXPECT_EQ("1000004", Last("cuPtz", "id")) << "the request reached the server";
}

TEST_F(PtzAndAlarms, LensOperationsSendTheirItemAndSign) {
  struct Case {
    int32_t command;
    const char* operation;
    const char* sign;
  };
  const Case cases[] = {{0, "1", "1"}, {2, "3", "1"}, {4, "2", "2"}, {5, "3", "2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const VPSDKPtzInfo lens = Ptz(kCameraA, c.command, 5, 0);
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_PtzCameraOperation(handle_, &lens, kTimeoutMs));
    EXPECT_EQ(c.operation, Last("cuCameraOperation", "operation"));
    EXPECT_EQ(c.sign, Last("cuCameraOperation", "type"));
    EXPECT_EQ("5", Last("cuCameraOperation", "step"));
  }
  EXPECT_EQ(4u, dms_->linesOf("cuCameraOperation").size());
  EXPECT_TRUE(dms_->linesOf("cuPtz").empty());
}

TEST_F(PtzAndAlarms, ALockedCameraAnswersTheLockRefusal) {
  ASSERT_TRUE(dms_->command("lock bob 5"));
  const VPSDKPtzInfo left = Ptz(kCameraA, 1, 2, 0);
  EXPECT_EQ(1001524, VPSDK_PtzDirection(handle_, &left, kTimeoutMs));
  const VPSDKPtzInfo zoom = Ptz(kCameraA, 4, 2, 0);
  EXPECT_EQ(1001524, VPSDK_PtzCameraOperation(handle_, &zoom, kTimeoutMs));
  ASSERT_TRUE(dms_->command("unlock"));
  EXPECT_EQ(VPSDK_RET_SUCCESS, VPSDK_PtzDirection(handle_, &left, kTimeoutMs));
  EXPECT_EQ(2u, dms_->linesOf("cuPtz").size());
}

TEST_F(PtzAndAlarms, EachSubscriptionSendsTheWholeSchemeToTheAlarmServer) {
  // The documents this client sent with periods (its login sends an empty
  // one of its own), in order.
  auto documents = [&] {
    std::vector<std::string> out;
    for (const std::string& line : ads_->linesOf("SetAlarmEnable")) {
      const std::string xml = FormField(line, "xml");
      if (xml.find("<AlarmPeriod") == std::string::npos) continue;
      EXPECT_EQ(std::to_string(xml.size()), FormField(line, "size")) << xml;
      out.push_back(xml);
    }
    return out;
  };
  const tagAlarmEnableInfo none{0, nullptr};
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_EnableAlarm(handle_, &none, kTimeoutMs));
  ASSERT_EQ(1u, documents().size()) << ::testing::PrintToString(ads_->journalLines());
  const std::string first = documents()[0];
  EXPECT_EQ(1u, PtzOccurrences(first, "<AlarmPeriod")) << first;
  EXPECT_EQ(0u, PtzOccurrences(first, "<AlarmEnable")) << "no rule: " << first;
  EXPECT_NE(std::string::npos, first.find("23:59:59")) << first;

  tagAlarmSingleEnableInfo items[2] = {};
  snprintf(items[0].szSourceId, sizeof items[0].szSourceId, "1000001");
  items[0].nChannel = -1;
  items[0].nInput = -1;
  items[0].nAlarmType = 5;
  snprintf(items[1].szSourceId, sizeof items[1].szSourceId, "1000001");
  items[1].nChannel = 1;
  items[1].nInput = 2;
  items[1].nAlarmType = 6;
  const tagAlarmEnableInfo two{2, items};
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_EnableAlarm(handle_, &two, kTimeoutMs));
  ASSERT_EQ(2u, documents().size());
  const std::string second = documents()[1];
  EXPECT_EQ(2u, PtzOccurrences(second, "<AlarmPeriod")) << "one more period per call: " << second;
  EXPECT_EQ(2u, PtzOccurrences(second, "<AlarmEnable")) << second;
  EXPECT_EQ(1u, PtzOccurrences(second, "<Channel ")) << "the item without numbers has none: " << second;
  EXPECT_EQ(1u, PtzOccurrences(second, "<Input ")) << second;
}

TEST_F(PtzAndAlarms, ACancellationReachesTheAlarmServerAndTheNextSubscriptionStartsAnew) {
  // Posted even though nothing was subscribed.
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_DisableAlarm(handle_, kTimeoutMs));
  ASSERT_EQ(1u, ads_->linesOf("NotifyAlarmSchemeChange").size());
  const std::string cancel = ads_->linesOf("NotifyAlarmSchemeChange")[0];
  EXPECT_EQ("0", FormField(cancel, "SchemeID"));
  EXPECT_EQ("7", FormField(cancel, "NotifyType"));
  EXPECT_EQ("2", FormField(cancel, "State"));

  const tagAlarmEnableInfo none{0, nullptr};
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_EnableAlarm(handle_, &none, kTimeoutMs));
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_DisableAlarm(handle_, kTimeoutMs));
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_EnableAlarm(handle_, &none, kTimeoutMs));
  const std::string last = FormField(ads_->linesOf("SetAlarmEnable").back(), "xml");
  EXPECT_EQ(1u, PtzOccurrences(last, "<AlarmPeriod")) << "the cancelled scheme is not sent again: " << last;
  EXPECT_EQ(2u, ads_->linesOf("NotifyAlarmSchemeChange").size());
}

// The alarm stand-in plays a site whose cameras raise alarms, one report per
// subscribed channel and type every 0.2 s, begun and ended in turn.
class RepeatedSubscription : public PtzAndAlarms {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartCms());
    ASSERT_NO_FATAL_FAILURE(StartDeviceAndAlarmServers({"--alarm-every", "0.2"}));
    ASSERT_NO_FATAL_FAILURE(LogInEverywhere());
  }
};

// A subscription made again, by a second call or twice in one call, is not
// added to the handle's scheme again: the alarm server, which reports each
// alarm once per rule that names its channel, reports every alarm once. A
// call that adds something new still adds its rule and one period.
TEST_F(RepeatedSubscription, ASubscriptionMadeAgainIsReportedOnce) {
  tagAlarmSingleEnableInfo gate{};
  snprintf(gate.szSourceId, sizeof gate.szSourceId, "1000001");
  gate.nChannel = 1;
  gate.nInput = -1;
  gate.nAlarmType = 1;
  tagAlarmSingleEnableInfo twice[2] = {gate, gate};
  const tagAlarmEnableInfo once{1, &gate}, both{2, twice};
  // The documents with periods (the login's own empty one has none).
  auto last = [&] {
    std::string xml;
    for (const std::string& line : ads_->linesOf("SetAlarmEnable")) {
      const std::string doc = FormField(line, "xml");
      if (doc.find("<AlarmPeriod") != std::string::npos) xml = doc;
    }
    return xml;
  };
  struct Call {
    const char* what;
    const tagAlarmEnableInfo* info;
  };
  for (const Call& call : {Call{"the first", &once}, Call{"again", &once}, Call{"twice in one call", &both}}) {
    SCOPED_TRACE(call.what);
    const size_t sent = ads_->linesOf("SetAlarmEnable").size();
    ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_EnableAlarm(handle_, call.info, kTimeoutMs));
    ASSERT_EQ(sent + 1, ads_->linesOf("SetAlarmEnable").size()) << "the scheme is sent each time";
    EXPECT_EQ(1u, PtzOccurrences(last(), "<AlarmEnable")) << last();
    EXPECT_EQ(1u, PtzOccurrences(last(), "<AlarmPeriod")) << last();
  }
  // The site's own record of the reports of the last subscription (each
  // answered subscription ends the reports of the one before): one per
  // alarm, begun and ended in turn, none twice.
  auto reports = [&] {
    std::vector<std::string> statuses;
    for (const std::string& line : ads_->linesOf(""))
      if (cms_test::JournalField(line, "command") == "report") statuses.push_back(cms_test::JournalField(line, "Status"));
    return statuses;
  };
  const size_t before = reports().size();
  ASSERT_TRUE(ads_->waitFor([&] { return reports().size() >= before + 4; })) << reports().size();
  const std::vector<std::string> seen = reports();
  for (size_t i = before; i + 1 < seen.size(); ++i)
    EXPECT_NE(seen[i], seen[i + 1]) << "report " << i + 1 - before << " twice";

  // Another channel is subscribed beside it: one more rule and period.
  tagAlarmSingleEnableInfo other = gate;
  snprintf(other.szSourceId, sizeof other.szSourceId, "1000002");
  tagAlarmSingleEnableInfo pair[2] = {gate, other};
  const tagAlarmEnableInfo added{2, pair};
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_EnableAlarm(handle_, &added, kTimeoutMs));
  EXPECT_EQ(2u, PtzOccurrences(last(), "<AlarmEnable")) << last();
  EXPECT_EQ(2u, PtzOccurrences(last(), "<AlarmPeriod")) << last();
}

// The values of one alarm callback, copied during the call.
struct AlarmValues {
  int handle = 0;
  std::string further, sourceId, firstName, secondName, shortText, description, buffer1, buffer2;
  int afterTime = 0, first = 0, second = 0, afterShortText = 0;
  int64_t time = 0;
  bool null1 = false, null2 = false;
};

struct AlarmSeen {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<AlarmValues> calls;

  // The nth call's values (from 0), waiting for it; nullopt after kGuard.
  std::optional<AlarmValues> Call(size_t n) {
    std::unique_lock<std::mutex> lock(mutex);
    if (!cv.wait_for(lock, kGuard, [&] { return calls.size() > n; })) return std::nullopt;
    return calls[n];
  }
};

void OnAlarm(int handle, const char* further, int afterTime, const char* sourceId, const char* firstName,
             const char* secondName, const char* shortText, const char* description, int first, int second,
             int afterShortText, int64_t time, const void* buffer1, int length1, const void* buffer2, int length2,
             void* user) {
  AlarmValues v;
  v.handle = handle;
  v.further = further;
  v.afterTime = afterTime;
  v.sourceId = sourceId;
  v.firstName = firstName;
  v.secondName = secondName;
  v.shortText = shortText;
  v.description = description;
  v.first = first;
  v.second = second;
  v.afterShortText = afterShortText;
  v.time = time;
  v.null1 = buffer1 == nullptr;
  v.null2 = buffer2 == nullptr;
  if (buffer1) v.buffer1.assign(static_cast<const char*>(buffer1), static_cast<size_t>(length1));
  if (buffer2) v.buffer2.assign(static_cast<const char*>(buffer2), static_cast<size_t>(length2));
  auto* seen = static_cast<AlarmSeen*>(user);
  std::lock_guard<std::mutex> lock(seen->mutex);
  seen->calls.push_back(std::move(v));
  seen->cv.notify_all();
}

TEST_F(PtzAndAlarms, APushedAlarmReachesTheCallbackWithItsSeventeenValues) {
  AlarmSeen seen;
  ASSERT_EQ(VPSDK_RET_SUCCESS, VPSDK_SetAlarmCallback(handle_, &OnAlarm, &seen));
  // "data" is "abc" and "picData" "PNG!" in Base64; the coding is longer
  // than the callback's short text holds.
  const std::string coding(80, 'c');
  ASSERT_TRUE(ads_->command(
      "push ReportAlarm AlarmID=A77&DeviceID=1000001&DeviceName=gate&Channel=1&ChannelName=front&Type=5"
      "&Status=1&Time=1700000000&DeviceType=2&Coding=" + coding +
      "&AlarmLevel=3&Message=motion seen&count=1&data=YWJj&picDataLen=4&picData=UE5HIQ=="));
  const std::optional<AlarmValues> got = seen.Call(0);
  ASSERT_TRUE(got);
  EXPECT_EQ(handle_, got->handle);
  EXPECT_EQ("A77", got->further);
  EXPECT_EQ(2, got->afterTime) << "the device type";
  EXPECT_EQ(kCameraA, got->sourceId) << "the channel's camera id";
  EXPECT_EQ("gate", got->firstName);
  EXPECT_EQ("front", got->secondName);
  EXPECT_EQ(coding.substr(0, 63), got->shortText);
  EXPECT_EQ("motion seen", got->description);
  EXPECT_EQ(5, got->first) << "the alarm type";
  EXPECT_EQ(1, got->second) << "the status";
  EXPECT_EQ(3, got->afterShortText) << "the level";
  EXPECT_EQ(1700000000, got->time);
  EXPECT_EQ("abc", got->buffer1);
  EXPECT_EQ("PNG!", got->buffer2) << "the picture is the second buffer";

  // An alarm without data or picture hands out null buffers.
  ASSERT_TRUE(ads_->command("push ReportAlarm AlarmID=A78&DeviceID=1000001&Channel=1&Type=5&Status=0"));
  const std::optional<AlarmValues> bare = seen.Call(1);
  ASSERT_TRUE(bare);
  EXPECT_EQ("A78", bare->further);
  EXPECT_EQ(0, bare->second);
  EXPECT_TRUE(bare->null1);
  EXPECT_TRUE(bare->null2);
}

// What the extra interface's callbacks saw of a device's snapshots.
struct SnapsSeen {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> pictures;
};

int32_t OnExtra(int32_t, VPSdk::VPSDKCBMessage* body, void* user) {
  auto* snap = dynamic_cast<VPSdk::DeviceSnapNotifyMsg*>(body);
  if (snap == nullptr || snap->m_cmd != VPSdk::VPSDK_CMD_DEVICE_SNAP_NOTIFY) return 0;
  auto* seen = static_cast<SnapsSeen*>(user);
  std::lock_guard<std::mutex> lock(seen->mutex);
  // The stored length counts the picture's terminating zero.
  seen->pictures.emplace_back(snap->m_picture.c_str(), static_cast<size_t>(std::max(snap->m_picture.length - 1, 0)));
  seen->cv.notify_all();
  return 0;
}

TEST_F(PtzAndAlarms, ADevicesPushedSnapshotReachesTheExtraInterfacesCallback) {
  auto client = VPSdk::LookupHandle(handle_);
  ASSERT_TRUE(client);
  VPSdk::IVPSDKFuncBase* extra = client->Interface(VPSdk::VPSDK_INTERFACE_EXTRA_M);
  ASSERT_NE(nullptr, extra);
  SnapsSeen seen;
  ASSERT_EQ(0, extra->SetCallback(&OnExtra, &seen));
  // The picture as the device's server pushes it ("JPEG snap" in Base64).
  ASSERT_TRUE(dms_->command("pushb64 cuSnapPicBak SlBFRyBzbmFw"));
  std::unique_lock<std::mutex> lock(seen.mutex);
  const bool arrived = seen.cv.wait_for(lock, kGuard, [&] { return !seen.pictures.empty(); });
  lock.unlock();
  extra->RemoveCallback(&OnExtra, &seen);
  ASSERT_TRUE(arrived) << "no snapshot reached the extra interface";
  EXPECT_EQ("JPEG snap", seen.pictures.front());
}

}  // namespace
}  // namespace periphery
