#pragma once
// Storage servers: the MDS configuration of devices and its notice, an MDS
// account, the ESS information and its notice, and the iSCSI store plan and
// its notice. The configurations and plans travel as the senders' raw XML
// bodies; the classes fix only how they travel.
//
// Each class is its field list on a table base (platform/protocol/framework/
// CFL_Table.h). Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// The queries carry the empty reply document as their body, without a URL.
CFL_TABLE_CLASS(CFLGetDevMdsCfgRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLGetDevMdsCfgResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLDevDMSCFGNotifyRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLDevDMSCFGNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLGetEssInfoRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLGetEssInfoResponse, CFLTableResponse, CFL_NO_FIELDS)

// operation and id shadow the header's (CFLMessage::operation, ::id), port
// the request base's target port (CFLMessageRequest::port).
#define CFL_ESS_INFO_NOTIFY_FIELDS(F, B, C)                  \
  F(C, uint32_t, operation, 0, "operation", 0)               \
  F(C, uint32_t, id, 0, "id", 0)                             \
  F(C, CFLText<64>, ip, {}, "ip", 0)                         \
  F(C, uint32_t, port, 0, "port", 0)                         \
  F(C, CFLText<64>, username, {}, "username", 0)             \
  F(C, CFLText<64>, password, {}, "password", CFL_SECRET)
CFL_TABLE_CLASS(CFLEssInfoNotifyRequest, CFLTableRequest, CFL_ESS_INFO_NOTIFY_FIELDS)
CFL_TABLE_CLASS(CFLEssInfoNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

#define CFL_GET_MDS_INFO_FIELDS(F, B, C) F(C, uint32_t, id, 0, "id", 0)
CFL_TABLE_CLASS(CFLGetMdsInfoRequest, CFLTableRequest, CFL_GET_MDS_INFO_FIELDS)
#define CFL_GET_MDS_INFO_REPLY_FIELDS(F, B, C)                \
  F(C, CFLText<128>, clientname, {}, "clientname", 0)         \
  F(C, CFLText<64>, password, {}, "password", CFL_SECRET)     \
  B(C, useless, "useless", CFL_REQUIRED)
CFL_TABLE_CLASS(CFLGetMdsInfoResponse, CFLTableResponse, CFL_GET_MDS_INFO_REPLY_FIELDS)

CFL_TABLE_CLASS(CFLGetIscsiStorePlanRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLGetIscsiStorePlanResponse, CFLTableResponse, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLIscsiStorePlanNotifyRequest, CFLTableRequest, CFL_NO_FIELDS)
CFL_TABLE_CLASS(CFLIscsiStorePlanNotifyResponse, CFLTableResponse, CFL_NO_FIELDS)

}  // namespace cfl
