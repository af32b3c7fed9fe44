// Feeds reply bodies to the central-management client's readers of record and
// data replies: the first byte picks the query type of the group records (or,
// above 7, the data-file form and the file store), the rest is the body as it
// arrived. No read may pass the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/client/cms/CMSFileReplies.h"
#include "platform/client/cms/CMSInformationQuery.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/GeneralBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 10 < 8) {
    VPSdk::GetGroupByTypeMsg group;
    group.m_type = data[0] % 10;
    VPSdk::StoreInformationRecords(group, body.data(), body.size());
    return 0;
  }
  VPSdk::VPSDKMessagePtr owner = VPSdk::NewMessage(VPSdk::VPSDK_CMD_GET_OWNER_FILE);
  VPSdk::StoreLoadedData(owner.get(), body);
  VPSdk::VPSDKMessagePtr org = VPSdk::NewMessage(VPSdk::VPSDK_CMD_USER_ORG_INFO);
  org->GetInnerMsg()->m_cmd = VPSdk::VPSDK_CMD_USER_ORG_INFO;
  VPSdk::StoreReceivedFile(org.get(), body.data(), body.size());
  return 0;
}
