/*
 * Binds the pan/tilt, lens, preset and snapshot messages to their body formats. A table pairs
 * class members with wire names, formBody or elementXmlBody turns it into a layout, and a
 * constructor hands that layout and the opcode to the live base class. The four requests travel as
 * forms, while their common reply is XML. Only the preset request adds a step of its own, after
 * the base decode.
 */
#include "platform/protocol/live/PtzMessages.h"

namespace cfl {

namespace {

const CFLField kPtzFields[] = {
    CFL_FIELD(CFLCUPtzRequest, direct, "direct"),
    CFL_FIELD(CFLCUPtzRequest, stepX, "stepX"),
    CFL_FIELD(CFLCUPtzRequest, stepY, "stepY"),
    CFL_FIELD(CFLCUPtzRequest, clientid, "clientid"),
    CFL_FIELD(CFLCUPtzRequest, channelno, "channelno"),
    CFL_FIELD(CFLCUPtzRequest, id, "id"),
    CFL_FIELD(CFLCUPtzRequest, extend, "extend"),
    CFL_FIELD(CFLCUPtzRequest, stop, "stop"),
    CFL_FIELD(CFLCUPtzRequest, sn, "sn"),
};
const CFLBodyLayout kPtzBody = formBody(kPtzFields, 128, 128);

using Camera = CFLCUCameraOperationRequest;
// `operation` resolves to the lens code declared in this class, which hides the header's opcode,
// so the body carries the lens code while 75 goes to the base constructor.
const CFLField kCameraFields[] = {
    CFL_FIELD(Camera, clientid, "clientid"),
    CFL_FIELD(Camera, operation, "operation"),
    CFL_FIELD(Camera, id, "id"),
    CFL_FIELD(Camera, cameraid, "cameraid"),
    CFL_FIELD(Camera, channelno, "channelno"),
    CFL_FIELD(Camera, type, "type"),
    CFL_FIELD(Camera, step, "step"),
    CFL_FIELD(Camera, extend, "extend"),
    CFL_FIELD(Camera, stop, "stop"),
    CFL_FIELD(Camera, sn, "sn"),
};
const CFLBodyLayout kCameraBody = formBody(kCameraFields, 256, 128);

using Point = CFLCUPointRequest;
const CFLField kPointFields[] = {
    CFL_FIELD(Point, channelno, "channelno"),
    CFL_FIELD(Point, type, "type"),
    CFL_FIELD(Point, point, "point"),
    CFL_FIELD(Point, clientid, "clientid"),
    CFL_FIELD(Point, devid, "devid"),
    CFL_FIELD(Point, extend, "extend"),
    CFL_FIELD(Point, filename, "filename"),
    CFL_FIELD(Point, begintime, "begintime"),
    CFL_FIELD(Point, endtime, "endtime"),
    CFL_FIELD(Point, sn, "sn"),
};
const CFLBodyLayout kPointBody = formBody(kPointFields, 192, 192);

// The file name goes out whole (the body limit still holds); one piece buffer
// large enough for it serves the two short pairs before it as well.
const CFLField kSnapFields[] = {
    CFL_FIELD(CFLCUSnapRequest, id, "id"),
    CFL_FIELD(CFLCUSnapRequest, channelno, "channelno"),
    CFL_FIELD(CFLCUSnapRequest, fileName, "fileName"),
};
const CFLBodyLayout kSnapBody = formBody(kSnapFields, 1152, 1152);

using Control = CFLCUControlResponse;
const CFLField kControlWriteFields[] = {
    CFL_FIELD(Control, clientname, "clientname"),
    CFL_FIELD(Control, level, "level"),
    CFL_FIELD(Control, useless, "useless"),
};
// Reading needs its own table because `useless` is flagged as required here but not for writing.
const CFLField kControlReadFields[] = {
    CFL_FIELD(Control, clientname, "clientname"),
    CFL_FIELD(Control, level, "level"),
    CFL_FIELD(Control, useless, "useless", CFL_REQUIRED),
};
const CFLBodyLayout kControlBody = elementXmlBody(kControlWriteFields, kControlReadFields);

}  // namespace

CFLCUPtzRequest::CFLCUPtzRequest() : CFLLiveRequest(65, kPtzBody) {}
CFLCUCameraOperationRequest::CFLCUCameraOperationRequest() : CFLLiveRequest(75, kCameraBody) {}
CFLCUPointRequest::CFLCUPointRequest() : CFLLiveRequest(78, kPointBody) {}

int32_t CFLCUPointRequest::decode(const char* bytes, int32_t count) {
  // The base decode must run first because it fills `filename`. A 40-character name then keeps
  // characters 0 to 30 with the terminator at index 31; a 10-character name ends earlier and is
  // unaffected.
  int32_t r = CFLLiveRequest::decode(bytes, count);
  // The preset's file name is read to 31 characters only.
  if (r > 0) filename[kFileNameReadLimit] = '\0';
  return r;
}

CFLCUSnapRequest::CFLCUSnapRequest() : CFLLiveRequest(1000, kSnapBody) {}
// The derived reply supplies the opcode, which must equal that of its request.
CFLCUControlResponse::CFLCUControlResponse(int32_t opcode) : CFLLiveResponse(opcode, kControlBody) {}

}  // namespace cfl
