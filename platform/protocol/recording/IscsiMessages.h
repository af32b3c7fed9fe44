#pragma once
// Records kept on iSCSI storage: notices that a record was added or deleted,
// queries of a channel's stored and running records and of a stream's
// blocks, and playback by time with its stop. Nothing in the client sends
// them; they are made by the registry when they arrive.
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h); the running-record reply is an XmlDoc document written by
// hand. Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <vector>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_DEL_ISCSI_RECORD_FIELDS(F, B, C)     \
  F(C, uint32_t, streamid, 0, "streamid", 0)     \
  F(C, uint32_t, begintime, 0, "begintime", 0)   \
  F(C, uint32_t, endtime, 0, "endtime", 0)
CFL_TABLE_CLASS(CFLDelISCSIRecordNotifyRequest, CFLTableRequest, CFL_DEL_ISCSI_RECORD_FIELDS)
CFL_TABLE_CLASS(CFLDelISCSIRecordNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_ADD_ISCSI_RECORD_FIELDS(F, B, C)        \
  F(C, CFLText<64>, id, {}, "id", 0)                \
  F(C, uint16_t, channelno, 0, "channelno", 0)      \
  F(C, uint16_t, streamtype, 0, "streamtype", 0)    \
  F(C, uint32_t, streamid, 0, "streamid", 0)        \
  F(C, uint32_t, begintime, 0, "begintime", 0)      \
  F(C, uint32_t, endtime, 0, "endtime", 0)          \
  F(C, uint32_t, filesize, 0, "filesize", 0)        \
  F(C, CFLText<128>, diskid, {}, "diskid", 0)       \
  F(C, CFLText<256>, filename, {}, "filename", 0)
CFL_TABLE_CLASS(CFLAddISCSIRecordNotifyRequest, CFLTableRequest, CFL_ADD_ISCSI_RECORD_FIELDS)
CFL_TABLE_CLASS(CFLAddISCSIRecordNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CU_ISCSI_PLAYBACK_FIELDS(F, B, C)       \
  F(C, uint32_t, id, 0, "id", 0)                    \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)    \
  F(C, uint32_t, begintime, 0, "begintime", 0)      \
  F(C, uint32_t, endtime, 0, "endtime", 0)          \
  F(C, uint16_t, streamtype, 0, "streamtype", 0)    \
  F(C, uint32_t, size, 0, "size", 0)                \
  F(C, CFLText<128>, diskid, {}, "diskid", 0)
CFL_TABLE_CLASS(CFLCUIscsiPlaybackByTimeRequest, CFLTableRequest, CFL_CU_ISCSI_PLAYBACK_FIELDS)
// The request of the server side travels with a raw body the sender sets.
CFL_TABLE_CLASS(CFLIscsiPlaybackByTimeRequest, CFLTableRequest, CFL_NO_FIELDS)

// Written session, prot, url, token; read token, url, prot, session, all
// required: the first one missing ends the decode with what was read kept.
#define CFL_ISCSI_PLAYBACK_REPLY_FIELDS(F, B, C)     \
  F(C, uint32_t, session, 0, "session", CFL_REQUIRED) \
  F(C, uint8_t, prot, 0, "prot", CFL_REQUIRED)       \
  F(C, CFLText<1024>, url, {}, "url", CFL_REQUIRED)  \
  F(C, uint32_t, token, 0, "token", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUIscsiPlaybackByTimeResponse, CFLTableResponse, CFL_ISCSI_PLAYBACK_REPLY_FIELDS)
CFL_TABLE_CLASS(CFLIscsiPlaybackByTimeResponse, CFLTableResponse, CFL_ISCSI_PLAYBACK_REPLY_FIELDS)

#define CFL_CU_QUERY_ISCSI_RECORD_FIELDS(F, B, C)   \
  F(C, CFLText<64>, id, {}, "id", 0)                \
  F(C, uint16_t, channelno, 0, "channelno", 0)      \
  F(C, uint32_t, begintime, 0, "begintime", 0)      \
  F(C, uint32_t, endtime, 0, "endtime", 0)          \
  F(C, uint16_t, streamtype, 0, "streamtype", 0)
CFL_TABLE_CLASS(CFLCUQueryIscsiRecordRequest, CFLTableRequest, CFL_CU_QUERY_ISCSI_RECORD_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryIscsiRecordResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_ISCSI_RUNNING_FIELDS(F, B, C)     \
  F(C, CFLText<64>, id, {}, "id", 0)                \
  F(C, uint16_t, channelno, 0, "channelno", 0)      \
  F(C, uint16_t, streamtype, 0, "streamtype", 0)
CFL_TABLE_CLASS(CFLQueryIscsiRunningRecordRequest, CFLTableRequest, CFL_QUERY_ISCSI_RUNNING_FIELDS)

struct IscsiRunningRecord {
  char devid[64] = {};
  uint16_t channelno = 0;
  uint16_t streamtype = 0;
  uint32_t streamid = 0;
  uint32_t begintime = 0;
  uint32_t endtime = 0;
  char diskuuid[128] = {};
  char filename[256] = {};
  uint32_t totalsize = 0;
};

class CFLQueryIscsiRunningRecordResponse : public CFLTableResponse {
 public:
  CFLQueryIscsiRunningRecordResponse();
  // The ISCSI document with one ISCSIList element per record: 0; -1 when the
  // document cannot be built or does not fit the body (never sent cut).
  int32_t encode() override;
  // Appends the records read to ISCSIList; -1 for any element or attribute
  // missing (what was read before stays), unless the reply is a refusal.
  int32_t decode(const char* bytes, int32_t count) override;

  std::vector<IscsiRunningRecord> ISCSIList;
  int32_t count = 0;  // travels as it is; not tied to the list's length
};

#define CFL_GET_BLOCK_INFO_FIELDS(F, B, C)          \
  F(C, uint32_t, streamid, 0, "streamid", 0)        \
  F(C, uint32_t, begintime, 0, "begintime", 0)      \
  F(C, uint32_t, endtime, 0, "endtime", 0)          \
  F(C, CFLText<128>, diskid, {}, "diskid", 0)
CFL_TABLE_CLASS(CFLGetBlockInfoRequest, CFLTableRequest, CFL_GET_BLOCK_INFO_FIELDS)
CFL_TABLE_CLASS(CFLGetBlockInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CU_STOP_ISCSI_PLAYBACK_FIELDS(F, B, C) \
  F(C, uint32_t, session, 0, "session", 0)         \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLCUStopIscsiPlayBackRequest, CFLTableRequest, CFL_CU_STOP_ISCSI_PLAYBACK_FIELDS)
CFL_TABLE_CLASS(CFLCUStopIscsiPlayBackResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_STOP_ISCSI_PLAYBACK_FIELDS(F, B, C) F(C, uint32_t, session, 0, "session", 0)
CFL_TABLE_CLASS(CFLStopIscsiPlaybackRequest, CFLTableRequest, CFL_STOP_ISCSI_PLAYBACK_FIELDS)
CFL_TABLE_CLASS(CFLStopIscsiPlaybackResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
