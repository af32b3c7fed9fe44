#include "platform/protocol/framework/CFL_Body.h"
#include "platform/protocol/framework/CFL_BodyFields.h"
#include "platform/protocol/framework/CFL_Refusal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tinyxml.h>

#include "platform/protocol/framework/FlatXml.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

namespace {

constexpr size_t kDecodeErrorLineLen = 512;

void printDecodeError(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}
std::atomic<CFLDecodeErrorHook> gDecodeErrorHook{&printDecodeError};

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

CFLCompleteness completenessOf(const CFLBodyLayout& layout) {
  if (layout.completeness != CFLCompleteness::ByFamily) return layout.completeness;
  if (!parsesBody(layout.family) || (layout.options & CFL_BODY_WAIT_SHORT)) return CFLCompleteness::ShortBody;
  return CFLCompleteness::WholeBody;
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
