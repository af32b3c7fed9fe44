#pragma once
// Real-time video: opening and closing live streams, stream URLs, video locks
// and the video exception notice.
//
// Plain data, filled by one party at a time; the conventions of BodyBases.h hold.
#include <cstdint>
#include <string>

#include "platform/client/core/VPSDKMedia.h"
#include "platform/client/core/bodies/BodyBases.h"

namespace VPSdk {

// ---- Real-time video ------------------------------------------------------

// The width of the stream-URL answers (with the NUL).
constexpr int kStreamUrlLen = 1024;

// The plain-data bodies of the family, one row each.
#include "platform/client/core/bodies/VideoBodies.def"

}  // namespace VPSdk
