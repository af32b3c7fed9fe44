/*
 * Binds the waste messages to their operation numbers and body layouts. Most are only a field list
 * or a raw layout; the list-entry request and the label reply build their documents themselves.
 * These two print the whole text first, put it into the body through placeBody, and only then call
 * the base encode. Their decode runs the other way: the base decode first, then the document is
 * read out of the body.
 */
#include "platform/protocol/site/WasteMessages.h"

#include <pugixml.hpp>

#include <cstring>

#include "platform/protocol/framework/PugiText.h"

namespace cfl {

namespace {
constexpr CFLBodyLayout kWasteWaitingRaw = rawLayout(kNoContentType, kLargeBody);
constexpr CFLBodyLayout kStrictXmlRaw = rawLayout(kXmlContent, kStrict, true);
constexpr CFLBodyLayout kStrictOctetRaw = rawLayout(kOctetContent, kStrict);

// Places a printed text as the body: -1 when it would not fit whole.
int32_t placeBody(HTTPCommon& pdu, const std::string& text, int32_t contentType) {
  // The bound is strict because a zero is written behind the text: CFL_MAX_BODY_LEN - 1 bytes
  // still fit, CFL_MAX_BODY_LEN are refused. A refusal leaves the message as it was.
  if (text.size() >= static_cast<size_t>(CFL_MAX_BODY_LEN)) return -1;
  std::memcpy(pdu.getBody(), text.data(), text.size());
  pdu.getBody()[text.size()] = 0;
  pdu.commitBody(static_cast<int32_t>(text.size()));
  pdu.ContentLength = static_cast<int32_t>(text.size());
  pdu.contentTypeCode = contentType;
  return 0;
}
}  // namespace

CFL_URL_FORM(CFLFiveUnionListAbandonRequest, CFLTableRequest, CFL_LIST_ABANDON_FIELDS, 2111, kStrict)
CFL_URL_FORM(CFLFiveUnionListAbandonResponse, CFLTableResponse, CFL_LIST_ABANDON_REPLY_FIELDS, 2111, kStrict)

CFLFiveUnionListInRequest::CFLFiveUnionListInRequest() : CFLTableRequest(2112, kStrictXmlRaw) {}

int32_t CFLFiveUnionListInRequest::encode() {
  // The document is printed into a buffer one byte longer than the body, so
  // a document the body cannot hold whole is seen and refused.
  std::string text(static_cast<size_t>(CFL_MAX_BODY_LEN) + 1, '\0');
  int length = 0;
  command.toXml(text.data(), static_cast<int>(text.size()), &length);
  text.resize(static_cast<size_t>(length));
  if (placeBody(*this, text, kXmlContent) < 0) return -1;
  return CFLTableRequest::encode();
}

int32_t CFLFiveUnionListInRequest::decode(const char* bytes, int32_t count) {
  // The base decode has to run first, since it provides the body read below. On its failure
  // command stays untouched.
  const int32_t r = CFLTableRequest::decode(bytes, count);
  if (r < 0) return r;
  const std::string body(reinterpret_cast<const char*>(getBody()), static_cast<size_t>(getBodyLength()));
  command.fromXml(body.c_str());
  return r;
}

CFL_TABLE_FIELDS(CFLFiveUnionListInResponse, CFL_LIST_IN_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFiveUnionListInResponse, CFLTableResponse, 2112,
                      helperXmlBody(kCFLFiveUnionListInResponseFields))

CFL_URL_FORM(CFLGetWasteLabelRequest, CFLTableRequest, CFL_WASTE_LABEL_FIELDS, 2113, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLGetWasteLabelResponse, CFLTableResponse, 2113, kWasteWaitingRaw)
CFL_URL_FORM(CFLGetFiveUnionInfoRequest, CFLTableRequest, CFL_FIVE_UNION_INFO_FIELDS, 2114, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLGetFiveUnionInfoResponse, CFLTableResponse, 2114, kWasteWaitingRaw)
CFL_URL_FORM(CFLGetLabelByFormCodeRequest, CFLTableRequest, CFL_FORM_CODE_FIELDS, 2127, kStrict)

CFL_TABLE_CONSTRUCTOR(CFLGetLabelByFormCodeResponse, CFLTableResponse, 2127, kStrictOctetRaw)

int32_t CFLGetLabelByFormCodeResponse::encode() {
  pugi::xml_document doc;
  prependXmlDeclaration(doc);
  pugi::xml_node info = doc.append_child("LabelInfo");
  for (const std::string& label : labels) info.append_child("Unit").append_attribute("label") = label.c_str();
  if (placeBody(*this, printPugiDocument(doc), kOctetContent) < 0) return -1;
  return CFLTableResponse::encode();
}

int32_t CFLGetLabelByFormCodeResponse::decode(const char* bytes, int32_t count) {
  const int32_t r = CFLTableResponse::decode(bytes, count);
  if (r < 0) return r;
  pugi::xml_document doc;
  // What was read before an XML error is taken as well.
  parsePugiDocument(doc, reinterpret_cast<const char*>(getBody()), static_cast<size_t>(getBodyLength()));
  // Other elements are skipped, and without a "LabelInfo" the loop does not run. A "Unit" that has
  // no label attribute still adds an entry, an empty one, because as_string() falls back to "".
  for (pugi::xml_node u = doc.child("LabelInfo").child("Unit"); u; u = u.next_sibling("Unit")) {
    labels.emplace_back(u.attribute("label").as_string());
  }
  return r;
}

}  // namespace cfl
