#pragma once
// Golden PDUs through the stream reassembler, for the families' tests: each
// PDU fed a byte at a time comes out as exactly one message of its class, and
// all of them back to back in random splits come out in order, each encoding
// to the same bytes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/protocol/framework/CFL_StreamBuffer.h"
#include "platform/protocol/framework/tests/FamilySweep.h"

namespace cfl::testing {

struct Golden {
  std::string name;
  std::string wire;
  const std::type_info* type;
};

// Keeps the class and the re-encoded bytes of every message the stream gives.
class GoldenCollector : public ICmdListener {
 public:
  int onMessage(int32_t, int32_t, CFLMessage* m) override {
    const CFLMessage& object = *m;
    types.push_back(&typeid(object));
    m->encode();
    wires.push_back(wireOf(*m));
    return 0;
  }
  int onLargeMessage(int32_t, int32_t, CFLMessage* m, const char*) override { return onMessage(0, 0, m); }
  std::vector<const std::type_info*> types;
  std::vector<std::string> wires;
};

template <class T>
void addGolden(std::vector<Golden>& out, const char* name, T& m) {
  ASSERT_EQ(m.encode(), 0) << name;
  out.push_back({name, wireOf(m), &typeid(T)});
}

// A fresh object of the class; a class whose fresh object does not encode is
// a failure, or left out when `mustEncode` is false.
template <class T>
void addDefault(std::vector<Golden>& out, const char* name, bool mustEncode = true) {
  dsl::DRef<T> m = dsl::MakeRef<T>();
  if (!mustEncode && m->encode() != 0) return;
  addGolden(out, name, *m);
}

inline void expectEachByteByByteGivesOneMessage(const std::vector<Golden>& all) {
  for (const Golden& g : all) {
    GoldenCollector got;
    CFLStreamBuffer stream(1, 0, &got);
    for (char c : g.wire) stream.inputData(&c, 1);
    ASSERT_EQ(got.types.size(), 1u) << g.name << "\n" << g.wire;
    EXPECT_EQ(*got.types[0], *g.type) << g.name;
    EXPECT_EQ(got.wires[0], g.wire) << g.name;
  }
}

inline void expectRandomSplitsComeOutInOrder(const std::vector<Golden>& all, size_t largestPiece,
                                             std::initializer_list<uint32_t> seeds) {
  std::string stream;
  for (const Golden& g : all) stream += g.wire;
  for (uint32_t seed : seeds) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> cut(1, largestPiece);
    GoldenCollector got;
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

}  // namespace cfl::testing
