// What the body families and the form text share about one field of a
// layout: which fields a layout writes, reads and needs, and how a field's
// value is written as text and read back from a body. The framework's own:
// callers use CFL_Body.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "platform/protocol/framework/CFL_Body.h"

namespace cfl {

constexpr uint32_t kMaxPiece = 16384;  // largest piece buffer a class may ask for

inline bool isWritten(const CFLField& f) { return (f.flags & CFL_READ_ONLY) == 0; }
inline bool isRead(const CFLField& f) { return (f.flags & CFL_WRITE_ONLY) == 0; }
inline bool keyIs(const CFLField& f, std::string_view key) {
  return key.size() == f.keyLength && (key.empty() || (key[0] == f.key[0] && std::memcmp(key.data(), f.key, key.size()) == 0));
}
// The fields in the order a received body is read.
inline std::span<const CFLField> readOrder(const CFLBodyLayout& layout) {
  return layout.readFields.empty() ? layout.fields : layout.readFields;
}
// A field the reply's reader needs: marked, or the layout needs them all.
bool isRequired(const CFLField& f, const CFLBodyLayout& layout);
bool isTextType(CFLFieldType t);

// Appends the field's wire text to `str`, or copies at most `room` bytes of
// it to `out` (no allocation) and sets `written`; returns false when the
// text is not form-safe in a form family.
bool appendFieldText(CFLMessage& m, const CFLField& f, CFLBodyFamily family, std::string* str, char* out,
                     size_t room, size_t* written);
// Copies a received text into a text field as it stands.
void copyText(CFLMessage& m, const CFLField& f, const char* text);
// A value as it stands in a received body, set by the one reading rule of
// every family: false for a number that does not read, the field left as it
// was.
bool setFieldFromView(CFLMessage& m, const CFLField& f, std::string_view value, CFLBodyFamily family);
// The value a field reads as when its pair or element is absent from a family
// that assigns every field (key/value, helper XML): 0, false or empty.
void clearField(CFLMessage& m, const CFLField& f);

}  // namespace cfl
