/*
 * Fills a message body from a received message by walking a table of rows. CopyBodyFields looks up
 * the message's layout once, then hands each row to CopyOne, which finds the source field by key
 * and the target through the row's ref. The value then travels either as text, through TextOf and
 * WriteText, or as a 64-bit integer, through Ruled and WriteNumber. SetBodyNumber joins the number
 * path at Ruled with a value from its caller. No state is kept between calls.
 */
#include "platform/client/core/bodies/BodyCopy.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/client/core/VPSDKDefs.h"

namespace VPSdk {

namespace {

using cfl::CFLFieldType;

// Null for a message that is neither a family request nor a family response; CopyBodyFields then
// fails unless it has no rows.
const cfl::CFLBodyLayout* LayoutOf(cfl::CFLMessage& message) {
  if (auto* r = dynamic_cast<cfl::CFLFamilyRequest*>(&message)) return &r->bodyLayout();
  if (auto* r = dynamic_cast<cfl::CFLFamilyResponse*>(&message)) return &r->bodyLayout();
  return nullptr;
}

// The first match wins, with fields searched before readFields, so a key present in both resolves
// to its entry in fields. The comparison is case-sensitive.
const cfl::CFLField* FieldOf(const cfl::CFLBodyLayout& layout, const char* key) {
  for (std::span<const cfl::CFLField> list : {layout.fields, layout.readFields}) {
    for (const cfl::CFLField& field : list) {
      if (std::strcmp(field.key, key) == 0) return &field;
    }
  }
  return nullptr;
}

// Keep this list in step with the cases of TextOf and WriteText, since CopyOne chooses its path by
// all three.
bool IsText(CFLFieldType type) {
  return type == CFLFieldType::Text || type == CFLFieldType::String || type == CFLFieldType::KitString;
}

// The text of a text field, or null.
const char* TextOf(const cfl::CFLField& field, void* at) {
  switch (field.type) {
    case CFLFieldType::Text:
      return static_cast<const char*>(at);
    case CFLFieldType::String:
      return static_cast<const std::string*>(at)->c_str();
    case CFLFieldType::KitString:
      return static_cast<const dsl::DStr*>(at)->c_str();
    default:
      return nullptr;
  }
}

// The number of a number field (an unsigned 64-bit value keeps its bits).
std::optional<int64_t> NumberOf(CFLFieldType type, const void* at) {
  switch (type) {
    case CFLFieldType::Int8: return *static_cast<const int8_t*>(at);
    case CFLFieldType::UInt8: return *static_cast<const uint8_t*>(at);
    case CFLFieldType::Int16: return *static_cast<const int16_t*>(at);
    case CFLFieldType::UInt16: return *static_cast<const uint16_t*>(at);
    case CFLFieldType::Int32: return *static_cast<const int32_t*>(at);
    case CFLFieldType::UInt32: return *static_cast<const uint32_t*>(at);
    case CFLFieldType::Int64: return *static_cast<const int64_t*>(at);
    case CFLFieldType::UInt64: return static_cast<int64_t>(*static_cast<const uint64_t*>(at));
    case CFLFieldType::Bool: return *static_cast<const bool*>(at) ? 1 : 0;
    case CFLFieldType::Float: return static_cast<int64_t>(*static_cast<const float*>(at));
    case CFLFieldType::Double: return static_cast<int64_t>(*static_cast<const double*>(at));
    default: return std::nullopt;
  }
}

// Narrowing keeps the low bits: 300 stored in a UInt8 member becomes 44. The UInt64 cast restores
// the bits NumberOf carried through as signed. A text type writes nothing and returns false.
bool WriteNumber(CFLFieldType type, void* at, int64_t v) {
  switch (type) {
    case CFLFieldType::Int8: *static_cast<int8_t*>(at) = static_cast<int8_t>(v); return true;
    case CFLFieldType::UInt8: *static_cast<uint8_t*>(at) = static_cast<uint8_t>(v); return true;
    case CFLFieldType::Int16: *static_cast<int16_t*>(at) = static_cast<int16_t>(v); return true;
    case CFLFieldType::UInt16: *static_cast<uint16_t*>(at) = static_cast<uint16_t>(v); return true;
    case CFLFieldType::Int32: *static_cast<int32_t*>(at) = static_cast<int32_t>(v); return true;
    case CFLFieldType::UInt32: *static_cast<uint32_t*>(at) = static_cast<uint32_t>(v); return true;
    case CFLFieldType::Int64: *static_cast<int64_t*>(at) = v; return true;
    case CFLFieldType::UInt64: *static_cast<uint64_t*>(at) = static_cast<uint64_t>(v); return true;
    case CFLFieldType::Bool: *static_cast<bool*>(at) = v != 0; return true;
    case CFLFieldType::Float: *static_cast<float*>(at) = static_cast<float>(v); return true;
    case CFLFieldType::Double: *static_cast<double*>(at) = static_cast<double>(v); return true;
    default: return false;
  }
}

bool WriteText(const BodyCopy& row, void* at, const char* text) {
  switch (row.type) {
    case CFLFieldType::Text: {
      // A limit can only shorten the copy, never extend it past the member: with capacity 64,
      // limit 32 keeps 31 characters, while limit 100 or 0 keeps 63.
      const uint32_t size = row.limit > 0 && row.limit < row.capacity ? row.limit : row.capacity;
      BoundedCopy(static_cast<char*>(at), static_cast<int>(size), text);
      return true;
    }
    case CFLFieldType::String:
      *static_cast<std::string*>(at) = text;
      return true;
    case CFLFieldType::KitString:
      *static_cast<dsl::DStr*>(at) = text;
      return true;
    default:
      return false;
  }
}

// Works on the full 64-bit value before WriteNumber narrows it, so 256 under kIsZero gives 0
// although its low byte is zero.
int64_t Ruled(BodyCopyRule rule, int64_t v) {
  switch (rule) {
    case BodyCopyRule::kLowByte: return v & 0xff;
    case BodyCopyRule::kIsOne: return v == 1 ? 1 : 0;
    case BodyCopyRule::kIsZero: return v == 0 ? 1 : 0;
    case BodyCopyRule::kAsIs: break;
  }
  return v;
}

bool CopyOne(cfl::CFLMessage& from, const cfl::CFLBodyLayout& layout, const BodyCopy& row, VPSDKCBMessage& to) {
  const cfl::CFLField* field = FieldOf(layout, row.key);
  void* target = row.ref(to);
  if (field == nullptr || target == nullptr) return false;
  void* source = field->ref(from);
  // A null here means the field is not a text type, which sends the row on to the number path.
  if (const char* text = TextOf(*field, source)) {
    if (IsText(row.type)) return WriteText(row, target, text);
    // Parsing stops at the first non-digit, so "12ab" gives 12, and the rule is applied after
    // parsing: "abc" parses as 0, which kIsZero turns into 1.
    return WriteNumber(row.type, target, Ruled(row.rule, std::strtoll(text, nullptr, 10)));
  }
  const std::optional<int64_t> number = NumberOf(field->type, source);
  // The order of the tests matters: number is dereferenced only once it is known to hold a value.
  return number && !IsText(row.type) && WriteNumber(row.type, target, Ruled(row.rule, *number));
}

}  // namespace

int32_t CopyBodyFields(cfl::CFLMessage& from, VPSDKCBMessage& to, std::span<const BodyCopy> rows) {
  const cfl::CFLBodyLayout* layout = LayoutOf(from);
  if (layout == nullptr) return rows.empty() ? 0 : -1;
  for (const BodyCopy& row : rows) {
    if (!CopyOne(from, *layout, row, to)) return -1;
  }
  return 0;
}

// The row's rule still applies to the given value: 5 under kIsOne stores 0.
int32_t SetBodyNumber(const BodyCopy& row, VPSDKCBMessage& to, int64_t value) {
  void* target = row.ref(to);
  if (target == nullptr || IsText(row.type)) return -1;
  return WriteNumber(row.type, target, Ruled(row.rule, value)) ? 0 : -1;
}

}  // namespace VPSdk
