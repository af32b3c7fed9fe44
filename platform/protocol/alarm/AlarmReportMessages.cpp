/*
 * Binds each alarm report, alarm output and on-screen display message to its number and to the
 * layout that encodes and decodes its body. A request and its reply carry the same number, so the
 * two constructors of a pair have to change together. Messages with fields take them from the
 * header's field lists, turned here into tables that the layouts walk. Messages without fields
 * rely on a raw layout or on the shared empty-reply layout.
 */
#include "platform/protocol/alarm/AlarmReportMessages.h"

namespace cfl {

namespace {
// A 4,095-character alarm text behind its key.
constexpr uint16_t kReportMessagePiece = 4200;
// The OSD operation's pairs are formatted and read in 1,024-byte buffers on
// both sides: a longer pair is refused.
constexpr uint16_t kOsdPiece = 1024;

// Shared by the replies numbered 2050, 2106, 2179 and 2180. They declare no fields, so the body
// stays raw and the whole-body check is the one condition added to it. The field-less replies 68,
// 144, 145 and 1005 use kEmptyReplyUselessRequired instead, and a change here does not reach them.
constexpr CFLBodyLayout kReportWholeRawReply = withCheck(rawBody(), CFLCompleteness::WholeBody);
// The application's alarm: the URL, no content type (the send-with-body
// call sets it), the short-body check.
constexpr CFLBodyLayout kAppAlarmRequest = rawBody(CFL_BODY_URL_STEP);
// The changed-OSD notice: the URL, content type 5 around the sender's text.
constexpr CFLBodyLayout kOsdChangedRequest =
    withCheck(rawBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM), CFLCompleteness::WholeBody);
}  // namespace

// The table has to be defined before the constructor that names it. It expands the same list that
// declares the class members, so a new field is added once, in the header. Its longest pair must
// still fit the piece size: "message=" is 8 characters and the text at most 4,095, giving 4,103,
// which is under 4,200.
CFL_TABLE_FIELDS(CFLAlarmRequest, CFL_INTERNAL_ALARM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAlarmRequest, CFLTableRequest, 68,
                      checkedForm(kCFLAlarmRequestFields, kReportMessagePiece, kReportMessagePiece))
CFL_TABLE_CONSTRUCTOR(CFLAlarmResponse, CFLTableResponse, 68, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUControlOutRequest, CFL_CONTROL_OUT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUControlOutRequest, CFLTableRequest, 115,
                      checkedForm(kCFLCUControlOutRequestFields, 128, 128))
CFL_TABLE_FIELDS(CFLCUControlOutResponse, CFL_CONTROL_OUT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUControlOutResponse, CFLTableResponse, 115,
                      elementXmlBody(kCFLCUControlOutResponseFields))

CFL_TABLE_FIELDS(CFLFUNSystemAlarmRequest, CFL_FUN_SYSTEM_ALARM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFUNSystemAlarmRequest, CFLTableRequest, 144,
                      checkedForm(kCFLFUNSystemAlarmRequestFields, kReportMessagePiece, kReportMessagePiece))
CFL_TABLE_CONSTRUCTOR(CFLFUNSystemAlarmResponse, CFLTableResponse, 144, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUSystemAlarmRequest, CFL_CU_SYSTEM_ALARM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSystemAlarmRequest, CFLTableRequest, 145,
                      checkedForm(kCFLCUSystemAlarmRequestFields, kReportMessagePiece, kReportMessagePiece))
CFL_TABLE_CONSTRUCTOR(CFLCUSystemAlarmResponse, CFLTableResponse, 145, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUOSDAlarmRequest, CFL_OSD_ALARM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUOSDAlarmRequest, CFLTableRequest, 1005,
                      checkedForm(kCFLCUOSDAlarmRequestFields, kReportMessagePiece, kReportMessagePiece))
CFL_TABLE_CONSTRUCTOR(CFLCUOSDAlarmResponse, CFLTableResponse, 1005, kEmptyReplyUselessRequired)

CFL_TABLE_CONSTRUCTOR(CFLAppAlarmRequest, CFLTableRequest, 2050, kAppAlarmRequest)
CFL_TABLE_CONSTRUCTOR(CFLAppAlarmResponse, CFLTableResponse, 2050, kReportWholeRawReply)

CFL_TABLE_FIELDS(CFLClientAlarmRequest, CFL_CLIENT_ALARM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLClientAlarmRequest, CFLTableRequest, 2106, keyValueBody(kCFLClientAlarmRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLClientAlarmResponse, CFLTableResponse, 2106, kReportWholeRawReply)

CFL_TABLE_FIELDS(CFLCUOSDOperationRequest, CFL_OSD_OPERATION_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUOSDOperationRequest, CFLTableRequest, 2179,
                      checkedForm(kCFLCUOSDOperationRequestFields, kOsdPiece, kOsdPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUOSDOperationResponse, CFLTableResponse, 2179, kReportWholeRawReply)

CFL_TABLE_CONSTRUCTOR(CFLCUNotifyOSDChangedRequest, CFLTableRequest, 2180, kOsdChangedRequest)
CFL_TABLE_CONSTRUCTOR(CFLCUNotifyOSDChangedResponse, CFLTableResponse, 2180, kReportWholeRawReply)

}  // namespace cfl
