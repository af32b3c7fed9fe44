#pragma once
// Resources, domains, maps and lookups: a resource fetched by its URL and one
// sent, the alarm servers of the domains and of one domain, the addresses of
// a file, the e-map server (asked for by the central-management client), a
// device's model and the device of a channel. The raw bodies are the
// platform's and pass through untouched.
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h). Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <string>

#include "platform/dsl/DStr.h"
#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

#define CFL_GET_RESOURCE_FIELDS(F, B, C) F(C, std::string, ResURL, {}, "ResURL", 0)
CFL_TABLE_CLASS(CFLGetResourceRequest, CFLTableRequest, CFL_GET_RESOURCE_FIELDS)
CFL_TABLE_CLASS(CFLGetResourceResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLSendResourceRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLSendResourceResponse, CFLTableResponse, CFL_NO_FIELDS)

CFL_TABLE_CLASS(CFLCUGetDomainInfoRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUGetDomainInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

// id shadows the header's id (CFLMessage::id).
#define CFL_GET_DOMAIN_ADS_FIELDS(F, B, C) \
  F(C, uint32_t, id, 0, "id", 0)           \
  F(C, uint32_t, type, 0, "type", 0)
CFL_TABLE_CLASS(CFLCUGetDomainADSByIdRequest, CFLTableRequest, CFL_GET_DOMAIN_ADS_FIELDS)
CFL_TABLE_CLASS(CFLCUGetDomainADSByIdResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_QUERY_FILE_FIELDS(F, B, C) F(C, uint32_t, id, 0, "id", 0)
CFL_TABLE_CLASS(CFLCUQueryFileRequest, CFLTableRequest, CFL_QUERY_FILE_FIELDS)
#define CFL_QUERY_FILE_REPLY_FIELDS(F, B, C)               \
  F(C, CFLText<1024>, lanUrl, {}, "lanUrl", CFL_REQUIRED) \
  F(C, CFLText<1024>, wanUrl, {}, "wanUrl", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLCUQueryFileResponse, CFLTableResponse, CFL_QUERY_FILE_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLCUGetEmapInfoRequest, CFLTableRequest, CFL_NO_FIELDS)
// port shadows nothing on a reply; the server's hosts are "|"-separated
// lists (see isPlainHost before probing them).
#define CFL_GET_EMAP_REPLY_FIELDS(F, B, C)    \
  F(C, CFLText<64>, ip, {}, "ip", 0)          \
  F(C, int32_t, port, 0, "port", 0)           \
  F(C, dsl::DStr, addr, {}, "addr", 0)
CFL_TABLE_CLASS(CFLCUGetEmapInfoResponse, CFLTableResponse, CFL_GET_EMAP_REPLY_FIELDS)

// The request's unit starts as the client's own (7, "OP_CLIENT").
#define CFL_GET_MANUFAC_FIELDS(F, B, C) F(C, CFLText<64>, id, {}, "id", 0)
CFL_TABLE_CLASS(CFLCUGetManuFacByIDRequest, CFLTableRequest, CFL_GET_MANUFAC_FIELDS)
#define CFL_GET_MANUFAC_REPLY_FIELDS(F, B, C) \
  F(C, CFLText<32>, model, {}, "model", 0)    \
  F(C, CFLText<64>, devid, {}, "devid", 0)
CFL_TABLE_CLASS(CFLCUGetManuFacByIDResponse, CFLTableResponse, CFL_GET_MANUFAC_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLCUGetDeviceByChannelIDRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLCUGetDeviceByChannelIDResponse, CFLTableResponse, CFL_NO_FIELDS)

// True for a host a server's list may name for probing: an address or host
// name of letters, digits, ".", "-", "_" and ":" (IPv6), never text that
// could reach another host or a header (CR, LF, "/", "@", blanks).
bool isPlainHost(std::string_view host);

}  // namespace cfl
