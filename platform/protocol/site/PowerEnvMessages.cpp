/*
 * Encodes and decodes environment readings and power commands, and binds the related query
 * messages to their opcodes. The environment reply and the power command walk an XmlDoc by hand,
 * entering and leaving nodes in matching pairs and returning 0 on success. Encoding faults give -1
 * and decoding faults -2. One power command class serves several commands, told apart by the
 * opcode, element name and channel flag given to its constructor.
 */
#include "platform/protocol/site/PowerEnvMessages.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {
constexpr uint16_t kEnvPiece = 4224;

// An entry's DataLen, the count of its Data's characters that the entry uses,
// read by the shared peer-length reader: a count beyond what the field holds
// (or no number at all) is one no entry can have and refuses the reply,
// instead of wrapping into a small count that cuts the entry's data. A
// negative count of any size is an entry without data.
bool readDataLen(XmlDoc& document, int32_t* dataLen) {
  // Taken as text rather than with get_int(), so the size of the number can be judged before it is
  // narrowed to 32 bits.
  const std::string text = document.get_string("DataLen");  // a missing item is the document's error
  if (!document.ok()) return false;
  std::string_view number(text);
  const size_t first = number.find_first_not_of(" \t\r\n");
  number = first == std::string_view::npos ? std::string_view() : number.substr(first);
  // For an empty or all-blank item find_last_not_of() returns npos, and adding 1 wraps it to 0,
  // which leaves an empty view.
  number = number.substr(0, number.find_last_not_of(" \t\r\n") + 1);
  const bool negative = !number.empty() && number.front() == '-';
  if (negative) number.remove_prefix(1);
  // The sign is already stripped, so the limit applies to the magnitude: 2147483647 for a positive
  // count, 2147483648 for a negative one, as int32_t reaches one further below zero.
  const uint64_t limit = negative ? static_cast<uint64_t>(INT32_MAX) + 1 : static_cast<uint64_t>(INT32_MAX);
  const PeerLength count = readPeerLength(number, limit);
  // A negative count past the limit is clamped instead of refused, since its exact size does not
  // matter: -3000000000 becomes INT32_MIN.
  if (negative && count.fault == PeerLengthFault::kTooLarge) {
    *dataLen = INT32_MIN;
    return true;
  }
  // The negation below is done in 64 bits because the magnitude 2147483648 has no positive int32_t
  // form; only the negated result fits.
  if (!count.ok()) return false;
  *dataLen = negative ? static_cast<int32_t>(-static_cast<int64_t>(count.value)) : static_cast<int32_t>(count.value);
  return true;
}
}  // namespace

CFL_SITE_FORM(CFLCUEnvQueryRequest, CFL_ENV_QUERY_FIELDS, 133, kEnvPiece)

CFLCUEnvQueryResponse::CFLCUEnvQueryResponse() { CFLMessage::operation = 133; }

// DataLen goes out as the entry holds it and is not worked out from Data, so whoever fills the
// entry must set both. An empty list still writes the EnvList element.
int32_t CFLCUEnvQueryResponse::encodeParams(XmlDoc& document) {
  document.addNode("EnvList");
  for (const EnvInfo& e : envInfos) {
    document.addNode("EnvInfo");
    document.set_int("DataType", e.DataType);
    document.set_int("DataLen", e.DataLen);
    document.set_string("Data", e.Data);
    document.leaveNode();
  }
  document.leaveNode();
  return document.ok() ? 0 : -1;
}

int32_t CFLCUEnvQueryResponse::decodeParams(XmlDoc& document) {
  if (!document.enterNode("EnvList")) return -2;
  // Needed beside document.ok(): a DataLen of 2147483648 is well-formed text, so the document
  // reports no error, yet the reply must fail.
  bool refused = false;
  // Asking hasNode() first lets an EnvList without entries through as an empty reply instead of an
  // error.
  if (document.hasNode("EnvInfo") && document.enterNode("EnvInfo")) {
    do {
      EnvInfo e;
      e.DataType = document.get_int("DataType");
      if (!readDataLen(document, &e.DataLen)) {
        refused = true;
        // Leaves the loop rather than the method, so both leaveNode() calls still run. Entries
        // stored earlier stay in envInfos although the result is -2.
        break;
      }
      document.get_string("Data", e.Data, sizeof e.Data);
      // Tested before the push, so a half-read entry is never stored.
      if (!document.ok()) break;
      envInfos.push_back(e);
    } while (document.nextNode("EnvInfo"));
    document.leaveNode();
  }
  document.leaveNode();
  return document.ok() && !refused ? 0 : -2;
}

CFL_SITE_FORM(CFLCUEnvReportRequest, CFL_ENV_REPORT_FIELDS, 132, kEnvPiece)
CFL_TABLE_CONSTRUCTOR(CFLCUEnvReportResponse, CFLTableResponse, 132, kSiteEmptyReply)

CFL_URL_FORM(CFLCUGetPeDataRequest, CFLTableRequest, CFL_PE_DATA_FIELDS, 2224, kSmallBody)
CFL_TABLE_CONSTRUCTOR(CFLCUGetPeDataResponse, CFLTableResponse, 2224, rawLayout(kXmlContent, kSmallBody))
CFL_URL_FORM(CFLCUGetPeDataCountRequest, CFLTableRequest, CFL_PE_DATA_COUNT_FIELDS, 2225, kSmallBody)
CFL_URL_FORM(CFLCUGetPeDataCountResponse, CFLTableResponse, CFL_PE_DATA_COUNT_REPLY_FIELDS, 2225, kSmallBody)

CFL_URL_FORM(CFLPESGetChnlIdRequest, CFLTableRequest, CFL_PES_CHANNEL_FIELDS, 2142, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLPESGetChnlIdResponse, CFLTableResponse, 2142, rawLayout(kXmlContent, kSmallBody))

namespace {
// No body and no Content-Type: a form without fields whose type is none.
constexpr CFLBodyLayout emptyUntyped() {
  CFLBodyLayout layout = formBody({}, 128, 128);
  layout.contentType = kNoContentType;
  return layout;
}
}  // namespace
CFL_TABLE_CONSTRUCTOR(CFLGetPowerControlerInfoRequest, CFLTableRequest, 2126, emptyUntyped())
CFL_TABLE_CONSTRUCTOR(CFLGetPowerControlerInfoResponse, CFLTableResponse, 2126,
                      rawLayout(kContentTypeByFamily, kLargeBody))

CFLPowerCommandRequest::CFLPowerCommandRequest(int32_t opcode, const char* element, bool withChannel)
    : element_(element), withChannel_(withChannel) {
  CFLMessage::operation = opcode;
  method = HTTP_POST;
}

int32_t CFLPowerCommandRequest::encodeParams(XmlDoc& document) {
  document.addNode(element_);
  document.set_uint("UserId", UserId);
  document.set_string("DeviceId", DeviceId);
  document.set_uint("Type", Type);
  document.set_uint("StartTime", StartTime);
  document.set_uint("EndTime", EndTime);
  // Must follow the same flag as decodeParams(), which looks for ChnlId only when withChannel_ is
  // set.
  if (withChannel_) document.set_uint("ChnlId", ChnlId);
  document.leaveNode();
  return document.ok() ? 0 : -1;
}

int32_t CFLPowerCommandRequest::decodeParams(XmlDoc& document) {
  if (!document.enterNode(element_)) return -2;
  // Each later read waits for document.ok(), so the first fault stops the sequence and the fields
  // after it keep their former values.
  UserId = document.get_uint("UserId");
  if (document.ok()) document.get_string("DeviceId", DeviceId, sizeof DeviceId);
  if (document.ok()) Type = document.get_uint("Type");
  if (document.ok()) StartTime = document.get_uint("StartTime");
  if (document.ok()) EndTime = document.get_uint("EndTime");
  // ChnlId is the one optional item: when it is absent the member keeps its value and decoding
  // still succeeds.
  if (document.ok() && withChannel_ && document.hasNode("ChnlId")) ChnlId = document.get_uint("ChnlId");
  if (!document.ok()) return -2;
  document.leaveNode();
  return 0;
}
CFL_TABLE_CONSTRUCTOR(CFLCUSetElectricNetResponse, CFLTableResponse, 2210, kSiteEmptyReply)
CFL_TABLE_CONSTRUCTOR(CFLCUSetFiberNetResponse, CFLTableResponse, 2257, kSiteEmptyReply)

}  // namespace cfl
