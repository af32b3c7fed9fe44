#pragma once
// Every body family of the client core. Only the catalogue's factory (and the
// tests that walk the whole catalogue) need them all; other units include the
// family headers of bodies/ they use.
#include "platform/client/core/bodies/BodyBases.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ServerInfoBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/PlainBodies.h"
