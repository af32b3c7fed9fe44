#pragma once
// The message type numbers, named as the catalogue names them
// (VPSDK_CMD_LOGIN = 4 and so on). Generated from VPSDKCatalogue.def, so a
// type has a constant exactly when it has a body.
#include <cstdint>

#include "platform/client/core/VPSDKCatalogue.def"

namespace VPSdk {

#define VPSDK_CMD_ENUM_ROW(type, name, cls, cat, kind, bodyType) name = type,
enum VPSDKCmd : int32_t { VPSDK_MESSAGE_CATALOGUE(VPSDK_CMD_ENUM_ROW) };
#undef VPSDK_CMD_ENUM_ROW

}  // namespace VPSdk
