#include "platform/protocol/framework/CFL_Body.h"
#include "platform/protocol/framework/CFL_Refusal.h"

#include <atomic>
#include <cstdarg>
#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tinyxml.h>

#include "platform/protocol/framework/FlatXml.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/framework/PeerNumber.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

namespace {

constexpr uint32_t kMaxPiece = 16384;  // largest piece buffer a class may ask for
constexpr size_t kDecodeErrorLineLen = 512;

void printDecodeError(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}
std::atomic<CFLDecodeErrorHook> gDecodeErrorHook{&printDecodeError};

// Keys whose values are credentials, in every family.
constexpr std::string_view kSecretKeys[] = {"userpsw", "_userPsw", "password", "userPsw", "passwd",
                                            "psw",     "_password", "hostLoginPSW"};

bool isWritten(const CFLField& f) { return (f.flags & CFL_READ_ONLY) == 0; }
bool keyIs(const CFLField& f, std::string_view key) {
  return key.size() == f.keyLength && (key.empty() || (key[0] == f.key[0] && std::memcmp(key.data(), f.key, key.size()) == 0));
}
bool isRead(const CFLField& f) { return (f.flags & CFL_WRITE_ONLY) == 0; }

// A value as it stands in a received body, set by the one reading rule of
// every family (defined with the form reader below): false for a number
// that does not read, the field left as it was.
bool setFieldFromView(CFLMessage& m, const CFLField& f, std::string_view value, CFLBodyFamily family);
// The value a field reads as when its pair or element is absent from a family
// that assigns every field (key/value, helper XML): 0, false or empty.
void clearField(CFLMessage& m, const CFLField& f);
bool isRequired(const CFLField& f, const CFLBodyLayout& layout);

std::span<const CFLField> readOrder(const CFLBodyLayout& layout) {
  return layout.readFields.empty() ? layout.fields : layout.readFields;
}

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

bool isTextType(CFLFieldType t) {
  return t == CFLFieldType::Text || t == CFLFieldType::String || t == CFLFieldType::KitString;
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

// A field the reply's reader needs: marked, or the layout needs them all.
bool isRequired(const CFLField& f, const CFLBodyLayout& layout) {
  return (f.flags & CFL_REQUIRED) != 0 ||
         (layout.family == CFLBodyFamily::ElementXml && (layout.options & CFL_BODY_ALL_REQUIRED) != 0);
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

// Appends the field's wire text to `out` (no allocation); returns false when
// the text is not form-safe and `form` is set.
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
      bool asSigned = isSigned(f.type);
      if (f.flags & CFL_AS_UNSIGNED) asSigned = false;
      if (f.flags & CFL_AS_SIGNED) asSigned = true;
      // The element replies print every number as unsigned.
      if (family == CFLBodyFamily::ElementXml) asSigned = false;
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

// Completeness test shared by the families: 0 when the body is all there (or
// all the body buffer can hold), else the decode result.
int32_t completenessResult(const HTTPCommon& pdu, CFLCompleteness check) {
  if (pdu.getBodyLength() >= pdu.ContentLength) return 0;
  if (check == CFLCompleteness::WholeBody) return -1;
  if (pdu.ContentLength >= CFL_MAX_BODY_LEN) return 0;  // collected outside the message
  return check == CFLCompleteness::ShortBody ? -2 : -1;
}

// True when the family parses its body (so it must hold all of it).
bool parsesBody(CFLBodyFamily family) {
  return family != CFLBodyFamily::Raw && family != CFLBodyFamily::AttachedData && family != CFLBodyFamily::SizeXml;
}

int32_t finishPdu(CFLMessage& message, int32_t bodyLength, int32_t contentType) {
  HTTPCommon& pdu = message.pdu();
  pdu.commitBody(bodyLength);
  pdu.ContentLength = bodyLength;
  pdu.contentTypeCode = contentType;
  return pdu.toStream() < 0 ? -1 : 0;
}

// TinyXML documents of the XML reply families.
int32_t printIntoBody(CFLMessage& message, TiXmlDocument& doc) {
  std::string text = printXml(doc);
  if (text.size() >= static_cast<size_t>(CFL_MAX_BODY_LEN)) return -1;
  std::memcpy(message.pdu().getBody(), text.data(), text.size());
  return finishPdu(message, static_cast<int32_t>(text.size()), HTTP_CONTENT_TEXT_XML);
}

TiXmlElement* newBodyDocument(TiXmlDocument& doc) {
  doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
  return doc.LinkEndChild(new TiXmlElement("body"))->ToElement();
}

void addTextElement(TiXmlElement* parent, const char* name, const std::string& text) {
  TiXmlElement* e = parent->LinkEndChild(new TiXmlElement(name))->ToElement();
  e->LinkEndChild(new TiXmlText(text));
}

// Parses a received XML reply body; null (after the error line) when it is
// not XML or has no "body" root.
TiXmlElement* parseBodyDocument(TiXmlDocument& doc, CFLMessage& message) {
  const char* text = reinterpret_cast<const char*>(message.pdu().getBody());
  // TinyXML recurses once per level: deeper text is refused unread.
  if (!xmlNestingWithin(text, XmlDoc::kMaxDepth)) {
    reportDecodeError("Error in %s: %s\n", "body", "nesting too deep");
    return nullptr;
  }
  doc.Parse(text);
  if (doc.Error()) {
    reportDecodeError("Error in %s: %s\n", doc.Value(), doc.ErrorDesc());
    return nullptr;
  }
  return doc.FirstChildElement("body");
}

// -- Families --------------------------------------------------------------------

// Writes the request's URL by the layout's style (ByFamily: `fallback`).
void applyUrl(CFLMessage& message, const CFLBodyLayout& layout, CFLUrlStyle fallback) {
  if (message.getMessageType() != CFL_MESSAGE_REQUEST) return;
  auto& request = static_cast<CFLMessageRequest&>(message);
  CFLUrlStyle style = layout.url == CFLUrlStyle::ByFamily ? fallback : layout.url;
  if (style == CFLUrlStyle::Standard) {
    request.formatUrl();
  } else if (style == CFLUrlStyle::WebPath) {
    size_t n = boundedCopy(request.URL, sizeof request.URL, "http://");
    n += boundedCopy(request.URL + n, sizeof request.URL - n, request.host);
    boundedCopy(request.URL + n, sizeof request.URL - n, layout.webPath ? layout.webPath : "");
  }
}

// The layout's Content-Type code and text (ByFamily: `fallback`).
int32_t contentTypeOf(const CFLBodyLayout& layout, int32_t fallback) {
  return layout.contentType == kContentTypeByFamily ? fallback : layout.contentType;
}

void applyContentType(CFLMessage& message, const CFLBodyLayout& layout, int32_t fallback) {
  HTTPCommon& pdu = message.pdu();
  pdu.contentTypeCode = contentTypeOf(layout, fallback);
  if (pdu.contentTypeCode == 0) {
    boundedCopy(pdu.ContentType, sizeof pdu.ContentType, layout.contentTypeText ? layout.contentTypeText : "");
  }
}

int32_t encodeForm(CFLMessage& message, const CFLBodyLayout& layout) {
  applyUrl(message, layout, CFLUrlStyle::Standard);
  char* body = reinterpret_cast<char*>(message.pdu().getBody());
  int32_t len = writeFormText(message, layout, body, CFL_MAX_BODY_LEN, (layout.options & CFL_BODY_REFUSE_CUT) != 0);
  if (len < 0) return -1;
  applyContentType(message, layout, HTTP_CONTENT_OCTET_STREAM);
  return finishPdu(message, len, message.pdu().contentTypeCode);
}

int32_t encodePlaceholderForm(CFLMessage& message, const CFLBodyLayout& layout) {
  applyUrl(message, layout, CFLUrlStyle::Standard);
  char* body = reinterpret_cast<char*>(message.pdu().getBody());
  // The useless text comes from the message's own (three-character) field.
  if (!isFormSafe(message.useless)) return -1;
  size_t n = boundedCopy(body, CFL_MAX_BODY_LEN, "useless=");
  n += boundedCopy(body + n, CFL_MAX_BODY_LEN - n, message.useless, strnlen(message.useless, sizeof message.useless));
  return finishPdu(message, static_cast<int32_t>(n), contentTypeOf(layout, HTTP_CONTENT_OCTET_STREAM));
}

int32_t decodePlaceholderForm(CFLMessage& message, int32_t r) {
  const char* body = reinterpret_cast<const char*>(message.pdu().getBody());
  if (std::strstr(body, "useless") == nullptr) return r;
  const char* eq = std::strchr(body, '=');
  if (eq == nullptr) return r;
  char value[64];
  boundedCopy(value, sizeof value, eq + 1);
  boundedCopy(message.useless, sizeof message.useless, trim(value));
  return r;
}

int32_t encodeWebPost(CFLMessage& message, const CFLBodyLayout& layout) {
  applyUrl(message, layout, CFLUrlStyle::WebPath);
  HTTPCommon& pdu = message.pdu();
  if (message.getMessageType() == CFL_MESSAGE_REQUEST) {
    CFLBodyLayout content = layout;
    if (layout.contentType == kContentTypeByFamily) {
      content.contentType = 0;
      content.contentTypeText = kWebFormContentType;
    }
    applyContentType(message, content, 0);
    if (!layout.fields.empty()) {
      char* body = reinterpret_cast<char*>(pdu.getBody());
      int32_t len = writeFormText(message, layout, body, CFL_MAX_BODY_LEN, (layout.options & CFL_BODY_REFUSE_CUT) != 0);
      if (len < 0) return -1;
      pdu.commitBody(len);
      pdu.ContentLength = len;
    }
  }
  return pdu.toStream() < 0 ? -1 : 0;
}

// A web reply keeps the start of its body in its text field.
int32_t decodeWebPost(CFLMessage& message, const CFLBodyLayout& layout, int32_t r) {
  if (message.getMessageType() != CFL_MESSAGE_RESPONSE) return r;
  for (const CFLField& f : readOrder(layout)) {
    if (f.type != CFLFieldType::Text) continue;
    char* text = static_cast<char*>(f.ref(message));
    std::memset(text, 0, f.capacity);
    boundedCopy(text, f.capacity, reinterpret_cast<const char*>(message.pdu().getBody()));
    break;
  }
  return r;
}

// A form whose number does not read, or that lacks the pair of a required
// field, does not read (-1).
int32_t decodeForm(CFLMessage& message, const CFLBodyLayout& layout, int32_t r) {
  return readFormText(message, layout, reinterpret_cast<const char*>(message.pdu().getBody())) ? r : -1;
}

int32_t encodeKeyValue(CFLMessage& message, const CFLBodyLayout& layout) {
  applyUrl(message, layout, CFLUrlStyle::Standard);
  UrlHelper form;
  std::string value;
  for (const CFLField& f : layout.fields) {
    if (!isWritten(f)) continue;
    value.clear();
    if (!appendFieldText(message, f, CFLBodyFamily::KeyValue, &value, nullptr, 0, nullptr)) return -1;
    form.appendRaw((std::string(f.key) + "=" + value).c_str());
  }
  char* body = reinterpret_cast<char*>(message.pdu().getBody());
  int len = form.serialize(body, CFL_MAX_BODY_LEN);
  // A text cut at the buffer would announce bytes that are not sent.
  if (form.refused() || len >= CFL_MAX_BODY_LEN) return -1;
  return finishPdu(message, len, contentTypeOf(layout, HTTP_CONTENT_OCTET_STREAM));
}

// Reads the body with UrlHelper's rules where it stands, without building its
// map: pairs split at every "&", the key is the text before the pair's last
// "=" (untrimmed), a later pair of a key wins, and every read field is
// assigned (one without a pair reads as 0 or empty). A body without the pair
// of a CFL_REQUIRED field, or with a number that does not read, does not read
// (-1): its reader needs that pair, and neither may read as 0.
int32_t decodeKeyValue(CFLMessage& message, const CFLBodyLayout& layout, int32_t r) {
  const char* body = reinterpret_cast<const char*>(message.pdu().getBody());
  const std::span<const CFLField> fields = readOrder(layout);
  constexpr size_t kMaxRows = 128;  // a larger class goes through UrlHelper itself
  if (fields.size() > kMaxRows) {
    UrlHelper form;
    form.parse(body);
    for (const CFLField& f : fields) {
      if (!isRead(f)) continue;
      if (!form.has(f.key)) {
        if (isRequired(f, layout)) return -1;
        clearField(message, f);
      } else if (!setFieldFromText(message, f, form.getStdString(f.key).c_str(), CFLBodyFamily::KeyValue)) {
        return -1;
      }
    }
    return r;
  }
  // Only the slots of the layout's rows are set: zeroing all of them would
  // cost more than reading a short body.
  struct Value {
    const char* at;  // null: no pair named the field
    size_t length;
  };
  Value values[kMaxRows];
  for (size_t i = 0; i < fields.size(); ++i) values[i].at = nullptr;
  for (const char* p = body;;) {
    const char* amp = std::strchr(p, '&');
    const char* end = amp != nullptr ? amp : p + std::strlen(p);
    const void* eq = memrchr(p, '=', static_cast<size_t>(end - p));
    if (eq != nullptr) {
      const char* at = static_cast<const char*>(eq);
      const std::string_view key(p, static_cast<size_t>(at - p));
      for (size_t i = 0; i < fields.size(); ++i) {
        if (keyIs(fields[i], key)) values[i] = Value{at + 1, static_cast<size_t>(end - at - 1)};
      }
    }
    if (amp == nullptr) break;
    p = amp + 1;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (isRead(fields[i]) && isRequired(fields[i], layout) && values[i].at == nullptr) return -1;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!isRead(fields[i])) continue;
    if (values[i].at == nullptr) {
      clearField(message, fields[i]);
    } else if (!setFieldFromView(message, fields[i], std::string_view(values[i].at, values[i].length),
                                 CFLBodyFamily::KeyValue)) {
      return -1;
    }
  }
  return r;
}

// Raw, attached-data and size-and-XML bodies: the body is the caller's.
int32_t encodeRaw(CFLMessage& message, const CFLBodyLayout& layout) {
  applyUrl(message, layout, (layout.options & CFL_BODY_URL_STEP) ? CFLUrlStyle::Standard : CFLUrlStyle::None);
  if (layout.options & CFL_BODY_OCTET_STREAM) message.pdu().contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  if (layout.contentType != kContentTypeByFamily) applyContentType(message, layout, HTTP_CONTENT_NONE);
  return message.pdu().toStream() < 0 ? -1 : 0;
}

int32_t encodeEmptyXml(CFLMessage& message, const CFLBodyLayout&) {
  TiXmlDocument doc;
  TiXmlElement* body = newBodyDocument(doc);
  addTextElement(body, "useless", std::string(message.useless, strnlen(message.useless, sizeof message.useless)));
  return printIntoBody(message, doc);
}

const char* bodyText(CFLMessage& message) { return reinterpret_cast<const char*>(message.pdu().getBody()); }

// An empty (or blank) body of an XML family is a document without elements:
// it reads when the layout needs none of its fields; any other text must be
// XML.
bool isBlankBody(const char* text) {
  for (; *text != '\0'; ++text) {
    if (!isBlank(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}
bool requiredAbsent(const CFLBodyLayout& layout) {
  for (const CFLField& f : readOrder(layout)) {
    if (isRead(f) && isRequired(f, layout)) return true;
  }
  return false;
}

int32_t decodeEmptyXml(CFLMessage& message, const CFLBodyLayout& layout, int32_t r) {
  // Most replies are flat documents: read those without building a tree.
  FlatXmlBody flat;
  if (flat.read(bodyText(message))) {
    const FlatXmlBody::Element* useless = flat.find("useless");
    if (useless == nullptr) return (layout.options & CFL_BODY_USELESS_REQUIRED) ? -1 : r;
    if (!useless->text.empty()) boundedCopy(message.useless, sizeof message.useless, useless->text.data());
    return r;
  }
  TiXmlDocument doc;
  TiXmlElement* body = parseBodyDocument(doc, message);
  if (body == nullptr) return -1;
  TiXmlElement* useless = body->FirstChildElement("useless");
  if (useless == nullptr) return (layout.options & CFL_BODY_USELESS_REQUIRED) ? -1 : r;
  if (const TiXmlNode* child = useless->FirstChild()) {
    boundedCopy(message.useless, sizeof message.useless, child->Value());
  }
  return r;
}

int32_t encodeElementXml(CFLMessage& message, const CFLBodyLayout& layout) {
  TiXmlDocument doc;
  TiXmlElement* body = newBodyDocument(doc);
  std::string value;
  for (const CFLField& f : layout.fields) {
    if (!isWritten(f)) continue;
    value.clear();
    appendFieldText(message, f, CFLBodyFamily::ElementXml, &value, nullptr, 0, nullptr);
    addTextElement(body, f.key, value);
  }
  return printIntoBody(message, doc);
}

// An absent element leaves its field as it was (a required one fails the
// decode); a text element's empty text too. A number element must hold a
// number: an empty or non-numeric one fails the decode.
int32_t decodeElementXml(CFLMessage& message, const CFLBodyLayout& layout, int32_t r) {
  const bool reply = message.getMessageType() == CFL_MESSAGE_RESPONSE;
  if (reply && isBlankBody(bodyText(message))) return requiredAbsent(layout) ? -1 : r;
  FlatXmlBody flat;
  if (flat.read(bodyText(message))) {
    for (const CFLField& f : readOrder(layout)) {
      if (!isRead(f)) continue;
      const FlatXmlBody::Element* e = flat.find(std::string_view(f.key, f.keyLength));
      if (e == nullptr) {
        if (isRequired(f, layout)) return -1;
        continue;
      }
      if (e->text.empty() && (isTextType(f.type) || !reply)) continue;
      if (!setFieldFromView(message, f, e->text, CFLBodyFamily::ElementXml)) return -1;
    }
    return r;
  }
  TiXmlDocument doc;
  TiXmlElement* body = parseBodyDocument(doc, message);
  if (body == nullptr) return -1;
  for (const CFLField& f : readOrder(layout)) {
    if (!isRead(f)) continue;
    TiXmlElement* e = body->FirstChildElement(f.key);
    if (e == nullptr) {
      if (isRequired(f, layout)) return -1;
      continue;
    }
    const TiXmlNode* child = e->FirstChild();
    const char* text = child != nullptr ? child->Value() : "";
    if (text[0] == '\0' && (isTextType(f.type) || !reply)) continue;
    if (!setFieldFromText(message, f, text, CFLBodyFamily::ElementXml)) return -1;
  }
  return r;
}

int32_t encodeHelperXml(CFLMessage& message, const CFLBodyLayout& layout) {
  XmlHelper xml;
  std::string value;
  for (const CFLField& f : layout.fields) {
    if (!isWritten(f)) continue;
    value.clear();
    appendFieldText(message, f, CFLBodyFamily::HelperXml, &value, nullptr, 0, nullptr);
    xml.setString(f.key, value.c_str());
  }
  char* body = reinterpret_cast<char*>(message.pdu().getBody());
  int len = xml.serialize(body, CFL_MAX_BODY_LEN);
  return finishPdu(message, len, HTTP_CONTENT_TEXT_XML);
}

// Every read field is assigned: one without an element reads as 0 or empty.
// A body that is no XML document, one without the element of a required
// field, or with a number element that does not read, does not read (-1).
int32_t decodeHelperXml(CFLMessage& message, const CFLBodyLayout& layout, int32_t r) {
  HTTPCommon& pdu = message.pdu();
  const char* body = reinterpret_cast<const char*>(pdu.getBody());
  XmlHelper xml;
  if (message.getMessageType() != CFL_MESSAGE_RESPONSE) {
    xml.parse(body);  // a request that does not parse reads every field empty
  } else if (isBlankBody(body)) {
    if (requiredAbsent(layout)) return -1;
  } else if (xml.parse(body) != 0) {
    return -1;
  }
  for (const CFLField& f : readOrder(layout)) {
    if (!isRead(f)) continue;
    if (!xml.has(f.key)) {
      if (isRequired(f, layout)) return -1;
      clearField(message, f);
    } else if (!setFieldFromText(message, f, xml.getStdString(f.key).c_str(), CFLBodyFamily::HelperXml)) {
      return -1;
    }
  }
  return r;
}

}  // namespace

CFLDecodeErrorHook setDecodeErrorHook(CFLDecodeErrorHook hook) {
  return gDecodeErrorHook.exchange(hook ? hook : &printDecodeError);
}

void reportDecodeError(const char* format, ...) {
  char line[kDecodeErrorLineLen];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  gDecodeErrorHook.load()(line);
}

bool isSecretKey(std::string_view key) {
  for (std::string_view secret : kSecretKeys) {
    if (key == secret) return true;
  }
  return false;
}

std::string redactFormText(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t amp = text.find('&', pos);
    size_t end = amp == std::string_view::npos ? text.size() : amp;
    std::string_view piece = text.substr(pos, end - pos);
    size_t eq = piece.find('=');
    if (eq != std::string_view::npos && isSecretKey(piece.substr(0, eq))) {
      out.append(piece.substr(0, eq + 1)).append("***");
    } else {
      out.append(piece);
    }
    if (amp == std::string_view::npos) break;
    out.push_back('&');
    pos = amp + 1;
  }
  return out;
}

bool isFormSafe(const char* text) { return text == nullptr || std::strpbrk(text, "&=\r\n") == nullptr; }

bool formFits(CFLMessage& message, const CFLBodyLayout& layout) {
  const size_t pieceRoom = (layout.encodePiece ? layout.encodePiece : 128) - 1u;
  size_t lastWritten = 0;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    if (isWritten(layout.fields[i])) lastWritten = i + 1;
  }
  const bool trailing = (layout.options & CFL_BODY_TRAILING_AMP) != 0;
  size_t total = 0;
  for (size_t i = 0; i < lastWritten; ++i) {
    const CFLField& f = layout.fields[i];
    if (!isWritten(f)) continue;
    // The value's length, measured in a buffer one past the piece's room so
    // that any longer value shows as too long, without building a string.
    char value[kMaxPiece + 1];
    size_t valueLen = 0;
    appendFieldText(message, f, CFLBodyFamily::Form, nullptr, value, std::min(pieceRoom + 1, sizeof value), &valueLen);
    size_t piece = f.keyLength + 1 + valueLen;
    if (i + 1 < lastWritten || trailing) ++piece;  // the "&" that ends the piece
    if (piece > pieceRoom) return false;
    total += piece;
  }
  return total < static_cast<size_t>(CFL_MAX_BODY_LEN);
}

CFLCompleteness completenessOf(const CFLBodyLayout& layout) {
  if (layout.completeness != CFLCompleteness::ByFamily) return layout.completeness;
  if (!parsesBody(layout.family) || (layout.options & CFL_BODY_WAIT_SHORT)) return CFLCompleteness::ShortBody;
  return CFLCompleteness::WholeBody;
}

std::string fieldText(CFLMessage& message, const CFLField& field, CFLBodyFamily family) {
  std::string out;
  appendFieldText(message, field, family, &out, nullptr, 0, nullptr);
  return out;
}

bool setFieldFromText(CFLMessage& m, const CFLField& f, const char* text, CFLBodyFamily family) {
  return setFieldFromView(m, f, text != nullptr ? std::string_view(text) : std::string_view(), family);
}

namespace {
// When the pair at `pos` names a field that runs to the body's end, reads the
// rest of the text into it: that field's row. The key is trimmed, the value
// is not.
const CFLField* readToBodyEnd(CFLMessage& message, std::span<const CFLField> fields, const char* pos) {
  const char* eq = std::strchr(pos, '=');
  const char* amp = std::strchr(pos, '&');
  if (eq == nullptr || (amp != nullptr && amp < eq)) return nullptr;
  std::string key(pos, static_cast<size_t>(eq - pos));
  const char* trimmed = trim(key.data());
  for (const CFLField& f : fields) {
    if ((f.flags & CFL_TO_BODY_END) && isRead(f) && std::strcmp(f.key, trimmed) == 0) {
      copyText(message, f, eq + 1);
      return &f;
    }
  }
  return nullptr;
}
}  // namespace

int32_t writeFormText(CFLMessage& message, const CFLBodyLayout& layout, char* out, int32_t size, bool refuseCut) {
  if (out == nullptr || size < 1) return -1;
  size_t pieceSize = layout.encodePiece ? layout.encodePiece : 128;
  if (pieceSize > kMaxPiece) pieceSize = kMaxPiece;
  size_t used = 0;
  size_t total = 0;  // the whole text's length, cut or not
  size_t capacity = static_cast<size_t>(size) - 1;
  size_t lastWritten = 0;
  for (size_t i = 0; i < layout.fields.size(); ++i) {
    if (isWritten(layout.fields[i])) lastWritten = i + 1;
  }
  for (size_t i = 0; i < lastWritten; ++i) {
    const CFLField& f = layout.fields[i];
    if (!isWritten(f)) continue;
    // One piece "key=value&", cut to its buffer's size - 1, then appended.
    // Refusing cuts, the value is measured one past the piece's room, so a
    // longer one shows as too long, in the same pass that writes it.
    // The piece is built in place when the output has room for a whole one.
    char spare[kMaxPiece + 1];
    char* piece = capacity - used >= pieceSize ? out + used : spare;
    size_t pieceRoom = pieceSize - 1;
    size_t n = boundedCopy(piece, pieceSize, f.key, f.keyLength);
    if (n < pieceRoom) piece[n++] = '=';
    size_t valueLen = 0;
    const size_t valueRoom = pieceRoom - n + (refuseCut ? 1 : 0);
    if (!appendFieldText(message, f, CFLBodyFamily::Form, nullptr, piece + n, valueRoom, &valueLen)) return -1;
    bool amp = i + 1 < lastWritten || (layout.options & CFL_BODY_TRAILING_AMP) != 0;
    if (refuseCut && f.keyLength + 1 + valueLen + (amp ? 1 : 0) > pieceRoom) return -1;
    n += valueLen;
    if (amp && n < pieceRoom) piece[n++] = '&';
    total += n;
    size_t take = n < capacity - used ? n : capacity - used;
    if (piece == spare) std::memcpy(out + used, piece, take);
    used += take;
  }
  if (refuseCut && total >= static_cast<size_t>(CFL_MAX_BODY_LEN)) return -1;
  out[used] = '\0';
  return static_cast<int32_t>(used);
}

namespace {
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
}  // namespace

namespace {
// Some bodies carry many pairs that name no field (lists that a class reads
// by hand after its fields), and each of them would make the reader try
// every row. After the first such pair, one bit per row key (from its length
// and first character) rules most of them out at once.
struct KeyFilter {
  uint64_t bits = 0;
  bool built = false;
  static uint64_t bitOf(size_t length, char first) {
    return uint64_t{1} << ((length * 7 + static_cast<unsigned char>(first)) & 63);
  }
  void build(std::span<const CFLField> fields) {
    for (const CFLField& f : fields) {
      if (isRead(f)) bits |= bitOf(f.keyLength, f.keyLength != 0 ? f.key[0] : '\0');
    }
    built = true;
  }
  bool mayHold(std::string_view key) const { return (bits & bitOf(key.size(), key.empty() ? '\0' : key[0])) != 0; }
};
}  // namespace

bool readFormText(CFLMessage& message, const CFLBodyLayout& layout, const char* text) {
  size_t pieceSize = layout.decodePiece ? layout.decodePiece : 128;
  if (pieceSize > kMaxPiece) pieceSize = kMaxPiece;
  std::span<const CFLField> fields = readOrder(layout);
  const bool toBodyEnd =
      std::any_of(fields.begin(), fields.end(), [](const CFLField& f) { return (f.flags & CFL_TO_BODY_END) != 0; });
  // The rows of the required fields the body has named so far (a class has
  // few of them; the bits of the first 64 rows, a list beyond).
  const bool anyRequired =
      std::any_of(fields.begin(), fields.end(), [&](const CFLField& f) { return isRead(f) && isRequired(f, layout); });
  uint64_t namedLow = 0;
  std::vector<size_t> namedHigh;
  const auto named = [&](size_t i) {
    if (!anyRequired) return;
    if (i < 64) {
      namedLow |= uint64_t{1} << i;
    } else {
      namedHigh.push_back(i);
    }
  };
  bool readable = true;
  const char* pos = text;
  size_t next = 0;
  KeyFilter missMask;
  while (*pos != '\0') {
    if (toBodyEnd) {
      if (const CFLField* f = readToBodyEnd(message, fields, pos)) {
        named(static_cast<size_t>(f - fields.data()));
        break;
      }
    }
    // The pair is read where it stands, as far as the piece buffer the peer
    // reads it with would hold it.
    const char* amp = std::strchr(pos, '&');
    bool last = amp == nullptr || amp == pos;
    const char* begin = pos;
    const size_t length = std::min(last ? std::strlen(pos) : static_cast<size_t>(amp - pos), pieceSize - 1);
    if (!last) pos = amp + 1;
    if (const char* eq = static_cast<const char*>(std::memchr(begin, '=', length))) {
      auto trimmed = [](const char* from, const char* to) {
        while (from < to && isBlank(static_cast<unsigned char>(*from))) ++from;
        while (to > from && isBlank(static_cast<unsigned char>(to[-1]))) --to;
        return std::string_view(from, static_cast<size_t>(to - from));
      };
      const std::string_view key = trimmed(begin, eq);
      const std::string_view value = trimmed(eq + 1, begin + length);
      // Pairs mostly come in the fields' order: the search starts after the
      // field matched last and wraps round.
      bool found = false;
      if (!missMask.built || missMask.mayHold(key)) {
        for (size_t n = 0, i = next; n < fields.size(); ++n, ++i) {
          if (i >= fields.size()) i -= fields.size();
          if (isRead(fields[i]) && keyIs(fields[i], key)) {
            if (!setFieldFromView(message, fields[i], value, CFLBodyFamily::Form)) readable = false;
            named(i);
            next = i + 1;
            found = true;
            break;
          }
        }
      }
      if (!found && !missMask.built) missMask.build(fields);
    }
    if (last) break;
  }
  if (!anyRequired) return readable;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!isRead(fields[i]) || !isRequired(fields[i], layout)) continue;
    const bool wasNamed = i < 64 ? (namedLow >> i & 1) != 0
                                 : std::find(namedHigh.begin(), namedHigh.end(), i) != namedHigh.end();
    if (!wasNamed) return false;
  }
  return readable;
}

FormPairRead readFormPair(CFLMessage& message, const CFLBodyLayout& layout, std::string_view key,
                          std::string_view value) {
  for (const CFLField& f : readOrder(layout)) {
    if (isRead(f) && keyIs(f, key)) {
      return setFieldFromView(message, f, value, CFLBodyFamily::Form) ? FormPairRead::kRead
                                                                       : FormPairRead::kUnreadable;
    }
  }
  return FormPairRead::kUnknown;
}

CFLFamilyRequest::CFLFamilyRequest(int32_t opcode, int32_t httpMethod) {
  operation = opcode;
  method = httpMethod;
}
CFLFamilyRequest::~CFLFamilyRequest() = default;

CFLFamilyResponse::CFLFamilyResponse(int32_t opcode) { operation = opcode; }
CFLFamilyResponse::~CFLFamilyResponse() = default;

int32_t encodeBody(CFLMessage& message, const CFLBodyLayout& layout) {
  switch (layout.family) {
    case CFLBodyFamily::Form: return encodeForm(message, layout);
    case CFLBodyFamily::KeyValue: return encodeKeyValue(message, layout);
    case CFLBodyFamily::Raw: return encodeRaw(message, layout);
    case CFLBodyFamily::EmptyXml: return encodeEmptyXml(message, layout);
    case CFLBodyFamily::ElementXml: return encodeElementXml(message, layout);
    case CFLBodyFamily::HelperXml: return encodeHelperXml(message, layout);
    case CFLBodyFamily::PlaceholderForm: return encodePlaceholderForm(message, layout);
    case CFLBodyFamily::AttachedData:
    case CFLBodyFamily::SizeXml: return encodeRaw(message, layout);
    case CFLBodyFamily::WebPost: return encodeWebPost(message, layout);
  }
  return -1;
}

namespace {
// Reads a whole received body into the layout's fields: r, or -1.
int32_t decodeBodyOfFamily(CFLMessage& message, const CFLBodyLayout& layout, int32_t r) {
  switch (layout.family) {
    case CFLBodyFamily::Form: return decodeForm(message, layout, r);
    case CFLBodyFamily::KeyValue: return decodeKeyValue(message, layout, r);
    case CFLBodyFamily::Raw: return r;  // the body stays as received
    case CFLBodyFamily::EmptyXml: return decodeEmptyXml(message, layout, r);
    case CFLBodyFamily::ElementXml: return decodeElementXml(message, layout, r);
    case CFLBodyFamily::HelperXml: return decodeHelperXml(message, layout, r);
    case CFLBodyFamily::PlaceholderForm: return decodePlaceholderForm(message, r);
    case CFLBodyFamily::AttachedData:
    case CFLBodyFamily::SizeXml: return r;  // read by the receiver (CFL_Table.h)
    case CFLBodyFamily::WebPost: return decodeWebPost(message, layout, r);
  }
  return -1;
}
}  // namespace

int32_t decodeBody(CFLMessage& message, const CFLBodyLayout& layout, const char* bytes, int32_t count) {
  // Every family reads the PDU the same way and waits for a short body by the
  // same rule (raw bodies always wait); only reading the body differs.
  HTTPCommon& pdu = message.pdu();
  // The field rows are read once the body is there: ask for them now, so that
  // they load while the head is parsed.
  constexpr size_t kLine = 64;
  const char* rows = reinterpret_cast<const char*>(readOrder(layout).data());
  const size_t rowBytes = readOrder(layout).size_bytes();
  for (size_t at = 0; at < rowBytes; at += kLine) __builtin_prefetch(rows + at);
  const int32_t r = pdu.fromStream(bytes, count);
  if (r < 0) return -1;
  const CFLCompleteness check = completenessOf(layout);
  if (int32_t s = completenessResult(pdu, check)) return s;
  const int32_t decoded = decodeBodyOfFamily(message, layout, r);
  // The refusal rule of every reply decoder (a refusal whose body does not
  // read is taken whole, its fields as they were).
  if (decoded < 0 && message.getMessageType() == CFL_MESSAGE_RESPONSE) {
    const auto* response = dynamic_cast<const CFLMessageResponse*>(&message);
    if (response != nullptr) return refusedOr(*response, r, decoded);
  }
  return decoded;
}

}  // namespace cfl
