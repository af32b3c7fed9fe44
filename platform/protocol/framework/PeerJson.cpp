/*
 * Turns a peer's JSON bytes into a jsoncpp value and reads members and numbers out of it, testing
 * types first so that jsoncpp's conversions have no reason to throw. Parsing borrows a reader
 * owned by the calling thread. Numbers written as strings go through readPeerNumber and share the
 * PeerField answers of native ones.
 */
#include "platform/protocol/framework/PeerJson.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>

namespace cfl {

namespace {

// A reader costs a few allocations to set up and keeps no state between
// documents: each thread keeps one per comment mode.
Json::CharReader& readerFor(bool collectComments) {
  auto make = [](bool collect) {
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = collect;
    builder["stackLimit"] = kPeerJsonMaxDepth;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  };
  thread_local const std::unique_ptr<Json::CharReader> keeping = make(true);
  thread_local const std::unique_ptr<Json::CharReader> dropping = make(false);
  return collectComments ? *keeping : *dropping;
}

}  // namespace

bool parsePeerJson(const char* begin, const char* end, Json::Value& value, bool collectComments) {
  if (begin == nullptr || end < begin) {
    value = Json::Value();
    return false;
  }
  std::string errors;
  bool parsed = false;
  try {
    // readerFor runs inside the try as well, so a failure to build the thread's first reader also
    // ends as false.
    parsed = readerFor(collectComments).parse(begin, end, &value, &errors);
  } catch (const std::exception&) {
    // jsoncpp's stack limit and its other refusals arrive as exceptions.
    parsed = false;
  }
  // A reader that stops midway can leave a partly filled value, so it is cleared.
  if (!parsed) value = Json::Value();
  return parsed;
}

const Json::Value& peerMember(const Json::Value& v, const char* key) {
  // Static, because callers get a reference that must outlive this call.
  static const Json::Value kNull;
  if (!v.isObject() || key == nullptr) return kNull;
  const Json::Value* found = v.find(key, key + std::strlen(key));
  return found ? *found : kNull;
}

int32_t peerInt(const Json::Value& v) {
  if (v.isInt()) return v.asInt();
  if (!v.isNumeric() || v.isBool()) return 0;
  const double d = v.asDouble();
  if (std::isnan(d)) return 0;
  // The range is tested before the cast, since converting an out-of-range double is undefined: 3e9
  // gives 2147483647, and -2.7 passes through to become -2.
  if (d <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (d >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(d);
}

PeerField peerValueNumber(const Json::Value& value, int64_t* out) {
  const Json::Value* found = &value;
  if (found->isNull()) return PeerField::kAbsent;
  if (found->isString()) {
    return readPeerNumber(found->asString(), out) ? PeerField::kRead : PeerField::kUnreadable;
  }
  // isIntegral looks at the value, not the spelling: 5.0 reads as 5, while 5.5 is unreadable.
  if (found->isBool() || !found->isIntegral()) return PeerField::kUnreadable;
  if (found->isInt64()) {
    *out = found->asInt64();
    return PeerField::kRead;
  }
  if (found->isUInt64()) {
    *out = static_cast<int64_t>(found->asUInt64());  // the bits of a 64-bit unsigned value
    return PeerField::kRead;
  }
  return PeerField::kUnreadable;
}

}  // namespace cfl
