// Feeds reply bodies to the central-management client's readers of record and
// data replies: the first byte picks the query type of the group records (or,
// above 7, the data-file form and the file store; from 0xE0 on, the reply
// step of a further family's type, whose reply class the registry makes: the
// row at that place of the table, or for 0xFF the row of the type the next
// two bytes name, high byte first), the rest is the body as it arrived. No
// read may pass the bytes given.
#include <cstddef>
#include <cstdint>
#include <string>

#include <vector>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSFamilyRequests.h"
#include "platform/client/cms/CMSFileReplies.h"
#include "platform/client/cms/CMSInformationQuery.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/protocol/framework/CFL_Registry.h"

namespace {

constexpr uint8_t kFamilyReplies = 0xE0;

// The reply of a served type's operation, with the body handed apart as the
// reassembler hands a large one (its length in Content-Length, a NUL after it).
constexpr uint8_t kFamilyReplyByType = 0xFF;

const std::vector<VPSdk::CMSFamilyRequests::Served>& Served() {
  static const bool registered = [] {
    VPSdk::RegisterCMSClientModule();  // the operations the module registers
    return true;
  }();
  (void)registered;
  static const std::vector<VPSdk::CMSFamilyRequests::Served> served = VPSdk::CMSFamilyRequests::ServedTypes();
  return served;
}

void ReadFamilyReply(const VPSdk::CMSFamilyRequests::Served& row, const std::string& body) {
  const cfl::CFLResponseFactory make = cfl::responseFactoryOfRow(cfl::findOperationRowByName(row.operation));
  if (make == nullptr) return;
  dsl::DRef<cfl::CFLMessageResponse> reply = make();
  reply->pdu().ContentLength = static_cast<int32_t>(body.size());
  VPSdk::VPSDKMessagePtr waiting = VPSdk::NewMessage(static_cast<uint32_t>(row.type));
  waiting->GetInnerMsg()->m_cmd = row.type;
  VPSdk::CMSFamilyRequests::ReadReplyOf(row.type, reply.get(), waiting.get(), body.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] == kFamilyReplyByType) {
    if (size < 3) return 0;
    const int32_t type = (data[1] << 8) | data[2];
    for (const VPSdk::CMSFamilyRequests::Served& row : Served()) {
      if (row.type == type) ReadFamilyReply(row, std::string(reinterpret_cast<const char*>(data) + 3, size - 3));
    }
    return 0;
  }
  if (data[0] >= kFamilyReplies) {
    const std::vector<VPSdk::CMSFamilyRequests::Served>& served = Served();
    ReadFamilyReply(served[(data[0] - kFamilyReplies) % served.size()], body);
    return 0;
  }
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
