/*
 * Translates between conference calls and JSON text in both directions. The command builders put
 * their arguments into an object and serialise it. Incoming text is parsed and then sorted by its
 * "cmd": deliver sends command "8" to the callback of its room event and passes the other commands
 * through readReply to the general callback. Nothing is kept between calls, so they may come in
 * any order. Text that does not parse to a JSON object ends in an empty result or no callback, not
 * in an error.
 */
#include "messaging/session/KWConferenceEvents.h"

#include "messaging/api/KChatHelper.h"
#include "messaging/transport/PeerNumbers.h"
#include "messaging/wire/WireLog.h"

namespace messaging::session::KWConferenceEvents {

namespace {

using kit::Value;

// The status text that means success; a number 200 reads as this text too.
constexpr const char* kSuccess = "200";

std::string joined(const api::Users& users) {
  std::string out;
  // The comma depends on whether anything has been written yet: "a" and "b" give "a,b", and an
  // empty first id leaves no leading comma.
  for (const auto& u : users) out += (out.empty() ? "" : ",") + u;
  return out;
}

// A failed serialisation still yields an empty object, so every builder returns text that parses.
std::string json(const Value& object) { return api::KChatHelper::creatJSONstringFromDic(object).value_or("{}"); }

std::string textOf(const Value& v) { return v.textOr(""); }

api::Users usersOf(const Value& list, const std::string& leaveOut = {}) {
  api::Users out;
  if (!list.isArray()) return out;
  for (const auto& item : list.items()) {
    const std::string id = textOf(item);
    // With leaveOut empty nothing is filtered, so items that give no text come through as empty
    // ids.
    if (leaveOut.empty() || id != leaveOut) out.push_back(id);
  }
  return out;
}

std::optional<Value> objectOf(std::string_view content) {
  auto parsed = Value::parseJson(content);
  if (!parsed.ok() || !parsed.value().isObject()) return std::nullopt;
  return parsed.value();
}

// Command "8": one room event to its own callback.
void deliverRoomEvent(const Value& message, api::KChatSDKDelegate& d,
                      const std::function<void(std::function<void()>)>& onMain) {
  const Value& c = message["content"];
  if (!c.isObject() || !c.contains("type")) return;
  const std::string type = textOf(c["type"]);
  const std::string room = textOf(c["roomid"]), group = textOf(c["groupid"]), from = textOf(message["from"]);
  const api::Users users = usersOf(c["opuid"]);
  // Each branch also tests its callback, so an event the host set no callback for falls through
  // the whole chain and is dropped silently.
  if (type == "1" && d.conferenceJoinedWith) {
    d.conferenceJoinedWith(room, group, users);
  } else if (type == "2" && d.conferenceMutedWith) {
    d.conferenceMutedWith(room, group, from, users);
  } else if (type == "3" && d.conferenceUnmutedWith) {
    d.conferenceUnmutedWith(room, group, from, users);
  } else if (type == "4" && d.conferenceKickedWith) {
    d.conferenceKickedWith(room, group, from, users);
  } else if (type == "5" && d.conferenceLeftWith) {
    d.conferenceLeftWith(room, group, users);
  } else if (type == "6" && d.conferenceWillbeEndWith) {
    // The gateway's minutes may make no time at all: such a notice tells nothing true.
    const auto seconds = transport::PeerNumbers::secondsFromMinutes(textOf(c["time"]));
    if (!seconds)
      return wire::log(wire::LogLevel::Warning, "conference end notice dropped: time out of range");
    d.conferenceWillbeEndWith(room, group, *seconds);
  } else if (type == "lm" && d.liveHostLeaveWithUidRoomidDic) {
    Value info = Value::object({{"uid", c["uid"]}, {"roomid", c["roomid"]}});
    // The callback and the event's values are copied into the closure, because onMain may run it
    // after this function has returned and the parsed message is gone.
    auto callback = d.liveHostLeaveWithUidRoomidDic;
    onMain([callback, info] { callback(info); });
  }
}

}  // namespace

std::string requestRoom(const std::string& userId, const std::string& groupId) {
  return json(Value::object({{"cmd", "1"}, {"from", userId}, {"groupid", groupId}}));
}

std::string inviteUsers(const api::Users& users, const std::string& groupId, const std::string& roomId,
                        const std::string& key) {
  return json(Value::object({{"cmd", "2"},
                             {"to", joined(users)},
                             {"groupid", groupId},
                             {"room", Value::object({{"id", roomId}, {"key", key}})}}));
}

std::string roomUsersCommand(const char* cmd, const api::Users& users, const std::string& roomId) {
  return json(Value::object({{"cmd", cmd}, {"uid", joined(users)}, {"room", roomId}}));
}

std::string fetchUsers(const std::string& roomId, const std::string& groupId, const std::string& userId) {
  return json(Value::object({{"cmd", "7"}, {"groupid", groupId}, {"room", roomId}, {"uid", userId}}));
}

std::optional<Reply> readReply(std::string_view content, const std::string& ownUserId) {
  auto message = objectOf(content);
  if (!message || !message->contains("cmd")) return std::nullopt;
  const Value& m = *message;
  const std::string cmd = textOf(m["cmd"]);
  if (cmd == "8") return std::nullopt;
  Reply r;
  const Value& room = m["room"];
  if (cmd == "1") {
    r.type = 1;
    r.roomID = textOf(room["id"]);
    r.key = textOf(room["key"]);
    r.startTime = textOf(room["starttime"]);
    r.endTime = textOf(room["endtime"]);
    r.groupID = textOf(m["groupid"]);
  } else if (cmd == "2" || cmd == "4" || cmd == "5" || cmd == "6") {
    // These four commands fill in nothing but the type; their outcome shows only in the error made
    // from the room's code below.
    r.type = Value(cmd).intOr(0);
  } else if (cmd == "3") {
    r.type = 3;
    r.fromUser = textOf(m["from"]);
    r.groupID = textOf(m["groupid"]);
    r.roomID = textOf(room["id"]);
    r.key = textOf(room["key"]);
  } else if (cmd == "7") {
    r.type = 7;
    // The user's own id is left out, so the list can be present and yet empty; for every other
    // command users stays unset.
    r.users = usersOf(m["userList"], ownUserId);
  }
  // The times are always set in a reply: commands other than "1" report them as empty strings.
  if (!r.startTime) r.startTime = "";
  if (!r.endTime) r.endTime = "";
  const std::string status = textOf(room["code"]);
  // Any text but "200" becomes an error, including the empty text of a missing code. The error's
  // number falls back to 0 when the text is not numeric.
  if (status != kSuccess)
    r.error = transport::KChatError{transport::kKChatErrorDomain, static_cast<int>(Value(status).intOr(0)), "", textOf(room["msg"])};
  return r;
}

void deliver(std::string_view content, const std::string& ownUserId, api::KChatSDKDelegate& d, api::KChatSDK* sdk,
             const std::function<void(std::function<void()>)>& onMain) {
  auto message = objectOf(content);
  if (!message || !message->contains("cmd")) return;
  // Room events must branch off before readReply, which answers nothing for "8" and would lose
  // them.
  if (textOf((*message)["cmd"]) == "8") return deliverRoomEvent(*message, d, onMain);
  auto r = readReply(content, ownUserId);
  if (!r || !d.onReceiveConfeneceCallback) return;
  d.onReceiveConfeneceCallback(sdk, r->type, r->fromUser, r->groupID, r->roomID, r->key, r->users, r->startTime,
                               r->endTime, r->error);
}

Notice readNotice(std::string_view content) {
  Notice n;
  auto message = objectOf(content);
  if (!message) return n;
  if (auto from = (*message)["from"].text()) n.from = *from;
  n.type = (*message)["type"].intOr(0);
  if (auto text = (*message)["content"].text()) n.content = *text;
  return n;
}

int64_t readUnreadNoticeTag(std::string_view content) {
  auto message = objectOf(content);
  return message ? (*message)["tag"].intOr(0) : 0;
}

}  // namespace messaging::session::KWConferenceEvents
