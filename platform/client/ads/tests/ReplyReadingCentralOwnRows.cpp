// The central-management server's replies to the module's own requests and
// the data table's: the streams' and playbacks' starts beside the rows of
// their first forms, the stored files and data, the rights, the general JSON
// documents, the clock's exchange and the TV walls' tasks.
#include "platform/client/ads/tests/ReplyReadingTable.h"
#include "platform/client/cms/CMSDataRequests.h"
#include "platform/client/cms/CMSLogin.h"
#include "platform/client/cms/CMSTreeLoader.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"

namespace VPSdk::server_test {

namespace {

constexpr const char* kCamera = "dev1$1$0$1";

// A stream's start: every parameter of the reply is needed.
Values StreamValues() {
  return {NeededNumber("port", "554"),          NeededNumber("type", "0"),
          NeededNumber("rate", "0"),            NeededNumber("stum", "0"),
          NeededNumber("protocol", "1"),        NeededNumber("stumport", "0"),
          NeededBits("session", "7001"),      NeededBits("token", "42"),
          NeededText("ip", "10.0.0.2"),         NeededText("url", "rtsp://10.0.0.2:554/live/1"),
          NeededNumber("model", "3"),           NeededNumber("manufacturer", "1"),
          NeededText("username", ""),           NeededText("password", "")};
}

// A stream's URL: the token is handed in the address's text, the number as
// the platform wrote it.
Values StreamUrlValues() {
  Values values = StreamValues();
  for (Value& v : values) {
    if (v.key == "token") v = NeededNumber("token", v.text);
  }
  return values;
}

// A playback's start: its URL, session, protocol and token are needed.
Values PlaybackValues() {
  return {NeededText("url", "rtsp://10.0.0.2:554/playback/1"), NeededBits("session", "7003"),
          NeededNumber("prot", "1"), NeededBits("token", "4243")};
}

template <class Body>
std::string PlaybackHanded(Body& b) {
  return std::string(b.m_urlList) + "," + S(b.m_sessionForCMS) + "," + S(b.m_token);
}

// A stored file's text as the caller is handed it (its closing zero counted).
std::string FileText(const OwnedBuffer& file) {
  return file.data && file.length > 0 ? std::string(file.data.get(), static_cast<size_t>(file.length - 1)) : "";
}

// One plain (240-byte) record-file entry as the platform writes it,
// little-endian: source, type, span, file name, length, storage id, disk,
// handle and its number's text.
std::string RecordEntry() {
  std::string r(240, '\0');
  const auto put = [&r](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) r[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  const auto text = [&r](size_t at, const std::string& t) { r.replace(at, t.size(), t); };
  r[0] = 3;
  put(4, 1);
  put(12, 1700000000);
  put(16, 1700000060);
  text(20, "rec0001.vsav");
  put(84, 4096);
  put(96, 7);
  text(100, "disk-1");
  put(164, 101);
  text(236, "1");
  return r;
}

// One preset of the plain preset list: its number, a text of three bytes and
// its name in 32.
std::string PresetEntry(uint8_t code, const std::string& name) {
  std::string r(36, '\0');
  r[0] = static_cast<char>(code);
  r.replace(4, name.size(), name);
  return r;
}

// A name pair of the information records: two texts of 128 bytes.
std::string NamePair(const std::string& first, const std::string& second) {
  std::string r(256, '\0');
  r.replace(0, first.size(), first);
  r.replace(128, second.size(), second);
  return r;
}

template <class Body>
std::string RecordsHanded(Body& b) {
  std::string out = S(b.m_recordCount);
  for (const RecordFileInfo& r : b.m_records) {
    out += "|" + std::string(r.fileName) + ":" + S(r.beginTime) + ":" + S(r.ssId) + ":" + r.diskId + ":" + S(r.handle);
  }
  return out;
}

template <class Body>
std::function<void(VPSDKCBMessage&)> OnCamera(std::function<void(Body&)> more = [](Body&) {}) {
  return Fill<Body>([more](Body& b) {
    BoundedCopy(b.m_cameraId, kCamera);
    more(b);
  });
}

// The tree loads: the body is the tree's XML, an empty one an answer (the
// platform has nothing newer than the time asked), one that does not load
// answered 6, the code the tree's reader gives a failed load. The group and
// the organisation's reload clear the main tree first: each on a stage of
// its own. The pictures' query hears its list as a notice.
std::vector<ReplyClass> TreeRows() {
  const std::vector<TreeDevice> devices = {{"dev1", 1, 1, 2}};
  const auto tree = [](std::string name, std::string operation, int32_t type, std::function<void(VPSDKCBMessage&)> fill,
                       std::string xml, bool ownStage) {
    ReplyClass row{std::move(name), std::move(operation), type, std::move(fill), Shape::kRaw, "",
                   {Text("", std::move(xml))}};
    row.emptyReads = true;
    row.unreadAnswer = CMSTreeLoader::kTreeLoadFailed;
    row.ownStage = ownStage;
    return row;
  };
  std::vector<ReplyClass> rows = {
      tree("cuGetOrgTree (a list's tree)", "cuGetOrgTree", VPSDK_CMD_GET_DEVICE_LIST,
           Fill<GetDeviceListMsg>([](GetDeviceListMsg& b) {
             b.m_subType = -1;
             BoundedCopy(b.m_coding, "001");
           }),
           OrgTreeXml(devices), false),
      tree("cuGetDevTree (devices' details)", "cuGetDevTree", VPSDK_CMD_GET_DEVICES_INFO,
           Fill<GetDevicesInfoMsg>([](GetDevicesInfoMsg& b) {
             b.m_deviceIds = {"dev1"};
             b.m_count = 1;
           }),
           DeviceTreeXml(devices), false),
      tree("cuGetOrgTree (the group)", "cuGetOrgTree", VPSDK_CMD_GET_GROUP,
           Fill<GetGroupMsg>([](GetGroupMsg& b) {
             b.m_subType = -1;
             BoundedCopy(b.m_coding, "001");
           }),
           OrgTreeXml(devices), true),
      tree("cuGetOrgTree (the organisation reloaded)", "cuGetOrgTree", VPSDK_CMD_ORG_CHANGE,
           Fill<OrgChangeMsg>([](OrgChangeMsg& b) { b.m_changeType = kOrgReloadAll; }), OrgTreeXml(devices), true),
  };
  rows[2].handed = Handed<GetGroupMsg>([](GetGroupMsg& b) { return S(b.m_loaded); });
  rows[2].expected = "1";
  // The pictures of a channel: the document names its method; without its
  // list it lists none.
  ReplyClass pictures{"generalJsonTransport (the FTP pictures)", "generalJsonTransport", VPSDK_CMD_QUERY_REQU_FTP_PIC,
                      Fill<QueryRequFtpPicMsg>([](QueryRequFtpPicMsg& b) {
                        BoundedCopy(b.m_channelIds[0], "dev1$1$0$1");
                        b.m_count = 1;
                        b.m_beginTime = 1700000000;
                        b.m_endTime = 1700000600;
                      }),
                      Shape::kJson, "",
                      {NeededText("method", std::string("\"") + CMSDataRequests::kFtpPictureReply + "\""),
                       Text("params", R"({"DevInfoList": [{"DeviceID": "dev1", "ChannelNo": "1", )"
                                      R"("CapTime": "2023-11-14 22:13:20", "PicPath": "/p/1.jpg"}]})")}};
  // A document that reads but is no object is no list either.
  pictures.alsoUnreadable = {
      std::string(R"({"method": "userCMS.QueryPicResponse", "params": {"DevInfoList": {"DeviceID": "dev1"}}})"),
      std::string(R"({"method": "userCMS.QueryPicResponse", "params": {"DevInfoList": [{"ChannelNo": "x"}]}})"),
      "[1]", "\"pictures\""};
  pictures.notice = VPSDK_CMD_QUERY_RESP_FTP_PIC;
  rows.push_back(std::move(pictures));
  return rows;
}

// The login's steps, each on a fresh stage that has not logged in. The
// first step reads the challenge (status 443): its nonce is needed, an
// empty realm signs with "duv"; its digest step then goes to the stand-in,
// and the login is told as a notice of the digest step's type. A second
// step's acceptance hands the caller the session's values.
std::vector<ReplyClass> LoginRows() {
  // The user's id goes into every later request as it came; the level, the
  // leader flag and the alarm time-out are values the platform writes signed.
  const Values accepted = {Bits("id", "12"),          Number("expires", "60"),     Number("level", "3"),
                           Text("_coding", "001"),    Text("_codeName", "root"),   Number("isLeader", "1"),
                           Number("needAlarmType", "1"), Number("alarmTimeout", "30")};
  const auto handed = Handed<LoginMsg>([](LoginMsg& b) {
    return S(b.m_userId) + "," + S(b.m_level) + "," + b.m_coding + "," + b.m_codeName + "," + S(b.m_isLeader) + "," +
           S(b.m_alarmTimeout);
  });
  const auto step = [&](std::string name, int32_t type) {
    ReplyClass row{std::move(name), "cuLogin", type, [](VPSDKCBMessage&) {}, Shape::kXml, "body", accepted,
                   handed, "12,3,001,root,1,30"};
    row.ownStage = true;
    row.signedOut = true;
    // Each value the acceptance leaves out is its default: an empty
    // acceptance is one that names none.
    row.emptyReads = true;
    return row;
  };
  std::vector<ReplyClass> rows = {step("cuLogin (the plain step)", VPSDK_CMD_LOGIN_PLAIN),
                                  step("cuLogin (the digest step)", VPSDK_CMD_LOGIN_ENCRYPTED)};
  ReplyClass challenge{"cuLogin (the first step's challenge)", "cuLogin", VPSDK_CMD_LOGIN, [](VPSDKCBMessage&) {},
                       Shape::kXml, "body", {Text("realm", ""), NeededText("nonce", kLoginNonce)}};
  challenge.ownStage = true;
  challenge.signedOut = true;
  challenge.goodStatus = kStatusChallenge;
  challenge.notice = VPSDK_CMD_LOGIN_ENCRYPTED;
  rows.push_back(std::move(challenge));
  // An empty acceptance names no value: each is its default.
  for (ReplyClass& row : rows) {
    if (row.handed) row.emptyHanded = "0,0,,,0,0";
  }
  return rows;
}

}  // namespace

std::vector<ReplyClass> CentralOwnRows() {
  const auto playbackSpan = [](auto& b) {
    b.m_beginTime = 1700000000;
    b.m_endTime = 1700000600;
  };
  const auto recordFile = [](StartPbByFileMsg& b) { BoundedCopy(b.m_fileName, "rec-1.mp4"); };
  std::vector<ReplyClass> rows = {
      // The stream requests the video request's reply answers.
      {"cuRequestVideo (the Ex form)", "cuRequestVideo", VPSDK_CMD_OPEN_VIDEO_EX, OnCamera<OpenVideoExMsgEx>(),
       Shape::kXml, "body", StreamValues(),
       Handed<OpenVideoExMsgEx>([](OpenVideoExMsgEx& b) {
         return b.m_rtspUrl + "," + S(b.m_sessionForCMS) + "," + S(b.m_token);
       }),
       "rtsp://10.0.0.2:554/live/1,7001,42"},
      {"cuRequestVideo (a stream's URL)", "cuRequestVideo", VPSDK_CMD_GET_STREAM_URL, OnCamera<GetStreamUrlMsg>(),
       Shape::kXml, "body", StreamUrlValues(),
       Handed<GetStreamUrlMsg>([](GetStreamUrlMsg& b) { return std::string(b.m_url) + "," + S(b.m_sessionForCMS); }),
       "rtsp://10.0.0.2:554/live/1?token=42,7001"},
      // The playbacks by file and their Ex forms, and the time playback's.
      {"cuStartPlayBack", "cuStartPlayBack", VPSDK_CMD_START_PB_BY_FILE,
       OnCamera<StartPbByFileExMsg>([recordFile](StartPbByFileExMsg& b) { recordFile(b); }), Shape::kXml, "body",
       PlaybackValues(), Handed<StartPbByFileExMsg>(PlaybackHanded<StartPbByFileExMsg>),
       "rtsp://10.0.0.2:554/playback/1,7003,4243"},
      {"cuStartPlayBack (the Ex form)", "cuStartPlayBack", VPSDK_CMD_START_PB_BY_FILE_EX,
       OnCamera<StartPbByFileExMsgEx>([recordFile](StartPbByFileExMsgEx& b) { recordFile(b); }), Shape::kXml, "body",
       PlaybackValues(), Handed<StartPbByFileExMsgEx>(PlaybackHanded<StartPbByFileExMsgEx>),
       "rtsp://10.0.0.2:554/playback/1,7003,4243"},
      {"cuStartTimePlayback (the Ex form)", "cuStartTimePlayback", VPSDK_CMD_START_PB_BY_TIME_EX,
       OnCamera<StartPbByTimeExMsgEx>(playbackSpan), Shape::kXml, "body", PlaybackValues(),
       Handed<StartPbByTimeExMsgEx>(PlaybackHanded<StartPbByTimeExMsgEx>), "rtsp://10.0.0.2:554/playback/1,7003,4243"},
      {"cuStartTimePlayback (a playback's URL)", "cuStartTimePlayback", VPSDK_CMD_GET_PB_BY_TIME_URL,
       OnCamera<GetPbByTimeUrlMsg>(playbackSpan), Shape::kXml, "body", PlaybackValues(),
       Handed<GetPbByTimeUrlMsg>([](GetPbByTimeUrlMsg& b) {
         return std::string(b.m_url) + "," + S(b.m_sessionForCMS) + "," + S(b.m_token);
       }),
       "rtsp://10.0.0.2:554/playback/1,7003,4243"},
      // The record lists: whole entries back to back (none: an empty list);
      // a body that ends inside an entry was cut and does not read.
      {"cuQueryRecord", "cuQueryRecord", VPSDK_CMD_QUERY_RECORD, OnCamera<QueryRecordMsg>(playbackSpan), Shape::kRaw,
       "", {Text("", RecordEntry())}, Handed<QueryRecordMsg>(RecordsHanded<QueryRecordMsg>),
       "1|rec0001.vsav:1700000000:7:disk-1:101", 0, nullptr,
       {RecordEntry() + "\x01\x02\x03\x04\x05", RecordEntry().substr(0, 239)}, true},
      {"queryRecordByAlarmInfo", "queryRecordByAlarmInfo", VPSDK_CMD_QUERY_ALARM_RECORD,
       Fill<QueryAlarmRecordMsg>([](QueryAlarmRecordMsg& b) { BoundedCopy(b.m_alarmId, "alarm-1"); }), Shape::kRaw,
       "", {Text("", RecordEntry())}, Handed<QueryAlarmRecordMsg>(RecordsHanded<QueryAlarmRecordMsg>),
       "1|rec0001.vsav:1700000000:7:disk-1:101", 0, nullptr,
       {RecordEntry() + "\x01\x02\x03\x04\x05", RecordEntry().substr(0, 239)}, true},
      // The plain preset list: whole entries (none: no presets).
      {"cuQueryPoint", "cuQueryPoint", VPSDK_CMD_PTZ_POINT_QUERY,
       Fill<PtzPointQueryMsg>([](PtzPointQueryMsg& b) { BoundedCopy(b.m_channelId, kCamera); }), Shape::kRaw, "",
       {Text("", PresetEntry(4, "gate"))},
       Handed<PtzPointQueryMsg>([](PtzPointQueryMsg& b) {
         std::string out = S(b.m_pointCount);
         for (int i = 0; i < b.m_pointCount; ++i) out += "|" + S(b.m_points[i].point) + ":" + b.m_points[i].name;
         return out;
       }),
       "1|4:gate", 0, nullptr, {PresetEntry(4, "gate") + "xxxx", PresetEntry(4, "gate").substr(0, 35)}, true},
      // A server list of a kind (the device servers'): each server's id and
      // addresses needed, a port that is no number unreadable; no list of
      // the kind is an empty one.
      {"cuGetServerList", "cuGetServerList", VPSDK_CMD_GET_SERVER_LIST,
       Fill<GetServerListMsg>([](GetServerListMsg& b) { b.m_serverType = 4; }), Shape::kXml, "",
       {NeededText("Id", "srv9"), NeededText("TcpListenInfo", "10.0.0.9:9000|10.0.0.8:9001/x"),
        Text("OrgCode", "0001")},
       Handed<GetServerListMsg>([](GetServerListMsg& b) {
         std::string out;
         for (const auto& [id, addresses] : b.m_addresses) {
           out += id;
           for (const ServerAddress& a : addresses) out += ":" + std::string(a.addr) + "/" + S(a.port);
           out += "@" + (b.m_orgs.count(id) ? b.m_orgs.at(id) : std::string());
         }
         return out;
       }),
       "srv9:10.0.0.9/9000:10.0.0.8/9001@0001", 0, AttributesBetween("<DMSList><DMS", "/></DMSList>"),
       {"<DMSList><DMS Id=\"srv9\" TcpListenInfo=\"10.0.0.9:abc\"/></DMSList>",
        "<DMSList><DMS Id=\"srv9\" TcpListenInfo=\"10.0.0.9:90abc\"/></DMSList>"},
       true, std::nullopt, {{"<PESList><PES Id=\"p\" TcpListenInfo=\"10.0.0.7:1\"/></PESList>", ""}}},
      // The e-map server: its addresses tried in turn (none answers here:
      // the platform's own address with the reply's port).
      {"getEmapInfo", "getEmapInfo", VPSDK_CMD_GET_CONFIG_INFO, [](VPSDKCBMessage&) {}, Shape::kXml, "body",
       {Text("ip", "127.0.0.1"), Text("addr", "127.0.0.1:1"), Number("port", "8089")},
       Handed<GetConfigInfoMsg>([](GetConfigInfoMsg& b) { return S(b.m_port); }), "8089", 0, nullptr,
       {"<body><addr>127.0.0.1:x</addr><port>80</port></body>"}},
      // The information records of a kind (name pairs, 256 bytes each);
      // a body that ends inside a record does not read.
      {"VSSTCUQueryInformation", "VSSTCUQueryInformation", VPSDK_CMD_GET_GROUP_BY_TYPE,
       Fill<GetGroupByTypeMsg>([](GetGroupByTypeMsg& b) {
         BoundedCopy(b.m_coding, "0001");
         b.m_type = 7;
       }),
       Shape::kRaw, "", {Text("", NamePair("north", "south"))},
       Handed<GetGroupByTypeMsg>([](GetGroupByTypeMsg& b) {
         return S(b.m_replyCount) + "," + S(b.m_reply2.size()) + "," +
                (b.m_reply2.empty() ? std::string() : std::string(b.m_reply2[0].c_str()));
       }),
       "1,1,north", 0, nullptr, {NamePair("north", "south") + "x", NamePair("north", "south").substr(0, 255)},
       true},
      // The menu rights: each "type" element one right (none: no rights).
      {"getMenuRightEx", "getMenuRightEx", VPSDK_CMD_GET_MENU_RIGHT, [](VPSDKCBMessage&) {}, Shape::kXml, "body",
       {Text("type", "7")},
       Handed<GetMenuRightMsg>([](GetMenuRightMsg& b) {
         std::string out = S(b.m_rightCount);
         for (const std::string& r : b.m_rights) out += "|" + r;
         return out;
       }),
       "1|7"},
      // Stored data: the text behind its stated size, which must not pass it.
      {"cuLoadData", "cuLoadData", VPSDK_CMD_GET_OWNER_FILE,
       Fill<GetOwnerFileMsg>([](GetOwnerFileMsg& b) { BoundedCopy(b.m_fileName, "layout.xml"); }), Shape::kForm, "",
       {NeededNumber("size", "5"), NeededText("xml", "<a/>!")},
       Handed<GetOwnerFileMsg>([](GetOwnerFileMsg& b) { return FileText(b.m_data); }), "<a/>!", 0, nullptr,
       {"size=9&xml=<a/>!"}},
      {"LoadMCaliInfo", "LoadMCaliInfo", VPSDK_CMD_LOAD_M_CALI_INFO,
       Fill<LoadMCaliInfoMsg>([](LoadMCaliInfoMsg& b) { BoundedCopy(b.m_fileName, "cali.xml"); }), Shape::kForm, "",
       {NeededNumber("size", "5"), NeededText("xml", "<a/>!")},
       Handed<LoadMCaliInfoMsg>([](LoadMCaliInfoMsg& b) { return FileText(b.m_data); }), "<a/>!", 0, nullptr,
       {"size=9&xml=<a/>!"}},
      // Stored files and texts, handed as their bytes: only an empty file
      // is none (the SPM configuration's empty text is an empty one).
      {"cuGetFile (the user's organisation)", "cuGetFile", VPSDK_CMD_USER_ORG_INFO, [](VPSDKCBMessage&) {},
       Shape::kRaw, "", {NeededText("", "<org a=\"1\"/>")},
       Handed<UserOrgInfoMsg>([](UserOrgInfoMsg& b) { return FileText(b.m_data); }), "<org a=\"1\"/>", 0, nullptr, {},
       false, std::nullopt, {}, true},
      {"cuGetFile (a wall's layout)", "cuGetFile", VPSDK_CMD_GET_TV_WALL_INFO,
       Fill<GetTvWallInfoMsg>([](GetTvWallInfoMsg& b) {
         b.m_values[0] = 7;
         b.m_values[1] = 3;
       }),
       Shape::kRaw, "", {NeededText("", "<wall/>")},
       Handed<GetTvWallInfoMsg>([](GetTvWallInfoMsg& b) { return FileText(b.m_data); }), "<wall/>", 0, nullptr, {},
       false, std::nullopt, {}, true},
      {"cuGetServerList (the SPM configuration)", "cuGetServerList", VPSDK_CMD_GET_SERVER_SPM_CONFIG,
       [](VPSDKCBMessage&) {}, Shape::kRaw, "", {Text("", "<SPM port=\"9\"/>")},
       Handed<GetServerSPMConfigMsg>([](GetServerSPMConfigMsg& b) { return b.m_reply; }), "<SPM port=\"9\"/>", 0,
       nullptr, {}, true, std::nullopt, {}, true},
      // The JSON documents: the caller's gets the reply's document whole; a
      // device's configuration only its answer, but only from a document.
      {"generalJsonTransport (the caller's document)", "generalJsonTransport", VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS,
       Fill<GeneralJsonSendToCMSMsg>([](GeneralJsonSendToCMSMsg& b) { b.m_json = R"({"method": "cu.query"})"; }),
       Shape::kJson, "", {Text("result", "0"), Text("name", "\"n\"")},
       Handed<GeneralJsonSendToCMSMsg>([](GeneralJsonSendToCMSMsg& b) {
         if (!ObjectOf(b.m_jsonResp)) return std::string(kNoObject);
         return b.m_jsonResp["result"].asString() + "," + b.m_jsonResp["name"].asString();
       }),
       "0,n", 0, nullptr, {"[1]", "\"n\""}},
      {"generalJsonTransport (a device's configuration)", "generalJsonTransport", VPSDK_CMD_DEV_CONFIG_INFO,
       Fill<DevConfigInfoMsg>([](DevConfigInfoMsg& b) { b.m_json["method"] = "dev.config"; }), Shape::kJson, "",
       {Text("result", "0")}, nullptr, "", 0, nullptr, {"[1]", "\"n\""}},
      // The clock's exchange ends on the platform's step 4; another step
      // than 2 or 4 is no step of it.
      {"syncTime (the client's)", "syncTime", VPSDK_CMD_SYNC_TIME_TO_CMS, [](VPSDKCBMessage&) {}, Shape::kXml, "body",
       {NeededNumber("step", "4")}, nullptr, "", 0, nullptr, {"<body><step>3</step></body>"}},
      // A wall's tasks: each task's id, name and description needed, an empty
      // list an answer.
      {"querytvwalltasklist", "querytvwalltasklist", VPSDK_CMD_GET_TV_WALL_SCHEME_LIST,
       Fill<GetTvWallSchemeListMsg>([](GetTvWallSchemeListMsg& b) { b.m_tvwallId = 7; }), Shape::kXml, "",
       // A task's priority is written unsigned (its -1, no priority, as
       // 4294967295, as the client sends it): held as the bits that came.
       {NeededBits("id", "3"), Bits("sortPRI", "2"), NeededText("name", "day"), NeededText("des", "d")},
       Handed<GetTvWallSchemeListMsg>([](GetTvWallSchemeListMsg& b) {
         std::string out = S(b.m_count);
         for (const auto& t : b.m_tasks) out += "|" + S(t.id) + ":" + t.name + ":" + S(t.sortPRI);
         return out;
       }),
       "1|3:day:2", 0, AttributesBetween("<Task", "/>\n"), {}, false, std::nullopt,
       {{"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<TaskList/>\n", "0"}}},
      // A task's document behind its stated length.
      {"gettvwalltaskinfo", "gettvwalltaskinfo", VPSDK_CMD_GET_TV_WALL_SCHEME_INFO,
       Fill<GetTvWallSchemeInfoMsg>([](GetTvWallSchemeInfoMsg& b) {
         b.m_tvwallId = 7;
         b.m_taskId = 3;
       }),
       Shape::kForm, "", {NeededNumber("count", "5"), NeededText("data", "<a/>!")},
       Handed<GetTvWallSchemeInfoMsg>([](GetTvWallSchemeInfoMsg& b) {
         return S(b.m_schemeFlag) + "," + std::string(b.m_scheme.c_str());
       }),
       "1,<a/>!", 0, nullptr, {"count=9&data=<a/>!", "count=0&data="}},
  };
  // No list of the kind asked for is an empty one.
  RowNamed(rows, "cuGetServerList").emptyHanded = "";
  // The menu rights: the list's count and each right (none left: none).
  RowNamed(rows, "getMenuRightEx").handedOf = [](const Values& v) {
    return Has(v, "type") ? "1|" + Of(v, "type") : std::string("0");
  };
  for (ReplyClass& row : TreeRows()) rows.push_back(std::move(row));
  for (ReplyClass& row : LoginRows()) rows.push_back(std::move(row));
  return rows;
}

}  // namespace VPSdk::server_test
