#pragma once
// Server information: the platform's server addresses by unit (asked for and
// announced as changed), DDNS records pushed as 272 raw bytes, a camera's
// redirection, a pushed notification document, domains listed and their
// status announced, a directory searched, and a video-wall window's error.
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <map>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// Four records of 68 bytes, carried byte for byte (NUL bytes included); this
// client never looks inside them.
class CFLDdnsConfigNotifyRequest : public CFLTableRequest {
 public:
  static constexpr int32_t kRecordBytes = 68;
  static constexpr int32_t kRecordCount = 4;
  static constexpr int32_t kBytes = kRecordBytes * kRecordCount;

  CFLDdnsConfigNotifyRequest();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  uint8_t records[kRecordCount][kRecordBytes] = {};
};
CFL_TABLE_CLASS(CFLDdnsConfigNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_SERVER_TYPE_FIELDS(F, B, C) F(C, uint32_t, Type, 0, "Type", 0)
CFL_TABLE_CLASS(CFLNotifyServerInfoChangeRequest, CFLTableRequest, CFL_SERVER_TYPE_FIELDS)
CFL_TABLE_CLASS(CFLNotifyServerInfoChangeResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLGetServerInfoRequest, CFLTableRequest, CFL_SERVER_TYPE_FIELDS)

// <body><ServerType>..</ServerType><ServerInfo unitID=".."><Address>ip:port
// </Address>...</ServerInfo>...</body>: units and addresses in ascending order.
class CFLGetServerInfoResponse : public CFLTableResponse {
 public:
  // A ServerInfo element without its unitID attribute.
  static constexpr int32_t kMissingUnit = -202;

  CFLGetServerInfoResponse();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  uint32_t ServerType = 0;
  std::map<int32_t, std::map<std::string, int32_t>> ServerInfo;  // unit -> address -> port
};

#define CFL_REDIRECT_FIELDS(F, B, C)                       \
  F(C, CFLText<64>, cameraid, {}, "cameraid", 0)           \
  F(C, CFLText<64>, devip, {}, "devip", 0)                 \
  F(C, uint16_t, devport, 0, "devport", 0)                 \
  F(C, uint32_t, devtype, 0, "devtype", 0)                 \
  F(C, CFLText<64>, username, {}, "username", 0)           \
  F(C, CFLText<64>, userpsw, {}, "userpsw", CFL_SECRET)    \
  F(C, uint32_t, streamtype, 0, "streamtype", 0)           \
  F(C, CFLText<128>, regid, {}, "regid", 0)                \
  F(C, CFLText<64>, ip, {}, "ip", 0)                       \
  F(C, uint16_t, proxyPort, 0, "proxyPort", 0)
CFL_TABLE_CLASS(CFLRedirectRequest, CFLTableRequest, CFL_REDIRECT_FIELDS)
CFL_TABLE_CLASS(CFLRedirectResponse, CFLTableResponse, CFL_NO_FIELDS)

// The body is the sender's (pdu().setBody()); the receiver reads it raw.
CFL_TABLE_CLASS(CFLNotifyRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLCUGetAllDomainInfoRequest, CFLTableRequest, CFL_NO_FIELDS)
// The domain list, as text.
class CFLCUGetAllDomainInfoResponse : public CFLTableResponse {
 public:
  CFLCUGetAllDomainInfoResponse();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;
  char domainList[8192] = {};
};

#define CFL_DOMAIN_STATUS_FIELDS(F, B, C)       \
  F(C, int32_t, _domainID, 0, "_domainID", 0)   \
  F(C, int32_t, _status, 0, "_status", 0)       \
  F(C, CFLText<64>, domainSN, {}, "domainSN", 0)
CFL_TABLE_CLASS(CFLCU_NotifyDomainStatusRequest, CFLTableRequest, CFL_DOMAIN_STATUS_FIELDS)
CFL_TABLE_CLASS(CFLCU_NotifyDomainStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_DIR_SEARCH_FIELDS(F, B, C) F(C, CFLText<64>, szCoding, {}, "szCoding", 0)
CFL_TABLE_CLASS(CFLCU_CMSDirSearchRequest, CFLTableRequest, CFL_DIR_SEARCH_FIELDS)
CFL_TABLE_CLASS(CFLCU_CMSDirSearchResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_VMS_REPORT_ERROR_FIELDS(F, B, C)         \
  F(C, std::string, data, {}, "data", 0)             \
  F(C, std::string, deviceId, {}, "deviceId", 0)     \
  F(C, int32_t, errorCode, 0, "errorCode", 0)        \
  F(C, int32_t, operatorType, 0, "operatorType", 0)  \
  F(C, int32_t, screenId, 0, "screenId", 0)          \
  F(C, int32_t, tvWallId, 0, "tvWallId", 0)          \
  F(C, int32_t, windowId, 0, "windowId", 0)
CFL_TABLE_CLASS(CFLVMSReportErrorRequest, CFLTableRequest, CFL_VMS_REPORT_ERROR_FIELDS)
CFL_TABLE_CLASS(CFLVMSReportErrorResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
