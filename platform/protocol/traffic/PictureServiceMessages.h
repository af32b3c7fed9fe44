/*
 * Declares the messages from field lists, so that a field's type, default, wire name and flags are
 * written once. The class macro turns a list into public members here, and the source file expands
 * the same list into the descriptor table that its layout uses. A change to a list therefore
 * changes the members and the wire form together. Numbers listed with F start at 0, except
 * isNeedStore, which starts at 1. The picture list stands outside this scheme: it has no fields
 * and keeps its content in the body buffer.
 */
#pragma once
// The picture service (PTS), which stores the pictures of checkpoint cameras:
// its log-in, its list (a raw body), the record of one captured vehicle
// picture, a work notice and a camera's RTP source handed to it. The
// platform sends these; the registry makes the classes when they arrive.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/traffic/TrafficForms.h"

namespace cfl {

// An F row gives the member's type, name, default, wire name and flags; a B row, as in the reply
// below, has no type or default. The list is expanded in two places, so a row must not hold
// anything that fits only one of them. The quoted name goes on the wire and may stay as it is when
// a member is renamed.
#define CFL_LOGIN_PTS_FIELDS(F, B, C)            \
  F(C, CFLText<64>, username, {}, "username", 0) \
  F(C, CFLText<64>, password, {}, "password", CFL_SECRET)
// The class name has to match the one in the source file, because the table's name is built from
// it: CFLLoginPtsRequest gives kCFLLoginPtsRequestFields.
CFL_TABLE_CLASS(CFLLoginPtsRequest, CFLTableRequest, CFL_LOGIN_PTS_FIELDS)
#define CFL_LOGIN_PTS_REPLY_FIELDS(F, B, C)       \
  F(C, uint32_t, sessionkey, 0, "sessionkey", 0)  \
  F(C, uint32_t, heartbeat, 0, "heartbeat", 0)    \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLLoginPtsResponse, CFLTableResponse, CFL_LOGIN_PTS_REPLY_FIELDS)

// The list travels as the text a sender put in the body buffer.
class CFLNotifyPtsListRequest : public CFLTableRequest {
 public:
  // Passes operation 251 and a raw layout to the base. No field table goes with it, so a receiver
  // takes the list from the body itself.
  CFLNotifyPtsListRequest();
  // Replaces the base encode, since the body is already in place. Its length is counted up to the
  // first NUL, so the sender must end the text with one: "abc", NUL, "def" is announced as 3
  // bytes, and an empty buffer as 0.
  int32_t encode() override { return encodeHeldText(*this); }
};
// Used by the replies of operations 251 and 252. The default is 0, so a result of 0 alone does not
// show that a reply was decoded; check what decode returned.
#define CFL_PTS_RESULT_FIELDS(F, B, C) F(C, uint32_t, result, 0, "result", 0)
CFL_TABLE_CLASS(CFLNotifyPtsListResponse, CFLTableResponse, CFL_PTS_RESULT_FIELDS)

#define CFL_PTS_PICTURE_FIELDS(F, B, C)                                \
  F(C, CFLText<50>, devid, {}, "devid", 0)                             \
  F(C, uint32_t, devChnId, 0, "devChnId", 0)                           \
  F(C, CFLText<50>, chnId, {}, "chnId", 0)                             \
  F(C, CFLText<256>, devName, {}, "devName", 0)                        \
  F(C, CFLText<256>, devChnName, {}, "devChnName", 0)                  \
  F(C, CFLText<32>, carNum, {}, "carNum", 0)                           \
  F(C, uint32_t, carNumType, 0, "carNumType", 0)                       \
  F(C, uint32_t, carNumColor, 0, "carNumColor", 0)                     \
  F(C, uint32_t, carSpeed, 0, "carSpeed", 0)                           \
  F(C, uint32_t, carType, 0, "carType", 0)                             \
  F(C, uint32_t, carColor, 0, "carColor", 0)                           \
  F(C, uint32_t, carLen, 0, "carLen", 0)                               \
  F(C, uint32_t, carDirect, 0, "carDirect", 0)                         \
  F(C, uint32_t, wayId, 0, "wayId", 0)                                 \
  F(C, uint64_t, captureTime, 0, "captureTime", CFL_ATOLL)             \
  F(C, uint64_t, picGroupStoreID, 0, "picGroupStoreID", 0)             \
  F(C, uint32_t, isNeedStore, 1, "isNeedStore", 0)                     \
  F(C, uint32_t, isStored, 0, "isStored", 0)                           \
  F(C, CFLText<256>, captureOrg, {}, "captureOrg", 0)                  \
  F(C, CFLText<256>, optOrg, {}, "optOrg", 0)                          \
  F(C, CFLText<50>, opteUser, {}, "opteUser", 0)                       \
  F(C, CFLText<255>, optNote, {}, "optNote", 0)                        \
  F(C, CFLText<256>, img0Path, {}, "img0Path", 0)                      \
  F(C, CFLText<256>, img1Path, {}, "img1Path", 0)                      \
  F(C, CFLText<256>, img2Path, {}, "img2Path", 0)                      \
  F(C, CFLText<256>, img3Path, {}, "img3Path", 0)                      \
  F(C, CFLText<256>, img4Path, {}, "img4Path", 0)                      \
  F(C, CFLText<256>, img5Path, {}, "img5Path", 0)                      \
  F(C, CFLText<256>, imgPlatePath, {}, "imgPlatePath", 0)              \
  F(C, uint32_t, carLog, 0, "carLog", 0)                               \
  F(C, uint32_t, iLeft, 0, "iLeft", 0)                                 \
  F(C, uint32_t, iTop, 0, "iTop", 0)                                   \
  F(C, uint32_t, iRight, 0, "iRight", 0)                               \
  F(C, uint32_t, iBottom, 0, "iBottom", 0)
CFL_TABLE_CLASS(CFLNotifyPtsPictureInfoRequest, CFLTableRequest, CFL_PTS_PICTURE_FIELDS)
CFL_TABLE_CLASS(CFLNotifyPtsPictureInfoResponse, CFLTableResponse, CFL_PTS_RESULT_FIELDS)

#define CFL_PTS_WORK_NOTIFY_FIELDS(F, B, C) F(C, uint32_t, workNotify, 0, "workNotify", 0)
CFL_TABLE_CLASS(CFLFUNPtsWorkNotifyRequest, CFLTableRequest, CFL_PTS_WORK_NOTIFY_FIELDS)
CFL_TABLE_CLASS(CFLFUNPtsWorkNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_PTS_RTP_FIELDS(F, B, C)              \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0) \
  F(C, CFLText<64>, ip, {}, "ip", 0)             \
  F(C, uint32_t, port, 0, "port", 0)             \
  F(C, CFLText<64>, alias, {}, "alias", 0)
CFL_TABLE_CLASS(CPtsRtpToPtsReq, CFLTableRequest, CFL_PTS_RTP_FIELDS)
#define CFL_PTS_RTP_REPLY_FIELDS(F, B, C)  \
  F(C, uint32_t, result, 0, "result", 0)   \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)
CFL_TABLE_CLASS(CPtsRtpToPtsRes, CFLTableResponse, CFL_PTS_RTP_REPLY_FIELDS)

}  // namespace cfl
