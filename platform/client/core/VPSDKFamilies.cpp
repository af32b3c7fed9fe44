/*
 * Turns facade calls into numbered messages for the GB28181 and second extra families. The
 * operation lists in the .def file are expanded twice, into one type per operation and into each
 * facade's kOperations table, so both come from the same rows. A method names its operation type,
 * lists the ids that must not be null, and passes setters that fill the message body; Post does
 * the rest and returns the sequence or -1. The facades keep no state, so a stop or reply call has
 * to carry everything it needs itself.
 */
#include "platform/client/core/VPSDKFamilies.h"

#include <memory>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/PlainBodies.h"

namespace VPSdk {

#include "platform/client/core/VPSDKFamilies.def"

namespace GbtOp {
// Each family has its own namespace, so the two lists may use the same operation name without a
// clash.
VPSDK_GBT28181_OPERATIONS(VPSDK_FACADE_OP_TYPE)
}  // namespace GbtOp
namespace ExtraAOp {
VPSDK_EXTRA_A_OPERATIONS(VPSDK_FACADE_OP_TYPE)
}  // namespace ExtraAOp

// Takes all seven columns of a row but uses only the namespace and name: the AdjustTime row
// becomes GbtOp::AdjustTime::kOp followed by a comma. The two variadic wrappers put the family's
// namespace in front of the row.
#define FAMILY_ROW(ns, slot, Name, type, BodyClass, route, login) ns::Name::kOp,
#define GBT_ROW(...) FAMILY_ROW(GbtOp, __VA_ARGS__)
#define EXTRA_A_ROW(...) FAMILY_ROW(ExtraAOp, __VA_ARGS__)
const FacadeOp VPSDKGbt28181::kOperations[] = {VPSDK_GBT28181_OPERATIONS(GBT_ROW)};
// Derived from the array, so a row added to the .def list changes the count by itself.
const size_t VPSDKGbt28181::kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);
const FacadeOp VPSDKExtra_A::kOperations[] = {VPSDK_EXTRA_A_OPERATIONS(EXTRA_A_ROW)};
const size_t VPSDKExtra_A::kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);
#undef EXTRA_A_ROW
#undef GBT_ROW
#undef FAMILY_ROW

namespace {
constexpr int32_t kToCUSend = 0;   // ToCU direction: a message to another client
constexpr int32_t kToCUReply = 1;  // its answer
constexpr int32_t kShareStart = 1;  // ShareRtspUrl operations
constexpr int32_t kShareStop = 2;

// The device a GB28181 command names, and its serial number when it has one.
template <class Body>
auto Device(const char* deviceId) {
  // Sets the device id only; methods with a serial number add their own Set for it. Body has to be
  // written at each call, as it cannot be deduced from a string argument.
  return Set(&Body::m_deviceId, deviceId);
}

auto Texts(const char* text1, const char* text2, const char* text3) {
  // Captures the pointers, not the characters, so the setter must be applied while the caller's
  // strings are still alive. The same holds for Share below.
  return [=](ToCUMsg& b) {
    BoundedCopy(b.m_texts[0], text1);
    BoundedCopy(b.m_texts[1], text2);
    BoundedCopy(b.m_texts[2], text3);
  };
}

// Start and stop use the same body and differ only in m_operation: ShareRtspUrl(7, 9, ...) gives
// operation 1 with ids 7 and 9, and StopShareRtspUrl(7, 9, ...) gives operation 2 with the same
// ids.
auto Share(int32_t operation, int32_t id1, int32_t id2, const char* camera1, const char* camera2,
           const char* camera3) {
  return [=](ShareRtspUrlMsg& b) {
    b.m_operation = operation;
    b.m_ids[0] = id1;
    b.m_ids[1] = id2;
    BoundedCopy(b.m_cameraIds[0], camera1);
    BoundedCopy(b.m_cameraIds[1], camera2);
    BoundedCopy(b.m_cameraIds[2], camera3);
  };
}
}  // namespace

// Must run before an entity is created. Both interfaces are among those made in the entity's
// constructor, so a later registration would leave that entity with the plain base facades for
// good.
void RegisterFamilyFacades() {
  RegisterFacadeMaker(VPSDK_INTERFACE_GBT28181,
                      [](VPSDKEntityImpl* e) { return std::make_unique<VPSDKGbt28181>(e); });
  RegisterFacadeMaker(VPSDK_INTERFACE_EXTRA_A, [](VPSDKEntityImpl* e) { return std::make_unique<VPSDKExtra_A>(e); });
}

// ---- GB28181 ----------------------------------------------------------------

VPSDKGbt28181::VPSDKGbt28181(VPSDKEntityImpl* entity) : VPSDKTableFacade(VPSDK_INTERFACE_GBT28181, entity) {}

// The braces hold the ids that must be present, so a null deviceId posts nothing and returns -1.
// The time is not among them and is passed on as text, without being parsed here.
int32_t VPSDKGbt28181::AdjustTime(const char* deviceId, const char* time) {
  return Post<GbtOp::AdjustTime>({deviceId}, Device<AdjustTimeMsg>(deviceId), Set(&AdjustTimeMsg::m_time, time));
}

// The sn is the caller's own text and goes into the body; it is separate from the sequence number
// returned, which is the one that identifies the posted message.
int32_t VPSDKGbt28181::GetDeviceStatusInfo(const char* deviceId, const char* sn) {
  using B = GetDeviceStatusInfoExMsg;
  return Post<GbtOp::GetDeviceStatusInfo>({deviceId}, Device<B>(deviceId), Set(&B::m_serialNumber, sn));
}

int32_t VPSDKGbt28181::GetDeviceInfo(const char* deviceId, const char* sn) {
  using B = GetDeviceInfoExMsg;
  return Post<GbtOp::GetDeviceInfo>({deviceId}, Device<B>(deviceId), Set(&B::m_serialNumber, sn));
}

int32_t VPSDKGbt28181::StartManualRecord(const char* deviceId, const char* sn) {
  using B = StartManualRecordMsg;
  return Post<GbtOp::StartManualRecord>({deviceId}, Device<B>(deviceId), Set(&B::m_serialNumber, sn));
}

int32_t VPSDKGbt28181::StopManualRecord(const char* deviceId, const char* sn) {
  using B = StopManualRecordMsg;
  return Post<GbtOp::StopManualRecord>({deviceId}, Device<B>(deviceId), Set(&B::m_serialNumber, sn));
}

// The recovery type travels in m_kind, a field name that StopRecovery and DeviceAlarmReset also
// use for their types. Type and channel are passed on without a range check here.
int32_t VPSDKGbt28181::DeviceRecovery(const char* deviceId, const char* sn, int32_t recoveryType, int32_t channel) {
  using B = DeviceRecoveryMsg;
  return Post<GbtOp::DeviceRecovery>({deviceId}, Device<B>(deviceId), Set(&B::m_serialNumber, sn),
                                     Set(&B::m_kind, recoveryType), Set(&B::m_channel, channel));
}

// Nothing is remembered from DeviceRecovery, so the caller names the device, type and channel
// again.
int32_t VPSDKGbt28181::StopRecovery(const char* deviceId, const char* sn, int32_t recoveryType, int32_t channel) {
  using B = StopRecoveryMsg;
  return Post<GbtOp::StopRecovery>({deviceId}, Device<B>(deviceId), Set(&B::m_serialNumber, sn),
                                   Set(&B::m_kind, recoveryType), Set(&B::m_channel, channel));
}

int32_t VPSDKGbt28181::DeviceAlarmReset(const char* deviceId, const char* sn, int32_t resetType, int32_t channel) {
  using B = DeviceAlarmResetMsg;
  return Post<GbtOp::DeviceAlarmReset>({deviceId}, Device<B>(deviceId), Set(&B::m_serialNumber, sn),
                                       Set(&B::m_kind, resetType), Set(&B::m_channel, channel));
}

int32_t VPSDKGbt28181::DeviceReboot(const char* deviceId, const char* sn) {
  using B = DeviceRebootMsg;
  return Post<GbtOp::DeviceReboot>({deviceId}, Device<B>(deviceId), Set(&B::m_serialNumber, sn));
}

int32_t VPSDKGbt28181::GetDecoderDeviceStatusInfo(const char* deviceId) {
  // The decoder commands carry a device id and no serial number. Their body classes are declared
  // with the spelling "Decorder", while the operation types use "Decoder".
  return Post<GbtOp::GetDecoderDeviceStatusInfo>({deviceId}, Device<GetDecorderDeviceStatusInfoExMsg>(deviceId));
}

int32_t VPSDKGbt28181::GetDecoderDeviceInfo(const char* deviceId) {
  return Post<GbtOp::GetDecoderDeviceInfo>({deviceId}, Device<GetDecorderDeviceInfoExMsg>(deviceId));
}

int32_t VPSDKGbt28181::DecoderDeviceReboot(const char* deviceId) {
  return Post<GbtOp::DecoderDeviceReboot>({deviceId}, Device<DecorderDeviceRebootMsg>(deviceId));
}

// ---- The second extra family ----------------------------------------------

VPSDKExtra_A::VPSDKExtra_A(VPSDKEntityImpl* entity) : VPSDKTableFacade(VPSDK_INTERFACE_EXTRA_A, entity) {}

// A null orgCode posts nothing and returns -1; subType goes through unchanged.
int32_t VPSDKExtra_A::GetOrgTree(const char* orgCode, int32_t subType) {
  return Post<ExtraAOp::GetOrgTree>({orgCode}, Set(&GetOrgTreeMsg::m_orgCode, orgCode),
                                    Set(&GetOrgTreeMsg::m_subType, subType));
}

// No required ids and no setters: the body is posted as it was constructed.
int32_t VPSDKExtra_A::GetAllDomainInfo() { return Post<ExtraAOp::GetAllDomainInfo>({}); }

int32_t VPSDKExtra_A::GetUserCameraId(int32_t userId) {
  // The required list is for text ids that can be null, so a numeric user id is not checked here
  // and 0 is posted like another value.
  return Post<ExtraAOp::GetUserCameraId>({}, Set(&GetUserCameraIdMsg::m_userId, userId));
}

// Shares ToCUMsg with ReplyToCU, and the direction tells them apart: 0 here with m_targetId set, 1
// there with m_replyId set. Each method leaves the other's id field untouched. None of the texts
// is required.
int32_t VPSDKExtra_A::SendToCU(int32_t targetId, const char* text1, const char* text2, const char* text3) {
  return Post<ExtraAOp::SendToCU>({}, Set(&ToCUMsg::m_direction, kToCUSend), Set(&ToCUMsg::m_targetId, targetId),
                                  Texts(text1, text2, text3));
}

int32_t VPSDKExtra_A::ReplyToCU(int32_t replyId, const char* text1, const char* text2, const char* text3) {
  return Post<ExtraAOp::ReplyToCU>({}, Set(&ToCUMsg::m_direction, kToCUReply), Set(&ToCUMsg::m_replyId, replyId),
                                   Texts(text1, text2, text3));
}

// Only the camera id is required. The times are 64-bit and are not compared here, so keeping begin
// before end is up to the caller.
int32_t VPSDKExtra_A::TalkLog(const char* cameraId, int64_t begin, int64_t end, const char* log) {
  using B = TalkLogMsg;
  return Post<ExtraAOp::TalkLog>({cameraId}, Set(&B::m_cameraId, cameraId), Set(&B::m_beginTime, begin),
                                 Set(&B::m_endTime, end), Set(&B::m_log, log));
}

int32_t VPSDKExtra_A::ShareRtspUrl(int32_t id1, int32_t id2, const char* camera1, const char* camera2,
                                   const char* camera3) {
  // Only camera1 is in the required list: a null there returns -1 with nothing posted, while
  // camera2 and camera3 are not part of that check.
  return Post<ExtraAOp::ShareRtspUrl>({camera1}, Share(kShareStart, id1, id2, camera1, camera2, camera3));
}

int32_t VPSDKExtra_A::StopShareRtspUrl(int32_t id1, int32_t id2, const char* camera1, const char* camera2,
                                       const char* camera3) {
  // Has its own operation type as well as operation value 2, so both have to stay matched to the
  // stop case when either is changed.
  return Post<ExtraAOp::StopShareRtspUrl>({camera1}, Share(kShareStop, id1, id2, camera1, camera2, camera3));
}

int32_t VPSDKExtra_A::GetMenuTool(int32_t value) {
  return Post<ExtraAOp::GetMenuTool>({}, Set(&GetMenuToolMsg::m_value, value));
}

int32_t VPSDKExtra_A::GetNews(int32_t newsType) {
  return Post<ExtraAOp::GetNews>({}, Set(&GetNewsMsg::m_newsType, newsType));
}

}  // namespace VPSdk
