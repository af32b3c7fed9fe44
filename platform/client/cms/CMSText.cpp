/*
 * Turns received bodies into text, lists, XML or JSON, and prepares text for sending. BodyOf
 * decides where a body lies, and BodyText and LoadBodyXml build on it, so both treat a missing
 * body alike. The other helpers work on plain strings and take a null C string as empty.
 */
#include "platform/client/cms/CMSText.h"

#include <json/json.h>
#include <pugixml.hpp>

#include <memory>

#include <cstring>

#include "platform/protocol/framework/CFL_Message.h"
#include "platform/protocol/framework/PeerJson.h"

namespace VPSdk {

BodyView BodyOf(cfl::CFLMessage* message, const char* large) {
  if (message == nullptr) return {};
  const cfl::HTTPCommon& pdu = message->pdu();
  // A body collected apart has its length only in ContentLength; a negative value becomes 0 rather
  // than a huge size_t.
  if (large) return {large, static_cast<size_t>(pdu.ContentLength > 0 ? pdu.ContentLength : 0)};
  const int32_t length = pdu.getBodyLength();
  const char* data = reinterpret_cast<const char*>(pdu.getBody());
  if (data == nullptr || length <= 0) return {};
  return {data, static_cast<size_t>(length)};
}

std::string BodyText(cfl::CFLMessage* message, const char* large) {
  const BodyView body = BodyOf(message, large);
  return body.data ? std::string(body.data, body.length) : std::string();
}

std::vector<std::string> CommaEntries(const char* text) {
  std::vector<std::string> out;
  const std::string all(text ? text : "");
  size_t start = 0;
  // For "a,,b," the entries start at 0, 2, 3 and 5; those at 2 and 5 are empty and dropped, which
  // leaves "a" and "b".
  while (start <= all.size()) {
    const size_t comma = all.find(',', start);
    std::string entry = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!entry.empty()) out.push_back(std::move(entry));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

bool LoadBodyXml(pugi::xml_document& doc, cfl::CFLMessage* message, const char* large) {
  const BodyView body = BodyOf(message, large);
  if (body.data == nullptr || body.length == 0) return false;
  // load_buffer parses its own copy, so doc may outlive the message.
  return static_cast<bool>(doc.load_buffer(body.data, body.length));
}

// The pointer belongs to doc and is valid only while doc keeps that node.
const char* ElementText(const pugi::xml_document& doc, const char* name) {
  const pugi::xml_node node = doc.find_node([name](pugi::xml_node n) { return std::strcmp(n.name(), name) == 0; });
  return node ? node.text().get() : "";
}

std::string FormValue(const char* text) {
  std::string out;
  for (const char* p = text; p && *p; ++p) {
    if (*p != '&' && *p != '=' && *p != '\r' && *p != '\n') out += *p;
  }
  return out;
}

std::string FormField(const std::string& form, const char* key) {
  const std::string wanted = std::string(key ? key : "") + "=";
  size_t start = 0;
  while (start < form.size()) {
    size_t amp = form.find('&', start);
    if (amp == std::string::npos) amp = form.size();
    // Compared only at the start of a pair, so key "b" does not match in "ab=2". In "a=1&b=2" the
    // second pair starts at 4 and ends at 7, giving the one character at 6. The value is returned
    // without any decoding.
    if (form.compare(start, wanted.size(), wanted) == 0 && start + wanted.size() <= amp) {
      return form.substr(start + wanted.size(), amp - start - wanted.size());
    }
    start = amp + 1;
  }
  return "";
}

bool ParseJsonObject(const std::string& text, Json::Value* doc) {
  return !text.empty() && cfl::parsePeerJson(text, *doc, true) && doc->isObject();
}

std::string CompactJson(const Json::Value& doc) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["commentStyle"] = "None";
  return Json::writeString(writer, doc);
}

// max counts bytes: "abc" and "def" with max 4 give "abcd".
std::string JoinedText(const char* first, const char* second, size_t max) {
  std::string text = std::string(first ? first : "") + (second ? second : "");
  if (text.size() > max) text.resize(max);
  return text;
}

std::string Cut(const char* text, size_t max) { return JoinedText(text, nullptr, max); }

}  // namespace VPSdk
