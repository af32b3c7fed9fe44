#pragma once
// Server management: one server's description, the states of a domain's
// servers, a server restarted, server states reported, and the list of
// servers to redirect to. The replies carry bodies their receivers read with
// parsers of their own. Fields are public; a message is used by one thread at
// a time.
#include <cstdint>
#include <string>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_SERVER_CODE_FIELDS(F, B, C)         \
  F(C, int32_t, serverCode, 0, "serverCode", 0) \
  F(C, int32_t, serverType, 0, "serverType", 0) \
  F(C, std::string, domainID, {}, "domainID", 0)
CFL_TABLE_CLASS(CFLGetServerDescRequest, CFLTableRequest, CFL_SERVER_CODE_FIELDS)
CFL_TABLE_CLASS(CFLGetServerDescResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLRestartServerRequest, CFLTableRequest, CFL_SERVER_CODE_FIELDS)
CFL_TABLE_CLASS(CFLRestartServerResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_SERVERS_STATUS_FIELDS(F, B, C) \
  F(C, int32_t, level, 0, "level", 0)      \
  F(C, std::string, domainID, {}, "domainID", 0)
CFL_TABLE_CLASS(CFLGetServersStatusRequest, CFLTableRequest, CFL_SERVERS_STATUS_FIELDS)
CFL_TABLE_CLASS(CFLGetServersStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLReportServerStatusRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLReportServerStatusResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_TYPE_ONLY_FIELDS(F, B, C) F(C, uint32_t, type, 0, "type", 0)
CFL_TABLE_CLASS(CFLFunGetServerListRequest, CFLTableRequest, CFL_TYPE_ONLY_FIELDS)
CFL_TABLE_CLASS(CFLFunGetServerListResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
