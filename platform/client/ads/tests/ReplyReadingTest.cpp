// Every reply class whose values the client hands its caller, read by one
// rule on every session and in every body form (key/value and form pairs,
// element and helper XML, option commands, attribute lists, JSON): a reply
// is read whole or the request is answered "reply unreadable" (51) at once.
// Each row is one reply class: the request that asks for it, sent through
// the real module and session to its stand-in, which answers it once with a
// body the row forges (accepted, status 200), and what the caller is handed.
// From the row's good body the table derives the bodies that must not read:
// an empty body, garbage, the body without each value the caller needs, and
// each number empty, not a number, followed by letters or beyond any width.
// The good body is answered with the row's answer and hands the caller its
// values; every other is answered 51 without the clock moving, with nothing
// left waiting for the purge (a server status without a body, 52: its own
// answer for a reply that brought no document).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/dms/DMSClientMdl.h"
#include "platform/client/dms/LoginServerMdl.h"
#include "platform/client/dms/PESClientMdl.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"
#include "platform/protocol/framework/Base64.h"

namespace VPSdk::server_test {
namespace {

constexpr const char* kPassword = "s3cret-pw";

// How a row's good body is written.
enum class Shape {
  kForm,    // key=value pairs joined by "&" (form and key/value bodies)
  kXml,     // <root> with one element per value (element and helper XML)
  kOption,  // an option command: <command> with one element per parameter
  kJson,    // a JSON object with one member per value (values as JSON)
  kRaw,     // the body is the one value itself
};

enum class Kind { kText, kWhole, kFraction };

constexpr int32_t kRefusalStatus = 403;

// One value of a row's good body: its key, its text as the body carries it
// (a JSON literal for kJson rows), whether the caller needs it and whether
// it is a number.
struct Value {
  std::string key;
  std::string text;
  bool needed = false;
  Kind kind = Kind::kText;
};
Value NeededNumber(std::string key, std::string text) { return {std::move(key), std::move(text), true, Kind::kWhole}; }
Value NeededFraction(std::string key, std::string text) {
  return {std::move(key), std::move(text), true, Kind::kFraction};
}
Value NeededText(std::string key, std::string text) { return {std::move(key), std::move(text), true, Kind::kText}; }
Value Number(std::string key, std::string text) { return {std::move(key), std::move(text), false, Kind::kWhole}; }
Value Text(std::string key, std::string text) { return {std::move(key), std::move(text), false, Kind::kText}; }

using Values = std::vector<Value>;
using Render = std::function<std::string(const Values&)>;

// The text of a value by key ("" when the body leaves it out).
std::string Of(const Values& values, const std::string& key) {
  for (const Value& v : values) {
    if (v.key == key) return v.text;
  }
  return "";
}
bool Has(const Values& values, const std::string& key) {
  for (const Value& v : values) {
    if (v.key == key) return true;
  }
  return false;
}

enum class Stage { kCentral, kDms, kAds, kPes };

// A reply class the client reads.
struct ReplyClass {
  std::string name;        // the reply as the platform names it
  std::string operation;   // the operation whose next reply the stand-in forges
  int32_t type;            // the request's message type
  std::function<void(VPSDKCBMessage&)> fill;
  Shape shape;
  std::string root;        // the XML root or the option command
  Values values;           // the good body
  std::function<std::string(VPSDKMessage&)> handed = nullptr;  // what the caller got
  std::string expected = {};  // handed of the good body
  int32_t answer = 0;         // the good body's answer
  Render render = nullptr;                      // a body of its own shape (lists, nested documents)
  std::vector<std::string> alsoUnreadable = {};  // the row's own bodies that must not read
  bool emptyReads = false;                 // an empty body is an answer (nothing listed)
  // The answer to an empty body when the reply names one of its own (a
  // server status without its document is told apart from one that does not
  // read); otherwise 51, or the row's answer where an empty body reads.
  std::optional<int32_t> emptyAnswer = std::nullopt;
  std::vector<std::string> alsoReads = {};  // the row's own bodies that are answers too
};

std::string RenderShape(const ReplyClass& row, const Values& values) {
  if (row.render) return row.render(values);
  std::string out;
  switch (row.shape) {
    case Shape::kForm:
      for (size_t i = 0; i < values.size(); ++i) out += (i ? "&" : "") + values[i].key + "=" + values[i].text;
      return out;
    case Shape::kXml:
    case Shape::kOption:
      out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + row.root + ">";
      for (const Value& v : values) out += "<" + v.key + ">" + v.text + "</" + v.key + ">";
      return out + "</" + row.root + ">\n";
    case Shape::kJson:
      out = "{";
      for (size_t i = 0; i < values.size(); ++i) out += (i ? ", \"" : "\"") + values[i].key + "\": " + values[i].text;
      return out + "}";
    case Shape::kRaw:
      return values.empty() ? "" : values.front().text;
  }
  return out;
}

// A body the table derives and what it must be answered with.
struct Variant {
  std::string what;
  std::string body;
  bool reads;
  std::optional<int32_t> answer = std::nullopt;  // what an unread body is answered, if not 51
  int32_t status = 200;                           // the reply's status (a refusal: outside 2xx)
};

// A number's texts that must not read, as the row's shape writes them.
std::vector<std::pair<std::string, std::string>> BadNumbers(Shape shape, Kind kind) {
  const bool json = shape == Shape::kJson;
  const auto quoted = [json](const std::string& t) { return json ? "\"" + t + "\"" : t; };
  std::vector<std::pair<std::string, std::string>> bad = {
      {"empty", quoted("")},
      {"not a number", quoted("abc")},
      {"followed by letters", quoted("12abc")},
  };
  if (kind == Kind::kWhole) bad.push_back({"beyond any width", "99999999999999999999"});
  if (kind == Kind::kFraction) bad.push_back({"not finite", quoted("inf")});
  return bad;
}

std::vector<Variant> VariantsOf(const ReplyClass& row) {
  std::vector<Variant> out;
  out.push_back({"the good body", RenderShape(row, row.values), true});
  out.push_back({"an empty body", "", row.emptyReads, row.emptyAnswer});
  out.push_back({"garbage", "\x01\x02 garbage <<<", false});
  for (const Value& v : row.values) {
    if (!v.needed) continue;
    Values without;
    for (const Value& w : row.values) {
      if (w.key != v.key) without.push_back(w);
    }
    out.push_back({"without " + v.key, RenderShape(row, without), false});
  }
  for (const Value& v : row.values) {
    if (v.kind == Kind::kText) continue;
    for (const auto& [what, text] : BadNumbers(row.shape, v.kind)) {
      Values changed = row.values;
      for (Value& w : changed) {
        if (w.key == v.key) w.text = text;
      }
      out.push_back({v.key + " " + what, RenderShape(row, changed), false});
    }
  }
  for (const std::string& body : row.alsoUnreadable) out.push_back({"the row's own: " + body, body, false});
  for (const std::string& body : row.alsoReads) out.push_back({"the row's own answer: " + body, body, true});
  // A refusal carries its answer in its status, whatever its body: told as
  // the platform's refusal, never as a reply that does not read.
  out.push_back({"a refusal without a body", "", false, std::nullopt, kRefusalStatus});
  out.push_back({"a refusal with text", "Forbidden", false, std::nullopt, kRefusalStatus});
  return out;
}

// A fill of a body of type Body.
template <class Body>
std::function<void(VPSDKCBMessage&)> Fill(std::function<void(Body&)> fill) {
  return [fill](VPSDKCBMessage& b) { fill(static_cast<Body&>(b)); };
}
// A device-management body: the server and a channel of the tree.
template <class Body>
std::function<void(VPSDKCBMessage&)> Routed(std::function<void(Body&)> more = [](Body&) {}) {
  return Fill<Body>([more](Body& b) {
    if constexpr (requires { b.m_serverId; }) BoundedCopy(b.m_serverId, "srv1");
    if constexpr (requires { b.m_channelId; }) BoundedCopy(b.m_channelId, "dev1$1$0$2");
    if constexpr (requires { b.m_cameraId; }) BoundedCopy(b.m_cameraId, "dev1$1$0$2");
    more(b);
  });
}

template <class Body>
std::function<std::string(VPSDKMessage&)> Handed(std::function<std::string(Body&)> read) {
  return [read](VPSDKMessage& m) {
    Body* b = m.Body<Body>();
    return b ? read(*b) : std::string("<no body>");
  };
}

std::string S(int64_t v) { return std::to_string(v); }

// A body of a row's own shape: the values as child elements, or as the
// attributes of one element, between the row's fixed texts.
Render ElementsBetween(std::string before, std::string after) {
  return [before, after](const Values& values) {
    std::string out = before;
    for (const Value& x : values) out += "<" + x.key + ">" + x.text + "</" + x.key + ">";
    return out + after;
  };
}
Render AttributesBetween(std::string before, std::string after) {
  return [before, after](const Values& values) {
    std::string out = before;
    for (const Value& x : values) out += " " + x.key + "=\"" + x.text + "\"";
    return out + after;
  };
}

class ReplyReadingTest : public ServerModuleTest {
 protected:
  static void SetUpTestSuite() {
    RegisterADSClientModule();
    RegisterDMSClientModule();
    RegisterPESClientModule();
  }

  VPSDKModule* Start(Stage stage) {
    switch (stage) {
      case Stage::kCentral:
        return StartCentral(kPassword, {{"dev1", 1, 1, 2}});
      case Stage::kDms:
        return StartListed("tools/dms_server/dms_server.py", {}, {{"dev1", 1, 1, 2}}, VPSDK_MODULE_KIND_DMS,
                           [](VPSDKModule* m) { return static_cast<DMSClientMdl*>(m)->IsConfirmed("srv1"); });
      case Stage::kAds:
        return StartListed("tools/ads_server/ads_server.py", {}, {{"dev1", 1, 1, 2}}, VPSDK_MODULE_KIND_ADS,
                           [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
      case Stage::kPes:
        return StartListed("tools/pes_server/pes_server.py",
                           {"--users", std::to_string(kClientId), "--devices", "host1:2"}, {{"host1", 1, 1, 1, 0, 2}},
                           VPSDK_MODULE_KIND_PES,
                           [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
    }
    return nullptr;
  }

  // Every row of the stage: each derived body forged once and asked.
  void ExpectEachReadWholeOrAnswered51(Stage stage, const std::vector<ReplyClass>& rows) {
    VPSDKModule* module = Start(stage);
    ASSERT_NE(nullptr, module) << "the stage came up";
    for (const ReplyClass& row : rows) {
      for (const Variant& v : VariantsOf(row)) {
        SCOPED_TRACE(row.name + ", " + v.what + ": " + v.body);
        const std::string forged = cfl::base64Encode(v.body.data(), v.body.size());
        ASSERT_TRUE(server_->command("forge " + row.operation + " " + std::to_string(v.status) + " " + forged));
        const VPSDKMessagePtr answer = AskModule(module, row.type, row.fill);
        EXPECT_EQ(0u, module->WaitingCountOf(row.type)) << "nothing left for the purge";
        if (!answer) {
          ADD_FAILURE() << "not answered without the clock moving";
          continue;
        }
        if (v.status != 200) {
          const int32_t code = answer->GetInnerMsg()->m_retVal;
          EXPECT_NE(0, code) << "a refusal is no success";
          EXPECT_NE(VPSDK_RET_BAD_REPLY, code) << "a refusal is told as one";
          continue;
        }
        if (!v.reads) {
          EXPECT_EQ(v.answer.value_or(VPSDK_RET_BAD_REPLY), answer->GetInnerMsg()->m_retVal) << "an unreadable reply";
          continue;
        }
        EXPECT_EQ(row.answer, answer->GetInnerMsg()->m_retVal);
        if (row.handed && v.body == RenderShape(row, row.values)) {
          EXPECT_EQ(row.expected, row.handed(*answer)) << "what the caller is handed";
        }
      }
    }
  }
};

// ---- The central-management server ---------------------------------------------------

std::string DecoderStatusText(const GetDeviceStatusInfoMsg& b) {
  const auto& s = b.m_status;
  return std::string(s.alarmNum) + "|" + s.record + "|" + s.deviceTime + "|" + s.status + "|" + s.devId + "|" +
         s.online;
}

TEST_F(ReplyReadingTest, CentralRepliesAreReadWholeOrAnswered51) {
  const auto decoder = Fill<GBTBaseMsg>([](GBTBaseMsg& b) { BoundedCopy(b.m_deviceId, "dec-1"); });
  const auto channel = [](VPSDKCBMessage& b) {
    if (auto* c = dynamic_cast<PtzCruiseQueryMsg*>(&b)) BoundedCopy(c->m_channelId, "dev1$1$0$1");
  };
  const std::vector<ReplyClass> rows = {
      // The picture-in-picture layout's state is its answer.
      {"SanLianPicInPic", "SanLianPicInPic", VPSDK_CMD_PIP_MAP_TO_TV_WALL,
       Fill<PIPMapToTvWallMsg>([](PIPMapToTvWallMsg& b) { BoundedCopy(b.m_matrixId, "m7"); }), Shape::kForm, "",
       {NeededNumber("state", "0")}, nullptr, "", 0},
      {"queryPlatformFlow", "queryPlatformFlow", VPSDK_CMD_HD_PLATFORM_FLOW,
       Fill<HDPlatformFlowMsg>([](HDPlatformFlowMsg& b) { BoundedCopy(b.m_coding, "001"); }), Shape::kForm, "",
       {NeededText("_platformName", "north"), NeededText("_totalWB", "1000"), NeededText("_totalWay", "64"),
        NeededText("_usedWB", "250"), NeededText("_resultFlag", "0")},
       Handed<HDPlatformFlowMsg>([](HDPlatformFlowMsg& b) {
         return std::string(b.m_platformName) + "|" + b.m_totalBandwidth + "|" + b.m_usedBandwidth + "|" +
                b.m_totalWays + "|" + b.m_resultFlag;
       }),
       "north|1000|250|64|0"},
      {"cuLoadCruise", "cuLoadCruise", VPSDK_CMD_PTZ_CRUISE_QUERY, channel, Shape::kForm, "",
       {NeededText("xml", "<Cruise a=\"1\"/>")},
       Handed<PtzCruiseQueryMsg>([](PtzCruiseQueryMsg& b) { return std::string(b.m_cruiseText); }),
       "<Cruise a=\"1\"/>"},
      // The database type, asked as the system time (a flag: one is set) and
      // as the family's own question.
      {"GetUserAuthority (database type)", "GetUserAuthority", VPSDK_CMD_ASK_FOR_SYSTEM_TIME,
       [](VPSDKCBMessage&) {}, Shape::kOption, "CU_GET_DB_TYPE", {NeededNumber("DB_TYPE", "3")},
       Handed<AskForSystemTimeMsg>([](AskForSystemTimeMsg& b) { return S(b.m_flag); }), "1"},
      {"GetUserAuthority (the family's database type)", "GetUserAuthority", VPSDK_CMD_GET_DATA_BASE_TYPE,
       [](VPSDKCBMessage&) {}, Shape::kOption, "CU_GET_DB_TYPE", {NeededNumber("DB_TYPE", "3")},
       Handed<GetDataBaseTypeMsg>([](GetDataBaseTypeMsg& b) { return S(b.m_dbType); }), "3"},
      {"GetUserAuthority (the user's limits)", "GetUserAuthority", VPSDK_CMD_ASK_FOR_USER_AUTHORITY,
       [](VPSDKCBMessage&) {}, Shape::kOption, "CU_GET_USER_AUTHORITY",
       {NeededNumber("VideoLimit", "16"), NeededNumber("VideoLenLimit", "3600"), Number("userType", "2")},
       Handed<AskForUserAuthorityMsg>(
           [](AskForUserAuthorityMsg& b) { return S(b.m_first) + "," + S(b.m_second) + "," + S(b.m_third); }),
       "16,3600,2"},
      // The people count's function message: its own code, or no answer.
      {"cuFunMessage (people count)", "cuFunMessage", VPSDK_CMD_REPORT_PEOPLE_NUM,
       Fill<ReportPeopleNumMsg>([](ReportPeopleNumMsg& b) {
         BoundedCopy(b.m_firstNumber, "3");
         BoundedCopy(b.m_secondNumber, "4");
       }),
       Shape::kXml, "body", {NeededNumber("code", "586")},
       Handed<ReportPeopleNumMsg>([](ReportPeopleNumMsg& b) { return S(b.m_reported); }), "1", 0, nullptr,
       {"<body><code>587</code></body>"}},
      {"cuGetFunRight", "cuGetFunRight", VPSDK_CMD_GET_FUN_RIGHT,
       Fill<GetFunRightMsg>([](GetFunRightMsg& b) {
         BoundedCopy(b.m_userName, kUserName);
         b.m_right = 5;
       }),
       Shape::kForm, "", {NeededNumber("right", "5"), NeededNumber("enable", "1")},
       Handed<GetFunRightMsg>([](GetFunRightMsg& b) { return S(b.m_right) + "," + S(b.m_enable); }), "5,1"},
      {"cuGetLeadIds", "cuGetLeadIds", VPSDK_CMD_GET_MEMBER_BELOG_TO_LEADER, [](VPSDKCBMessage&) {}, Shape::kXml,
       "body", {NeededNumber("isLeader", "1"), Text("leader", "12:Li")},
       Handed<GetMemberBelogToLeaderMsg>([](GetMemberBelogToLeaderMsg& b) {
         std::string out = S(b.m_isLeader);
         for (size_t i = 0; i < b.m_leaderIds.size(); ++i) out += "|" + S(b.m_leaderIds[i]) + ":" + b.m_leaderNames[i];
         return out;
       }),
       "1|12:Li", 0, nullptr, {"<body><isLeader>1</isLeader><leader>x1:Li</leader></body>"}},
      {"cuOption ChnlFirstRecord", "cuOption", VPSDK_CMD_FIRST_RECORD,
       Fill<FirstRecordMsg>([](FirstRecordMsg& b) { BoundedCopy(b.m_channelId, "dev1$1$0$1"); }), Shape::kOption,
       "ChnlFirstRecord", {Text("ChnnalID", "dev1$1$0$1"), NeededNumber("BeginTime", "1794614400")},
       Handed<FirstRecordMsg>([](FirstRecordMsg& b) { return S(b.m_firstRecordTime); }), "1794614400"},
      {"cuOption QueryDecoderStatus", "cuOption", VPSDK_CMD_GET_DECORDER_DEVICE_STATUS_INFO, decoder,
       Shape::kOption, "QueryDecoderStatus",
       {NeededText("OutAlarmNum", "2"), NeededText("Record", "1"), NeededText("DeviceTime", "2026-01-01 00:00:00"),
        NeededText("Statu", "ok"), NeededText("DevId", "dec-1"), NeededText("Online", "1")},
       Handed<GetDeviceStatusInfoMsg>([](GetDeviceStatusInfoMsg& b) { return DecoderStatusText(b); }),
       "2|1|2026-01-01 00:00:00|ok|dec-1|1"},
      {"cuOption QueryDecoderSysInfo", "cuOption", VPSDK_CMD_GET_DECORDER_DEVICE_INFO, decoder, Shape::kOption,
       "QueryDecoderSysInfo",
       {NeededText("SN", "SN-1"), NeededText("DevId", "dec-1"), NeededText("DevType", "d"),
        NeededText("Manufacturer", "m"), NeededText("Model", "x"), NeededText("Firmware", "2"),
        NeededText("ChanNum", "16"), NeededText("OutAlarmNum", "4"), NeededText("DiskNum", "1"),
        NeededText("DiskCapacity", "9"), NeededText("DiskUsed", "5"), NeededText("DiskRemained", "4")},
       Handed<GetDeviceInfoMsg>([](GetDeviceInfoMsg& b) {
         return std::string(b.m_info.sn) + "|" + b.m_info.maxCamera + "|" + b.m_info.diskRemained;
       }),
       "SN-1|16|4"},
      // The walls' running tasks: the count and a wall's id must read.
      {"cuOption GetTVWallRunInfo", "cuOption", VPSDK_CMD_TV_WALL_PROJ_RUN_INFO, [](VPSDKCBMessage&) {},
       Shape::kOption, "GetTVWallRunInfo",
       {Number("nCount", "1"), Number("nWallID0", "7"), Text("strProjName0", "p"), Text("strTaskID0", "t")},
       Handed<TvWallProjRunInfoMsg>([](TvWallProjRunInfoMsg& b) {
         std::string out = S(b.m_count);
         for (const auto& r : b.m_records) out += "|" + S(r.tvWallId) + ":" + r.projName + ":" + r.taskId;
         return out;
       }),
       "1|7:p:t"},
      {"CU_SyncTime", "CU_SyncTime", VPSDK_CMD_SYNC_TIME,
       Fill<SyncTimeMsg>([](SyncTimeMsg& b) { BoundedCopy(b.m_deviceId, "dev1"); }), Shape::kXml, "body",
       {NeededNumber("time", "1797206400")},
       Handed<SyncTimeMsg>([](SyncTimeMsg& b) { return S(static_cast<uint32_t>(b.m_platformTime)); }),
       "1797206400"},
      // The car icon type is the file's whole text.
      {"cuGetFile (car icon type)", "cuGetFile", VPSDK_CMD_GET_EMAP_CAR_ICON_TYPE, [](VPSDKCBMessage&) {},
       Shape::kRaw, "", {NeededNumber("", "7")},
       Handed<GetEmapCarIconTypeMSg>([](GetEmapCarIconTypeMSg& b) { return S(b.m_value); }), "7"},
      {"GetServersStatus", "GetServersStatus", VPSDK_CMD_QUERY_SERVER_LIST,
       Fill<QueryServerListMsg>([](QueryServerListMsg& b) { BoundedCopy(b.m_domainId, "1"); }), Shape::kXml, "",
       {Number("platform status", "1"), NeededNumber("type", "4"), NeededNumber("code", "9"),
        Number("status", "2"), Number("port", "8080")},
       Handed<QueryServerListMsg>([](QueryServerListMsg& b) {
         std::string out = S(b.m_platformStatus);
         for (const auto& s : b.m_servers) out += "|" + S(s.serverType) + ":" + s.serverCode + ":" + S(s.status) + ":" + S(s.port);
         return out;
       }),
       "1|4:9:2:8080", 0,
       [](const Values& v) {
         std::string server;
         for (const char* key : {"type", "code", "status", "port"}) {
           if (Has(v, key)) server += std::string("<") + key + ">" + Of(v, key) + "</" + key + ">";
         }
         std::string platform = "<version>2.0</version>";
         if (Has(v, "platform status")) platform += "<status>" + Of(v, "platform status") + "</status>";
         return "<ServersStatus><Platform>" + platform + "<Server>" + server + "</Server></Platform></ServersStatus>";
       },
       {}, false, VPSDK_RET_NO_REQUEST},
      // One server's figures: the server it names needed, its figures read
      // when they are there; a reply without a body is told as such (52).
      {"GetServerDesc", "GetServerDesc", VPSDK_CMD_QUERY_CMS_INFO,
       Fill<QueryCMSInfoMsg>([](QueryCMSInfoMsg& b) {
         BoundedCopy(b.m_serverCode, "9");
         BoundedCopy(b.m_domainId, "1");
         b.m_serverType = 1;
       }),
       Shape::kXml, "",
       {NeededNumber("type", "1"), NeededNumber("code", "9"), Number("status", "1"), Number("cpu", "12"),
        Number("memUsed", "40"), Number("diskTotal", "1000"), Number("activeNum", "7")},
       Handed<QueryCMSInfoMsg>([](QueryCMSInfoMsg& b) {
         return S(b.m_status) + "," + S(b.m_cpu) + "," + S(b.m_memUsed) + "," + S(b.m_diskTotal) + "," +
                S(b.m_onlineUsers);
       }),
       "1,12,40,1000,7", 0,
       [](const Values& v) {
         std::string server;
         for (const char* key : {"type", "code", "status", "cpu", "memUsed", "diskTotal"}) {
           if (Has(v, key)) server += std::string("<") + key + ">" + Of(v, key) + "</" + key + ">";
         }
         if (Has(v, "activeNum")) server += "<User><activeNum>" + Of(v, "activeNum") + "</activeNum></User>";
         return "<ServersStatus><Platform><Server>" + server + "</Server></Platform></ServersStatus>";
       },
       {}, false, VPSDK_RET_NO_REQUEST},
      {"saveSchemeFile", "saveSchemeFile", VPSDK_CMD_SAVE_SCHEME_FILE,
       Fill<SaveSchemeFileMsg>([](SaveSchemeFileMsg& b) { BoundedCopy(b.m_schemeName, "s"); }), Shape::kXml, "body",
       {NeededNumber("id", "41")}, Handed<SaveSchemeFileMsg>([](SaveSchemeFileMsg& b) { return S(b.m_schemeId); }),
       "41"},
      {"CU_GeneralMessage", "CU_GeneralMessage", VPSDK_CMD_GENERAL_MESSAGE, [](VPSDKCBMessage&) {}, Shape::kXml,
       "body",
       {NeededNumber("_iParam1", "3"), Number("_iParam2", "4"), Text("_strMsg1", "a"), Text("_strMsg2", "b")},
       Handed<GeneralMessageMsg>([](GeneralMessageMsg& b) {
         return S(b.m_param1) + "," + S(b.m_param2) + "," + b.m_text1 + "," + b.m_text2;
       }),
       "3,4,a,b"},
      // The alarm re-handling time is the first text, read as a number.
      {"CU_GeneralMessage (re-handling time)", "CU_GeneralMessage", VPSDK_CMD_GET_ALARM_RE_DEAL_TIME,
       [](VPSDKCBMessage&) {}, Shape::kXml, "body", {NeededNumber("_strMsg1", "45")},
       Handed<GetAlarmReDealTimeMsg>([](GetAlarmReDealTimeMsg& b) { return S(b.m_reDealTime); }), "45"},
      {"CU_DiskRecordParam (query)", "CU_DiskRecordParam", VPSDK_CMD_QUERY_BURN_PARAM, [](VPSDKCBMessage&) {},
       Shape::kXml, "",
       {Text("devId", "b1"), Number("expectTime", "30"), Number("dataCheckOsdEn", "1"),
        Number("multiBurnerDataCheckSpeed", "4")},
       Handed<SaveBurnParamMsg>([](SaveBurnParamMsg& b) {
         return std::string(b.m_deviceId) + "," + S(b.m_expectedTime) + "," + S(b.m_dataCheckOsd) + "," +
                S(b.m_multiBurnerCheckSpeed);
       }),
       "b1,30,1,4", 0,
       ElementsBetween("<Root><BurnParam>", "</BurnParam></Root>")},
      {"cuQueryCarInfo (a card's holder)", "cuQueryCarInfo", VPSDK_CMD_QUERY_CARD_INFO,
       Fill<QueryCardInfoMsg>([](QueryCardInfoMsg& b) { BoundedCopy(b.m_id, "card-1"); }), Shape::kXml, "body",
       {NeededText("name", "Li"), NeededNumber("gender", "1"), NeededText("department", "d"),
        NeededText("mobile", "m"), NeededText("phone", "p"), NeededText("remark", "r"), NeededText("url", "u")},
       Handed<QueryCardInfoMsg>([](QueryCardInfoMsg& b) { return std::string(b.m_holder.name) + "," + S(b.m_holder.gender); }),
       "Li,1"},
      {"CU_InterrogationSeq", "CU_InterrogationSeq", VPSDK_CMD_INTERROGATION_SEQ, [](VPSDKCBMessage&) {},
       Shape::kXml, "body", {NeededNumber("m_seq", "12"), Text("m_caseId", "c9")},
       Handed<InterrogationSeqMsg>(
           [](InterrogationSeqMsg& b) { return S(b.m_replySequence) + "," + b.m_replyCaseId; }),
       "12,c9"},
      // The counts of a span: both counts of each record needed.
      {"cuGetPeopleCount", "cuGetPeopleCount", VPSDK_CMD_GET_PEOPLE_COUNT,
       Fill<GetPeopleCountMsg>([](GetPeopleCountMsg& b) {
         BoundedCopy(b.m_beginTime, "2026-01-01");
         BoundedCopy(b.m_endTime, "2026-01-02");
       }),
       Shape::kXml, "", {NeededNumber("count_in_ship", "4"), NeededNumber("count_out_ship", "2")},
       Handed<GetPeopleCountMsg>([](GetPeopleCountMsg& b) {
         std::string out = S(b.m_recordCount);
         for (const auto& r : b.m_records) out += "|" + S(r.countIn) + ":" + S(r.countOut);
         return out;
       }),
       "1|4:2", 0,
       AttributesBetween("<root><Data beginTime=\"b\" endTime=\"e\" memo=\"m\" department_code=\"d\"", "/></root>")},
      // Talk recordings: an empty body lists none.
      {"cuQueryTalkRecord", "cuQueryTalkRecord", VPSDK_CMD_QUERY_TALK_FILE_INFO,
       Fill<QueryTalkFileInfoMsg>([](QueryTalkFileInfoMsg& b) { b.m_channelId = "dev1$1$0$1"; }), Shape::kXml, "",
       {Text("TalkRecId", "r1"), Number("Provider", "-3"), Number("RecLength", "60"),
        Number("RecStartTime", "1700000000")},
       Handed<QueryTalkFileInfoMsg>([](QueryTalkFileInfoMsg& b) {
         std::string out = S(b.m_recordCount);
         for (const auto& r : b.m_records) out += "|" + r.talkRecId + ":" + S(r.provider) + ":" + S(r.recStartTime);
         return out;
       }),
       "1|r1:-3:1700000000", 0,
       ElementsBetween("<TalkRecords><talkRecordInfo>", "</talkRecordInfo></TalkRecords>"),
       {}, true},
      {"queryRecordTag", "queryRecordTag", VPSDK_CMD_QUERY_TAG_INFO,
       Fill<QueryTagInfoMsg>([](QueryTagInfoMsg& b) { BoundedCopy(b.m_cameraId, "dev1$1$0$1"); }), Shape::kXml, "",
       {NeededNumber("tagid", "5"), Number("source", "2"), Number("tagtime", "1700000000"), Number("ownerid", "7")},
       Handed<QueryTagInfoMsg>([](QueryTagInfoMsg& b) {
         std::string out = S(b.m_tagCount);
         for (const auto& t : b.m_tags) out += "|" + S(t.tagId) + ":" + S(t.tagTime) + ":" + S(t.ownerId);
         return out;
       }),
       "1|5:1700000000:7", 0,
       AttributesBetween("<?xml version=\"1.0\"?>\n<RecordTag cameraId=\"dev1$1$0$1\"", "/>")},
      {"operateRecordTag", "operateRecordTag", VPSDK_CMD_OPERATOR_TAG_INFO,
       Fill<OperatorTagInfoMsg>([](OperatorTagInfoMsg& b) { BoundedCopy(b.m_tag.cameraId, "dev1$1$0$1"); }),
       Shape::kXml, "body",
       {NeededNumber("id", "77"), NeededNumber("operationType", "1"), NeededNumber("result", "1")},
       Handed<OperatorTagInfoMsg>([](OperatorTagInfoMsg& b) { return S(b.m_tag.tagId); }), "77"},
      {"getTVWallConfigList", "getTVWallConfigList", VPSDK_CMD_GET_TV_WALL_LIST, [](VPSDKCBMessage&) {},
       Shape::kXml, "",
       {NeededNumber("dbid", "7"), Number("stat", "1"), Number("right", "3"), Number("version", "2")},
       Handed<GetTvWallListMsg>([](GetTvWallListMsg& b) {
         std::string out = S(b.m_count);
         for (const auto& w : b.m_walls) out += "|" + S(w.dbid) + ":" + w.name + ":" + S(w.version);
         return out;
       }),
       "1|7:lobby:2", 0,
       AttributesBetween("<?xml version=\"1.0\"?>\n<TVWallList><TVWallInfo name=\"lobby\" orgCode=\"0001\"",
                         "/></TVWallList>"),
       // A blank body is a document without walls.
       {}, false, std::nullopt, {" \r\n"}},
      // The extended preset list is a JSON document.
      {"cuQueryPointEx", "cuQueryPointEx", VPSDK_CMD_PTZ_POINT_QUERY_EX,
       Fill<PtzPointQueryEXMsg>([](PtzPointQueryEXMsg& b) { BoundedCopy(b.m_channelId, "dev1$1$0$1"); }),
       Shape::kJson, "",
       {Text("Name", "\"gate\""), NeededNumber("Code", "4"), Number("WatchPoint", "1"), Number("LeisureTime", "30"),
        Number("Enable", "1")},
       Handed<PtzPointQueryEXMsg>([](PtzPointQueryEXMsg& b) {
         std::string out = S(b.m_pointCount);
         for (int i = 0; i < b.m_pointCount; ++i) {
           out += "|" + S(b.m_points[i].point) + ":" + b.m_points[i].name + ":" + S(b.m_points[i].leisureTime);
         }
         return out;
       }),
       "1|4:gate:30", 0,
       [](const Values& v) {
         std::string point;
         for (size_t i = 0; i < v.size(); ++i) point += (i ? ", \"" : "\"") + v[i].key + "\": " + v[i].text;
         return "{\"params\": {\"QueryPointList\": [{" + point + "}]}}";
       }},
      // A broadcast's targets: each one's stream session and token needed.
      {"generalJsonTransport (a broadcast's start)", "generalJsonTransport", VPSDK_CMD_START_BROADCAST,
       Fill<StartBroadcastMsg>([](StartBroadcastMsg& b) {
         b.m_text = R"({"method": "cu.talk.broadcast.start", "params": {"Devs": 1}})";
       }),
       Shape::kJson, "",
       {Text("DevId", "\"d1\""), Text("RtspUrl", "\"rtsp://a/1\""), NeededNumber("SessionId", "11"),
        NeededNumber("Token", "5"), Number("ChannelId", "1"), Number("AudioType", "2"), Number("result", "0")},
       Handed<StartBroadcastMsg>([](StartBroadcastMsg& b) {
         std::string out;
         for (const auto& t : b.m_targets) out += t.devId + ":" + S(t.sessionId) + ":" + S(t.token) + ":" + S(t.audioType);
         return out;
       }),
       "d1:11:5:2", 0,
       [](const Values& v) {
         std::string target;
         for (size_t i = 0; i < v.size(); ++i) target += (i ? ", \"" : "\"") + v[i].key + "\": " + v[i].text;
         return "{\"method\": \"cu.talk.broadcast.start\", \"params\": {\"TalkDevList\": [{" + target + "}]}}";
       }},
      {"cuRequestVideo", "cuRequestVideo", VPSDK_CMD_OPEN_VIDEO,
       Fill<OpenVideoExMsg>([](OpenVideoExMsg& b) { BoundedCopy(b.m_cameraId, "dev1$1$0$1"); }), Shape::kXml,
       "body",
       {NeededNumber("port", "554"), NeededNumber("type", "0"), NeededNumber("rate", "0"), NeededNumber("stum", "0"),
        NeededNumber("protocol", "1"), NeededNumber("stumport", "0"), NeededNumber("session", "7001"),
        NeededNumber("token", "42"), NeededText("ip", "10.0.0.2"), NeededText("url", "rtsp://10.0.0.2:554/live/1"),
        NeededNumber("model", "3"), NeededNumber("manufacturer", "1"), NeededText("username", ""),
        NeededText("password", "")},
       Handed<OpenVideoExMsg>([](OpenVideoExMsg& b) {
         return b.m_rtspUrl + "," + S(b.m_sessionForCMS) + "," + S(b.m_token);
       }),
       "rtsp://10.0.0.2:554/live/1,7001,42"},
      // A talk's and a recording's stream: the URL, the session and the token
      // are handed on; the audio the device answers may be left out.
      {"cuStartTalk", "cuStartTalk", VPSDK_CMD_START_TALK,
       Fill<StartTalkExMsg>([](StartTalkExMsg& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         b.m_talkType = 1;
         b.m_audioType = 2;
       }),
       Shape::kXml, "body",
       {NeededNumber("token", "4242"), NeededNumber("autiotype", "2"), NeededNumber("session", "7002"),
        NeededText("url", "rtsp://10.0.0.2:554/talk/1"), Number("audiobit", "16"), Number("auSampleRate", "8000")},
       Handed<StartTalkExMsg>([](StartTalkExMsg& b) {
         return b.m_rtspUrl + "," + S(b.m_sessionForCMS) + "," + S(b.m_token) + "," + S(b.m_answerAudioType) + "," +
                S(b.m_answerAudioBits) + "," + S(b.m_answerSampleRate);
       }),
       "rtsp://10.0.0.2:554/talk/1,7002,4242,2,16,8000"},
      {"cuStartTimePlayback", "cuStartTimePlayback", VPSDK_CMD_START_PB_BY_TIME,
       Fill<StartPbByTimeExMsg>([](StartPbByTimeExMsg& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         b.m_beginTime = 1700000000;
         b.m_endTime = 1700000600;
       }),
       Shape::kXml, "body",
       {NeededText("url", "rtsp://10.0.0.2:554/playback/1"), NeededNumber("session", "7003"),
        NeededNumber("prot", "1"), NeededNumber("token", "4243"), Number("isFromDeviceGetStream", "0")},
       Handed<StartPbByTimeExMsg>([](StartPbByTimeExMsg& b) {
         return b.m_urlList + "," + S(b.m_sessionForCMS) + "," + S(b.m_token);
       }),
       "rtsp://10.0.0.2:554/playback/1,7003,4243"},
      {"cuGetDevDms", "cuGetDevDms", VPSDK_CMD_QUERY_DEV_SERVER,
       Fill<QueryDevServerMsg>([](QueryDevServerMsg& b) {
         BoundedCopy(b.m_deviceId, "dev1");
         b.m_serverType = 4;
       }),
       Shape::kXml, "body", {NeededText("dmsId", "srv9"), NeededText("dmsAddr", "10.0.0.9:9000")},
       Handed<QueryDevServerMsg>(
           [](QueryDevServerMsg& b) { return std::string(b.m_serverId) + "," + b.m_serverAddr; }),
       "srv9,10.0.0.9:9000"},
      {"UploadPicture", "UploadPicture", VPSDK_CMD_SAVE_UPLOAD_PICTURE_INFO,
       Fill<SaveUploadPictureInfoMsg>([](SaveUploadPictureInfoMsg& b) {
         BoundedCopy(b.m_text1, "dev1$1$0$1");
         BoundedCopy(b.m_text5, "http://pics/1.jpg");
       }),
       Shape::kForm, "", {NeededText("dbId", "88")},
       Handed<SaveUploadPictureInfoMsg>([](SaveUploadPictureInfoMsg& b) { return std::string(b.m_dbId); }), "88"},
      // The month calendar: its recorded days are the answer (an empty
      // element is a month without recordings).
      {"cuGetRecordStatus", "cuGetRecordStatus", VPSDK_CMD_QUERY_DATE_HAS_RECORD,
       Fill<QueryDateHasRecordMsg>([](QueryDateHasRecordMsg& b) { BoundedCopy(b.m_cameraId, "dev1$1$0$1"); }),
       Shape::kXml, "body", {NeededText("day", "1,5,17")},
       Handed<QueryDateHasRecordMsg>([](QueryDateHasRecordMsg& b) { return std::string(b.m_dayText); }), "1,5,17",
       0, nullptr, {"<body></body>"}, false, std::nullopt, {"<body><day></day></body>"}},
      // A scheme: its file behind its stated size, which comes first.
      {"cuGetSchemeInfo", "cuGetSchemeInfo", VPSDK_CMD_GET_SCHEME_FILE,
       Fill<GetSchemeFileMsg>([](GetSchemeFileMsg& b) { b.m_schemeId = 7; }), Shape::kForm, "",
       {Number("id", "7"), NeededNumber("templateid", "10"), Text("schemename", "day"), NeededNumber("status", "2"),
        NeededNumber("size", "5"), NeededText("xml", "<a/>!")},
       Handed<GetSchemeFileMsg>([](GetSchemeFileMsg& b) {
         return S(b.m_status) + "," + S(b.m_templateId) + "," + b.m_schemeName + "," + b.m_schemeData.c_str();
       }),
       "2,10,day,<a/>!", 0, nullptr,
       {"templateid=10&status=2&size=9&xml=<a/>!", "templateid=10&status=on&size=5&xml=<a/>!",
        "templateid=10&status=2&size=2147483648&xml=<a/>!"}},
  };
  ExpectEachReadWholeOrAnswered51(Stage::kCentral, rows);
}

// ---- The device-management server ----------------------------------------------------

TEST_F(ReplyReadingTest, DeviceManagementRepliesAreReadWholeOrAnswered51) {
  const auto counts = [](auto& b) { return S(b.m_querySequence) + "," + S(b.m_totalCount); };
  std::vector<std::string> burner = {"_burnerId", "_burnerState", "_romType", "_operateType", "_processState",
                                     "_startTime", "_elapseTime", "_totalSpace", "_remainSpace", "_burned",
                                     "_channelMask", "_emMode", "_emPack"};
  Values burnerValues;
  for (size_t i = 0; i < burner.size(); ++i) burnerValues.push_back(NeededNumber(burner[i], S(i + 1)));
  // A total no caller's count holds is no total (never a negative one).
  const std::vector<std::string> wideTotals = {"_querySequence=1&_totalCount=4294967295",
                                               "_querySequence=1&_totalCount=2147483648"};
  // A count names its data's length: data shorter than it is cut off; a
  // count no caller's length holds, or written as a negative, is no count.
  const Values countData = {NeededNumber("count", "5"), NeededText("data", "a&b=c")};
  const std::vector<std::string> badCounts = {"count=9&data=abc", "count=4294967295&data=", "count=-1&data=",
                                              "count=2147483648&data="};
  const auto dataOf = [](const OwnedBuffer& data, int64_t length) { return std::string(data.c_str()) + "," + S(length); };
  const auto picture = [](auto& b) {
    b.m_picData.Assign("pic", 3);
    b.m_picDataLength = 3;
  };
  const std::vector<ReplyClass> rows = {
      {"CU_StartFindIvsfAlarm", "CU_StartFindIvsfAlarm", VPSDK_CMD_QUERY_IVSF_ALARM_COUNT,
       Routed<QueryIvsfAlarmCountMsg>(), Shape::kForm, "",
       {NeededNumber("_querySequence", "4294967295"), NeededNumber("_totalCount", "3")},
       Handed<QueryIvsfAlarmCountMsg>(counts), "-1,3", 0, nullptr, wideTotals},
      {"CU_StartFindFace", "CU_StartFindFace", VPSDK_CMD_QUERY_FACE_COUNT, Routed<QueryFaceCountMsg>(),
       Shape::kForm, "", {NeededNumber("_querySequence", "9"), NeededNumber("_totalCount", "0")},
       Handed<QueryFaceCountMsg>(counts), "9,0", 0, nullptr, wideTotals},
      // The search pages and pictures: a count and its data (the face
      // replies' stored length counts the terminator).
      {"CU_DoFindIvsfAlarm", "CU_DoFindIvsfAlarm", VPSDK_CMD_QUERY_IVSF_ALARM_DATA,
       Routed<QueryIvsfAlarmDataMsg>([](QueryIvsfAlarmDataMsg& b) { b.m_needCount = 3; }), Shape::kForm, "",
       countData, Handed<QueryIvsfAlarmDataMsg>([&](auto& b) { return dataOf(b.m_resultData, b.m_resultDataLength); }),
       "a&b=c,5", 0, nullptr, badCounts},
      {"CU_GetIvsfAlarmPic", "CU_GetIvsfAlarmPic", VPSDK_CMD_GET_IVSF_ALARM_PIC,
       Routed<GetIvsfAlarmPicMsg>([&](GetIvsfAlarmPicMsg& b) {
         BoundedCopy(b.m_deviceId, "dev1");
         picture(b);
       }),
       Shape::kForm, "", countData,
       Handed<GetIvsfAlarmPicMsg>([&](auto& b) { return dataOf(b.m_resultData, b.m_resultDataLength); }), "a&b=c,5",
       0, nullptr, badCounts},
      {"CU_DoFindFace", "CU_DoFindFace", VPSDK_CMD_QUERY_FACE_DATA,
       Routed<QueryFaceDataMsg>([](QueryFaceDataMsg& b) {
         BoundedCopy(b.m_deviceId, "dev1");
         b.m_needCount = 3;
       }),
       Shape::kForm, "", countData,
       Handed<QueryFaceDataMsg>([&](auto& b) { return dataOf(b.m_resultData, b.m_resultDataLength); }), "a&b=c,6", 0,
       nullptr, badCounts},
      {"CU_DetectFace", "CU_DetectFace", VPSDK_CMD_EXTRACT_FACE_PIC,
       Routed<ExtractFacePicMsg>([&](ExtractFacePicMsg& b) {
         picture(b);
         b.m_picWidth = 640;
         b.m_picHeight = 480;
       }),
       Shape::kForm, "", countData,
       Handed<ExtractFacePicMsg>([&](auto& b) { return dataOf(b.m_resultData, b.m_resultDataLength); }), "a&b=c,6",
       0, nullptr, badCounts},
      // The device's option replies that fill the request: each parameter
      // the caller must have is needed (the alarm slots, the encoder and
      // recording states of the information reply may be left out).
      {"cuOption DeviceStatusInfo", "cuOption", VPSDK_CMD_GET_DEVICE_STATUS_INFO,
       Routed<GetDeviceStatusInfoExMsg>([](GetDeviceStatusInfoExMsg& b) { BoundedCopy(b.m_deviceId, "dev1"); }),
       Shape::kOption, "DeviceStatusInfo",
       {NeededText("AlarmNum", "2"), NeededText("Record", "1"), NeededText("Status", "0"), NeededText("DevId", "dev1"),
        NeededText("Online", "1"), NeededText("DeviceTime", "t9"), Text("AlarmId1", "a1"), Text("Encode", "ON")},
       Handed<GetDeviceStatusInfoExMsg>([](GetDeviceStatusInfoExMsg& b) {
         const auto& r = b.m_status;
         return std::string(r.alarmNum) + "," + r.devId + "," + r.deviceTime + "," + r.alarmId1;
       }),
       "2,dev1,t9,a1"},
      {"cuOption DeviceInfo", "cuOption", VPSDK_CMD_GET_DEVICE_INFO,
       Routed<GetDeviceInfoExMsg>([](GetDeviceInfoExMsg& b) { BoundedCopy(b.m_deviceId, "dev1"); }),
       Shape::kOption, "DeviceInfo",
       {NeededText("SN", "s1"), NeededText("DevId", "dev1"), NeededText("DevType", "IPC"), NeededText("Manu", "ACME"),
        NeededText("Model", "C1"), NeededText("Firmware", "1.0"), NeededText("MaxCamera", "1"),
        NeededText("MaxAlarm", "1"), NeededText("DiskNum", "1"), NeededText("DiskTotal", "9"),
        NeededText("DiskUsed", "1"), NeededText("DiskRemained", "8"), Text("Record", "ON")},
       Handed<GetDeviceInfoExMsg>([](GetDeviceInfoExMsg& b) {
         return std::string(b.m_info.sn) + "," + b.m_info.manu + "," + b.m_info.diskRemained + "," + b.m_info.record;
       }),
       "s1,ACME,8,ON"},
      {"cuOption HDIPCDeviceInfo", "cuOption", VPSDK_CMD_HD_DEV_INFO,
       Routed<HDDevInfoMsg>([](HDDevInfoMsg& b) { BoundedCopy(b.m_deviceId, "dev1"); }), Shape::kOption,
       "HDIPCDeviceInfo",
       {NeededText("devName", "cam"), NeededText("devType", "HD"), NeededText("firmware", "1.2"),
        NeededText("maxCamera", "1"), NeededText("manu", "ACME"), NeededText("resultFlag", "OK")},
       Handed<HDDevInfoMsg>([](HDDevInfoMsg& b) { return std::string(b.m_reply) + "," + (b.m_reply + 896); }),
       "cam,OK"},
      {"cuOption HDIPCDeviceStatus", "cuOption", VPSDK_CMD_HD_DEV_STATUS,
       Routed<HDDevStatusMsg>([](HDDevStatusMsg& b) { BoundedCopy(b.m_deviceId, "dev1"); }), Shape::kOption,
       "HDIPCDeviceStatus",
       {NeededText("devName", "cam"), NeededText("bonLine", "1"), NeededText("bworkNormal", "1"),
        NeededText("brecordNormal", "0"), NeededText("workTime", "60"), NeededText("unnormalReason", "disk"),
        NeededText("resultFlag", "OK")},
       Handed<HDDevStatusMsg>([](HDDevStatusMsg& b) { return std::string(b.m_reply); }), "cam"},
      // The PTZ-position subscription: its result goes to the callback's
      // notice, so a reply without one that reads is no answer.
      {"cuOption SubPtzAlarmInfo", "cuOption", VPSDK_CMD_SUB_PTZ_SIT_INFO,
       Routed<SubPtzSitInfoMsg>([](SubPtzSitInfoMsg& b) { b.m_subFlag = 1; }), Shape::kOption, "SubPtzAlarmInfo",
       {NeededNumber("result", "0")}, nullptr, "", 0, nullptr, {"<Other><result>0</result></Other>"}},
      {"cuStartQPersonCount", "cuStartQPersonCount", VPSDK_CMD_QUERY_PERSON_COUNT, Routed<QueryPersonCountMsg>(),
       Shape::kXml, "body", {NeededNumber("count", "42"), NeededNumber("querySession", "5")},
       Handed<QueryPersonCountMsg>([](QueryPersonCountMsg& b) { return S(b.m_count) + "," + S(b.m_querySession); }),
       "42,5"},
      {"getFocuseControlValue", "getFocuseControlValue", VPSDK_CMD_QUERY_FOCUS_CONTROL_STATUE,
       Routed<QueryFocusControlStatue>(), Shape::kXml, "body",
       {Text("id", "dev1"), NeededFraction("zoom", "1.500000"), NeededFraction("focus", "0.250000"),
        NeededNumber("channelno", "2"), NeededNumber("statue", "1")},
       Handed<QueryFocusControlStatue>([](QueryFocusControlStatue& b) {
         return S(static_cast<int64_t>(b.m_zoom * 1000)) + "," + S(static_cast<int64_t>(b.m_focus * 1000)) + "," +
                S(b.m_focusState);
       }),
       "1500,250,1"},
      {"CU_GetDevBurnerCDState", "CU_GetDevBurnerCDState", VPSDK_CMD_GET_DEV_BURNER_CD_STATE,
       Routed<GetDevBurnerCDStateMsg>(), Shape::kXml, "body", burnerValues,
       Handed<GetDevBurnerCDStateMsg>([](GetDevBurnerCDStateMsg& b) {
         std::string out;
         for (uint32_t v : b.m_state) out += S(v) + ",";
         return out;
       }),
       "1,2,3,4,5,6,7,8,9,10,11,12,13,"},
      {"cuOption PTZLocationInfo", "cuOption", VPSDK_CMD_QUERY_PTZ_SIT_INFO, Routed<QueryPtzSitInfoMsg>(),
       Shape::kOption, "PTZLocationInfo",
       {NeededNumber("X", "120"), NeededNumber("Y", "-35"), NeededNumber("PTZZoom", "4")},
       Handed<QueryPtzSitInfoMsg>([](QueryPtzSitInfoMsg& b) {
         return S(b.m_locationX) + "," + S(b.m_locationY) + "," + S(b.m_locationZoom);
       }),
       "120,-35,4"},
      {"cuOption QueryClusterState", "cuOption", VPSDK_CMD_QUERY_DEVICE_CLUSTER_STATUS,
       Routed<QueryDeviceClusterStatusMsg>(), Shape::kOption, "QueryClusterState", {NeededNumber("State", "2")},
       Handed<QueryDeviceClusterStatusMsg>([](QueryDeviceClusterStatusMsg& b) { return S(b.m_clusterState); }),
       "2"},
      {"generalJsonForDMS (a combined screen)", "generalJsonForDMS", VPSDK_CMD_GET_COMBINED_SCREEN,
       Routed<GetCombinedScreenMsg>([](GetCombinedScreenMsg& b) { b.m_chId = 6; }), Shape::kJson, "",
       {NeededNumber("chId", "6"), NeededNumber("compmode", "4"), Number("screen", "3")},
       Handed<GetCombinedScreenMsg>([](GetCombinedScreenMsg& b) {
         std::string out = S(b.m_chId) + "," + S(b.m_value);
         for (int32_t s : b.m_screens) out += "," + S(s);
         return out;
       }),
       "6,4,3", 0,
       [](const Values& v) {
         const std::string common = Has(v, "chId") ? "{\"chId\": " + Of(v, "chId") + "}" : "{}";
         std::string response = "{";
         if (Has(v, "compmode")) response += "\"compmode\": " + Of(v, "compmode") + ", ";
         response += "\"compdetail\": [" + Of(v, "screen") + "]}";
         return "{\"_head\": {\"cmd\": \"P_GetCombinedChnl\"}, \"common\": " + common + ", \"response\": " + response +
                "}";
       }},
  };
  ExpectEachReadWholeOrAnswered51(Stage::kDms, rows);
}

// ---- The alarm server ------------------------------------------------------------------

TEST_F(ReplyReadingTest, AlarmRepliesAreReadWholeOrAnswered51) {
  const auto today = Fill<TodayVideoAlarmMsg>([](TodayVideoAlarmMsg& b) {
    b.m_record.beginTime = 7;
    b.m_record.endTime = 99;
  });
  const std::vector<ReplyClass> rows = {
      // Today's alarm count.
      {"CU_QueryAllAlarmCount", "CU_QueryAllAlarmCount", VPSDK_CMD_VIDEO_ALARM_COUNT, today, Shape::kXml, "body",
       {NeededNumber("count", "17")},
       Handed<TodayVideoAlarmMsg>([](TodayVideoAlarmMsg& b) { return S(b.m_totalCount); }), "17", 0, nullptr,
       {"<body><count>4294967295</count></body>", "<body><count>-5</count></body>"}},
      // A channel's count with the per-plan counts (attributes of a result).
      {"cuQueryAlarmCount", "cuQueryAlarmCount", VPSDK_CMD_QUERY_ALARM_COUNT,
       Fill<QueryAlarmCountMsg>([](QueryAlarmCountMsg& b) {
         BoundedCopy(b.m_condition.cameraId, "dev1$1$0$1");
         b.m_condition.alarmType = 5;
         b.m_condition.alarmLevel = 6;
         b.m_condition.countByLevel = 1;
       }),
       Shape::kXml, "", {NeededNumber("count", "42"), Number("plan", "3")},
       Handed<QueryAlarmCountMsg>([](QueryAlarmCountMsg& b) { return S(b.m_totalCount) + "," + S(b.m_levelCounts[0]); }),
       "42,3", 0,
       [](const Values& v) {
         const std::string count = Has(v, "count") ? " count=\"" + Of(v, "count") + "\"" : "";
         const std::string plan = Has(v, "plan") ? "<plan name=\"" + Of(v, "plan") + "\"/>" : "";
         return "<?xml version=\"1.0\"?>\n<result" + count + ">" + plan + "</result>\n";
       },
       {"<result count=\"4294967295\"><plan name=\"3\"/></result>",
        "<result count=\"42\"><plan name=\"4294967295\"/></result>"}},
      {"QueryDoorInAndOut", "QueryDoorInAndOut", VPSDK_CMD_QUERY_DOOR_IN_AND_OUT,
       Fill<QueryDoorInAndOutMsg>([](QueryDoorInAndOutMsg& b) {
         b.m_timeBegin = 1700000000;
         b.m_timeEnd = 1700000719;
       }),
       Shape::kXml, "body", {NeededNumber("inDoorCount", "12"), NeededNumber("outDoorCount", "5")},
       Handed<QueryDoorInAndOutMsg>(
           [](QueryDoorInAndOutMsg& b) { return S(b.m_inDoorCount) + "," + S(b.m_outDoorCount); }),
       "12,5", 0, nullptr,
       {"<body><inDoorCount>4294967295</inDoorCount><outDoorCount>5</outDoorCount></body>",
        "<body><inDoorCount>12</inDoorCount><outDoorCount>2147483648</outDoorCount></body>"}},
  };
  ExpectEachReadWholeOrAnswered51(Stage::kAds, rows);
}

// ---- The power-environment server ------------------------------------------------------

TEST_F(ReplyReadingTest, PowerEnvironmentRepliesAreReadWholeOrAnswered51) {
  const std::vector<ReplyClass> rows = {
      // The channel status: its result needed, the others read when there.
      {"cuGetSCSChnStatus", "cuGetSCSChnStatus", VPSDK_CMD_GET_SCS_CHN_STATUS,
       Fill<GetSCSChnStatusMsg>([](GetSCSChnStatusMsg& b) {
         BoundedCopy(b.m_channelId, "chn-a");
         BoundedCopy(b.m_deviceId, "host1");
       }),
       Shape::kForm, "",
       {NeededNumber("res", "0"), Text("chnId", "chn-a"), Number("devType", "3"), Text("time", "t"),
        Number("var", "-1"), Text("des", "ok")},
       Handed<GetSCSChnStatusMsg>([](GetSCSChnStatusMsg& b) {
         return S(b.m_res) + "," + S(b.m_devType) + "," + S(b.m_var) + "," + b.m_des;
       }),
       "0,3,-1,ok"},
  };
  ExpectEachReadWholeOrAnswered51(Stage::kPes, rows);
}

}  // namespace
}  // namespace VPSdk::server_test
