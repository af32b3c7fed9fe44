#pragma once
// The plain bodies: one line each in VPSDKPlainBodies.def over their family
// base (bodies without fields of their own, or whose fields are all in a
// shared base).
#include "platform/client/core/bodies/BodyBases.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"

#define VPSDK_PLAIN_BODY(Class, Base) \
  namespace VPSdk {                   \
  class Class : public Base {};       \
  }
#include "platform/client/core/VPSDKPlainBodies.def"
#undef VPSDK_PLAIN_BODY
