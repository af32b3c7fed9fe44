/*
 * Binds the stream messages to their opcodes and body layouts. Only 353 has fields, sent as a form
 * and answered as XML elements; 345, 346 and 354 pair a raw body in one direction with the empty
 * reply document in the other.
 */
#include "platform/protocol/recording/StreamMessages.h"

namespace cfl {

namespace {
// Used only for the 345 reply: a raw body with nothing but the content type changed.
constexpr CFLBodyLayout xmlTypedRaw() {
  CFLBodyLayout layout = rawBody();
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}
// Used only by the 346 notice. The 354 notice takes rawBody() without these two flags, so a change
// here does not reach it.
constexpr CFLBodyLayout kNotifyBody = rawBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM);
}  // namespace

// The request's body is the empty reply document, sent without a URL.
CFL_TABLE_CONSTRUCTOR(CFLGetDevStreamInfoRequest, CFLTableRequest, 345, kEmptyReplyUselessRequired)
CFL_TABLE_CONSTRUCTOR(CFLGetDevStreamInfoResponse, CFLTableResponse, 345, xmlTypedRaw())
CFL_TABLE_CONSTRUCTOR(CFLDevStreamInfoNotifyRequest, CFLTableRequest, 346, kNotifyBody)
CFL_TABLE_CONSTRUCTOR(CFLDevStreamInfoNotifyResponse, CFLTableResponse, 346, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGetDeviceStreamTypeRequest, CFL_GET_DEVICE_STREAM_TYPE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDeviceStreamTypeRequest, CFLTableRequest, 353,
                      checkedForm(kCFLCUGetDeviceStreamTypeRequestFields, 128, 128))
CFL_TABLE_FIELDS(CFLCUGetDeviceStreamTypeResponse, CFL_GET_DEVICE_STREAM_TYPE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDeviceStreamTypeResponse, CFLTableResponse, 353,
                      elementXmlBody(kCFLCUGetDeviceStreamTypeResponseFields))

CFL_TABLE_CONSTRUCTOR(CFLNotifyDevFrameTypeRequest, CFLTableRequest, 354, rawBody())
CFL_TABLE_CONSTRUCTOR(CFLotifyDevFrameTypeResponse, CFLTableResponse, 354, kEmptyReplyUselessRequired)

}  // namespace cfl
