/*
 * Ties the picture-service messages to their operation numbers and body layouts. Request and reply
 * of a pair are built with the same number, so changing it on one side alone splits the pair.
 * Requests use checked forms except the picture list, whose raw body has no field table.
 */
#include "platform/protocol/traffic/PictureServiceMessages.h"

namespace cfl {

// This line yields the kCFLLoginPtsRequestFields array that the constructor line below hands to
// its layout, so the table has to come first.
CFL_TABLE_FIELDS(CFLLoginPtsRequest, CFL_LOGIN_PTS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLLoginPtsRequest, CFLTableRequest, 250, checkedForm(kCFLLoginPtsRequestFields, 128, 128))
CFL_TABLE_FIELDS(CFLLoginPtsResponse, CFL_LOGIN_PTS_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLLoginPtsResponse, CFLTableResponse, 250, strictXml(kCFLLoginPtsResponseFields))

namespace {
// Read whole, although its body is the sender's.
const CFLBodyLayout kPtsListBody = withCheck(kRawOctetRequest, CFLCompleteness::WholeBody);
}  // namespace
// Written by hand, not through the constructor macro, because the class also overrides encode().
CFLNotifyPtsListRequest::CFLNotifyPtsListRequest() : CFLTableRequest(251, kPtsListBody) {}
// The field list is shared with the reply of operation 252: a field added to it appears in both.
CFL_TABLE_FIELDS(CFLNotifyPtsListResponse, CFL_PTS_RESULT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLNotifyPtsListResponse, CFLTableResponse, 251, strictXml(kCFLNotifyPtsListResponseFields))

// Every text full, the record is 3,773 characters: it always fits.
CFL_TABLE_FIELDS(CFLNotifyPtsPictureInfoRequest, CFL_PTS_PICTURE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLNotifyPtsPictureInfoRequest, CFLTableRequest, 252,
                      checkedForm(kCFLNotifyPtsPictureInfoRequestFields, 384, 384))
CFL_TABLE_FIELDS(CFLNotifyPtsPictureInfoResponse, CFL_PTS_RESULT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLNotifyPtsPictureInfoResponse, CFLTableResponse, 252,
                      strictXml(kCFLNotifyPtsPictureInfoResponseFields))

CFL_TABLE_FIELDS(CFLFUNPtsWorkNotifyRequest, CFL_PTS_WORK_NOTIFY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFUNPtsWorkNotifyRequest, CFLTableRequest, 206,
                      checkedForm(kCFLFUNPtsWorkNotifyRequestFields, 128, 128, CFL_BODY_TRAILING_AMP))
CFL_TABLE_CONSTRUCTOR(CFLFUNPtsWorkNotifyResponse, CFLTableResponse, 206, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CPtsRtpToPtsReq, CFL_PTS_RTP_FIELDS)
CFL_TABLE_CONSTRUCTOR(CPtsRtpToPtsReq, CFLTableRequest, 211, checkedForm(kCPtsRtpToPtsReqFields, 128, 128))
CFL_TABLE_FIELDS(CPtsRtpToPtsRes, CFL_PTS_RTP_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CPtsRtpToPtsRes, CFLTableResponse, 211, strictXml(kCPtsRtpToPtsResFields))

}  // namespace cfl
