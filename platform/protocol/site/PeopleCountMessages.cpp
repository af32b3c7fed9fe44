/*
 * Defines the people-counting messages and the two hand-written reply parsers. The paged query
 * runs as start, page and stop: the start reply gives a querySession, which the page and stop
 * requests carry. Both parsers fill a records list but treat faults differently. The page parser
 * keeps the records read before the fault, while the time-range parser leaves either the complete
 * list or an empty one.
 */
#include "platform/protocol/site/PeopleCountMessages.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <cstring>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerNumber.h"
#include "platform/protocol/framework/PugiText.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

namespace {
constexpr uint16_t kCountPiece = 128;
}  // namespace

CFL_SITE_FORM(CFLCUStartQueryPersonCountRequest, CFL_START_PERSON_COUNT_FIELDS, 329, kCountPiece)
CFL_TABLE_FIELDS(CFLCUStartQueryPersonCountResponse, CFL_START_PERSON_COUNT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStartQueryPersonCountResponse, CFLTableResponse, 329,
                      elementXmlBody(kCFLCUStartQueryPersonCountResponseFields))

CFL_SITE_FORM(CFLCUQueryPersonCountRequest, CFL_PERSON_COUNT_PAGE_FIELDS, 330, kCountPiece)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryPersonCountResponse, CFLTableResponse, 330, rawLayout(kNoContentType, kLargeBody))

int32_t CFLCUQueryPersonCountResponse::parseBody(const char* text, int32_t length) {
  // This test comes before the clear, so a -1 leaves the records of an earlier parse in place. It
  // also keeps a negative length from turning into a huge size_t in the cast below.
  if (text == nullptr || length < 1) return -1;
  records.clear();
  XmlDoc doc;
  doc.loadString(std::string(text, strnlen(text, static_cast<size_t>(length))));
  // Every record that came is read: the count does not bound the page, but
  // fewer records than it do not read.
  if (doc.enterNode("PersonInfo")) {
    // The count is an attribute of PersonInfo and is read as an argument, while the document still
    // stands on that node and before readCounted() starts on the children.
    doc.readCounted("Person", doc.getAttrUInt("count"), [&] {
      PersonCountRecord r;
      r.channel = doc.getAttrInt("channel");
      boundedCopy(r.ruleName, sizeof r.ruleName, doc.getAttr("ruleName").c_str());
      r.startTime = doc.getAttrUInt("startTime");
      r.endTime = doc.getAttrUInt("endTime");
      r.enteredSubTotal = doc.getAttrInt("enteredSubTotal");
      r.exitedSubtotal = doc.getAttrInt("exitedSubtotal");
      r.avgInside = doc.getAttrInt("avgInside");
      r.maxInside = doc.getAttrInt("maxInside");
      // The attribute reads above are not checked one by one; this single test keeps a record with
      // a failed attribute out of the list.
      if (doc.ok()) records.push_back(r);
    });
  }
  if (!doc.ok()) {
    reportDecodeError("decode failed, err=%s.\n", doc.error().c_str());
    return -2;
  }
  return 0;
}

CFL_SITE_FORM(CFLCUStopQueryPersonCountRequest, CFL_STOP_PERSON_COUNT_FIELDS, 331, kCountPiece)
CFL_TABLE_CONSTRUCTOR(CFLCUStopQueryPersonCountResponse, CFLTableResponse, 331, kSiteEmptyReply)

CFL_TABLE_FIELDS(CFLCUQueryPersonsRequest, CFL_QUERY_PERSONS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryPersonsRequest, CFLTableRequest, 155,
                      checkedForm(kCFLCUQueryPersonsRequestFields, 256, 512))
CFL_TABLE_FIELDS(CFLCUQueryPersonsResponse, CFL_QUERY_PERSONS_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryPersonsResponse, CFLTableResponse, 155,
                      withCheck(elementXmlBody(kCFLCUQueryPersonsResponseFields), kLargeBody))

CFL_URL_FORM(CFLCUGetPeopleCountRequest, CFLTableRequest, CFL_GET_PEOPLE_COUNT_FIELDS, 2205, kSmallBody)
CFL_TABLE_CONSTRUCTOR(CFLCUGetPeopleCountResponse, CFLTableResponse, 2205, rawLayout(kXmlContent, kSmallBody))

int32_t CFLCUGetPeopleCountResponse::parseBody(const char* text, size_t length) {
  // Cleared before any check, so each failure return leaves an empty list, unlike the page parser
  // above.
  records.clear();
  if (text == nullptr) return -1;
  pugi::xml_document doc;
  if (!parsePugiDocument(doc, text, length)) return -1;
  // Only "Data" elements are records.
  for (pugi::xml_node d = doc.child("root").child("Data"); d; d = d.next_sibling("Data")) {
    // A document without "root" or without "Data" never gets here: pugixml hands back a null node,
    // the loop does not run, and the result is 0 with no records.
    PeopleCountRecord r;
    // A missing text attribute is no fault, since as_string() gives an empty string for it.
    r.beginTime = d.attribute("beginTime").as_string();
    r.endTime = d.attribute("endTime").as_string();
    r.memo = d.attribute("memo").as_string();
    r.department_code = d.attribute("department_code").as_string();
    // The counts are the record: both needed, both numbers, read as they
    // are written (signed: one past an int32 is no count).
    const pugi::xml_attribute in = d.attribute("count_in_ship");
    const pugi::xml_attribute out = d.attribute("count_out_ship");
    if (!in || !out || !readPeerValue(in.value(), &r.count_in_ship) || !readPeerValue(out.value(), &r.count_out_ship)) {
      // One bad count discards the whole reply: if the third element lacks count_out_ship, the two
      // records already stored go as well.
      records.clear();
      return -1;
    }
    records.push_back(std::move(r));
  }
  return 0;
}

CFL_URL_FORM(CFLCUReportPeopleCountRequest, CFLTableRequest, CFL_REPORT_PEOPLE_COUNT_FIELDS, 2206, kSmallBody)
CFL_TABLE_CONSTRUCTOR(CFLCUReportPeopleCountResponse, CFLTableResponse, 2206, rawLayout(kOctetContent, kSmallBody))

}  // namespace cfl
