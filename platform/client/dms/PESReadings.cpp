/*
 * Converts decoded power-environment replies and reports into plain records and text, keeping no
 * state between calls. Raw environment entries first pass through UsedEnvEntries, which splits
 * them into fields; the result then feeds either EnvLines for text or DefencesOf for typed zone
 * records. Malformed entries make the whole conversion return nullopt, so a caller gets no partial
 * list. The report, measurement and channel-status readers work directly on their messages.
 */
#include "platform/client/dms/PESReadings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/client/core/VPSDKDefs.h"
#include "platform/protocol/framework/PeerNumber.h"

namespace VPSdk {

namespace {

// The device kinds of the environment reports the client handles.
constexpr uint32_t kReportAlarmHost = 1;
constexpr uint32_t kReportDoor = 2;
constexpr uint32_t kReportPower = 4;
constexpr uint32_t kPowerGridSubType = 5;

// The fields of a defence zone's entry, in order.
enum DefenceField : size_t { kZoneName, kZoneFirst, kZoneSecond, kZoneFirstFlag, kZoneSecondFlag };

// A decimal number at the start of the text (after blanks), clamped to 32
// bits; 0 when there is none.
int32_t LeadingNumber(const char* text) {
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text) return 0;
  // strtoll saturates at the 64-bit limits, so even longer digit runs clamp correctly:
  // "3000000000" gives 2147483647, while "12ab" gives 12.
  return static_cast<int32_t>(
      std::clamp<long long>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

std::optional<std::vector<EnvEntry>> UsedEnvEntries(const std::list<cfl::EnvInfo>& infos) {
  std::vector<EnvEntry> entries;
  for (const cfl::EnvInfo& info : infos) {
    if (info.DataLen <= 0) continue;
    const size_t held = strnlen(info.Data, sizeof info.Data);
    // DataLen comes from the message, so it must not exceed the text before the first NUL or the
    // array's end. A DataLen of 10 over the text "abc" (held 3) rejects the whole list, whereas a
    // zero or negative length merely skips its entry.
    if (static_cast<size_t>(info.DataLen) > held) return std::nullopt;
    const size_t used = static_cast<size_t>(info.DataLen);
    EnvEntry entry;
    entry.dataType = info.DataType;
    const char* p = info.Data;
    const char* const end = info.Data + used;
    while (true) {
      const char* cut = std::find(p, end, kEnvFieldSeparator);
      // Empty fields are kept so that later positions stay fixed: two adjacent separators between
      // A and B give A, an empty field and B, and a trailing separator adds a final empty field.
      entry.fields.emplace_back(p, cut);
      if (cut == end) break;
      p = cut + 1;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// One line per entry, fields rejoined with the separator; dataType does not appear in the text.
std::string EnvLines(const std::vector<EnvEntry>& entries) {
  std::string text;
  for (const EnvEntry& e : entries) {
    for (size_t i = 0; i < e.fields.size(); ++i) {
      if (i > 0) text += kEnvFieldSeparator;
      text += e.fields[i];
    }
    text += '\n';
  }
  return text;
}

std::optional<std::vector<DefenceRecord>> DefencesOf(const std::vector<EnvEntry>& entries) {
  std::vector<DefenceRecord> zones;
  zones.reserve(entries.size());
  // A zone's field must be there and read as its number (PeerNumber.h): a
  // value as 32 bits, a flag as 8.
  const auto number = [](const std::vector<std::string>& fields, size_t index, auto* out) {
    return index < fields.size() && cfl::readPeerNumber(fields[index], out);
  };
  for (const EnvEntry& e : entries) {
    DefenceRecord zone;
    if (!e.fields.empty()) BoundedCopy(zone.name, e.fields[kZoneName].c_str());
    // One missing or unreadable number discards all zones, including those already read. Fields
    // after the fifth are ignored.
    if (!number(e.fields, kZoneFirst, &zone.values[0]) || !number(e.fields, kZoneSecond, &zone.values[1]) ||
        !number(e.fields, kZoneFirstFlag, &zone.flags[0]) || !number(e.fields, kZoneSecondFlag, &zone.flags[1])) {
      return std::nullopt;
    }
    zones.push_back(zone);
  }
  return zones;
}

EnvReportReading ReadEnvReport(const cfl::CFLCUEnvReportRequest& report) {
  EnvReportReading r;
  switch (report.devtype) {
    case kReportAlarmHost:
      r.kind = EnvReportKind::kAlarmHost;
      break;
    case kReportDoor:
      r.kind = EnvReportKind::kDoor;
      break;
    case kReportPower:
      // Device kind 4 counts as the power grid only with sub-type 5; other sub-types yield kNone,
      // though the value is still read below.
      r.kind = report.subType == kPowerGridSubType ? EnvReportKind::kPowerGrid : EnvReportKind::kNone;
      break;
    default:
      break;
  }
  // The decoder keeps "message" terminated within its array.
  r.value = LeadingNumber(report.message);
  return r;
}

std::vector<McdDataRecord> McdRecordsOf(const std::list<cfl::MCDDataRecord>& records) {
  std::vector<McdDataRecord> out;
  out.reserve(records.size());
  for (const cfl::MCDDataRecord& r : records) {
    McdDataRecord m;
    BoundedCopy(m.id, r.id);
    BoundedCopy(m.time, r.time);
    m.isAlarm = r.isAlarm;
    m.aType = r.aType;
    m.level = r.level;
    m.val = r.val;
    BoundedCopy(m.unit, r.unit);
    BoundedCopy(m.desc, r.desc);
    out.push_back(m);
  }
  return out;
}

// Overwrites only the five result members; the body's device, channel and label stay as requested.
void ReadSCSChnStatus(const cfl::CFLCUGetSCSChnStateResponse& reply, GetSCSChnStatusMsg* body) {
  body->m_res = reply.res;
  body->m_devType = reply.devType;
  BoundedCopy(body->m_time, reply.time);
  body->m_var = reply.var;
  BoundedCopy(body->m_des, reply.des);
}

}  // namespace VPSdk
