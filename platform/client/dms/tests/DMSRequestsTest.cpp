// The device-management session's request builders and the option commands
// of the features, each request against the stand-in server: what reaches
// the wire, and what the reply leaves in the request.
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/client/core/FieldFit.h"
#include "platform/client/dms/tests/DmsFixture.h"

namespace VPSdk::server_test {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// One request: how it is posted, the operation it becomes and the fields
// the server sees.
struct BuilderCase {
  std::string name;
  std::function<VPSDKMessagePtr(DMSClientTest&)> send;
  std::string operation;
  Fields fields;
};

class DMSRequestsTest : public DMSClientTest {
 public:
  template <class Body>
  VPSDKMessagePtr Post(int32_t type, const char* channel, const std::function<void(Body&)>& fill) {
    return Ask<Body>(type, channel, fill);
  }
};

TEST_F(DMSRequestsTest, BuildersFillTheirRequests) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed());
  const char* ch = "dev1$1$0$2";
  const std::vector<BuilderCase> cases = {
      {"lens", [ch](DMSClientTest& t) {
         return static_cast<DMSRequestsTest&>(t).Post<PtzCameraOperationMsg>(
             VPSDK_CMD_PTZ_CAMERA_OPERATION, ch, [](PtzCameraOperationMsg& b) {
               b.m_operation = 5;
               b.m_operationType = 2;
               b.m_step = 3;
               b.m_stop = 1;
             });
       },
       "cuCameraOperation",
       {{"operation", "5"}, {"type", "2"}, {"step", "3"}, {"stop", "1"}, {"extend", "1"}, {"cameraid", ""},
        {"channelno", "2"}, {"id", "dev1"}, {"sn", "SNdev1-2"}, {"clientid", "7"}}},
      {"position", [ch](DMSClientTest& t) {
         return static_cast<DMSRequestsTest&>(t).Post<PtzSitMsg>(VPSDK_CMD_PTZ_SIT, ch, [](PtzSitMsg& b) {
           b.m_pointX = 10;
           b.m_pointY = 20;
           b.m_pointZ = 30;
           b.m_extend = 7;
         });
       },
       "cuSit",
       {{"pointX", "10"}, {"pointY", "20"}, {"pointZ", "30"}, {"extend", "7"}, {"stepX", "0"}, {"stepY", "0"},
        {"devid", "dev1"}, {"channelno", "2"}, {"cameraid", ""}}},
      {"switch off", [ch](DMSClientTest& t) {
         return static_cast<DMSRequestsTest&>(t).Post<PtzOpenOperMsg>(VPSDK_CMD_PTZ_OPEN_OPER, ch, [](PtzOpenOperMsg& b) {
           b.m_operCode = 21;
           b.m_open = 0;
         });
       },
       "cuPtz", {{"direct", "22"}, {"stepX", "0"}, {"stepY", "27"}, {"stop", "1"}, {"extend", "1"}, {"sn", ""}}},
      {"switch on", [ch](DMSClientTest& t) {
         return static_cast<DMSRequestsTest&>(t).Post<PtzOpenOperMsg>(VPSDK_CMD_PTZ_OPEN_OPER, ch, [](PtzOpenOperMsg& b) {
           b.m_operCode = 21;
           b.m_open = 1;
         });
       },
       "cuPtz", {{"direct", "21"}, {"stepY", "27"}, {"stop", "0"}}},
      {"light on", [ch](DMSClientTest& t) {
         return static_cast<DMSRequestsTest&>(t).Post<PtzOpenOperMsg>(VPSDK_CMD_PTZ_OPEN_OPER, ch, [](PtzOpenOperMsg& b) {
           b.m_operCode = 19;
           b.m_open = 1;
         });
       },
       "cuPtz", {{"direct", "19"}, {"stepY", "0"}, {"stop", "0"}}},
      {"preset", [ch](DMSClientTest& t) {
         return static_cast<DMSRequestsTest&>(t).Post<PtzPrePointOperMsg>(
             VPSDK_CMD_PTZ_PRE_POINT_OPER, ch, [](PtzPrePointOperMsg& b) {
               b.m_point = 5;
               BoundedCopy(b.m_filename, "door");
               b.m_pointType = 2;
             });
       },
       "cuPrePoint",
       {{"type", "2"}, {"point", "5"}, {"extend", "1"}, {"filename", "door"}, {"sn", "SNdev1-2"}, {"begintime", ""},
        {"devid", "dev1"}}},
      {"timed preset", [ch](DMSClientTest& t) {
         return static_cast<DMSRequestsTest&>(t).Post<PtzTimePrePointOperMsg>(
             VPSDK_CMD_PTZ_TIME_PRE_POINT_OPER, ch, [](PtzTimePrePointOperMsg& b) {
               b.m_point = 6;
               BoundedCopy(b.m_begintime, "08:00:00");
               BoundedCopy(b.m_endtime, "09:00:00");
               b.m_pointType = 3;
             });
       },
       "cuPrePoint",
       {{"type", "3"}, {"point", "6"}, {"extend", "4294967295"}, {"begintime", "08:00:00"}, {"endtime", "09:00:00"},
        {"sn", ""}}},
      {"preset time", [ch](DMSClientTest& t) {
         return static_cast<DMSRequestsTest&>(t).Post<SetPrePointTimeMsg>(
             VPSDK_CMD_SET_PRE_POINT_TIME, ch, [](SetPrePointTimeMsg& b) {
               b.m_point = 7;
               BoundedCopy(b.m_begintime, "10:00:00");
             });
       },
       "cuPrePoint", {{"type", "4"}, {"point", "7"}, {"extend", "0"}, {"begintime", "10:00:00"}}},
  };
  for (const BuilderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSentOnce(c.operation, [&] { return c.send(*this); }, c.fields);
  }
}

// The open operation's code, a preset's operation code and a snapshot's
// channel are one byte on the wire: a caller's value past it (or negative)
// is refused with nothing sent, where it went out as its low byte (256 as
// 0); the byte's bounds go out as they stand.
TEST_F(DMSRequestsTest, OneByteCodesThatDoNotFitAreRefusedUnsent) {
  // The server serves channel 255 of dev1 besides the tests' own.
  ASSERT_NO_FATAL_FAILURE(StartConfirmed({"--devices", std::string(kServedDevices) + " dev1:0/1/2/255"}));
  const char* ch = "dev1$1$0$2";
  const auto open = [&](int32_t code) {
    return [=, this] {
      return Post<PtzOpenOperMsg>(VPSDK_CMD_PTZ_OPEN_OPER, ch, [=](PtzOpenOperMsg& b) {
        b.m_operCode = code;
        b.m_open = 1;
      });
    };
  };
  const auto preset = [&](int32_t type) {
    return [=, this] {
      return Post<PtzPrePointOperMsg>(VPSDK_CMD_PTZ_PRE_POINT_OPER, ch, [=](PtzPrePointOperMsg& b) {
        b.m_point = 5;
        b.m_pointType = type;
      });
    };
  };
  const auto timed = [&](int32_t type) {
    return [=, this] {
      return Post<PtzTimePrePointOperMsg>(VPSDK_CMD_PTZ_TIME_PRE_POINT_OPER, ch,
                                          [=](PtzTimePrePointOperMsg& b) { b.m_pointType = type; });
    };
  };
  const auto snapshot = [&](const char* camera) {
    return [=, this] {
      RemoteDeviceSnapMsg* body = nullptr;
      const int32_t seq = static_cast<int32_t>(entity_->NextSequence());
      VPSDKMessagePtr msg = cms_test::Request<RemoteDeviceSnapMsg>(VPSDK_CMD_REMOTE_DEVICE_SNAP, seq, &body);
      BoundedCopy(body->m_serverId, "dms1");
      BoundedCopy(body->m_cameraId, camera);
      EXPECT_EQ(0, msg->Post(dms_, recorder_.get(), 0));
      return recorder_->WaitAnswer(seq);
    };
  };
  ExpectFitCases({
      // A camera the tree does not hold names its own channel number.
      {"a snapshot of channel 255", snapshot("dev1$1$0$255"), "cuSnapPic", {{"channelno", "255"}}},
      {"a snapshot of channel 256", snapshot("dev1$1$0$256"), "cuSnapPic", {}},
      {"the largest open code", open(255), "cuPtz", {{"direct", "255"}}},
      {"an open code past its byte", open(256), "cuPtz", {}},
      {"a negative open code", open(-1), "cuPtz", {}},
      {"the smallest preset code", preset(0), "cuPrePoint", {{"type", "0"}}},
      {"a preset code past its byte", preset(258), "cuPrePoint", {}},
      {"the largest timed preset code", timed(255), "cuPrePoint", {{"type", "255"}}},
      {"a negative timed preset code", timed(-3), "cuPrePoint", {}},
  });
}

// A camera's PTZ time tasks go out as the platform's configuration document
// (the device's id, the channel number and the text, escaped), which the
// server stores; read back, the camera's configuration is the text as set.
TEST_F(DMSRequestsTest, PtzConfigurationIsStoredAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed());
  const std::string plan = "<plan><task begin=\"08:00\" note=\"a & b\" /></plan>";
  VPSDKMessagePtr set = Post<PtzTimeTaskSetMsg>(VPSDK_CMD_PTZ_TIME_TASK_SET, "dev1$1$0$1",
                                               [&](PtzTimeTaskSetMsg& b) { b.m_document = plan; });
  ASSERT_TRUE(set);
  EXPECT_EQ(0, set->GetInnerMsg()->m_retVal) << "the server took the document";
  EXPECT_EQ("dev1", Field("cuSetPtzCfg", 0, "devCode"));
  EXPECT_EQ("1", Field("cuSetPtzCfg", 0, "channelNo"));
  VPSDKMessagePtr query = Post<PtzTimeTaskQueryMsg>(VPSDK_CMD_PTZ_TIME_TASK_QUERY, "dev1$1$0$1",
                                                   [](PtzTimeTaskQueryMsg&) {});
  ASSERT_TRUE(query);
  EXPECT_EQ(0, query->GetInnerMsg()->m_retVal);
  EXPECT_EQ(plan, query->Body<PtzTimeTaskQueryMsg>()->m_document);
  VPSDKMessagePtr other = Post<PtzTimeTaskQueryMsg>(VPSDK_CMD_PTZ_TIME_TASK_QUERY, "dev1$1$0$2",
                                                   [](PtzTimeTaskQueryMsg&) {});
  ASSERT_TRUE(other);
  EXPECT_EQ("", other->Body<PtzTimeTaskQueryMsg>()->m_document) << "another camera has none stored";
}

TEST_F(DMSRequestsTest, AlarmInputSwitchCollectsTheChannelStates) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed({"--control"}));
  ASSERT_TRUE(server_->command("option SetDevAlarmInStatus Channel0=1&Channel1=0&Channel2=1"));
  VPSDKMessagePtr answer = Post<AlarmInEnableMsg>(VPSDK_CMD_ALARM_IN_ENABLE, "dev1$3$0$1", [](AlarmInEnableMsg& b) {
    b.m_enable = 1;
    b.m_wholeDevice = 1;
  });
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
  EXPECT_STREQ("1,0,1", answer->Body<AlarmInEnableMsg>()->m_alarmInStatus.c_str());
  const size_t last = server_->linesOf("cuOption").size() - 1;
  EXPECT_EQ("AlarmInEnable", Field("cuOption", last, "Status"));
  EXPECT_EQ("3", Field("cuOption", last, "ChnNum"));
  EXPECT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_ALARM_IN_ENABLE && e.kind == VPSDK_MSG_NOTIFY; }));
}

// The stand-in device keeps a channel's view (distance 30, angle 60 and
// azimuth 0 of its own) and answers both requests with the view it then
// holds: the query reads the azimuth set before, and sets nothing itself.
TEST_F(DMSRequestsTest, ViewQueryReadsTheViewTheSettingLeft) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed());
  VPSDKMessagePtr set = Post<SetChannelViewInfoMsg>(VPSDK_CMD_SET_CHANNEL_VIEW_INFO, "dev1$1$0$2",
                                                   [](SetChannelViewInfoMsg& b) { b.m_viewAzimuth = 90; });
  ASSERT_TRUE(set);
  EXPECT_EQ(0, set->GetInnerMsg()->m_retVal);
  VPSDKMessagePtr query = Post<QueryChannelViewInfoMsg>(VPSDK_CMD_QUERY_CHANNEL_VIEW_INFO, "dev1$1$0$2",
                                                       [](QueryChannelViewInfoMsg&) {});
  ASSERT_TRUE(query);
  EXPECT_EQ(0, query->GetInnerMsg()->m_retVal);
  const auto* view = query->Body<QueryChannelViewInfoMsg>();
  EXPECT_EQ(std::make_tuple(30, 60, 90), std::make_tuple(view->m_distance, view->m_viewAngle, view->m_viewAzimuth));
  const std::vector<std::string> lines = server_->linesOf("cuOption");
  ASSERT_GE(lines.size(), 2u);
  for (size_t i = lines.size() - 2; i < lines.size(); ++i) {
    EXPECT_EQ("ChnViewInfoSet", JournalField(lines[i], "command")) << lines[i];
  }
  EXPECT_EQ("90", JournalField(lines[lines.size() - 2], "ViewAzimuth"));
  EXPECT_EQ("2", JournalField(lines.back(), "ChannelNO"));
  EXPECT_EQ("", JournalField(lines.back(), "ViewAzimuth")) << lines.back();
}

TEST_F(DMSRequestsTest, PushedAlarmInputReportsNeedAKnownChannel) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed({"--control"}));
  const std::vector<std::tuple<std::string, std::string, int32_t, bool>> cases = {
      {"AlarmInEnableReport", "2", 1, true},
      {"AlarmInDisableReport", "3", 0, true},
      {"AlarmInEnableReport", "9", 1, false},
  };
  for (const auto& [command, channel, enabled, noticed] : cases) {
    SCOPED_TRACE(command + " " + channel);
    ClearEvents();
    ASSERT_TRUE(server_->command(cms_test::OptionPush(command, {{"DevId", "dev1"}, {"Channel", channel}})));
    // A report that makes no notice is followed by one that does, so the
    // wait ends either way.
    ASSERT_TRUE(server_->command(cms_test::OptionPush("NVRChannelStatusReport", {{"DevId", "nvr1"}, {"Channel", "1"}, {"Status", "1"}})));
    ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_CHNL_STATUS_NOTIFY; }));
    std::optional<Event> report;
    for (const Event& e : EventsWhere([](const Event& x) { return x.type == VPSDK_CMD_ALARM_IN_REPORT; })) report = e;
    EXPECT_EQ(noticed, report.has_value());
    if (report) {
      EXPECT_EQ(enabled, report->value);
      EXPECT_EQ("dev1$3$0$" + channel, report->text);
    }
  }
}

// A pushed notice tells the values of its command: a push whose value is
// absent, empty or no number of its field posts nothing (never a value of
// 0). Each push is followed by a good status report of another channel, so
// the wait ends once the push before it has been handled.
TEST_F(DMSRequestsTest, PushedNoticesNeedEveryValueToRead) {
  ASSERT_NO_FATAL_FAILURE(StartConfirmed());
  using Params = std::vector<std::pair<std::string, std::string>>;
  struct Row {
    std::string command;
    Params params;
    std::vector<std::string> numbers;  // the keys whose values are numbers
    size_t width;                      // the characters of a value read
    int32_t type;
    int64_t value;
    std::string text;
  };
  const Row rows[] = {
      {"ChnViewInfoReport",
       {{"DevId", "dev1"}, {"ChannelNO", "2"}, {"Distance", "30"}, {"ViewAngle", "-6"}, {"ViewAzimuth", "270"}},
       {"Distance", "ViewAngle", "ViewAzimuth"}, 3, VPSDK_CMD_CHANNEL_VIEW_INFO_REPORT, 30, "dev1$1$0$2|-6|270"},
      {"AlarmOutTriggerMode", {{"DevId", "dev1"}, {"Channel", "4"}, {"Mode", "2"}, {"BroadCast", "1"}},
       {"Channel", "Mode", "BroadCast"}, 63, VPSDK_CMD_QUERY_ALARM_OUT_MODLE, 2, "dev1|4|1"},
      {"ChnPTZStatusInfo",
       {{"DevId", "dev1"}, {"ChannelNO", "2"}, {"nPTZPan", "350"}, {"nPTZTilt", "-5"}, {"nPTZZoom", "4"},
        {"bState", "1"}, {"bAction", "3"}, {"bFocusState", "1"}, {"bEffectiveInTimeSection", "1"},
        {"nPtzActionID", "9"}, {"dwPresetID", "12"}, {"fFocusPosition", "2.5"}, {"bZoomState", "1"}},
       {"ChannelNO", "nPTZPan", "nPTZTilt", "nPTZZoom", "bState", "bAction", "bFocusState", "bEffectiveInTimeSection",
        "nPtzActionID", "dwPresetID", "fFocusPosition", "bZoomState"},
       63, VPSDK_CMD_PTZ_SIT_ALARM_INFO, 2, "dev1|350|-5|4|1|3|1|1|9|12|1|2.500000"},
      {"NVRChannelStatusReport", {{"DevId", "nvr1"}, {"Channel", "3"}, {"Status", "1"}}, {"Status"}, 9,
       VPSDK_CMD_CHNL_STATUS_NOTIFY, 1, "nvr1$1$0$3"},
  };
  const std::string settled = "nvr1$1$0$1";
  const std::string sentinel =
      cms_test::OptionPush("NVRChannelStatusReport", {{"DevId", "nvr1"}, {"Channel", "1"}, {"Status", "1"}});
  const auto pushAndSettle = [&](const std::string& command, const Params& params) {
    ClearEvents();
    ASSERT_TRUE(server_->command(cms_test::OptionPush(command, params)));
    ASSERT_TRUE(server_->command(sentinel));
    ASSERT_TRUE(WaitEvent([&](const Event& e) { return e.type == VPSDK_CMD_CHNL_STATUS_NOTIFY && e.text == settled; }));
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    const auto mine = [&](const Event& e) { return e.type == row.type && e.text != settled; };
    ASSERT_NO_FATAL_FAILURE(pushAndSettle(row.command, row.params));
    const std::vector<Event> heard = EventsWhere(mine);
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(row.value, heard[0].value);
    EXPECT_EQ(row.text, heard[0].text);
    for (const std::string& key : row.numbers) {
      const bool fraction = key == "fFocusPosition";
      for (const char* bad : std::initializer_list<const char*>{"x", "", "7y", "99999999999", nullptr}) {
        SCOPED_TRACE(key + "=" + (bad ? bad : "(absent)"));
        Params params;
        for (const auto& [k, v] : row.params) {
          if (k != key) {
            params.emplace_back(k, v);
          } else if (bad != nullptr) {
            params.emplace_back(k, bad);
          }
        }
        ASSERT_NO_FATAL_FAILURE(pushAndSettle(row.command, params));
        // A value cut to its first `width` characters is what those read;
        // a fraction of any size reads.
        const bool big = bad != nullptr && std::string(bad) == "99999999999";
        const bool reads = big && (fraction || std::strlen(bad) > row.width);
        EXPECT_EQ(reads ? 1u : 0u, EventsWhere(mine).size());
      }
    }
  }
}

}  // namespace
}  // namespace VPSdk::server_test
