#pragma once
// Door access: the right of a card on a door granted, read (a large-message
// reply of "DAInfo" records) and revoked; door programs (a large-message
// request); the camera of a door; the access-controller state; the overtime
// rule of doors; the entries and exits of a department; the bulk card and
// user-extension queries.
//
// The in-and-out reply is read only once its whole body is held, so a reply
// split across reads is never cut short. Times are 64-bit on the wire. Fields
// are public; a message is used by one thread at a time.
#include <cstdint>
#include <list>

#include "platform/protocol/site/SiteForms.h"

namespace cfl {

#define CFL_SET_DOOR_AUTH_FIELDS(F, B, C)          \
  F(C, CFLText<64>, doorID, {}, "doorID", 0)       \
  F(C, CFLText<64>, cardID, {}, "cardID", 0)       \
  F(C, uint32_t, tgID, 0, "tgID", 0)               \
  F(C, uint32_t, status, 0, "status", 0)
CFL_TABLE_CLASS(CFLCUSetDoorAuthRequest, CFLTableRequest, CFL_SET_DOOR_AUTH_FIELDS)
CFL_TABLE_CLASS(CFLCUSetDoorAuthResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DOOR_CARD_FIELDS(F, B, C)        \
  F(C, CFLText<64>, doorID, {}, "doorID", 0) \
  F(C, CFLText<64>, cardID, {}, "cardID", 0)
CFL_TABLE_CLASS(CFLCUGetDoorAuthRequest, CFLTableRequest, CFL_DOOR_CARD_FIELDS)
CFL_TABLE_CLASS(CFLCUDelDoorAuthRequest, CFLTableRequest, CFL_DOOR_CARD_FIELDS)
CFL_TABLE_CLASS(CFLCUDelDoorAuthResponse, CFLTableResponse, CFL_NO_FIELDS)

struct DAInfo {
  int32_t tgId = 0;
  char tgName[128] = {};
  char subName[128] = {};
  int32_t weekDay = 0;
  char BT[64] = {};
  char ET[64] = {};
  int32_t HS = 0;
};

class CFLCUGetDoorAuthResponse : public CFLLargeMessageResponse {
 public:
  CFLCUGetDoorAuthResponse();
  int32_t encodeParams(XmlDoc& document) override;
  // Appends one record per "DAInfo" of "DAList" (none: an empty list).
  int32_t decodeParams(XmlDoc& document) override;

  std::list<DAInfo> rights;
};

class CFLCUDoorProgramRequest : public CFLLargeMessageRequest {
 public:
  CFLCUDoorProgramRequest();
  int32_t encodeParams(XmlDoc& document) override;
  int32_t decodeParams(XmlDoc& document) override;

  uint32_t UserId = 0;
  char DeviceId[64] = {};  // "<device>$<channel>"
  uint32_t Type = 0;
  uint32_t StartTime = 0;
  uint32_t EndTime = 0;
};
CFL_TABLE_CLASS(CFLCUDoorProgramResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DOOR_CAMERA_FIELDS(F, B, C) F(C, CFLText<64>, cameraid, {}, "cameraid", 0)
#define CFL_DOOR_CAMERA_REPLY_FIELDS(F, B, C) F(C, CFLText<64>, cameraid, {}, "cameraid", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUQueryDoorCameraRequest, CFLTableRequest, CFL_DOOR_CAMERA_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryDoorCameraResponse, CFLTableResponse, CFL_DOOR_CAMERA_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLCUQueryACCStateRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_LARGE_REPLY_CLASS(CFLCUQueryACCStateResponse)

#define CFL_DOOR_OVERTIME_FIELDS(F, B, C) \
  F(C, int32_t, level1, 0, "level1", 0)   \
  F(C, int32_t, level2, 0, "level2", 0)   \
  F(C, int32_t, level3, 0, "level3", 0)   \
  F(C, int32_t, level4, 0, "level4", 0)   \
  F(C, int32_t, level5, 0, "level5", 0)   \
  F(C, int64_t, time1, 0, "time1", 0)     \
  F(C, int64_t, time2, 0, "time2", 0)     \
  F(C, int64_t, time3, 0, "time3", 0)     \
  F(C, int64_t, time4, 0, "time4", 0)     \
  F(C, int64_t, time5, 0, "time5", 0)
CFL_TABLE_CLASS(CFLDoorOvertimeRuleRequest, CFLTableRequest, CFL_DOOR_OVERTIME_FIELDS)
CFL_TABLE_CLASS(CFLDoorOvertimeRuleResponse, CFLTableResponse, CFL_NO_FIELDS)

// The times go out whole ("timeEnd" starts with every bit set).
#define CFL_DOOR_IN_OUT_FIELDS(F, B, C)                    \
  F(C, CFLText<64>, szDepId, {}, "szDepId", 0)             \
  F(C, uint64_t, timeBegin, 0, "timeBegin", 0)             \
  F(C, uint64_t, timeEnd, ~uint64_t{0}, "timeEnd", 0)
#define CFL_DOOR_IN_OUT_REPLY_FIELDS(F, B, C)               \
  F(C, uint32_t, inDoorCount, 0, "inDoorCount", CFL_REQUIRED) \
  F(C, uint32_t, outDoorCount, 0, "outDoorCount", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUQueryDoorInAndOutRequest, CFLTableRequest, CFL_DOOR_IN_OUT_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryDoorInAndOutResponse, CFLTableResponse, CFL_DOOR_IN_OUT_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLAllCardInfoRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLAllCardInfoResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLAllUserExtInfoRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLAllUserExtInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
