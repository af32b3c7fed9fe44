/*
 * Turns message fields into body text and back, in two formats: "&"-joined pairs and XML through
 * pugixml. In the pair codec, setters append to one string while parsing fills a separate map that
 * the getters search. In the XML codec, setters and getters share one document and its root node,
 * which parsing replaces. Serialise a codec object once, after its last setter, because that step
 * changes the stored text or document. The option command builds a temporary document for each
 * conversion and keeps just its name and parameter map.
 */
#include "platform/protocol/framework/MessageHelper.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/protocol/framework/HTTP/String.h"

namespace cfl {

namespace {

// The pugixml writer of the codecs: copies at most capacity - 1 bytes and
// counts every byte offered, so `written` ends as the document's full length.
struct xml_memory_writer : pugi::xml_writer {
  char* buffer;
  size_t capacity;
  size_t written = 0;
  xml_memory_writer(char* b, size_t c) : buffer(b), capacity(c) {}
  void write(const void* data, size_t size) override {
    // Capacity must be at least 1, since the subtraction is unsigned. With capacity 10, chunks of
    // 6 and 8 bytes copy 6 and then 3, while written ends at 14.
    if (written < capacity - 1) {
      size_t n = capacity - 1 - written;
      if (n > size) n = size;
      std::memcpy(buffer + written, data, n);
    }
    written += size;
  }
};

// A null value passes because setString writes it as an empty one.
bool formValueIsSafe(const char* value) { return value == nullptr || std::strpbrk(value, "&=\r\n") == nullptr; }

template <class T>
std::string numberText(T value) {
  // The longest 64-bit value, the lowest negative one, takes 20 characters. to_chars adds no NUL,
  // so the string's end comes from r.ptr.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// The result is 0 whether or not the value was found; a missing one is copied as an empty text.
int boundedGet(const std::string* value, char* buffer, int capacity) {
  if (buffer == nullptr || capacity < 1) return 0;
  boundedCopy(buffer, static_cast<size_t>(capacity), value ? value->c_str() : "");
  return 0;
}

}  // namespace

// -- UrlHelper ------------------------------------------------------------------

int UrlHelper::setInt(const char* name, int32_t value) {
  text_.append(name).append("=").append(numberText(value)).append("&");
  return 0;
}

int UrlHelper::setUInt(const char* name, uint32_t value) {
  text_.append(name).append("=").append(numberText(value)).append("&");
  return 0;
}

int UrlHelper::setInt64(const char* name, int64_t value) {
  text_.append(name).append("=").append(numberText(static_cast<long long>(value))).append("&");
  return 0;
}

int UrlHelper::setString(const char* name, const char* value) {
  // The check comes before any append, so a refused value leaves no half-written pair. The flag
  // stays set through later successful calls, so a caller can test it once at the end.
  if (!formValueIsSafe(value)) {
    refused_ = true;
    return -1;
  }
  text_.append(name).append("=").append(value ? value : "").append("&");
  return 0;
}

int UrlHelper::appendRaw(const char* text) {
  // Unlike setString this allows "=", since the text may be a whole pair. Refusing "&" keeps one
  // call from adding a second pair.
  if (text == nullptr || std::strpbrk(text, "&\r\n") != nullptr) {
    refused_ = true;
    return -1;
  }
  text_.append(text).append("&");
  return 0;
}

int UrlHelper::serialize(char* buffer, int capacity) {
  // Each setter leaves a trailing "&", so "a=1&b=2&" becomes "a=1&b=2" and 7 is returned. The
  // removal happens even with a null buffer, and another call would take off one more character.
  // The emptiness test is needed because pop_back on an empty string is undefined.
  if (!text_.empty()) text_.pop_back();
  if (buffer != nullptr && capacity >= 1) boundedCopy(buffer, static_cast<size_t>(capacity), text_.c_str(), text_.size());
  return static_cast<int>(text_.size());
}

int UrlHelper::parse(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (true) {
    const char* amp = std::strchr(p, '&');
    const char* end = amp ? amp : p + std::strlen(p);
    const char* eq = nullptr;
    for (const char* q = p; q < end; ++q) {
      // No break here, so the last "=" splits the pair: "a=b=c" gives the key "a=b" and the value
      // "c".
      if (*q == '=') eq = q;
    }
    // A piece without "=" is skipped, and a repeated key keeps its last value. For "a=1&b=&c" the
    // map gets a as "1" and b as empty, but no c.
    if (eq != nullptr) values_[std::string(p, eq)] = std::string(eq + 1, end);
    if (amp == nullptr) break;
    p = amp + 1;
  }
  return 0;
}

const std::string* UrlHelper::find(const char* name) const {
  auto it = values_.find(name ? name : "");
  return it == values_.end() ? nullptr : &it->second;
}

int32_t UrlHelper::getInt(const char* name) {
  const std::string* v = find(name);
  // Reads the leading digits and ignores what follows, so "12ab" gives 12.
  return v ? std::atoi(v->c_str()) : 0;
}

int64_t UrlHelper::getInt64(const char* name) {
  const std::string* v = find(name);
  return v ? std::atoll(v->c_str()) : 0;
}

uint32_t UrlHelper::getUInt(const char* name) {
  const std::string* v = find(name);
  return v ? static_cast<uint32_t>(std::strtoul(v->c_str(), nullptr, 10)) : 0;
}

uint64_t UrlHelper::getUInt64(const char* name) {
  const std::string* v = find(name);
  return v ? std::strtoull(v->c_str(), nullptr, 10) : 0;
}

float UrlHelper::getFloat(const char* name) {
  const std::string* v = find(name);
  return v ? static_cast<float>(std::atof(v->c_str())) : 0.0f;
}

int UrlHelper::getString(const char* name, char* buffer, int capacity) { return boundedGet(find(name), buffer, capacity); }

std::string UrlHelper::getStdString(const char* name) {
  const std::string* v = find(name);
  return v ? *v : std::string();
}

// -- XmlHelper ------------------------------------------------------------------

XmlHelper::XmlHelper() { root_ = document_.append_child("body"); }

int XmlHelper::addElement(const char* name, const char* text) {
  if (!root_) return 0;
  pugi::xml_node e = root_.append_child(name);
  // The text is stored raw and pugixml escapes it on saving, so markup characters need no refusal
  // here. Repeated names become sibling elements, which the list getters can read.
  e.append_child(pugi::node_pcdata).set_value(text);
  return 0;
}

int XmlHelper::setInt(const char* name, int32_t value) { return addElement(name, numberText(value).c_str()); }
int XmlHelper::setUInt(const char* name, uint32_t value) { return addElement(name, numberText(value).c_str()); }
int XmlHelper::setInt64(const char* name, int64_t value) {
  return addElement(name, numberText(static_cast<long long>(value)).c_str());
}
int XmlHelper::setString(const char* name, const char* value) { return addElement(name, value ? value : ""); }
int XmlHelper::setBool(const char* name, bool value) { return addElement(name, value ? "true" : "false"); }

int XmlHelper::serialize(char* buffer, int capacity) {
  if (buffer == nullptr || capacity < 1) return 0;
  // Prepended because the body element is already in the document and the declaration has to come
  // first.
  pugi::xml_node decl = document_.prepend_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  xml_memory_writer writer(buffer, static_cast<size_t>(capacity));
  document_.save(writer, "\t", pugi::format_indent);
  // The writer counts the full document, so the length held is the smaller of that and capacity -
  // 1: a 40-byte document in a 10-byte buffer gives 9.
  size_t held = writer.written < static_cast<size_t>(capacity) - 1 ? writer.written : static_cast<size_t>(capacity) - 1;
  return static_cast<int>(held);
}

int XmlHelper::parse(const char* text) {
  pugi::xml_parse_result r = document_.load_string(text ? text : "");
  if (!r) {
    // Loading has already discarded the old tree, so the old root handle must not be kept.
    root_ = pugi::xml_node();
    return -1;
  }
  // The default pugixml parse options drop the declaration and comments, so the first child is the
  // root element. Its name is not checked.
  root_ = document_.first_child();
  return 0;
}

const char* XmlHelper::textOf(const char* name) const {
  if (!root_) return nullptr;
  pugi::xml_node e = root_.child(name);
  if (!e) return nullptr;
  // Gives null both for a missing element and for one without text, so the getters treat the two
  // alike.
  pugi::xml_text t = e.text();
  return t ? t.get() : nullptr;
}

int32_t XmlHelper::getInt(const char* name) {
  const char* t = textOf(name);
  return t ? static_cast<int32_t>(std::strtol(t, nullptr, 10)) : 0;
}

int64_t XmlHelper::getInt64(const char* name) {
  const char* t = textOf(name);
  return t ? std::strtoll(t, nullptr, 10) : 0;
}

int XmlHelper::getString(const char* name, char* buffer, int capacity) {
  if (buffer == nullptr || capacity < 1) return 0;
  boundedCopy(buffer, static_cast<size_t>(capacity), textOf(name));
  return 0;
}

std::string XmlHelper::getStdString(const char* name) {
  const char* t = textOf(name);
  return t ? std::string(t) : std::string();
}

bool XmlHelper::getBool(const char* name) {
  const char* t = textOf(name);
  // Just the first character decides: "true", "Yes" and "1" are true, "false" and "0" are not. The
  // NUL test is needed because strchr also finds the terminator of its own string.
  return t != nullptr && std::strchr("1tTyY", t[0]) != nullptr && t[0] != '\0';
}

std::string XmlHelper::getNodeString(pugi::xml_node node, const char* name) {
  if (!node) return std::string();
  // A missing child yields an empty text object, so it needs no test of its own.
  pugi::xml_text t = node.child(name).text();
  return t ? std::string(t.get()) : std::string();
}

int XmlHelper::getIntList(const char* name, std::vector<int32_t>& out) {
  if (!root_) return 0;
  for (pugi::xml_node e = root_.child(name); e; e = e.next_sibling(name)) {
    pugi::xml_text t = e.text();
    // An element without text still adds a 0, which keeps positions in step with the elements.
    // Values are appended to whatever the caller's vector already holds.
    out.push_back(t ? static_cast<int32_t>(std::strtol(t.get(), nullptr, 10)) : 0);
  }
  return 0;
}

int XmlHelper::getStringList(const char* name, std::vector<std::string>& out) {
  if (!root_) return 0;
  for (pugi::xml_node e = root_.child(name); e; e = e.next_sibling(name)) {
    pugi::xml_text t = e.text();
    out.push_back(t ? std::string(t.get()) : std::string());
  }
  return 0;
}

// -- OptionCommand ------------------------------------------------------------

int OptionCommand::toXml(char* buffer, int capacity, int* outLength) const {
  // Both early returns leave *outLength untouched.
  if (command.empty()) return 0;
  if (buffer == nullptr || capacity < 1) return 0;
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child(command.c_str());
  for (const auto& [name, value] : params) {
    root.append_child(name.c_str()).append_child(pugi::node_pcdata).set_value(value.c_str());
  }
  xml_memory_writer writer(buffer, static_cast<size_t>(capacity));
  doc.save(writer, "\t");
  size_t n = writer.written < static_cast<size_t>(capacity) - 1 ? writer.written : static_cast<size_t>(capacity) - 1;
  // The writer never fills the last byte, so n is at most capacity - 1 and the NUL fits.
  buffer[n] = '\0';
  if (outLength) *outLength = static_cast<int>(n);
  return static_cast<int>(n);
}

int OptionCommand::fromXml(const char* text) {
  pugi::xml_document doc;
  doc.load_string(text ? text : "");
  pugi::xml_node root = doc.first_child();
  command = root ? root.name() : "";
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    // Text directly under the root is also a child node; only elements are parameters.
    if (child.type() != pugi::node_element) continue;
    pugi::xml_text t = child.text();
    // Parameters set earlier stay unless the text names them again, and a repeated element keeps
    // its last value.
    params[child.name()] = t ? t.get() : "";
  }
  return 0;
}

const char* OptionCommand::getParam(const char* name) const {
  auto it = params.find(name ? name : "");
  return it == params.end() ? "" : it->second.c_str();
}

int OptionCommand::setParam(const char* name, const char* value) {
  params[name ? name : ""] = value ? value : "";
  return 0;
}

}  // namespace cfl
