// The central server's reply classes of the message families with a reply
// step of their own (schemes, templates, alarm types, areas, stored files,
// server figures, the interrogation rooms, the JSON methods).
#include <json/json.h>

#include <map>

#include "platform/client/ads/tests/ReplyReadingTable.h"
#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"

namespace VPSdk::server_test {

namespace {

// A "ServersStatus" document with one server whose figures are the values;
// a key "Group/name" is the element name inside the server's child Group.
std::string ServerDocument(const Values& values) {
  std::string server;
  std::map<std::string, std::string> groups;
  for (const Value& v : values) {
    const size_t slash = v.key.find('/');
    if (slash == std::string::npos) {
      server += "<" + v.key + ">" + v.text + "</" + v.key + ">";
    } else {
      const std::string leaf = v.key.substr(slash + 1);
      groups[v.key.substr(0, slash)] += "<" + leaf + ">" + v.text + "</" + leaf + ">";
    }
  }
  for (const auto& [group, inner] : groups) server += "<" + group + ">" + inner + "</" + group + ">";
  return "<ServersStatus><Platform><Server>" + server + "</Server></Platform></ServersStatus>";
}

// One server's figures, asked by its kind: the server it names needed, its
// own figures read when they are there; a reply without a body is told as
// such (52).
template <class Body>
ReplyClass ServerDesc(const char* name, int32_t type, int32_t serverType, Values figures,
                      std::function<std::string(Body&)> handed, std::string expected) {
  Values values = {NeededNumber("type", S(serverType)), NeededNumber("code", "9"), Number("status", "1"),
                   Number("cpu", "12")};
  values.insert(values.end(), figures.begin(), figures.end());
  return {name, "GetServerDesc", type,
          Fill<Body>([serverType](Body& b) {
            BoundedCopy(b.m_serverCode, "9");
            BoundedCopy(b.m_domainId, "1");
            b.m_serverType = serverType;
          }),
          Shape::kXml, "", values,
          Handed<Body>([handed](Body& b) { return S(b.m_status) + "," + S(b.m_cpu) + "," + handed(b); }),
          "1,12," + expected, 0, ServerDocument, {}, false, VPSDK_RET_NO_REQUEST};
}

constexpr const char* kDocument = "<?xml version=\"1.0\"?>\n<List><Item id=\"1\"/></List>\n";

// A reply handed on whole as it came: its document, unread here. Where an
// empty body lists nothing it reads; else it is no answer.
template <class Body>
ReplyClass Whole(const char* name, const char* operation, int32_t type, std::function<std::string(Body&)> handed,
                 bool emptyReads = false, std::function<void(Body&)> fill = [](Body&) {}) {
  return {name, operation, type, Fill<Body>(fill), Shape::kWhole, "",
          {emptyReads ? Text("", kDocument) : NeededText("", kDocument)}, Handed<Body>(handed), kDocument, 0,
          nullptr, {}, emptyReads};
}
std::string BlockText(const OwnedBuffer& b) { return std::string(b.c_str(), b.data ? b.length : 0); }
std::string ReplyText(const ReplyData& r) { return BlockText(r.block) + "|" + S(r.length); }
// The stored files of a user, each of its own file type: the file whole.
template <class Body>
ReplyClass StoredFile(const char* name, int32_t type, std::function<void(Body&)> fill = [](Body&) {}) {
  ReplyClass row = Whole<Body>(name, "cuGetFile", type, [](Body& b) { return ReplyText(b.m_reply); }, false, fill);
  row.expected = std::string(kDocument) + "|" + S(std::string(kDocument).size() + 1);
  // The file with its length, its closing zero counted.
  row.handedOf = [](const Values& v) { return Of(v, "") + "|" + S(static_cast<int64_t>(Of(v, "").size()) + 1); };
  return row;
}

// A timed preset's 100-byte record: its code, attribute and three texts,
// each NUL-padded to its width.
std::string PointRecord(uint8_t code, const std::string& name, const std::string& begin, const std::string& end) {
  std::string r(100, '\0');
  r[0] = static_cast<char>(code);
  r.replace(1, 2, "ab");
  r.replace(4, name.size(), name);
  r.replace(36, begin.size(), begin);
  r.replace(68, end.size(), end);
  return r;
}

// n records, as a list of n presets is written.
std::string PointRecords(int n) {
  std::string many;
  for (int i = 0; i < n; ++i) many += PointRecord(1, "p", "00:00", "01:00");
  return many;
}

// What the caller is handed of n such records: their count and each one.
std::string PointsHanded(int n) {
  std::string out = S(n);
  for (int i = 0; i < n; ++i) out += "|1:ab:p:00:00-01:00";
  return out;
}

// A large message's body: its Params document behind its stated length.
std::string LargeBody(const std::string& params) {
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Params>" + params + "</Params>\n";
  return "paramsLen=" + S(static_cast<int64_t>(xml.size())) + "&paramsData=" + xml + "&size=0&data=";
}
// A large message whose Params hold one list of one record: the values as
// the record's elements.
Render LargeList(std::string list, std::string item) {
  return [list, item](const Values& values) {
    std::string record;
    for (const Value& v : values) record += "<" + v.key + ">" + v.text + "</" + v.key + ">";
    return LargeBody("<" + list + "><" + item + ">" + record + "</" + item + "></" + list + ">");
  };
}
// An alarm-type list: the parameter of its option command, needed (an empty
// one lists none).
ReplyClass AlarmTypes(const char* command, int32_t type, const char* param, const char* list) {
  const std::string root = command;
  return {std::string("cuOption ") + command, "cuOption", type, [](VPSDKCBMessage&) {}, Shape::kOption, root,
          {NeededText(param, list)},
          Handed<AlarmTypeTextMsg>([](AlarmTypeTextMsg& b) { return std::string(b.m_typeText.c_str()); }), list, 0,
          nullptr, {"<?xml version=\"1.0\"?>\n<ShowOther><" + std::string(param) + ">1</" + param + "></ShowOther>"},
          false, std::nullopt, {{"<" + root + "><" + param + "></" + param + "></" + root + ">", ""}}};
}

// A size-and-XML reply: the document behind its stated size, both needed
// (a document cut short of its size does not read; an empty one of size 0
// lists nothing).
template <class Body>
ReplyClass SizedDocument(const char* name, const char* operation, int32_t type, const std::string& document,
                         std::function<void(Body&)> fill = [](Body&) {}) {
  const std::string size = S(static_cast<int64_t>(document.size()));
  return {name, operation, type, Fill<Body>(fill), Shape::kForm, "",
          {NeededNumber("size", size), NeededText("xml", document)},
          Handed<Body>([](Body& b) { return ReplyText(b.m_reply); }),
          document + "|" + S(static_cast<int64_t>(document.size()) + 1), 0, nullptr,
          {"size=" + S(static_cast<int64_t>(document.size()) + 1) + "&xml=" + document, "size=4&xml="}, false,
          std::nullopt, {{"size=0&xml=", "|1"}}};
}

// An interrogation list: a large message's list of records, each value
// needed; a body without the list is no answer. A list without records is
// empty where the platform answers so (templates), else no answer.
ReplyClass CaseList(const char* name, int32_t type, std::function<void(VPSDKCBMessage&)> fill, const char* list,
                    const char* item, Values values, std::function<std::string(VPSDKMessage&)> handed,
                    std::string expected, bool mayBeEmpty = false) {
  const std::string empty = LargeBody("<" + std::string(list) + "></" + list + ">");
  std::vector<std::string> unreadable = {LargeBody("")};
  std::vector<AlsoReads> reads;
  if (mayBeEmpty) {
    reads.push_back({empty, "0"});  // an empty list: its count, no entries
  } else {
    unreadable.push_back(empty);
  }
  return {name, name, type, std::move(fill), Shape::kXml, "", std::move(values), std::move(handed),
          std::move(expected), 0, LargeList(list, item), unreadable, false, std::nullopt, reads};
}

// JSON documents that read but are no object: no method's answer.
std::vector<std::string> NotObjects() { return {"[1]", "\"138\"", "7"}; }

// A general JSON method's answer: the document is handed on whole (its
// "result" or "error" the caller's to read); one that is no JSON is no
// answer.
template <class Body>
ReplyClass JsonMethod(const char* method, int32_t type, std::function<void(Body&)> fill = [](Body&) {}) {
  return {std::string("generalJsonTransport ") + method, "generalJsonTransport", type, Fill<Body>(fill),
          Shape::kJson, "",
          {Text("method", "\"" + std::string(method) + "\""), Text("result", "{\"count\": 0}")},
          Handed<Body>([](Body& b) {
            if (!ObjectOf(b.m_jsonResp)) return std::string(kNoObject);
            const Json::Value& doc = b.m_jsonResp;
            const Json::Value result = doc.get("result", Json::Value());
            return doc.get("method", "").asString() + "|" + S(result.get("count", -1).asInt());
          }),
          std::string(method) + "|0", 0, nullptr, NotObjects()};
}

}  // namespace

std::vector<ReplyClass> CentralFamilyRows() {
  std::vector<ReplyClass> rows = {
      ServerDesc<QueryDMSInfoMsg>("GetServerDesc (device server)", VPSDK_CMD_QUERY_DMS_INFO, 2,
                                  {Number("Device/activeNum", "5"), Number("Device/totalNum", "6"),
                                   Number("Channel/activeNum", "7"), Number("Alarm/totalNum", "8")},
                                  [](QueryDMSInfoMsg& b) {
                                    return S(b.m_onlineDevices) + "," + S(b.m_totalDevices) + "," +
                                           S(b.m_onlineChannels) + "," + S(b.m_alarmTotal);
                                  },
                                  "5,6,7,8"),
      ServerDesc<QueryADSInfoMsg>("GetServerDesc (alarm server)", VPSDK_CMD_QUERY_ADS_INFO, 3,
                                  {Number("Alarm/totalNum", "8000000000")},
                                  [](QueryADSInfoMsg& b) { return S(b.m_alarmTotal); }, "8000000000"),
      ServerDesc<QueryMTSInfoMsg>("GetServerDesc (media server)", VPSDK_CMD_QUERY_MTS_INFO, 4,
                                  {Number("Stream/inputNum", "3"), Number("Stream/outputNum", "4"),
                                   Number("Net/netIn", "100"), Number("Net/netOut", "200")},
                                  [](QueryMTSInfoMsg& b) {
                                    return S(b.m_streamInputs) + "," + S(b.m_streamOutputs) + "," + S(b.m_netIn) +
                                           "," + S(b.m_netOut);
                                  },
                                  "3,4,100,200"),
      ServerDesc<QuerySSInfoMsg>("GetServerDesc (storage server)", VPSDK_CMD_QUERY_SS_INFO, 5,
                                 {Number("Record/inputNum", "3"), Number("Record/storageNum", "2"),
                                  Number("Disk/diskUsed", "50"), Number("Disk/diskTotal", "200")},
                                 [](QuerySSInfoMsg& b) {
                                   return S(b.m_recordInputs) + "," + S(b.m_recordStorage) + "," +
                                          S(b.m_diskUsedTotal) + "," + S(b.m_diskTotalAll) + "," + S(b.m_diskRatio);
                                 },
                                 "3,2,50,200,4"),
      ServerDesc<QueryVMSInfoMsg>("GetServerDesc (video server)", VPSDK_CMD_QUERY_VMS_INFO, 6,
                                  {Number("Device/activeNum", "5"), Number("Device/totalNum", "6")},
                                  [](QueryVMSInfoMsg& b) { return S(b.m_onlineDevices) + "," + S(b.m_totalDevices); },
                                  "5,6"),
      // A vehicle's holder, asked as a card's is.
      {"cuQueryCarInfo (a vehicle's holder)", "cuQueryCarInfo", VPSDK_CMD_QUERY_CAR_INFO,
       Fill<QueryCardInfoMsg>([](QueryCardInfoMsg& b) { BoundedCopy(b.m_id, "car-1"); }), Shape::kXml, "body",
       {NeededText("name", "Li"), NeededNumber("gender", "2"), NeededText("department", "d"),
        NeededText("mobile", "m"), NeededText("phone", "p"), NeededText("remark", "r"), NeededText("url", "u")},
       Handed<QueryCardInfoMsg>([](QueryCardInfoMsg& b) {
         return std::string(b.m_holder.name) + "," + S(b.m_holder.gender) + "," + b.m_holder.url;
       }),
       "Li,2,u"},
      // A new area: the id the platform gave it.
      {"cuSaveAreaInfo (a new area)", "cuSaveAreaInfo", VPSDK_CMD_ADD_AREA,
       Fill<AddAreaMsg>([](AddAreaMsg& b) { BoundedCopy(b.m_areaName, "yard"); }), Shape::kXml, "body",
       {NeededText("id", "a-12")}, Handed<AddAreaMsg>([](AddAreaMsg& b) { return std::string(b.m_areaId.c_str()); }),
       "a-12"},
      // The live broadcast's control: the same command back, or no answer.
      {"cuOption ManageBroadcast", "cuOption", VPSDK_CMD_CONTROL_LIVE,
       Fill<ControlLiveMsg>([](ControlLiveMsg& b) { BoundedCopy(b.m_caseCode, "c1"); }), Shape::kOption,
       "ManageBroadcast", {Text("status", "1")}, nullptr, "", 0, nullptr,
       {"<?xml version=\"1.0\"?>\n<ManageOther><status>1</status></ManageOther>\n"}},
      // A note template: its type is the answer's, its name may be left out.
      {"CU_NoteTemplate", "CU_NoteTemplate", VPSDK_CMD_NOTE_TEMPLATE,
       Fill<NoteTemplateMsg>([](NoteTemplateMsg& b) { BoundedCopy(b.m_template.templateType, "t1"); }),
       Shape::kForm, "", {NeededText("m_templateType", "t1"), Text("m_templateName", "daily")},
       Handed<NoteTemplateMsg>([](NoteTemplateMsg& b) {
         return std::string(b.m_replyTemplateType) + "," + b.m_replyTemplateName;
       }),
       "t1,daily"},
      // Timed presets: whole 100-byte records, at most a list's 128 (none
      // in an empty body); a record cut short is no list.
      {"queryPointTime", "queryPointTime", VPSDK_CMD_TIME_PTZ_POINT_QUERY,
       Fill<TimePtzPointQueryMsg>([](TimePtzPointQueryMsg& b) { BoundedCopy(b.m_channelId, "dev1$1$0$1"); }),
       Shape::kRaw, "", {Text("", PointRecord(3, "gate", "08:00", "09:30") + PointRecord(4, "door", "10:00", "11:00"))},
       Handed<TimePtzPointQueryMsg>([](TimePtzPointQueryMsg& b) {
         std::string out = S(b.m_pointCount);
         for (int i = 0; i < b.m_pointCount; ++i) {
           const TimePtzPointEntry& p = b.m_points[i];
           out += "|" + S(p.point) + ":" + reinterpret_cast<const char*>(p.attribute) + ":" + p.name + ":" +
                  p.beginTime + "-" + p.endTime;
         }
         return out;
       }),
       "2|3:ab:gate:08:00-09:30|4:ab:door:10:00-11:00", 0, nullptr,
       {PointRecord(3, "gate", "08:00", "09:30").substr(0, 50), PointRecord(3, "gate", "08:00", "09:30") + "x",
        PointRecords(129)},
       true, std::nullopt, {{PointRecords(128), PointsHanded(128)}}},
      // The alarm schemes: each one's numbers and texts needed; a document
      // without schemes lists none.
      {"cuGetSchemeList", "cuGetSchemeList", VPSDK_CMD_GET_SCHEME_LIST, [](VPSDKCBMessage&) {}, Shape::kXml, "",
       {NeededBits("dbid", "7"), NeededText("schemename", "day"), NeededBits("templateid", "10"),
        NeededText("desc", "d"), NeededNumber("status", "2")},
       Handed<GetSchemeListMsg>([](GetSchemeListMsg& b) {
         std::string out = S(b.m_schemeCount);
         for (const AlarmSchemeEntry& e : b.m_schemes) {
           out += "|" + S(e.dbid) + ":" + e.schemename + ":" + S(e.templateid) + ":" + e.desc + ":" + S(e.status);
         }
         return out;
       }),
       "1|7:day:10:d:2", 0, AttributesBetween("<?xml version=\"1.0\"?>\n<Scheme><SchemeList", "/></Scheme>"), {},
       false, std::nullopt, {{"<?xml version=\"1.0\"?>\n<Scheme/>", "0"}}},
      // The time templates: each one's id and texts needed; a list without
      // templates (an id that names none) is an answer.
      {"datetimeTempQuery", "datetimeTempQuery", VPSDK_CMD_TIME_TEMPLATE,
       Fill<TimeTemplateMsg>([](TimeTemplateMsg& b) { b.m_templateId = 4; }), Shape::kXml, "",
       {NeededBits("DTIId", "4"), NeededText("DTIName", "day"), NeededText("DTIRemark", "r"),
        NeededText("DTIFlag", "0101")},
       Handed<TimeTemplateMsg>([](TimeTemplateMsg& b) {
         std::string out = S(b.m_templateCount);
         for (const TimeTemplateEntry& t : b.m_templates) {
           out += "|" + S(t.DTIId) + ":" + t.DTIName + ":" + t.DTIRemark + ":" + t.DTIFlag;
         }
         return out;
       }),
       "1|4:day:r:0101", 0, LargeList("DTTList", "DTT"), {}, false, std::nullopt,
       {{LargeBody("<DTTList></DTTList>"), "0"}}},
      AlarmTypes("ShowLevelAlarmType", VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE, "AlarmTypeId", "1,2,5,9"),
      AlarmTypes("CustomAlarmType", VPSDK_CMD_CUSTOM_ALARM_TYPE, "AlarmTypeInfo", "101:door open"),
      AlarmTypes("SystemAlarmType", VPSDK_CMD_SYSTEM_ALARM_TYPE, "AlarmTypeInfo", "1:motion|2:video lost"),
      // Areas, a device's areas, an area's points and the areas' rights.
      SizedDocument<AskForAreaInfoMsg>("cuLoadAreaInfo", "cuLoadAreaInfo", VPSDK_CMD_ASK_FOR_AREA_INFO,
                                       "<Areas><Area id=\"a1\" name=\"yard\"/></Areas>"),
      SizedDocument<AskForDevAreaRelationMsg>("cuGetDeviceAreaRelation", "cuGetDeviceAreaRelation",
                                              VPSDK_CMD_ASK_FOR_DEV_AREA_RELATION,
                                              "<Relations><Dev id=\"dev1\" area=\"a1\"/></Relations>"),
      SizedDocument<AskForAreaPointsMsg>("cuGetAreaPoints", "cuGetAreaPoints", VPSDK_CMD_ASK_FOR_AREA_POINTS,
                                         "<Points>1,2;3,4</Points>",
                                         [](AskForAreaPointsMsg& b) { b.m_areaId = "a1"; }),
      SizedDocument<AskForAreaRightsMsg>("cuLoadData (the areas' rights)", "cuLoadData",
                                         VPSDK_CMD_ASK_FOR_AREA_RIGHTS, "<Rights><Area id=\"a1\"/></Rights>"),
      // The interrogation rooms' lists and the user's sentences.
      CaseList("CU_NotifyAll", VPSDK_CMD_NOTIFY_ALL, [](VPSDKCBMessage&) {}, "OnlineUserList", "OnlineUserInfo",
               {NeededText("userName", "li"), NeededText("ip", "10.0.0.3"), NeededText("roomName", "r1"),
                NeededText("roomId", "7"), NeededNumber("status", "1")},
               Handed<NotifyAllMsg>([](NotifyAllMsg& b) {
                 std::string out = S(b.m_onlineCount);
                 for (const InterrogationRoomUser& u : b.m_online) {
                   out += "|" + std::string(u.userName) + ":" + u.roomId + ":" + S(u.status);
                 }
                 return out;
               }),
               "1|li:7:1"),
      CaseList("CU_LoginInterrogation", VPSDK_CMD_LOGIN_INTERROGATION,
               Fill<LoginInterrogationMsg>([](LoginInterrogationMsg& b) { BoundedCopy(b.m_userName, kUserName); }),
               "InterrogationRoomList", "InterrogationRoomInfo",
               {NeededBits("interrogationRoomId", "3"), NeededText("interrogationRoomName", "r1"),
                NeededText("interrogationClientIP", "10.0.0.4"), NeededText("deviceId", "dev1"),
                NeededText("devIP", "10.0.0.5"), NeededNumber("devPort", "8000"), NeededText("hostLoginName", "h"),
                NeededText("hostLoginPSW", "pw"), NeededNumber("isOnline", "1")},
               Handed<LoginInterrogationMsg>([](LoginInterrogationMsg& b) {
                 std::string out = S(b.m_roomCount);
                 using Room = CMSFamilyRequests::InterrogationRoomEntry;
                 const auto* rooms = reinterpret_cast<const Room*>(b.m_rooms.data.get());
                 for (int32_t i = 0; rooms != nullptr && i < b.m_roomCount; ++i) {
                   out += "|" + S(rooms[i].roomId) + ":" + rooms[i].roomName + ":" + S(rooms[i].devicePort);
                 }
                 return out;
               }),
               "1|3:r1:8000"),
      CaseList("CU_GetTemplateList", VPSDK_CMD_GET_TEMPLATE_LIST, [](VPSDKCBMessage&) {}, "NoteTemplateList",
               "NoteTemplateInfo",
               {NeededBits("id", "5"), NeededText("templateName", "n"), NeededText("templateType", "t")},
               Handed<GetTemplateListMsg>([](GetTemplateListMsg& b) {
                 std::string out = S(b.m_templateCount);
                 for (const NoteTemplateEntry& t : b.m_templates) {
                   out += "|" + S(t.id) + ":" + t.templateName + ":" + t.templateType;
                 }
                 return out;
               }),
               "1|5:n:t", true),
      // The sentences behind their stated length (without one, to the next
      // pair); a payload cut short of it is no answer.
      {"CU_CommonSentence", "CU_CommonSentence", VPSDK_CMD_COMMON_SENTENCE,
       Fill<CommonSentenceMsg>([](CommonSentenceMsg& b) { BoundedCopy(b.m_userId, "u7"); }), Shape::kForm, "",
       {Text("m_userId", "u7"), Number("_len", "5"), NeededText("_data", "hello")},
       Handed<CommonSentenceMsg>([](CommonSentenceMsg& b) {
         return std::string(b.m_replyUserId) + "," + BlockText(b.m_reply) + "," + S(b.m_dataLength);
       }),
       "u7,hello,5", 0, nullptr, {"m_userId=u7&_len=9&_data=hello"}, false, std::nullopt,
       {{"m_userId=u7&_len=0&_data=", "u7,,0"}}},
      // The general JSON methods of the families, answered by their document.
      JsonMethod<GeneralJsonTransportMsg>("user.QueryLineInfo", VPSDK_CMD_GET_OWN_LINE_INFO),
      JsonMethod<GeneralJsonTransportMsg>("user.QueryLinePlan", VPSDK_CMD_GET_BUS_SCHEDULE),
      JsonMethod<GeneralJsonTransportMsg>("user.QueryImportSiteInfo", VPSDK_CMD_GET_LAST_STATIONS),
      JsonMethod<GeneralJsonTransportMsg>("user.getOnlineRoleUsers", VPSDK_CMD_ONLINE_USERS_BY_ROLE),
      JsonMethod<GeneralJsonTransportMsg>("client.addCaseInfo", VPSDK_CMD_WRITE_CASE_INFO),
      JsonMethod<GeneralJsonTransportMsg>("user.get110OnlineRoleUsers", VPSDK_CMD_GET110_ONLINE_USER_ROLE),
      JsonMethod<GeneralJsonTransportMsg>("user.getAllUsers", VPSDK_CMD_GET_ALL_USERS),
      JsonMethod<GeneralJsonTransportMsg>("user.uploadLogofOnduty", VPSDK_CMD_UPLOAD_LOGOF_ONDUTY),
      JsonMethod<GeneralJsonTransportMsg>("user.queryLogOfUserOnDuty", VPSDK_CMD_QUERY_USER_DUTY_LOGIN_INFO),
      JsonMethod<GeneralJsonTransportMsg>("user.querryLogofOnduty", VPSDK_CMD_QUERRY_LOG_INOF_ONDUTY),
      JsonMethod<GeneralJsonTransportMsg>("user.uploadSensitiveRec", VPSDK_CMD_UPLOAD_SENSITIVE_REC),
      JsonMethod<GeneralJsonTransportMsg>("user.querrySensitiveRec", VPSDK_CMD_QUERRY_SENSITIVE_REC),
      JsonMethod<CourtSnapMsg>("clientSnap.courtSnapPicture", VPSDK_CMD_COURT_SNAP,
                               [](CourtSnapMsg& b) { b.m_request = "{\"CaseId\": \"c1\"}"; }),
      // A driver's phone number: the document kept in the body's own value.
      {"generalJsonTransport user.QueryMobileNumber", "generalJsonTransport", VPSDK_CMD_GET_DRIVER_MOBILE_NUMBER,
       Fill<GetDriverMobileNumberMsg>([](GetDriverMobileNumberMsg& b) { b.m_deviceId = "dev1"; }), Shape::kJson, "",
       {Text("method", "\"user.QueryMobileNumber\""), Text("result", "{\"mobile\": \"138\"}")},
       Handed<GetDriverMobileNumberMsg>([](GetDriverMobileNumberMsg& b) {
         if (!ObjectOf(b.m_reply) || !ObjectOf(b.m_reply["result"])) return std::string(kNoObject);
         return b.m_reply["result"].get("mobile", "").asString();
       }),
       "138", 0, nullptr, NotObjects()},
      // Another client's answer to a command: the command, its sender and
      // receiver, and its further parameters; one without a command is no
      // answer.
      {"CU_CUToCU", "CU_CUToCU", VPSDK_CMD_TO_CU,
       Fill<ToCUMsg>([](ToCUMsg& b) {
         BoundedCopy(b.m_texts[0], "Ring");
         b.m_targetId = 9;
       }),
       Shape::kOption, "Ring", {Text("from", "a"), Text("to", "b"), Text("volume", "3")},
       Handed<ToCUMsg>([](ToCUMsg& b) {
         std::string out = std::string(b.m_texts[0]) + "," + b.m_texts[1] + "," + b.m_texts[2];
         for (const ToCUEntry& e : b.m_entries) out += "|" + std::string(e.first) + "=" + e.second;
         return out + "|" + S(b.m_entryCount);
       }),
       "Ring,a,b|volume=3|1"},
      // A share of the live stream the cuRequestVideo row of the central rows
      // opened (session 7001): the share's state, playing or ended, needed.
      {"ShareRtspUrl", "ShareRtspUrl", VPSDK_CMD_SHARE_RTSP_URL,
       Fill<ShareRtspUrlMsg>([](ShareRtspUrlMsg& b) {
         b.m_operation = 1;
         b.m_ids[0] = 7001;
         b.m_ids[1] = 2;
         BoundedCopy(b.m_cameraIds[0], "dev1$1$0$1");
         BoundedCopy(b.m_cameraIds[1], "dev1$1$0$2");
         BoundedCopy(b.m_cameraIds[2], "dev1$1$0$1");
       }),
       Shape::kForm, "", {NeededNumber("_operateCode", "2"), Text("_sessionId", "7001")},
       Handed<ShareRtspUrlMsg>([](ShareRtspUrlMsg& b) { return S(b.m_operation); }), "2", 0, nullptr,
       {"_operateCode=3", "_operateCode=0"}, false, std::nullopt, {{"_operateCode= 1", "1"}}},
      // Replies handed on whole: the client keeps each document unread.
      Whole<LotPointsQueryMsg>("cuQueryLogPoints", "cuQueryLogPoints", VPSDK_CMD_LOT_POINTS_QUERY,
                               [](LotPointsQueryMsg& b) { return BlockText(b.m_resultText); }, false,
                               [](LotPointsQueryMsg& b) {
                                 b.m_queryText.Assign("south", 5);
                                 b.m_queryTextLength = 5;
                               }),
      Whole<CustomerInfoMsgEx>("CU_QueryCustomer", "CU_QueryCustomer", VPSDK_CMD_CUSTOMER_INFO_EX,
                               [](CustomerInfoMsgEx& b) { return b.m_reply1; }),
      Whole<ChnAlarmTypeQueryMsg>("CU_ChnAlarmTypeQuery", "CU_ChnAlarmTypeQuery", VPSDK_CMD_CHN_ALARM_TYPE_QUERY,
                                  [](ChnAlarmTypeQueryMsg& b) { return b.m_reply; }),
      Whole<VideoAlarmHostMsg>("CU_QueryVideoAlarmDevice", "CU_QueryVideoAlarmDevice", VPSDK_CMD_VIDEO_ALARM_HOST,
                               [](VideoAlarmHostMsg& b) { return b.m_reply; }),
      Whole<DefendCustomerInfoMsg>("CU_QueryDefendCustomer", "CU_QueryDefendCustomer",
                                   VPSDK_CMD_DEFEND_CUSTOMER_INFO, [](DefendCustomerInfoMsg& b) { return b.m_reply; }),
      Whole<OnlineCustomerInfoMsg>("CU_QueryOnlineCustomer", "CU_QueryOnlineCustomer",
                                   VPSDK_CMD_ONLINE_CUSTOMER_INFO, [](OnlineCustomerInfoMsg& b) { return b.m_reply; }),
      Whole<QueryTagMsg>("CU_P_OperateRecordTag (query)", "CU_P_OperateRecordTag", VPSDK_CMD_QUERY_TAG,
                         [](QueryTagMsg& b) { return b.m_reply; }),
      Whole<GetInterrogateLabelInfoMsg>("CU_GetInterrogateLabelInfo", "CU_GetInterrogateLabelInfo",
                                        VPSDK_CMD_GET_INTERROGATE_LABEL_INFO,
                                        [](GetInterrogateLabelInfoMsg& b) { return b.m_reply; }, true),
      Whole<GetSingleCaseInfoMsg>("CU_GetSingleCaseInfo", "CU_GetSingleCaseInfo", VPSDK_CMD_GET_SINGLE_CASE_INFO,
                                  [](GetSingleCaseInfoMsg& b) { return b.m_reply; }, true),
      Whole<GetOrgTreeMsg>("cuGetOrgTree", "cuGetOrgTree", VPSDK_CMD_GET_ORG_TREE,
                           [](GetOrgTreeMsg& b) { return BlockText(b.m_reply); }),
      Whole<GetAllDomainInfoMsg>("CUGetAllDomainInfo", "CUGetAllDomainInfo", VPSDK_CMD_GET_ALL_DOMAIN_INFO,
                                 [](GetAllDomainInfoMsg& b) { return BlockText(b.m_reply); }),
      Whole<GetNewsMsg>("CU_GetNews", "CU_GetNews", VPSDK_CMD_GET_NEWS,
                        [](GetNewsMsg& b) { return BlockText(b.m_reply); }),
      // The user's cameras and the texts of a span: their length is the
      // document's (an empty one lists none).
      Whole<GetUserCameraIdMsg>("CU_GetUserCameraId", "CU_GetUserCameraId", VPSDK_CMD_GET_USER_CAMERA_ID,
                                [](GetUserCameraIdMsg& b) {
                                  return BlockText(b.m_cameraIds) + (b.m_replyCount == b.m_cameraIds.length ? "" : "!");
                                },
                                true),
      Whole<GetMenuToolMsg>("CU_GetMenuTool", "CU_GetMenuTool", VPSDK_CMD_GET_MENU_TOOL,
                            [](GetMenuToolMsg& b) { return BlockText(b.m_reply1); }, true),
      Whole<GetHistoryOSDInfoMsg>("CU_Query_SMS", "CU_Query_SMS", VPSDK_CMD_GET_HISTORY_OSD_INFO,
                                  [](GetHistoryOSDInfoMsg& b) {
                                    return BlockText(b.m_records) + (b.m_count == b.m_records.length ? "" : "!");
                                  },
                                  true),
      // Linked resources: the reply's document replaces what was asked with.
      Whole<GetLinkResourceMsg>("linkedResource", "linkedResource", VPSDK_CMD_GET_LINK_RESOURCE,
                                [](GetLinkResourceMsg& b) {
                                  return BlockText(b.m_data) + (b.m_length == b.m_data.length ? "" : "!");
                                }),
      Whole<GetLinkChangeResourceMsg>(
          "linkedResource (a change)", "linkedResource", VPSDK_CMD_GET_LINK_CHANGE_RESOURCE,
          [](GetLinkChangeResourceMsg& b) { return BlockText(b.m_data) + (b.m_length == b.m_data.length ? "" : "!"); },
          false,
          [](GetLinkChangeResourceMsg& b) {
            b.m_data.Assign("<Change/>", 9);
            b.m_length = 9;
          }),
      // The user's stored files, each whole (an empty file is no answer).
      StoredFile<AskForLastGpsStatusMsg>("cuGetFile (last GPS states)", VPSDK_CMD_ASK_FOR_LAST_GPS_STATUS),
      StoredFile<AskForLastDevStatusMsg>("cuGetFile (last device states)", VPSDK_CMD_ASK_FOR_LAST_DEV_STATUS),
      StoredFile<AskForLastGasStatusMsg>("cuGetFile (last gas states)", VPSDK_CMD_ASK_FOR_LAST_GAS_STATUS),
      StoredFile<GetAllDevThirdStreamMsg>("cuGetFile (third streams)", VPSDK_CMD_GET_ALL_DEV_THIRD_STREAM),
      StoredFile<GetUserInfoListMsg>("cuGetFile (users)", VPSDK_CMD_GET_USER_INFO_LIST),
      StoredFile<GetClassChangeInfoMsg>("cuGetFile (class changes)", VPSDK_CMD_GET_CLASS_CHANGE_INFO),
      StoredFile<GetOSDTemplatMsg>("cuGetFile (text templates)", VPSDK_CMD_GET_OSD_TEMPLAT),
      StoredFile<AreaTimeRangeMsg>("cuGetFile (an area's time ranges)", VPSDK_CMD_AREA_TIME_RANGE,
                                   [](AreaTimeRangeMsg& b) { b.m_areaId = "a1"; }),
      Whole<GetDevInfoByRegDevIdMsg>("cuGetFile (a registered device)", "cuGetFile",
                                     VPSDK_CMD_GET_DEV_INFO_BY_REG_DEV_ID,
                                     [](GetDevInfoByRegDevIdMsg& b) { return std::string(b.m_reply.c_str()); }, false,
                                     [](GetDevInfoByRegDevIdMsg& b) { b.m_regId = "reg-1"; }),
  };
  // The disks' ratio is the total over the used (0 when nothing is used);
  // a document of no server of the type and code asked hands nothing.
  RowNamed(rows, "GetServerDesc (storage server)").handedOf = [](const Values& v) {
    if (Of(v, "type") != "5" || Of(v, "code") != "9") return std::string("0,0,0,0,0,0,0");
    const auto number = [&](const char* key) { return Has(v, key) ? std::stoll(Of(v, key)) : 0; };
    const int64_t used = number("Disk/diskUsed");
    const int64_t total = number("Disk/diskTotal");
    return S(number("status")) + "," + S(number("cpu")) + "," + S(number("Record/inputNum")) + "," +
           S(number("Record/storageNum")) + "," + S(used) + "," + S(total) + "," + S(used == 0 ? 0 : total / used);
  };
  // The command's entries: each parameter but the command's own texts.
  RowNamed(rows, "CU_CUToCU").handedOf = [](const Values& v) {
    std::string out = "Ring," + Of(v, "from") + "," + Of(v, "to");
    int count = 0;
    if (Has(v, "volume")) {
      out += "|volume=" + Of(v, "volume");
      ++count;
    }
    return out + "|" + S(count);
  };
  return rows;
}

}  // namespace VPSdk::server_test
