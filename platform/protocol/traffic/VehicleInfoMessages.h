#pragma once
// Vehicle and person records, checkpoint picture streams, bus information,
// route plans and car Wi-Fi commands. The central management client asks for
// a person record by id (cuQueryCarInfo) and stores door-swipe and road-gate
// records (cuSaveCarInfo); the checkpoint module opens a camera's picture
// stream (cuStartCarInfo, whose reply names the stream's address, port, URL
// and credentials) and closes it by its session.
//
// The stream's address, port and URL are the server's word: they are handed
// on as text and nothing here connects to them. Fields are public; a message
// is used by one thread at a time.
#include <cstddef>
#include <cstdint>

#include "platform/protocol/traffic/TrafficForms.h"

namespace cfl {

#define CFL_QUERY_CAR_INFO_FIELDS(F, B, C)       \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0) \
  F(C, uint32_t, QueryType, 0, "QueryType", 0)
CFL_TABLE_CLASS(CFLCUQueryCarInfoRequest, CFLTableRequest, CFL_QUERY_CAR_INFO_FIELDS)
#define CFL_QUERY_CAR_INFO_REPLY_FIELDS(F, B, C)                  \
  F(C, CFLText<64>, name, {}, "name", CFL_REQUIRED)               \
  F(C, uint32_t, gender, 0, "gender", CFL_REQUIRED)               \
  F(C, CFLText<64>, department, {}, "department", CFL_REQUIRED)   \
  F(C, CFLText<64>, mobile, {}, "mobile", CFL_REQUIRED)           \
  F(C, CFLText<64>, phone, {}, "phone", CFL_REQUIRED)             \
  F(C, CFLText<1024>, remark, {}, "remark", CFL_REQUIRED)         \
  F(C, CFLText<1024>, url, {}, "url", CFL_REQUIRED)               \
  F(C, CFLText<64>, identification, {}, "identification", 0)      \
  F(C, CFLText<128>, addr, {}, "addr", 0)                         \
  F(C, CFLText<128>, position, {}, "position", 0)
CFL_TABLE_CLASS(CFLCUQueryCarInfoResponse, CFLTableResponse, CFL_QUERY_CAR_INFO_REPLY_FIELDS)

// `time` and `operation` go out whole (64 bits); `remark` after `state`.
#define CFL_SAVE_CAR_INFO_FIELDS(F, B, C)                     \
  F(C, CFLText<64>, doorID, {}, "doorID", 0)                  \
  F(C, CFLText<256>, doorName, {}, "doorName", 0)             \
  F(C, CFLText<2048>, orgCode, {}, "orgCode", 0)              \
  F(C, CFLText<256>, orgName, {}, "orgName", 0)               \
  F(C, CFLText<32>, cardID, {}, "cardID", 0)                  \
  F(C, CFLText<64>, swipeName, {}, "swipeName", 0)            \
  F(C, uint64_t, time, 0, "time", 0)                          \
  F(C, CFLText<64>, username, {}, "username", 0)              \
  F(C, uint32_t, open, 0, "open", 0)                          \
  F(C, uint64_t, operation, 0, "operation", 0)                \
  F(C, CFLText<256>, url, {}, "url", 0)                       \
  F(C, CFLText<256>, url2, {}, "url2", 0)                     \
  F(C, CFLText<256>, url3, {}, "url3", 0)                     \
  F(C, CFLText<256>, url4, {}, "url4", 0)                     \
  F(C, uint32_t, type, 0, "type", 0)                          \
  F(C, CFLText<32>, itcId, {}, "itcId", 0)                    \
  F(C, CFLText<32>, carNum, {}, "carNum", 0)                  \
  F(C, CFLText<32>, carColor, {}, "carColor", 0)              \
  F(C, CFLText<32>, state, {}, "state", 0)                    \
  F(C, CFLText<256>, remark, {}, "remark", 0)                 \
  F(C, CFLText<64>, authorizerName, {}, "authorizerName", 0)
CFL_TABLE_CLASS(CFLCUSaveCarInfoRequest, CFLTableRequest, CFL_SAVE_CAR_INFO_FIELDS)
CFL_TABLE_CLASS(CFLCUSaveCarInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

// The stream request: "msg1" goes out only when it is not empty.
#define CFL_CAR_INFO_FIELDS(F, B, C)               \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)   \
  F(C, uint32_t, type, 0, "type", 0)               \
  F(C, uint32_t, streamtype, 0, "streamtype", 0)   \
  F(C, CFLText<1024>, msg1, {}, "msg1", 0)
class CFLCUCarInfoRequest : public CFLTableRequest {
 public:
  CFLCUCarInfoRequest();
  int32_t encode() override;
  CFL_DECLARE_FIELDS(CFL_CAR_INFO_FIELDS, CFLCUCarInfoRequest)
};
#define CFL_CAR_INFO_REPLY_FIELDS(F, B, C)                   \
  F(C, CFLText<64>, ip, {}, "ip", 0)                         \
  F(C, uint32_t, port, 0, "port", 0)                         \
  F(C, int16_t, rate, 0, "rate", 0)                          \
  F(C, int16_t, type, 0, "type", 0)                          \
  F(C, int8_t, stum, 0, "stum", 0)                           \
  F(C, uint32_t, protocol, 0, "protocol", 0)                 \
  F(C, int16_t, stumport, 0, "stumport", 0)                  \
  F(C, int16_t, model, 0, "model", 0)                        \
  F(C, int16_t, manufacturer, 0, "manufacturer", 0)          \
  F(C, uint32_t, session, 0, "session", 0)                   \
  F(C, uint32_t, token, 0, "token", 0)                       \
  F(C, CFLText<1024>, url, {}, "url", 0)                     \
  F(C, CFLText<64>, username, {}, "username", 0)             \
  F(C, CFLText<64>, password, {}, "password", CFL_SECRET)
CFL_TABLE_CLASS(CFLCUCarInfoResponse, CFLTableResponse, CFL_CAR_INFO_REPLY_FIELDS)

#define CFL_STOP_CAR_INFO_FIELDS(F, B, C)  \
  F(C, uint32_t, session, 0, "session", 0) \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLCUStopCarInfoRequest, CFLTableRequest, CFL_STOP_CAR_INFO_FIELDS)
CFL_TABLE_CLASS(CFLCUStopCarInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_MODIFY_PATH_PLAN_FIELDS(F, B, C) \
  F(C, CFLText<64>, id, {}, "id", 0)         \
  F(C, CFLText<64>, address, {}, "address", 0)
CFL_TABLE_CLASS(CFLModifyPathPlanRequest, CFLTableRequest, CFL_MODIFY_PATH_PLAN_FIELDS)
CFL_TABLE_CLASS(CFLModifyPathPlanResponse, CFLTableResponse, CFL_NO_FIELDS)

// A point of a route plan: the 8-bit codes that go with its longitude and
// latitude, and the two coordinates.
struct PathPoint {
  int8_t Logi = 0;
  int8_t Lati = 0;
  double Longitude = 0;
  double Latitude = 0;
};

#define CFL_ROUTE_PLAN_FIELDS(F, B, C)                                \
  F(C, CFLText<64>, id, {}, "id", 0)                                  \
  F(C, CFLText<16>, phoneNum, {}, "phoneNum", 0)                      \
  F(C, uint32_t, msgTime, 0, "msgTime", 0)                            \
  F(C, CFLText<32>, msgType, {}, "msgType", 0)                        \
  F(C, CFLText<256>, smsContext, {}, "smsContext", 0)                 \
  F(C, int8_t, stLogi, 0, "stLogi", CFL_AS_UNSIGNED)                  \
  F(C, int8_t, stLati, 0, "stLati", CFL_AS_UNSIGNED)                  \
  F(C, double, stLongitude, 0, "stLongitude", 0)                      \
  F(C, double, stLatitude, 0, "stLatitude", 0)                        \
  F(C, uint32_t, flag, 0, "flag", 0)                                  \
  F(C, CFLText<16>, navigationType, {}, "navigationType", 0)          \
  F(C, CFLText<32>, address, {}, "address", 0)                        \
  F(C, CFLText<32>, navigationMode, {}, "navigationMode", 0)

// A whole route plan: its message, start point, settings, and the 5 points
// to pass and 5 to avoid (all ten always written; a received point is taken
// when its latitude arrives, points past the fifth of a list dropped).
class CFLCUModifyPathPlanRequest : public CFLTableRequest {
 public:
  static constexpr size_t kPoints = 5;

  CFLCUModifyPathPlanRequest();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  CFL_DECLARE_FIELDS(CFL_ROUTE_PLAN_FIELDS, CFLCUModifyPathPlanRequest)
  PathPoint passPoints[kPoints];
  PathPoint nopassPoints[kPoints];
};
CFL_TABLE_CLASS(CFLCUModifyPathPlanResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_BUS_INFO_FIELDS(F, B, C)   \
  F(C, uint32_t, type, 0, "type", 0)   \
  F(C, CFLText<64>, devid, {}, "devid", 0)
CFL_TABLE_CLASS(CFLCUGetBusInfoRequest, CFLTableRequest, CFL_BUS_INFO_FIELDS)
CFL_TABLE_CLASS(CFLCUGetBusInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

// Car Wi-Fi state: an option command in both directions.
class CFLCarWifiStateRequest : public CFLOptionCommandMessage<CFLTableRequest> {
 public:
  CFLCarWifiStateRequest();
};
class CFLCarWifiStateResponse : public CFLOptionCommandMessage<CFLTableResponse> {
 public:
  CFLCarWifiStateResponse();
};

}  // namespace cfl
