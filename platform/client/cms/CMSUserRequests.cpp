#include "platform/client/cms/CMSUserRequests.h"

#include <algorithm>

#include "platform/client/cms/CMSSession.h"
#include "platform/client/cms/CMSTree.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/dsl/DLog.h"
#include "platform/protocol/live/TreeMessages.h"

namespace VPSdk {

std::vector<int32_t> DevicesInfoBatches(int32_t n, int32_t configMode) {
  std::vector<int32_t> counts;
  if (n < 1) return counts;
  if (configMode == 0) return DeviceTreeBatchCounts(n, 0);
  for (int32_t left = n; left > 0; left -= kDeviceTreeBatch) counts.push_back(std::min(left, kDeviceTreeBatch));
  return counts;
}

int32_t CMSUserRequests::HandleGetDevicesInfo(VPSDKMessage* msg) {
  auto* body = msg->Body<GetDevicesInfoMsg>();
  if (body == nullptr) return VPSDK_RET_NULL_MESSAGE;
  const int32_t n = std::min(body->m_count, static_cast<int32_t>(body->m_deviceIds.size()));
  const int32_t mode = m_context.entity ? m_context.entity->GetConfigMode() : 0;
  CMSSession& session = m_context.session;
  size_t next = 0;
  for (int32_t count : DevicesInfoBatches(n, mode)) {
    auto request = dsl::MakeRef<cfl::CFLCUGetDeviceTreeRequest>();
    request->id = static_cast<uint32_t>(session.m_userId);
    request->count = count;
    for (int32_t i = 0; i < count; ++i, ++next) {
      BoundedCopy(request->devid[i], sizeof request->devid[i], body->m_deviceIds[next].c_str());
    }
    const int32_t rc = session.SendAndWait(std::move(request), msg, m_context.NextSequence(), true);
    if (rc != 0) return rc;  // no further batch
  }
  DSL_LOG_INFO("[PSDK] GetDevicesInfo: %d ids asked", n);
  return 0;
}

}  // namespace VPSdk
