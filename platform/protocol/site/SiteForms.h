#pragma once
// Layouts that the site-monitoring family repeats: raw bodies with a given
// Content-Type and completeness check, and UrlHelper forms with a check.
// Each class of the family is its field list and one of these layouts.
#include <span>

#include "platform/protocol/case/CaseForms.h"

namespace cfl {

constexpr int8_t kNoContentType = HTTP_CONTENT_NONE;
constexpr int8_t kXmlContent = HTTP_CONTENT_TEXT_XML;
constexpr int8_t kOctetContent = HTTP_CONTENT_OCTET_STREAM;

// A raw body that only its sender and receiver know: encode serialises what
// the sender placed (a request also writes its URL).
constexpr CFLBodyLayout rawLayout(int8_t contentType, CFLCompleteness check, bool request = false) {
  CFLBodyLayout layout = rawBody(request ? CFL_BODY_URL_STEP : 0u);
  layout.contentType = contentType;
  layout.completeness = check;
  return layout;
}
// A UrlHelper form (last "=", untrimmed, absent keys read as 0 or empty).
constexpr CFLBodyLayout urlForm(std::span<const CFLField> fields, CFLCompleteness check,
                                int8_t contentType = kContentTypeByFamily) {
  CFLBodyLayout layout = keyValueBody(fields);
  layout.completeness = check;
  layout.contentType = contentType;
  return layout;
}
// An empty XML reply ("body" with its "useless" element).
inline constexpr CFLBodyLayout kSiteEmptyReply = kEmptyReplyUselessRequired;

}  // namespace cfl

// A class that is its field list on a form, refusing a pair its piece would cut:
//   CFL_SITE_FORM(CFLCUSetDoorAuthRequest, CFL_SET_DOOR_AUTH_FIELDS, 164, 192)
#define CFL_SITE_FORM(Name, LIST, opcode, piece) \
  CFL_TABLE_FIELDS(Name, LIST)                   \
  CFL_TABLE_CONSTRUCTOR(Name, CFLTableRequest, opcode, checkedForm(k##Name##Fields, piece, piece))
// A class that is its field list on a UrlHelper form (check, content type):
//   CFL_URL_FORM(CFLVqdsAlarmRequest, CFLTableRequest, CFL_VQDS_ALARM_FIELDS, 2157, kStrict)
#define CFL_URL_FORM(Name, Base, LIST, opcode, ...) \
  CFL_TABLE_FIELDS(Name, LIST)                      \
  CFL_TABLE_CONSTRUCTOR(Name, Base, opcode, urlForm(k##Name##Fields, __VA_ARGS__))
