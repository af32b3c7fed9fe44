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

using namespace cfl;
using cfl::testing::SeedMode;

#define CFL_ALARM_FAMILY_OPERATIONS(X) \
  CFL_ALARM_QUERY_OPERATIONS(X)        \
  CFL_ALARM_REPORT_OPERATIONS(X)       \
  CFL_ALARM_SCHEME_OPERATIONS(X)       \
  CFL_IVS_ALARM_OPERATIONS(X)          \
  CFL_ALARM_HOST_OPERATIONS(X)

namespace {

class AlarmFamily : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GT(registerAlarmOperations(), 0); }
};

struct Golden {
  std::string name;
  std::string wire;
  const std::type_info* type;
};

class Collector : public ICmdListener {
 public:
  int onMessage(int32_t, int32_t, CFLMessage* m) override {
    const CFLMessage& object = *m;
    types.push_back(&typeid(object));
    m->encode();
    wires.push_back(cfl::testing::wireOf(*m));
    return 0;
  }
  int onLargeMessage(int32_t, int32_t, CFLMessage* m, const char*) override { return onMessage(0, 0, m); }
  std::vector<const std::type_info*> types;
  std::vector<std::string> wires;
};

template <class T>
void addGolden(std::vector<Golden>& out, const char* name, T& m) {
  ASSERT_EQ(m.encode(), 0) << name;
  out.push_back({name, cfl::testing::wireOf(m), &typeid(T)});
}

template <class T>
void addDefault(std::vector<Golden>& out, const char* name) {
  dsl::DRef<T> m = dsl::MakeRef<T>();
  addGolden(out, name, *m);
}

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
  online.beginTime = -5000000000ll;
  addGolden(out, "CU_QueryOnlineCustomer+time", online);
  return out;
}

}  // namespace

TEST_F(AlarmFamily, EveryDefaultObjectRoundTrips) { CFL_ALARM_FAMILY_OPERATIONS(CFL_SWEEP_ROW) }

TEST_F(AlarmFamily, EveryPduByteByByteGivesOneMessage) {
  const std::vector<Golden> all = goldens();
  ASSERT_GT(all.size(), 90u);
  for (const Golden& g : all) {
    Collector got;
    CFLStreamBuffer stream(1, 0, &got);
    for (char c : g.wire) stream.inputData(&c, 1);
    ASSERT_EQ(got.types.size(), 1u) << g.name << "\n" << g.wire;
    EXPECT_EQ(*got.types[0], *g.type) << g.name;
    EXPECT_EQ(got.wires[0], g.wire) << g.name;
  }
}

TEST_F(AlarmFamily, AllPdusInRandomSplitsComeOutInOrder) {
  const std::vector<Golden> all = goldens();
  std::string stream;
  for (const Golden& g : all) stream += g.wire;
  for (uint32_t seed : {3u, 11u, 2026u}) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> cut(1, 700);
    Collector got;
    CFLStreamBuffer buffer(1, 0, &got);
    for (size_t pos = 0; pos < stream.size();) {
      const size_t n = std::min(cut(random), stream.size() - pos);
      buffer.inputData(stream.data() + pos, static_cast<int32_t>(n));
      pos += n;
    }
    ASSERT_EQ(got.types.size(), all.size()) << "seed " << seed;
    for (size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(*got.types[i], *all[i].type) << all[i].name;
      EXPECT_EQ(got.wires[i], all[i].wire) << all[i].name;
    }
  }
}

namespace {

struct KnownLoss {
  const char* pattern;  // "Class.key" or "Class:encode"
  const char* reason;
};

constexpr const char* kAtoll =
    "a 64-bit number the reader takes with atoll: values past 2^63 - 1 come back as 2^63 - 1";

const KnownLoss kKnownLosses[] = {
    {"CFLCUQueryAlarmExRequest.handle_date", kAtoll},
    {"CFLFUNSystemAlarmRequest.diskCapacity", kAtoll},
    {"CFLFUNSystemAlarmRequest.usedCapacity", kAtoll},
};

std::set<std::string> lossesIn(SeedMode mode) {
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
  for (const KnownLoss& k : kKnownLosses) EXPECT_GT(seen[k.pattern], 0) << k.pattern << " is no longer lost";
}
