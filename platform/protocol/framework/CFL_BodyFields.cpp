#include "platform/protocol/framework/CFL_BodyFields.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/framework/PeerNumber.h"

namespace cfl {

namespace {

template <class T>
T& at(CFLMessage& m, const CFLField& f) {
  return *static_cast<T*>(f.ref(m));
}

bool isSigned(CFLFieldType t) {
  return t == CFLFieldType::Int8 || t == CFLFieldType::Int16 || t == CFLFieldType::Int32 || t == CFLFieldType::Int64;
}

// Reads an integer field widened: signed types sign-extended.
int64_t readInteger(CFLMessage& m, const CFLField& f) {
  switch (f.type) {
    case CFLFieldType::Int8: return at<int8_t>(m, f);
    case CFLFieldType::UInt8: return at<uint8_t>(m, f);
    case CFLFieldType::Int16: return at<int16_t>(m, f);
    case CFLFieldType::UInt16: return at<uint16_t>(m, f);
    case CFLFieldType::Int32: return at<int32_t>(m, f);
    case CFLFieldType::UInt32: return at<uint32_t>(m, f);
    case CFLFieldType::Int64: return at<int64_t>(m, f);
    case CFLFieldType::UInt64: return static_cast<int64_t>(at<uint64_t>(m, f));
    case CFLFieldType::Bool: return at<bool>(m, f) ? 1 : 0;
    default: return 0;
  }
}

// Stores an integer reduced modulo the field's width.
void writeInteger(CFLMessage& m, const CFLField& f, uint64_t v) {
  switch (f.type) {
    case CFLFieldType::Int8: at<int8_t>(m, f) = static_cast<int8_t>(v); break;
    case CFLFieldType::UInt8: at<uint8_t>(m, f) = static_cast<uint8_t>(v); break;
    case CFLFieldType::Int16: at<int16_t>(m, f) = static_cast<int16_t>(v); break;
    case CFLFieldType::UInt16: at<uint16_t>(m, f) = static_cast<uint16_t>(v); break;
    case CFLFieldType::Int32: at<int32_t>(m, f) = static_cast<int32_t>(v); break;
    case CFLFieldType::UInt32: at<uint32_t>(m, f) = static_cast<uint32_t>(v); break;
    case CFLFieldType::Int64: at<int64_t>(m, f) = static_cast<int64_t>(v); break;
    case CFLFieldType::UInt64: at<uint64_t>(m, f) = v; break;
    case CFLFieldType::Bool: at<bool>(m, f) = v != 0; break;
    default: break;
  }
}

bool is64(CFLFieldType t) { return t == CFLFieldType::Int64 || t == CFLFieldType::UInt64; }


// Whether a number field is written signed ("%d"): as its type is, unless
// its row says otherwise; the element replies print every number unsigned.
bool writtenSigned(const CFLField& f, CFLBodyFamily family) {
  if (family == CFLBodyFamily::ElementXml) return false;
  if (f.flags & CFL_AS_UNSIGNED) return false;
  if (f.flags & CFL_AS_SIGNED) return true;
  return isSigned(f.type);
}

// A signed field narrower than 64 bits of a number written signed, read as
// it is written: one the field cannot hold (2^31 and above for 32 bits) is
// out of its range, never its negative number.
template <class T>
bool readWrittenSigned(CFLMessage& m, const CFLField& f, std::string_view value) {
  T v = 0;
  if (!readPeerValue(value, &v)) return false;
  writeInteger(m, f, static_cast<uint64_t>(static_cast<int64_t>(v)));
  return true;
}

// The bits of an integer field's type.
unsigned widthOf(CFLFieldType t) {
  switch (t) {
    case CFLFieldType::Int8:
    case CFLFieldType::UInt8: return 8;
    case CFLFieldType::Int16:
    case CFLFieldType::UInt16: return 16;
    case CFLFieldType::Int64:
    case CFLFieldType::UInt64: return 64;
    default: return 32;
  }
}
// True when a text holds "&", "=", CR or LF.
bool breaksForm(const char* text, size_t len) {
  constexpr size_t kShortValue = 64;
  if (len <= kShortValue) {
    // Short values, the common case: one pass beats four library calls.
    for (size_t i = 0; i < len; ++i) {
      const char c = text[i];
      if (c == '&' || c == '=' || c == '\r' || c == '\n') return true;
    }
    return false;
  }
  // One library scan per character (vectorised) beats a byte loop on long values.
  for (char c : {'&', '=', '\r', '\n'}) {
    if (std::memchr(text, c, len) != nullptr) return true;
  }
  return false;
}

// A received request's number by the family's published rule (a pushed
// request is read as the platform's own classes read it): KeyValue atoi or
// atoll, HelperXml strtol or strtoll, the others strtoul or strtoull (atoll
// where the field says so), each to its first non-digit, reduced to the
// field's width; a fraction by atof. Always true.
bool setRequestNumber(CFLMessage& m, const CFLField& f, const char* text, CFLBodyFamily family) {
  if (f.type == CFLFieldType::Float || f.type == CFLFieldType::Double) {
    while (*text == ' ' || *text == '\t') ++text;
    if (*text == '+') ++text;
    double v = 0;
    std::from_chars(text, text + std::strlen(text), v);
    if (f.type == CFLFieldType::Float) {
      at<float>(m, f) = static_cast<float>(v);
    } else {
      at<double>(m, f) = v;
    }
    return true;
  }
  if (f.type == CFLFieldType::Bool && family == CFLBodyFamily::HelperXml) {
    at<bool>(m, f) = text[0] != '\0' && std::strchr("1tTyY", text[0]) != nullptr;
    return true;
  }
  uint64_t v;
  switch (family) {
    case CFLBodyFamily::KeyValue:
      v = is64(f.type) ? static_cast<uint64_t>(std::atoll(text)) : static_cast<uint64_t>(std::atoi(text));
      break;
    case CFLBodyFamily::HelperXml:
      v = is64(f.type) ? static_cast<uint64_t>(std::strtoll(text, nullptr, 10))
                       : static_cast<uint64_t>(std::strtol(text, nullptr, 10));
      break;
    default:
      if (f.flags & CFL_ATOLL) {
        v = static_cast<uint64_t>(std::atoll(text));
      } else {
        v = is64(f.type) ? std::strtoull(text, nullptr, 10) : static_cast<uint64_t>(std::strtoul(text, nullptr, 10));
      }
      break;
  }
  writeInteger(m, f, v);
  return true;
}

}  // namespace

bool isRequired(const CFLField& f, const CFLBodyLayout& layout) {
  return (f.flags & CFL_REQUIRED) != 0 ||
         (layout.family == CFLBodyFamily::ElementXml && (layout.options & CFL_BODY_ALL_REQUIRED) != 0);
}

bool isTextType(CFLFieldType t) {
  return t == CFLFieldType::Text || t == CFLFieldType::String || t == CFLFieldType::KitString;
}

bool appendFieldText(CFLMessage& m, const CFLField& f, CFLBodyFamily family, std::string* str, char* out,
                     size_t room, size_t* written) {
  char num[32];
  const char* text = num;
  size_t len = 0;
  switch (f.type) {
    case CFLFieldType::Text: {
      const char* t = static_cast<const char*>(f.ref(m));
      text = t;
      len = strnlen(t, f.capacity ? f.capacity : 1);
      break;
    }
    case CFLFieldType::String: {
      const std::string& s = at<std::string>(m, f);
      text = s.c_str();
      len = s.size();
      break;
    }
    case CFLFieldType::KitString: {
      const dsl::DStr& s = at<dsl::DStr>(m, f);
      text = s.c_str();
      len = static_cast<size_t>(s.Length());
      break;
    }
    case CFLFieldType::Float:
    case CFLFieldType::Double: {
      // "%f" by hand: six decimals with a point whatever the process's locale.
      double v = f.type == CFLFieldType::Float ? static_cast<double>(at<float>(m, f)) : at<double>(m, f);
      char wide[400];
      auto r = std::to_chars(wide, wide + sizeof wide, v, std::chars_format::fixed, 6);
      len = r.ec == std::errc() ? static_cast<size_t>(r.ptr - wide) : 0;
      if (len >= sizeof num) len = 0;  // beyond any value a peer sends: written as empty
      std::memcpy(num, wide, len);
      break;
    }
    case CFLFieldType::Bool:
      if (family == CFLBodyFamily::HelperXml) {
        text = at<bool>(m, f) ? "true" : "false";
        len = std::strlen(text);
        break;
      }
      [[fallthrough]];
    default: {
      int64_t v = readInteger(m, f);
      const bool asSigned = writtenSigned(f, family);
      std::to_chars_result r;
      if (is64(f.type)) {
        r = asSigned ? std::to_chars(num, num + sizeof num, v)
                     : std::to_chars(num, num + sizeof num, static_cast<uint64_t>(v));
      } else {
        r = asSigned ? std::to_chars(num, num + sizeof num, static_cast<int32_t>(v))
                     : std::to_chars(num, num + sizeof num, static_cast<uint32_t>(v));
      }
      len = static_cast<size_t>(r.ptr - num);
      break;
    }
  }
  if ((family == CFLBodyFamily::Form || family == CFLBodyFamily::KeyValue) && (f.flags & CFL_TO_BODY_END) == 0 &&
      (f.type == CFLFieldType::Text || f.type == CFLFieldType::String || f.type == CFLFieldType::KitString)) {
    if (breaksForm(text, len)) return false;
  }
  if (str != nullptr) {
    str->append(text, len);
  } else {
    size_t n = len < room ? len : room;
    std::memcpy(out, text, n);
    *written = n;
  }
  return true;
}

void copyText(CFLMessage& m, const CFLField& f, const char* text) {
  if (f.type == CFLFieldType::Text) {
    boundedCopy(static_cast<char*>(f.ref(m)), f.capacity, text);
  } else if (f.type == CFLFieldType::KitString) {
    at<dsl::DStr>(m, f) = text;
  } else {
    at<std::string>(m, f) = text;
  }
}

// A value as it stands in the body: texts copied by their length. A reply's
// numbers are read by the one rule of every family (PeerNumber.h); a
// received request's by the family's published rule (setRequestNumber).
bool setFieldFromView(CFLMessage& m, const CFLField& f, std::string_view value, CFLBodyFamily family) {
  if (!isTextType(f.type) && m.getMessageType() != CFL_MESSAGE_RESPONSE) {
    char number[64];
    if (value.size() < sizeof number) {
      std::memcpy(number, value.data(), value.size());
      number[value.size()] = '\0';
      return setRequestNumber(m, f, number, family);
    }
    return setRequestNumber(m, f, std::string(value).c_str(), family);
  }
  switch (f.type) {
    case CFLFieldType::Text:
      boundedCopy(static_cast<char*>(f.ref(m)), f.capacity, value.data(), value.size());
      return true;
    case CFLFieldType::String:
      at<std::string>(m, f).assign(value);
      return true;
    case CFLFieldType::KitString:
      at<dsl::DStr>(m, f) = dsl::DStr(value);
      return true;
    case CFLFieldType::Float:
      return readPeerNumber(value, &at<float>(m, f));
    case CFLFieldType::Double:
      return readPeerNumber(value, &at<double>(m, f));
    case CFLFieldType::Bool:
      return readPeerNumber(value, &at<bool>(m, f));
    default:
      break;
  }
  // A signed number written signed is read as written; the one rule of
  // every reply's numbers (PeerNumber.h) takes the others both ways, as the
  // element replies print a signed field unsigned.
  if (writtenSigned(f, family)) {
    switch (f.type) {
      case CFLFieldType::Int8: return readWrittenSigned<int8_t>(m, f, value);
      case CFLFieldType::Int16: return readWrittenSigned<int16_t>(m, f, value);
      case CFLFieldType::Int32: return readWrittenSigned<int32_t>(m, f, value);
      default: break;
    }
  }
  // Plain digits of a number every integer field holds need no library call.
  const unsigned bits = widthOf(f.type);
  if (!value.empty() && value.size() <= 2 && bits >= 8 &&
      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    uint64_t v = 0;
    for (char c : value) v = v * 10 + static_cast<uint64_t>(c - '0');
    writeInteger(m, f, v);
    return true;
  }
  uint64_t v = 0;
  if (!readPeerWhole(value, bits, &v)) return false;
  writeInteger(m, f, v);
  return true;
}

void clearField(CFLMessage& m, const CFLField& f) {
  switch (f.type) {
    case CFLFieldType::Text:
      if (f.capacity > 0) static_cast<char*>(f.ref(m))[0] = '\0';
      return;
    case CFLFieldType::String:
      at<std::string>(m, f).clear();
      return;
    case CFLFieldType::KitString:
      at<dsl::DStr>(m, f) = dsl::DStr();
      return;
    case CFLFieldType::Float:
      at<float>(m, f) = 0;
      return;
    case CFLFieldType::Double:
      at<double>(m, f) = 0;
      return;
    default:
      writeInteger(m, f, 0);
      return;
  }
}

std::string fieldText(CFLMessage& message, const CFLField& field, CFLBodyFamily family) {
  std::string out;
  appendFieldText(message, field, family, &out, nullptr, 0, nullptr);
  return out;
}

bool setFieldFromText(CFLMessage& m, const CFLField& f, const char* text, CFLBodyFamily family) {
  return setFieldFromView(m, f, text != nullptr ? std::string_view(text) : std::string_view(), family);
}

}  // namespace cfl
