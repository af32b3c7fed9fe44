// The reply classes the client reads from the device-management, alarm and
// power-environment servers.
#include "platform/client/ads/tests/ReplyReadingTable.h"

namespace VPSdk::server_test {

// ---- The device-management server ----------------------------------------------------

std::vector<ReplyClass> DeviceManagementRows() {
  // Both count rows share this reader, since their bodies use the same two field names. The
  // sequence is taken by its bits, so 4294967295 (2^32-1) is expected back as -1, which gives
  // "-1,3"; the total has no such rule, and the same number there makes the reply unreadable.
  const auto counts = [](auto& b) { return S(b.m_querySequence) + "," + S(b.m_totalCount); };
  // The order here must be the order of the elements in m_state. The reader of the burner row
  // walks that array from its start, so a name moved in this list, or one added without its place
  // in the expected text, no longer matches "1,2,3,...,13,".
  std::vector<std::string> burner = {"_burnerId", "_burnerState", "_romType", "_operateType", "_processState",
                                     "_startTime", "_elapseTime", "_totalSpace", "_remainSpace", "_burned",
                                     "_channelMask", "_emMode", "_emPack"};
  Values burnerValues;
  // Each field gets its own number, one above its index: _burnerId is 1, _romType is 3 and _emPack
  // is 13. Two fields swapped by the reading code therefore show in the expected text, which equal
  // values would hide.
  for (size_t i = 0; i < burner.size(); ++i) burnerValues.push_back(NeededNumber(burner[i], S(i + 1)));
  // A total no caller's count holds is no total (never a negative one).
  const std::vector<std::string> wideTotals = {"_querySequence=1&_totalCount=4294967295",
                                               "_querySequence=1&_totalCount=2147483648"};
  // A count names its data's length: data shorter than it is cut off; a
  // count no caller's length holds, or written as a negative, is no count.
  const Values countData = {NeededNumber("count", "5"), NeededText("data", "a&b=c")};
  const std::vector<std::string> badCounts = {"count=9&data=abc", "count=4294967295&data=", "count=-1&data=",
                                              "count=2147483648&data="};
  // The text is read up to its terminator while the length is printed as stored, so the two are
  // checked apart: the same five characters give "a&b=c,5" for the alarm replies and "a&b=c,6" for
  // the face ones. The & and = inside the data show that it is taken by its count, not split like
  // the form's other fields.
  const auto dataOf = [](const OwnedBuffer& data, int64_t length) { return std::string(data.c_str()) + "," + S(length); };
  // Fills the picture a request must carry, for any body with these two fields. The length is kept
  // by hand beside the buffer, so both must be changed together: "pic" is three bytes and its
  // terminator is not counted.
  const auto picture = [](auto& b) {
    b.m_picData.Assign("pic", 3);
    b.m_picDataLength = 3;
  };
  // The entries are filled by position: the name RowNamed looks up, the operation, the command,
  // the request, the shape and root, the values, the reader, the text it must give, then the
  // optional ones. To give a late entry, those before it must be written out, hence the "0,
  // nullptr" ahead of the unreadable bodies. The list is not const because rows are changed and
  // added below.
  std::vector<ReplyClass> rows = {
      {"CU_StartFindIvsfAlarm", "CU_StartFindIvsfAlarm", VPSDK_CMD_QUERY_IVSF_ALARM_COUNT,
       Routed<QueryIvsfAlarmCountMsg>(), Shape::kForm, "",
       {NeededBits("_querySequence", "4294967295"), NeededNumber("_totalCount", "3")},
       Handed<QueryIvsfAlarmCountMsg>(counts), "-1,3", 0, nullptr, wideTotals},
      {"CU_StartFindFace", "CU_StartFindFace", VPSDK_CMD_QUERY_FACE_COUNT, Routed<QueryFaceCountMsg>(),
       Shape::kForm, "", {NeededBits("_querySequence", "9"), NeededNumber("_totalCount", "0")},
       Handed<QueryFaceCountMsg>(counts), "9,0", 0, nullptr, wideTotals},
      // The search pages and pictures: a count and its data (the face
      // replies' stored length counts the terminator).
      {"CU_DoFindIvsfAlarm", "CU_DoFindIvsfAlarm", VPSDK_CMD_QUERY_IVSF_ALARM_DATA,
       Routed<QueryIvsfAlarmDataMsg>([](QueryIvsfAlarmDataMsg& b) { b.m_needCount = 3; }), Shape::kForm, "",
       countData, Handed<QueryIvsfAlarmDataMsg>([=](auto& b) { return dataOf(b.m_resultData, b.m_resultDataLength); }),
       "a&b=c,5", 0, nullptr, badCounts},
      {"CU_GetIvsfAlarmPic", "CU_GetIvsfAlarmPic", VPSDK_CMD_GET_IVSF_ALARM_PIC,
       Routed<GetIvsfAlarmPicMsg>([=](GetIvsfAlarmPicMsg& b) {
         BoundedCopy(b.m_deviceId, "dev1");
         // The capture by value in this lambda and in the face one copies the picture helper into
         // the row, which is needed because the row is returned and outlives this function's
         // locals.
         picture(b);
       }),
       Shape::kForm, "", countData,
       Handed<GetIvsfAlarmPicMsg>([=](auto& b) { return dataOf(b.m_resultData, b.m_resultDataLength); }), "a&b=c,5",
       0, nullptr, badCounts},
      {"CU_DoFindFace", "CU_DoFindFace", VPSDK_CMD_QUERY_FACE_DATA,
       Routed<QueryFaceDataMsg>([](QueryFaceDataMsg& b) {
         BoundedCopy(b.m_deviceId, "dev1");
         b.m_needCount = 3;
       }),
       Shape::kForm, "", countData,
       Handed<QueryFaceDataMsg>([=](auto& b) { return dataOf(b.m_resultData, b.m_resultDataLength); }), "a&b=c,6", 0,
       nullptr, badCounts},
      {"CU_DetectFace", "CU_DetectFace", VPSDK_CMD_EXTRACT_FACE_PIC,
       Routed<ExtractFacePicMsg>([=](ExtractFacePicMsg& b) {
         picture(b);
         // The size is only part of the request and need not fit the three bytes of "pic"; the
         // text expected from this row is made of the reply's data and length alone.
         b.m_picWidth = 640;
         b.m_picHeight = 480;
       }),
       Shape::kForm, "", countData,
       Handed<ExtractFacePicMsg>([=](auto& b) { return dataOf(b.m_resultData, b.m_resultDataLength); }), "a&b=c,6",
       0, nullptr, badCounts},
      // The device's option replies that fill the request: each parameter
      // the caller must have is needed (the alarm slots, the encoder and
      // recording states and the serial number of the information reply
      // may be left out: a device without a serial number sends none).
      {"cuOption DeviceStatusInfo", "cuOption", VPSDK_CMD_GET_DEVICE_STATUS_INFO,
       Routed<GetDeviceStatusInfoExMsg>([](GetDeviceStatusInfoExMsg& b) { BoundedCopy(b.m_deviceId, "dev1"); }),
       Shape::kOption, "DeviceStatusInfo",
       {NeededText("AlarmNum", "2"), NeededText("Record", "1"), NeededText("Status", "0"), NeededText("DevId", "dev1"),
        NeededText("Online", "1"), NeededText("DeviceTime", "t9"), Text("AlarmId1", "a1"), Text("Encode", "ON")},
       Handed<GetDeviceStatusInfoExMsg>([](GetDeviceStatusInfoExMsg& b) {
         const auto& r = b.m_status;
         // Starting from a std::string makes every + a joining of strings. AlarmId1 is shown
         // although a device may leave it out, so an optional value is checked along with three
         // needed ones.
         return std::string(r.alarmNum) + "," + r.devId + "," + r.deviceTime + "," + r.alarmId1;
       }),
       "2,dev1,t9,a1"},
      {"cuOption DeviceInfo", "cuOption", VPSDK_CMD_GET_DEVICE_INFO,
       Routed<GetDeviceInfoExMsg>([](GetDeviceInfoExMsg& b) { BoundedCopy(b.m_deviceId, "dev1"); }),
       Shape::kOption, "DeviceInfo",
       {Text("SN", "s1"), NeededText("DevId", "dev1"), NeededText("DevType", "IPC"), NeededText("Manu", "ACME"),
        NeededText("Model", "C1"), NeededText("Firmware", "1.0"), NeededText("MaxCamera", "1"),
        NeededText("MaxAlarm", "1"), NeededText("DiskNum", "1"), NeededText("DiskTotal", "9"),
        NeededText("DiskUsed", "1"), NeededText("DiskRemained", "8"), Text("Record", "ON")},
       Handed<GetDeviceInfoExMsg>([](GetDeviceInfoExMsg& b) {
         // The text takes the first and last values, SN and Record, which may both be absent, and
         // two needed ones between them. The order is that of the expected "s1,ACME,8,ON", so a
         // field added here must be added there too.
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
       Shape::kXml, "body", {NeededNumber("count", "42"), NeededBits("querySession", "5")},
       Handed<QueryPersonCountMsg>([](QueryPersonCountMsg& b) { return S(b.m_count) + "," + S(b.m_querySession); }),
       "42,5"},
      {"getFocuseControlValue", "getFocuseControlValue", VPSDK_CMD_QUERY_FOCUS_CONTROL_STATUE,
       Routed<QueryFocusControlStatue>(), Shape::kXml, "body",
       {Text("id", "dev1"), NeededFraction("zoom", "1.500000"), NeededFraction("focus", "0.250000"),
        NeededNumber("channelno", "2"), NeededNumber("statue", "1")},
       Handed<QueryFocusControlStatue>([](QueryFocusControlStatue& b) {
         // The fractions are compared as whole thousandths, which keeps the printed form of a
         // floating number out of the expected text: 1.5 gives 1500 and 0.25 gives 250. The cast
         // cuts off and does not round, so use values with an exact binary form here; another one
         // could come out one lower.
         return S(static_cast<int64_t>(b.m_zoom * 1000)) + "," + S(static_cast<int64_t>(b.m_focus * 1000)) + "," +
                S(b.m_focusState);
       }),
       "1500,250,1"},
      {"CU_GetDevBurnerCDState", "CU_GetDevBurnerCDState", VPSDK_CMD_GET_DEV_BURNER_CD_STATE,
       Routed<GetDevBurnerCDStateMsg>(), Shape::kXml, "body", burnerValues,
       Handed<GetDevBurnerCDStateMsg>([](GetDevBurnerCDStateMsg& b) {
         std::string out;
         // The comma follows each number, the last one too, so the expected text ends in a comma.
         // The whole array is printed, so its length is checked as well as its values.
         for (uint32_t v : b.m_state) out += S(v) + ",";
         return out;
       }),
       "1,2,3,4,5,6,7,8,9,10,11,12,13,"},
      {"cuOption PTZLocationInfo", "cuOption", VPSDK_CMD_QUERY_PTZ_SIT_INFO, Routed<QueryPtzSitInfoMsg>(),
       Shape::kOption, "PTZLocationInfo",
       {NeededNumber("X", "120"), NeededNumber("Y", "-35"), NeededNumber("PTZZoom", "4")},
       Handed<QueryPtzSitInfoMsg>([](QueryPtzSitInfoMsg& b) {
         // Y is sent as -35 so that a position read without its sign would show.
         return S(b.m_locationX) + "," + S(b.m_locationY) + "," + S(b.m_locationZoom);
       }),
       "120,-35,4"},
      // The alarm inputs' states, one per input of the device (two in the tree).
      {"cuOption SetDevAlarmInStatus", "cuOption", VPSDK_CMD_ALARM_IN_ENABLE,
       Routed<AlarmInEnableMsg>([](AlarmInEnableMsg& b) { b.m_enable = 1; }), Shape::kOption, "SetDevAlarmInStatus",
       {NeededText("Channel0", "1"), NeededText("Channel1", "0")},
       Handed<AlarmInEnableMsg>([](AlarmInEnableMsg& b) { return std::string(b.m_alarmInStatus.c_str()); }), "1,0", 0,
       nullptr, {"<Other><Channel0>1</Channel0><Channel1>0</Channel1></Other>"}},
      {"cuOption ChnViewInfoResponse", "cuOption", VPSDK_CMD_QUERY_CHANNEL_VIEW_INFO,
       Routed<QueryChannelViewInfoMsg>(), Shape::kOption, "ChnViewInfoResponse",
       {NeededNumber("Distance", "30"), NeededNumber("ViewAngle", "-45"), NeededNumber("ViewAzimuth", "270")},
       Handed<QueryChannelViewInfoMsg>([](QueryChannelViewInfoMsg& b) {
         return S(b.m_distance) + "," + S(b.m_viewAngle) + "," + S(b.m_viewAzimuth);
       }),
       "30,-45,270", 0, nullptr, {"<Other><Distance>30</Distance></Other>"}},
      {"cuOption QueryClusterState", "cuOption", VPSDK_CMD_QUERY_DEVICE_CLUSTER_STATUS,
       Routed<QueryDeviceClusterStatusMsg>(), Shape::kOption, "QueryClusterState", {NeededNumber("State", "2")},
       Handed<QueryDeviceClusterStatusMsg>([](QueryDeviceClusterStatusMsg& b) { return S(b.m_clusterState); }),
       "2"},
      {"generalJsonForDMS (a combined screen)", "generalJsonForDMS", VPSDK_CMD_GET_COMBINED_SCREEN,
       Routed<GetCombinedScreenMsg>([](GetCombinedScreenMsg& b) { b.m_chId = 6; }), Shape::kJson, "",
       {NeededNumber("chId", "6"), NeededNumber("compmode", "4"), Number("screen", "3")},
       Handed<GetCombinedScreenMsg>([](GetCombinedScreenMsg& b) {
         std::string out = S(b.m_chId) + "," + S(b.m_value);
         // Each screen brings its own leading comma, so a reply with an empty list gives "6,4" and
         // one with screen 3 gives "6,4,3". The handedOf function set below must build its text
         // the same way.
         for (int32_t s : b.m_screens) out += "," + S(s);
         return out;
       }),
       "6,4,3", 0,
       [](const Values& v) {
         // A value left out removes its member but keeps the object around it, so a reply without
         // chId still has an empty "common" and differs from a full one in that member alone.
         const std::string common = Has(v, "chId") ? "{\"chId\": " + Of(v, "chId") + "}" : "{}";
         std::string response = "{";
         // The comma goes in with compmode and compdetail is written in either case, so the
         // document stays well-formed JSON with or without the mode: {"compmode": 4, "compdetail":
         // [3]} or {"compdetail": [3]}.
         if (Has(v, "compmode")) response += "\"compmode\": " + Of(v, "compmode") + ", ";
         response += "\"compdetail\": [" + Of(v, "screen") + "]}";
         return "{\"_head\": {\"cmd\": \"P_GetCombinedChnl\"}, \"common\": " + common + ", \"response\": " + response +
                "}";
       }},
  };
  // The combined screen: its channel, its mode and each screen listed.
  RowNamed(rows, "generalJsonForDMS (a combined screen)").handedOf = [](const Values& v) {
    // Works out the expected text from the values a body was built with, where the row's fixed
    // "6,4,3" covers just one set of them. The screen is the one value here that may be absent,
    // and its comma goes with it.
    return Of(v, "chId") + "," + Of(v, "compmode") + (Has(v, "screen") ? "," + Of(v, "screen") : std::string());
  };
  // A number from 2^63 to 2^64-1 is past the caller's field, never the
  // negative number its low bits make (2^64-1 is no -1), as a JSON number or
  // a string holding one.
  const auto screen = [](const std::string& mode, const std::string& detail) {
    // The mode and the screens are put in as raw JSON, so a caller chooses between a number and a
    // quoted string by passing the quotes itself. The channel stays a good 6, which leaves the
    // tested member as the only reason not to read.
    return "{\"_head\": {\"cmd\": \"P_GetCombinedChnl\"}, \"common\": {\"chId\": 6}, \"response\": {\"compmode\": " +
           mode + ", \"compdetail\": [" + detail + "]}}";
  };
  // The last number is 2^64 - 2^31: its low 32 bits alone would make -2147483648, which fits a
  // 32-bit screen and would look like a real value. Each body pairs one such number with a good 4
  // or 3, so the mode and the screens are tested apart.
  RowNamed(rows, "generalJsonForDMS (a combined screen)").alsoUnreadable = {
      screen("18446744073709551615", "3"), screen("\"18446744073709551615\"", "3"),
      screen("4", "18446744073709551615"), screen("4", "\"18446744071562067968\"")};
  // The document rows go in after the edits by name above. Adding to the vector may move its
  // storage, so no reference to a row may be kept across this loop.
  for (ReplyClass& row : DeviceManagementDocumentRows()) rows.push_back(std::move(row));
  return rows;
}

// ---- The alarm server ------------------------------------------------------------------

std::vector<ReplyClass> AlarmRows() {
  // The request's time span, with its begin before its end. The reply carries a count and no
  // times, so neither number appears in the expected "17".
  const auto today = Fill<TodayVideoAlarmMsg>([](TodayVideoAlarmMsg& b) {
    b.m_record.beginTime = 7;
    b.m_record.endTime = 99;
  });
  // The unreadable bodies spoil one number at a time. For the doors, the first has too large a
  // count in with a good 5 out, and the second a good 12 in with 2147483648 out, one more than a
  // signed 32-bit number holds. This way a limit dropped from either field is noticed.
  std::vector<ReplyClass> rows = {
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
         // A plan's count travels in the attribute called name, so <plan name="3"/> is where the 3
         // of "42,3" comes from. Without the value the whole element is left out, and the result
         // still reads, as the plan is not a needed value.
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
  // The table is complete only with these rows, which are made elsewhere and moved in one by one;
  // the list they come from is a temporary that lasts until the loop ends.
  for (ReplyClass& row : AlarmByteRows()) rows.push_back(std::move(row));
  return rows;
}

// ---- The power-environment server ------------------------------------------------------

namespace {

// An environment query's reply: the large body's Params document with one
// entry, whose data is used for DataLen characters (Data shorter than its
// DataLen does not read).
std::string EnvBody(const Values& v) {
  std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Params><EnvList><EnvInfo>";
  // The elements come in the order of the values, and the text goes in unescaped, so test data
  // must not hold < or &. Only the key and the text of a value are used; whether it is needed
  // plays no part in the body.
  for (const Value& x : v) document += "<" + x.key + ">" + x.text + "</" + x.key + ">";
  document += "</EnvInfo></EnvList></Params>\n";
  // The length counts the whole document with its last newline, so it must be taken after the
  // final append. The second pair, a size of 0 with empty data, agrees with itself in the same
  // way.
  return "paramsLen=" + S(static_cast<int64_t>(document.size())) + "&paramsData=" + document + "&size=0&data=";
}

// The values of an entry whose DataLen fits its data, as the length is taken from the text itself:
// "zones^8" gives 7 and "lock^closed" gives 11. Bodies where the two differ on purpose are built
// by EnvBodies.
Values EnvValues(const std::string& data) {
  return {NeededNumber("DataType", "1"), NeededNumber("DataLen", S(static_cast<int64_t>(data.size()))),
          NeededText("Data", data)};
}

// The entry's own bodies: its data shorter than its DataLen, and what is added.
std::vector<std::string> EnvBodies(const std::vector<std::pair<std::string, int64_t>>& entries) {
  std::vector<std::string> out;
  for (const auto& [data, length] : entries) {
    // The length is given apart from the data so that it can be wrong: "lock^closed" has 11
    // characters and is sent with 12, one too many to read. An entry can also be bad with a right
    // length, as "Gate^3^x^1^0" is with its 12.
    out.push_back(EnvBody({Number("DataType", "1"), Number("DataLen", S(length)), Text("Data", data)}));
  }
  return out;
}
// An entry's own body that reads, with what the caller is handed.
AlsoReads EnvReads(const std::string& data, int64_t length, std::string handed) {
  // One entry goes in, so the list has exactly one body and front() has something to return. A
  // DataLen below the data's size is readable and cuts it: "zones^8" with 5 hands over "zones\n",
  // and with 0 an empty text.
  return {EnvBodies({{data, length}}).front(), std::move(handed)};
}

// Makes the request of an environment query, for any body with an m_channelId. Nothing in the call
// lets the compiler work out the body type, so each row must name it, and it must be the type its
// Handed reader takes.
template <class Body>
std::function<void(VPSDKCBMessage&)> ToHost() {
  return Fill<Body>([](Body& b) { BoundedCopy(b.m_channelId, "host1"); });
}

}  // namespace

std::vector<ReplyClass> PowerEnvironmentRows() {
  // The environment rows share one operation and one body builder and differ in command, body type
  // and data. The text queries end each line with a newline the data does not have, so "zones^8"
  // is expected as "zones^8\n".
  const std::vector<ReplyClass> rows = {
      // The environment lists: an alarm host's abilities and a door's
      // information as text lines, the defence zones as records of five
      // needed fields.
      {"cuEnvQuery (an alarm host's abilities)", "cuEnvQuery", VPSDK_CMD_QUERY_A_HOST_ABILITY,
       ToHost<QueryAHostAbilityMsg>(), Shape::kXml, "", EnvValues("zones^8"),
       Handed<QueryAHostAbilityMsg>([](QueryAHostAbilityMsg& b) { return b.m_result; }), "zones^8\n", 0, EnvBody,
       EnvBodies({{"zones^8", 99}}), false, std::nullopt,
       {EnvReads("zones^8", 5, "zones\n"), EnvReads("zones^8", 0, "")}},
      {"cuEnvQuery (a door's information)", "cuEnvQuery", VPSDK_CMD_QUERY_DOOR_INFO, ToHost<QueryDoorInfoMsg>(),
       Shape::kXml, "", EnvValues("lock^closed"),
       Handed<QueryDoorInfoMsg>([](QueryDoorInfoMsg& b) { return b.m_result; }), "lock^closed\n", 0, EnvBody,
       EnvBodies({{"lock^closed", 12}})},
      {"cuEnvQuery (the defence zones)", "cuEnvQuery", VPSDK_CMD_QUERY_DEF_INFO, ToHost<QueryDefInfoMsg>(),
       Shape::kXml, "", EnvValues("Gate^3^-4^1^255"),
       Handed<QueryDefInfoMsg>([](QueryDefInfoMsg& b) {
         std::string out;
         for (const DefenceRecord& z : b.m_defences) {
           // "Gate^3^-4^1^255" becomes "Gate:3,-4,1,255;", with the semicolon keeping several
           // zones apart. The second number may be negative, while 255 is the highest last flag
           // taken: the same kind of record with 256 is listed as unreadable, as is one with only
           // four fields.
           out += std::string(z.name) + ":" + S(z.values[0]) + "," + S(z.values[1]) + "," + S(z.flags[0]) + "," +
                  S(z.flags[1]) + ";";
         }
         return out;
       }),
       "Gate:3,-4,1,255;", 0, EnvBody,
       EnvBodies({{"Gate^3^-4^1^255", 16}, {"Gate^3^-4^1", 11}, {"Gate^3^x^1^0", 12}, {"Gate^3^4^1^256", 14}})},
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
         // The text holds the needed result and three values that may be absent. The -1 shows that
         // var keeps its sign; the channel and the time are sent in the reply but are not part of
         // this text.
         return S(b.m_res) + "," + S(b.m_devType) + "," + S(b.m_var) + "," + b.m_des;
       }),
       "0,3,-1,ok"},
  };
  return rows;
}

}  // namespace VPSdk::server_test
