/*
 * Maps the stream request, its reply and the stop pair between public fields and wire bodies. Each
 * table ties fields to their wire keys, each layout built here wraps one or two tables as a form
 * or an XML body, and the constructors pass a layout with the operation number (45 or 50) to the
 * base class. Only the stream request picks its layout again when it is encoded.
 */
#include "platform/protocol/live/VideoMessages.h"

namespace cfl {

namespace {

using Video = CFLCUVideoRequest;
// Reading knows "msg1"; writing uses it only when it is not empty.
const CFLField kVideoFields[] = {
    CFL_FIELD(Video, cameraid, "cameraid"),
    CFL_FIELD(Video, type, "type"),
    CFL_FIELD(Video, mobile, "mobile"),
    CFL_FIELD(Video, planId, "planId"),
    CFL_FIELD(Video, _trackID, "_trackID"),
    CFL_FIELD(Video, streamtype, "streamtype"),
    CFL_FIELD(Video, msg1, "msg1"),
};
const CFLBodyLayout kVideoBody = formBody(kVideoFields, 192, 128);
// Takes the first six entries, which leaves out msg1 only because it stands last; a field added
// after it or a changed order would alter what is dropped.
const CFLBodyLayout kVideoBodyWithoutMsg1 =
    formBody(std::span<const CFLField>(kVideoFields).first(6), 192, 128);

using Reply = CFLCUVideoResponse;
const CFLField kVideoReplyWriteFields[] = {
    CFL_FIELD(Reply, ip, "ip"),
    CFL_FIELD(Reply, port, "port"),
    CFL_FIELD(Reply, rate, "rate"),
    CFL_FIELD(Reply, type, "type"),
    CFL_FIELD(Reply, stum, "stum"),
    CFL_FIELD(Reply, protocol, "protocol"),
    CFL_FIELD(Reply, stumport, "stumport"),
    CFL_FIELD(Reply, session, "session"),
    CFL_FIELD(Reply, token, "token"),
    CFL_FIELD(Reply, url, "url"),
    CFL_FIELD(Reply, model, "model"),
    CFL_FIELD(Reply, manufacturer, "manufacturer"),
    CFL_FIELD(Reply, username, "username"),
    CFL_FIELD(Reply, password, "password"),
    CFL_FIELD(Reply, trackID, "trackID"),
    CFL_FIELD(Reply, isFromDeviceGetStream, "isFromDeviceGetStream"),
};
// Reading follows this order, not the document's, and stops at the first required element that is
// missing: without ip, token is already set while url stays empty. The last two entries may be
// absent and then keep their old values.
const CFLField kVideoReplyReadFields[] = {
    CFL_FIELD(Reply, port, "port", CFL_REQUIRED),
    CFL_FIELD(Reply, type, "type", CFL_REQUIRED),
    CFL_FIELD(Reply, rate, "rate", CFL_REQUIRED),
    CFL_FIELD(Reply, stum, "stum", CFL_REQUIRED),
    CFL_FIELD(Reply, protocol, "protocol", CFL_REQUIRED),
    CFL_FIELD(Reply, stumport, "stumport", CFL_REQUIRED),
    CFL_FIELD(Reply, session, "session", CFL_REQUIRED),
    CFL_FIELD(Reply, token, "token", CFL_REQUIRED),
    CFL_FIELD(Reply, ip, "ip", CFL_REQUIRED),
    CFL_FIELD(Reply, url, "url", CFL_REQUIRED),
    CFL_FIELD(Reply, model, "model", CFL_REQUIRED),
    CFL_FIELD(Reply, manufacturer, "manufacturer", CFL_REQUIRED),
    CFL_FIELD(Reply, username, "username", CFL_REQUIRED),
    CFL_FIELD(Reply, password, "password", CFL_REQUIRED),
    CFL_FIELD(Reply, trackID, "trackID"),
    CFL_FIELD(Reply, isFromDeviceGetStream, "isFromDeviceGetStream"),
};
const CFLBodyLayout kVideoReplyBody = elementXmlBody(kVideoReplyWriteFields, kVideoReplyReadFields);

const CFLField kStopVideoFields[] = {
    CFL_FIELD(CFLCUStopVideoRequest, planId, "planId"),
    CFL_FIELD(CFLCUStopVideoRequest, session, "session"),
};
const CFLBodyLayout kStopVideoBody = formBody(kStopVideoFields, 128, 128);

}  // namespace

CFLCUVideoRequest::CFLCUVideoRequest() : CFLLiveRequest(45, kVideoBody) {}

// The first character decides: an empty msg1 leaves its key out of the form altogether.
int32_t CFLCUVideoRequest::encode() {
  return encodeLiveBody(*this, msg1[0] != '\0' ? kVideoBody : kVideoBodyWithoutMsg1);
}

CFLCUVideoResponse::CFLCUVideoResponse() : CFLLiveResponse(45, kVideoReplyBody) {}
CFLCUStopVideoRequest::CFLCUStopVideoRequest() : CFLLiveRequest(50, kStopVideoBody) {}
// A stop reply also decodes when its body root holds no useless element.
CFLCUStopVideoResponse::CFLCUStopVideoResponse() : CFLLiveResponse(50, kEmptyReplyOptional) {}

}  // namespace cfl
