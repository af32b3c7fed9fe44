#pragma once
// The option commands ("cuOption") of the device-management features: how a
// command is read (OptionView), how a feature request becomes one (a row of
// OptionBuilder per message type) and what the replies of the device
// information and GB28181 commands leave in the waiting request or post as
// notices. DMSPushes serves the alarm-port, PTZ-state and view rows; the
// device rows live in DMSDeviceOptions.cpp.
//
// Plain functions and tables; the module's worker calls them.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/core/VPSDKMessage.h"
#include "platform/protocol/framework/PeerNumber.h"

namespace DGP {
class DGroupParser;
}

namespace VPSdk {

using OptionParams = std::vector<std::pair<std::string, std::string>>;

// An option command as pushed or as replied: its name and a parameter
// reader (an absent parameter reads as an empty text).
struct OptionView {
  std::string command;
  std::function<std::string(const char*)> param;
  std::function<bool(const char*)> has;  // whether the command carries the parameter

  std::string Text(const char* name, size_t max) const { return param(name).substr(0, max); }
  // A number a reply or push hands on, by the reading rule
  // (PeerNumber.h) over the parameter's first `max` characters, taken as it
  // is written (readPeerValue: one the field cannot hold does not read):
  // false when it is absent or does not read (*out unchanged).
  template <class T>
  bool Read(const char* name, T* out, size_t max = 63) const {
    return has(name) && cfl::readPeerValue(Text(name, max), out);
  }
};

template <class Option>
OptionView ViewOf(Option& option) {
  return OptionView{option.getCommand(), [&option](const char* name) { return std::string(option.getParam(name)); },
                    [&option](const char* name) { return option.hasParam(name); }};
}

// Fills the command and its parameters from the body; false when the body
// is not of the row's kind.
using OptionBuilder = std::function<bool(VPSDKCBMessage*, DGP::DGroupParser*, std::string*, OptionParams*)>;

// The device-information, GB28181 and tracking rows: message type -> builder.
const std::map<int32_t, OptionBuilder>& DeviceOptionRoutes();

// What a device row's reply was to the request waiting for it.
enum class DeviceOptionUse {
  kNotADeviceRow,  // the command is none of the device rows'
  kRead,           // the waiting body filled, or notices posted
  kUnreadable,     // a parameter the caller is handed is absent: no answer
};

// A successful reply of a device row's command: fills the waiting body or
// posts notices through post. bodyText: the reply's whole body.
DeviceOptionUse OnDeviceOptionReply(const OptionView& reply, const std::string& bodyText, VPSDKCBMessage* waiting,
                         const std::function<void(VPSDKMessage*)>& post);

// Message types 1102 to 1199: GB28181 commands, whose refusals carry the
// server's text back in the body's first text.
bool IsGbtType(int32_t type);

}  // namespace VPSdk
