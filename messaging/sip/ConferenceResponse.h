#pragma once
// ConferenceResponse: the gateway's conference callback text read into a
// record, for hosts that receive that text themselves (the session reads the
// same callbacks on its own). The values are kept as the JSON held them; a
// member that is absent leaves its field absent. A plain value: no state
// beyond its fields, safe to copy and to read from any thread.
#include <cstdint>
#include <optional>
#include <string_view>

#include "kit/foundation/Value.h"
#include "messaging/transport/KChatError.h"

namespace messaging::sip {

struct ConferenceResponse {
  // The command of a room-state callback, and its state that ends the room.
  static constexpr int64_t kRoomStateCommand = 8;
  static constexpr int64_t kWillEndState = 6;

  int64_t callbackType = 0;  // the integer value of "cmd"
  std::optional<kit::Value> fromUid;
  std::optional<kit::Value> groupID;
  std::optional<kit::Value> roomID;
  std::optional<kit::Value> key;
  std::optional<kit::Value> starttime;
  std::optional<kit::Value> endtime;
  std::optional<kit::Value> users;
  std::optional<transport::KChatError> cbError;  // always absent
  int64_t stateType = 0;    // a room-state callback's state; 0 otherwise
  int64_t willEndTime = 0;  // seconds until the room ends (state 6); 0 otherwise

  // The record of a callback's content; none unless it is a JSON object with
  // "cmd", for a room-state callback whose "content" has no "type", and for
  // an end time whose minutes make no 64-bit count of seconds.
  static std::optional<ConferenceResponse> initWithDate(std::string_view data);
};

}  // namespace messaging::sip
