// The central-management server's reply classes the client reads.
#include "platform/client/ads/tests/ReplyReadingTable.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"

namespace VPSdk::server_test {

namespace {

// Flattens the six status fields into one text, so the QueryDecoderStatus row can check them with
// a single compare. The order here has to match that row's expected text: alarm number 2, record
// 1, the time, "ok", "dec-1", online 1 gives "2|1|2026-01-01 00:00:00|ok|dec-1|1".
std::string DecoderStatusText(const GetDeviceStatusInfoMsg& b) {
  const auto& s = b.m_status;
  // The first field is wrapped in std::string so that each + after it joins strings; two plain
  // character arrays or pointers can't be added to one another.
  return std::string(s.alarmNum) + "|" + s.record + "|" + s.deviceTime + "|" + s.status + "|" + s.devId + "|" +
         s.online;
}

}  // namespace

// Builds the table in three steps: the rows written out here, then changes to two of them by name,
// then the rows of CentralFamilyRows and CentralOwnRows behind them. A row ties a filled-in
// message and a set of reply values to the text its reader must give afterwards, so a changed
// value needs its expected text changed too. In cuGetFunRight, for example, right=5 and enable=1
// must come out as "5,1".
std::vector<ReplyClass> CentralRows() {
  // Written against GBTBaseMsg and not one message class, because two rows share it:
  // QueryDecoderStatus and QueryDecoderSysInfo, whose messages are of different classes. Both
  // replies name the same device, "dec-1", in DevId.
  const auto decoder = Fill<GBTBaseMsg>([](GBTBaseMsg& b) { BoundedCopy(b.m_deviceId, "dec-1"); });
  // Takes the base message, like the empty fillers of other rows, and so does its own cast to the
  // class it fills. The cuLoadCruise row uses it.
  const auto channel = [](VPSDKCBMessage& b) {
    // The pointer form of dynamic_cast gives null for a message of another class, which is then
    // left untouched; the reference form would throw instead.
    if (auto* c = dynamic_cast<PtzCruiseQueryMsg*>(&b)) BoundedCopy(c->m_channelId, "dev1$1$0$1");
  };
  // The first column tells rows apart where the second repeats: GetUserAuthority has three rows
  // here and cuOption four, each with its own command code. Columns are matched by position.
  // Trailing ones may be left out, but a row that needs a late column has to spell out those
  // before it, which is why some rows carry 0, nullptr or {} in the middle.
  std::vector<ReplyClass> rows = {
      // The picture-in-picture layout's state is its answer.
      {"SanLianPicInPic", "SanLianPicInPic", VPSDK_CMD_PIP_MAP_TO_TV_WALL,
       Fill<PIPMapToTvWallMsg>([](PIPMapToTvWallMsg& b) { BoundedCopy(b.m_matrixId, "m7"); }), Shape::kForm, "",
       {NeededNumber("state", "0")}, nullptr, "", 0},
      {"queryPlatformFlow", "queryPlatformFlow", VPSDK_CMD_HD_PLATFORM_FLOW,
       Fill<HDPlatformFlowMsg>([](HDPlatformFlowMsg& b) { BoundedCopy(b.m_coding, "001"); }), Shape::kForm, "",
       {NeededText("_platformName", "north"), NeededText("_totalWB", "1000"), NeededText("_totalWay", "64"),
        NeededText("_usedWB", "250"), NeededText("_resultFlag", "0")},
       Handed<HDPlatformFlowMsg>([](HDPlatformFlowMsg& b) {
         // Used bandwidth comes before the ways here, while the reply lists _totalWay before
         // _usedWB. The expected text follows this order: 1000, 250, 64. As the three values
         // differ, two fields swapped in reading would show.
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
         // These two numbers are part of the message before the reply is read, and the row's
         // reader doesn't look at them. What it checks is m_reported, expected to be 1 after a
         // reply with code 586; the body with 587 in the last column differs from that reply in
         // the code alone.
         BoundedCopy(b.m_firstNumber, "3");
         BoundedCopy(b.m_secondNumber, "4");
       }),
       Shape::kXml, "body", {NeededNumber("code", "586")},
       Handed<ReportPeopleNumMsg>([](ReportPeopleNumMsg& b) { return S(b.m_reported); }), "1", 0, nullptr,
       {"<body><code>587</code></body>"}},
      {"cuGetFunRight", "cuGetFunRight", VPSDK_CMD_GET_FUN_RIGHT,
       Fill<GetFunRightMsg>([](GetFunRightMsg& b) {
         BoundedCopy(b.m_userName, kUserName);
         // The reply's right is 5 as well. The enable flag isn't filled in here; the 1 expected
         // for it is the value the reply gives.
         b.m_right = 5;
       }),
       Shape::kForm, "", {NeededNumber("right", "5"), NeededNumber("enable", "1")},
       Handed<GetFunRightMsg>([](GetFunRightMsg& b) { return S(b.m_right) + "," + S(b.m_enable); }), "5,1"},
      {"cuGetLeadIds", "cuGetLeadIds", VPSDK_CMD_GET_MEMBER_BELOG_TO_LEADER, [](VPSDKCBMessage&) {}, Shape::kXml,
       "body", {NeededNumber("isLeader", "1"), Text("leader", "12:Li")},
       Handed<GetMemberBelogToLeaderMsg>([](GetMemberBelogToLeaderMsg& b) {
         // The flag opens the text, so a reply without leaders would still read as "1" and not as
         // an empty text.
         std::string out = S(b.m_isLeader);
         // Ids and names lie in two parallel lists walked by one index. The ids set the bound, so
         // there must be at least as many names. The reply's single text "12:Li" has to be split
         // at the colon into id 12 and name "Li" to give "|12:Li"; in the row's last body the id
         // part is "x1", which isn't a number.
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
         // Reads back three of the twelve values, from the start, the middle and the end of the
         // list. ChanNum, 16, is the one that lands in maxCamera.
         return std::string(b.m_info.sn) + "|" + b.m_info.maxCamera + "|" + b.m_info.diskRemained;
       }),
       "SN-1|16|4"},
      // The walls' running tasks: the count and a wall's id must read.
      {"cuOption GetTVWallRunInfo", "cuOption", VPSDK_CMD_TV_WALL_PROJ_RUN_INFO, [](VPSDKCBMessage&) {},
       Shape::kOption, "GetTVWallRunInfo",
       {Number("nCount", "1"), Number("nWallID0", "7"), Text("strProjName0", "p"), Text("strTaskID0", "t")},
       Handed<TvWallProjRunInfoMsg>([](TvWallProjRunInfoMsg& b) {
         // The count is printed apart from the records, so a count that disagreed with the length
         // of the list would show up in the text.
         std::string out = S(b.m_count);
         // The digit that ends a key is the record's index: nWallID0, strProjName0 and strTaskID0
         // together make record 0, printed as "|7:p:t". A second wall would take keys ending in 1
         // and an nCount of 2.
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
         // The platform's own status, 1, is kept apart from the servers' and comes first; the
         // server in this row has status 2, so mixing up the two would change the text.
         std::string out = S(b.m_platformStatus);
         // The server code is joined as text, while type, status and port go through S as numbers.
         // The one server gives "|4:9:2:8080".
         for (const auto& s : b.m_servers) out += "|" + S(s.serverType) + ":" + s.serverCode + ":" + S(s.status) + ":" + S(s.port);
         return out;
       }),
       "1|4:9:2:8080", 0,
       [](const Values& v) {
         // The body is put together by hand because it has two <status> elements at different
         // depths, which a flat list of keys can't express. This string collects the elements that
         // belong inside <Server>.
         std::string server;
         for (const char* key : {"type", "code", "status", "port"}) {
           // A key missing from v adds no element at all, not an empty one. Leaving a value out of
           // the list is thus enough to get a reply that lacks it.
           if (Has(v, key)) server += std::string("<") + key + ">" + Of(v, key) + "</" + key + ">";
         }
         // The version is written whatever v holds, so <Platform> has a child element besides
         // <Server> even when the status is left out.
         std::string platform = "<version>2.0</version>";
         // "platform status" is a key of this table only: it has a space, which an XML element
         // name can't have, and it is written as a plain <status> directly under <Platform>,
         // outside <Server>.
         if (Has(v, "platform status")) platform += "<status>" + Of(v, "platform status") + "</status>";
         return "<ServersStatus><Platform>" + platform + "<Server>" + server + "</Server></Platform></ServersStatus>";
       },
       {}, false, VPSDK_RET_NO_REQUEST},
      // One server's figures: the server it names needed, its figures read
      // when they are there; a reply without a body is told as such (52).
      {"GetServerDesc", "GetServerDesc", VPSDK_CMD_QUERY_CMS_INFO,
       Fill<QueryCMSInfoMsg>([](QueryCMSInfoMsg& b) {
         // Server code 9 and type 1 are the ones the reply names in its code and type elements.
         // Changing either side alone would make the reply speak of another server than the
         // message does.
         BoundedCopy(b.m_serverCode, "9");
         BoundedCopy(b.m_domainId, "1");
         b.m_serverType = 1;
       }),
       Shape::kXml, "",
       {NeededNumber("type", "1"), NeededNumber("code", "9"), Number("status", "1"), Number("cpu", "12"),
        Number("memUsed", "40"), Number("diskTotal", "1000"), Number("activeNum", "7")},
       Handed<QueryCMSInfoMsg>([](QueryCMSInfoMsg& b) {
         // The activeNum of the reply comes out of m_onlineUsers, the closing 7 of
         // "1,12,40,1000,7". The type and code the reply names aren't part of this text.
         return S(b.m_status) + "," + S(b.m_cpu) + "," + S(b.m_memUsed) + "," + S(b.m_diskTotal) + "," +
                S(b.m_onlineUsers);
       }),
       "1,12,40,1000,7", 0,
       [](const Values& v) {
         std::string server;
         // Only the elements that stand directly under <Server> are listed. activeNum is left out
         // of the loop because it sits one level deeper and is added after it.
         for (const char* key : {"type", "code", "status", "cpu", "memUsed", "diskTotal"}) {
           if (Has(v, key)) server += std::string("<") + key + ">" + Of(v, key) + "</" + key + ">";
         }
         // The <User> wrapper is written together with its value, so a reply without activeNum has
         // no <User> element either.
         if (Has(v, "activeNum")) server += "<User><activeNum>" + Of(v, "activeNum") + "</activeNum></User>";
         return "<ServersStatus><Platform><Server>" + server + "</Server></Platform></ServersStatus>";
       },
       {}, false, VPSDK_RET_NO_REQUEST},
      {"saveSchemeFile", "saveSchemeFile", VPSDK_CMD_SAVE_SCHEME_FILE,
       Fill<SaveSchemeFileMsg>([](SaveSchemeFileMsg& b) { BoundedCopy(b.m_schemeName, "s"); }), Shape::kXml, "body",
       {NeededBits("id", "41")}, Handed<SaveSchemeFileMsg>([](SaveSchemeFileMsg& b) { return S(b.m_schemeId); }),
       "41"},
      {"CU_GeneralMessage", "CU_GeneralMessage", VPSDK_CMD_GENERAL_MESSAGE, [](VPSDKCBMessage&) {}, Shape::kXml,
       "body",
       {NeededNumber("_iParam1", "3"), Number("_iParam2", "4"), Text("_strMsg1", "a"), Text("_strMsg2", "b")},
       Handed<GeneralMessageMsg>([](GeneralMessageMsg& b) {
         // Numbers first, then texts, in the order of the reply's keys. The first text, "a" here,
         // comes from _strMsg1, the key that the re-handling time row fills with 45 and reads as a
         // number.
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
         // The answer to the query command is read back from a SaveBurnParamMsg. All four reply
         // values are printed, so each key of the body is checked: "b1,30,1,4".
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
       Shape::kXml, "body", {NeededBits("m_seq", "12"), Text("m_caseId", "c9")},
       Handed<InterrogationSeqMsg>(
           [](InterrogationSeqMsg& b) { return S(b.m_replySequence) + "," + b.m_replyCaseId; }),
       "12,c9"},
      // The counts of a span: both counts of each record needed.
      {"cuGetPeopleCount", "cuGetPeopleCount", VPSDK_CMD_GET_PEOPLE_COUNT,
       Fill<GetPeopleCountMsg>([](GetPeopleCountMsg& b) {
         // The span goes into the message only. The beginTime and endTime attributes of the
         // reply's <Data> element are fixed parts of the body, and the reader below doesn't print
         // them.
         BoundedCopy(b.m_beginTime, "2026-01-01");
         BoundedCopy(b.m_endTime, "2026-01-02");
       }),
       Shape::kXml, "", {NeededNumber("count_in_ship", "4"), NeededNumber("count_out_ship", "2")},
       Handed<GetPeopleCountMsg>([](GetPeopleCountMsg& b) {
         std::string out = S(b.m_recordCount);
         // In comes before out. The two counts differ, 4 and 2, so a swap would turn the expected
         // "|4:2" into "|2:4".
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
         // For a reply that lists nothing this gives just "0", the text set as the row's
         // emptyHanded once the table is built.
         std::string out = S(b.m_recordCount);
         // Provider is -3 in the reply and must still be -3 here, which shows that the sign
         // survives the reading. RecLength is in the reply but not in this text.
         for (const auto& r : b.m_records) out += "|" + r.talkRecId + ":" + S(r.provider) + ":" + S(r.recStartTime);
         return out;
       }),
       "1|r1:-3:1700000000", 0,
       ElementsBetween("<TalkRecords><talkRecordInfo>", "</talkRecordInfo></TalkRecords>"),
       {}, true},
      {"queryRecordTag", "queryRecordTag", VPSDK_CMD_QUERY_TAG_INFO,
       Fill<QueryTagInfoMsg>([](QueryTagInfoMsg& b) { BoundedCopy(b.m_cameraId, "dev1$1$0$1"); }), Shape::kXml, "",
       {NeededBits("tagid", "5"), Number("source", "2"), Number("tagtime", "1700000000"), Bits("ownerid", "7")},
       Handed<QueryTagInfoMsg>([](QueryTagInfoMsg& b) {
         std::string out = S(b.m_tagCount);
         // Prints the tag's id, time and owner, "|5:1700000000:7". The source is sent too but left
         // out, so this row wouldn't notice a wrong one.
         for (const auto& t : b.m_tags) out += "|" + S(t.tagId) + ":" + S(t.tagTime) + ":" + S(t.ownerId);
         return out;
       }),
       "1|5:1700000000:7", 0,
       AttributesBetween("<?xml version=\"1.0\"?>\n<RecordTag cameraId=\"dev1$1$0$1\"", "/>")},
      {"operateRecordTag", "operateRecordTag", VPSDK_CMD_OPERATOR_TAG_INFO,
       Fill<OperatorTagInfoMsg>([](OperatorTagInfoMsg& b) { BoundedCopy(b.m_tag.cameraId, "dev1$1$0$1"); }),
       Shape::kXml, "body",
       {NeededBits("id", "77"), NeededNumber("operationType", "1"), NeededNumber("result", "1")},
       Handed<OperatorTagInfoMsg>([](OperatorTagInfoMsg& b) { return S(b.m_tag.tagId); }), "77"},
      {"getTVWallConfigList", "getTVWallConfigList", VPSDK_CMD_GET_TV_WALL_LIST, [](VPSDKCBMessage&) {},
       Shape::kXml, "",
       {NeededNumber("dbid", "7"), Number("stat", "1"), Number("right", "3"), Number("version", "2")},
       Handed<GetTvWallListMsg>([](GetTvWallListMsg& b) {
         // With no walls the text is the bare count, "0". The blank document added to this row
         // after the table relies on that form.
         std::string out = S(b.m_count);
         // The name "lobby" comes from the fixed start of the body and not from the row's values;
         // changing it there means changing the expected "1|7:lobby:2" as well. The stat and right
         // values aren't printed.
         for (const auto& w : b.m_walls) out += "|" + S(w.dbid) + ":" + w.name + ":" + S(w.version);
         return out;
       }),
       "1|7:lobby:2", 0,
       AttributesBetween("<?xml version=\"1.0\"?>\n<TVWallList><TVWallInfo name=\"lobby\" orgCode=\"0001\"",
                         "/></TVWallList>"),
       // A blank body is a document without walls.
       {}, false, std::nullopt, {}},
      // The extended preset list is a JSON document.
      {"cuQueryPointEx", "cuQueryPointEx", VPSDK_CMD_PTZ_POINT_QUERY_EX,
       Fill<PtzPointQueryEXMsg>([](PtzPointQueryEXMsg& b) { BoundedCopy(b.m_channelId, "dev1$1$0$1"); }),
       Shape::kJson, "",
       {Text("Name", "\"gate\""), NeededNumber("Code", "4"), Number("WatchPoint", "1"), Number("LeisureTime", "30"),
        Number("Enable", "1")},
       Handed<PtzPointQueryEXMsg>([](PtzPointQueryEXMsg& b) {
         std::string out = S(b.m_pointCount);
         // The loop is bounded by the message's own count and not by the size of m_points, so the
         // count must not be larger than the number of entries there.
         for (int i = 0; i < b.m_pointCount; ++i) {
           // For the one preset this gives "|4:gate:30": the Code value comes out of point, and
           // the quotes around "gate" belong to the JSON and are gone. WatchPoint and Enable
           // aren't printed.
           out += "|" + S(b.m_points[i].point) + ":" + b.m_points[i].name + ":" + S(b.m_points[i].leisureTime);
         }
         return out;
       }),
       "1|4:gate:30", 0,
       [](const Values& v) {
         std::string point;
         // Keys get their quotes here, values are put in as they stand. A text value therefore has
         // to bring its own quotes, as Name does with "\"gate\"", while Code goes in as a bare 4.
         // The comma comes before each member but the first, so the list begins "Name": "gate",
         // "Code": 4.
         for (size_t i = 0; i < v.size(); ++i) point += (i ? ", \"" : "\"") + v[i].key + "\": " + v[i].text;
         // Wraps the members as the single object of QueryPointList. The two complete documents
         // given after this builder hold 2^64-1 and 2^64-2^31: cut to 32 signed bits they would
         // turn into -1 and -2147483648.
         return "{\"params\": {\"QueryPointList\": [{" + point + "}]}}";
       },
       // A number from 2^63 to 2^64-1 is no negative one its low bits make.
       {R"({"params": {"QueryPointList": [{"Code": 4, "LeisureTime": 18446744073709551615}]}})",
        R"({"params": {"QueryPointList": [{"Code": 4, "Enable": "18446744071562067968"}]}})"}},
      // A broadcast's targets: each one's stream session and token needed.
      {"generalJsonTransport (a broadcast's start)", "generalJsonTransport", VPSDK_CMD_START_BROADCAST,
       Fill<StartBroadcastMsg>([](StartBroadcastMsg& b) {
         // A raw string, so the quotes of the JSON need no escapes. The method named here is the
         // one the reply repeats next to its params.
         b.m_text = R"({"method": "cu.talk.broadcast.start", "params": {"Devs": 1}})";
       }),
       Shape::kJson, "",
       {Text("DevId", "\"d1\""), Text("RtspUrl", "\"rtsp://a/1\""), NeededBits("SessionId", "11"),
        NeededBits("Token", "5"), Number("ChannelId", "1"), Number("AudioType", "2"), Number("result", "0")},
       Handed<StartBroadcastMsg>([](StartBroadcastMsg& b) {
         std::string out;
         // With a single target in the reply no separator between targets is needed, and no count
         // is printed. The text is "d1:11:5:2": id, session, token and audio type. RtspUrl,
         // ChannelId and result are in the reply but not checked by this row.
         for (const auto& t : b.m_targets) out += t.devId + ":" + S(t.sessionId) + ":" + S(t.token) + ":" + S(t.audioType);
         return out;
       }),
       "d1:11:5:2", 0,
       [](const Values& v) {
         std::string target;
         // Joins the members as the cuQueryPointEx row does: values go in unchanged, so DevId and
         // RtspUrl carry their own quotes and the numbers have none.
         for (size_t i = 0; i < v.size(); ++i) target += (i ? ", \"" : "\"") + v[i].key + "\": " + v[i].text;
         // The method stands beside params at the top level, and the target is the one object of
         // TalkDevList.
         return "{\"method\": \"cu.talk.broadcast.start\", \"params\": {\"TalkDevList\": [{" + target + "}]}}";
       }},
      {"cuRequestVideo", "cuRequestVideo", VPSDK_CMD_OPEN_VIDEO,
       Fill<OpenVideoExMsg>([](OpenVideoExMsg& b) { BoundedCopy(b.m_cameraId, "dev1$1$0$1"); }), Shape::kXml,
       "body",
       {NeededNumber("port", "554"), NeededNumber("type", "0"), NeededNumber("rate", "0"), NeededNumber("stum", "0"),
        NeededNumber("protocol", "1"), NeededNumber("stumport", "0"), NeededBits("session", "7001"),
        NeededBits("token", "42"), NeededText("ip", "10.0.0.2"), NeededText("url", "rtsp://10.0.0.2:554/live/1"),
        NeededNumber("model", "3"), NeededNumber("manufacturer", "1"), NeededText("username", ""),
        NeededText("password", "")},
       Handed<OpenVideoExMsg>([](OpenVideoExMsg& b) {
         // Three of the fourteen reply values are read back. The URL is compared whole, just as
         // the reply's url gives it, although its host and port are also sent apart as ip and
         // port; the reply's session comes out of m_sessionForCMS.
         return b.m_rtspUrl + "," + S(b.m_sessionForCMS) + "," + S(b.m_token);
       }),
       "rtsp://10.0.0.2:554/live/1,7001,42"},
      // A talk's and a recording's stream: the URL, the session and the token
      // are handed on; the audio the device answers may be left out.
      {"cuStartTalk", "cuStartTalk", VPSDK_CMD_START_TALK,
       Fill<StartTalkExMsg>([](StartTalkExMsg& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         b.m_talkType = 1;
         // The audio type asked for. The one the device answers has a field of its own,
         // m_answerAudioType, which is what the reader prints; both are 2 in this row.
         b.m_audioType = 2;
       }),
       Shape::kXml, "body",
       {NeededBits("token", "4242"), NeededNumber("autiotype", "2"), NeededBits("session", "7002"),
        NeededText("url", "rtsp://10.0.0.2:554/talk/1"), Number("audiobit", "16"), Number("auSampleRate", "8000")},
       Handed<StartTalkExMsg>([](StartTalkExMsg& b) {
         // The last three parts are the device's answer, 2, 16 and 8000. The reply key for the
         // first is spelled "autiotype" and has to stay that way to match.
         return b.m_rtspUrl + "," + S(b.m_sessionForCMS) + "," + S(b.m_token) + "," + S(b.m_answerAudioType) + "," +
                S(b.m_answerAudioBits) + "," + S(b.m_answerSampleRate);
       }),
       "rtsp://10.0.0.2:554/talk/1,7002,4242,2,16,8000"},
      {"cuStartTimePlayback", "cuStartTimePlayback", VPSDK_CMD_START_PB_BY_TIME,
       Fill<StartPbByTimeExMsg>([](StartPbByTimeExMsg& b) {
         BoundedCopy(b.m_cameraId, "dev1$1$0$1");
         // Begin and end lie 600 apart, with the end the later of the two. The reply doesn't
         // repeat the span.
         b.m_beginTime = 1700000000;
         b.m_endTime = 1700000600;
       }),
       Shape::kXml, "body",
       {NeededText("url", "rtsp://10.0.0.2:554/playback/1"), NeededBits("session", "7003"),
        NeededNumber("prot", "1"), NeededBits("token", "4243"), Number("isFromDeviceGetStream", "0")},
       Handed<StartPbByTimeExMsg>([](StartPbByTimeExMsg& b) {
         // The reply's single url comes out of m_urlList. Neither prot nor isFromDeviceGetStream
         // is part of the text, so the row checks only URL, session and token.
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
         // The text fields are told apart by number only, so the position matters: the channel
         // goes into the first and the picture's URL into the fifth.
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
       0, nullptr, {"<body></body>"}, false, std::nullopt, {{"<body><day></day></body>", ""}}},
      // A scheme: its file behind its stated size, which comes first.
      {"cuGetSchemeInfo", "cuGetSchemeInfo", VPSDK_CMD_GET_SCHEME_FILE,
       Fill<GetSchemeFileMsg>([](GetSchemeFileMsg& b) { b.m_schemeId = 7; }), Shape::kForm, "",
       {Number("id", "7"), NeededBits("templateid", "10"), Text("schemename", "day"), NeededNumber("status", "2"),
        NeededNumber("size", "5"), NeededText("xml", "<a/>!")},
       Handed<GetSchemeFileMsg>([](GetSchemeFileMsg& b) {
         // c_str() ends the printed data at its first zero byte. The stated size 5 is the exact
         // length of "<a/>!". Each of the row's three further bodies changes one thing: a size of
         // 9 with only 5 bytes behind it, a status that isn't a number, and a size of 2147483648,
         // one more than a signed 32-bit number can hold.
         return S(b.m_status) + "," + S(b.m_templateId) + "," + b.m_schemeName + "," + b.m_schemeData.c_str();
       }),
       "2,10,day,<a/>!", 0, nullptr,
       {"templateid=10&status=2&size=9&xml=<a/>!", "templateid=10&status=on&size=5&xml=<a/>!",
        "templateid=10&status=2&size=2147483648&xml=<a/>!"}},
  };
  // An empty list of recordings, and a blank document of walls, list none.
  RowNamed(rows, "cuQueryTalkRecord").emptyHanded = "0";
  // A body of just a space and a line break must give "0", the reader's text for no walls. The row
  // is looked up by its name, so renaming it in the table means renaming it here too, and the
  // lookup has to come after the table is filled.
  RowNamed(rows, "getTVWallConfigList").alsoReads = {{" \r\n", "0"}};
  // Appended behind the rows above, in the order the function gives them. Each row is moved, which
  // spares a copy of its strings and functions and leaves the source list's rows emptied or
  // unspecified, so that list mustn't be used afterwards.
  for (ReplyClass& row : CentralFamilyRows()) rows.push_back(std::move(row));
  for (ReplyClass& row : CentralOwnRows()) rows.push_back(std::move(row));
  return rows;
}

}  // namespace VPSdk::server_test
