#pragma once
// Test support for the message families declared as data: every default
// object of a group's classes encodes, comes back through the operation
// registry as the same class, takes the whole stream, and encodes again to
// the same bytes. Header-only; used by the family tests.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "platform/protocol/framework/CFL_Registry.h"

namespace cfl::testing {

// The serialised PDU of an encoded message.
inline std::string wireOf(CFLMessage& m) {
  HTTPCommon& p = m.pdu();
  return std::string(p.getStream(), static_cast<size_t>(p.getStreamLength()));
}

// One default object of T: encode, re-create, re-encode.
template <class T>
void expectRoundTrip(const char* operation) {
  dsl::DRef<T> sent = dsl::MakeRef<T>();
  ASSERT_EQ(sent->encode(), 0) << operation << " " << typeid(T).name();
  const std::string wire = wireOf(*sent);
  int32_t used = 0;
  dsl::DRef<CFLMessage> made = createMessageFromPacket(wire.c_str(), static_cast<int32_t>(wire.size()), &used);
  ASSERT_TRUE(made) << operation << " did not decode:\n" << wire;
  const CFLMessage& madeObject = *made;  // typeid of a plain reference: no side effect
  EXPECT_EQ(typeid(madeObject), typeid(T)) << operation;
  EXPECT_EQ(used, static_cast<int32_t>(wire.size())) << operation;
  EXPECT_EQ(made->getMessageType(), sent->getMessageType()) << operation;
  // Through the base: a class may have a body field of the same name.
  EXPECT_EQ(made->operation, static_cast<CFLMessage&>(*sent).operation) << operation;
  ASSERT_EQ(made->encode(), 0) << operation;
  EXPECT_EQ(wireOf(*made), wire) << operation;
}

}  // namespace cfl::testing

// CFL_SWEEP_ROW(opcode, name, Request, Response): one group row of the sweep.
#define CFL_SWEEP_ROW(opcode, name, Request, Response)      \
  ::cfl::testing::expectRoundTrip<::cfl::Request>(#name);   \
  ::cfl::testing::expectRoundTrip<::cfl::Response>(#name);
