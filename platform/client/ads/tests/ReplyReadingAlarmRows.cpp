// The alarm server's reply classes whose bodies are bytes: the alarm pages of
// fixed-size records (whole records only: a remainder shorter than a record
// is left unused, so every body reads), the extended page's record list (each
// record behind its length: a record shorter than its length does not read)
// and the users' extra information (the whole text).
#include <cstdint>

#include "platform/client/ads/tests/ReplyReadingTable.h"

namespace VPSdk::server_test {

namespace {

// Records of `size` bytes, record n filled with the byte n (from 1), and a
// tail shorter than a record.
std::string Records(size_t size, int count, size_t tail) {
  std::string out;
  for (int n = 1; n <= count; ++n) out += std::string(size, static_cast<char>(n));
  return out + std::string(tail, '\xEE');
}

std::string LittleEndian(int32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return out;
}

// The extended page: a total length, then each record behind its length.
std::string RecordList(const std::vector<std::string>& records, int32_t statedLast = -1) {
  std::string body;
  for (size_t i = 0; i < records.size(); ++i) {
    const bool last = i + 1 == records.size();
    body += LittleEndian(last && statedLast >= 0 ? statedLast : static_cast<int32_t>(records[i].size())) + records[i];
  }
  return LittleEndian(static_cast<int32_t>(4 + body.size())) + body;
}

// The first byte of each record held, after the record count.
template <class Records>
std::string Firsts(int32_t count, const Records& records) {
  std::string out = S(count);
  for (const auto& r : records) out += "," + S(r.bytes[0]);
  return out;
}

std::function<void(VPSDKCBMessage&)> Page(int32_t type, int32_t extended) {
  return Fill<QueryAlarmMsg>([=](QueryAlarmMsg& b) {
    BoundedCopy(b.m_condition.cameraId, "dev1$1$0$1");
    b.m_condition.alarmType = type;
    b.m_condition.alarmLevel = 1;
    b.m_condition.extended = extended;
  });
}

}  // namespace

std::vector<ReplyClass> AlarmByteRows() {
  const auto today = Fill<TodayVideoAlarmMsg>([](TodayVideoAlarmMsg& b) {
    b.m_record.beginTime = 7;
    b.m_record.endTime = 99;
  });
  const auto alarms = [](QueryAlarmMsg& b) { return Firsts(b.m_recordCount, b.m_records); };
  const auto videoAlarms = [](TodayVideoAlarmMsg& b) { return Firsts(b.m_recordCount, b.m_records); };
  std::vector<ReplyClass> rows = {
      {"cuQueryAlarm", "cuQueryAlarm", VPSDK_CMD_QUERY_ALARM, Page(5, 0), Shape::kWhole, "",
       {Text("records", Records(sizeof(AlarmRecord), 2, 448))}, Handed<QueryAlarmMsg>(alarms), "2,1,2", 0, nullptr,
       {}, true},
      {"cuQueryAlarm (alarm types 201 to 299)", "cuQueryAlarm", VPSDK_CMD_QUERY_ALARM, Page(250, 0),
       Shape::kWhole, "", {Text("records", Records(sizeof(ShortAlarmRecord), 2, 912))},
       Handed<QueryAlarmMsg>([](QueryAlarmMsg& b) { return Firsts(b.m_recordCount, b.m_shortRecords); }), "2,1,2", 0,
       nullptr, {}, true},
      // The extended page: an empty body is a page without records.
      {"cuQueryAlarmEx", "cuQueryAlarmEx", VPSDK_CMD_QUERY_ALARM, Page(5, 1), Shape::kRaw, "",
       {Text("list", RecordList({std::string(100, '\x01'), std::string(6000, '\x02')}))},
       Handed<QueryAlarmMsg>([](QueryAlarmMsg& b) { return Firsts(b.m_recordCount, b.m_partRecords); }), "2,1,2", 0,
       nullptr, {RecordList({std::string(100, '\x01'), std::string(50, '\x02')}, 60), LittleEndian(0)}, true},
      {"CU_QueryAllAlarm", "CU_QueryAllAlarm", VPSDK_CMD_TODAY_VIDEO_ALARM, today, Shape::kWhole, "",
       {Text("records", Records(sizeof(ExtraWordAlarmRecord), 3, 10))}, Handed<TodayVideoAlarmMsg>(videoAlarms),
       "3,1,2,3", 0, nullptr, {}, true},
      {"CU_QueryAllAlarm (the structured form)", "CU_QueryAllAlarm", VPSDK_CMD_TODAY_VIDEO_ALARM_MSG_NEW, today,
       Shape::kWhole, "", {Text("records", Records(sizeof(StructVideoAlarmRecord), 1, 4911))},
       Handed<TodayVideoAlarmMsg>([](TodayVideoAlarmMsg& b) { return Firsts(b.m_recordCount, b.m_structRecords); }),
       "1,1", 0, nullptr, {}, true},
      {"cuOption QueryZhAlarm", "cuOption", VPSDK_CMD_QUERY_ZH_ALARM, [](VPSDKCBMessage&) {}, Shape::kWhole, "",
       {Text("records", Records(sizeof(DutyAlarmRecord), 2, 7))},
       Handed<QueryZhAlarmMsg>([](QueryZhAlarmMsg& b) { return Firsts(b.m_recordCount, b.m_records); }), "2,1,2", 0,
       nullptr, {}, true},
      {"allUserExtInfo", "allUserExtInfo", VPSDK_CMD_QUERY_ALL_USER_EXT_INFO, [](VPSDKCBMessage&) {},
       Shape::kWhole, "", {Text("text", "u1:ext;u2:ext")},
       Handed<QueryAllUserExtInfoMsg>([](QueryAllUserExtInfoMsg& b) {
         return std::string(b.m_resultText.c_str()) + "," + S(b.m_resultTextLength);
       }),
       "u1:ext;u2:ext,13", 0, nullptr, {}, true},
  };
  // The text is handed with its length.
  rows.back().handedOf = [](const Values& v) {
    const std::string text = Of(v, "text");
    return text + "," + S(static_cast<int64_t>(text.size()));
  };
  return rows;
}

}  // namespace VPSdk::server_test
