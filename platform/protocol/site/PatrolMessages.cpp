/*
 * Binds the patrol messages to their opcodes and body layouts. Two local macros each define a
 * request and its reply under one opcode: one for requests sent as checked forms, the other for
 * requests whose raw body passes through unchanged. Two messages fall outside that pattern. The
 * web notice builds its own URL in encode(), and the task request hands a field table and a
 * payload key to the attached-data base class.
 */
#include "platform/protocol/site/PatrolMessages.h"

#include <charconv>
#include <iterator>
#include <string>

#include "platform/protocol/framework/HTTP/String.h"

namespace cfl {

namespace {
constexpr uint16_t kPatrolPiece = 1024;
constexpr CFLBodyLayout kStrictRaw = rawLayout(kContentTypeByFamily, kStrict);
constexpr CFLBodyLayout kPatrolWaitingRaw = rawLayout(kContentTypeByFamily, kLargeBody);
constexpr const char* kPatrolWebPath = "/customize-patrol/reflash.action";

constexpr CFLBodyLayout taskBody() {
  CFLBodyLayout layout = attachedDataBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM);
  return layout;
}
constexpr CFLBodyLayout webNotice() {
  CFLBodyLayout layout = rawLayout(0, kStrict);
  layout.contentTypeText = kWebFormContentType;
  return layout;
}
}  // namespace

// The field table comes first because checkedForm() names it as k<Name>Fields, so the order of
// these expansions matters. Request and reply take the same opcode argument and cannot drift
// apart.
#define CFL_PATROL_FORM(Name, LIST, opcode, Reply)                                                        \
  CFL_TABLE_FIELDS(Name, LIST)                                                                            \
  CFL_TABLE_CONSTRUCTOR(Name, CFLTableRequest, opcode, checkedForm(k##Name##Fields, kPatrolPiece, kPatrolPiece)) \
  CFL_TABLE_CONSTRUCTOR(Reply, CFLTableResponse, opcode, kStrictRaw)
// The forms use 2030 to 2034 and 2039; the raw messages below take the four opcodes between.
CFL_PATROL_FORM(CFLCUPatrolPersonRequest, CFL_PATROL_PERSON_FIELDS, 2030, CFLCUPatrolPersonResponse)
CFL_PATROL_FORM(CFLCUPatrolAddressRequest, CFL_PATROL_ADDRESS_FIELDS, 2031, CFLCUPatrolAddressResponse)
CFL_PATROL_FORM(CFLCUPatrolEventRequest, CFL_PATROL_EVENT_FIELDS, 2032, CFLCUPatrolEventResponse)
CFL_PATROL_FORM(CFLCUPatrolStickRequest, CFL_PATROL_STICK_FIELDS, 2033, CFLCUPatrolStickResponse)
CFL_PATROL_FORM(CFLCUPatrolAddressGroupsRequest, CFL_PATROL_GROUPS_FIELDS, 2034, CFLCUPatrolAddressGroupsResponse)
CFL_PATROL_FORM(CFLCUPatrolCallRecordRequest, CFL_PATROL_CALL_FIELDS, 2039, CFLCUPatrolCallRecordResponse)
#undef CFL_PATROL_FORM

#define CFL_PATROL_RAW(Name, opcode, Reply)                          \
  CFL_TABLE_CONSTRUCTOR(Name, CFLTableRequest, opcode, kPatrolWaitingRaw) \
  CFL_TABLE_CONSTRUCTOR(Reply, CFLTableResponse, opcode, kStrictRaw)
CFL_PATROL_RAW(CFLCUPatrolMapGroupsRequest, 2035, CFLCUPatrolMapGroupsResponse)
CFL_PATROL_RAW(CFLCUPatrolLinePlanRequest, 2036, CFLCUPatrolLinePlanResponse)
CFL_PATROL_RAW(CFLCUPatrolRecordRequest, 2037, CFLCUPatrolRecordResponse)
CFL_PATROL_RAW(CFLCUPatrolLineRequest, 2038, CFLCUPatrolLineResponse)
#undef CFL_PATROL_RAW

namespace {
const CFLBodyLayout kWebNotice = webNotice();
}  // namespace
CFLWebPatrolMsgUpdateRequest::CFLWebPatrolMsgUpdateRequest() : CFLTableRequest(2040, kWebNotice) {}

// Puts both parameters in the query string, so type 1 and act 2 end the URL with "?type=1&act=2".
// The base encode() runs last, once the URL and the empty body are set.
int32_t CFLWebPatrolMsgUpdateRequest::encode() {
  std::string url = "http://" + std::string(host) + ":" + std::to_string(port) + kPatrolWebPath +
                    "?type=" + std::to_string(type) + "&act=" + std::to_string(act);
  // Equality is refused too, because the terminating NUL needs the last byte of URL.
  if (url.size() >= sizeof URL) return -1;  // a host too long for the URL: nothing sent
  boundedCopy(URL, sizeof URL, url.c_str());
  commitBody(0);
  ContentLength = 0;
  return CFLTableRequest::encode();
}
CFL_TABLE_CONSTRUCTOR(CFLWebPatrolMsgUpdateResponse, CFLTableResponse, 2040, kStrictRaw)

namespace {
// The table must stand before kTaskPairs, which takes its address and its element count.
CFL_TABLE_FIELDS(CFLCUPatrolTaskRequest, CFL_PATROL_TASK_FIELDS)
const CFLAttachedLayout kTaskPairs{kCFLCUPatrolTaskRequestFields, std::size(kCFLCUPatrolTaskRequestFields), "data"};
const CFLBodyLayout kTaskBody = taskBody();
}  // namespace
CFLCUPatrolTaskRequest::CFLCUPatrolTaskRequest() : CFLAttachedDataRequest(2204, kTaskBody, kTaskPairs) {}
CFL_TABLE_CONSTRUCTOR(CFLCUPatrolTaskResponse, CFLTableResponse, 2204, kStrictRaw)

}  // namespace cfl
