#pragma once
// Device and client registration: a camera, a client of a camera and a
// recording device (DVR) registered with a platform server and removed
// again. No module of the client sends these; the classes exist so that a
// peer's message is made and read through the operation registry, and so that
// any caller may send one.
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h). Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_ADD_CAMERA_FIELDS(F, B, C)                            \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)                  \
  CFL_DEVICE_ACCESS_FIELDS(F, C)                                  \
  F(C, uint32_t, streamtype, 0, "streamtype", 0)                  \
  F(C, uint32_t, prot, 0, "prot", 0)                              \
  F(C, uint32_t, keyframe, 0, "keyframe", 0)                      \
  F(C, CFLText<1024>, url, {}, "url", 0)                          \
  F(C, uint32_t, token, 0, "token", 0)                            \
  F(C, CFLText<128>, regid, {}, "regid", 0)                       \
  F(C, CFLText<64>, multicastIp, {}, "multicastIp", 0)            \
  F(C, uint32_t, multicastPort, 0, "multicastPort", 0)            \
  F(C, CFLText<64>, subMulticastIp, {}, "subMulticastIp", 0)      \
  F(C, uint32_t, subMulticastPort, 0, "subMulticastPort", 0)      \
  F(C, uint32_t, cvrType, 0, "cvrType", 0)                        \
  F(C, CFLText<64>, audioMulticaseIp, {}, "audioMulticaseIp", 0)  \
  F(C, uint32_t, audioMulticasePort, 0, "audioMulticasePort", 0)
CFL_TABLE_CLASS(CFLAddCameraRequest, CFLTableRequest, CFL_ADD_CAMERA_FIELDS)

// Printed in this order; read in another (see the unit).
#define CFL_ADD_CAMERA_REPLY_FIELDS(F, B, C)           \
  F(C, CFLText<1024>, url, {}, "url", 0)               \
  F(C, CFLText<1024>, registerAddr, {}, "registerAddr", 0) \
  F(C, CFLText<128>, md5, {}, "md5", 0)                \
  F(C, uint32_t, cameraSessionId, 0, "cameraSessionId", 0) \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLAddCameraResponse, CFLTableResponse, CFL_ADD_CAMERA_REPLY_FIELDS)

#define CFL_DELETE_CAMERA_FIELDS(F, B, C)                  \
  F(C, uint32_t, cameraSessionId, 0, "cameraSessionId", 0) \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLDeleteCameraRequest, CFLTableRequest, CFL_DELETE_CAMERA_FIELDS)
CFL_TABLE_CLASS(CFLDeleteCameraResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_ADD_CLIENT_FIELDS(F, B, C)                     \
  F(C, uint16_t, clientport, 0, "clientport", 0)           \
  F(C, uint32_t, clienttype, 0, "clienttype", 0)           \
  F(C, uint32_t, prot, 0, "prot", 0)                       \
  F(C, uint32_t, token, 0, "token", 0)                     \
  F(C, uint32_t, cameraSessionId, 0, "cameraSessionId", 0) \
  F(C, CFLText<64>, clientname, {}, "clientname", 0)       \
  F(C, CFLText<64>, clientip, {}, "clientip", 0)           \
  F(C, uint64_t, clientid, 0, "clientid", CFL_ATOLL)       \
  F(C, uint32_t, _trackID, 701, "_trackID", 0)             \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLAddClientRequest, CFLTableRequest, CFL_ADD_CLIENT_FIELDS)

#define CFL_ADD_CLIENT_REPLY_FIELDS(F, B, C)                          \
  F(C, uint32_t, clientSessionId, 0, "clientSessionId", CFL_REQUIRED) \
  F(C, uint32_t, token, 0, "token", 0)
CFL_TABLE_CLASS(CFLAddClientResponse, CFLTableResponse, CFL_ADD_CLIENT_REPLY_FIELDS)

#define CFL_DELETE_CLIENT_FIELDS(F, B, C)                  \
  F(C, uint32_t, clientSessionId, 0, "clientSessionId", 0) \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLDeleteClientRequest, CFLTableRequest, CFL_DELETE_CLIENT_FIELDS)
CFL_TABLE_CLASS(CFLDeleteClientResponse, CFLTableResponse, CFL_NO_FIELDS)

// port and id shadow the request base's target port and the header's id:
// the base's are reached as CFLMessageRequest::port and CFLMessage::id.
#define CFL_ADD_DVR_FIELDS(F, B, C)                           \
  F(C, uint32_t, port, 0, "port", 0)                          \
  F(C, uint32_t, streamtype, 0, "streamtype", 0)              \
  F(C, CFLText<16>, model, {}, "model", 0)                    \
  F(C, CFLText<64>, ip, {}, "ip", 0)                          \
  F(C, CFLText<64>, username, {}, "username", 0)              \
  F(C, CFLText<64>, userpsw, {}, "userpsw", CFL_SECRET)       \
  F(C, CFLText<8>, provider, {}, "provider", 0)               \
  F(C, CFLText<64>, id, {}, "id", 0)                          \
  F(C, uint32_t, devtype, 0, "devtype", 0)                    \
  F(C, uint32_t, proxyPort, 0, "proxyPort", 0)                \
  F(C, CFLText<256>, regid, {}, "regid", 0)                   \
  F(C, CFLText<100>, deviceThrid, {}, "deviceThrid", 0)       \
  F(C, uint32_t, streammode, 0, "streammode", 0)              \
  F(C, uint32_t, channelnum, 0, "channelnum", 0)              \
  F(C, uint32_t, loginType, 0, "loginType", 0)                \
  F(C, CFLText<64>, spareip, {}, "spareip", 0)                \
  F(C, uint32_t, spareport, 0, "spareport", 0)                \
  F(C, uint32_t, ConnType, 0, "ConnType", 0)                  \
  B(C, useless, "useless", 0)                                 \
  F(C, uint32_t, _combineStatus, 0, "_combineStatus", 0)
CFL_TABLE_CLASS(CFLAddDvrRequest, CFLTableRequest, CFL_ADD_DVR_FIELDS)

#define CFL_ADD_DVR_REPLY_FIELDS(F, B, C)                 \
  F(C, uint32_t, session, 0, "session", CFL_REQUIRED)     \
  F(C, uint32_t, proxyPort, 0, "proxyPort", 0)
CFL_TABLE_CLASS(CFLAddDvrResponse, CFLTableResponse, CFL_ADD_DVR_REPLY_FIELDS)

#define CFL_DELETE_DVR_FIELDS(F, B, C) F(C, uint32_t, id, 0, "id", 0)
CFL_TABLE_CLASS(CFLDeleteDvrRequest, CFLTableRequest, CFL_DELETE_DVR_FIELDS)
CFL_TABLE_CLASS(CFLDeleteDvrResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLAddDvrVolumeRequest, CFLTableRequest, CFL_NO_FIELDS)
#define CFL_ADD_DVR_VOLUME_REPLY_FIELDS(F, B, C) F(C, uint32_t, session, 0, "session", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLAddDvrVolumeResponse, CFLTableResponse, CFL_ADD_DVR_VOLUME_REPLY_FIELDS)

}  // namespace cfl
