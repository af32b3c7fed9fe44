/*
 * Builds message classes out of macro field lists, so that a member and its entry on the wire come
 * from one place and cannot drift apart. CFL_TABLE_CLASS turns a list into a class with public
 * members, and the source file passes the same list to CFL_TABLE_FIELDS to get the table its
 * layout works from. Flags mark the exceptions: CFL_REQUIRED on what a reply must contain,
 * CFL_ATOLL on the 64-bit numbers of requests, and CFL_SECRET on the FTP login. Messages that
 * carry nothing of their own are declared with CFL_NO_FIELDS.
 */
#pragma once
// Recording control, record plans and storage plans: starting and stopping a
// recording (by the recording server's own operations and by the client's
// "cuStartRecord"/"cuStopRecord"), adding and stopping record plans, changing
// and deleting a channel's storage plan, and asking the central management
// server for the FTP server of a picture type ("queryFTPConfig", sent after
// every login).
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h); numbers not named otherwise are unsigned 32-bit. Fields are
// public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// An entry gives the C++ type, the member, its default, its key on the wire and its flags: the
// token entry is a uint32_t that starts at 0, travels as "token" and has no flag. The key is a
// contract with the peer, so keep its spelling even where messages differ, as with "streamtype"
// for the client's start and "streamType" for its stop. A field added at the end needs a backslash
// on the line before it, and a // comment inside the list would swallow the entries after it,
// because the lines are joined first.
#define CFL_START_RECORD_FIELDS(F, B, C)                      \
  F(C, uint64_t, id, 0, "id", CFL_ATOLL)                      \
  F(C, uint32_t, token, 0, "token", 0)                        \
  F(C, uint32_t, policy, 0, "policy", 0)                      \
  F(C, uint32_t, policyValue, 0, "policyValue", 0)            \
  F(C, uint32_t, rectype, 0, "rectype", 0)                    \
  F(C, uint32_t, recmode, 0, "recmode", 0)                    \
  F(C, uint32_t, audioenable, 0, "audioenable", 0)            \
  F(C, uint32_t, protocol, 0, "protocol", 0)                  \
  F(C, uint32_t, type, 0, "type", 0)                          \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)              \
  F(C, CFLText<16>, model, {}, "model", 0)                    \
  F(C, CFLText<8>, provider, {}, "provider", 0)               \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)                \
  F(C, uint32_t, preRecTime, 0, "preRecTime", 0)              \
  F(C, CFLText<64>, AlarmID, {}, "AlarmID", 0)                \
  F(C, uint32_t, streamid, 0, "streamid", 0)                  \
  F(C, uint32_t, _repairBeginTime, 0, "_repairBeginTime", 0)  \
  F(C, uint32_t, _repairEndTime, 0, "_repairEndTime", 0)      \
  F(C, CFLText<1024>, url, {}, "url", 0)                      \
  F(C, uint32_t, quotaHour, 0, "quotaHour", 0)                \
  F(C, uint32_t, quotaSpaceMB, 0, "quotaSpaceMB", 0)          \
  F(C, uint32_t, forgottenHours, 0, "forgottenHours", 0)
// A class declared here also needs its CFL_TABLE_CONSTRUCTOR line in the source file and, if it
// has fields, a CFL_TABLE_FIELDS line with this same list. The reply below requires id, type and
// cameraid, but not alarmTime, so a reader cannot take a 0 there as a time the server sent.
CFL_TABLE_CLASS(CFLStartRecordRequest, CFLTableRequest, CFL_START_RECORD_FIELDS)

#define CFL_START_RECORD_REPLY_FIELDS(F, B, C)           \
  F(C, uint64_t, id, 0, "id", CFL_REQUIRED)              \
  F(C, uint32_t, type, 0, "type", CFL_REQUIRED)          \
  F(C, CFLText<64>, cameraid, {}, "cameraid", CFL_REQUIRED) \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)
CFL_TABLE_CLASS(CFLStartRecordResponse, CFLTableResponse, CFL_START_RECORD_REPLY_FIELDS)

#define CFL_STOP_RECORD_FIELDS(F, B, C)          \
  F(C, uint64_t, id, 0, "id", CFL_ATOLL)         \
  F(C, uint32_t, type, 0, "type", 0)             \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0) \
  F(C, uint32_t, alarmTime, 0, "alarmTime", 0)   \
  F(C, uint8_t, _isRepair, 0, "_isRepair", 0)    \
  F(C, uint32_t, _endTime, 0, "_endTime", 0)
CFL_TABLE_CLASS(CFLStopRecordRequest, CFLTableRequest, CFL_STOP_RECORD_FIELDS)
CFL_TABLE_CLASS(CFLStopRecordResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_ADD_RECORD_PLAN_FIELDS(F, B, C)             \
  F(C, uint64_t, id, 0, "id", CFL_ATOLL)                \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)        \
  CFL_DEVICE_ACCESS_FIELDS(F, C)                        \
  F(C, uint32_t, rectype, 0, "rectype", 0)              \
  F(C, uint32_t, policy, 0, "policy", 0)                \
  F(C, uint32_t, policyValue, 0, "policyValue", 0)      \
  F(C, CFLText<8>, provider, {}, "provider", 0)         \
  F(C, CFLText<16>, model, {}, "model", 0)              \
  F(C, CFLText<64>, mtsIp, {}, "mtsIp", 0)              \
  F(C, uint32_t, mtsPort, 0, "mtsPort", 0)              \
  F(C, uint32_t, begintime, 0, "begintime", 0)
CFL_TABLE_CLASS(CFLAddRecordPlanRequest, CFLTableRequest, CFL_ADD_RECORD_PLAN_FIELDS)
CFL_TABLE_CLASS(CFLAddRecordPlanResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_STOP_RECORD_PLAN_FIELDS(F, B, C) F(C, uint64_t, id, 0, "id", CFL_ATOLL)
CFL_TABLE_CLASS(CFLStopRecordPlanRequest, CFLTableRequest, CFL_STOP_RECORD_PLAN_FIELDS)
CFL_TABLE_CLASS(CFLStopRecordPlanResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_UPDATE_PLAN_STORAGE_FIELDS(F, B, C)      \
  F(C, CFLText<64>, id, {}, "id", 0)                 \
  F(C, uint32_t, channelno, 0, "channelno", 0)       \
  F(C, uint32_t, planId, 0, "planId", 0)             \
  F(C, uint32_t, enable, 0, "enable", 0)             \
  F(C, uint32_t, type, 0, "type", 0)                 \
  F(C, CFLText<14>, weekday, {}, "weekday", 0)       \
  F(C, uint64_t, startTime, 0, "startTime", CFL_ATOLL) \
  F(C, uint64_t, endtime, 0, "endtime", CFL_ATOLL)
CFL_TABLE_CLASS(CFLUpdatePlanStorageRequest, CFLTableRequest, CFL_UPDATE_PLAN_STORAGE_FIELDS)
CFL_TABLE_CLASS(CFLUpdatePlanStorageResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DELETE_PLAN_STORAGE_FIELDS(F, B, C) \
  F(C, CFLText<64>, id, {}, "id", 0)            \
  F(C, uint32_t, channelno, 0, "channelno", 0)  \
  F(C, uint32_t, planId, 0, "planId", 0)
CFL_TABLE_CLASS(CFLDeletePlanStorageRequest, CFLTableRequest, CFL_DELETE_PLAN_STORAGE_FIELDS)
CFL_TABLE_CLASS(CFLDeletePlanStorageResponse, CFLTableResponse, CFL_NO_FIELDS)

// The picture types the client asks for after each login, in order.
inline constexpr uint32_t kLoginFtpPictureTypes[] = {1, 2, 3, 6, 47};

// A request asks for one picture type, so going through kLoginFtpPictureTypes takes five of them,
// for 1, 2, 3, 6 and 47. The default 0 is not in that list: set picType before sending.
#define CFL_QUERY_FTP_CONFIG_FIELDS(F, B, C) F(C, uint32_t, picType, 0, "picType", 0)
// The reply below carries picType as well, which lets an answer be matched to its question when
// several are under way. None of its fields is required, so a reply may read without a url, and
// the caller has to check for an empty one before using it. Both username and userpsw are flagged
// CFL_SECRET; keep the flag on them, and give it to any further credential added to the list.
CFL_TABLE_CLASS(CFLCUQueryFTPConfigRequest, CFLTableRequest, CFL_QUERY_FTP_CONFIG_FIELDS)

#define CFL_QUERY_FTP_CONFIG_REPLY_FIELDS(F, B, C)      \
  F(C, CFLText<1024>, url, {}, "url", 0)                \
  F(C, CFLText<64>, username, {}, "username", CFL_SECRET) \
  F(C, CFLText<64>, userpsw, {}, "userpsw", CFL_SECRET) \
  F(C, uint32_t, picType, 0, "picType", 0)
CFL_TABLE_CLASS(CFLCUQueryFTPConfigResponse, CFLTableResponse, CFL_QUERY_FTP_CONFIG_REPLY_FIELDS)

#define CFL_CU_START_RECORD_FIELDS(F, B, C)          \
  F(C, uint32_t, channelno, 0, "channelno", 0)       \
  F(C, CFLText<64>, devid, {}, "devid", 0)           \
  F(C, uint32_t, streamtype, 1, "streamtype", 0)     \
  F(C, uint32_t, recTime, 43200, "recTime", 0)
CFL_TABLE_CLASS(CFLCUStartRecordRequest, CFLTableRequest, CFL_CU_START_RECORD_FIELDS)

#define CFL_CU_STOP_RECORD_FIELDS(F, B, C)     \
  F(C, uint32_t, channelno, 0, "channelno", 0) \
  F(C, CFLText<64>, devid, {}, "devid", 0)     \
  F(C, uint32_t, streamType, 1, "streamType", 0)
CFL_TABLE_CLASS(CFLCUStopRecordRequest, CFLTableRequest, CFL_CU_STOP_RECORD_FIELDS)

#define CFL_CU_RECORD_REPLY_FIELDS(F, B, C) F(C, uint64_t, id, 0, "id", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUStartRecordResponse, CFLTableResponse, CFL_CU_RECORD_REPLY_FIELDS)
CFL_TABLE_CLASS(CFLCUStopRecordResponse, CFLTableResponse, CFL_CU_RECORD_REPLY_FIELDS)

}  // namespace cfl
