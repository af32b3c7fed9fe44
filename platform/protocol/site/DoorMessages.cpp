/*
 * Builds the door messages and converts two of them to and from XML: the door rights reply and the
 * door program request. The others are described by field tables and layouts. In the two XML
 * messages the encoder and decoder use the same element names, so a change on one side must be
 * made on the other. XmlDoc keeps a current node, so a node added or entered is paired with
 * leaveNode, and ok() answers for the calls made before it.
 */
#include "platform/protocol/site/DoorMessages.h"

#include <cstring>

namespace cfl {

namespace {
// Fills both size arguments of the forms that use it, so they move together.
constexpr uint16_t kDoorPiece = 192;
constexpr uint16_t kInOutPiece = 1088;
constexpr CFLBodyLayout kEmptyForm = formBody({}, kDoorPiece, kDoorPiece);
constexpr CFLBodyLayout kWaitingRaw = rawLayout(kContentTypeByFamily, kLargeBody);
}  // namespace

// Makes the kCFLCUSetDoorAuthRequestFields array that the constructor below names, so the two keep
// this order.
CFL_TABLE_FIELDS(CFLCUSetDoorAuthRequest, CFL_SET_DOOR_AUTH_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSetDoorAuthRequest, CFLTableRequest, 164,
                      checkedForm(kCFLCUSetDoorAuthRequestFields, kDoorPiece, kDoorPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUSetDoorAuthResponse, CFLTableResponse, 164, kSiteEmptyReply)

CFL_TABLE_FIELDS(CFLCUGetDoorAuthRequest, CFL_DOOR_CARD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDoorAuthRequest, CFLTableRequest, 165,
                      checkedForm(kCFLCUGetDoorAuthRequestFields, kDoorPiece, kDoorPiece))
CFL_TABLE_FIELDS(CFLCUDelDoorAuthRequest, CFL_DOOR_CARD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDelDoorAuthRequest, CFLTableRequest, 166,
                      checkedForm(kCFLCUDelDoorAuthRequestFields, kDoorPiece, kDoorPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUDelDoorAuthResponse, CFLTableResponse, 166, kSiteEmptyReply)

CFLCUGetDoorAuthResponse::CFLCUGetDoorAuthResponse() { CFLMessage::operation = 165; }

// With no rights this still writes an empty "DAList", which decodeParams needs: it returns -2 when
// the list element cannot be entered.
int32_t CFLCUGetDoorAuthResponse::encodeParams(XmlDoc& document) {
  document.addNode("DAList");
  for (const DAInfo& r : rights) {
    document.addNode("DAInfo");
    document.set_int("tgId", r.tgId);
    document.set_string("tgName", r.tgName);
    document.set_string("subName", r.subName);
    document.set_int("weekDay", r.weekDay);
    document.set_string("BT", r.BT);
    document.set_string("ET", r.ET);
    document.set_int("HS", r.HS);
    // Closes this "DAInfo", so the next one becomes its sibling and not its child.
    document.leaveNode();
  }
  document.leaveNode();
  return document.ok() ? 0 : -1;
}

int32_t CFLCUGetDoorAuthResponse::decodeParams(XmlDoc& document) {
  if (!document.enterNode("DAList")) return -2;
  // A list with no record is valid and goes straight to the closing leaveNode.
  if (document.hasNode("DAInfo") && document.enterNode("DAInfo")) {
    // enterNode already stands on the first record, so that one is read before nextNode moves on.
    do {
      DAInfo r;
      r.tgId = document.get_int("tgId");
      document.get_string("tgName", r.tgName, sizeof r.tgName);
      document.get_string("subName", r.subName, sizeof r.subName);
      r.weekDay = document.get_int("weekDay");
      document.get_string("BT", r.BT, sizeof r.BT);
      document.get_string("ET", r.ET, sizeof r.ET);
      r.HS = document.get_int("HS");
      // A record that could not be read whole is not added. The break still passes both leaveNode
      // calls, and records added before it stay in rights.
      if (!document.ok()) break;
      rights.push_back(r);
    } while (document.nextNode("DAInfo"));
    document.leaveNode();
  }
  document.leaveNode();
  return document.ok() ? 0 : -2;
}

// The reply further down is built with the same number, 135.
CFLCUDoorProgramRequest::CFLCUDoorProgramRequest() {
  CFLMessage::operation = 135;
  method = HTTP_POST;
}

int32_t CFLCUDoorProgramRequest::encodeParams(XmlDoc& document) {
  document.addNode("DoorProgram");
  document.set_uint("UserId", UserId);
  document.set_string("DeviceId", DeviceId);
  document.set_uint("Type", Type);
  document.set_uint("StartTime", StartTime);
  document.set_uint("EndTime", EndTime);
  document.leaveNode();
  return document.ok() ? 0 : -1;
}

// Reads into locals and copies them over only once ok() holds, so a decode that returns -2 leaves
// the message's fields as they were.
int32_t CFLCUDoorProgramRequest::decodeParams(XmlDoc& document) {
  document.enterNode("DoorProgram");
  const uint32_t user = document.get_uint("UserId");
  // Same size as DeviceId and zeroed, so copying all 64 bytes below stays in bounds and carries no
  // uninitialised ones.
  char device[sizeof DeviceId] = {};
  document.get_string("DeviceId", device, sizeof device);
  const uint32_t type = document.get_uint("Type");
  const uint32_t start = document.get_uint("StartTime");
  const uint32_t end = document.get_uint("EndTime");
  if (!document.ok()) return -2;
  UserId = user;
  std::memcpy(DeviceId, device, sizeof DeviceId);
  Type = type;
  StartTime = start;
  EndTime = end;
  document.leaveNode();
  return 0;
}
// Of the table-built replies below, the camera and in-and-out ones are read from named XML
// elements, all marked CFL_REQUIRED; they differ in their check, kLargeBody for the camera and
// kStrict for the two counts.
CFL_TABLE_CONSTRUCTOR(CFLCUDoorProgramResponse, CFLTableResponse, 135, kSiteEmptyReply)

CFL_TABLE_FIELDS(CFLCUQueryDoorCameraRequest, CFL_DOOR_CAMERA_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryDoorCameraRequest, CFLTableRequest, 160,
                      checkedForm(kCFLCUQueryDoorCameraRequestFields, kDoorPiece, kDoorPiece))
CFL_TABLE_FIELDS(CFLCUQueryDoorCameraResponse, CFL_DOOR_CAMERA_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryDoorCameraResponse, CFLTableResponse, 160,
                      withCheck(elementXmlBody(kCFLCUQueryDoorCameraResponseFields), kLargeBody))

CFL_TABLE_CONSTRUCTOR(CFLCUQueryACCStateRequest, CFLTableRequest, 2227, placeholderFormBody())
CFL_LARGE_REPLY_CONSTRUCTOR(CFLCUQueryACCStateResponse, 2227)

CFL_TABLE_FIELDS(CFLDoorOvertimeRuleRequest, CFL_DOOR_OVERTIME_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDoorOvertimeRuleRequest, CFLTableRequest, 2014,
                      urlForm(kCFLDoorOvertimeRuleRequestFields, kStrict))
CFL_TABLE_CONSTRUCTOR(CFLDoorOvertimeRuleResponse, CFLTableResponse, 2014, rawLayout(kContentTypeByFamily, kStrict))

CFL_TABLE_FIELDS(CFLCUQueryDoorInAndOutRequest, CFL_DOOR_IN_OUT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryDoorInAndOutRequest, CFLTableRequest, 2255,
                      checkedForm(kCFLCUQueryDoorInAndOutRequestFields, kInOutPiece, kInOutPiece))
// Read only when the whole body is held: a reply split across reads waits
// for the rest instead of being read short.
CFL_TABLE_FIELDS(CFLCUQueryDoorInAndOutResponse, CFL_DOOR_IN_OUT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryDoorInAndOutResponse, CFLTableResponse, 2255,
                      withCheck(elementXmlBody(kCFLCUQueryDoorInAndOutResponseFields), kStrict))

CFL_TABLE_CONSTRUCTOR(CFLAllCardInfoRequest, CFLTableRequest, 177, kEmptyForm)
CFL_TABLE_CONSTRUCTOR(CFLAllCardInfoResponse, CFLTableResponse, 177, kWaitingRaw)
CFL_TABLE_CONSTRUCTOR(CFLAllUserExtInfoRequest, CFLTableRequest, 178, kEmptyForm)
CFL_TABLE_CONSTRUCTOR(CFLAllUserExtInfoResponse, CFLTableResponse, 178, kWaitingRaw)

}  // namespace cfl
