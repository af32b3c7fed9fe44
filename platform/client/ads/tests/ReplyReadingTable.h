#pragma once
// The reading table: one row per reply class the client reads (the request
// that asks for it, the body the stand-in forges, what the caller is handed),
// the rows of each session kind, and the replies that hand the caller
// nothing. ReplyReadingTest derives each row's bodies and asks them through
// the real modules; ReplyDomainTest walks the modules' own lists of what they
// send against the table.
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"

namespace VPSdk::server_test {

// How a row's good body is written.
enum class Shape {
  kForm,    // key=value pairs joined by "&" (form and key/value bodies)
  kXml,     // <root> with one element per value (element and helper XML)
  kOption,  // an option command: <command> with one element per parameter
  kJson,    // a JSON object with one member per value (values as JSON)
  kRaw,     // the body is the one value itself
  // The body is handed on whole as it came (a document or file the client
  // keeps unread, or fixed-size records whose remainder shorter than a
  // record is left unused): any bytes are that value, so garbage reads; an
  // empty body as the row says.
  kWhole,
};

enum class Kind { kText, kWhole, kFraction, kBits };

inline constexpr int32_t kRefusalStatus = 403;
inline constexpr int32_t kServerFaultStatus = 500;
inline constexpr const char* kLoginNonce = "0f1e2d3c4b5a";

// One value of a row's good body: its key, its text as the body carries it
// (a JSON literal for kJson rows), whether the caller needs it and whether
// it is a number.
struct Value {
  std::string key;
  std::string text;
  bool needed = false;
  Kind kind = Kind::kText;
};
inline Value NeededNumber(std::string key, std::string text) { return {std::move(key), std::move(text), true, Kind::kWhole}; }
inline Value NeededFraction(std::string key, std::string text) {
  return {std::move(key), std::move(text), true, Kind::kFraction};
}
inline Value NeededText(std::string key, std::string text) { return {std::move(key), std::move(text), true, Kind::kText}; }
inline Value Number(std::string key, std::string text) { return {std::move(key), std::move(text), false, Kind::kWhole}; }
// A number the caller holds in a signed 32-bit field as the 32 bits that
// came: an id the platform handed out that goes back unchanged (a session, a
// query's sequence), or a value of a signed field that the platform writes
// either way (-1 as 4294967295). 2^32-1 is handed as -1.
inline Value NeededBits(std::string key, std::string text) {
  return {std::move(key), std::move(text), true, Kind::kBits};
}
inline Value Bits(std::string key, std::string text) { return {std::move(key), std::move(text), false, Kind::kBits}; }
inline Value Text(std::string key, std::string text) { return {std::move(key), std::move(text), false, Kind::kText}; }

using Values = std::vector<Value>;
using Render = std::function<std::string(const Values&)>;

// The text of a value by key ("" when the body leaves it out).
inline std::string Of(const Values& values, const std::string& key) {
  for (const Value& v : values) {
    if (v.key == key) return v.text;
  }
  return "";
}
inline bool Has(const Values& values, const std::string& key) {
  for (const Value& v : values) {
    if (v.key == key) return true;
  }
  return false;
}

enum class Stage { kCentral, kCentralSignedOut, kDms, kAds, kPes };

// A body of a row's own that is an answer, and what the caller is handed
// for it (none: the row hands nothing).
struct AlsoReads {
  AlsoReads(std::string b) : body(std::move(b)) {}  // NOLINT: a body alone, as rows list them
  AlsoReads(const char* b) : body(b) {}             // NOLINT
  AlsoReads(std::string b, std::string h) : body(std::move(b)), handed(std::move(h)) {}
  std::string body;
  std::optional<std::string> handed;
};

// A reply class the client reads.
struct ReplyClass {
  std::string name;        // the reply as the platform names it
  std::string operation;   // the operation whose next reply the stand-in forges
  int32_t type;            // the request's message type
  std::function<void(VPSDKCBMessage&)> fill;
  Shape shape;
  std::string root;        // the XML root or the option command
  Values values;           // the good body
  std::function<std::string(VPSDKMessage&)> handed = nullptr;  // what the caller got
  std::string expected = {};  // handed of the good body
  int32_t answer = 0;         // the good body's answer
  Render render = nullptr;                      // a body of its own shape (lists, nested documents)
  std::vector<std::string> alsoUnreadable = {};  // the row's own bodies that must not read
  bool emptyReads = false;                 // an empty body is an answer (nothing listed)
  // The answer to an empty body when the reply names one of its own (a
  // server status without its document is told apart from one that does not
  // read); otherwise 51, or the row's answer where an empty body reads.
  std::optional<int32_t> emptyAnswer = std::nullopt;
  // The row's own bodies that are answers too, each with what the caller
  // is then handed (a row that hands values names it for each).
  std::vector<AlsoReads> alsoReads = {};
  // Any bytes are the answer (a stored file or text) although the good body
  // is drawn in another shape: garbage reads, as for kWhole.
  bool opaque = false;
  // What a body that does not read is answered: 51, or the code the reply's
  // own reader gives a load that failed (a tree's, 6).
  int32_t unreadAnswer = VPSDK_RET_BAD_REPLY;
  // A good answer comes as this notice to the callback, paired by the
  // request's sequence, not as the request's reply (an unread one does).
  int32_t notice = 0;
  // The reply reloads the session's main tree: each body is asked on a
  // stage of its own, so the shared stage's tree stays as the others need it.
  bool ownStage = false;
  // Asked on a fresh stage whose session has not logged in (a login's own
  // steps), the request carrying the stand-in's address and the user.
  bool signedOut = false;
  // The status the good body and its derived bodies come with (a login's
  // challenge: 443).
  int32_t goodStatus = 200;
  // What the caller is handed for an empty body that reads, where the body
  // is more than its one value.
  std::optional<std::string> emptyHanded = std::nullopt;
  // What the caller is handed for a body of these values, where it is more
  // than each value in its place (a text and its length): judges every body
  // drawn from the values that reads.
  std::function<std::string(const Values&)> handedOf = nullptr;
};

// A fill of a body of type Body.
template <class Body>
std::function<void(VPSDKCBMessage&)> Fill(std::function<void(Body&)> fill) {
  return [fill](VPSDKCBMessage& b) { fill(static_cast<Body&>(b)); };
}
// A device-management body: the server and a channel of the tree.
template <class Body>
std::function<void(VPSDKCBMessage&)> Routed(std::function<void(Body&)> more = [](Body&) {}) {
  return Fill<Body>([more](Body& b) {
    if constexpr (requires { b.m_serverId; }) BoundedCopy(b.m_serverId, "srv1");
    if constexpr (requires { b.m_channelId; }) BoundedCopy(b.m_channelId, "dev1$1$0$2");
    if constexpr (requires { b.m_cameraId; }) BoundedCopy(b.m_cameraId, "dev1$1$0$2");
    more(b);
  });
}

template <class Body>
std::function<std::string(VPSDKMessage&)> Handed(std::function<std::string(Body&)> read) {
  return [read](VPSDKMessage& m) {
    Body* b = m.Body<Body>();
    return b ? read(*b) : std::string("<no body>");
  };
}

inline std::string S(int64_t v) { return std::to_string(v); }

// A document the caller is handed, when it is an object (a list or a bare
// value handed on is told as such, not read as one).
inline const Json::Value* ObjectOf(const Json::Value& doc) { return doc.isObject() ? &doc : nullptr; }
constexpr const char* kNoObject = "<no object>";

// A body of a row's own shape: the values as child elements, or as the
// attributes of one element, between the row's fixed texts.
inline Render ElementsBetween(std::string before, std::string after) {
  return [before, after](const Values& values) {
    std::string out = before;
    for (const Value& x : values) out += "<" + x.key + ">" + x.text + "</" + x.key + ">";
    return out + after;
  };
}
inline Render AttributesBetween(std::string before, std::string after) {
  return [before, after](const Values& values) {
    std::string out = before;
    for (const Value& x : values) out += " " + x.key + "=\"" + x.text + "\"";
    return out + after;
  };
}

// The row of that name among rows (each name is one row's).
inline ReplyClass& RowNamed(std::vector<ReplyClass>& rows, const std::string& name) {
  for (ReplyClass& row : rows) {
    if (row.name == name) return row;
  }
  throw std::invalid_argument("no row named " + name);
}

// The rows of each session kind.
std::vector<ReplyClass> CentralRows();
// The central rows of the message families with a reply step of their own.
std::vector<ReplyClass> CentralFamilyRows();
std::vector<ReplyClass> CentralOwnRows();  // the module's own requests and the data table's
std::vector<ReplyClass> DeviceManagementRows();
std::vector<ReplyClass> DeviceManagementDocumentRows();  // among DeviceManagementRows()
std::vector<ReplyClass> AlarmRows();
std::vector<ReplyClass> AlarmByteRows();  // among AlarmRows()
std::vector<ReplyClass> PowerEnvironmentRows();

}  // namespace VPSdk::server_test
