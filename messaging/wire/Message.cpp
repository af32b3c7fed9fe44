/*
 * Turns received bytes into messages and messages into bytes, and compares, hashes and prints
 * them. Parsing and serialising both go through the required-field test: parseInto clears a
 * message that fails it, and appendBytes refuses to write one. hash and describe walk the present
 * fields by reflection and call themselves for nested messages, leaving single values to hashValue
 * and valueText. No state is kept between calls here.
 */
#include "messaging/wire/Message.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/parse_context.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/unknown_field_set.h>

#include "messaging/wire/WireLog.h"

namespace messaging::wire {

namespace pb = google::protobuf;

const char* describe(WireError error) {
  switch (error) {
    case WireError::MissingRequiredField: return "missing required field";
    case WireError::Malformed: return "malformed message";
  }
  return "unknown";
}

std::optional<WireError> parseInto(pb::MessageLite& out, std::string_view bytes) {
  routeLibraryLog();
  out.Clear();
  // The library counts sizes in int, so a longer input could not be measured correctly.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return WireError::Malformed;
  // The library's own flat-buffer path (what ParseFromArray runs), with our
  // nesting limit: no stream object in between, one pass over the bytes.
  const char* at = nullptr;
  // The constructor sets `at` to the first byte to parse. The false turns aliasing off, so string
  // fields get their own copies and the message may outlive `bytes`.
  pb::internal::ParseContext context(kRecursionLimit, false, &at,
                                     pb::StringPiece(bytes.data(), bytes.size()));
  at = out._InternalParse(at, &context);
  // A non-null pointer is not enough: a tag 0 or a stray end-group stops the parser early without
  // a null result, and EndedAtLimit() catches that.
  if (at == nullptr || !context.EndedAtLimit()) {
    out.Clear();
    return WireError::Malformed;
  }
  // Tested only after the bytes proved well formed, so MissingRequiredField never hides a
  // malformed input.
  if (!out.IsInitialized()) {
    out.Clear();
    return WireError::MissingRequiredField;
  }
  return std::nullopt;
}

bool appendBytes(const pb::MessageLite& message, std::string& out) {
  routeLibraryLog();
  // Tested before `out` is touched, so a message with a missing field leaves the caller's text as
  // it was. The partial call below then need not test again.
  if (!message.IsInitialized()) return false;
  return message.AppendPartialToString(&out);
}

kit::Result<std::string> toBytes(const pb::MessageLite& message) {
  std::string out;
  if (!appendBytes(message, out))
    return kit::Result<std::string>::failure("missing required field: " + message.InitializationErrorString());
  return out;
}

bool isEqual(const pb::Message& a, const pb::Message& b) {
  if (&a == &b) return true;
  // Without this, two types that happen to encode alike, such as two empty messages, would count
  // as equal.
  if (a.GetDescriptor() != b.GetDescriptor()) return false;
  // Presence, values, list order and unrecognised fields all show in the
  // encoding, which writes fields in number order: equal encodings are equal
  // messages.
  std::string ea, eb;
  a.AppendPartialToString(&ea);
  b.AppendPartialToString(&eb);
  return ea == eb;
}

namespace {

constexpr uint64_t kHashSeed = 7;
constexpr uint64_t kHashFactor = 31;

// FNV-1a: a stable hash of a text or byte value.
uint64_t hashBytes(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// `index` counts only for repeated fields; for a single field it is ignored.
uint64_t hashValue(const pb::Message& m, const pb::FieldDescriptor* f, int index) {
  const pb::Reflection* r = m.GetReflection();
  const bool repeated = f->is_repeated();
  switch (f->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32:
      // Sign-extended to 64 bits first, so -1 enters the hash as all one bits.
      return static_cast<uint64_t>(static_cast<int64_t>(repeated ? r->GetRepeatedInt32(m, f, index) : r->GetInt32(m, f)));
    case pb::FieldDescriptor::CPPTYPE_BOOL:
      return (repeated ? r->GetRepeatedBool(m, f, index) : r->GetBool(m, f)) ? 1 : 0;
    case pb::FieldDescriptor::CPPTYPE_STRING: {
      std::string scratch;
      // `scratch` is used only when reflection cannot give a reference to the stored string, so it
      // must live as long as `s`.
      const std::string& s =
          repeated ? r->GetRepeatedStringReference(m, f, index, &scratch) : r->GetStringReference(m, f, &scratch);
      return hashBytes(s);
    }
    case pb::FieldDescriptor::CPPTYPE_MESSAGE:
      return hash(repeated ? r->GetRepeatedMessage(m, f, index) : r->GetMessage(m, f));
    default:
      return 0;  // no other kind occurs in our schema files
  }
}

std::string unknownBytes(const pb::UnknownFieldSet& set) {
  std::string out;
  set.SerializeToString(&out);
  return out;
}

const char* labelOf(const pb::FieldDescriptor* f) {
  // The one field whose log label differs from its name.
  if (f->number() == 3 && f->containing_type() == Meta::descriptor()) return "pb_from";
  // The pointer belongs to the descriptor, so it outlives this call.
  return f->name().c_str();
}

std::string valueText(const pb::Message& m, const pb::FieldDescriptor* f, int index) {
  const pb::Reflection* r = m.GetReflection();
  const bool repeated = f->is_repeated();
  switch (f->cpp_type()) {
    case pb::FieldDescriptor::CPPTYPE_INT32:
      return std::to_string(repeated ? r->GetRepeatedInt32(m, f, index) : r->GetInt32(m, f));
    case pb::FieldDescriptor::CPPTYPE_BOOL:
      return (repeated ? r->GetRepeatedBool(m, f, index) : r->GetBool(m, f)) ? "1" : "0";
    case pb::FieldDescriptor::CPPTYPE_STRING: {
      std::string scratch;
      const std::string& s =
          repeated ? r->GetRepeatedStringReference(m, f, index, &scratch) : r->GetStringReference(m, f, &scratch);
      // Text and byte fields share one C++ type, so the declared type decides between plain text
      // and hex.
      return f->type() == pb::FieldDescriptor::TYPE_BYTES ? describeBytes(s) : s;
    }
    default:
      return "";
  }
}

}  // namespace

uint64_t hash(const pb::Message& m) {
  uint64_t h = kHashSeed;
  std::vector<const pb::FieldDescriptor*> fields;
  m.GetReflection()->ListFields(m, &fields);  // present fields, in number order
  for (const auto* f : fields) {
    const int n = f->is_repeated() ? m.GetReflection()->FieldSize(m, f) : 1;
    // The field number does not enter: the value 5 gives the same hash in one int32 field as in
    // another. Equal hashes therefore still need isEqual. A field holding 5 takes the seed to 7 *
    // 31 + 5 = 222.
    for (int i = 0; i < n; ++i) h = h * kHashFactor + hashValue(m, f, i);
  }
  return h * kHashFactor + hashBytes(unknownBytes(m.GetReflection()->GetUnknownFields(m)));
}

std::string describe(const pb::Message& m, const std::string& indent) {
  std::string out;
  std::vector<const pb::FieldDescriptor*> fields;
  const pb::Reflection* r = m.GetReflection();
  r->ListFields(m, &fields);
  for (const auto* f : fields) {
    const int n = f->is_repeated() ? r->FieldSize(m, f) : 1;
    for (int i = 0; i < n; ++i) {
      if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE) {
        const pb::Message& nested = f->is_repeated() ? r->GetRepeatedMessage(m, f, i) : r->GetMessage(m, f);
        // The nested call gets the deeper indent for its own lines, while the braces keep this
        // level's.
        out += indent + labelOf(f) + " {\n" + describe(nested, indent + "  ") + indent + "}\n";
      } else {
        out += indent + labelOf(f) + ": " + valueText(m, f, i) + "\n";
      }
    }
  }
  const auto& unknown = r->GetUnknownFields(m);
  if (!unknown.empty()) {
    std::string text;
    pb::TextFormat::PrintUnknownFieldsToString(unknown, &text);
    size_t start = 0;
    while (start < text.size()) {
      // The library's text starts at column 0, so it is cut into lines and each gets this level's
      // indent. A last line without a newline ends at the end of the text.
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out += indent + text.substr(start, end - start) + "\n";
      start = end + 1;
    }
  }
  return out;
}

std::string describeBytes(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "<";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 4 == 0) out += ' ';
    // Without the cast, a byte from 0x80 up could be negative and index outside kHex. 0x3f splits
    // into 3 and 15, giving "3f".
    const auto c = static_cast<unsigned char>(bytes[i]);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out + ">";
}

}  // namespace messaging::wire
