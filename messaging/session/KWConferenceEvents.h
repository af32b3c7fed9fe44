#pragma once
// KWConferenceEvents: the conference room's vocabulary. It builds the JSON of
// the six room commands the client sends, and reads what the server sends
// back (command results, invitations, user lists, room events), handing each
// to the delegate callback it belongs to. The notice and unread-notice texts
// are read here too. Stateless; the session calls it on its callback queue.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "messaging/api/KChatSDKDelegate.h"

namespace messaging::session::KWConferenceEvents {

// The general callback's arguments, as a reply gives them.
struct Reply {
  int64_t type = 0;
  std::string fromUser, groupID, roomID, key;
  std::optional<api::Users> users;
  std::optional<std::string> startTime, endTime;
  api::Error error;
};

// Commands (JSON objects, written by a JSON writer).
std::string requestRoom(const std::string& userId, const std::string& groupId);
std::string inviteUsers(const api::Users& users, const std::string& groupId, const std::string& roomId,
                        const std::string& key);
// "4" kick, "5" mute, "6" unmute.
std::string roomUsersCommand(const char* cmd, const api::Users& users, const std::string& roomId);
std::string fetchUsers(const std::string& roomId, const std::string& groupId, const std::string& userId);
inline constexpr const char* kKick = "4";
inline constexpr const char* kMute = "5";
inline constexpr const char* kUnmute = "6";

// The reply the general callback reports for `content`; none for content
// that is no JSON object with "cmd", and for room events (command "8").
std::optional<Reply> readReply(std::string_view content, const std::string& ownUserId);

// Hands `content` to the delegate: a room event to its own callback (the
// live host's leaving through `onMain`, not waited for), anything else with
// "cmd" to the general callback. Nothing for anything else.
void deliver(std::string_view content, const std::string& ownUserId, api::KChatSDKDelegate& delegate,
             api::KChatSDK* sdk, const std::function<void(std::function<void()>)>& onMain);

// A notice: sender, type and content of a JSON object; none, 0 and none otherwise.
struct Notice {
  std::optional<std::string> from;
  int64_t type = 0;
  std::optional<std::string> content;
};
Notice readNotice(std::string_view content);
// The "tag" of an unread-number notice's answer; 0 when there is none.
int64_t readUnreadNoticeTag(std::string_view content);

}  // namespace messaging::session::KWConferenceEvents
