#pragma once
// BodyCopy: a body filled from a received message by a table instead of a
// copy written field by field. A row names a field of the message by its wire
// key, found in the message's own field descriptors (its body layout,
// platform/protocol/framework/CFL_Body.h), and a member of the body, whose
// type and size come from its declaration in the family's table (the .def
// beside each family header); CopyBodyFields converts and copies every row.
//
//   constexpr BodyCopy kUserDateCopy[] = {
//       VPSDK_COPY(UserDateChangeMsg, m_param1, "param1"),
//       VPSDK_COPY(UserDateChangeMsg, m_msg1, "msg1"),
//   };
//   CopyBodyFields(request, *body, kUserDateCopy);
//
// Conversions: a number goes to a number member as a C++ cast would (so a
// 64-bit field keeps its low 32 bits in an int32_t member); a text goes to a
// text member as a bounded copy, cut at the row's limit (bytes with the NUL)
// or the member's size, always terminated; a text goes to a number member as
// its leading decimal number (0 when there is none). The rules below change
// what a number becomes. A number never becomes a text.
//
// Plain functions on values the caller owns; any thread.
#include <cstdint>
#include <span>
#include <type_traits>

#include "platform/client/core/VPSDKMessage.h"
#include "platform/protocol/framework/CFL_Body.h"

namespace VPSdk {

enum class BodyCopyRule : uint8_t {
  kAsIs,     // the value converted to the member's type
  kLowByte,  // a number: its lowest byte
  kIsOne,    // a bool member: the number is 1
  kIsZero,   // a bool member: the number is 0
};

struct BodyCopy {
  const char* key;                 // the message field's wire key
  cfl::CFLFieldType type;          // the member's type (an array member: its element's)
  uint32_t capacity;               // a text member: its bytes, NUL included
  void* (*ref)(VPSDKCBMessage&);   // the member in a body; nullptr for a body of another class
  BodyCopyRule rule;
  uint32_t limit;                  // a text member: bytes kept with the NUL, 0 for its size
};

namespace detail {
template <auto Member, size_t Index>
void* bodyMemberRef(VPSDKCBMessage& body) {
  using C = typename cfl::detail::MemberOf<decltype(Member)>::Class;
  auto* b = dynamic_cast<C*>(&body);
  if (b == nullptr) return nullptr;
  using T = typename cfl::detail::MemberOf<decltype(Member)>::Type;
  if constexpr (std::is_array_v<T> && !std::is_same_v<std::remove_extent_t<T>, char>) {
    return &(b->*Member)[Index];
  } else {
    return &(b->*Member);
  }
}
}  // namespace detail

// A row copying the field `key` into Member (into Member[Index] for an array
// member that is not a text).
template <auto Member, size_t Index = 0>
constexpr BodyCopy bodyCopy(const char* key, BodyCopyRule rule = BodyCopyRule::kAsIs, uint32_t limit = 0) {
  using T = typename cfl::detail::MemberOf<decltype(Member)>::Type;
  if constexpr (std::is_array_v<T> && !std::is_same_v<std::remove_extent_t<T>, char>) {
    static_assert(Index < std::extent_v<T>, "index past the member's array");
    return BodyCopy{key, cfl::detail::fieldTypeOf<std::remove_extent_t<T>>(), 0,
                    &detail::bodyMemberRef<Member, Index>, rule, limit};
  } else {
    uint32_t capacity = 0;
    if constexpr (std::is_array_v<T>) capacity = static_cast<uint32_t>(std::extent_v<T>);
    return BodyCopy{key, cfl::detail::fieldTypeOf<T>(), capacity, &detail::bodyMemberRef<Member, 0>, rule, limit};
  }
}

// VPSDK_COPY(Class, member, "key" [, rule [, limit]])
#define VPSDK_COPY(Class, member, key, ...) ::VPSdk::bodyCopy<&Class::member>(key __VA_OPT__(, ) __VA_ARGS__)
// VPSDK_COPY_AT(Class, member, index, "key" [, rule]): one element of an array member
#define VPSDK_COPY_AT(Class, member, index, key, ...) \
  ::VPSdk::bodyCopy<&Class::member, index>(key __VA_OPT__(, ) __VA_ARGS__)

// Copies every row from the message into the body: 0, or -1 at the first row
// whose key is not a field of the message, whose member is not in the body, or
// whose conversion is not one of the above (what earlier rows copied stays).
int32_t CopyBodyFields(cfl::CFLMessage& from, VPSDKCBMessage& to, std::span<const BodyCopy> rows);
// Sets the row's number member to value (the row's key is not used): 0, or -1
// when the member is not in the body or not a number.
int32_t SetBodyNumber(const BodyCopy& row, VPSDKCBMessage& to, int64_t value);

}  // namespace VPSdk
