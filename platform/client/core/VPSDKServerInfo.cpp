/*
 * Turns calls on server state and on recording control into message bodies and posts them. The
 * rows of the two .def lists are expanded twice: once into one type per operation, which Post
 * takes as its template argument, and once into the kOperations tables. Each method names its
 * operation, lists its pointer arguments in braces and passes fillers that write the body's
 * fields. RegisterCentralFacades ties these facades, and those of the neighbouring files, to their
 * interface numbers.
 */
#include "platform/client/core/VPSDKServerInfo.h"

#include <memory>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKFamilies.h"
#include "platform/client/core/VPSDKPec.h"
#include "platform/client/core/VPSDKTvWall.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"

namespace VPSdk {

#include "platform/client/core/VPSDKExtra.def"
#include "platform/client/core/VPSDKServerInfo.def"

namespace ServerInfoOp {
VPSDK_SERVER_INFO_OPERATIONS(VPSDK_FACADE_OP_TYPE)
}  // namespace ServerInfoOp
namespace ExtraOp {
VPSDK_EXTRA_M_OPERATIONS(VPSDK_FACADE_OP_TYPE)
}  // namespace ExtraOp

// Takes a whole row but keeps only the operation's kOp, so a table has the order of its .def list.
// The namespace comes in as a parameter, which lets one macro serve both lists.
#define CENTRAL_ROW(ns, slot, Name, type, BodyClass, route, login) ns::Name::kOp,
#define SERVER_INFO_ROW(...) CENTRAL_ROW(ServerInfoOp, __VA_ARGS__)
#define EXTRA_ROW(...) CENTRAL_ROW(ExtraOp, __VA_ARGS__)
const FacadeOp VPSDKServerInfo::kOperations[] = {VPSDK_SERVER_INFO_OPERATIONS(SERVER_INFO_ROW)};
const size_t VPSDKServerInfo::kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);
const FacadeOp VPSDKExtra_M::kOperations[] = {VPSDK_EXTRA_M_OPERATIONS(EXTRA_ROW)};
const size_t VPSDKExtra_M::kOperationCount = sizeof(kOperations) / sizeof(kOperations[0]);
#undef EXTRA_ROW
#undef SERVER_INFO_ROW
#undef CENTRAL_ROW

namespace {
constexpr int32_t kStorageServerType = 1;  // the storage query names its server so
constexpr int32_t kMainStream = 1;
constexpr int32_t kSecondStream = 2;
}  // namespace

// Builds no facade itself: each maker creates one for the entity it is handed and gives up
// ownership through the unique_ptr.
void RegisterCentralFacades() {
  RegisterFacadeMaker(VPSDK_INTERFACE_SERVER_INFO,
                      [](VPSDKEntityImpl* e) { return std::make_unique<VPSDKServerInfo>(e); });
  RegisterFacadeMaker(VPSDK_INTERFACE_EXTRA_M, [](VPSDKEntityImpl* e) { return std::make_unique<VPSDKExtra_M>(e); });
  RegisterTvWallFacade();
  RegisterPecFacade();
  RegisterFamilyFacades();
}

VPSDKServerInfo::VPSDKServerInfo(VPSDKEntityImpl* entity) : VPSDKTableFacade(VPSDK_INTERFACE_SERVER_INFO, entity) {}

int32_t VPSDKServerInfo::QueryServerList(const char* domainId, int32_t level) {
  using B = QueryServerListMsg;
  return Post<ServerInfoOp::QueryServerList>({domainId}, Set(&B::m_domainId, domainId), Set(&B::m_level, level));
}

int32_t VPSDKServerInfo::QuerySSInfo(const char* domainId, const char* serverCode) {
  using B = QuerySSInfoMsg;
  // The caller gives no server type here, so the body's type field is fixed to 1; RestartServer
  // forwards the caller's value instead.
  return Post<ServerInfoOp::QuerySSInfo>({domainId, serverCode}, Set(&B::m_domainId, domainId),
                                         Set(&B::m_serverCode, serverCode), Set(&B::m_serverType, kStorageServerType));
}

int32_t VPSDKServerInfo::RestartServer(const char* domainId, const char* serverCode, int32_t serverType) {
  using B = RestartServerMsg;
  return Post<ServerInfoOp::RestartServer>({domainId, serverCode}, Set(&B::m_domainId, domainId),
                                           Set(&B::m_serverCode, serverCode), Set(&B::m_serverType, serverType));
}

VPSDKExtra_M::VPSDKExtra_M(VPSDKEntityImpl* entity) : VPSDKTableFacade(VPSDK_INTERFACE_EXTRA_M, entity) {}

int32_t VPSDKExtra_M::StartRecord(const char* cameraId, int32_t streamType) {
  // Narrowed before posting, so the body holds only 1 or 2: a streamType of 0 or 7 goes out as 2.
  const int32_t stream = streamType == kMainStream ? kMainStream : kSecondStream;
  // The filler captures by reference, so it is valid only while this call is running.
  return Post<ExtraOp::StartRecord>({cameraId}, [&](StartRecordMsg& b) {
    b.m_cameraId = cameraId;
    b.m_streamType = stream;
  });
}

int32_t VPSDKExtra_M::StopRecord(const char* cameraId, int32_t streamType) {
  // The stream type goes out as given; the narrowing to 1 or 2 is StartRecord's alone.
  return Post<ExtraOp::StopRecord>({cameraId}, [&](StopRecordMsg& b) {
    b.m_cameraId = cameraId;
    b.m_streamType = streamType;
  });
}

}  // namespace VPSdk
