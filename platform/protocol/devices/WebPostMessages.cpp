/*
 * Turns each row of CFL_WEB_POSTS into two file-local body layouts, one for the request and one
 * for the reply, and into the two constructors that hand them to the shape bases with the row's
 * operation number. The pair tables come first because the layouts are built from them. Their
 * entries name members of a shape class, so a row's pair list must belong to its RequestShape. The
 * linked resource pair is outside the list and gets raw layouts instead.
 */
#include "platform/protocol/devices/WebPostMessages.h"

#include <type_traits>

namespace cfl {

namespace {

constexpr std::span<const CFLField> kNoWebPairs{};
// The three coded lists fill the same code member and differ in its key and in pair order: here
// sessionId leads, in the next two domainId does.
const CFLField kOrgCodePairs[] = {
    CFL_FIELD(CFLWebCodedPost, sessionId, "sessionId"),
    CFL_FIELD(CFLWebCodedPost, domainId, "domainId"),
    CFL_FIELD(CFLWebCodedPost, code, "orgCode"),
};
const CFLField kDeviceCodePairs[] = {
    CFL_FIELD(CFLWebCodedPost, domainId, "domainId"),
    CFL_FIELD(CFLWebCodedPost, sessionId, "sessionId"),
    CFL_FIELD(CFLWebCodedPost, code, "deviceCode"),
};
const CFLField kChannelIdPairs[] = {
    CFL_FIELD(CFLWebCodedPost, domainId, "domainId"),
    CFL_FIELD(CFLWebCodedPost, sessionId, "sessionId"),
    CFL_FIELD(CFLWebCodedPost, code, "channelId"),
};
// The user list writes its numbers signed, as its form helper did.
const CFLField kUserListPairs[] = {
    CFL_FIELD(CFLWebUserListPost, domainId, "domainId", CFL_AS_SIGNED),
    CFL_FIELD(CFLWebUserListPost, sessionId, "sessionId", CFL_AS_SIGNED),
    CFL_FIELD(CFLWebUserListPost, userids, "userids"),
};
const CFLField kResultText[] = {CFL_FIELD(CFLWebResultReply, result, "result")};

// The code text is appended whole: one piece buffer holds it with its key.
constexpr uint16_t kCodePiece = 4224;

// A full code has 4095 characters before its NUL; with "&deviceCode=" (12) that makes 4107, within
// the 4224 of a piece.
CFLBodyLayout webPost(const char* path, std::span<const CFLField> pairs) {
  CFLBodyLayout layout = webPostBody(path, pairs, CFL_BODY_REFUSE_CUT);
  layout.encodePiece = kCodePiece;
  layout.decodePiece = kCodePiece;
  return layout;
}

// Only CFLWebResultReply has the result member that kResultText names, so other shapes must get
// the empty span.
constexpr std::span<const CFLField> replyText(bool result) {
  return result ? std::span<const CFLField>(kResultText) : std::span<const CFLField>();
}

}  // namespace

// Pasting the class name into the constant keeps the layouts of different rows apart. The path
// goes to the request alone.
#define CFL_WEB_POST_DEFINE(opcode, Request, Response, RequestShape, ReplyShape, path, pairs)                     \
  namespace {                                                                                                     \
  const CFLBodyLayout k##Request##Body = webPost(path, pairs);                                                    \
  const CFLBodyLayout k##Response##Body = webPostBody("", replyText(std::is_same_v<ReplyShape, CFLWebResultReply>)); \
  }                                                                                                               \
  Request::Request() : RequestShape(opcode, k##Request##Body) {}                                                  \
  Response::Response() : ReplyShape(opcode, k##Response##Body) {}
CFL_WEB_POSTS(CFL_WEB_POST_DEFINE)
#undef CFL_WEB_POST_DEFINE

namespace {
CFLBodyLayout linkedResourceRequestBody() {
  CFLBodyLayout layout = rawBody();
  layout.url = CFLUrlStyle::Standard;
  layout.completeness = CFLCompleteness::WholeBody;
  return layout;
}
const CFLBodyLayout kLinkedResourceRequestBody = linkedResourceRequestBody();
const CFLBodyLayout kLinkedResourceResponseBody = rawBody();
}  // namespace

CFLGetLinkedResourceRequest::CFLGetLinkedResourceRequest() : CFLTableRequest(2013, kLinkedResourceRequestBody) {}
CFLGetLinkedResourceResponse::CFLGetLinkedResourceResponse() : CFLTableResponse(2013, kLinkedResourceResponseBody) {}

}  // namespace cfl
