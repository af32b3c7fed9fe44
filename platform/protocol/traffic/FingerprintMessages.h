#pragma once
// Fingerprints: one fetched by its two keys, one sent to be checked. The
// platform sends these; the registry makes the classes when they arrive.
//
// A request pair goes through a 384-byte buffer at the peer: a value that
// would not fit it whole (its "&" included) is refused rather than cut, since
// a cut pair runs into the next one. Fields are public; a message is used by
// one thread at a time.
#include <string>

#include "platform/protocol/traffic/TrafficForms.h"

namespace cfl {

#define CFL_GET_DACTYLOGRAM_FIELDS(F, B, C)  \
  F(C, std::string, rid, {}, "rid", 0)       \
  F(C, std::string, did, {}, "did", 0)
CFL_TABLE_CLASS(CFLGetDactylogramRequest, CFLTableRequest, CFL_GET_DACTYLOGRAM_FIELDS)
#define CFL_DACTYLOGRAM_TEXT_FIELDS(F, B, C) F(C, std::string, str, {}, "str", 0)
CFL_TABLE_CLASS(CFLGetDactylogramResponse, CFLTableResponse, CFL_DACTYLOGRAM_TEXT_FIELDS)

#define CFL_CHECK_DACTYLOGRAM_FIELDS(F, B, C)  \
  F(C, std::string, envID, {}, "envID", 0)     \
  F(C, std::string, str, {}, "str", 0)
CFL_TABLE_CLASS(CFLCheckDactylogramRequest, CFLTableRequest, CFL_CHECK_DACTYLOGRAM_FIELDS)
#define CFL_DACTYLOGRAM_STATE_FIELDS(F, B, C) F(C, uint32_t, state, 0, "state", 0)
CFL_TABLE_CLASS(CFLCheckDactylogramResponse, CFLTableResponse, CFL_DACTYLOGRAM_STATE_FIELDS)

}  // namespace cfl
