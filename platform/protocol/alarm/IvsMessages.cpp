/*
 * Binds the IVS messages to their numbers and body layouts, in three groups: rule and picture
 * queries sent as checked forms, pushed alarms left raw, and the paged search. A search runs in
 * order: 2182 starts it and returns _querySequence, 2183 asks for pages with that number, and 2184
 * stops it. Pictures of found alarms are fetched through 2185, whose request attaches a payload
 * behind its fields.
 */
#include "platform/protocol/alarm/IvsMessages.h"

#include <iterator>


namespace cfl {

namespace {
// Bounds one key and value pair. The longest text pairs here, "ruleName=" or "_address=" with 63
// characters, take 72, so 128 leaves room; a longer text field would need its own size, as the
// picture address has.
constexpr uint16_t kIvsPiece = 128;
// The picture address: 1,023 characters behind its key.
constexpr uint16_t kUrlPiece = 1100;

// Adds no completeness check, unlike the layout below. The rule, picture and search page replies
// all share it.
constexpr CFLBodyLayout kIvsRawReply = rawBody();
// For replies that declare no fields: those to the pushed alarms and to the search stop.
constexpr CFLBodyLayout kIvsWholeRawReply = withCheck(rawBody(), CFLCompleteness::WholeBody);
// The pushed alarms write no URL.
constexpr CFLBodyLayout kPushedRaw = rawBody();
// The picture request: the URL and content type 5 around the built body.
constexpr CFLBodyLayout kPictureRequest = attachedDataBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM);

// Defined ahead of kPicturePairs, which takes both its address and its element count.
CFL_TABLE_FIELDS(CFLCUGetIvsfAlarmPicRequest, CFL_GET_IVSF_PIC_FIELDS)
const CFLAttachedLayout kPicturePairs{kCFLCUGetIvsfAlarmPicRequestFields,
                                      std::size(kCFLCUGetIvsfAlarmPicRequestFields), "data"};

// The search requests wait for a short body (-2) rather than fail.
constexpr CFLBodyLayout searchForm(std::span<const CFLField> fields) {
  // The span lets one helper serve tables of six, four and two fields.
  return shortBodyCheck(checkedForm(fields, kIvsPiece, kIvsPiece));
}
}  // namespace

// Must precede the constructor, whose layout refers to this table.
CFL_TABLE_FIELDS(CFLCUGetIVSRuleRequest, CFL_GET_IVS_RULE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetIVSRuleRequest, CFLTableRequest, 148,
                      checkedForm(kCFLCUGetIVSRuleRequestFields, kIvsPiece, kIvsPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUGetIVSRuleResponse, CFLTableResponse, 148, kIvsRawReply)

CFL_TABLE_CONSTRUCTOR(CFLIvsAlarmRequest, CFLTableRequest, 149, kPushedRaw)
CFL_TABLE_CONSTRUCTOR(CFLIvsAlarmResponse, CFLTableResponse, 149, kIvsWholeRawReply)
CFL_TABLE_CONSTRUCTOR(CFLIvsAlarmPicRequest, CFLTableRequest, 151, kPushedRaw)
CFL_TABLE_CONSTRUCTOR(CFLIvsAlarmPicResponse, CFLTableResponse, 151, kIvsWholeRawReply)
CFL_TABLE_CONSTRUCTOR(CFLIvsAlarmWithPicRequest, CFLTableRequest, 352, kPushedRaw)
CFL_TABLE_CONSTRUCTOR(CFLIvsAlarmWithPicResponse, CFLTableResponse, 352, kIvsWholeRawReply)

CFL_TABLE_FIELDS(CFLGetIvsAlarmPicRequest, CFL_GET_IVS_ALARM_PIC_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetIvsAlarmPicRequest, CFLTableRequest, 152,
                      checkedForm(kCFLGetIvsAlarmPicRequestFields, kUrlPiece, kUrlPiece))
CFL_TABLE_CONSTRUCTOR(CFLGetIvsAlarmPicResponse, CFLTableResponse, 152, kIvsRawReply)

CFL_TABLE_FIELDS(CFLCUStartFindIvsfAlarmRequest, CFL_START_FIND_IVSF_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStartFindIvsfAlarmRequest, CFLTableRequest, 2182,
                      searchForm(kCFLCUStartFindIvsfAlarmRequestFields))
CFL_TABLE_FIELDS(CFLCUStartFindIvsfAlarmResponse, CFL_START_FIND_IVSF_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStartFindIvsfAlarmResponse, CFLTableResponse, 2182,
                      checkedForm(kCFLCUStartFindIvsfAlarmResponseFields, kIvsPiece, kIvsPiece))

CFL_TABLE_FIELDS(CFLCUDoFindIvsfAlarmRequest, CFL_DO_FIND_IVSF_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDoFindIvsfAlarmRequest, CFLTableRequest, 2183,
                      searchForm(kCFLCUDoFindIvsfAlarmRequestFields))
CFLCUDoFindIvsfAlarmResponse::CFLCUDoFindIvsfAlarmResponse() : CFLCountDataResponse(2183, kIvsRawReply) {}

// Names the search by device and by the _querySequence from the start reply.
CFL_TABLE_FIELDS(CFLCUStopFindIvsfAlarmRequest, CFL_STOP_FIND_IVSF_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStopFindIvsfAlarmRequest, CFLTableRequest, 2184,
                      searchForm(kCFLCUStopFindIvsfAlarmRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLCUStopFindIvsfAlarmResponse, CFLTableResponse, 2184, kIvsWholeRawReply)

CFLCUGetIvsfAlarmPicRequest::CFLCUGetIvsfAlarmPicRequest()
    : CFLAttachedDataRequest(2185, kPictureRequest, kPicturePairs) {}
// Differs from the page reply just in its number.
CFLCUGetIvsfAlarmPicResponse::CFLCUGetIvsfAlarmPicResponse() : CFLCountDataResponse(2185, kIvsRawReply) {}

}  // namespace cfl
