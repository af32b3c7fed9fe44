/*
 * Gives five server-management exchanges, 2024 to 2028, their operation numbers and body layouts.
 * Four requests are built from field tables, while the status report and the five replies have raw
 * bodies that no table describes.
 */
#include "platform/protocol/sessions/ServerManagementMessages.h"

namespace cfl {

namespace {
// Short bodies under 8,192 bytes are waited for (-2).
const CFLBodyLayout kRawReply = rawBody();
// Kept apart from kRawReply because the report is a request and needs the two extra flags, which
// the replies do not set.
const CFLBodyLayout kStatusReportBody = rawBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM);
}  // namespace

CFL_TABLE_FIELDS(CFLGetServerDescRequest, CFL_SERVER_CODE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetServerDescRequest, CFLTableRequest, 2024,
                      shortBodyCheck(keyValueBody(kCFLGetServerDescRequestFields)))
CFLGetServerDescResponse::CFLGetServerDescResponse() : CFLTableResponse(2024, kRawReply) {}

CFL_TABLE_FIELDS(CFLGetServersStatusRequest, CFL_SERVERS_STATUS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetServersStatusRequest, CFLTableRequest, 2025,
                      shortBodyCheck(keyValueBody(kCFLGetServersStatusRequestFields)))
CFLGetServersStatusResponse::CFLGetServersStatusResponse() : CFLTableResponse(2025, kRawReply) {}

// With no field table behind it, the report text has to be in the message's body before encode()
// is called.
CFLReportServerStatusRequest::CFLReportServerStatusRequest() : CFLTableRequest(2026, kStatusReportBody) {}
CFLReportServerStatusResponse::CFLReportServerStatusResponse() : CFLTableResponse(2026, kRawReply) {}

CFL_TABLE_FIELDS(CFLRestartServerRequest, CFL_SERVER_CODE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLRestartServerRequest, CFLTableRequest, 2027,
                      shortBodyCheck(keyValueBody(kCFLRestartServerRequestFields)))
CFLRestartServerResponse::CFLRestartServerResponse() : CFLTableResponse(2027, kRawReply) {}

CFL_TABLE_FIELDS(CFLFunGetServerListRequest, CFL_TYPE_ONLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFunGetServerListRequest, CFLTableRequest, 2028,
                      checkedForm(kCFLFunGetServerListRequestFields, 128, 128))
CFLFunGetServerListResponse::CFLFunGetServerListResponse() : CFLTableResponse(2028, kRawReply) {}

}  // namespace cfl
