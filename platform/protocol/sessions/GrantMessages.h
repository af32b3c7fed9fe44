#pragma once
// Rights and grants: a client connecting to a device-management server, grants
// on a device's channels asked for, given, checked and withdrawn. The
// device-management session sends the connect request; the others are made
// and read through the operation registry.
//
// A grant names its channels with channel maps: one flag per channel number,
// sent as a text of "1" and "0" cut after the last set flag ("0" when none).
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_DELETE_DMS_CLIENT_FIELDS(F, B, C) \
  F(C, uint32_t, session, 0, "session", 0)    \
  F(C, uint32_t, clientid, 0, "clientid", 0)
CFL_TABLE_CLASS(CFLDeleteDMSClientRequest, CFLTableRequest, CFL_DELETE_DMS_CLIENT_FIELDS)
CFL_TABLE_CLASS(CFLDeleteDMSClientResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_ADD_DMS_CLIENT_FIELDS(F, B, C)         \
  F(C, uint32_t, token, 0, "token", 0)             \
  F(C, uint32_t, clientid, 0, "clientid", 0)       \
  F(C, CFLText<64>, clientname, {}, "clientname", 0)
CFL_TABLE_CLASS(CFLAddDMSClientRequest, CFLTableRequest, CFL_ADD_DMS_CLIENT_FIELDS)

// Read in another order than printed (see the unit).
#define CFL_ADD_DMS_CLIENT_REPLY_FIELDS(F, B, C)           \
  F(C, CFLText<1024>, ip, {}, "ip", CFL_REQUIRED)          \
  F(C, uint16_t, port, 0, "port", CFL_REQUIRED)            \
  F(C, CFLText<64>, devip, {}, "devip", CFL_REQUIRED)      \
  F(C, uint16_t, devport, 0, "devport", CFL_REQUIRED)      \
  F(C, uint8_t, prot, 0, "prot", CFL_REQUIRED)             \
  F(C, uint32_t, session, 0, "session", CFL_REQUIRED)      \
  F(C, uint32_t, clientid, 0, "clientid", 0)               \
  F(C, uint32_t, token, 0, "token", 0)                     \
  F(C, CFLText<64>, ip2, {}, "ip2", 0)                     \
  F(C, uint16_t, port2, 0, "port2", 0)                     \
  F(C, CFLText<64>, ip3, {}, "ip3", 0)                     \
  F(C, uint16_t, port3, 0, "port3", 0)                     \
  F(C, CFLText<64>, ip4, {}, "ip4", 0)                     \
  F(C, uint16_t, port4, 0, "port4", 0)
CFL_TABLE_CLASS(CFLAddDMSClientResponse, CFLTableResponse, CFL_ADD_DMS_CLIENT_REPLY_FIELDS)

#define CFL_CANCEL_GRANT_FIELDS(F, B, C)     \
  F(C, uint32_t, session, 0, "session", 0)   \
  F(C, uint32_t, clientid, 0, "clientid", 0) \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)
CFL_TABLE_CLASS(CFLCancelGrantRequest, CFLTableRequest, CFL_CANCEL_GRANT_FIELDS)
CFL_TABLE_CLASS(CFLCancelGrantResponse, CFLTableResponse, CFL_NO_FIELDS)

constexpr int32_t kGrantChannels = 2048;      // video, PTZ and configuration maps
constexpr int32_t kGrantAlarmChannels = 256;  // the alarm map

// The grant requests: the scalar fields as data, the four maps by hand. The
// *Text_ members are the maps' wire texts while a message is encoded or
// decoded.
#define CFL_GRANT_FIELDS(F, B, C)                                 \
  F(C, CFLText<64>, id, {}, "id", 0)                              \
  F(C, uint32_t, reserved, 0, "reserved", 0)                      \
  F(C, uint8_t, diskspace, 0, "diskspace", 0)                     \
  F(C, uint8_t, diskfailed, 0, "diskfailed", 0)                   \
  F(C, uint32_t, clientid, 0, "clientid", 0)                      \
  F(C, uint8_t, level, 0, "level", 0)                             \
  F(C, uint8_t, ptzRight, 0, "ptzRight", 0)                       \
  F(C, std::string, ptzChannelText_, {}, "ptzChannel", 0)         \
  F(C, uint8_t, configRight, 0, "configRight", 0)                 \
  F(C, std::string, configChannelText_, {}, "configChannel", 0)   \
  F(C, uint8_t, alarmRight, 0, "alarmRight", 0)                   \
  F(C, std::string, alarmChannelText_, {}, "alarmChannel", 0)     \
  F(C, uint8_t, statusRight, 0, "statusRight", 0)                 \
  F(C, uint8_t, videoRight, 0, "videoRight", 0)                   \
  F(C, std::string, videoChannelText_, {}, "videoChannel", 0)

class CFLGrantRequestBase : public CFLTableRequest {
 public:
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  uint8_t ptzChannel[kGrantChannels] = {};
  uint8_t configChannel[kGrantChannels] = {};
  uint8_t alarmChannel[kGrantAlarmChannels] = {};
  uint8_t videoChannel[kGrantChannels] = {};
  CFL_DECLARE_FIELDS(CFL_GRANT_FIELDS, CFLGrantRequestBase)

 protected:
  explicit CFLGrantRequestBase(int32_t opcode);
};

class CFLGrantClientRequest : public CFLGrantRequestBase {
 public:
  CFLGrantClientRequest() : CFLGrantRequestBase(61) {}
};

class CFLCUDeviceGrantRequest : public CFLGrantRequestBase {
 public:
  CFLCUDeviceGrantRequest() : CFLGrantRequestBase(67) {}
};

// The wire text of a channel map of `count` flags, and a received text read
// into one (flags past the text's length keep their values).
std::string channelMapText(const uint8_t* flags, int32_t count);
void readChannelMap(const std::string& text, uint8_t* flags, int32_t count);

#define CFL_GRANT_CLIENT_REPLY_FIELDS(F, B, C)          \
  F(C, uint32_t, session, 0, "session", CFL_REQUIRED)   \
  B(C, useless, "useless", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLGrantClientResponse, CFLTableResponse, CFL_GRANT_CLIENT_REPLY_FIELDS)

#define CFL_CONNECT_TO_DMS_FIELDS(F, B, C)             \
  F(C, uint32_t, clientid, 0, "clientid", 0)           \
  F(C, uint32_t, extend, 0, "extend", 0)               \
  F(C, CFLText<64>, clientname, {}, "clientname", 0)   \
  F(C, uint32_t, token, 0, "token", 0)
CFL_TABLE_CLASS(CFLCUConnectToDMSRequest, CFLTableRequest, CFL_CONNECT_TO_DMS_FIELDS)

#define CFL_SESSION_REPLY_FIELDS(F, B, C) F(C, uint32_t, session, 0, "session", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUConnectToDMSResponse, CFLTableResponse, CFL_SESSION_REPLY_FIELDS)

#define CFL_DEVICE_GRANT_REPLY_FIELDS(F, B, C)           \
  F(C, uint32_t, session, 0, "session", CFL_REQUIRED)    \
  F(C, uint16_t, port, 0, "port", CFL_REQUIRED)          \
  F(C, uint32_t, token, 0, "token", CFL_REQUIRED)        \
  F(C, CFLText<1024>, ip, {}, "ip", CFL_REQUIRED)        \
  F(C, CFLText<64>, devip, {}, "devip", CFL_REQUIRED)    \
  F(C, uint32_t, devport, 0, "devport", CFL_REQUIRED)    \
  F(C, CFLText<64>, ip1, {}, "ip1", 0)                   \
  F(C, uint16_t, port1, 0, "port1", 0)                   \
  F(C, CFLText<64>, ip3, {}, "ip3", 0)                   \
  F(C, uint16_t, port3, 0, "port3", 0)                   \
  F(C, CFLText<64>, ip4, {}, "ip4", 0)                   \
  F(C, uint16_t, port4, 0, "port4", 0)
CFL_TABLE_CLASS(CFLCUDeviceGrantResponse, CFLTableResponse, CFL_DEVICE_GRANT_REPLY_FIELDS)

#define CFL_CU_CANCEL_GRANT_FIELDS(F, B, C) F(C, uint32_t, session, 0, "session", 0)
CFL_TABLE_CLASS(CFLCUCancelGrantRequest, CFLTableRequest, CFL_CU_CANCEL_GRANT_FIELDS)
CFL_TABLE_CLASS(CFLCUCancelGrantResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_CHECK_GRANT_FIELDS(F, B, C) \
  F(C, uint32_t, id, 0, "id", 0)        \
  F(C, uint32_t, session, 0, "session", 0)
CFL_TABLE_CLASS(CFLCheckGrantRequest, CFLTableRequest, CFL_CHECK_GRANT_FIELDS)

#define CFL_CHECK_GRANT_REPLY_FIELDS(F, B, C) F(C, uint32_t, right, 0, "right", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCheckGrantResponse, CFLTableResponse, CFL_CHECK_GRANT_REPLY_FIELDS)

}  // namespace cfl
