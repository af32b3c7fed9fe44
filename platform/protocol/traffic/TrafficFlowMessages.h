#pragma once
// Traffic configuration, traffic flow and traffic messages: named
// configuration commands (option commands), flow states and log-point
// queries carried raw, typed traffic payloads (TrafficMsg: built with
// setData/buildBody, read with parseBody), the traffic-flow reports a channel
// or a device pushes (the device's as an XML document of up to 8 lane
// records), their subscription, and the traffic notice with its texts.
//
// A TrafficMsg payload goes in and comes out by its length: "&", "=" and NUL
// bytes inside it arrive whole. Fields are public; a message is used by one
// thread at a time.
#include <cstddef>
#include <cstdint>

#include "platform/protocol/traffic/TrafficForms.h"

namespace cfl {

class CFLTrafficConfigRequest : public CFLOptionCommandMessage<CFLTableRequest> {
 public:
  CFLTrafficConfigRequest();
};
class CFLTrafficConfigResponse : public CFLOptionCommandMessage<CFLTableResponse> {
 public:
  CFLTrafficConfigResponse();
};

CFL_TABLE_CLASS(CFLFlowStateRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLFlowStateResponse, CFLTableResponse, CFL_NO_FIELDS)

// "type", "count" and "data": the payload, built into a body of its own that
// the sender hands to its session's send-with-body call.
#define CFL_TRAFFIC_MSG_FIELDS(F, B, C)               \
  F(C, uint32_t, type, 0xFFFFFFFFu, "type", 0)        \
  B(C, count, "count", 0)
class CFLTrafficMsgRequest : public CFLAttachedDataRequest {
 public:
  CFLTrafficMsgRequest();
  // -1 for no bytes at all, -2 for a head that does not read (or a short body).
  int32_t decode(const char* bytes, int32_t count) override;
  // Reads a received body of `length` bytes: 0, or -1 for a null text
  // (nothing changed). The "data" value runs to the end of the body, or for
  // the "count" bytes stated before it when fewer; count then holds the
  // bytes taken.
  int32_t parseBody(const char* body, int32_t length);
  const uint8_t* getData() const { return payload(); }
  uint32_t getDataLength() const { return count; }

  CFL_DECLARE_FIELDS(CFL_TRAFFIC_MSG_FIELDS, CFLTrafficMsgRequest)
};
CFL_TABLE_CLASS(CFLTrafficMsgResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_TRAFFIC_FLOW_FIELDS(F, B, C)                 \
  F(C, CFLText<64>, channelid, {}, "channelid", 0)       \
  F(C, CFLText<4>, direct, {}, "direct", 0)              \
  F(C, uint16_t, interval, 0, "interval", 0)             \
  F(C, int64_t, time, 0, "time", CFL_ATOLL)              \
  F(C, uint16_t, type, 0, "type", 0)
CFL_TABLE_CLASS(CFLTrafficFlowRequest, CFLTableRequest, CFL_TRAFFIC_FLOW_FIELDS)
CFL_TABLE_CLASS(CFLTrafficFlowResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_SUBSCRIBE_FLOW_FIELDS(F, B, C) \
  F(C, int32_t, flag1, 0, "flag1", 0)      \
  F(C, int32_t, type, 0, "type", 0)
CFL_TABLE_CLASS(CFLSubscribeTrafficFlowRequest, CFLTableRequest, CFL_SUBSCRIBE_FLOW_FIELDS)
#define CFL_SUBSCRIBE_FLOW_REPLY_FIELDS(F, B, C) F(C, uint32_t, result, 0, "result", 0)
CFL_TABLE_CLASS(CFLSubscribeTrafficFlowResponse, CFLTableResponse, CFL_SUBSCRIBE_FLOW_REPLY_FIELDS)

// One lane's figures; the fields are named after the XML attributes.
struct TrafficLaneFlow {
  int64_t DateTime = 0;
  int32_t DetectorID = 0, Volume = 0, FlowRate = 0;
  float AverageSpeed = 0, TimeOccupancy = 0, TimeHeadway = 0, Length = 0, BackOfQueue = 0, TravelTime = 0,
        Delay = 0;
  int32_t MotoVehicles = 0, SmallVehicles = 0, MediumVehicles = 0, LargeVehicles = 0, LongVehicles = 0, State = 0,
          Flow = 0, Period = 0, DrivingDir = 0, Direction = 0, PeriodBySeconds = 0;
  float SpaceOccupyRatio = 0, SpaceHeadway = 0;
};

#define CFL_DEV_TRAFFIC_FLOW_FIELDS(F, B, C)             \
  F(C, CFLText<64>, channelId, {}, "channelId", 0)       \
  F(C, CFLText<4>, direct, {}, "direct", 0)              \
  F(C, int32_t, trafficLaneNum, 0, "trafficLaneNum", 0)
// A device's traffic-flow report: "DevTrafficFlow" with the channel, the
// direction, the number of lanes and one "flowState" element per lane.
class CFLDevTrafficFlowRequest : public CFLTableRequest {
 public:
  static constexpr size_t kLanes = 8;

  CFLDevTrafficFlowRequest();
  // 0, or -1 when the document does not fit the body whole.
  int32_t encode() override;
  // -1 for a body that is no XML or lacks the channel, direction or lane count.
  int32_t decode(const char* bytes, int32_t count) override;

  CFL_DECLARE_FIELDS(CFL_DEV_TRAFFIC_FLOW_FIELDS, CFLDevTrafficFlowRequest)
  TrafficLaneFlow flowState[kLanes];
};
CFL_TABLE_CLASS(CFLDevTrafficFlowResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLCuQueryLotPointsRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCuQueryLotPointsResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CU_TRAFFIC_MESSAGE_FIELDS(F, B, C)              \
  F(C, int16_t, code, 0, "code", CFL_AS_UNSIGNED)           \
  F(C, uint8_t, fromtype, 0, "fromtype", 0)                 \
  F(C, uint8_t, totype, 0, "totype", 0)                     \
  F(C, uint64_t, param1, 0, "param1", CFL_ATOLL)            \
  F(C, uint64_t, param2, 0, "param2", CFL_ATOLL)            \
  F(C, uint32_t, param3, 0, "param3", 0)                    \
  F(C, CFLText<3072>, msg2, {}, "msg2", 0)                  \
  F(C, CFLText<3072>, msg1, {}, "msg1", 0)
CFL_TABLE_CLASS(CFLCUTrafficMessageRequest, CFLTableRequest, CFL_CU_TRAFFIC_MESSAGE_FIELDS)
#define CFL_CU_TRAFFIC_MESSAGE_REPLY_FIELDS(F, B, C) F(C, int16_t, code, 0, "code", 0)
CFL_TABLE_CLASS(CFLCUTrafficMessageResponse, CFLTableResponse, CFL_CU_TRAFFIC_MESSAGE_REPLY_FIELDS)

}  // namespace cfl
