// Fuzzes what the power-environment module reads of its server: an
// environment query's reply (its entries' counted data split into fields,
// lines and defence zones), a pushed environment report (the notice it
// becomes and its value), a monitoring device's data report (its records)
// and a channel status reply (the caller's body it fills). The first byte
// picks the class, the rest is the received PDU.
#include <vector>

#include "fuzz/live_common/LiveFuzz.h"
#include "platform/client/dms/PESReadings.h"
#include "platform/protocol/site/SiteMessages.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLCUEnvQueryResponse>(),
    make<cfl::CFLCUEnvReportRequest>(),
    make<cfl::CFLMCDReportDevDataRequest>(),
    make<cfl::CFLCUGetSCSChnStateResponse>(),
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return livefuzz::DecodePicked(kClasses, data, size, [](cfl::CFLMessage& m) {
    const char* body = reinterpret_cast<const char*>(m.pdu().getBody());
    const int32_t length = m.pdu().getBodyLength();
    if (auto* reply = dynamic_cast<cfl::CFLCUEnvQueryResponse*>(&m)) {
      reply->parseLargeBody(body, length);
      if (const auto entries = VPSdk::UsedEnvEntries(reply->envInfos)) {
        (void)VPSdk::EnvLines(*entries).size();
        if (const auto zones = VPSdk::DefencesOf(*entries)) (void)zones->size();
      }
    } else if (auto* report = dynamic_cast<cfl::CFLCUEnvReportRequest*>(&m)) {
      (void)VPSdk::ReadEnvReport(*report).value;
    } else if (auto* device = dynamic_cast<cfl::CFLMCDReportDevDataRequest*>(&m)) {
      if (device->parseBody(body, static_cast<size_t>(length)) == 0) {
        (void)VPSdk::McdRecordsOf(device->dataRecords).size();
      }
    } else if (auto* status = dynamic_cast<cfl::CFLCUGetSCSChnStateResponse*>(&m)) {
      VPSdk::GetSCSChnStatusMsg body;
      VPSdk::ReadSCSChnStatus(*status, &body);
    }
  });
}
