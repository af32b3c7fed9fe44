/*
 * Declares the message classes through field lists: a list gives a class its members here and is
 * named again where the constructor is defined, so a field is added in one place. A message whose
 * body is not split into fields uses CFL_NO_FIELDS. In the paged queries the count reply hands out
 * querySession, which the data requests repeat with startIndex and count to pick a page, and which
 * the stop request sends last. The query under an id has no session: the id itself links its four
 * requests.
 */
#pragma once
// Video quality diagnosis: the query of diagnosis records under an id (id,
// count, info, stop), the real-time diagnosis alarm, the service's alarm
// notice, diagnosis tasks and reports (XML bodies placed by their sender),
// the channels under diagnosis, and the paged reports of an organisation and
// results of a camera (count, data, stop).
//
// Dates go out whole (64 bits). Fields are public; a message is used by one
// thread at a time.
#include <cstdint>
#include <string>

#include "platform/protocol/site/SiteForms.h"

namespace cfl {

// After C, the arguments of F are the type, member, starting value, name in the body and flags.
// The name is a separate string, so renaming a member alone does not change the message. The id
// query and the stop request share this list, so a field added to it lands in both.
#define CFL_DIAG_ID_FIELDS(F, B, C) F(C, CFLText<64>, id, {}, "id", 0)
// startTime and endtime are 32 bits wide, unlike beginDate and endDate of the camera results:
// 4294967296 assigned to one becomes 0. channelno starts at 4294967295, every bit set, so a
// channel left unset can be told from channel 0. The spellings differ in case (startTime but
// endtime), and the body uses them too, so evening them out would change the message.
#define CFL_DIAG_COUNT_FIELDS(F, B, C)                          \
  F(C, CFLText<64>, id, {}, "id", 0)                            \
  F(C, uint32_t, diagnosisId, 0, "diagnosisId", 0)              \
  F(C, CFLText<260>, diagDeviceId, {}, "diagDeviceId", 0)       \
  F(C, uint32_t, startTime, 0, "startTime", 0)                  \
  F(C, uint32_t, endtime, 0, "endtime", 0)                      \
  F(C, uint32_t, channelno, 4294967295u, "channelno", 0)        \
  F(C, CFLText<260>, diagType, {}, "diagType", 0)
// count and beginNum pick the part of the records to fetch. id is 32 wide here against 64 in the
// id and count lists, so an id meant for the whole query has to fit the narrower field.
#define CFL_DIAG_INFO_FIELDS(F, B, C)              \
  F(C, CFLText<32>, id, {}, "id", 0)               \
  F(C, uint32_t, count, 0, "count", 0)             \
  F(C, uint32_t, beginNum, 0, "beginNum", 0)       \
  F(C, CFLText<260>, diagType, {}, "diagType", 0)
// A class declared this way has its constructor defined apart, with its number and layout; a new
// message needs both lines.
CFL_TABLE_CLASS(CFLCUQueryDiagnosisIdRequest, CFLTableRequest, CFL_DIAG_ID_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryDiagnosisIdResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryDiagnosisCountRequest, CFLTableRequest, CFL_DIAG_COUNT_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryDiagnosisCountResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryDiagnosisInfoRequest, CFLTableRequest, CFL_DIAG_INFO_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryDiagnosisInfoResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUStopQueryDiagnosisInfoRequest, CFLTableRequest, CFL_DIAG_ID_FIELDS)
CFL_TABLE_CLASS(CFLCUStopQueryDiagnosisInfoResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCURealVideoDiagnosisAlarmRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCURealVideoDiagnosisAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_VQDS_ALARM_FIELDS(F, B, C)               \
  F(C, int32_t, channel, 0, "channel", 0)            \
  F(C, CFLText<64>, deviceId, {}, "deviceId", 0)     \
  F(C, int32_t, type, 0, "type", 0)                  \
  F(C, int32_t, status, 0, "status", 0)              \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)       \
  F(C, int32_t, deviceType, 0, "deviceType", 0)
CFL_TABLE_CLASS(CFLVqdsAlarmRequest, CFLTableRequest, CFL_VQDS_ALARM_FIELDS)
CFL_TABLE_CLASS(CFLVqdsAlarmResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLFunVQDSTaskRequest, CFLTableRequest, CFL_NO_FIELDS)
#define CFL_VQDS_TASK_REPLY_FIELDS(F, B, C)      \
  F(C, int32_t, _taskId, 0, "_taskId", 0)        \
  F(C, int32_t, _runState, 0, "_runState", 0)    \
  F(C, int32_t, _time, 0, "_time", 0)
CFL_TABLE_CLASS(CFLFunVQDSTaskResponse, CFLTableResponse, CFL_VQDS_TASK_REPLY_FIELDS)
CFL_TABLE_CLASS(CFLFunVQDSDiagReport, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLFunVQDSDiagReportResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_ORG_CODE_FIELDS(F, B, C) F(C, std::string, orgCode, {}, "orgCode", 0)
CFL_TABLE_CLASS(CFLCUGetVqdChnListRequest, CFLTableRequest, CFL_ORG_CODE_FIELDS)
CFL_TABLE_CLASS(CFLCUGetVqdChnListResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_REPORT_COUNT_REPLY_FIELDS(F, B, C)          \
  F(C, int32_t, count, 0, "count", 0)                   \
  F(C, int32_t, querySession, 0, "querySession", 0)
#define CFL_REPORT_DATA_FIELDS(F, B, C)                 \
  F(C, int32_t, querySession, 0, "querySession", 0)     \
  F(C, int32_t, startIndex, 0, "startIndex", 0)         \
  F(C, int32_t, count, 0, "count", 0)
#define CFL_REPORT_STOP_FIELDS(F, B, C) F(C, int32_t, querySession, 0, "querySession", 0)
CFL_TABLE_CLASS(CFLCUGetDiagReportCountRequest, CFLTableRequest, CFL_ORG_CODE_FIELDS)
CFL_TABLE_CLASS(CFLCUGetDiagReportCountResponse, CFLTableResponse, CFL_REPORT_COUNT_REPLY_FIELDS)
CFL_TABLE_CLASS(CFLCUGetDiagReportDataRequest, CFLTableRequest, CFL_REPORT_DATA_FIELDS)
CFL_TABLE_CLASS(CFLCUGetDiagReportDataResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUStopGetDiagReportRequest, CFLTableRequest, CFL_REPORT_STOP_FIELDS)
CFL_TABLE_CLASS(CFLCUStopGetDiagReportResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CHN_RESULT_COUNT_FIELDS(F, B, C)            \
  F(C, std::string, cameraId, {}, "cameraId", 0)        \
  F(C, int64_t, beginDate, 0, "beginDate", 0)           \
  F(C, int64_t, endDate, 0, "endDate", 0)
CFL_TABLE_CLASS(CFLCUGetChnDiagResultCountRequest, CFLTableRequest, CFL_CHN_RESULT_COUNT_FIELDS)
CFL_TABLE_CLASS(CFLCUGetChnDiagResultCountResponse, CFLTableResponse, CFL_REPORT_COUNT_REPLY_FIELDS)
CFL_TABLE_CLASS(CFLCUGetChnDiagResultDataRequest, CFLTableRequest, CFL_REPORT_DATA_FIELDS)
CFL_TABLE_CLASS(CFLCUGetChnDiagResultDataResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUStopGetChnDiagResultRequest, CFLTableRequest, CFL_REPORT_STOP_FIELDS)
CFL_TABLE_CLASS(CFLCUStopGetChnDiagResultResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
