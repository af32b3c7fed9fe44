#pragma once
// The unit types of the device tree: a device's units are told apart by the
// number their XML element carries as "type", and a channel id names its
// unit type in its third "$" field from the end. Types 9, 12 and 13 have no
// unit kind. Header only, with no dependency, so that the client core, which
// reads trees only through its own interface, names the same numbers.
#include <cstdint>

namespace DGP {

enum UnitType : int32_t {
  kUnitEncoder = 1,
  kUnitDecoder = 2,
  kUnitAlarmIn = 3,
  kUnitAlarmOut = 4,
  kUnitTvWallIn = 5,
  kUnitTvWallOut = 6,
  kUnitDoorCtrl = 7,
  kUnitVoice = 8,
  kUnitDyn = 10,
  kUnitPosIn = 11,
  kUnitRoadGate = 14,
  kUnitLed = 15,
};

// The unit types whose channels have a record of their own (Get*ChannelInfo).
inline constexpr int32_t kFirstRecordUnit = kUnitEncoder;
inline constexpr int32_t kLastRecordUnit = kUnitVoice;

// The channel types of an encoder unit.
enum EncoderChannelType : int32_t {
  kEncChannel = 1,
  kBayChannelA = 2,
  kBayChannelB = 3,
  kRemoteEncChannel = 4,
};

}  // namespace DGP
