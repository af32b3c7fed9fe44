#pragma once
// Device status: the online state of devices and channels pushed by the
// platform's servers or asked for, the server that serves a device
// ("cuGetDevDms", sent by the central-management client), device information,
// the statuses of a list of devices in one request ("batchGetStatus", an
// attached-data body with the operation's URL) and all devices' flags in one
// XML list ("AllDeviceStatus").
//
// A status is 1 for online; every other value is offline. It is read in 32
// bits, so a value such as 257 is not taken for 1.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

constexpr uint32_t kDeviceOnline = 1;
constexpr uint32_t kDeviceOffline = 2;
// The status a receiver records: 1 stays online, everything else is offline.
constexpr uint32_t onlineStatusOf(uint32_t status) { return status == kDeviceOnline ? kDeviceOnline : kDeviceOffline; }

#define CFL_GET_DEVICE_STATUS_FIELDS(F, B, C) \
  F(C, uint32_t, type, 0, "type", 0)          \
  F(C, CFLText<64>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLCUGetDeviceStatusRequest, CFLTableRequest, CFL_GET_DEVICE_STATUS_FIELDS)
#define CFL_GET_DEVICE_STATUS_REPLY_FIELDS(F, B, C) F(C, uint32_t, status, 0, "status", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUGetDeviceStatusResponse, CFLTableResponse, CFL_GET_DEVICE_STATUS_REPLY_FIELDS)

#define CFL_CU_DEVICE_STATUS_FIELDS(F, B, C) \
  F(C, uint32_t, status, 0, "status", 0)     \
  F(C, CFLText<64>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLCUDeviceStatusRequest, CFLTableRequest, CFL_CU_DEVICE_STATUS_FIELDS)
CFL_TABLE_CLASS(CFLCUDeviceStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DEVICE_STATUS_FIELDS(F, B, C)    \
  F(C, uint32_t, status, 0, "status", 0)     \
  F(C, uint32_t, devtype, 0, "devtype", 0)   \
  F(C, CFLText<64>, id, {}, "id", 0)         \
  F(C, CFLText<48>, sn, {}, "sn", 0)
CFL_TABLE_CLASS(CFLDeviceStatusRequest, CFLTableRequest, CFL_DEVICE_STATUS_FIELDS)
CFL_TABLE_CLASS(CFLDeviceStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

// id is the asking user's id (it shadows the header's, CFLMessage::id);
// reserved the kind of server asked for (the unit index: 4 DMS, 11 PES, 16 ADS).
#define CFL_GET_DEV_DMS_FIELDS(F, B, C)      \
  F(C, uint32_t, id, 0, "id", 0)             \
  F(C, CFLText<64>, devid, {}, "devid", 0)   \
  F(C, uint32_t, reserved, 0, "reserved", 0)
CFL_TABLE_CLASS(CFLCUGetDevDmsRequest, CFLTableRequest, CFL_GET_DEV_DMS_FIELDS)
#define CFL_GET_DEV_DMS_REPLY_FIELDS(F, B, C)                \
  F(C, CFLText<16>, dmsId, {}, "dmsId", CFL_REQUIRED)        \
  F(C, CFLText<512>, dmsAddr, {}, "dmsAddr", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUGetDevDmsResponse, CFLTableResponse, CFL_GET_DEV_DMS_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLGetDevStateRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLGetDevStateResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUDeviceStatusVolumeRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUDeviceStatusVolumeResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_GET_DEVICE_INFO_FIELDS(F, B, C) F(C, CFLText<7168>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLCUGetDeviceInfoRequest, CFLTableRequest, CFL_GET_DEVICE_INFO_FIELDS)
CFL_TABLE_CLASS(CFLCUGetDeviceInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

// The payload (an XML status list) goes in last: "count=<n>&data=<payload>".
#define CFL_BATCH_GET_STATUS_FIELDS(F, B, C) B(C, count, "count", 0)
CFL_TABLE_CLASS(CFLCUBatchGetStatusRequest, CFLAttachedDataRequest, CFL_BATCH_GET_STATUS_FIELDS)

class CFLCUBatchGetStatusResponse : public CFLTableResponse {
 public:
  CFLCUBatchGetStatusResponse();
  // Splits a whole body of `length` bytes at its first "&": "count" read as
  // a number, "data" the rest of the body, "&" included. 0, or -1 for null
  // bytes (nothing changed). What an earlier body brought is gone.
  int32_t parseBody(const char* bytes, int32_t length);
  const char* data() const { return data_ ? data_.get() : ""; }

  // The length of data as the server states it, never more than data holds
  // (0 when not stated).
  uint32_t count = 0;

 private:
  std::unique_ptr<char[]> data_;  // NUL-terminated
};

// Devices' online flags as "<id>=true|false" texts of "flag" elements.
class CFLAllDeviceStatusRequest : public CFLTableRequest {
 public:
  CFLAllDeviceStatusRequest();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  std::map<std::string, bool> flags;  // ordered by the ids' bytes
};
CFL_TABLE_CLASS(CFLAllDeviceStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
