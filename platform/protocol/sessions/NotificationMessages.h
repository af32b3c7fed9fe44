#pragma once
// Notifications: operator actions reported, notifications subscribed to and
// delivered (with binary data), commands passed from one client to another
// (option commands), news and menu tools fetched. Fields are public; a message
// is used by one thread at a time.
#include <cstdint>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"
#include "platform/protocol/sessions/SessionBodies.h"

namespace cfl {

#define CFL_MESSAGE_SUBSCRIBE_FIELDS(F, B, C) \
  F(C, uint32_t, type, 0, "type", 0)          \
  F(C, uint16_t, port, 0, "port", 0)          \
  F(C, CFLText<64>, ip, {}, "ip", 0)          \
  B(C, useless, "useless", 0)
CFL_TABLE_CLASS(CFLMessageSubscribeRequest, CFLTableRequest, CFL_MESSAGE_SUBSCRIBE_FIELDS)
CFL_TABLE_CLASS(CFLMessageSubscribeResponse, CFLTableResponse, CFL_NO_FIELDS)

// "msgtype=..&size=..&data=<size raw bytes>": the data is copied by its
// length, so "&", "=" and NUL bytes arrive intact. The received `size` is a
// length the peer states: decode reads it with the shared peer-length reader
// (the form reader leaves it), and one no body can have refuses the message.
#define CFL_MESSAGE_NOTIFY_FIELDS(F, B, C)   \
  F(C, uint32_t, msgtype, 0, "msgtype", 0)   \
  F(C, uint32_t, size, 0, "size", CFL_WRITE_ONLY)
class CFLMessageNotifyRequest : public CFLTableRequest {
 public:
  static constexpr uint32_t kMaxData = 1024;

  CFLMessageNotifyRequest();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  CFL_DECLARE_FIELDS(CFL_MESSAGE_NOTIFY_FIELDS, CFLMessageNotifyRequest)
  uint8_t data[kMaxData] = {};
};
CFL_TABLE_CLASS(CFLMessageNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_OPERATE_LOG_FIELDS(F, B, C)            \
  F(C, uint32_t, userId, 0, "userId", 0)           \
  F(C, uint32_t, type, 0, "type", 0)               \
  F(C, uint32_t, channelno, 0, "channelno", 0)     \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)   \
  F(C, CFLText<1024>, message, {}, "message", 0)
CFL_TABLE_CLASS(CFLCUOperateLogRequest, CFLTableRequest, CFL_OPERATE_LOG_FIELDS)
CFL_TABLE_CLASS(CFLCUOperateLogResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_OPERATION_REPORT_FIELDS(F, B, C)       \
  F(C, uint32_t, userId, 0, "userId", 0)           \
  F(C, CFLText<64>, username, {}, "username", 0)   \
  F(C, CFLText<64>, ip, {}, "ip", 0)               \
  F(C, uint32_t, logintime, 0, "logintime", 0)     \
  F(C, uint32_t, optime, 0, "optime", 0)           \
  F(C, uint32_t, optype, 0, "optype", 0)           \
  F(C, uint32_t, opvalue, 0, "opvalue", 0)         \
  F(C, CFLText<1024>, message, {}, "message", 0)
CFL_TABLE_CLASS(CFLCUOperationReportRequest, CFLTableRequest, CFL_OPERATION_REPORT_FIELDS)
CFL_TABLE_CLASS(CFLCUOperationReportResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_OPT_NOTIFY_FIELDS(F, B, C)               \
  F(C, std::string, userId, {}, "userId", 0)         \
  F(C, std::string, time, {}, "time", 0)             \
  F(C, std::string, type, {}, "type", 0)             \
  F(C, std::string, channelid, {}, "channelid", 0)   \
  F(C, std::string, ip, {}, "ip", 0)                 \
  F(C, std::string, msg1, {}, "msg1", 0)
CFL_TABLE_CLASS(CFLCUOptNotifyRequest, CFLTableRequest, CFL_OPT_NOTIFY_FIELDS)
CFL_TABLE_CLASS(CFLCUOptNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_USER_RELATION_FIELDS(F, B, C)            \
  F(C, int32_t, _flag, 0, "_flag", 0)                \
  F(C, CFLText<3072>, _userId, {}, "_userId", 0)     \
  F(C, CFLText<512>, _domainId, {}, "_domainId", 0)
CFL_TABLE_CLASS(CFLCU_NotifyRelationRequest, CFLTableRequest, CFL_USER_RELATION_FIELDS)
CFL_TABLE_CLASS(CFLCU_NotifyRelationResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCU_GetUserCameraIdRequest, CFLTableRequest, CFL_USER_RELATION_FIELDS)
CFL_TABLE_CLASS(CFLCU_GetUserCameraIdResponse, CFLTableResponse, CFL_NO_FIELDS)

// One client's command to another: the command's parameters carry `from`,
// `to` and `grade` beside any the sender sets.
class CFLCUToCURequest : public CFLOptionMessage<CFLTableRequest> {
 public:
  CFLCUToCURequest();
  char from[1024] = {};
  char to[1024] = {};
  int32_t grade = 0;

 private:
  void prepareCommand() override;
  void takeCommand() override;
};

class CFLCUToCUResponse : public CFLOptionMessage<CFLTableResponse> {
 public:
  CFLCUToCUResponse();
  char from[1024] = {};
  char to[1024] = {};

 private:
  void prepareCommand() override;
  void takeCommand() override;
};

CFL_TABLE_CLASS(CFLCU_GetMenuToolRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCU_GetMenuToolResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_GET_NEWS_FIELDS(F, B, C)     \
  F(C, int32_t, _type, 0, "_type", 0)    \
  F(C, CFLText<1024>, _new, {}, "_new", 0)
CFL_TABLE_CLASS(CFLCU_GetNewsRequest, CFLTableRequest, CFL_GET_NEWS_FIELDS)
CFL_TABLE_CLASS(CFLCU_GetNewsResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_NOTIFY_NEWS_FIELDS(F, B, C)  \
  F(C, int32_t, _flag, 0, "_flag", 0)    \
  F(C, CFLText<1024>, _newsId, {}, "_newsId", 0)
CFL_TABLE_CLASS(CFLCU_NotifyNewsRequestRequest, CFLTableRequest, CFL_NOTIFY_NEWS_FIELDS)
CFL_TABLE_CLASS(CFLCU_NotifyNewsRequestResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_PHONE_SUBSCRIBE_FIELDS(F, B, C)              \
  F(C, uint32_t, userId, 0, "userId", 0)                 \
  F(C, CFLText<256>, phoneId, {}, "phoneId", 0)          \
  F(C, int32_t, appId, 0, "appId", 0)                    \
  F(C, CFLText<64>, push_type, {}, "push_type", 0)       \
  F(C, int32_t, is_subscribe, 0, "is_subscribe", 0)      \
  F(C, CFLText<32>, language, {}, "language", 0)         \
  F(C, CFLText<32>, timefmt, {}, "timefmt", 0)           \
  F(C, int32_t, dbOper, 0, "dbOper", 0)
CFL_TABLE_CLASS(CFLCUPhoneSubscribeRequest, CFLTableRequest, CFL_PHONE_SUBSCRIBE_FIELDS)
CFL_TABLE_CLASS(CFLCUPhoneSubscribeResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
