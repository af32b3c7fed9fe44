#pragma once
// The recording equipment of an interrogation room: the encode plan of a
// channel (an XML reply of attributes, read and written through XmlDoc), the
// encode type and bit rate set, a device's disks queried and commanded, the
// burn parameters saved or queried, and a trial's record tags added or
// queried.
//
// The burn parameters' "_password" is a credential: wiped on release and
// redacted in logs. Fields are public; a message is used by one thread at a
// time.
#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "platform/protocol/case/CaseForms.h"

namespace cfl {

#define CFL_GET_ENCODE_PLAN_FIELDS(F, B, C)          \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)         \
  F(C, uint32_t, _channel, 0, "_channel", 0)         \
  F(C, uint32_t, _expectTime, 0, "_expectTime", 0)   \
  F(C, uint32_t, _capacity, 0, "_capacity", 0)
CFL_TABLE_CLASS(CFLCUGetEncodePlanRequest, CFLTableRequest, CFL_GET_ENCODE_PLAN_FIELDS)

// The plan: "EncodeInfo" with "Encodes" (count, one "Encode" type each),
// "CommEncode", "BitRate" and "DevId", every value an attribute. Decode
// appends the encode types to the list.
class CFLCUGetEncodePlanResponse : public CFLMessageResponse {
 public:
  CFLCUGetEncodePlanResponse();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  std::list<std::string> encodeTypes;
  std::string commEncode;
  uint32_t bitRate = 0;
  char devId[32] = {};
};

// "_encodeType" is as long as its 4,224-byte piece allows (4,210 characters).
#define CFL_SET_ENCODE_PLAN_FIELDS(F, B, C)          \
  F(C, CFLText<64>, _devId, {}, "_devId", 0)         \
  F(C, uint32_t, _channel, 0, "_channel", 0)         \
  F(C, uint32_t, _expectTime, 0, "_expectTime", 0)   \
  F(C, std::string, _encodeType, {}, "_encodeType", 0) \
  F(C, uint32_t, _bitRate, 0, "_bitRate", 0)
CFL_TABLE_CLASS(CFLCUSetEncodePlanRequest, CFLTableRequest, CFL_SET_ENCODE_PLAN_FIELDS)
CFL_TABLE_CLASS(CFLCUSetEncodePlanResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_GET_DISK_FIELDS(F, B, C) F(C, CFLText<64>, _deviceId, {}, "_deviceId", 0)
CFL_TABLE_CLASS(CFLCUGetDiskInfoRequest, CFLTableRequest, CFL_GET_DISK_FIELDS)
// The disk reply's body is the receiver's; the class carries the buffer and
// 16-byte records that nothing here fills.
class CFLCUGetDiskInfoResponse : public CFLTableResponse {
 public:
  CFLCUGetDiskInfoResponse();
  std::vector<uint8_t> diskData;
  std::list<std::array<uint8_t, 16>> diskRecords;
};

#define CFL_CONTROL_DISK_FIELDS(F, B, C)             \
  F(C, CFLText<64>, _deviceId, {}, "_deviceId", 0)   \
  F(C, uint32_t, _diskId, 0, "_diskId", 0)           \
  F(C, uint32_t, _cmd, 0, "_cmd", 0)
CFL_TABLE_CLASS(CFLCUControlDiskRequest, CFLTableRequest, CFL_CONTROL_DISK_FIELDS)
CFL_TABLE_CLASS(CFLCUControlDiskResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DISK_RECORD_PARAM_FIELDS(F, B, C)                                   \
  F(C, CFLText<32>, _devId, {}, "_devId", 0)                                    \
  F(C, CFLText<32>, _password, {}, "_password", CFL_SECRET)                     \
  F(C, uint32_t, _expectTime, 0, "_expectTime", 0)                              \
  F(C, uint32_t, _dataCheckOsdEn, 0, "_dataCheckOsdEn", 0)                      \
  F(C, uint32_t, _multiBurnerDataCheck, 0, "_multiBurnerDataCheck", 0)          \
  F(C, uint32_t, _multiBurnerDataCheckSpeed, 0, "_multiBurnerDataCheckSpeed", 0) \
  F(C, uint32_t, _appendFile, 0, "_appendFile", 0)                              \
  F(C, uint32_t, _dbOper, 0, "_dbOper", 0)
CFL_TABLE_CLASS(CFLCUDiskRecordParamRequest, CFLTableRequest, CFL_DISK_RECORD_PARAM_FIELDS)
CFL_TABLE_CLASS(CFLCUDiskRecordParamResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_VSSP_RECORD_TAG_FIELDS(F, B, C)               \
  F(C, uint32_t, _operateType, 0, "_operateType", 0)      \
  F(C, uint32_t, _trialseq, 0, "_trialseq", 0)            \
  F(C, int64_t, _tagtime, 0, "_tagtime", CFL_ATOLL)       \
  F(C, CFLText<128>, _caseid, {}, "_caseid", 0)           \
  F(C, CFLText<256>, _depCode, {}, "_depCode", 0)         \
  F(C, CFLText<256>, _content, {}, "_content", 0)
CFL_TABLE_CLASS(CFLCUVsspOperateRecordTagRequest, CFLTableRequest, CFL_VSSP_RECORD_TAG_FIELDS)
CFL_TABLE_CLASS(CFLCUVsspOperateRecordTagResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
