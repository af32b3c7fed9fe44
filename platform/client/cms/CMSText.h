#pragma once
// Small pure helpers the parts of the central-management client share for
// the texts they receive and send: the body of a received CFL message (kept
// in the PDU, or collected apart when it is 8,192 bytes or more), the
// ","-separated entries of a change text, the first element of a name in an
// XML reply, and form values that cannot start a new pair. No state; any
// thread.
#include <cstddef>
#include <string>
#include <vector>

namespace cfl {
class CFLMessage;
}
namespace pugi {
class xml_document;
}
namespace Json {
class Value;
}

namespace VPSdk {

// A view of a received message's body: `large` when the reassembler
// collected it apart (ContentLength bytes), else the PDU's own body. The view
// lives as long as the message and `large`.
struct BodyView {
  const char* data = nullptr;
  size_t length = 0;
};
BodyView BodyOf(cfl::CFLMessage* message, const char* large);
// The same as a string ("" without a body).
std::string BodyText(cfl::CFLMessage* message, const char* large);

// The non-empty ","-separated entries of a text (none for null).
std::vector<std::string> CommaEntries(const char* text);

// Loads a received message's body as XML into doc (left empty without a
// body); true when it parsed.
bool LoadBodyXml(pugi::xml_document& doc, cfl::CFLMessage* message, const char* large);
// The text of the first element of that name anywhere in the document, or "".
const char* ElementText(const pugi::xml_document& doc, const char* name);

// A form value: the characters that would start a new pair or key ("&", "=",
// CR, LF) are left out.
std::string FormValue(const char* text);

// The value of the first pair with that key in a form body ("a=1&b=2"), or
// "" when there is none.
std::string FormField(const std::string& form, const char* key);

// A caller's JSON text as an object (comments kept); false when it is empty,
// does not parse or is no object.
bool ParseJsonObject(const std::string& text, Json::Value* doc);
// The compact form of a document (no indentation, no comments).
std::string CompactJson(const Json::Value& doc);

// `first` followed by `second`, cut to at most `max` characters.
std::string JoinedText(const char* first, const char* second, size_t max);

// `text` (empty for none) cut to at most `max` characters.
std::string Cut(const char* text, size_t max);

}  // namespace VPSdk
