/*
 * Gives each lens, PTZ configuration and channel status message its number and body layout, the
 * two things its table base is constructed with. Where the header has a field list, it becomes a
 * table that a layout builder wraps as a checked form, key/value pairs or element XML; messages
 * without one use a raw body. A request and its reply carry the same number, such as 2198 for both
 * sides of a fetch. Only storing a configuration needs code of its own, which renders the members
 * as XML.
 */
#include "platform/protocol/recording/PtzConfigMessages.h"

#include <string>

#include <pugixml.hpp>

#include "platform/protocol/framework/PugiText.h"

namespace cfl {

namespace {
// Shared by smallRaw and two key/value requests; the SCS status pair keeps the check that
// keyValueBody gives it.
constexpr CFLCompleteness kSmallBody = CFLCompleteness::ShortBodyMalformed;
// Used by the focus control reply alone, whose encode returns 0 without looking at any layout, so
// this check serves the receiving side.
constexpr CFLBodyLayout kPtzWholeRawReply = withCheck(rawBody(), CFLCompleteness::WholeBody);

// A raw body with a content type and the short-body check reporting -1.
constexpr CFLBodyLayout smallRaw(int8_t contentType, uint32_t options = 0) {
  // A local copy: the content type set next changes this layout only, and the raw body's other
  // settings stay.
  CFLBodyLayout layout = withCheck(rawBody(options), kSmallBody);
  layout.contentType = contentType;
  return layout;
}
// Serves both the configuration fetch reply and the store reply, so a change here reaches two
// messages.
constexpr CFLBodyLayout kOctetReply = smallRaw(HTTP_CONTENT_OCTET_STREAM);
constexpr CFLBodyLayout kXmlReply = smallRaw(HTTP_CONTENT_TEXT_XML);
// The configuration document: the URL and text/xml around the built body.
constexpr CFLBodyLayout kSetPtzCfgRequest = smallRaw(HTTP_CONTENT_TEXT_XML, CFL_BODY_URL_STEP);
}  // namespace

// The constructor names kCFLCUGetFocuseControlValueRequestFields, so the table line has to stay
// ahead of it; the pairs below keep the same order.
CFL_TABLE_FIELDS(CFLCUGetFocuseControlValueRequest, CFL_GET_FOCUS_VALUE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetFocuseControlValueRequest, CFLTableRequest, 2162,
                      checkedForm(kCFLCUGetFocuseControlValueRequestFields, 128, 128, CFL_BODY_TRAILING_AMP))
CFL_TABLE_FIELDS(CFLCUGetFocuseControlValueResponse, CFL_GET_FOCUS_VALUE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetFocuseControlValueResponse, CFLTableResponse, 2162,
                      elementXmlBody(kCFLCUGetFocuseControlValueResponseFields))

CFL_TABLE_FIELDS(CFLCUFocuseControlRequest, CFL_FOCUS_CONTROL_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUFocuseControlRequest, CFLTableRequest, 2164,
                      checkedForm(kCFLCUFocuseControlRequestFields, 128, 128, CFL_BODY_TRAILING_AMP))
CFLCUFocuseControlResponse::CFLCUFocuseControlResponse() : CFLTableResponse(2164, kPtzWholeRawReply) {}

CFL_TABLE_FIELDS(CFLCUGetPtzCfgRequset, CFL_GET_PTZ_CFG_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetPtzCfgRequset, CFLTableRequest, 2198,
                      withCheck(keyValueBody(kCFLCUGetPtzCfgRequsetFields), kSmallBody))
CFLCUGetPtzCfgResponse::CFLCUGetPtzCfgResponse() : CFLTableResponse(2198, kOctetReply) {}

CFLCUSetPtzCfgRequest::CFLCUSetPtzCfgRequest() : CFLTableRequest(2199, kSetPtzCfgRequest) {}

// Takes the members as they are now: set them first, and call again after a change, or builtBody
// keeps the old values.
int32_t CFLCUSetPtzCfgRequest::buildBody() {
  pugi::xml_document doc;
  prependXmlDeclaration(doc);
  pugi::xml_node info = doc.append_child("PtzCfgInfo");
  info.append_child("devCode").text().set(devCode.c_str());
  info.append_child("channelNo").text().set(channelNo);
  // Set as text, so a configuration that is itself XML becomes one escaped string, not child
  // elements. c_str() ends the value at the first NUL byte.
  info.append_child("cfg").text().set(cfg.c_str());
  // Assigned, not appended: a second call replaces the earlier document.
  builtBody = printPugiDocument(doc);
  return 0;
}

// No table line here, as the header declares this class with CFL_NO_FIELDS.
CFL_TABLE_CONSTRUCTOR(CFLCUSetPtzCfgResponse, CFLTableResponse, 2199, kOctetReply)

CFL_TABLE_FIELDS(CFLCUGetSCSChnStateRequest, CFL_GET_SCS_CHN_STATE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetSCSChnStateRequest, CFLTableRequest, 2202,
                      keyValueBody(kCFLCUGetSCSChnStateRequestFields))
CFL_TABLE_FIELDS(CFLCUGetSCSChnStateResponse, CFL_GET_SCS_CHN_STATE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetSCSChnStateResponse, CFLTableResponse, 2202,
                      keyValueBody(kCFLCUGetSCSChnStateResponseFields))

CFL_TABLE_FIELDS(CFLCUGetDynRelChnRequest, CFL_GET_DYN_REL_CHN_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDynRelChnRequest, CFLTableRequest, 2214,
                      withCheck(keyValueBody(kCFLCUGetDynRelChnRequestFields), kSmallBody))
CFL_TABLE_CONSTRUCTOR(CFLCUGetDynRelChnResponse, CFLTableResponse, 2214, kXmlReply)

}  // namespace cfl
