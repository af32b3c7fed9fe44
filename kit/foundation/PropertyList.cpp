/*
 * Turns property-list XML into a Value tree and back. Reading parses the text with pugixml, checks
 * that a plist element holds exactly one value, and lets convert() walk that value recursively.
 * Writing runs the other way: emit() appends the tree to one string, indented by tabs, between the
 * header and the closing tag. Failures travel up as Result messages, so a caller gets a whole tree
 * or whole document, or a reason. The kinds are not symmetric: a date or data element is read as a
 * string and would be written back as a string element.
 */
#include "kit/foundation/PropertyList.h"

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "kit/foundation/Paths.h"

namespace kit {

namespace {

// Bounds the recursion of convert(), so deeply nested input ends in an error and not in an
// exhausted stack. The top value has depth 0, so a value at depth 256 is still read and one at 257
// is refused.
constexpr int kMaxDepth = 256;  // nesting a real property list never reaches

const char* kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// Strips blanks, tabs and line ends from both ends. For " 42\n" b is 1 and e is 2, which gives
// "42". Text of blanks alone returns early, because substr() throws when it starts at npos.
std::string trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

Result<Value> fail(const std::string& why) { return Result<Value>::failure("property list: " + why); }

bool isElement(const pugi::xml_node& n) { return n.type() == pugi::node_element; }

// Builds the Value for one element and recurses for the children of dict and array. The first
// failure below is handed up unchanged, and the partly built container is dropped.
Result<Value> convert(const pugi::xml_node& node, int depth) {
  if (depth > kMaxDepth) return fail("nested too deeply");
  const std::string_view name = node.name();
  if (name == "dict") {
    Value dict(Value::Object{});
    pugi::xml_node child = node.first_child();
    while (child) {
      // Text between the elements is skipped; only elements count as keys or values.
      if (!isElement(child)) {
        child = child.next_sibling();
        continue;
      }
      if (std::string_view(child.name()) != "key") return fail("<dict> holds <" + std::string(child.name()) + "> where a <key> belongs");
      std::string key = child.child_value();
      // A key and its value are siblings, so the value is the next element after the key, whatever
      // text lies between them.
      pugi::xml_node value = child.next_sibling();
      while (value && !isElement(value)) value = value.next_sibling();
      if (!value) return fail("key \"" + key + "\" has no value");
      auto v = convert(value, depth + 1);
      if (!v) return v;
      dict[key] = std::move(v).value();
      // Continues behind the value, so each turn of the loop consumes one key and one value.
      child = value.next_sibling();
    }
    return dict;
  }
  if (name == "array") {
    Value array(Value::Array{});
    for (pugi::xml_node child : node.children()) {
      if (!isElement(child)) continue;
      auto v = convert(child, depth + 1);
      if (!v) return v;
      array.append(std::move(v).value());
    }
    return array;
  }
  if (name == "string" || name == "date") return Value(std::string(node.child_value()));
  if (name == "data") {
    std::string text;
    // Base64 data is usually wrapped and indented in the XML; dropping the white space leaves one
    // unbroken text. It is neither decoded nor checked here.
    for (char c : std::string_view(node.child_value())) {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n') text += c;
    }
    return Value(text);
  }
  if (name == "true") return Value(true);
  if (name == "false") return Value(false);
  if (name == "integer") {
    const std::string t = trimmed(node.child_value());
    long long v = 0;
    // from_chars() takes no leading plus sign, so it is stepped over.
    auto res = std::from_chars(t.data() + (t.size() && t[0] == '+' ? 1 : 0), t.data() + t.size(), v);
    if (res.ec == std::errc() && res.ptr == t.data() + t.size() && !t.empty()) return Value(v);
    // A second try for numbers above the signed range: 18446744073709551615 overflows long long
    // but fits here. Text such as "12x" fails both tries, because the whole text must be consumed.
    unsigned long long u = 0;
    res = std::from_chars(t.data(), t.data() + t.size(), u);
    if (res.ec == std::errc() && res.ptr == t.data() + t.size() && !t.empty()) return Value(u);
    return fail("<integer> \"" + t + "\" is no integer");
  }
  if (name == "real") {
    const std::string t = trimmed(node.child_value());
    char* end = nullptr;
    errno = 0;
    double d = std::strtod(t.c_str(), &end);
    // With "1.5x" strtod() stops after three of four characters, so the end check refuses it.
    // Empty text needs its own test, since there the end pointer equals the start and would pass.
    if (t.empty() || end != t.c_str() + t.size()) return fail("<real> \"" + t + "\" is no number");
    return Value(d);
  }
  return fail("unknown element <" + std::string(name) + ">");
}

// Escapes the characters that would be read as markup, one at a time, so an ampersand it has just
// added is not escaped again: "a&b" becomes "a&amp;b". Bytes of multi-byte UTF-8 characters pass
// through unchanged.
void escapeInto(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

// Appends v and everything below it to out. On false, error holds the reason and out is left with
// a partial document, which toXml() throws away.
bool emit(std::string& out, const Value& v, int indent, std::string& error) {
  const std::string pad(static_cast<size_t>(indent), '\t');
  switch (v.type()) {
    case Value::Type::Null: error = "property lists cannot hold null"; return false;
    case Value::Type::Bool: out += pad + (v.boolOr(false) ? "<true/>\n" : "<false/>\n"); return true;
    case Value::Type::Integer:
    case Value::Type::Unsigned: out += pad + "<integer>" + *v.text() + "</integer>\n"; return true;
    case Value::Type::Real: {
      double d = v.doubleOr(0);
      // Infinity and NaN are refused before anything is written for this value.
      if (!std::isfinite(d)) {
        error = "property lists cannot hold an infinite or undefined number";
        return false;
      }
      out += pad + "<real>" + formatNumber(d) + "</real>\n";
      return true;
    }
    case Value::Type::String:
      out += pad + "<string>";
      escapeInto(out, v.string());
      out += "</string>\n";
      return true;
    case Value::Type::Array:
      if (v.size() == 0) {
        out += pad + "<array/>\n";
        return true;
      }
      out += pad + "<array>\n";
      for (const auto& item : v.items()) {
        if (!emit(out, item, indent + 1, error)) return false;
      }
      out += pad + "</array>\n";
      return true;
    case Value::Type::Object:
      if (v.size() == 0) {
        out += pad + "<dict/>\n";
        return true;
      }
      out += pad + "<dict>\n";
      for (const auto& [key, item] : v.members()) {
        out += pad + "\t<key>";
        escapeInto(out, key);
        out += "</key>\n";
        if (!emit(out, item, indent + 1, error)) return false;
      }
      out += pad + "</dict>\n";
      return true;
  }
  return false;
}

}  // namespace

Result<Value> PropertyList::parse(std::string_view xml) {
  pugi::xml_document doc;
  // The encoding is fixed to UTF-8, so pugixml does not guess it from the bytes.
  auto res = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!res) return fail(std::string(res.description()) + " at byte " + std::to_string(res.offset));
  pugi::xml_node plist = doc.document_element();
  if (std::string_view(plist.name()) != "plist") return fail("the document is no <plist>");
  // Stays a null node until the first element is found, which is how both a second value and an
  // empty plist are noticed.
  pugi::xml_node root;
  for (pugi::xml_node child : plist.children()) {
    if (!isElement(child)) continue;
    if (root) return fail("<plist> holds more than one value");
    root = child;
  }
  if (!root) return fail("<plist> is empty");
  return convert(root, 0);
}

Result<Value> PropertyList::read(const std::filesystem::path& file) {
  auto text = readFile(file);
  if (!text) return Result<Value>::failure(text.error());
  auto v = parse(*text);
  // Parse errors know nothing of the file, so its path is put in front.
  if (!v) return Result<Value>::failure(file.string() + ": " + v.error());
  return v;
}

Result<std::string> PropertyList::toXml(const Value& root) {
  std::string out = kHeader;
  std::string error;
  if (!emit(out, root, 0, error)) return Result<std::string>::failure(error);
  out += "</plist>\n";
  return out;
}

Status PropertyList::write(const std::filesystem::path& file, const Value& root) {
  // The XML is complete before the file is touched, so a tree that cannot be written leaves the
  // existing file as it was.
  auto xml = toXml(root);
  if (!xml) return Status::failure(xml.error());
  return writeFileAtomically(file, *xml);
}

}  // namespace kit
