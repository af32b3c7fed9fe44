#pragma once
// Meters and monitoring devices: meter thresholds and readings, the paged
// query of meter readings (start, get, stop), the monitoring devices' device
// lists and measured values (an XML body read by parseBody), and their
// control commands.
//
// Decimals are written with six places and a point whatever the process's
// locale. Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <cstring>
#include <list>
#include <string>

#include "platform/protocol/site/SiteForms.h"

namespace cfl {

#define CFL_UPDATE_THRESHOLD_FIELDS(F, B, C)                          \
  F(C, int32_t, _channelSeq, 0, "_channelSeq", 0)                     \
  F(C, CFLText<64>, _devCode, {}, "_devCode", 0)                      \
  F(C, float, _flowUpperLimit, 0, "_flowUpperLimit", 0)               \
  F(C, float, _gasUpperLimit, 0, "_gasUpperLimit", 0)                 \
  F(C, float, _pressureLowerLimit, 0, "_pressureLowerLimit", 0)       \
  F(C, float, _pressureUpperLimit, 0, "_pressureUpperLimit", 0)       \
  F(C, float, _tempreatureLowerLimit, 0, "_tempreatureLowerLimit", 0) \
  F(C, float, _tempreatureUpperLimit, 0, "_tempreatureUpperLimit", 0) \
  F(C, int32_t, _unitSeq, 0, "_unitSeq", 0)
CFL_TABLE_CLASS(CFLFunUpdateThresholdRequest, CFLTableRequest, CFL_UPDATE_THRESHOLD_FIELDS)
CFL_TABLE_CLASS(CFLFunUpdateThresholdResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_METER_STATUS_FIELDS(F, B, C)                      \
  F(C, int32_t, _channelSeq, 0, "_channelSeq", 0)             \
  F(C, float, _dailyValue, 0, "_dailyValue", 0)               \
  F(C, CFLText<64>, _devCode, {}, "_devCode", 0)              \
  F(C, float, _flow, 0, "_flow", 0)                           \
  F(C, float, _gas, 0, "_gas", 0)                             \
  F(C, float, _pressure, 0, "_pressure", 0)                   \
  F(C, float, _tempreature, 0, "_tempreature", 0)             \
  F(C, int32_t, _unitSeq, 0, "_unitSeq", 0)                   \
  F(C, int64_t, _date, 0, "_date", 0)                         \
  F(C, int32_t, _dailyValueStat, 0, "_dailyValueStat", 0)     \
  F(C, int32_t, _flowStat, 0, "_flowStat", 0)                 \
  F(C, int32_t, _gasStat, 0, "_gasStat", 0)                   \
  F(C, int32_t, _pressureStat, 0, "_pressureStat", 0)         \
  F(C, int32_t, _tempreatureStat, 0, "_tempreatureStat", 0)
CFL_TABLE_CLASS(CFLReportMeterStatusRequest, CFLTableRequest, CFL_METER_STATUS_FIELDS)
CFL_TABLE_CLASS(CFLReportMeterStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_START_METER_FIELDS(F, B, C)                   \
  F(C, int64_t, _beginDate, 0, "_beginDate", 0)           \
  F(C, int32_t, _channelSeq, 0, "_channelSeq", 0)         \
  F(C, CFLText<64>, _devCode, {}, "_devCode", 0)          \
  F(C, int64_t, _endDate, 0, "_endDate", 0)               \
  F(C, int32_t, _param, 0, "_param", 0)                   \
  F(C, int32_t, _unitSeq, 0, "_unitSeq", 0)
#define CFL_START_METER_REPLY_FIELDS(F, B, C)             \
  F(C, int32_t, _count, 0, "_count", 0)                   \
  F(C, int32_t, _querySession, 0, "_querySession", 0)
#define CFL_GET_METER_FIELDS(F, B, C)                     \
  F(C, int32_t, _count, 0, "_count", 0)                   \
  F(C, int32_t, _querySession, 0, "_querySession", 0)     \
  F(C, int32_t, _startIndex, 0, "_startIndex", 0)
#define CFL_STOP_METER_FIELDS(F, B, C) F(C, int32_t, _querySession, 0, "_querySession", 0)
CFL_TABLE_CLASS(CFLCUStartGetMeterStatusRequest, CFLTableRequest, CFL_START_METER_FIELDS)
CFL_TABLE_CLASS(CFLCUStartGetMeterStatusResponse, CFLTableResponse, CFL_START_METER_REPLY_FIELDS)
CFL_TABLE_CLASS(CFLCUGetMeterStatusRequest, CFLTableRequest, CFL_GET_METER_FIELDS)
CFL_TABLE_CLASS(CFLCUGetMeterStatusResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUStopGetMeterStatusRequest, CFLTableRequest, CFL_STOP_METER_FIELDS)
CFL_TABLE_CLASS(CFLCUStopGetMeterStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_MCD_CONTROL_FIELDS(F, B, C)              \
  F(C, CFLText<64>, id, {}, "id", 0)                 \
  F(C, CFLText<128>, _ctrID, {}, "_ctrID", 0)        \
  F(C, int32_t, label, 0, "label", 0)                \
  F(C, int32_t, op, 0, "op", 0)                      \
  F(C, CFLText<128>, param, {}, "param", 0)
#define CFL_MCD_CONTROL_REPLY_FIELDS(F, B, C)        \
  F(C, CFLText<256>, desc, {}, "desc", 0)            \
  F(C, int32_t, res, 0, "res", 0)
CFL_TABLE_CLASS(CFLMCDDevControlRequest, CFLTableRequest, CFL_MCD_CONTROL_FIELDS)
CFL_TABLE_CLASS(CFLMCDDevControlResponse, CFLTableResponse, CFL_MCD_CONTROL_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLMCDReportDevListRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLMCDReportDevListResponse, CFLTableResponse, CFL_NO_FIELDS)

struct MCDDataRecord {
  char id[64] = {};
  char time[64] = {};
  int32_t isAlarm = 0;
  int32_t aType = 0;
  int32_t level = 0;
  double val = 0;
  char unit[64] = {};
  char desc[1024] = {};
};

class CFLMCDReportDevDataRequest : public CFLTableRequest {
 public:
  CFLMCDReportDevDataRequest();
  // Reads the device-data document: "root" with "devId", "devType", "num"
  // and one record per "Data" element (elements of other names are no
  // records). 0; -1 for text that is not XML (every field kept).
  int32_t parseBody(const char* text, size_t length);
  int32_t parseBody(const char* text) { return parseBody(text, text ? std::strlen(text) : 0); }

  std::string devId;
  int32_t devType = 0;
  int32_t num = 0;  // as stated by the sender; not compared with the list
  std::list<MCDDataRecord> dataRecords;
};
CFL_TABLE_CLASS(CFLMCDReportDevDataResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
