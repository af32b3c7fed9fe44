#pragma once
// `PESReadings`: what the power-environment module makes of the platform's
// bytes, apart from any I/O so that each rule is one row of a table test and
// one fuzz target: the used fields of an environment query's entries, the
// defence zones and the text lines made of them, the notice a pushed
// environment report becomes, the records of a monitoring device's data
// report, and a channel's status from the SCS service. Pure functions; any
// thread.
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/protocol/recording/PtzConfigMessages.h"
#include "platform/protocol/site/MeterMessages.h"
#include "platform/protocol/site/PowerEnvMessages.h"

namespace VPSdk {

// One entry of an environment query's reply that carries data: its kind and
// the fields of its used text, in order.
struct EnvEntry {
  int32_t dataType = 0;
  std::vector<std::string> fields;
};

// The separator of the fields inside an entry's data.
inline constexpr char kEnvFieldSeparator = '^';

// The entries that carry data: an entry uses its first DataLen characters of
// Data; an entry whose DataLen is 0 or less is skipped. DataLen names the
// data's length: Data shorter than it (as the reply carried it, or as the
// record holds it) does not read, and then nothing does.
std::optional<std::vector<EnvEntry>> UsedEnvEntries(const std::list<cfl::EnvInfo>& infos);

// The entries as text: one line per entry ("\n" after each), its fields
// joined by "^" again.
std::string EnvLines(const std::vector<EnvEntry>& entries);

// The defence zones, one per entry: the fields are the zone's name (at most
// 63 characters), its two numbers and its two 8-bit flags, each needed.
// Nothing when a field is missing or is no number of its width (the reply
// is unreadable, never a zone of 0).
std::optional<std::vector<DefenceRecord>> DefencesOf(const std::vector<EnvEntry>& entries);

// What a pushed environment report becomes for the caller.
enum class EnvReportKind {
  kNone,       // a report of a kind the client does not handle: no notice
  kAlarmHost,  // devtype 1: VPSDK_CMD_A_HOST_REPORT
  kDoor,       // devtype 2: VPSDK_CMD_D_CTRL_REPORT
  kPowerGrid,  // devtype 4, sub-type 5: VPSDK_CMD_POWER_GRID_REPORT
};
struct EnvReportReading {
  EnvReportKind kind = EnvReportKind::kNone;
  int32_t value = 0;  // the decimal number that begins "message" (0: none)
};
EnvReportReading ReadEnvReport(const cfl::CFLCUEnvReportRequest& report);

// The records of a monitoring device's data report, in order.
std::vector<McdDataRecord> McdRecordsOf(const std::list<cfl::MCDDataRecord>& records);

// A channel status reply's result code, device type, time, number and
// description into the caller's body (each text bounded by its field); the
// body's ids and label stay.
void ReadSCSChnStatus(const cfl::CFLCUGetSCSChnStateResponse& reply, GetSCSChnStatusMsg* body);

}  // namespace VPSdk
