#pragma once
// Record status, backup records, record deletion and picture capture: the
// record-status text of the storage side, a capture of pictures on a list of
// device channels (a large message whose Params hold DevList and exTraMsg),
// writing and querying the backups of a channel, whether a camera records,
// deleting a record file, and the time points of a camera's PTZ presets (a
// binary reply of 100-byte records).
//
// By hand: the capture's Params both ways, and the time-point reply, which
// takes at most 128 whole records of the bytes that arrived. Fields are
// public; a message is used by one thread at a time.
#include <cstdint>
#include <list>

#include "platform/protocol/framework/CFL_LargeMessage.h"
#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// The sender writes the body; the reply carries the status text.
CFL_TABLE_CLASS(CFLCUGetRecordStatusPlusRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLFunGetRecordStatusPlusRequest, CFLTableRequest, CFL_NO_FIELDS)
#define CFL_RECORD_STATUS_PLUS_REPLY_FIELDS(F, B, C) F(C, CFLText<128>, day, {}, "day", 0)
CFL_TABLE_CLASS(CFLCUGetRecordStatusPlusResponse, CFLTableResponse, CFL_RECORD_STATUS_PLUS_REPLY_FIELDS)
CFL_TABLE_CLASS(CFLFunGetRecordStatusPlusResponse, CFLTableResponse, CFL_RECORD_STATUS_PLUS_REPLY_FIELDS)

struct devInfo {
  char DeviceId[64] = {};
  char DeviceIp[64] = {};
  int32_t Channel = 0;
};

class CFLDMSStartCatchPicRequest : public CFLLargeMessageRequest {
 public:
  CFLDMSStartCatchPicRequest();
  int32_t encodeParams(XmlDoc& document) override;
  // Reads DevList (at least one devInfo) and exTraMsg back; the records read
  // before a failure stay.
  int32_t decodeParams(XmlDoc& document) override;

  char doorCardId[64] = {};
  char extendStr[128] = {};
  uint32_t extendInt = 0;
  std::list<devInfo> DevList;
};
CFL_TABLE_CLASS(CFLDMSStartCatchPicResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_WRITE_BACKUP_RECORD_FIELDS(F, B, C)                 \
  F(C, CFLText<50>, deviceid, {}, "deviceid", 0)                \
  F(C, CFLText<256>, devicename, {}, "devicename", 0)           \
  F(C, CFLText<50>, channelid, {}, "channelid", 0)              \
  F(C, CFLText<256>, channelname, {}, "channelname", 0)         \
  F(C, uint32_t, provider, 0, "provider", 0)                    \
  F(C, uint32_t, begintime, 0, "begintime", 0)                  \
  F(C, uint32_t, endtime, 0, "endtime", 0)                      \
  F(C, CFLText<256>, storagepath, {}, "storagepath", 0)         \
  F(C, CFLText<256>, storagefilename, {}, "storagefilename", 0)
CFL_TABLE_CLASS(CFLCUWriteBackupRecordRequest, CFLTableRequest, CFL_WRITE_BACKUP_RECORD_FIELDS)
CFL_TABLE_CLASS(CFLCUWriteBackupRecordResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_BACKUP_RECORD_FIELDS(F, B, C)         \
  F(C, uint32_t, begintime, 0, "begintime", 0)          \
  F(C, uint32_t, endtime, 0, "endtime", 0)              \
  F(C, CFLText<50>, channelid, {}, "channelid", 0)
CFL_TABLE_CLASS(CFLCUQueryBackupRecordRequest, CFLTableRequest, CFL_QUERY_BACKUP_RECORD_FIELDS)
CFL_TABLE_CLASS(CFLCUQueryBackupRecordResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_RECORD_STATUS_FIELDS(F, B, C)         \
  F(C, uint32_t, id, 0, "id", 0)                        \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)
CFL_TABLE_CLASS(CFLCUQueryRecordStatusRequest, CFLTableRequest, CFL_QUERY_RECORD_STATUS_FIELDS)
#define CFL_QUERY_RECORD_STATUS_REPLY_FIELDS(F, B, C)               \
  F(C, uint32_t, recordingStatus, 0, "recordingStatus", 0)          \
  F(C, uint64_t, begintime, 0, "begintime", CFL_ATOLL)
CFL_TABLE_CLASS(CFLCUQueryRecordStatusResponse, CFLTableResponse, CFL_QUERY_RECORD_STATUS_REPLY_FIELDS)

#define CFL_DEL_RECORD_FIELDS(F, B, C)                  \
  F(C, uint32_t, ssId, 0, "ssId", 0)                    \
  F(C, CFLText<64>, diskid, {}, "diskid", 0)            \
  F(C, uint32_t, handle, 0, "handle", 0)                \
  F(C, CFLText<64>, name, {}, "name", 0)
CFL_TABLE_CLASS(CFLCuDelRecordRequest, CFLTableRequest, CFL_DEL_RECORD_FIELDS)
CFL_TABLE_CLASS(CFLCuDelRecordResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_POINT_TIME_FIELDS(F, B, C)            \
  F(C, uint32_t, clientid, 0, "clientid", 0)            \
  F(C, uint32_t, channelno, 0, "channelno", 0)          \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)        \
  F(C, CFLText<64>, devid, {}, "devid", 0)
CFL_TABLE_CLASS(CFLCUQueryPointTimeRequest, CFLTableRequest, CFL_QUERY_POINT_TIME_FIELDS)

// One time-point record as it travels: 100 bytes, no padding.
struct PointTimeRecord {
  static constexpr size_t kSize = 100;
  uint8_t code = 0;
  char text[3] = {};
  char first[32] = {};
  char second[32] = {};
  char third[32] = {};
};

class CFLCUQueryPointTimeResponse : public CFLTableResponse {
 public:
  static constexpr size_t kMaxRecords = 128;

  CFLCUQueryPointTimeResponse();
  // The first pointCount records as they are, content type 5: 0, or -1 for
  // 82 records or more (their 8,200 bytes do not fit the PDU's body).
  int32_t encode() override;
  // Copies the body's records (at most 128) into points; pointCount is
  // their number, 0 for a body that does not read (see parseBody).
  int32_t decode(const char* bytes, int32_t count) override;
  // The same for a body of 8,192 bytes or more collected apart: 0, or -1
  // for a null body, one that is not whole records or one of more than 128.
  int32_t parseBody(const char* body, int32_t length);
  // Record i (below pointCount) read field by field.
  PointTimeRecord record(size_t i) const;

  uint8_t pointCount = 0;
  uint8_t points[kMaxRecords * PointTimeRecord::kSize] = {};
};

}  // namespace cfl
