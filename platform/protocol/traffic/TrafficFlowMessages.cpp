/*
 * Builds and reads the traffic messages. Most classes only join an operation number to a layout
 * and leave the work to their table base, but two carry code of their own. The typed payload is
 * cut out of a form by parseBody(), which lets the last value run on past "&". The device report
 * goes through an XML document in both directions, and its lane records are written and read from
 * one attribute table, so the two sides cannot drift apart.
 */
#include "platform/protocol/traffic/TrafficFlowMessages.h"

#include <charconv>
#include <cstdlib>
#include <iterator>
#include <string>
#include <system_error>

#include <pugixml.hpp>

#include "platform/protocol/framework/PugiText.h"

namespace cfl {

CFLTrafficConfigRequest::CFLTrafficConfigRequest() : CFLOptionCommandMessage(2116, kOptionCommandRequest) {}
CFLTrafficConfigResponse::CFLTrafficConfigResponse() : CFLOptionCommandMessage(2116, kOptionCommandReply) {}

namespace {
// Differs from kDevFlowBody below in one point: completeness stays at what rawBody() gives,
// because no code here parses this body.
constexpr CFLBodyLayout kFlowStateBody = [] {
  CFLBodyLayout layout = rawBody(CFL_BODY_URL_STEP);
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}();
}  // namespace
CFL_TABLE_CONSTRUCTOR(CFLFlowStateRequest, CFLTableRequest, 2117, kFlowStateBody)
CFL_TABLE_CONSTRUCTOR(CFLFlowStateResponse, CFLTableResponse, 2117, kRawReply)

// -- TrafficMsg ----------------------------------------------------------------

namespace {
constexpr CFLBodyLayout kTrafficMsgBody = attachedDataBody();
// Describes the pairs apart from "data". That name is given separately in the layout below because
// its value is raw bytes, not a field of the form.
const CFLField kTrafficMsgPairs[] = {CFL_DESCRIBE_FIELDS(CFL_TRAFFIC_MSG_FIELDS, CFLTrafficMsgRequest)};
const CFLAttachedLayout kTrafficMsgAttached{kTrafficMsgPairs, std::size(kTrafficMsgPairs), "data"};
}  // namespace

CFLTrafficMsgRequest::CFLTrafficMsgRequest() : CFLAttachedDataRequest(2119, kTrafficMsgBody, kTrafficMsgAttached) {}

int32_t CFLTrafficMsgRequest::decode(const char* bytes, int32_t size) {
  if (bytes == nullptr) return -1;
  const int32_t r = CFLAttachedDataRequest::decode(bytes, size);
  // Only -1 is remapped, because a null buffer has already taken that value; every other result of
  // the base passes through unchanged.
  return r == -1 ? -2 : r;
}

// Walks the pairs once and hands the payload over at the end. For "type=3&count=5&data=ab&cdefg"
// the value found is "ab&cdefg", and the count cuts it to "ab&cd".
int32_t CFLTrafficMsgRequest::parseBody(const char* body, int32_t length) {
  if (body == nullptr) return -1;
  // A zero or negative length reads as an empty body: type keeps its value and the payload becomes
  // empty.
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  const std::string_view text(body, n);
  // Tells "count=0", which empties the payload, from a missing count, which leaves it whole.
  bool counted = false;
  uint32_t stated = 0;
  std::string_view payload;
  // The walk cuts a pair to one character less than the size given, so n + 1 means that no pair is
  // shortened.
  walkFormPairs(
      text, n + 1,
      [&](std::string_view key, std::string_view value) {
        // When the key is repeated the last value wins, but only among pairs before "data", which
        // ends the walk.
        if (key == "type") type = static_cast<uint32_t>(readUnsigned(value));
        if (key == "count") {
          stated = static_cast<uint32_t>(readUnsigned(value));
          counted = true;
        }
        if (key == "data") payload = value;
      },
      "data");
  // The value may hold NUL bytes: it is the rest of the body by its length,
  // never more than the count stated before it.
  if (counted && stated < payload.size()) payload = payload.substr(0, stated);
  // The stated count stays in a local variable; the count member is set through this call, from
  // the bytes really taken.
  setData(payload.data(), static_cast<int32_t>(payload.size()));
  return 0;
}

CFL_TABLE_CONSTRUCTOR(CFLTrafficMsgResponse, CFLTableResponse, 2119, kRawReply)

// -- Traffic-flow reports ------------------------------------------------------

CFL_TABLE_FIELDS(CFLTrafficFlowRequest, CFL_TRAFFIC_FLOW_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLTrafficFlowRequest, CFLTableRequest, 2136, checkedForm(kCFLTrafficFlowRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLTrafficFlowResponse, CFLTableResponse, 2136, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLSubscribeTrafficFlowRequest, CFL_SUBSCRIBE_FLOW_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLSubscribeTrafficFlowRequest, CFLTableRequest, 2137,
                      keyValueBody(kCFLSubscribeTrafficFlowRequestFields))
CFL_TABLE_FIELDS(CFLSubscribeTrafficFlowResponse, CFL_SUBSCRIBE_FLOW_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLSubscribeTrafficFlowResponse, CFLTableResponse, 2137,
                      strictXml(kCFLSubscribeTrafficFlowResponseFields))

namespace {
// The attributes of a lane, in the record's order: each names its field.
struct LaneAttribute {
  const char* name;
  // Says which one of the three member pointers below is set. The other two are null and must not
  // be applied to a record.
  enum Kind { Wide, Int, Real } kind;
  int64_t TrafficLaneFlow::*wide;
  int32_t TrafficLaneFlow::*integer;
  float TrafficLaneFlow::*real;
};
// The attribute name is the member's own name turned into text, so renaming a member of
// TrafficLaneFlow changes the XML.
#define CFL_LANE_INT(field) {#field, LaneAttribute::Int, nullptr, &TrafficLaneFlow::field, nullptr}
#define CFL_LANE_REAL(field) {#field, LaneAttribute::Real, nullptr, nullptr, &TrafficLaneFlow::field}
// The order here is the order of writing. Reading looks attributes up by name, so a received
// record may have them in another order.
const LaneAttribute kLaneAttributes[] = {
    {"DateTime", LaneAttribute::Wide, &TrafficLaneFlow::DateTime, nullptr, nullptr},
    CFL_LANE_INT(DetectorID), CFL_LANE_INT(Volume), CFL_LANE_INT(FlowRate),
    CFL_LANE_REAL(AverageSpeed), CFL_LANE_REAL(TimeOccupancy), CFL_LANE_REAL(TimeHeadway), CFL_LANE_REAL(Length),
    CFL_LANE_REAL(BackOfQueue), CFL_LANE_REAL(TravelTime), CFL_LANE_REAL(Delay),
    CFL_LANE_INT(MotoVehicles), CFL_LANE_INT(SmallVehicles), CFL_LANE_INT(MediumVehicles),
    CFL_LANE_INT(LargeVehicles), CFL_LANE_INT(LongVehicles), CFL_LANE_INT(State), CFL_LANE_INT(Flow),
    CFL_LANE_INT(Period), CFL_LANE_INT(DrivingDir), CFL_LANE_INT(Direction), CFL_LANE_INT(PeriodBySeconds),
    CFL_LANE_REAL(SpaceOccupyRatio), CFL_LANE_REAL(SpaceHeadway),
};
#undef CFL_LANE_INT
#undef CFL_LANE_REAL

// "%g" of the value widened to double, in the C locale.
std::string general(float v) {
  char text[64];
  // Six significant digits: 12.3456789 becomes "12.3457" and 1234567 becomes "1.23457e+06". The
  // text gets no closing NUL, so its length comes from r.ptr.
  const auto r = std::to_chars(text, text + sizeof text, static_cast<double>(v), std::chars_format::general, 6);
  return r.ec == std::errc() ? std::string(text, static_cast<size_t>(r.ptr - text)) : std::string("0");
}

void writeLane(pugi::xml_node lane, const TrafficLaneFlow& flow) {
  // Zero values are written too, so a reader overwrites each field of its record.
  for (const LaneAttribute& a : kLaneAttributes) {
    switch (a.kind) {
      case LaneAttribute::Wide: lane.append_attribute(a.name).set_value(std::to_string(flow.*a.wide).c_str()); break;
      case LaneAttribute::Int: lane.append_attribute(a.name).set_value(std::to_string(flow.*a.integer).c_str()); break;
      case LaneAttribute::Real: lane.append_attribute(a.name).set_value(general(flow.*a.real).c_str()); break;
    }
  }
}

void readLane(pugi::xml_node lane, TrafficLaneFlow& flow) {
  for (const LaneAttribute& a : kLaneAttributes) {
    const pugi::xml_attribute attribute = lane.attribute(a.name);
    if (!attribute) continue;  // an absent attribute leaves its field
    const char* text = attribute.value();
    switch (a.kind) {
      // Reading stops at the first character that is no digit: "12abc" gives 12, and "abc" gives
      // 0.
      case LaneAttribute::Wide: flow.*a.wide = std::strtoll(text, nullptr, 10); break;
      case LaneAttribute::Int: flow.*a.integer = static_cast<int32_t>(std::strtol(text, nullptr, 10)); break;
      case LaneAttribute::Real: {
        // The conversion leaves v alone when it fails, so text without a number reads as 0.
        double v = 0;
        std::string_view t(text);
        while (!t.empty() && isBlank(static_cast<unsigned char>(t.front()))) t.remove_prefix(1);
        // std::from_chars accepts neither leading blanks nor a "+", so both are removed first: "
        // +3.5" reads as 3.5.
        if (!t.empty() && t.front() == '+') t.remove_prefix(1);
        std::from_chars(t.data(), t.data() + t.size(), v);
        flow.*a.real = static_cast<float>(v);
        break;
      }
    }
  }
}

const CFLField kDevFlowFields[] = {CFL_DESCRIBE_FIELDS(CFL_DEV_TRAFFIC_FLOW_FIELDS, CFLDevTrafficFlowRequest)};
constexpr CFLBodyLayout kDevFlowBody = [] {
  CFLBodyLayout layout = rawBody(CFL_BODY_URL_STEP);
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  // decode() parses the body as one document, and a part of it would not parse.
  layout.completeness = CFLCompleteness::WholeBody;
  return layout;
}();
const CFLBodyLayout kDevFlowLayout = [] {
  CFLBodyLayout layout = kDevFlowBody;
  layout.fields = kDevFlowFields;  // read and written by the class itself
  return layout;
}();
}  // namespace

CFLDevTrafficFlowRequest::CFLDevTrafficFlowRequest() : CFLTableRequest(2153, kDevFlowLayout) {}

// Builds the document in memory, prints it straight into the body buffer and only then lets the
// base write the message, which needs the final length.
int32_t CFLDevTrafficFlowRequest::encode() {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("utf-8");
  pugi::xml_node root = doc.append_child("DevTrafficFlow");
  // The copy is bounded by the array and adds the closing NUL that pugixml needs, even when the
  // text fills the array.
  root.append_child("channelId").text().set(std::string(channelId, strnlen(channelId, sizeof channelId)).c_str());
  root.append_child("direct").text().set(std::string(direct, strnlen(direct, sizeof direct)).c_str());
  root.append_child("trafficLaneNum").text().set(std::to_string(trafficLaneNum).c_str());
  // Bounded by the array as well as by the count; a negative count writes no lanes.
  for (int32_t i = 0; i < trafficLaneNum && i < static_cast<int32_t>(kLanes); ++i) {
    pugi::xml_node lane = root.append_child("flowState");
    if (!lane) return -1;
    writeLane(lane, flowState[i]);
  }
  const int32_t length = printPugiDocument(doc, reinterpret_cast<char*>(getBody()), CFL_MAX_BODY_LEN);
  if (length < 0) return -1;
  commitBody(length);
  ContentLength = length;
  return CFLTableRequest::encode();
}

int32_t CFLDevTrafficFlowRequest::decode(const char* bytes, int32_t count) {
  const int32_t r = CFLTableRequest::decode(bytes, count);
  if (r < 0) return r;
  const std::string_view text = bodyTextOf(*this);
  pugi::xml_document doc;
  if (!parsePugiDocument(doc, text.data(), text.size())) return -1;
  const pugi::xml_node root = doc.child("DevTrafficFlow");
  const pugi::xml_node channel = root.child("channelId");
  const pugi::xml_node dir = root.child("direct");
  const pugi::xml_node lanes = root.child("trafficLaneNum");
  // A lookup on a null pugixml node gives another null node, so one test after all four lookups is
  // enough. It stands before the copies, so a refused document does not reach them.
  if (!root || !channel || !dir || !lanes) return -1;
  boundedCopy(channelId, sizeof channelId, channel.text().get());
  boundedCopy(direct, sizeof direct, dir.text().get());
  // Keeps the number as stated, which may differ from the records present. With 10 stated and 10
  // sent, this holds 10 while flowState has 8, so a loop over the lanes must also stop at kLanes.
  trafficLaneNum = static_cast<int32_t>(std::strtol(lanes.text().get(), nullptr, 10));
  size_t k = 0;
  // Entries after the last record received keep what they held before, which matters when a
  // message object is reused.
  for (pugi::xml_node lane = root.child("flowState"); lane && k < kLanes; lane = lane.next_sibling("flowState")) {
    readLane(lane, flowState[k++]);
  }
  return r;
}

namespace {
// kRawReply with one change: the body has to be there whole.
constexpr CFLBodyLayout kStrictRawReply = [] {
  CFLBodyLayout layout = rawBody();
  layout.completeness = CFLCompleteness::WholeBody;
  return layout;
}();
}  // namespace
CFL_TABLE_CONSTRUCTOR(CFLDevTrafficFlowResponse, CFLTableResponse, 2153, kStrictRawReply)

CFL_TABLE_CONSTRUCTOR(CFLCuQueryLotPointsRequest, CFLTableRequest, 2154, kRawReply)
CFL_TABLE_CONSTRUCTOR(CFLCuQueryLotPointsResponse, CFLTableResponse, 2154, kRawReply)

CFL_TABLE_FIELDS(CFLCUTrafficMessageRequest, CFL_CU_TRAFFIC_MESSAGE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUTrafficMessageRequest, CFLTableRequest, 2193,
                      checkedForm(kCFLCUTrafficMessageRequestFields, 3200, 3200))
CFL_TABLE_FIELDS(CFLCUTrafficMessageResponse, CFL_CU_TRAFFIC_MESSAGE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUTrafficMessageResponse, CFLTableResponse, 2193,
                      elementXmlBody(kCFLCUTrafficMessageResponseFields))

}  // namespace cfl
