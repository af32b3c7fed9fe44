// The device-management server's reply classes that hand the caller a
// report, a document or a list: the alarm ports' reports, the general JSON
// documents, the PTZ lock and time-task configuration, the IVS rules, the
// record plan, the people-count pages, the burners and the encode plan.
#include <json/json.h>

#include <cstdlib>

#include "platform/client/ads/tests/ReplyReadingTable.h"

namespace VPSdk::server_test {

namespace {

// A general JSON reply is handed whole: every object that reads is the
// answer, whatever members it has; one that does not read, or is no object,
// is no answer.
template <class Body>
ReplyClass GeneralJsonRow(std::string name, int32_t type, std::function<void(Body&)> fill) {
  return {std::move(name), "generalJsonTransport", type, Routed<Body>(fill), Shape::kJson, "",
          {Text("id", "5"), Text("result", "{\"a\": 1}")},
          Handed<Body>([](Body& b) {
            if (!ObjectOf(b.m_jsonResp) || !ObjectOf(b.m_jsonResp["result"])) return std::string(kNoObject);
            return S(b.m_jsonResp["id"].asInt()) + "," + S(b.m_jsonResp["result"]["a"].asInt());
          }),
          "5,1", 0, nullptr, {"[1]", "\"a\""}};
}

// A list of one element per entry under a root whose count names its length.
Render CountedList(std::string root, std::string entry, std::string entryAttributes) {
  return [root, entry, entryAttributes](const Values& v) {
    std::string out = "<?xml version=\"1.0\"?>\n<" + root;
    if (Has(v, "count")) out += " count=\"" + Of(v, "count") + "\"";
    out += ">";
    for (int i = 0; i < 2; ++i) out += "<" + entry + " " + entryAttributes + "/>";
    return out + "</" + root + ">\n";
  };
}

}  // namespace

std::vector<ReplyClass> DeviceManagementDocumentRows() {
  const std::string person = "channel=\"1\" ruleName=\"door\" startTime=\"100\" endTime=\"200\" enteredSubTotal=\"5\" "
                             "exitedSubtotal=\"3\" avgInside=\"2\" maxInside=\"4\"";
  const std::string burner = "driverType=\"1\" busType=\"2\" totalSpace=\"4700\" remainSpace=\"1200\" driverName=\"dvd0\"";
  // The encode plan: its types counted, the common encoding, the bit rate and the device.
  const Render plan = [](const Values& v) {
    std::string out = "<?xml version=\"1.0\"?>\n<EncodeInfo><Encodes";
    if (Has(v, "count")) out += " count=\"" + Of(v, "count") + "\"";
    out += "><Encode type=\"H264\"/><Encode type=\"H265\"/></Encodes>";
    if (Has(v, "encode")) out += "<CommEncode encode=\"" + Of(v, "encode") + "\"/>";
    if (Has(v, "bit")) out += "<BitRate bit=\"" + Of(v, "bit") + "\"/>";
    if (Has(v, "id")) out += "<DevId id=\"" + Of(v, "id") + "\"/>";
    return out + "</EncodeInfo>\n";
  };
  const std::string planTail = "<CommEncode encode=\"H264\"/><BitRate bit=\"2048\"/><DevId id=\"dev1\"/></EncodeInfo>";
  const std::string twoTypes = "<Encode type=\"H264\"/><Encode type=\"H265\"/></Encodes>";
  // An alarm port's query is answered with the port's report, whose notice
  // names the port: a report without its device, or whose port is no number,
  // is no answer. The server's plain acknowledgement is one too.
  const auto report = [](const char* command) {
    const std::string c = command;
    return std::vector<std::string>{"<" + c + "><DevId>dev1</DevId><Channel>abc</Channel></" + c + ">",
                                    "<" + c + "><DevId>dev1</DevId><Channel></Channel></" + c + ">",
                                    "<" + c + "><DevId>dev1</DevId><Channel>1x</Channel></" + c + ">"};
  };
  std::vector<ReplyClass> rows = {
      {"cuOption AlarmInEnableReport", "cuOption", VPSDK_CMD_QUERY_ALARM_IN, Routed<QueryAlarmInMsg>(),
       Shape::kOption, "AlarmInEnableReport", {NeededText("DevId", "dev1"), NeededText("Channel", "1")}, nullptr, "",
       0, nullptr, report("AlarmInEnableReport"), false, std::nullopt, {"<QueryAlarmInEnableStatus />"}},
      {"cuOption AlarmOutDisableReport", "cuOption", VPSDK_CMD_QUERY_ALARM_OUT, Routed<QueryAlarmOutMsg>(),
       Shape::kOption, "AlarmOutDisableReport", {NeededText("DevId", "dev1"), NeededText("Channel", "0")}, nullptr,
       "", 0, nullptr, report("AlarmOutDisableReport"), false, std::nullopt, {"<QueryAlarmOutEnableStatus />"}},
      // The configuration's notice: its texts as the device gives them (a
      // device may leave one out), but a body that is no command is no answer.
      {"cuOption SoftGet", "cuOption", VPSDK_CMD_DEV_CONFIG_INFO,
       Routed<DevConfigInfoMsg>([](DevConfigInfoMsg& b) { b.m_deviceId = "dev1"; }), Shape::kOption, "SoftGet",
       {Text("DevId", "dev1"), Text("SoftVersion", "V2.1"), Text("Temperature", "40"), Text("Electric", "12V")},
       nullptr, "", 0, nullptr, {}, false, std::nullopt, {"<SoftGet />"}},
      GeneralJsonRow<GeneralJsonSendToDMSMsg>("generalJsonTransport (the caller's document)",
                                              VPSDK_CMD_GENERAL_JSON_SEND_TO_DMS,
                                              [](GeneralJsonSendToDMSMsg& b) { b.m_json = "{\"method\": \"a.b\"}"; }),
      GeneralJsonRow<FishEyeSetInfoMsg>("generalJsonTransport (dmsFishEye.SetInfo)", VPSDK_CMD_FISH_EYE_SET_INFO,
                                        [](FishEyeSetInfoMsg& b) { b.m_fishEyeChannel = 2; }),
      GeneralJsonRow<FishEyeControlMsg>("generalJsonTransport (dmsFishEye.Control)", VPSDK_CMD_FISH_EYE_CONTROL,
                                        [](FishEyeControlMsg& b) { b.m_fishEyeChannel = 2; }),
      GeneralJsonRow<CourtSnapMsg>("generalJsonTransport (clientSnap.courtSnapPicture)", VPSDK_CMD_COURT_SNAP,
                                   [](CourtSnapMsg& b) { b.m_request = "{\"room\": 1}"; }),
      // The lock's holder, level and state are the answer.
      {"cuPtzArrange", "cuPtzArrange", VPSDK_CMD_PTZ_LOCK_CAMERA, Routed<PtzLockCameraMsg>(), Shape::kXml, "body",
       {NeededNumber("level", "4"), NeededText("clientname", "op"), NeededNumber("isLocked", "1")},
       Handed<PtzLockCameraMsg>([](PtzLockCameraMsg& b) {
         return std::string(b.m_lockUserName) + "," + S(b.m_lockUserLevel) + "," + S(b.m_locked);
       }),
       "op,4,1", 0, nullptr, {"<body><level>300</level><clientname>op</clientname><isLocked>1</isLocked></body>"}},
      // The time-task configuration and the IVS rules are the whole body:
      // every body is a document (none stored yet: an empty one).
      {"cuGetPtzCfg", "cuGetPtzCfg", VPSDK_CMD_PTZ_TIME_TASK_QUERY, Routed<PtzTimeTaskQueryMsg>(), Shape::kWhole,
       "", {Text("cfg", "<Task a=\"1\"/>")},
       Handed<PtzTimeTaskQueryMsg>([](PtzTimeTaskQueryMsg& b) { return b.m_document; }), "<Task a=\"1\"/>", 0,
       nullptr, {}, true},
      {"cuGetIVSRule", "cuGetIVSRule", VPSDK_CMD_GET_IVS_RULE, Routed<GetIvsRuleMsg>(), Shape::kWhole, "",
       {Text("rules", "<Rules><Rule name=\"fence\" /></Rules>")},
       Handed<GetIvsRuleMsg>([](GetIvsRuleMsg& b) { return std::string(b.m_ruleData.c_str()) + "," + S(b.m_ruleDataLength); }),
       "<Rules><Rule name=\"fence\" /></Rules>,36", 0, nullptr, {}, true},
      // The record plan: the channel it is of is needed and a number.
      {"generalJsonForDMS (M_GetRecordPlan)", "generalJsonForDMS", VPSDK_CMD_DEV_RECORD_TIME_RANGE,
       Routed<DevRecordTimeRangeMsg>([](DevRecordTimeRangeMsg& b) {
         BoundedCopy(b.m_deviceId, "dev1");
         b.m_channel = 2;
       }),
       Shape::kJson, "", {NeededNumber("chId", "2"), Text("devId", "\"dev1\""), Text("sdkcfg", "{\"a\": 1}")},
       Handed<DevRecordTimeRangeMsg>(
           [](DevRecordTimeRangeMsg& b) { return std::string(b.m_deviceId) + "," + S(b.m_channel) + "," + b.m_reply; }),
       "dev1,2,{\"a\":1}", 0,
       [](const Values& v) {
         std::string head = Has(v, "devId") ? "{\"devId\": " + Of(v, "devId") + "}" : "{}";
         std::string common = Has(v, "chId") ? "{\"chId\": " + Of(v, "chId") + "}" : "{}";
         std::string response = Has(v, "sdkcfg") ? "{\"sdkcfg\": " + Of(v, "sdkcfg") + "}" : "{}";
         return "{\"_head\": " + head + ", \"common\": " + common + ", \"response\": " + response + "}";
       }},
      // The counted lists: the count does not bound the list (every entry
      // that came is handed, fewer than it too; a count below 1 hands none);
      // a count that is no count does not read.
      {"cuQPersonCount", "cuQPersonCount", VPSDK_CMD_QUERY_PERSON_COUNT_BY_PAGE, Routed<QueryPersonCountByPageMsg>(),
       Shape::kXml, "", {NeededNumber("count", "2")},
       Handed<QueryPersonCountByPageMsg>([](QueryPersonCountByPageMsg& b) {
         std::string out = S(b.m_count);
         for (const PersonCountEntry& e : b.m_records) out += "," + std::string(e.ruleName) + ":" + S(e.entered);
         return out;
       }),
       "2,door:5,door:5", 0, CountedList("PersonInfo", "Person", person),
       {},
       false, std::nullopt,
       {{"<PersonInfo count=\"1\"><Person " + person + "/><Person " + person + "/></PersonInfo>", "2,door:5,door:5"},
        {"<PersonInfo count=\"3\"><Person " + person + "/><Person " + person + "/></PersonInfo>", "2,door:5,door:5"},
        {"<PersonInfo count=\"-1\"><Person " + person + "/></PersonInfo>", "0"}}},
      {"CU_GetDevBurnerInfo", "CU_GetDevBurnerInfo", VPSDK_CMD_GET_DEV_BURNER_INFO, Routed<GetDevBurnerInfoMsg>(),
       Shape::kXml, "", {NeededNumber("count", "2")},
       Handed<GetDevBurnerInfoMsg>([](GetDevBurnerInfoMsg& b) {
         std::string out = S(static_cast<int64_t>(b.m_burners.size()));
         for (const DevBurnerEntry& e : b.m_burners) out += "," + std::string(e.driveName) + ":" + S(e.remainSpace);
         return out;
       }),
       "2,dvd0:1200,dvd0:1200", 0, CountedList("DevBurnerInfo", "Burner", burner),
       {},
       false, std::nullopt,
       {{"<DevBurnerInfo count=\"1\"><Burner " + burner + "/><Burner " + burner + "/></DevBurnerInfo>",
         "2,dvd0:1200,dvd0:1200"},
        {"<DevBurnerInfo count=\"3\"><Burner " + burner + "/><Burner " + burner + "/></DevBurnerInfo>",
         "2,dvd0:1200,dvd0:1200"},
        {"<DevBurnerInfo count=\"-1\"><Burner " + burner + "/></DevBurnerInfo>", "0"}}},
      {"CU_GetEncodePlan", "CU_GetEncodePlan", VPSDK_CMD_GET_ENCODE_PLAN,
       Routed<GetEncodePlanMsg>([](GetEncodePlanMsg& b) { BoundedCopy(b.m_planDeviceId, "dev1"); }), Shape::kXml, "",
       {NeededNumber("count", "2"), NeededText("encode", "H264"), NeededNumber("bit", "2048"), NeededText("id", "dev1")},
       Handed<GetEncodePlanMsg>([](GetEncodePlanMsg& b) {
         std::string out = b.m_replyText + "," + S(b.m_bitRate);
         for (const std::string& t : b.m_replyPlans1) out += "," + t;
         return out;
       }),
       "H264,2048,H264,H265", 0, plan,
       {"<EncodeInfo><Encodes count=\"2\">" + twoTypes +
            "<CommEncode encode=\"H264\"/><BitRate bit=\"4294967295\"/><DevId id=\"dev1\"/></EncodeInfo>"},
       false, std::nullopt,
       {{"<EncodeInfo><Encodes count=\"1\">" + twoTypes + planTail, "H264,2048,H264,H265"},
        {"<EncodeInfo><Encodes count=\"3\">" + twoTypes + planTail, "H264,2048,H264,H265"},
        {"<EncodeInfo><Encodes count=\"4294967295\">" + twoTypes + planTail, "H264,2048"}}},
  };
  // A counted list's count is the writer's signed number (printed unsigned,
  // -1 comes as 2^32-1): below 1 the list is empty, else every entry that
  // came is handed.
  const auto counted = [](const Values& v) {
    const long long n = std::strtoll(Of(v, "count").c_str(), nullptr, 10);
    return static_cast<int32_t>(static_cast<uint32_t>(n)) >= 1;
  };
  // The rules are handed with their length.
  for (ReplyClass& row : rows) {
    if (row.operation == "cuQPersonCount")
      row.handedOf = [counted](const Values& v) { return std::string(counted(v) ? "2,door:5,door:5" : "0"); };
    if (row.operation == "CU_GetDevBurnerInfo")
      row.handedOf = [counted](const Values& v) { return std::string(counted(v) ? "2,dvd0:1200,dvd0:1200" : "0"); };
    if (row.operation == "CU_GetEncodePlan") row.handedOf = [counted](const Values& v) {
      return Of(v, "encode") + "," + Of(v, "bit") + (counted(v) ? ",H264,H265" : "");
    };
    if (row.operation == "cuGetIVSRule") row.handedOf = [](const Values& v) {
      const std::string text = Of(v, "rules");
      return text + "," + S(static_cast<int64_t>(text.size()));
    };
  }
  return rows;
}

}  // namespace VPSdk::server_test
