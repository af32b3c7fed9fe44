/*
 * Sets up the user-account messages, from password changes and group lists to authority and pushed
 * messages, each with its operation number and body layout. The group list alone is coded by hand
 * here: encode() builds XML from count and groupid, and decode() fills them again. The authority
 * reply takes its encoding from CFLOptionMessage, which keeps the body's content in an option
 * command.
 */
#include "platform/protocol/sessions/UserMessages.h"

#include <cstdlib>

#include "platform/protocol/framework/CFL_Refusal.h"
#include "platform/protocol/framework/PugiText.h"

namespace cfl {

namespace {
// Raw bodies: short ones under 8,192 bytes are waited for (-2).
const CFLBodyLayout kRawBody = rawBody();
const CFLBodyLayout kGroupListBody = withContentType(rawBody(), HTTP_CONTENT_TEXT_XML);
// WholeBody replaces the 8,192-byte rule, so a short authority document is not held back.
const CFLBodyLayout kAuthorityBody = withContentType(withCheck(rawBody(), CFLCompleteness::WholeBody), HTTP_CONTENT_TEXT_XML);
}  // namespace

CFL_TABLE_FIELDS(CFLCUChangePasswordRequest, CFL_CHANGE_PASSWORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUChangePasswordRequest, CFLTableRequest, 46,
                      checkedForm(kCFLCUChangePasswordRequestFields, 1024, 1024))
CFL_TABLE_CONSTRUCTOR(CFLCUChangePasswordResponse, CFLTableResponse, 46, kEmptyReplyUselessOptional)

CFL_TABLE_FIELDS(CFLCUGetUsergroupRequest, CFL_ID_ONLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetUsergroupRequest, CFLTableRequest, 48, checkedForm(kCFLCUGetUsergroupRequestFields, 128, 128))

CFLCUGetUsergroupResponse::CFLCUGetUsergroupResponse() : CFLTableResponse(48, kGroupListBody) {}

int32_t CFLCUGetUsergroupResponse::encode() {
  pugi::xml_document doc;
  prependXmlDeclaration(doc);
  pugi::xml_node groups = doc.append_child("body").append_child("groups");
  // count is a public field and may exceed the array, so it is capped for the loop; the field
  // itself is left unchanged.
  const uint32_t n = count < kMaxGroups ? count : kMaxGroups;
  for (uint32_t i = 0; i < n; ++i) groups.append_child("groupid").text().set(groupid[i]);
  // The document has to be in the body before the base encodes, as the raw layout has no fields to
  // write it from.
  if (printDocumentIntoBody(*this, doc) < 0) return -1;
  return CFLTableResponse::encode();
}

int32_t CFLCUGetUsergroupResponse::decode(const char* bytes, int32_t byteCount) {
  int32_t r = CFLTableResponse::decode(bytes, byteCount);
  // On a result of 0 or below, such as -2 for a body still awaited, count and groupid keep their
  // earlier values.
  if (r <= 0) return r;
  count = 0;
  const HTTPCommon& p = pdu();
  pugi::xml_document doc;
  if (!parsePugiDocument(doc, reinterpret_cast<const char*>(p.getBody()), static_cast<size_t>(p.getBodyLength()))) {
    // A refusal need not carry a group list, so the base's result stands and count stays 0.
    if (isRefusal(*this)) return r;
    reportDecodeError("Error in %s: %s\n", "", "the group list is not XML");
    return -1;
  }
  pugi::xml_node body = doc.child("body");
  if (!body) return refusedOr(*this, r, -1);
  // A missing groups element gives an empty pugixml node and so no entries, which is not an error.
  // Entries beyond kMaxGroups are ignored.
  for (pugi::xml_node g = body.child("groups").child("groupid"); g && count < kMaxGroups;
       g = g.next_sibling("groupid")) {
    // strtoul gives 0 for text that does not start with a number, so such an entry still counts,
    // as group 0.
    groupid[count++] = static_cast<uint32_t>(std::strtoul(g.text().get(), nullptr, 10));
  }
  return r;
}

CFL_TABLE_FIELDS(CFLCUUserStatRequest, CFL_USER_STAT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUUserStatRequest, CFLTableRequest, 2047, checkedForm(kCFLCUUserStatRequestFields, 4224, 4224))
CFL_TABLE_CONSTRUCTOR(CFLCUUserStatResponse, CFLTableResponse, 2047, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGetUserInfoRequest, CFL_GET_USER_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetUserInfoRequest, CFLTableRequest, 2091,
                      checkedForm(kCFLCUGetUserInfoRequestFields, 1024, 1024))
CFL_TABLE_FIELDS(CFLCUGetUserInfoResponse, CFL_GET_USER_INFO_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetUserInfoResponse, CFLTableResponse, 2091, elementXmlBody(kCFLCUGetUserInfoResponseFields))

CFL_TABLE_FIELDS(CFLCUGetAuthorityRequest, CFL_GET_AUTHORITY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetAuthorityRequest, CFLTableRequest, 2120,
                      checkedForm(kCFLCUGetAuthorityRequestFields, 256, 256))
CFLCUGetAuthorityResponse::CFLCUGetAuthorityResponse() : CFLOptionMessage(2120, kAuthorityBody) {}

CFLCUNotifyMessageRequest::CFLCUNotifyMessageRequest() : CFLTableRequest(2121, kRawBody) {}
CFLCUNotifyMessageResponse::CFLCUNotifyMessageResponse() : CFLTableResponse(2121, kRawBody) {}

CFL_TABLE_FIELDS(CFLCUUserPwdUpdateRequest, CFL_USER_PWD_UPDATE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUUserPwdUpdateRequest, CFLTableRequest, 2195, keyValueBody(kCFLCUUserPwdUpdateRequestFields))
CFLCUUserPwdUpdateResponse::CFLCUUserPwdUpdateResponse() : CFLTableResponse(2195, kRawBody) {}

}  // namespace cfl
