/*
 * Binds three key=value pushes and one web notice to their operation numbers and body layouts. The
 * pushes' replies declare no fields and share one raw layout. The notice and its reply use the
 * same fixed path and strict check.
 */
#include "platform/protocol/case/SignStatusMessages.h"

namespace cfl {

namespace {
constexpr CFLBodyLayout kSignRawBody = rawBody();
constexpr const char* kTrialStatePath = "/itc/dip/dipTrialRoomPrebook_cmsNotify.action";
// The reply cannot reuse this layout because it adds its own field array, so its constructor
// repeats the path and the check; a change to either belongs in both places.
constexpr CFLBodyLayout kTrialStatePost = withCheck(webPostBody(kTrialStatePath), kStrict);
}  // namespace

CFL_TABLE_FIELDS(CFLCUSignStatusRequest, CFL_SIGN_STATUS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSignStatusRequest, CFLTableRequest, 2222, keyValueBody(kCFLCUSignStatusRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLCUSignStatusResponse, CFLTableResponse, 2222, kSignRawBody)

CFL_TABLE_FIELDS(CFLCUDevInterrogationCaseInfoRequest, CFL_DEV_CASE_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDevInterrogationCaseInfoRequest, CFLTableRequest, 2223,
                      keyValueBody(kCFLCUDevInterrogationCaseInfoRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLCUDevInterrogationCaseInfoResponse, CFLTableResponse, 2223, kSignRawBody)

CFL_TABLE_FIELDS(CFLCUPCaseGeneralRequest, CFL_CASE_GENERAL_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUPCaseGeneralRequest, CFLTableRequest, 2256, keyValueBody(kCFLCUPCaseGeneralRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLCUPCaseGeneralResponse, CFLTableResponse, 2256, kSignRawBody)

CFL_TABLE_CONSTRUCTOR(CFLWebTrialStateRequest, CFLTableRequest, 378, kTrialStatePost)
CFL_TABLE_FIELDS(CFLWebTrialStateResponse, CFL_WEB_TRIAL_STATE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLWebTrialStateResponse, CFLTableResponse, 378,
                      withCheck(webPostBody(kTrialStatePath, kCFLWebTrialStateResponseFields), kStrict))

}  // namespace cfl
