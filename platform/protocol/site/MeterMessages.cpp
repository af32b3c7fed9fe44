/*
 * Builds the meter and monitoring-device messages and reads the one body parsed here, the
 * device-data report. In the paged reading query the start reply gives _count and _querySession,
 * the get requests repeat the session with a _startIndex, and the stop request names it once more;
 * the numbers 2211, 2208 and 2212 do not follow that order. parseBody fills the report's public
 * fields from XML, using readDecimal for the measured values.
 */
#include "platform/protocol/site/MeterMessages.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PugiText.h"

namespace cfl {

namespace {
// A decimal read with a point whatever the process's locale (0 when none).
double readDecimal(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '+') ++text;
  // from_chars leaves this 0 in place when it finds no number.
  double v = 0;
  // Reads as far as the number goes: "+1.5 kPa" gives 1.5 and "12,5" gives 12. The plus is skipped
  // above because from_chars does not take one.
  std::from_chars(text, text + std::strlen(text), v);
  return v;
}
}  // namespace

CFL_URL_FORM(CFLFunUpdateThresholdRequest, CFLTableRequest, CFL_UPDATE_THRESHOLD_FIELDS, 2189, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLFunUpdateThresholdResponse, CFLTableResponse, 2189, rawLayout(kNoContentType, kStrict))
CFL_URL_FORM(CFLReportMeterStatusRequest, CFLTableRequest, CFL_METER_STATUS_FIELDS, 2190, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLReportMeterStatusResponse, CFLTableResponse, 2190, rawLayout(kNoContentType, kStrict))

CFL_URL_FORM(CFLCUStartGetMeterStatusRequest, CFLTableRequest, CFL_START_METER_FIELDS, 2211, kSmallBody)
CFL_URL_FORM(CFLCUStartGetMeterStatusResponse, CFLTableResponse, CFL_START_METER_REPLY_FIELDS, 2211, kSmallBody)
CFL_URL_FORM(CFLCUGetMeterStatusRequest, CFLTableRequest, CFL_GET_METER_FIELDS, 2208, kSmallBody)
CFL_TABLE_CONSTRUCTOR(CFLCUGetMeterStatusResponse, CFLTableResponse, 2208, rawLayout(kXmlContent, kSmallBody))
CFL_URL_FORM(CFLCUStopGetMeterStatusRequest, CFLTableRequest, CFL_STOP_METER_FIELDS, 2212, kSmallBody)
CFL_TABLE_CONSTRUCTOR(CFLCUStopGetMeterStatusResponse, CFLTableResponse, 2212, rawLayout(kOctetContent, kSmallBody))

CFL_URL_FORM(CFLMCDDevControlRequest, CFLTableRequest, CFL_MCD_CONTROL_FIELDS, 2201, kSmallBody)
CFL_URL_FORM(CFLMCDDevControlResponse, CFLTableResponse, CFL_MCD_CONTROL_REPLY_FIELDS, 2201, kSmallBody)

CFL_TABLE_CONSTRUCTOR(CFLMCDReportDevListRequest, CFLTableRequest, 2197, rawLayout(kXmlContent, kSmallBody, true))
CFL_TABLE_CONSTRUCTOR(CFLMCDReportDevListResponse, CFLTableResponse, 2197, rawLayout(kOctetContent, kSmallBody))
CFL_TABLE_CONSTRUCTOR(CFLMCDReportDevDataRequest, CFLTableRequest, 2200,
                      rawLayout(kOctetContent, kSmallBody, true))
CFL_TABLE_CONSTRUCTOR(CFLMCDReportDevDataResponse, CFLTableResponse, 2200, rawLayout(kOctetContent, kSmallBody))

int32_t CFLMCDReportDevDataRequest::parseBody(const char* text, size_t length) {
  if (text == nullptr) return -1;
  pugi::xml_document doc;
  if (!parsePugiDocument(doc, text, length)) return -1;
  // A missing root is no error: pugixml hands back empty nodes, so devId becomes empty, both
  // numbers 0 and the list empty, and the call returns 0.
  const pugi::xml_node root = doc.child("root");
  devId = root.child("devId").text().as_string();
  // strtol turns absent or non-numeric text into 0.
  devType = static_cast<int32_t>(std::strtol(root.child("devType").text().as_string(), nullptr, 10));
  num = static_cast<int32_t>(std::strtol(root.child("num").text().as_string(), nullptr, 10));
  // A second call replaces the earlier records instead of adding to them.
  dataRecords.clear();
  // Only "Data" elements are records: a trailing "num" or any other sibling
  // is not one more (empty) record.
  for (pugi::xml_node d = root.child("Data"); d; d = d.next_sibling("Data")) {
    MCDDataRecord r;
    // Each copy is told its own array's size, so resizing one in MCDDataRecord needs no change
    // here.
    boundedCopy(r.id, sizeof r.id, d.attribute("id").as_string());
    boundedCopy(r.time, sizeof r.time, d.attribute("time").as_string());
    boundedCopy(r.unit, sizeof r.unit, d.attribute("unit").as_string());
    boundedCopy(r.desc, sizeof r.desc, d.attribute("desc").as_string());
    r.isAlarm = static_cast<int32_t>(std::strtol(d.attribute("isAlarm").as_string(), nullptr, 10));
    r.aType = static_cast<int32_t>(std::strtol(d.attribute("aType").as_string(), nullptr, 10));
    r.level = static_cast<int32_t>(std::strtol(d.attribute("level").as_string(), nullptr, 10));
    r.val = readDecimal(d.attribute("val").as_string());
    dataRecords.push_back(r);
  }
  return 0;
}

}  // namespace cfl
