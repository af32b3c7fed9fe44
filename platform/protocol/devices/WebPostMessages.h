#pragma once
// The web posts of cascade and PCS management: organisation, device, linked
// device and user-channel changes posted as forms to fixed paths under
// "/admin/" of a platform web server ("http://<host><path>", the host text
// carrying any port), and their replies. Plus "linkedResource", the ordinary
// request to the central management server of the same theme.
//
// Request shapes (the class bases below):
//   CFLWebShortPost, CFLWebLongPost  the caller puts the form body into the
//       PDU (HTTPCommon::setBody); their numbers and text travel nowhere.
//   CFLWebCodedPost  two number pairs and a code pair, in the class's order.
//   CFLWebUserListPost  domainId and sessionId as signed numbers, then userids.
// Reply shapes: CFLWebResultReply keeps the first 15 characters of the body;
// CFLWebPlainReply keeps nothing. Received posts are not parsed.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

class CFLWebShortPost : public CFLTableRequest {
 public:
  uint32_t sessionId = 0;
  uint32_t domainId = 0;

 protected:
  CFLWebShortPost(int32_t opcode, const CFLBodyLayout& layout) : CFLTableRequest(opcode, layout) {}
};

class CFLWebLongPost : public CFLWebShortPost {
 public:
  char code[4096] = {};

 protected:
  using CFLWebShortPost::CFLWebShortPost;
};

// The code text goes out under the class's key (orgCode, deviceCode, channelId).
class CFLWebCodedPost : public CFLTableRequest {
 public:
  uint32_t sessionId = 0;
  uint32_t domainId = 0;
  char code[4096] = {};

 protected:
  CFLWebCodedPost(int32_t opcode, const CFLBodyLayout& layout) : CFLTableRequest(opcode, layout) {}
};

class CFLWebUserListPost : public CFLTableRequest {
 public:
  uint32_t sessionId = 0;
  uint32_t domainId = 0;
  char userids[1024] = {};

 protected:
  CFLWebUserListPost(int32_t opcode, const CFLBodyLayout& layout) : CFLTableRequest(opcode, layout) {}
};

class CFLWebResultReply : public CFLTableResponse {
 public:
  char result[16] = {};  // the first 15 characters of the reply body

 protected:
  CFLWebResultReply(int32_t opcode, const CFLBodyLayout& layout) : CFLTableResponse(opcode, layout) {}
};

class CFLWebPlainReply : public CFLTableResponse {
 protected:
  CFLWebPlainReply(int32_t opcode, const CFLBodyLayout& layout) : CFLTableResponse(opcode, layout) {}
};

// The posts: X(opcode, Request, Response, RequestShape, ReplyShape, path, pairs)
// with pairs one of the coded or user-list pair lists, or kNoWebPairs.
#define CFL_WEB_POSTS(X)                                                                                         \
  X(360, CFLWebAddALLOrganizationRequest, CFLWebAddALLOrganizationResponse, CFLWebShortPost, CFLWebResultReply, \
    "/admin/cascade_addAllOrg.action", kNoWebPairs)                                                              \
  X(361, CFLWebAddOrganizationRequest, CFLWebAddOrganizationResponse, CFLWebShortPost, CFLWebResultReply,       \
    "/admin/cascade_addOrg.action", kNoWebPairs)                                                                 \
  X(362, CFLWebAddAllDeviceRequest, CFLWebAddAllDeviceResponse, CFLWebShortPost, CFLWebResultReply,             \
    "/admin/cascade_addAllDev.action", kNoWebPairs)                                                              \
  X(363, CFLWebAddDeviceRequest, CFLWebAddDeviceResponse, CFLWebLongPost, CFLWebResultReply,                    \
    "/admin/cascade_addDev.action", kNoWebPairs)                                                                 \
  X(364, CFLWebModifyOrganizationRequest, CFLWebModifyOrganizationResponse, CFLWebShortPost, CFLWebResultReply, \
    "/admin/cascade_modifyOrg.action", kNoWebPairs)                                                              \
  X(365, CFLWebDeleteOrganizationRequest, CFLWebDeleteOrganizationResponse, CFLWebCodedPost, CFLWebResultReply, \
    "/admin/cascade_deleteOrg.action", kOrgCodePairs)                                                            \
  X(366, CFLWebModifyDeviceRequest, CFLWebModifyDeviceResponse, CFLWebLongPost, CFLWebResultReply,              \
    "/admin/cascade_modifyDev.action", kNoWebPairs)                                                              \
  X(367, CFLWebDeleteDeviceRequest, CFLWebDeleteDeviceResponse, CFLWebCodedPost, CFLWebResultReply,             \
    "/admin/cascade_deleteDev.action", kDeviceCodePairs)                                                         \
  X(368, CFLWebChangeChnOwerRequest, CFLWebChangeChnOwerResponse, CFLWebCodedPost, CFLWebResultReply,           \
    "/admin/cascade_changeChnOwer.action", kChannelIdPairs)                                                      \
  X(377, CFLWebCfgNvrChannelRequest, CFLWebCfgNvrChannelResponse, CFLWebShortPost, CFLWebResultReply,           \
    "/admin/nvrrelation_updateNvrRelationStat.action", kNoWebPairs)                                              \
  X(2016, CFLWebLinkedResourceRequest, CFLWebLinkedResourceResponse, CFLWebShortPost, CFLWebPlainReply,         \
    "/admin/cascade_linkedResource.action", kNoWebPairs)                                                         \
  X(2017, CFLWebAddAllLinkedDeviceRequest, CFLWebAddAllLinkedDeviceResponse, CFLWebShortPost,                   \
    CFLWebResultReply, "/admin/cascade_addAllLinkedDev.action", kNoWebPairs)                                     \
  X(2018, CFLWebAddLinkedDeviceRequest, CFLWebAddLinkedDeviceResponse, CFLWebLongPost, CFLWebResultReply,       \
    "/admin/cascade_addLinkedDev.action", kNoWebPairs)                                                           \
  X(2019, CFLWebModifyLinkedDeviceRequest, CFLWebModifyLinkedDeviceResponse, CFLWebLongPost, CFLWebResultReply, \
    "/admin/cascade_modifyLinkedDev.action", kNoWebPairs)                                                        \
  X(2020, CFLWebDeleteLinkedDeviceRequest, CFLWebDeleteLinkedDeviceResponse, CFLWebLongPost, CFLWebResultReply, \
    "/admin/cascade_deleteLinkedDev.action", kNoWebPairs)                                                        \
  X(2061, CFLWeb_AddAllUserChnRequest, CFLWeb_AddAllUserChnResponse, CFLWebShortPost, CFLWebPlainReply,         \
    "/admin/userchncascade_addAllUserChn.action", kNoWebPairs)                                                   \
  X(2062, CFLWeb_AddUserChnRequest, CFLWeb_AddUserChnResponse, CFLWebShortPost, CFLWebPlainReply,               \
    "/admin/userchncascade_addUserChn.action", kNoWebPairs)                                                      \
  X(2063, CFLWeb_ModifyUserChnRequest, CFLWeb_ModifyUserChnResponse, CFLWebShortPost, CFLWebPlainReply,         \
    "/admin/userchncascade_modifyUserChn.action", kNoWebPairs)                                                   \
  X(2064, CFLWeb_DeleteUserChnRequest, CFLWeb_DeleteUserChnResponse, CFLWebUserListPost, CFLWebPlainReply,      \
    "/admin/userchncascade_deleteUserChn.action", kUserListPairs)                                                \
  X(2229, CFLWebPcsAddOrganizationRequest, CFLWebPcsAddOrganizationResponse, CFLWebShortPost, CFLWebResultReply, \
    "/admin/access_addOrg.action", kNoWebPairs)                                                                  \
  X(2230, CFLWebPcsAddALLOrganizationRequest, CFLWebPcsAddALLOrganizationResponse, CFLWebShortPost,             \
    CFLWebResultReply, "/admin/access_addAllOrg.action", kNoWebPairs)                                            \
  X(2231, CFLWebPcsModifyOrganizationRequest, CFLWebPcsModifyOrganizationResponse, CFLWebShortPost,             \
    CFLWebResultReply, "/admin/access_modifyOrg.action", kNoWebPairs)                                            \
  X(2232, CFLWebPcsDeleteOrganizationRequest, CFLWebPcsDeleteOrganizationResponse, CFLWebCodedPost,             \
    CFLWebResultReply, "/admin/access_deleteOrg.action", kOrgCodePairs)                                          \
  X(2233, CFLWebPcsAddDeviceRequest, CFLWebPcsAddDeviceResponse, CFLWebLongPost, CFLWebResultReply,             \
    "/admin/access_addDev.action", kNoWebPairs)                                                                  \
  X(2234, CFLWebPcsModifyDeviceRequest, CFLWebPcsModifyDeviceResponse, CFLWebLongPost, CFLWebResultReply,       \
    "/admin/access_modifyDev.action", kNoWebPairs)                                                               \
  X(2235, CFLWebPcsDeleteDeviceRequest, CFLWebPcsDeleteDeviceResponse, CFLWebCodedPost, CFLWebResultReply,      \
    "/admin/access_deleteDev.action", kDeviceCodePairs)

#define CFL_WEB_POST_DECLARE(opcode, Request, Response, RequestShape, ReplyShape, path, pairs) \
  class Request : public RequestShape {                                                        \
   public:                                                                                     \
    Request();                                                                                 \
  };                                                                                           \
  class Response : public ReplyShape {                                                         \
   public:                                                                                     \
    Response();                                                                                \
  };
CFL_WEB_POSTS(CFL_WEB_POST_DECLARE)
#undef CFL_WEB_POST_DECLARE

// "linkedResource": a CFL request without a body of its own (the sender's
// data, if any, goes through the session's send-with-body call) and its raw
// reply, read by the receiver.
class CFLGetLinkedResourceRequest : public CFLTableRequest {
 public:
  CFLGetLinkedResourceRequest();
};
class CFLGetLinkedResourceResponse : public CFLTableResponse {
 public:
  CFLGetLinkedResourceResponse();
};

}  // namespace cfl
