/*
 * Sets the message number and body layout for steering, cruise routes, the PTZ lock, positioning,
 * tracking and preset points, and holds no logic beyond one layout helper. Requests are checked
 * forms built from the header's field lists, while replies range from empty bodies to a form,
 * element XML or a raw body. Where both sides are defined here they share a number, such as 76 for
 * loading a route.
 */
#include "platform/protocol/recording/PtzExtraMessages.h"

namespace cfl {

namespace {
// The route reply goes without a Content-Type header.
constexpr CFLBodyLayout cruiseReply(std::span<const CFLField> fields) {
  // Both sizes are 7296, which is 128 above the 7168 of the xml field, and the save request passes
  // the same pair. If the route field grows, revisit both places.
  CFLBodyLayout layout = formBody(fields, 7296, 7296);
  // Has to follow formBody, since it replaces the content type in the layout that call returned.
  layout.contentType = HTTP_CONTENT_NONE;
  return layout;
}
}  // namespace

// A constructor that names a field table needs its CFL_TABLE_FIELDS line above it. CFLPtzResponse
// has none because it is declared with CFL_NO_FIELDS.
CFL_TABLE_FIELDS(CFLPtzRequest, CFL_PTZ_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLPtzRequest, CFLTableRequest, 70, checkedForm(kCFLPtzRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLPtzResponse, CFLTableResponse, 70, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCULoadCruiseRequest, CFL_LOAD_CRUISE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCULoadCruiseRequest, CFLTableRequest, 76, checkedForm(kCFLCULoadCruiseRequestFields, 256, 512))
CFL_TABLE_FIELDS(CFLCULoadCruiseResponse, CFL_LOAD_CRUISE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCULoadCruiseResponse, CFLTableResponse, 76, cruiseReply(kCFLCULoadCruiseResponseFields))

CFL_TABLE_FIELDS(CFLCUSaveCruiseRequest, CFL_SAVE_CRUISE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveCruiseRequest, CFLTableRequest, 77,
                      checkedForm(kCFLCUSaveCruiseRequestFields, 7296, 7296))
CFL_TABLE_CONSTRUCTOR(CFLCUSaveCruiseResponse, CFLTableResponse, 77, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLPointRequest, CFL_POINT_OPERATION_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLPointRequest, CFLTableRequest, 79, checkedForm(kCFLPointRequestFields, 192, 192))

CFL_TABLE_FIELDS(CFLCUSitRequest, CFL_SIT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSitRequest, CFLTableRequest, 94, checkedForm(kCFLCUSitRequestFields, 384, 512))
CFL_TABLE_FIELDS(CFLCUSitResponse, CFL_SIT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSitResponse, CFLTableResponse, 94, elementXmlBody(kCFLCUSitResponseFields))

CFL_TABLE_FIELDS(CFLCUPtzArrangeRequest, CFL_PTZ_ARRANGE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUPtzArrangeRequest, CFLTableRequest, 106,
                      checkedForm(kCFLCUPtzArrangeRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUPtzArrangeResponse, CFLTableResponse, 106, rawBody())

CFL_TABLE_FIELDS(CFLCUPtzNotifyRequest, CFL_PTZ_NOTIFY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUPtzNotifyRequest, CFLTableRequest, 107, checkedForm(kCFLCUPtzNotifyRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUPtzNotifyResponse, CFLTableResponse, 107, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUConIntelliTraclerRequest, CFL_TRACKER_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUConIntelliTraclerRequest, CFLTableRequest, 176,
                      checkedForm(kCFLCUConIntelliTraclerRequestFields, 4224, 4224))
CFL_TABLE_CONSTRUCTOR(CFLCUConIntelliTraclerResponse, CFLTableResponse, 176, kEmptyReplyUselessRequired)

}  // namespace cfl
