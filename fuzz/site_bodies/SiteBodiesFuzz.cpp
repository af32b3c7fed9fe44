// Fuzzes the interrogation and site bodies read by hand: the burner list, the
// people-counting pages and records, the device-data document, the door
// rights and environment lists and the room list inside large-message
// bodies, the option command, the label list, the sentence reply and the
// calibration text read by their stated lengths, and the encode plan. The
// first byte picks the class, the rest is the received PDU; a message that
// decodes is read by its parser and encoded again.
#include "fuzz/live_common/LiveFuzz.h"
#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/site/SiteMessages.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLCUGetDevBurnerInfoResponse>(),  make<cfl::CFLCUQueryPersonCountResponse>(),
    make<cfl::CFLCUGetPeopleCountResponse>(),    make<cfl::CFLMCDReportDevDataRequest>(),
    make<cfl::CFLCUGetDoorAuthResponse>(),       make<cfl::CFLFiveUnionListInRequest>(),
    make<cfl::CFLGetLabelByFormCodeResponse>(),  make<cfl::CFLCUCommonSentenceResponse>(),
    make<cfl::CFLLoadMCaliInfoResponse>(),       make<cfl::CFLCUGetEncodePlanResponse>(),
    make<cfl::CFLCULoginInterrogationResponse>(), make<cfl::CFLCUEnvQueryResponse>(),
    make<cfl::CFLCUGetTemplateListResponse>(),   make<cfl::CFLCUQueryDoorInAndOutResponse>(),
};

// Large-message replies read their Params through the list's own operations.
bool parseLarge(cfl::CFLMessage& m, const char* body, int32_t length) {
  auto* large = dynamic_cast<cfl::CFLLargeMessageResponse*>(&m);
  if (large == nullptr) return false;
  large->parseLargeBody(body, length);
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) {
    const char* body = reinterpret_cast<const char*>(m.pdu().getBody());
    const int32_t length = m.pdu().getBodyLength();
    // Parsers are also handed a length larger than the bytes held, as a
    // receiver passing a stated Content-Length would.
    const int32_t stated = m.pdu().ContentLength;
    if (auto* burners = dynamic_cast<cfl::CFLCUGetDevBurnerInfoResponse*>(&m)) {
      burners->parseBody(body, stated);
    } else if (auto* page = dynamic_cast<cfl::CFLCUQueryPersonCountResponse*>(&m)) {
      page->parseBody(body, stated);
    } else if (auto* people = dynamic_cast<cfl::CFLCUGetPeopleCountResponse*>(&m)) {
      people->parseBody(body, static_cast<size_t>(length));
    } else if (auto* device = dynamic_cast<cfl::CFLMCDReportDevDataRequest*>(&m)) {
      device->parseBody(body, static_cast<size_t>(length));
    } else if (auto* sentence = dynamic_cast<cfl::CFLCUCommonSentenceResponse*>(&m)) {
      if (sentence->parseBody(body, length) == 0) (void)sentence->getData()[sentence->getDataLength()];
    } else if (auto* cali = dynamic_cast<cfl::CFLLoadMCaliInfoResponse*>(&m)) {
      if (cali->parseBody(body, length) == 0) (void)cali->getData()[cali->getDataLength()];
    } else {
      parseLarge(m, body, length);
    }
    m.encode();
  });
}
