/*
 * Binds the platform flow, span test, self-check and disk check messages to their opcodes and
 * layouts, with no parsing code of its own. The flow query is a URL form in both directions, while
 * the disk check gets its status back as XML.
 */
#include "platform/protocol/site/PlatformFlowMessages.h"

namespace cfl {

CFL_URL_FORM(CFLQueryPlatformFlowRequest, CFLTableRequest, CFL_PLATFORM_FLOW_FIELDS, 2209, kStrict)
CFL_URL_FORM(CFLQueryPlatformFlowResponse, CFLTableResponse, CFL_PLATFORM_FLOW_REPLY_FIELDS, 2209, kStrict)

CFL_URL_FORM(CFLReportSpanTestInfoRequest, CFLTableRequest, CFL_SPAN_TEST_FIELDS, 2213, kSmallBody)
CFL_TABLE_CONSTRUCTOR(CFLReportSpanTestInfoResponse, CFLTableResponse, 2213, rawLayout(kOctetContent, kSmallBody))

namespace {
// The notice has no field table, so its three members are not tied to the body by this layout.
constexpr CFLBodyLayout kSelfCheckNotice = rawLayout(kNoContentType, kLargeBody);
}  // namespace
CFLDMSDevSelfCheckNotifyRequest::CFLDMSDevSelfCheckNotifyRequest() : CFLTableRequest(2260, kSelfCheckNotice) {}
CFL_TABLE_CONSTRUCTOR(CFLDMSDevSelfCheckNotifyResponse, CFLTableResponse, 2260,
                      rawLayout(kOctetContent, kSmallBody))

// A disk id too long for its 128-byte piece is refused, not cut.
CFL_SITE_FORM(CFLCUCheckUdiskIdRequest, CFL_CHECK_UDISK_FIELDS, 159, 128)
CFL_TABLE_FIELDS(CFLCUCheckUdiskIdResponse, CFL_CHECK_UDISK_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUCheckUdiskIdResponse, CFLTableResponse, 159,
                      elementXmlBody(kCFLCUCheckUdiskIdResponseFields))

}  // namespace cfl
