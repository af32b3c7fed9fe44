#pragma once
// Around a burn in progress: the record format of a burn, the status a burner
// reports, the progress of its data check, the logo picture, a file uploaded
// for burning (its bytes as Base64 in an attached body) and the progress of
// that upload, a burner's enable flag and lower limit.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <string>

#include "platform/protocol/case/CaseForms.h"

namespace cfl {

#define CFL_BURN_FORMAT_FIELDS(F, B, C)        \
  F(C, CFLText<32>, id, {}, "id", 0)           \
  F(C, CFLText<32>, format, {}, "format", 0)   \
  F(C, CFLText<1024>, reserved, {}, "reserved", 0)
CFL_TABLE_CLASS(CFLCUSetBurnRecordFormatRequest, CFLTableRequest, CFL_BURN_FORMAT_FIELDS)
CFL_TABLE_CLASS(CFLCUSetBurnRecordFormatResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_BURN_STATUS_FIELDS(F, B, C)              \
  F(C, CFLText<32>, deviceId, {}, "deviceId", 0)     \
  F(C, CFLText<256>, burnerName, {}, "burnerName", 0) \
  F(C, CFLText<256>, status, {}, "status", 0)        \
  F(C, uint32_t, totalSpace, 0, "totalSpace", 0)     \
  F(C, uint32_t, remainSpace, 0, "remainSpace", 0)   \
  F(C, uint32_t, remainTime, 0, "remainTime", 0)     \
  F(C, CFLText<1024>, reserved, {}, "reserved", 0)
CFL_TABLE_CLASS(CFLCUSetBurnRecordStatusRequest, CFLTableRequest, CFL_BURN_STATUS_FIELDS)
CFL_TABLE_CLASS(CFLCUSetBurnRecordStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DATA_CHECK_FIELDS(F, B, C)           \
  F(C, CFLText<32>, deviceId, {}, "deviceId", 0) \
  F(C, CFLText<256>, status, {}, "status", 0)    \
  F(C, uint32_t, percent, 0, "percent", 0)       \
  F(C, CFLText<1024>, reserved, {}, "reserved", 0)
CFL_TABLE_CLASS(CFLCUNotifyBurnerDataCheckStatusRequest, CFLTableRequest, CFL_DATA_CHECK_FIELDS)
CFL_TABLE_CLASS(CFLCUNotifyBurnerDataCheckStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_LOGO_FIELDS(F, B, C) F(C, uint32_t, m_lastUpdateTime, 0, "m_lastUpdateTime", 0)
CFL_TABLE_CLASS(CFLCUDownLoadLogoPicRequest, CFLGetQueryRequest, CFL_LOGO_FIELDS)
CFL_TABLE_CLASS(CFLCUDownLoadLogoPicResponse, CFLTableResponse, CFL_NO_FIELDS)

// A file to burn. setData keeps the file's bytes; buildBody turns them into
// "deviceId=..&burnerId=..&fileName=..&action=..&buf=<Base64>", whose length
// (the text's, nothing padded) is what getBodyLength announces.
class CFLCUUploadFileBurnedRequest : public CFLTableRequest {
 public:
  CFLCUUploadFileBurnedRequest();
  void setData(const void* bytes, uint32_t length);
  // 0; -1 (nothing built) when a text field holds "&", "=", CR or LF.
  int32_t buildBody();
  const char* getBody() const { return body_.c_str(); }
  uint32_t getBodyLength() const { return static_cast<uint32_t>(body_.size()); }

  char deviceId[64] = {};
  int32_t burnerId = 0;
  char fileName[256] = {};
  int32_t action = 0;

 private:
  std::string data_;  // the file's bytes
  std::string body_;  // the text buildBody made
};
CFL_TABLE_CLASS(CFLCUUploadFileBurnedResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_UPLOAD_STATUS_FIELDS(F, B, C)              \
  F(C, CFLText<64>, id, {}, "id", 0)                   \
  F(C, uint32_t, burnerId, 0, "burnerId", 0)           \
  F(C, CFLText<256>, burnerName, {}, "burnerName", 0)  \
  F(C, uint32_t, status, 0, "status", 0)               \
  F(C, uint32_t, totalSize, 0, "totalSize", 0)         \
  F(C, uint32_t, sendSize, 0, "sendSize", 0)
CFL_TABLE_CLASS(CFLCUNotifyUploadFileBurnedStatusRequest, CFLTableRequest, CFL_UPLOAD_STATUS_FIELDS)
CFL_TABLE_CLASS(CFLCUNotifyUploadFileBurnedStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_BURNER_FULL_FIELDS(F, B, C)            \
  F(C, CFLText<64>, id, {}, "id", 0)               \
  F(C, uint32_t, burnerId, 0, "burnerId", 0)       \
  F(C, bool, isEnable, false, "isEnable", 0)       \
  F(C, uint32_t, lowerLimit, 0, "lowerLimit", 0)   \
  F(C, CFLText<1024>, reserve, {}, "reserve", 0)
CFL_TABLE_CLASS(CFLCUSetBurnerFullConfigRequest, CFLTableRequest, CFL_BURNER_FULL_FIELDS)
CFL_TABLE_CLASS(CFLCUSetBurnerFullConfigResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
