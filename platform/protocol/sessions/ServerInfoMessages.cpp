/*
 * Carries server details between the platform's parts: DDNS records, the server map, redirects,
 * domain lists and status, directory searches and error reports. Simple messages are described by
 * a field table or a raw layout and left to the table base. Three kinds have their own code: the
 * DDNS records are a block of fixed size, the server map is an XML document built from nested
 * maps, and the domain list is text passed through as it is. Their encode methods fill the body
 * before calling the base encode, and their decode methods call the base first and go on only if
 * its result is positive.
 */
#include "platform/protocol/sessions/ServerInfoMessages.h"

#include <cstdlib>
#include <cstring>

#include "platform/protocol/framework/CFL_Refusal.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PugiText.h"
#include "platform/protocol/sessions/SessionBodies.h"

namespace cfl {

namespace {
// The records are binary and of fixed size, hence the octet-stream type and the check that treats
// a short body as malformed.
const CFLBodyLayout kDdnsBody =
    withContentType(withCheck(rawBody(CFL_BODY_URL_STEP), CFLCompleteness::WholeBody), HTTP_CONTENT_OCTET_STREAM);
const CFLBodyLayout kServerMapBody = withContentType(rawBody(), HTTP_CONTENT_TEXT_XML);
const CFLBodyLayout kWaitingRaw = rawBody();  // a short body under 8,192 bytes: -2
// Same raw body as kWaitingRaw, but a short one is an error instead of a reason to wait for more
// bytes.
const CFLBodyLayout kWholeRaw = withCheck(rawBody(), CFLCompleteness::WholeBody);
const CFLBodyLayout kWholeRawRequest = withCheck(rawBody(CFL_BODY_URL_STEP), CFLCompleteness::WholeBody);
const CFLBodyLayout kDomainListBody = withContentType(kWholeRaw, HTTP_CONTENT_TEXT_XML);
// Uses the same short-body rule as the error report request, here on a raw octet-stream body.
const CFLBodyLayout kReportErrorReply =
    withCheck(rawBody(CFL_BODY_OCTET_STREAM), CFLCompleteness::ShortBodyMalformed);
}  // namespace

// -- DDNS records ------------------------------------------------------------------

CFLDdnsConfigNotifyRequest::CFLDdnsConfigNotifyRequest() : CFLTableRequest(93, kDdnsBody) {}

// Sends all kBytes of the block, however many records are in use, so the receiver can copy a fixed
// amount.
int32_t CFLDdnsConfigNotifyRequest::encode() {
  HTTPCommon& p = pdu();
  if (p.setBody(records, kBytes) != 0) return -1;
  p.ContentLength = kBytes;  // set: the records hold NUL bytes
  return CFLTableRequest::encode();
}

int32_t CFLDdnsConfigNotifyRequest::decode(const char* bytes, int32_t count) {
  int32_t r = CFLTableRequest::decode(bytes, count);
  if (r <= 0) return r;
  // The first 272 bytes of the buffer, whatever Content-Length said: a
  // shorter body leaves zero bytes behind it (the buffer of a fresh message).
  std::memcpy(records, pdu().getBody(), kBytes);
  return r;
}

CFL_TABLE_CONSTRUCTOR(CFLDdnsConfigNotifyResponse, CFLTableResponse, 93, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLNotifyServerInfoChangeRequest, CFL_SERVER_TYPE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLNotifyServerInfoChangeRequest, CFLTableRequest, 319,
                      checkedForm(kCFLNotifyServerInfoChangeRequestFields, 4224, 4224))
CFL_TABLE_CONSTRUCTOR(CFLNotifyServerInfoChangeResponse, CFLTableResponse, 319, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLGetServerInfoRequest, CFL_SERVER_TYPE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetServerInfoRequest, CFLTableRequest, 320,
                      checkedForm(kCFLGetServerInfoRequestFields, 384, 4224))

// -- Server map ----------------------------------------------------------------------

CFLGetServerInfoResponse::CFLGetServerInfoResponse() : CFLTableResponse(320, kServerMapBody) {}

// Writes the server type and then one ServerInfo element per unit, with an Address child for each
// address. Unit 5 with address "host" and port 9000 becomes a ServerInfo element whose unitID is 5
// and whose Address text is "host:9000".
int32_t CFLGetServerInfoResponse::encode() {
  pugi::xml_document doc;
  prependXmlDeclaration(doc);
  pugi::xml_node body = doc.append_child("body");
  body.append_child("ServerType").text().set(ServerType);
  for (const auto& [unitId, addresses] : ServerInfo) {
    pugi::xml_node info = body.append_child("ServerInfo");
    info.append_attribute("unitID") = unitId;
    for (const auto& [address, addressPort] : addresses) {
      // The address, the colon, the port and the terminator share these 64 bytes.
      char text[64];
      boundedPrint(text, sizeof text, "%s:%d", address.c_str(), addressPort);
      info.append_child("Address").text().set(text);
    }
  }
  // A map the body cannot hold is refused, not cut.
  if (printDocumentIntoBody(*this, doc) < 0) return -1;
  return CFLTableResponse::encode();
}

// Rebuilds the map from the XML. A reply that is a refusal need not carry a map, so a missing or
// unreadable document then keeps the base result instead of becoming an error.
int32_t CFLGetServerInfoResponse::decode(const char* bytes, int32_t count) {
  int32_t r = CFLTableResponse::decode(bytes, count);
  if (r <= 0) return r;
  const HTTPCommon& p = pdu();
  pugi::xml_document doc;
  // Parsed by the body's length, so the parser does not depend on a terminator.
  if (!parsePugiDocument(doc, reinterpret_cast<const char*>(p.getBody()), static_cast<size_t>(p.getBodyLength()))) {
    if (isRefusal(*this)) return r;
    reportDecodeError("Error in %s: %s\n", "", "the server map is not XML");
    return -1;
  }
  pugi::xml_node body = doc.child("body");
  if (!body) return refusedOr(*this, r, -1);
  for (pugi::xml_node info = body.child("ServerInfo"); info; info = info.next_sibling("ServerInfo")) {
    pugi::xml_attribute unitId = info.attribute("unitID");
    // A unit without its number cannot be stored and ends the reading. Units read before it stay
    // in ServerInfo, and ServerType is not yet updated.
    if (!unitId) return refusedOr(*this, r, kMissingUnit);
    // Collected apart and stored whole, so if a unitID occurs twice the later element replaces the
    // earlier addresses instead of adding to them.
    std::map<std::string, int32_t> addresses;
    for (pugi::xml_node a = info.child("Address"); a; a = a.next_sibling("Address")) {
      const std::string text = a.text().get();
      const size_t colon = text.find(':');
      // Text without a colon has no port and is skipped; the unit's other addresses still count.
      if (colon == std::string::npos) continue;
      // Splits at the first colon: "host:9000" gives the key "host" and the port 9000. A repeated
      // address keeps its last port, and a port that is not a number reads as 0.
      addresses[text.substr(0, colon)] = std::atoi(text.c_str() + colon + 1);
    }
    // A unit with no usable address is not stored, so an empty unit written by encode does not
    // come back from decode.
    if (!addresses.empty()) ServerInfo[unitId.as_int()] = std::move(addresses);
  }
  // A missing ServerType element gives empty text in pugixml, which reads as 0.
  ServerType = static_cast<uint32_t>(std::strtoul(body.child("ServerType").text().get(), nullptr, 10));
  return r;
}

CFL_TABLE_FIELDS(CFLRedirectRequest, CFL_REDIRECT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLRedirectRequest, CFLTableRequest, 2011, checkedForm(kCFLRedirectRequestFields, 256, 320))
CFL_TABLE_CONSTRUCTOR(CFLRedirectResponse, CFLTableResponse, 2011, kEmptyReplyUselessRequired)

CFL_TABLE_CONSTRUCTOR(CFLNotifyRequest, CFLTableRequest, 2012, kWaitingRaw)
CFL_TABLE_CONSTRUCTOR(CFLNotifyResponse, CFLTableResponse, 2012, kEmptyReplyUselessRequired)

// -- Domains --------------------------------------------------------------------------

CFL_TABLE_CONSTRUCTOR(CFLCUGetAllDomainInfoRequest, CFLTableRequest, 2066, kWholeRawRequest)
CFLCUGetAllDomainInfoResponse::CFLCUGetAllDomainInfoResponse() : CFLTableResponse(2066, kDomainListBody) {}

// Sends the text up to its first NUL and does not check that it is XML. The search stops one short
// of the array's size, so a list that fills the array without a terminator is not read past its
// end.
int32_t CFLCUGetAllDomainInfoResponse::encode() {
  HTTPCommon& p = pdu();
  const size_t n = strnlen(domainList, sizeof domainList - 1);
  if (p.setBody(domainList, static_cast<int32_t>(n)) != 0) return -1;
  p.ContentLength = static_cast<int32_t>(n);
  return CFLTableResponse::encode();
}

// Keeps as much of the body as domainList can hold. When the base reports an incomplete or
// malformed message, the earlier list stays.
int32_t CFLCUGetAllDomainInfoResponse::decode(const char* bytes, int32_t count) {
  int32_t r = CFLTableResponse::decode(bytes, count);
  if (r > 0) boundedCopy(domainList, sizeof domainList, reinterpret_cast<const char*>(pdu().getBody()));
  return r;
}

// This message and the directory search below send key-value pairs but get a raw reply, and a
// reply that arrives short is malformed.
CFL_TABLE_FIELDS(CFLCU_NotifyDomainStatusRequest, CFL_DOMAIN_STATUS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCU_NotifyDomainStatusRequest, CFLTableRequest, 2067,
                      keyValueBody(kCFLCU_NotifyDomainStatusRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLCU_NotifyDomainStatusResponse, CFLTableResponse, 2067, kWholeRaw)

CFL_TABLE_FIELDS(CFLCU_CMSDirSearchRequest, CFL_DIR_SEARCH_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCU_CMSDirSearchRequest, CFLTableRequest, 2105, keyValueBody(kCFLCU_CMSDirSearchRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLCU_CMSDirSearchResponse, CFLTableResponse, 2105, kWholeRaw)

CFL_TABLE_FIELDS(CFLVMSReportErrorRequest, CFL_VMS_REPORT_ERROR_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLVMSReportErrorRequest, CFLTableRequest, 2203,
                      withCheck(keyValueBody(kCFLVMSReportErrorRequestFields), CFLCompleteness::ShortBodyMalformed))
CFL_TABLE_CONSTRUCTOR(CFLVMSReportErrorResponse, CFLTableResponse, 2203, kReportErrorReply)

}  // namespace cfl
