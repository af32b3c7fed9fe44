// Every class of the alarm family: the default object of each encodes, comes
// back through the registry as the same class and encodes to the same bytes;
// every PDU (defaults and golden bodies with content) goes through the
// stream reassembler a byte at a time and in random splits; and the seeded
// round trip loses only the fields on its list, each with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/framework/CFL_Operations.def"
#include "platform/protocol/framework/CFL_StreamBuffer.h"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/GoldenStreams.h"

using namespace cfl;
using cfl::testing::addDefault;
using cfl::testing::addGolden;
using cfl::testing::expectEachByteByByteGivesOneMessage;
using cfl::testing::expectRandomSplitsComeOutInOrder;
using cfl::testing::Golden;
using cfl::testing::SeedMode;

// Joins the five operation lists, so that one row macro passed in reaches them all. The goldens,
// the default sweep and the seeded sweep expand it, and a list left out here drops out of all
// three.
#define CFL_ALARM_FAMILY_OPERATIONS(X) \
  CFL_ALARM_QUERY_OPERATIONS(X)        \
  CFL_ALARM_REPORT_OPERATIONS(X)       \
  CFL_ALARM_SCHEME_OPERATIONS(X)       \
  CFL_IVS_ALARM_OPERATIONS(X)          \
  CFL_ALARM_HOST_OPERATIONS(X)

namespace {

class AlarmFamily : public ::testing::Test {
 protected:
  // The round trips find their classes in the registry, so the operations have to be registered
  // before the first test body runs.
  static void SetUpTestSuite() { ASSERT_GT(registerAlarmOperations(), 0); }
};

std::vector<Golden> goldens() {
  std::vector<Golden> out;
#define CFL_STREAM_ROW(opcode, name, Request, Response) \
  addDefault<Request>(out, #name);                      \
  addDefault<Response>(out, #name);
  CFL_ALARM_FAMILY_OPERATIONS(CFL_STREAM_ROW)
#undef CFL_STREAM_ROW
  // Bodies with content.
  CFLCUQueryAlarmExRequest query;
  std::strcpy(query.devid, "dev-1");
  // Past 4294967295, the largest unsigned 32-bit value, so a field or reader narrowed to 32 bits
  // could not carry it.
  query.handle_date = 5000000000ull;
  addGolden(out, "cuQueryAlarmEx+filters", query);
  CFLCUQueryAlarmCountResponse count;
  count.count = 2;
  count.planNames = {"day", "night"};
  addGolden(out, "cuQueryAlarmCount+plans", count);
  CFLCUControlOutResponse holder;
  std::strcpy(holder.clientname, "desk 3");
  holder.level = 4;
  addGolden(out, "cuControlOut+holder", holder);
  CFLCUOSDOperationRequest osd;
  osd.content = std::string(900, 'x');
  addGolden(out, "CU_OSD_Operation+content", osd);
  CFLCUQueryOnlineCustomerRequest online;
  // Negative and below -2147483648, so both the sign and the upper 32 bits matter.
  online.beginTime = -5000000000ll;
  addGolden(out, "CU_QueryOnlineCustomer+time", online);
  return out;
}

}  // namespace

TEST_F(AlarmFamily, EveryDefaultObjectRoundTrips) { CFL_ALARM_FAMILY_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(AlarmFamily, EveryPduByteByByteGivesOneMessage) {
  const std::vector<Golden> all = goldens();
  // Guards the loop below: with a list that came out empty or much too short, the test would pass
  // having checked next to nothing.
  ASSERT_GT(all.size(), 90u);
  expectEachByteByByteGivesOneMessage(all);
}

TEST_F(AlarmFamily, AllPdusInRandomSplitsComeOutInOrder) {
  expectRandomSplitsComeOutInOrder(goldens(), 700, {3u, 11u, 2026u});
}

namespace {

// One field allowed to change in the round trip. Despite its name, pattern is compared as a whole
// string, so it takes no wildcards.
struct KnownLoss {
  const char* pattern;  // "Class.key" or "Class:encode"
  const char* reason;
};

constexpr const char* kAtoll =
    "a 64-bit number the reader takes with atoll: values past 2^63 - 1 come back as 2^63 - 1";

// Checked in both directions: a loss that is not listed fails the test, and so does an entry that
// no seed loses any more. Smaller values do survive, such as the 5000000000 that the goldens put
// in handle_date.
const KnownLoss kKnownLosses[] = {
    {"CFLCUQueryAlarmExRequest.handle_date", kAtoll},
    {"CFLFUNSystemAlarmRequest.diskCapacity", kAtoll},
    {"CFLFUNSystemAlarmRequest.usedCapacity", kAtoll},
};

std::set<std::string> lossesIn(SeedMode mode) {
  // Filled only by the expanded rows, which makes this local name part of what the macro relies
  // on. As a set, it holds a repeated loss once.
  std::set<std::string> lost;
  CFL_ALARM_FAMILY_OPERATIONS(CFL_SEEDED_ROW)
  return lost;
}

}  // namespace

TEST_F(AlarmFamily, SeededRoundTripLosesOnlyTheKnownFields) {
  std::map<std::string, int> seen;
  for (SeedMode mode : {SeedMode::Zero, SeedMode::Low, SeedMode::High}) {
    for (const std::string& loss : lossesIn(mode)) {
      const KnownLoss* known = nullptr;
      for (const KnownLoss& k : kKnownLosses) {
        if (loss == k.pattern) known = &k;
      }
      EXPECT_NE(known, nullptr) << loss << " is lost with the " << cfl::testing::seedModeName(mode) << " seed";
      if (known != nullptr) ++seen[known->pattern];
    }
  }
  // An entry that was never lost has no key in seen; operator[] then creates it with 0 and the
  // check fails, which keeps stale entries off the list.
  for (const KnownLoss& k : kKnownLosses) EXPECT_GT(seen[k.pattern], 0) << k.pattern << " is no longer lost";
}
