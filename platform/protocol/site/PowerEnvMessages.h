#pragma once
// Power and environment: the information of an environment device (a
// large-message reply of "EnvInfo" records), the server's event reports, the
// paged power-and-environment data of a device channel, channel identifiers,
// power-controller information, and the power-grid and fiber-net commands
// (large-message requests).
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <list>
#include <string>

#include "platform/protocol/site/SiteForms.h"

namespace cfl {

#define CFL_ENV_QUERY_FIELDS(F, B, C)             \
  F(C, uint32_t, userId, 0, "userId", 0)          \
  F(C, CFLText<64>, id, {}, "id", 0)              \
  F(C, uint32_t, devtype, 0, "devtype", 0)        \
  F(C, uint32_t, subType, 0, "subType", 0)        \
  F(C, uint32_t, startTime, 0, "startTime", 0)    \
  F(C, uint32_t, endtime, 0, "endtime", 0)
CFL_TABLE_CLASS(CFLCUEnvQueryRequest, CFLTableRequest, CFL_ENV_QUERY_FIELDS)

struct EnvInfo {
  int32_t DataType = 0;
  int32_t DataLen = 0;
  char Data[1024] = {};
};

class CFLCUEnvQueryResponse : public CFLLargeMessageResponse {
 public:
  CFLCUEnvQueryResponse();
  int32_t encodeParams(XmlDoc& document) override;
  // Appends one record per "EnvInfo" of "EnvList" (none: nothing added).
  int32_t decodeParams(XmlDoc& document) override;

  std::list<EnvInfo> envInfos;
};

#define CFL_ENV_REPORT_FIELDS(F, B, C)              \
  F(C, CFLText<64>, id, {}, "id", 0)                \
  F(C, uint32_t, devtype, 0, "devtype", 0)          \
  F(C, uint32_t, subType, 0, "subType", 0)          \
  F(C, uint32_t, dataType, 0, "dataType", 0)        \
  F(C, uint32_t, length, 0, "length", 0)            \
  F(C, int64_t, time, 0, "time", CFL_ATOLL)         \
  F(C, CFLText<1024>, message, {}, "message", 0)
CFL_TABLE_CLASS(CFLCUEnvReportRequest, CFLTableRequest, CFL_ENV_REPORT_FIELDS)
CFL_TABLE_CLASS(CFLCUEnvReportResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_PE_DATA_COUNT_FIELDS(F, B, C)             \
  F(C, int32_t, _type, -1, "_type", 0)                \
  F(C, CFLText<64>, _devCode, {}, "_devCode", 0)      \
  F(C, int32_t, _unitSeq, 0, "_unitSeq", 0)           \
  F(C, int32_t, _channelSeq, -1, "_channelSeq", 0)    \
  F(C, int64_t, _beginDate, 0, "_beginDate", 0)       \
  F(C, int64_t, _endDate, 0, "_endDate", 0)
#define CFL_PE_DATA_FIELDS(F, B, C)                   \
  CFL_PE_DATA_COUNT_FIELDS(F, B, C)                   \
  F(C, int32_t, _startIndex, 0, "_startIndex", 0)     \
  F(C, uint32_t, _count, 0, "_count", 0)
CFL_TABLE_CLASS(CFLCUGetPeDataRequest, CFLTableRequest, CFL_PE_DATA_FIELDS)
CFL_TABLE_CLASS(CFLCUGetPeDataResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUGetPeDataCountRequest, CFLTableRequest, CFL_PE_DATA_COUNT_FIELDS)
#define CFL_PE_DATA_COUNT_REPLY_FIELDS(F, B, C) F(C, int32_t, _count, 0, "_count", 0)
CFL_TABLE_CLASS(CFLCUGetPeDataCountResponse, CFLTableResponse, CFL_PE_DATA_COUNT_REPLY_FIELDS)

#define CFL_PES_CHANNEL_FIELDS(F, B, C) F(C, std::string, _devId, {}, "_devId", 0)
CFL_TABLE_CLASS(CFLPESGetChnlIdRequest, CFLTableRequest, CFL_PES_CHANNEL_FIELDS)
CFL_TABLE_CLASS(CFLPESGetChnlIdResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLGetPowerControlerInfoRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLGetPowerControlerInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

// A command to a device as a large-message request whose Params hold one
// element ("SetElectricNet" with its channel, or "SetFiberNet").
class CFLPowerCommandRequest : public CFLLargeMessageRequest {
 public:
  int32_t encodeParams(XmlDoc& document) override;
  // Reads the element; a missing item other than "ChnlId" fails (-2).
  int32_t decodeParams(XmlDoc& document) override;

  uint32_t UserId = 0;
  char DeviceId[64] = {};
  uint32_t ChnlId = 0;
  uint32_t Type = 0;
  uint32_t StartTime = 0;
  uint32_t EndTime = 0;

 protected:
  CFLPowerCommandRequest(int32_t opcode, const char* element, bool withChannel);

 private:
  const char* element_;  // static text
  bool withChannel_;
};
class CFLCUSetElectricNetRequest : public CFLPowerCommandRequest {
 public:
  CFLCUSetElectricNetRequest() : CFLPowerCommandRequest(2210, "SetElectricNet", true) {}
};
class CFLCUSetFiberNetRequest : public CFLPowerCommandRequest {
 public:
  CFLCUSetFiberNetRequest() : CFLPowerCommandRequest(2257, "SetFiberNet", false) {}
};
CFL_TABLE_CLASS(CFLCUSetElectricNetResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUSetFiberNetResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
