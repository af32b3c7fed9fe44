#pragma once
// Test support for the message families declared as data: every default
// object of a group's classes encodes, comes back through the operation
// registry as the same class, takes the whole stream, and encodes again to
// the same bytes. Header-only; used by the family tests.
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <span>
#include <string>
#include <typeinfo>

#include "platform/protocol/framework/CFL_Body.h"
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

// The seeded round trip: every declared field of a class set to a value of a
// mode, encoded, made again from the wire by the registry and compared field
// by field with the family's own wire text. What does not come back is
// returned as "Class.key" (or "Class:encode" / "Class:decode" when the whole
// message fails), for the caller to hold against its list of known losses.
namespace cfl::testing {

enum class SeedMode { Zero, Low, High };  // 0 and empty; minimum; maximum and capacity - 1

inline const char* seedModeName(SeedMode mode) {
  return mode == SeedMode::Zero ? "zero" : mode == SeedMode::Low ? "low" : "high";
}

// Form-safe letters for texts, cycling so that a cut or shifted text shows.
inline std::string seedText(size_t length) {
  std::string text(length, 'a');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (i % 26));
  return text;
}

template <class I>
I seedInteger(SeedMode mode) {
  if (mode == SeedMode::Zero) return 0;
  return mode == SeedMode::Low ? std::numeric_limits<I>::min() : std::numeric_limits<I>::max();
}

inline void seedField(CFLMessage& message, const CFLField& field, SeedMode mode) {
  void* at = field.ref(message);
  switch (field.type) {
    case CFLFieldType::Int8: *static_cast<int8_t*>(at) = seedInteger<int8_t>(mode); break;
    case CFLFieldType::UInt8: *static_cast<uint8_t*>(at) = seedInteger<uint8_t>(mode); break;
    case CFLFieldType::Int16: *static_cast<int16_t*>(at) = seedInteger<int16_t>(mode); break;
    case CFLFieldType::UInt16: *static_cast<uint16_t*>(at) = seedInteger<uint16_t>(mode); break;
    case CFLFieldType::Int32: *static_cast<int32_t*>(at) = seedInteger<int32_t>(mode); break;
    case CFLFieldType::UInt32: *static_cast<uint32_t*>(at) = seedInteger<uint32_t>(mode); break;
    case CFLFieldType::Int64: *static_cast<int64_t*>(at) = seedInteger<int64_t>(mode); break;
    case CFLFieldType::UInt64: *static_cast<uint64_t*>(at) = seedInteger<uint64_t>(mode); break;
    // Values that print exactly with six decimals.
    case CFLFieldType::Float: *static_cast<float*>(at) = mode == SeedMode::Zero ? 0.f : mode == SeedMode::Low ? -0.5f : 4096.25f; break;
    case CFLFieldType::Double: *static_cast<double*>(at) = mode == SeedMode::Zero ? 0.0 : mode == SeedMode::Low ? -0.5 : 1048576.125; break;
    case CFLFieldType::Bool: *static_cast<bool*>(at) = mode == SeedMode::High; break;
    case CFLFieldType::Text: {
      const std::string text = seedText(mode == SeedMode::Zero ? 0 : mode == SeedMode::Low ? 1 : field.capacity - 1);
      std::memcpy(at, text.c_str(), text.size() + 1);
      break;
    }
    case CFLFieldType::String: *static_cast<std::string*>(at) = seedText(mode == SeedMode::High ? 300 : mode == SeedMode::Low ? 1 : 0); break;
    case CFLFieldType::KitString: *static_cast<dsl::DStr*>(at) = seedText(mode == SeedMode::High ? 300 : mode == SeedMode::Low ? 1 : 0).c_str(); break;
  }
}

// A class's name without its namespace, as the loss lists write it.
inline std::string demangledName(const std::type_info& type) {
  int status = 0;
  char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && text != nullptr ? text : type.name();
  std::free(text);
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

inline const CFLBodyLayout* layoutOf(CFLMessage& message) {
  if (auto* r = dynamic_cast<CFLFamilyRequest*>(&message)) return &r->bodyLayout();
  if (auto* r = dynamic_cast<CFLFamilyResponse*>(&message)) return &r->bodyLayout();
  return nullptr;
}

// One class in one mode: the losses found, added to `lost`.
template <class T>
void seededRoundTrip(SeedMode mode, std::set<std::string>& lost) {
  dsl::DRef<T> sent = dsl::MakeRef<T>();
  const CFLBodyLayout* layout = layoutOf(*sent);
  if (layout == nullptr) return;
  const std::string name = demangledName(typeid(T));
  for (const CFLField& f : layout->fields) seedField(*sent, f, mode);
  if (sent->encode() != 0) {
    lost.insert(name + ":encode");
    return;
  }
  const std::string wire = wireOf(*sent);
  int32_t used = 0;
  dsl::DRef<CFLMessage> made = createMessageFromPacket(wire.c_str(), static_cast<int32_t>(wire.size()), &used);
  const CFLMessage* madeObject = made.get();
  if (!made || typeid(*madeObject) != typeid(T) || used != static_cast<int32_t>(wire.size())) {
    lost.insert(name + ":decode");
    return;
  }
  const std::span<const CFLField> read = layout->readFields.empty() ? layout->fields : layout->readFields;
  for (const CFLField& f : read) {
    if (f.flags & (CFL_WRITE_ONLY | CFL_READ_ONLY)) continue;
    if (fieldText(*sent, f, layout->family) != fieldText(*made, f, layout->family)) lost.insert(name + "." + f.key);
  }
}

}  // namespace cfl::testing

// CFL_SEEDED_ROW(opcode, name, Request, Response): one group row of the seeded
// round trip; expects `mode` and `lost` in scope.
#define CFL_SEEDED_ROW(opcode, name, Request, Response)                  \
  ::cfl::testing::seededRoundTrip<::cfl::Request>(mode, lost);            \
  ::cfl::testing::seededRoundTrip<::cfl::Response>(mode, lost);
