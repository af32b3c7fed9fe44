// Every class of every classed row of the operation table: its default
// object comes back through the registry as itself and encodes to the same
// bytes; and its PDU through the stream reassembler, fed a byte at a time and
// all of them back to back in random splits, comes out as exactly one
// message of its class that encodes to the same bytes. The class list is the
// table's (CFL_CLASSED_OPERATIONS), so a new group is swept unnamed; the three
// classes whose own wire does not come back are pinned (ClassedRows.h) and
// held to what they do instead.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/protocol/devices/tests/ClassedRows.h"
#include "platform/protocol/framework/CFL_Registry.h"
#include "platform/protocol/framework/CFL_StreamBuffer.h"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/framework/tests/GoldenStreams.h"

using namespace cfl;
using cfl::testing::addDefault;
using cfl::testing::expectEachByteByByteGivesOneMessage;
using cfl::testing::expectRandomSplitsComeOutInOrder;
using cfl::testing::Golden;

namespace {

std::vector<Golden> goldens() {
  std::vector<Golden> out;
#define CFL_STREAM_ROW(opcode, name, Request, Response)                                \
  if constexpr (cfl::testing::kOwnWireComesBack<Request>) addDefault<Request>(out, #name, false); \
  if constexpr (cfl::testing::kOwnWireComesBack<Response>) addDefault<Response>(out, #name, false);
  CFL_CLASSED_OPERATIONS(CFL_STREAM_ROW)
#undef CFL_STREAM_ROW
  // Bodies with content: a pushed notice carrying one record.
  InformationRecords one;
  one.layout = InformationLayout::A;
  one.a.resize(1);
  CFLCUNotifyInformationRequest notice;
  const std::string body = CFLCUNotifyInformationRequest::bodyText(156, 1, writeInformationRecords(one));
  std::memcpy(notice.getBody(), body.c_str(), body.size() + 1);
  notice.encode();
  out.push_back({"CUNotifyInformation+record", cfl::testing::wireOf(notice), &typeid(notice)});
  return out;
}

class FamilyStreams : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cfl::testing::registerEveryFamily(); }
};

}  // namespace

TEST_F(FamilyStreams, EveryPduByteByByteGivesOneMessage) {
  const std::vector<Golden> all = goldens();
  ASSERT_GT(all.size(), 200u);
  expectEachByteByByteGivesOneMessage(all);
}

TEST_F(FamilyStreams, AllPdusInRandomSplitsComeOutInOrder) {
  expectRandomSplitsComeOutInOrder(goldens(), 700, {1u, 7u, 2026u});
}

#define CFL_OWN_ROUND_TRIP_ROW(opcode, name, Request, Response)                                          \
  if constexpr (cfl::testing::kOwnWireComesBack<Request>) cfl::testing::expectRoundTrip<Request>(#name); \
  if constexpr (cfl::testing::kOwnWireComesBack<Response>) cfl::testing::expectRoundTrip<Response>(#name);

TEST_F(FamilyStreams, EveryDefaultObjectOfEveryClassedRowRoundTrips) { CFL_CLASSED_OPERATIONS(CFL_OWN_ROUND_TRIP_ROW) }

#undef CFL_OWN_ROUND_TRIP_ROW

// The pinned three still do what their pin says.
TEST_F(FamilyStreams, ThePinnedClassesDoWhatTheirPinSays) {
  for (dsl::DRef<CFLMessage> reply : {dsl::DRef<CFLMessage>(dsl::MakeRef<CFLCUDeviceModifyMessageResponse>()),
                                      dsl::DRef<CFLMessage>(dsl::MakeRef<CFLCUOrgMessageResponse>())}) {
    ASSERT_EQ(reply->encode(), 0);
    const std::string wire = cfl::testing::wireOf(*reply);
    int32_t used = 0;
    dsl::DRef<CFLMessage> made = createMessageFromPacket(wire.c_str(), static_cast<int32_t>(wire.size()), &used);
    ASSERT_TRUE(made);
    const CFLMessage& madeObject = *made;
    EXPECT_EQ(typeid(madeObject), typeid(CFLCUMessageResponse)) << "the generic reply";
  }
  CFLCUFocuseControlResponse focus;
  focus.encode();
  EXPECT_TRUE(cfl::testing::wireOf(focus).empty()) << "the focus acknowledgement writes nothing";
}
