// The central server's reply classes of the message families with a reply
// step of their own (schemes, templates, alarm types, areas, stored files,
// server figures, the interrogation rooms, the JSON methods).
#include <map>

#include "platform/client/ads/tests/ReplyReadingTable.h"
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
  };
  return rows;
}

}  // namespace VPSdk::server_test
