// Fuzzes the replies of the sessions family: the element and empty XML
// replies, the server map, the group, menu and leader lists, the option
// command and the domain list. The first byte picks the class, the rest is the
// received PDU; a message that decodes is encoded again.
#include "fuzz/live_common/LiveFuzz.h"
#include "platform/protocol/sessions/SessionsMessages.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLGetServerInfoResponse>(),    make<cfl::CFLCUGetUsergroupResponse>(),
    make<cfl::CFLCUGetMenuRightResponse>(),   make<cfl::CFLCUGetMenuRightExResponse>(),
    make<cfl::CFLCUGetLeaderIdsResponse>(),   make<cfl::CFLCUGetAuthorityResponse>(),
    make<cfl::CFLCUToCUResponse>(),           make<cfl::CFLCUGetAllDomainInfoResponse>(),
    make<cfl::CFLAddDMSClientResponse>(),     make<cfl::CFLCUDeviceGrantResponse>(),
    make<cfl::CFLGetChnRightResponse>(),      make<cfl::CFLSafeLoginResponse>(),
    make<cfl::CFLCancelGrantResponse>(),      make<cfl::CFLLoginWithVersionResponse>(),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) {
    if (auto* ex = dynamic_cast<cfl::CFLCUGetMenuRightExResponse*>(&m)) {
      ex->parseBody(reinterpret_cast<const char*>(m.pdu().getBody()));
    }
    m.encode();
  });
}
