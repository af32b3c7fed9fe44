/*
 * Ties the resource, domain, e-map and lookup messages to their operation numbers and body
 * layouts, and tests whether a text may be used as a host name. Messages with fields go through a
 * form or XML table, while the rest pass a raw body and differ in whether the URL and content type
 * are written and in how completeness is judged. The constructors only choose a layout; the table
 * base does the work from there.
 */
#include "platform/protocol/devices/ResourceMessages.h"

namespace cfl {

namespace {
// Raw requests that write their URL and the octet-stream type; the caller's
// body goes out as it is.
constexpr CFLBodyLayout rawRequest(CFLCompleteness check) {
  // A fresh layout is made on each call, so setting its completeness does not touch the other raw
  // layouts.
  CFLBodyLayout layout = rawBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM);
  layout.completeness = check;
  return layout;
}
constexpr CFLBodyLayout kRawReply = rawBody();
// Used by CFLCUSendResourceRequest alone; the domain, e-map and channel requests share
// kRawRequestWhole. A change to either constant reaches all of its users.
constexpr CFLBodyLayout kRawRequestWaiting = rawRequest(CFLCompleteness::ShortBody);
constexpr CFLBodyLayout kRawRequestWhole = rawRequest(CFLCompleteness::WholeBody);
}  // namespace

CFL_TABLE_FIELDS(CFLGetResourceRequest, CFL_GET_RESOURCE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetResourceRequest, CFLTableRequest, 316, checkedForm(kCFLGetResourceRequestFields, 384, 4224))
CFL_TABLE_CONSTRUCTOR(CFLGetResourceResponse, CFLTableResponse, 316, kRawReply)

CFL_TABLE_CONSTRUCTOR(CFLSendResourceRequest, CFLTableRequest, 317, kRawRequestWaiting)
CFL_TABLE_CONSTRUCTOR(CFLSendResourceResponse, CFLTableResponse, 317, kRawReply)

CFL_TABLE_CONSTRUCTOR(CFLCUGetDomainInfoRequest, CFLTableRequest, 323, kRawRequestWhole)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDomainInfoResponse, CFLTableResponse, 323, kRawReply)

CFL_TABLE_FIELDS(CFLCUGetDomainADSByIdRequest, CFL_GET_DOMAIN_ADS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDomainADSByIdRequest, CFLTableRequest, 324,
                      checkedForm(kCFLCUGetDomainADSByIdRequestFields, 192, 1024))
CFL_TABLE_CONSTRUCTOR(CFLCUGetDomainADSByIdResponse, CFLTableResponse, 324, kRawReply)

CFL_TABLE_FIELDS(CFLCUQueryFileRequest, CFL_QUERY_FILE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryFileRequest, CFLTableRequest, 97, checkedForm(kCFLCUQueryFileRequestFields, 128, 128))
CFL_TABLE_FIELDS(CFLCUQueryFileResponse, CFL_QUERY_FILE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryFileResponse, CFLTableResponse, 97,
                      shortBodyCheck(elementXmlBody(kCFLCUQueryFileResponseFields)))

CFL_TABLE_CONSTRUCTOR(CFLCUGetEmapInfoRequest, CFLTableRequest, 355, kRawRequestWhole)
CFL_TABLE_FIELDS(CFLCUGetEmapInfoResponse, CFL_GET_EMAP_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetEmapInfoResponse, CFLTableResponse, 355, helperXmlBody(kCFLCUGetEmapInfoResponseFields))

CFL_TABLE_FIELDS(CFLCUGetManuFacByIDRequest, CFL_GET_MANUFAC_FIELDS)
const CFLBodyLayout kCFLCUGetManuFacByIDRequestBody =
    checkedForm(kCFLCUGetManuFacByIDRequestFields, 128, 128, CFL_BODY_TRAILING_AMP);
CFLCUGetManuFacByIDRequest::CFLCUGetManuFacByIDRequest() : CFLTableRequest(1031, kCFLCUGetManuFacByIDRequestBody) {
  // Set in the body, after the base constructor has run, so that this value is the one that stays.
  CFLMessage::unit = OP_CLIENT;
}
CFL_TABLE_FIELDS(CFLCUGetManuFacByIDResponse, CFL_GET_MANUFAC_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetManuFacByIDResponse, CFLTableResponse, 1031,
                      elementXmlBody(kCFLCUGetManuFacByIDResponseFields))

CFL_TABLE_CONSTRUCTOR(CFLCUGetDeviceByChannelIDRequest, CFLTableRequest, 1029, kRawRequestWhole)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDeviceByChannelIDResponse, CFLTableResponse, 1029, kRawReply)

bool isPlainHost(std::string_view host) {
  // A length of 255 passes and 256 does not. Empty text is refused, so the middle piece of a split
  // "a||b" is not taken as a host.
  if (host.empty() || host.size() > 255) return false;
  for (char c : host) {
    // The ranges are spelled out so that the result does not depend on the locale, and bytes above
    // 127 fail. Brackets let "[::1]" through. "|" is not in the set, so a server's host list must
    // be split before its pieces are tested here.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_' || c == ':' || c == '[' || c == ']';
    // One character outside the set refuses the whole host; nothing is stripped or repaired.
    if (!ok) return false;
  }
  return true;
}

}  // namespace cfl
