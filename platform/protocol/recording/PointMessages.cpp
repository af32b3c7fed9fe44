#include "platform/protocol/recording/PointMessages.h"

#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "platform/protocol/framework/CFL_Refusal.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/LeRecord.h"
#include "platform/protocol/framework/PeerJson.h"

namespace cfl {

namespace {
constexpr CFLBodyLayout kBinaryReply = rawBody();
constexpr CFLBodyLayout kJsonReply = rawBody();
}  // namespace

CFL_TABLE_FIELDS(CFLCUQueryPointRequest, CFL_QUERY_POINT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryPointRequest, CFLTableRequest, 74, checkedForm(kCFLCUQueryPointRequestFields, 256, 512))
CFL_TABLE_FIELDS(CFLCUQueryPointExRequest, CFL_QUERY_POINT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryPointExRequest, CFLTableRequest, 2262,
                      checkedForm(kCFLCUQueryPointExRequestFields, 256, 512))

CFLCUQueryPointResponse::CFLCUQueryPointResponse() : CFLTableResponse(74, kBinaryReply) {}

int32_t CFLCUQueryPointResponse::encode() {
  std::string body;
  CFLRecordWriter out(body);
  const size_t n = std::min<size_t>(count, kPointTableSize);
  for (size_t i = 0; i < n; ++i) {
    out.u8(points[i].Code);
    out.text(points[i].text, sizeof points[i].text);
    out.text(points[i].Name, sizeof points[i].Name);
  }
  std::memcpy(getBody(), body.data(), body.size());
  commitBody(static_cast<int32_t>(body.size()));
  // A binary body sets its own length: toStream would measure it as text.
  ContentLength = static_cast<int32_t>(body.size());
  contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  return toStream() < 0 ? -1 : 0;
}

int32_t CFLCUQueryPointResponse::decode(const char* bytes, int32_t length) {
  const int32_t r = CFLTableResponse::decode(bytes, length);
  if (r <= 0) return r;
  // Whole records of the bytes held, at most the table's 128. A body that
  // ends inside a record was cut or garbled: no list (a refusal is still told).
  const size_t held = static_cast<size_t>(std::max(0, std::min(ContentLength, getBodyLength())));
  if (held % kPointRecordSize != 0) return refusedOr(*this, r, -1);
  const size_t n = std::min(held / kPointRecordSize, kPointTableSize);
  CFLRecordReader in(getBody(), held);
  for (size_t i = 0; i < n; ++i) {
    points[i].Code = in.u8();
    in.text(points[i].text, sizeof points[i].text, sizeof points[i].text);
    in.text(points[i].Name, sizeof points[i].Name, sizeof points[i].Name);
  }
  count = static_cast<uint8_t>(n);
  return r;
}

CFLCUQueryPointExResponse::CFLCUQueryPointExResponse() : CFLTableResponse(2262, kJsonReply) {}

int32_t CFLCUQueryPointExResponse::encode() {
  Json::Value root;
  const size_t n = std::min<size_t>(count, kPointTableSize);
  for (size_t i = 0; i < n; ++i) {
    Json::Value point;
    point["Code"] = points[i].Code;
    point["Name"] = std::string(points[i].Name, strnlen(points[i].Name, sizeof points[i].Name));
    point["WatchPoint"] = points[i].WatchPoint;
    point["LeisureTime"] = points[i].LeisureTime;
    point["Enable"] = points[i].Enable;
    root["params"]["QueryPointList"].append(point);
  }
  if (n == 0) root["params"]["QueryPointList"] = Json::Value();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "   ";
  const std::string text = Json::writeString(writer, root) + "\n";
  if (text.size() >= static_cast<size_t>(CFL_MAX_BODY_LEN)) return -1;  // the list would be cut
  std::memcpy(getBody(), text.data(), text.size());
  commitBody(static_cast<int32_t>(text.size()));
  ContentLength = static_cast<int32_t>(text.size());
  contentTypeCode = HTTP_CONTENT_JSON;
  return toStream() < 0 ? -1 : 0;
}

// The points of the JSON reply, by the reading rule of every peer number: a
// point's "Code" is needed, its other numbers must read when they are there,
// and a list or a point that is no list or object makes the reply
// unreadable. "QueryPointList" null or absent (or "params" absent) is a
// camera without points.
int32_t CFLCUQueryPointExResponse::decode(const char* bytes, int32_t length) {
  const int32_t r = CFLTableResponse::decode(bytes, length);
  if (r <= 0) return r;
  const char* text = reinterpret_cast<const char*>(getBody());
  Json::Value root;
  if (!parsePeerJson(text, text + std::strlen(text), root)) return refusedOr(*this, r, -1);
  count = 0;
  if (!root.isObject()) return refusedOr(*this, r, -1);
  // The platform writes no list for a camera without points: no parameters,
  // or no list in them, is none.
  const Json::Value& params = peerMember(root, "params");
  if (params.isNull()) return r;
  if (!params.isObject()) return refusedOr(*this, r, -1);
  const Json::Value& list = peerMember(params, "QueryPointList");
  if (list.isNull()) return r;
  if (!list.isArray()) return refusedOr(*this, r, -1);
  PointRecordEx read[kPointTableSize];
  size_t n = 0;
  for (const Json::Value& point : list) {
    if (n == kPointTableSize) break;  // the table's end
    if (!point.isObject()) return refusedOr(*this, r, -1);
    PointRecordEx& rec = read[n++];
    const Json::Value& name = peerMember(point, "Name");
    if (!name.isNull() && !name.isString()) return refusedOr(*this, r, -1);
    boundedCopy(rec.Name, sizeof rec.Name, name.isString() ? name.asCString() : "");
    if (peerNumber(point, "Code", &rec.Code) != PeerField::kRead) return refusedOr(*this, r, -1);
    // The three values are the platform's integers, written signed: read as
    // written (one past an int32 is none of them, never a negative one).
    for (int32_t* field : {&rec.WatchPoint, &rec.LeisureTime, &rec.Enable}) {
      const char* key = field == &rec.WatchPoint ? "WatchPoint" : field == &rec.LeisureTime ? "LeisureTime" : "Enable";
      // Read wide (a value) and at the field's width (2^63 and above, which
      // the wide reading keeps as negative bits, are past it).
      int64_t wide = 0;
      int32_t narrow = 0;
      const PeerField read = peerNumber(point, key, &wide);
      if (read == PeerField::kUnreadable ||
          (read == PeerField::kRead &&
           (peerNumber(point, key, &narrow) != PeerField::kRead || !std::in_range<int32_t>(wide)))) {
        return refusedOr(*this, r, -1);
      }
      if (read == PeerField::kRead) *field = static_cast<int32_t>(wide);
    }
  }
  for (size_t i = 0; i < n; ++i) points[i] = read[i];
  count = static_cast<uint8_t>(n);
  return r;
}

}  // namespace cfl
