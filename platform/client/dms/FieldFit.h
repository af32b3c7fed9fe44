#pragma once
// `FieldFit`: copies a caller's numbers into the fields of a platform request,
// each only when the field's type holds the value. A value the field cannot
// hold (a 64-bit time past 32 bits, a negative state for an unsigned one, a
// code past one byte) would go out wrapped into another number that the
// server takes and answers as success; instead the request is refused with
// kValueDoesNotFit and nothing is sent. The device-management, alarm and
// power-environment sessions share it. A plain value on the stack of one
// send; any thread.
//
//   FieldFit fit;
//   fit(request->StartTime, body->m_values[0])(request->EndTime, body->m_values[1]);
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
    using Wire = std::make_unsigned_t<Field>;
    Wire wire = 0;
    FieldFit& self = (*this)(wire, value);
    if (std::in_range<Wire>(value)) field = static_cast<Field>(wire);
    return self;
  }

  explicit operator bool() const { return m_fits; }

 private:
  bool m_fits = true;
};

}  // namespace VPSdk
