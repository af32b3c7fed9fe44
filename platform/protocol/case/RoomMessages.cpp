/*
 * Binds the room messages to their operation numbers and body layouts, and reads and writes the
 * one reply that needs code of its own, the room log-in. The other messages are tables: a field
 * list from the header becomes an array, and a constructor pairs that array with a layout and a
 * number shared by request and reply. The log-in reply instead walks an XML list, one element per
 * room, and keeps the rooms in a list. Its records carry a password, so the decoder's working copy
 * is wiped after each room and the list's copies when the reply is destroyed.
 */
#include "platform/protocol/case/RoomMessages.h"

namespace cfl {

namespace {
// A 200-character name fits the 256-byte m_loginUserName but not this piece, so it is refused at
// encode although the field held it.
constexpr uint16_t kLoginPiece = 128;  // bounds the login name's pair
// Before any escaping, the longest pair it bounds is "m_strMsg2=" with 127 characters, 137 in all.
constexpr uint16_t kRoomQueryPiece = 256;
constexpr uint16_t kGeneralPiece = 1152;
constexpr CFLBodyLayout kRoomRawBody = rawBody();
}  // namespace

// The field array has to come before the constructor, which refers to it by name as the class name
// between "k" and "Fields".
CFL_TABLE_FIELDS(CFLCUAddSignRequest, CFL_ADD_SIGN_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUAddSignRequest, CFLTableRequest, 2073,
                      checkedForm(kCFLCUAddSignRequestFields, 4224, kLoginPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUAddSignResponse, CFLTableResponse, 2073, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGeneralMessageRequest, CFL_GENERAL_MESSAGE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGeneralMessageRequest, CFLTableRequest, 2081,
                      checkedForm(kCFLCUGeneralMessageRequestFields, kRoomQueryPiece, kGeneralPiece))
CFL_TABLE_FIELDS(CFLCUGeneralMessageResponse, CFL_GENERAL_MESSAGE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGeneralMessageResponse, CFLTableResponse, 2081,
                      elementXmlBody(kCFLCUGeneralMessageResponseFields))

CFL_TABLE_FIELDS(CFLCUGetInterrogateLabelInfoRequest, CFL_LABEL_QUERY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetInterrogateLabelInfoRequest, CFLGetQueryRequest, 2087,
                      queryUrl(checkedForm(kCFLCUGetInterrogateLabelInfoRequestFields, kRoomQueryPiece, kRoomQueryPiece,
                                           CFL_BODY_TRAILING_AMP)))
CFL_LARGE_REPLY_CONSTRUCTOR(CFLCUGetInterrogateLabelInfoResponse, 2087)

CFL_TABLE_FIELDS(CFLCUGetSingleCaseInfoRequest, CFL_SINGLE_CASE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetSingleCaseInfoRequest, CFLGetQueryRequest, 2083,
                      queryUrl(checkedForm(kCFLCUGetSingleCaseInfoRequestFields, kRoomQueryPiece, kRoomQueryPiece,
                                           CFL_BODY_TRAILING_AMP)))
CFL_LARGE_REPLY_CONSTRUCTOR(CFLCUGetSingleCaseInfoResponse, 2083)

CFL_TABLE_FIELDS(CFLCUGetInterrogationUserGroupsRequest, CFL_USER_GROUPS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetInterrogationUserGroupsRequest, CFLPostQueryRequest, 2082,
                      queryUrl(checkedForm(kCFLCUGetInterrogationUserGroupsRequestFields, kLoginPiece, kLoginPiece,
                                           CFL_BODY_TRAILING_AMP)))
CFL_TABLE_CONSTRUCTOR(CFLCUGetInterrogationUserGroupsResponse, CFLTableResponse, 2082, kRoomRawBody)

CFL_TABLE_FIELDS(CFLCUInterrogationSeqRequest, CFL_INTERROGATION_SEQ_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUInterrogationSeqRequest, CFLGetRequest, 2084,
                      checkedForm(kCFLCUInterrogationSeqRequestFields, kRoomQueryPiece, kRoomQueryPiece,
                                  CFL_BODY_TRAILING_AMP))
CFL_TABLE_FIELDS(CFLCUInterrogationSeqResponse, CFL_INTERROGATION_SEQ_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUInterrogationSeqResponse, CFLTableResponse, 2084,
                      elementXmlBody(kCFLCUInterrogationSeqResponseFields))

CFL_TABLE_FIELDS(CFLCULoginInterrogationRequest, CFL_LOGIN_INTERROGATION_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCULoginInterrogationRequest, CFLGetQueryRequest, 2085,
                      queryUrl(checkedForm(kCFLCULoginInterrogationRequestFields, kLoginPiece, kLoginPiece,
                                           CFL_BODY_TRAILING_AMP)))

CFLCULoginInterrogationResponse::CFLCULoginInterrogationResponse() { CFLMessage::operation = 2085; }

// The body runs before the list member is destroyed, so the records still exist to be wiped. The
// whole 16-byte array goes, including what lies past the NUL. Copies taken out of the list are not
// reached.
CFLCULoginInterrogationResponse::~CFLCULoginInterrogationResponse() {
  for (InterrogationRoomInfo& room : rooms) wipeBytes(room.hostLoginPSW, sizeof room.hostLoginPSW);
}

// An empty list still writes its outer element, which decodeParams answers with -2 because it
// wants at least one room. Single calls are not checked; document.ok() speaks for them all at the
// end.
int32_t CFLCULoginInterrogationResponse::encodeParams(XmlDoc& document) {
  document.addNode("InterrogationRoomList");
  for (const InterrogationRoomInfo& r : rooms) {
    document.addNode("InterrogationRoomInfo");
    document.set_int("interrogationRoomId", r.interrogationRoomId);
    document.set_string("interrogationRoomName", r.interrogationRoomName);
    document.set_string("interrogationClientIP", r.interrogationClientIP);
    document.set_string("deviceId", r.deviceId);
    document.set_string("devIP", r.devIP);
    document.set_int("devPort", r.devPort);
    document.set_string("hostLoginName", r.hostLoginName);
    document.set_string("hostLoginPSW", r.hostLoginPSW);
    document.set_int("isOnline", r.isOnline);
    // Steps back to the list element; without it the next room would be nested inside this one.
    document.leaveNode();
  }
  document.leaveNode();
  return document.ok() ? 0 : -1;
}

// Existing rooms are not cleared, so a second decode adds to them. With three rooms and the second
// one's port empty, room 1 is kept, room 3 is not looked at and the result is -2.
int32_t CFLCULoginInterrogationResponse::decodeParams(XmlDoc& document) {
  // A failed enterNode also fails the document, so skipping the block still ends in -2.
  if (document.enterNode("InterrogationRoomList") && document.enterNode("InterrogationRoomInfo")) {
    do {
      InterrogationRoomInfo r;
      r.interrogationRoomId = static_cast<int32_t>(document.get_uint("interrogationRoomId"));
      document.get_string("interrogationRoomName", r.interrogationRoomName, sizeof r.interrogationRoomName);
      document.get_string("interrogationClientIP", r.interrogationClientIP, sizeof r.interrogationClientIP);
      document.get_string("deviceId", r.deviceId, sizeof r.deviceId);
      document.get_string("devIP", r.devIP, sizeof r.devIP);
      // The port and the online state are values the writer prints signed:
      // read as written (the room's id goes back as it came, its bits kept).
      r.devPort = document.get_int_as_written("devPort");
      document.get_string("hostLoginName", r.hostLoginName, sizeof r.hostLoginName);
      document.get_string("hostLoginPSW", r.hostLoginPSW, sizeof r.hostLoginPSW);
      r.isOnline = document.get_int_as_written("isOnline");
      const bool whole = document.ok();
      // Only a room whose nine items all read is kept, so the list holds no half-filled record.
      if (whole) rooms.push_back(r);
      // push_back has copied the record by now, and the break comes after, so the local password
      // is wiped for a kept room and a failed one alike.
      wipeBytes(r.hostLoginPSW, sizeof r.hostLoginPSW);
      if (!whole) break;
    } while (document.nextNode("InterrogationRoomInfo"));
    // nextNode moves between siblings, so two leaves undo the two enterNode calls however many
    // rooms were read.
    document.leaveNode();
    document.leaveNode();
  }
  return document.ok() ? 0 : -2;
}

}  // namespace cfl
