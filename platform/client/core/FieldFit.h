#pragma once
// `FieldFit`: copies a caller's numbers into the fields of a platform request,
// each as its field holds it. A field takes a value its type holds whole (a
// 64-bit field every 64-bit time); a value it cannot hold (a time past 32
// bits, a negative number for an unsigned field, a code past one byte)
// would go out wrapped into another number that the server takes and
// answers as success, so instead the fit fails, the request is refused with
// kValueDoesNotFit and nothing is sent. A field whose every-bit-set value
// means something of its own (the "no end" of a time range, "every channel")
// takes the caller's -1 as that value. Every request road of the client that
// writes a caller's number into a field goes through one of these. A plain
// value on the stack of one send; any thread.
//
//   FieldFit fit;
//   fit(request->StartTime, body->m_values[0]).AllOnes(request->EndTime, body->m_values[1]);
//   if (!fit) return kValueDoesNotFit;
#include <cstdint>
#include <type_traits>
#include <utility>

namespace VPSdk {

// The answer of a request whose caller value does not fit its field.
inline constexpr int32_t kValueDoesNotFit = 11;

class FieldFit {
 public:
  // The field takes the value when its type holds it; else the field keeps
  // what it had and the fit fails.
  template <class Field, class Value>
  FieldFit& operator()(Field& field, Value value) {
    static_assert(std::is_integral_v<Field> && std::is_integral_v<Value>, "numbers only");
    if (std::in_range<Field>(value)) {
      field = static_cast<Field>(value);
    } else {
      m_fits = false;
    }
    return *this;
  }
  // A signed field the platform writes as an unsigned number ("%u"): it
  // takes the values of the unsigned type of its width.
  template <class Field, class Value>
  FieldFit& Unsigned(Field& field, Value value) {
    static_assert(std::is_signed_v<Field>, "a signed field written unsigned");
    using Wire = std::make_unsigned_t<Field>;
    Wire wire = 0;
    (*this)(wire, value);
    if (std::in_range<Wire>(value)) field = static_cast<Field>(wire);
    return *this;
  }
  // A number the platform handed out (a session, a query's sequence, a
  // record's handle) that the caller keeps in a signed form of the field's
  // width and hands back: its bits go as they came, so the values of both
  // the signed and the unsigned type of that width fit; any other does not.
  template <class Field, class Value>
  FieldFit& Bits(Field& field, Value value) {
    static_assert(std::is_integral_v<Field> && std::is_integral_v<Value>, "numbers only");
    using Wire = std::make_unsigned_t<Field>;
    if (std::in_range<std::make_signed_t<Field>>(value) || std::in_range<Wire>(value)) {
      field = static_cast<Field>(static_cast<Wire>(value));
    } else {
      m_fits = false;
    }
    return *this;
  }
  // A field whose every bit set is a value of its own (a range's no end,
  // every channel): the caller's -1 asks for it; any other value goes as
  // operator() takes it.
  template <class Field, class Value>
  FieldFit& AllOnes(Field& field, Value value) {
    if (IsAllOnes(value)) return SetAllOnes(field);
    return (*this)(field, value);
  }
  // The same for a signed field written as an unsigned number (Unsigned).
  template <class Field, class Value>
  FieldFit& UnsignedAllOnes(Field& field, Value value) {
    if (IsAllOnes(value)) return SetAllOnes(field);
    return Unsigned(field, value);
  }

  explicit operator bool() const { return m_fits; }

 private:
  template <class Value>
  static bool IsAllOnes(Value value) {
    static_assert(std::is_integral_v<Value> && std::is_signed_v<Value>, "the caller's -1 is a signed number");
    return value == -1;
  }
  template <class Field>
  FieldFit& SetAllOnes(Field& field) {
    static_assert(std::is_integral_v<Field>, "numbers only");
    field = static_cast<Field>(~std::make_unsigned_t<Field>{0});
    return *this;
  }

  bool m_fits = true;
};

}  // namespace VPSdk
