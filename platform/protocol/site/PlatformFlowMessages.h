#pragma once
// The flow figures of an organisation's platform, the span speed report (a
// vehicle captured at both ends of a road span), the device self-check
// notice, and the USB disk check.
//
// Fields are public; a message is used by one thread at a time.
#include <json/json.h>

#include <cstdint>
#include <string>

#include "platform/protocol/site/SiteForms.h"

namespace cfl {

#define CFL_PLATFORM_FLOW_FIELDS(F, B, C) F(C, CFLText<256>, _orgCode, {}, "_orgCode", 0)
// The figures and the result flag are the whole answer, every one of them
// handed on: a reply without one of them does not read.
#define CFL_PLATFORM_FLOW_REPLY_FIELDS(F, B, C)                        \
  F(C, CFLText<256>, _platformName, {}, "_platformName", CFL_REQUIRED) \
  F(C, CFLText<64>, _totalWB, {}, "_totalWB", CFL_REQUIRED)            \
  F(C, CFLText<64>, _totalWay, {}, "_totalWay", CFL_REQUIRED)          \
  F(C, CFLText<64>, _usedWB, {}, "_usedWB", CFL_REQUIRED)              \
  F(C, CFLText<64>, _resultFlag, {}, "_resultFlag", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLQueryPlatformFlowRequest, CFLTableRequest, CFL_PLATFORM_FLOW_FIELDS)
CFL_TABLE_CLASS(CFLQueryPlatformFlowResponse, CFLTableResponse, CFL_PLATFORM_FLOW_REPLY_FIELDS)

// The keys go out in ascending byte order.
#define CFL_SPAN_TEST_FIELDS(F, B, C)                              \
  F(C, CFLText<50>, areaId, {}, "areaId", 0)                       \
  F(C, CFLText<256>, areaName, {}, "areaName", 0)                  \
  F(C, uint32_t, areaRange, 0, "areaRange", 0)                     \
  F(C, uint32_t, carAvgSpeed, 0, "carAvgSpeed", 0)                 \
  F(C, uint32_t, carColor, 0, "carColor", 0)                       \
  F(C, uint32_t, carLogo, 0, "carLogo", 0)                         \
  F(C, CFLText<32>, carNum, {}, "carNum", 0)                       \
  F(C, uint32_t, carNumColor, 0, "carNumColor", 0)                 \
  F(C, uint32_t, carNumType, 0, "carNumType", 0)                   \
  F(C, CFLText<256>, carPlatePicURL, {}, "carPlatePicURL", 0)      \
  F(C, uint32_t, carType, 0, "carType", 0)                         \
  F(C, uint64_t, endCapTime, 0, "endCapTime", 0)                   \
  F(C, uint32_t, endCarSpeed, 0, "endCarSpeed", 0)                 \
  F(C, CFLText<64>, endChnId, {}, "endChnId", 0)                   \
  F(C, uint32_t, endChnNum, 0, "endChnNum", 0)                     \
  F(C, CFLText<256>, endDevChnName, {}, "endDevChnName", 0)        \
  F(C, CFLText<64>, endDevId, {}, "endDevId", 0)                   \
  F(C, CFLText<256>, endDevName, {}, "endDevName", 0)              \
  F(C, CFLText<50>, endPosId, {}, "endPosId", 0)                   \
  F(C, CFLText<256>, endPosName, {}, "endPosName", 0)              \
  F(C, uint32_t, isIllegalSpeed, 0, "isIllegalSpeed", 0)           \
  F(C, uint32_t, maxSpeed, 0, "maxSpeed", 0)                       \
  F(C, uint32_t, minSpeed, 0, "minSpeed", 0)                       \
  F(C, uint32_t, picNum, 0, "picNum", 0)                           \
  F(C, CFLText<256>, picURL0, {}, "picURL0", 0)                    \
  F(C, CFLText<256>, picURL1, {}, "picURL1", 0)                    \
  F(C, CFLText<256>, picURL2, {}, "picURL2", 0)                    \
  F(C, CFLText<256>, picURL3, {}, "picURL3", 0)                    \
  F(C, CFLText<256>, picURL4, {}, "picURL4", 0)                    \
  F(C, CFLText<256>, picURL5, {}, "picURL5", 0)                    \
  F(C, uint32_t, rtPlate0, 0, "rtPlate0", 0)                       \
  F(C, uint32_t, rtPlate1, 0, "rtPlate1", 0)                       \
  F(C, uint32_t, rtPlate2, 0, "rtPlate2", 0)                       \
  F(C, uint32_t, rtPlate3, 0, "rtPlate3", 0)                       \
  F(C, uint64_t, startCapTime, 0, "startCapTime", 0)               \
  F(C, uint32_t, startCarSpeed, 0, "startCarSpeed", 0)             \
  F(C, CFLText<64>, startChnId, {}, "startChnId", 0)               \
  F(C, uint32_t, startChnNum, 0, "startChnNum", 0)                 \
  F(C, CFLText<256>, startDevChnName, {}, "startDevChnName", 0)    \
  F(C, CFLText<64>, startDevId, {}, "startDevId", 0)               \
  F(C, CFLText<256>, startDevName, {}, "startDevName", 0)          \
  F(C, CFLText<50>, startPosId, {}, "startPosId", 0)               \
  F(C, CFLText<256>, startPosName, {}, "startPosName", 0)
CFL_TABLE_CLASS(CFLReportSpanTestInfoRequest, CFLTableRequest, CFL_SPAN_TEST_FIELDS)
CFL_TABLE_CLASS(CFLReportSpanTestInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

// The self-check notice: its body is raw; the text, block and JSON value are
// the receiver's to fill.
class CFLDMSDevSelfCheckNotifyRequest : public CFLTableRequest {
 public:
  CFLDMSDevSelfCheckNotifyRequest();
  std::string text;
  uint8_t block[64] = {};
  Json::Value value;
};
CFL_TABLE_CLASS(CFLDMSDevSelfCheckNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CHECK_UDISK_FIELDS(F, B, C) F(C, CFLText<128>, id, {}, "id", 0)
#define CFL_CHECK_UDISK_REPLY_FIELDS(F, B, C) F(C, uint32_t, status, 4294967295u, "status", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUCheckUdiskIdRequest, CFLTableRequest, CFL_CHECK_UDISK_FIELDS)
CFL_TABLE_CLASS(CFLCUCheckUdiskIdResponse, CFLTableResponse, CFL_CHECK_UDISK_REPLY_FIELDS)

}  // namespace cfl
