// The seeded round trip over every class of the interrogation and site
// families declared as data: each declared field set to 0 and empty, to its
// type's minimum and one character, and to its maximum and a text of its
// capacity - 1, then encoded, made again by the registry and compared field
// by field. What does not come back must be on the list of known losses
// below, each with its reason, and everything on the list must still be lost.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/protocol/case/CaseMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/site/SiteMessages.h"

using namespace cfl;
using cfl::testing::SeedMode;

namespace {

class SeededRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_GT(registerCaseOperations(), 0);
    ASSERT_GT(registerSiteOperations(), 0);
  }
};

std::set<std::string> lossesIn(SeedMode mode) {
  std::set<std::string> lost;
  CFL_CASE_OPERATIONS(CFL_SEEDED_ROW)
  CFL_SITE_OPERATIONS(CFL_SEEDED_ROW)
  return lost;
}

struct KnownLoss {
  const char* pattern;  // "Class.key", "Class:encode", or a prefix ending in "*"
  const char* reason;
};

constexpr const char* kAtoll =
    "a 64-bit number the reader takes with atoll: values past 2^63 - 1 come back as 2^63 - 1";
constexpr const char* kRefusedAtCapacity =
    "a text of its capacity - 1 does not fit the piece buffer the peer reads: encode refuses the message rather "
    "than cut it";

const KnownLoss kKnownLosses[] = {
    {"CFLCUQuerySMSRequest.begintime", kAtoll},
    {"CFLCUQuerySMSRequest.endtime", kAtoll},
    {"CFLReportSpanTestInfoRequest.endCapTime", kAtoll},
    {"CFLReportSpanTestInfoRequest.startCapTime", kAtoll},
    {"CFLCUCheckUdiskIdRequest:encode", kRefusedAtCapacity},
    {"CFLCULoginInterrogationRequest:encode", kRefusedAtCapacity},
    {"CFLCUSaveInterrogationCaseInfoRequest:encode", kRefusedAtCapacity},
    {"CFLCUSaveInterrogationPersonInfoRequest:encode", kRefusedAtCapacity},
    {"CFLWebTrialStateResponse.result", "the web reply's text is read from the body it receives, never written"},
};

bool matches(const std::string& loss, const char* pattern) {
  const std::string p = pattern;
  if (!p.empty() && p.back() == '*') return loss.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0;
  return loss == p;
}

}  // namespace

TEST_F(SeededRoundTrip, OnlyTheKnownFieldsAreLost) {
  std::map<std::string, int> seen;  // pattern -> losses it covered
  for (SeedMode mode : {SeedMode::Zero, SeedMode::Low, SeedMode::High}) {
    for (const std::string& loss : lossesIn(mode)) {
      const KnownLoss* known = nullptr;
      for (const KnownLoss& k : kKnownLosses) {
        if (matches(loss, k.pattern)) known = &k;
      }
      EXPECT_NE(known, nullptr) << loss << " is lost with the " << cfl::testing::seedModeName(mode) << " seed";
      if (known != nullptr) ++seen[known->pattern];
    }
  }
  for (const KnownLoss& k : kKnownLosses) EXPECT_GT(seen[k.pattern], 0) << k.pattern << " is no longer lost";
}
