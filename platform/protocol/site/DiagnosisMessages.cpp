/*
 * Defines the constructors of the diagnosis messages, each tying a class to its number, its body
 * layout and, where it has one, its field list. A request and its reply are given the same number,
 * so the two lines of a pair change together. Queries go out as forms; the report and result
 * counts come back as forms with named fields, while records, channel lists and report data come
 * back raw.
 */
#include "platform/protocol/site/DiagnosisMessages.h"

namespace cfl {

namespace {
// For the forms whose one field is the 64-wide id.
constexpr uint16_t kShortPiece = 128;
// For the count and info forms, whose text fields add up to 64 + 260 + 260 = 584 and 32 + 260 =
// 292, both more than the short value of 128.
constexpr uint16_t kWidePiece = 1024;
constexpr CFLBodyLayout kDiagnosisStrictRaw = rawLayout(kContentTypeByFamily, kStrict);
// Shared by the replies to the id, count and info queries and by the real-time alarm, which is a
// request.
constexpr CFLBodyLayout kDiagnosisWaitingRaw = rawLayout(kContentTypeByFamily, kLargeBody);
constexpr CFLBodyLayout kSmallRaw = rawLayout(kContentTypeByFamily, kSmallBody);
constexpr CFLBodyLayout kSmallXmlRaw = rawLayout(kXmlContent, kSmallBody);
// The third argument is given only here, for the task and report requests 2123 and 2124; the alarm
// request 332 is raw too but goes without it.
constexpr CFLBodyLayout kXmlRequest = rawLayout(kXmlContent, kSmallBody, true);
}  // namespace

// The list named here has to be the one the class was declared with, as both refer to the same
// members.
CFL_SITE_FORM(CFLCUQueryDiagnosisIdRequest, CFL_DIAG_ID_FIELDS, 325, kShortPiece)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryDiagnosisIdResponse, CFLTableResponse, 325, kDiagnosisWaitingRaw)
CFL_SITE_FORM(CFLCUQueryDiagnosisCountRequest, CFL_DIAG_COUNT_FIELDS, 326, kWidePiece)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryDiagnosisCountResponse, CFLTableResponse, 326, kDiagnosisWaitingRaw)
CFL_SITE_FORM(CFLCUQueryDiagnosisInfoRequest, CFL_DIAG_INFO_FIELDS, 327, kWidePiece)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryDiagnosisInfoResponse, CFLTableResponse, 327, kDiagnosisWaitingRaw)
CFL_SITE_FORM(CFLCUStopQueryDiagnosisInfoRequest, CFL_DIAG_ID_FIELDS, 328, kShortPiece)
CFL_TABLE_CONSTRUCTOR(CFLCUStopQueryDiagnosisInfoResponse, CFLTableResponse, 328, kSiteEmptyReply)
CFL_TABLE_CONSTRUCTOR(CFLCURealVideoDiagnosisAlarmRequest, CFLTableRequest, 332, kDiagnosisWaitingRaw)
CFL_TABLE_CONSTRUCTOR(CFLCURealVideoDiagnosisAlarmResponse, CFLTableResponse, 332, kSiteEmptyReply)

CFL_URL_FORM(CFLVqdsAlarmRequest, CFLTableRequest, CFL_VQDS_ALARM_FIELDS, 2157, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLVqdsAlarmResponse, CFLTableResponse, 2157, kDiagnosisStrictRaw)

CFL_TABLE_CONSTRUCTOR(CFLFunVQDSTaskRequest, CFLTableRequest, 2123, kXmlRequest)
CFL_URL_FORM(CFLFunVQDSTaskResponse, CFLTableResponse, CFL_VQDS_TASK_REPLY_FIELDS, 2123, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLFunVQDSDiagReport, CFLTableRequest, 2124, kXmlRequest)
CFL_TABLE_CONSTRUCTOR(CFLFunVQDSDiagReportResponse, CFLTableResponse, 2124, kDiagnosisStrictRaw)

CFL_URL_FORM(CFLCUGetVqdChnListRequest, CFLTableRequest, CFL_ORG_CODE_FIELDS, 2167, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLCUGetVqdChnListResponse, CFLTableResponse, 2167, kSmallRaw)

CFL_URL_FORM(CFLCUGetDiagReportCountRequest, CFLTableRequest, CFL_ORG_CODE_FIELDS, 2168, kStrict)
CFL_URL_FORM(CFLCUGetDiagReportCountResponse, CFLTableResponse, CFL_REPORT_COUNT_REPLY_FIELDS, 2168, kStrict,
             kNoContentType)
CFL_URL_FORM(CFLCUGetDiagReportDataRequest, CFLTableRequest, CFL_REPORT_DATA_FIELDS, 2169, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDiagReportDataResponse, CFLTableResponse, 2169, kSmallXmlRaw)
CFL_URL_FORM(CFLCUStopGetDiagReportRequest, CFLTableRequest, CFL_REPORT_STOP_FIELDS, 2170, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLCUStopGetDiagReportResponse, CFLTableResponse, 2170, kDiagnosisStrictRaw)

CFL_URL_FORM(CFLCUGetChnDiagResultCountRequest, CFLTableRequest, CFL_CHN_RESULT_COUNT_FIELDS, 2171, kStrict)
CFL_URL_FORM(CFLCUGetChnDiagResultCountResponse, CFLTableResponse, CFL_REPORT_COUNT_REPLY_FIELDS, 2171, kStrict,
             kNoContentType)
CFL_URL_FORM(CFLCUGetChnDiagResultDataRequest, CFLTableRequest, CFL_REPORT_DATA_FIELDS, 2172, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLCUGetChnDiagResultDataResponse, CFLTableResponse, 2172, kSmallXmlRaw)
CFL_URL_FORM(CFLCUStopGetChnDiagResultRequest, CFLTableRequest, CFL_REPORT_STOP_FIELDS, 2173, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLCUStopGetChnDiagResultResponse, CFLTableResponse, 2173, kDiagnosisStrictRaw)

}  // namespace cfl
