/*
 * Reads a conference callback's JSON text into a plain record. The fields common to callbacks are
 * taken first from the top level and from "room". A room-state callback then has its room, group
 * and users read again from "content", along with its state and, for the ending state, the
 * remaining time.
 */
#include "messaging/sip/ConferenceResponse.h"

#include "messaging/transport/PeerNumbers.h"
#include "messaging/wire/WireLog.h"

namespace messaging::sip {

namespace {
// The member as it is, or absent.
std::optional<kit::Value> member(const kit::Value& object, std::string_view key) {
  const kit::Value* v = object.find(key);
  return v ? std::optional<kit::Value>(*v) : std::nullopt;
}
}  // namespace

std::optional<ConferenceResponse> ConferenceResponse::initWithDate(std::string_view data) {
  auto parsed = kit::Value::parseJson(data);
  if (!parsed.ok() || !parsed.value().isObject() || !parsed.value().contains("cmd")) return std::nullopt;
  const kit::Value& json = parsed.value();
  const kit::Value& room = json["room"];
  ConferenceResponse r;
  r.callbackType = json["cmd"].intOr(0);
  r.fromUid = member(json, "from");
  r.groupID = member(json, "groupid");
  r.roomID = member(room, "id");
  r.key = member(room, "key");
  r.starttime = member(room, "starttime");
  r.endtime = member(room, "endtime");
  r.users = member(json, "userList");
  if (r.callbackType != kRoomStateCommand) return r;
  const kit::Value& content = json["content"];
  if (!content.contains("type")) return std::nullopt;
  r.stateType = content["type"].intOr(0);
  // These replace the values read above even when "content" lacks the member, so a top-level
  // "groupid" does not survive in a room-state record.
  r.roomID = member(content, "roomid");
  r.groupID = member(content, "groupid");
  r.users = member(content, "opuid");
  const std::string minutes = content["time"].textOr("");
  // Minutes become seconds, so "5" gives 300. A missing or empty time is no error: the record is
  // returned with 0.
  if (r.stateType == kWillEndState && !minutes.empty()) {
    const auto seconds = transport::PeerNumbers::secondsFromMinutes(minutes);
    if (!seconds) {
      wire::log(wire::LogLevel::Warning, "conference record refused: end time out of range");
      return std::nullopt;
    }
    r.willEndTime = *seconds;
  }
  return r;
}

}  // namespace messaging::sip
