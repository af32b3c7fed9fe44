// Fuzzes the JSON transport replies beside the general one (with attachments,
// toward a device-management server, the web JSON posts, the JSON stream) and
// the replies of every web post: the first byte picks the class, the rest is
// the received PDU. A reply that decodes has its JSON body unpacked and parsed
// (the packing headers as received) and is encoded again.
#include "fuzz/live_common/LiveFuzz.h"
#include "platform/protocol/devices/WebPostMessages.h"
#include "platform/protocol/sessions/JsonTransportMessages.h"

namespace {
using livefuzz::make;
#define CFL_WEB_REPLY_ROW(opcode, Request, Response, RequestShape, ReplyShape, path, pairs) make<cfl::Response>(),
const livefuzz::Make kClasses[] = {
    make<cfl::CFLGeneralJsonWithBinaryResponse>(),
    make<cfl::CFLDMSGeneralJsonResponse>(),
    make<cfl::CFLWebGeneralJsonTransportResponse>(),
    make<cfl::CFLWebJsonResponse>(),
    make<cfl::CFLTransportJsonStreamResponse>(),
    make<cfl::CFLGetLinkedResourceResponse>(),
    CFL_WEB_POSTS(CFL_WEB_REPLY_ROW)};
#undef CFL_WEB_REPLY_ROW

template <class Json>
void readJson(Json& reply) {
  const cfl::HTTPCommon& pdu = reply.pdu();
  reply.parseBody(reinterpret_cast<const char*>(pdu.getBody()), pdu.getBodyLength());
  reply.buildBody();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) {
    if (auto* general = dynamic_cast<cfl::CFLGeneralJsonTransportResponse*>(&m)) {
      readJson(*general);
    } else if (auto* dms = dynamic_cast<cfl::CFLDMSGeneralJsonResponse*>(&m)) {
      readJson(*dms);
    }
    m.encode();
  });
}
