/*
 * Binds the vehicle, person, bus and route messages to their opcodes and body layouts. Most need
 * just a field table and a constructor, with the shared base classes doing the work. The picture
 * stream request chooses between two forms when it encodes. The route plan goes further: the table
 * covers the head of its body, and the code here appends and reads back the two point lists that
 * follow it.
 */
#include "platform/protocol/traffic/VehicleInfoMessages.h"

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

namespace cfl {

CFL_TABLE_FIELDS(CFLCUQueryCarInfoRequest, CFL_QUERY_CAR_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryCarInfoRequest, CFLTableRequest, 161,
                      checkedForm(kCFLCUQueryCarInfoRequestFields, 128, 128))
CFL_TABLE_FIELDS(CFLCUQueryCarInfoResponse, CFL_QUERY_CAR_INFO_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryCarInfoResponse, CFLTableResponse, 161,
                      shortBodyCheck(elementXmlBody(kCFLCUQueryCarInfoResponseFields)))

CFL_TABLE_FIELDS(CFLCUSaveCarInfoRequest, CFL_SAVE_CAR_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveCarInfoRequest, CFLTableRequest, 162,
                      checkedForm(kCFLCUSaveCarInfoRequestFields, 2176, 2176))
CFL_TABLE_CONSTRUCTOR(CFLCUSaveCarInfoResponse, CFLTableResponse, 162, kEmptyReplyUselessRequired)

namespace {
const CFLField kCarInfoFields[] = {CFL_DESCRIBE_FIELDS(CFL_CAR_INFO_FIELDS, CFLCUCarInfoRequest)};
// Counts cameraid, type and streamtype. msg1 must stay last in the field list, and this number
// must change if a field is added before it.
constexpr size_t kCarInfoPairsWithoutMessage = 3;
// The longest pair is msg1: 5 characters of "msg1=" and up to 1,023 of text, 1,028 in all.
const CFLBodyLayout kCarInfoForm = checkedForm(kCarInfoFields, 1100, 1100);
const CFLBodyLayout kCarInfoFormWithoutMessage =
    checkedForm(std::span<const CFLField>(kCarInfoFields).first(kCarInfoPairsWithoutMessage), 1100, 1100);
}  // namespace

// The constructor installs the full form, so msg1 is among the fields known for reading; encode()
// makes its own choice.
CFLCUCarInfoRequest::CFLCUCarInfoRequest() : CFLTableRequest(200, kCarInfoForm) {}

int32_t CFLCUCarInfoRequest::encode() {
  // With an empty msg1 the shorter form leaves the pair out altogether instead of sending "msg1="
  // with no value.
  return encodeBody(*this, msg1[0] != '\0' ? kCarInfoForm : kCarInfoFormWithoutMessage);
}

CFL_TABLE_FIELDS(CFLCUCarInfoResponse, CFL_CAR_INFO_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUCarInfoResponse, CFLTableResponse, 200, strictXml(kCFLCUCarInfoResponseFields))

CFL_TABLE_FIELDS(CFLCUStopCarInfoRequest, CFL_STOP_CAR_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStopCarInfoRequest, CFLTableRequest, 201, checkedForm(kCFLCUStopCarInfoRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUStopCarInfoResponse, CFLTableResponse, 201, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLModifyPathPlanRequest, CFL_MODIFY_PATH_PLAN_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLModifyPathPlanRequest, CFLTableRequest, 1006, checkedForm(kCFLModifyPathPlanRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLModifyPathPlanResponse, CFLTableResponse, 1006, kEmptyReplyUselessRequired)

// -- Route plans ---------------------------------------------------------------

namespace {
using RoutePlan = CFLCUModifyPathPlanRequest;
// Also covers the point pairs: "nopassLongitude=" is 16 characters and the longest "%f" double
// 317, together 333.
constexpr uint16_t kRoutePiece = 384;
const CFLField kRouteFields[] = {CFL_DESCRIBE_FIELDS(CFL_ROUTE_PLAN_FIELDS, CFLCUModifyPathPlanRequest)};
// The head has to end in "&", because appendPoints() starts directly with a key.
const CFLBodyLayout kRouteHead = checkedForm(kRouteFields, kRoutePiece, kRoutePiece, CFL_BODY_TRAILING_AMP);

// "%f" in the C locale whatever the process's locale.
void appendFixed(std::string& out, double v) {
  // The largest double prints 309 digits, a point and 6 decimals, plus a sign: 317 characters.
  char text[400];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6);
  if (r.ec == std::errc()) out.append(text, static_cast<size_t>(r.ptr - text));
}

// Latitude must be written last of a point's four pairs, since readPoint() moves to the next point
// when it sees one.
void appendPoints(std::string& out, const char* prefix, const PathPoint (&points)[RoutePlan::kPoints], bool lastList) {
  const std::string p = prefix;
  for (size_t i = 0; i < RoutePlan::kPoints; ++i) {
    // The i8 codes widen with their sign and go out unsigned: -1 is 4294967295.
    out += p + "Logi=" + std::to_string(static_cast<uint32_t>(static_cast<int32_t>(points[i].Logi))) + "&";
    out += p + "Lati=" + std::to_string(static_cast<uint32_t>(static_cast<int32_t>(points[i].Lati))) + "&";
    out += p + "Longitude=";
    appendFixed(out, points[i].Longitude);
    out += "&" + p + "Latitude=";
    appendFixed(out, points[i].Latitude);
    // Each pair is followed by "&" except the very last of the body, the latitude of the fifth
    // point to avoid.
    if (!(lastList && i + 1 == RoutePlan::kPoints)) out += "&";
  }
}

// std::from_chars accepts no leading "+", so it is removed first. Text that is not a number, or is
// out of range, gives 0; trailing characters are ignored, so "12.5x" reads as 12.5.
double readDouble(std::string_view value) {
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  double v = 0;
  std::from_chars(value.data(), value.data() + value.size(), v);
  return v;
}

// Reads one point key of a list ("Logi", "Lati", "Longitude" or "Latitude"
// after the list's prefix); the latitude completes the point.
void readPoint(PathPoint (&points)[RoutePlan::kPoints], size_t& next, std::string_view field, std::string_view value) {
  if (next >= RoutePlan::kPoints) return;
  PathPoint& p = points[next];
  if (field == "Logi") {
    // The cast keeps the low 8 bits, which undoes the widening done on sending: 4294967295 becomes
    // -1 again.
    p.Logi = static_cast<int8_t>(readUnsigned(value));
  } else if (field == "Lati") {
    p.Lati = static_cast<int8_t>(readUnsigned(value));
  } else if (field == "Longitude") {
    p.Longitude = readDouble(value);
  } else if (field == "Latitude") {
    p.Latitude = readDouble(value);
    // A point that arrives without its latitude does not advance `next`, so the following point's
    // values overwrite it.
    ++next;
  }
}
}  // namespace

CFLCUModifyPathPlanRequest::CFLCUModifyPathPlanRequest() : CFLTableRequest(1007, kRouteHead) {}

// Builds the message itself instead of calling the base encode(), which knows the head fields
// alone. The order is head, points to pass, points to avoid, then URL, length and content type,
// all set before toStream() writes the message.
int32_t RoutePlan::encode() {
  char head[CFL_MAX_BODY_LEN];
  const int32_t n = writeFormText(*this, kRouteHead, head, sizeof head, true);
  if (n < 0) return -1;
  std::string body(head, static_cast<size_t>(n));
  appendPoints(body, "pass", passPoints, false);
  appendPoints(body, "nopass", nopassPoints, true);
  // Coordinates far out of range print long: a body past the buffer is refused.
  if (setBody(body.data(), static_cast<int32_t>(body.size())) != 0) return -1;
  formatUrl();
  ContentLength = static_cast<int32_t>(body.size());
  contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  return toStream() < 0 ? -1 : 0;
}

// The base class reads the head first; a second walk over the same body then collects the points.
// Points not in the body keep the values they had, so decoding into a used message can leave old
// ones at the end of a list.
int32_t RoutePlan::decode(const char* bytes, int32_t count) {
  const int32_t r = CFLTableRequest::decode(bytes, count);
  if (r < 0) return r;
  size_t nextPass = 0;
  size_t nextNopass = 0;
  walkFormPairs(bodyTextOf(*this), kRoutePiece, [&](std::string_view key, std::string_view value) {
    // The rest of the key names the member: "nopassLatitude" gives "Latitude". Each list has its
    // own index, so the two may arrive interleaved.
    if (key.substr(0, 6) == "nopass") {
      readPoint(nopassPoints, nextNopass, key.substr(6), value);
    } else if (key.substr(0, 4) == "pass") {
      readPoint(passPoints, nextPass, key.substr(4), value);
    }
  });
  return r;
}

CFL_TABLE_CONSTRUCTOR(CFLCUModifyPathPlanResponse, CFLTableResponse, 1007, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGetBusInfoRequest, CFL_BUS_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetBusInfoRequest, CFLTableRequest, 1020, checkedForm(kCFLCUGetBusInfoRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUGetBusInfoResponse, CFLTableResponse, 1020, kRawReply)

CFLCarWifiStateRequest::CFLCarWifiStateRequest() : CFLOptionCommandMessage(2118, kOptionCommandRequest) {}
// Shares opcode 2118 with the request; the base type and the layout are what differ.
CFLCarWifiStateResponse::CFLCarWifiStateResponse() : CFLOptionCommandMessage(2118, kOptionCommandReply) {}

}  // namespace cfl
