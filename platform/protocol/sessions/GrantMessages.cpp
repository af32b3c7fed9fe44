/*
 * Binds the client, connection and grant messages to their opcodes and wire layouts, and turns
 * channel flags into text and back. Most messages are pure data: a field table from the header,
 * then a constructor joining opcode and layout, with the shared table base doing the encoding and
 * decoding. Grant requests add a step on each side. Their encode renders four flag arrays into
 * text members that the table lists as ordinary fields, and their decode lets the base fill those
 * texts before copying them back into the arrays.
 */
#include "platform/protocol/sessions/GrantMessages.h"

#include <algorithm>

namespace cfl {

// The table line has to stand before the constructor line, whose layout names the array it
// defines. Requests and replies of one operation share an opcode, here 58.
CFL_TABLE_FIELDS(CFLDeleteDMSClientRequest, CFL_DELETE_DMS_CLIENT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDeleteDMSClientRequest, CFLTableRequest, 58,
                      checkedForm(kCFLDeleteDMSClientRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLDeleteDMSClientResponse, CFLTableResponse, 58, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLAddDMSClientRequest, CFL_ADD_DMS_CLIENT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddDMSClientRequest, CFLTableRequest, 59, checkedForm(kCFLAddDMSClientRequestFields, 128, 128))

namespace {
using AddClient = CFLAddDMSClientResponse;
// The required elements are looked up with the session first.
const CFLField kAddClientReadFields[] = {
    CFL_FIELD(AddClient, session, "session", CFL_REQUIRED), CFL_FIELD(AddClient, ip, "ip", CFL_REQUIRED),
    CFL_FIELD(AddClient, port, "port", CFL_REQUIRED),       CFL_FIELD(AddClient, devip, "devip", CFL_REQUIRED),
    CFL_FIELD(AddClient, devport, "devport", CFL_REQUIRED), CFL_FIELD(AddClient, prot, "prot", CFL_REQUIRED),
    CFL_FIELD(AddClient, clientid, "clientid"),             CFL_FIELD(AddClient, token, "token"),
    CFL_FIELD(AddClient, ip2, "ip2"),                       CFL_FIELD(AddClient, port2, "port2"),
    CFL_FIELD(AddClient, ip3, "ip3"),                       CFL_FIELD(AddClient, port3, "port3"),
    CFL_FIELD(AddClient, ip4, "ip4"),                       CFL_FIELD(AddClient, port4, "port4"),
};
}  // namespace
// This reply has two tables over the same fourteen fields: the header's order for writing and
// kAddClientReadFields for reading. A field added to the header list needs a row in the read table
// as well, with the same required mark.
CFL_TABLE_FIELDS(CFLAddDMSClientResponse, CFL_ADD_DMS_CLIENT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddDMSClientResponse, CFLTableResponse, 59,
                      elementXmlBody(kCFLAddDMSClientResponseFields, kAddClientReadFields))

CFL_TABLE_FIELDS(CFLCancelGrantRequest, CFL_CANCEL_GRANT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCancelGrantRequest, CFLTableRequest, 60, checkedForm(kCFLCancelGrantRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCancelGrantResponse, CFLTableResponse, 60, kEmptyReplyUselessRequired)

// -- Grants -------------------------------------------------------------------

std::string channelMapText(const uint8_t* flags, int32_t count) {
  // -1 stands for "no flag set", which is also the result for a count of zero.
  int32_t last = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (flags[i] != 0) last = i;
  }
  if (last < 0) return "0";
  // Sized to end at the last set flag, so flags 1,0,1,0 give last = 2 and the text "101"; the
  // trailing zero is not sent.
  std::string text(static_cast<size_t>(last + 1), '0');
  for (int32_t i = 0; i <= last; ++i) {
    // Any nonzero flag is written as '1', so a flag of 5 comes back as 1 after a round trip.
    if (flags[i] != 0) text[static_cast<size_t>(i)] = '1';
  }
  return text;
}

// Characters other than '0' count as set, and text beyond count is ignored. Since a short text
// leaves the tail alone, "101" read over four set flags gives 1,0,1,1; start from zeroed flags
// when an exact copy is wanted. The count must not be negative, as the cast would make it a huge
// limit.
void readChannelMap(const std::string& text, uint8_t* flags, int32_t count) {
  const size_t n = std::min(text.size(), static_cast<size_t>(count));
  for (size_t i = 0; i < n; ++i) flags[i] = text[i] != '0' ? 1 : 0;
}

namespace {
CFL_TABLE_FIELDS(CFLGrantRequestBase, CFL_GRANT_FIELDS)
// Every pair travels whole: a map of 2,048 flags fits the piece buffers.
constexpr uint16_t kGrantPiece = 5120;
const CFLBodyLayout kGrantBody = checkedForm(kCFLGrantRequestBaseFields, kGrantPiece, kGrantPiece);
}  // namespace

// The two grant requests differ only in the opcode passed here, 61 or 67, and share one layout.
CFLGrantRequestBase::CFLGrantRequestBase(int32_t opcode) : CFLTableRequest(opcode, kGrantBody) {}

int32_t CFLGrantRequestBase::encode() {
  // The arrays are the source: whatever the text members held is replaced on each encode, before
  // the base prints them. The alarm map has its own, smaller length; using kGrantChannels for it
  // would read past its 256 flags.
  ptzChannelText_ = channelMapText(ptzChannel, kGrantChannels);
  configChannelText_ = channelMapText(configChannel, kGrantChannels);
  alarmChannelText_ = channelMapText(alarmChannel, kGrantAlarmChannels);
  videoChannelText_ = channelMapText(videoChannel, kGrantChannels);
  return CFLTableRequest::encode();
}

int32_t CFLGrantRequestBase::decode(const char* bytes, int32_t count) {
  // A map whose key does not come keeps its flags: an absent key leaves its
  // text empty, which changes no flag.
  for (std::string* text : {&ptzChannelText_, &configChannelText_, &alarmChannelText_, &videoChannelText_}) {
    // Without this, an object used for a second message would apply the first one's text again
    // whenever a key is absent.
    text->clear();
  }
  int32_t r = CFLTableRequest::decode(bytes, count);
  // A failed decode returns before any flag array is touched, so the maps keep their earlier
  // values.
  if (r < 0) return r;
  readChannelMap(ptzChannelText_, ptzChannel, kGrantChannels);
  readChannelMap(configChannelText_, configChannel, kGrantChannels);
  readChannelMap(alarmChannelText_, alarmChannel, kGrantAlarmChannels);
  readChannelMap(videoChannelText_, videoChannel, kGrantChannels);
  return r;
}

// Only the replies of 61 and 67 need tables from here on, as their requests come from
// CFLGrantRequestBase.
CFL_TABLE_FIELDS(CFLGrantClientResponse, CFL_GRANT_CLIENT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGrantClientResponse, CFLTableResponse, 61, elementXmlBody(kCFLGrantClientResponseFields))

CFL_TABLE_FIELDS(CFLCUConnectToDMSRequest, CFL_CONNECT_TO_DMS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUConnectToDMSRequest, CFLTableRequest, 66,
                      checkedForm(kCFLCUConnectToDMSRequestFields, 128, 128))
CFL_TABLE_FIELDS(CFLCUConnectToDMSResponse, CFL_SESSION_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUConnectToDMSResponse, CFLTableResponse, 66, elementXmlBody(kCFLCUConnectToDMSResponseFields))

CFL_TABLE_FIELDS(CFLCUDeviceGrantResponse, CFL_DEVICE_GRANT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDeviceGrantResponse, CFLTableResponse, 67, elementXmlBody(kCFLCUDeviceGrantResponseFields))

CFL_TABLE_FIELDS(CFLCUCancelGrantRequest, CFL_CU_CANCEL_GRANT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUCancelGrantRequest, CFLTableRequest, 88,
                      checkedForm(kCFLCUCancelGrantRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUCancelGrantResponse, CFLTableResponse, 88, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCheckGrantRequest, CFL_CHECK_GRANT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCheckGrantRequest, CFLTableRequest, 175, checkedForm(kCFLCheckGrantRequestFields, 256, 256))
CFL_TABLE_FIELDS(CFLCheckGrantResponse, CFL_CHECK_GRANT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCheckGrantResponse, CFLTableResponse, 175, elementXmlBody(kCFLCheckGrantResponseFields))

}  // namespace cfl
