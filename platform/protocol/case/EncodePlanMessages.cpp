/*
 * Builds and reads the encode plan reply as XML, and binds the other equipment messages to their
 * operation numbers, field tables and piece sizes. The plan is the one message here with its own
 * encode and decode, which must agree on node names and nesting, since decode enters the nodes in
 * the order encode writes them. The remaining requests are checked forms, and their replies either
 * use the shared empty-reply layout or carry a raw body.
 */
#include "platform/protocol/case/EncodePlanMessages.h"

#include <cstring>

#include "platform/protocol/framework/CFL_Refusal.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

namespace {
// "_encodeType=" is 12 bytes, and with "&" and the closing NUL the overhead is 14, so 4224 leaves
// 4210 for the value.
constexpr uint16_t kPlanPiece = 4224;  // one formatted pair; bounds "_encodeType"
constexpr uint16_t kPlanNarrowPiece = 512;
constexpr CFLBodyLayout kPlanRawBody = rawBody();
}  // namespace

CFL_TABLE_FIELDS(CFLCUGetEncodePlanRequest, CFL_GET_ENCODE_PLAN_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetEncodePlanRequest, CFLTableRequest, 2074,
                      checkedForm(kCFLCUGetEncodePlanRequestFields, kPlanNarrowPiece, kPlanNarrowPiece))

CFLCUGetEncodePlanResponse::CFLCUGetEncodePlanResponse() { CFLMessage::operation = 2074; }

// Each addNode steps into the new node and each leaveNode steps back to its parent, so the two
// must stay balanced. The whole text is built and measured before the message is touched, so a
// plan that fails to build or is too long leaves the body as it was.
int32_t CFLCUGetEncodePlanResponse::encode() {
  XmlDoc doc;
  doc.openNew("1.0", "UTF-8", "");
  doc.addNode("EncodeInfo");
  doc.addNode("Encodes");
  doc.setAttrInt("count", static_cast<int32_t>(encodeTypes.size()));
  for (const std::string& type : encodeTypes) {
    doc.addNode("Encode");
    doc.setAttr("type", type.c_str());
    doc.leaveNode();
  }
  doc.leaveNode();
  doc.addNode("CommEncode");
  doc.setAttr("encode", commEncode.c_str());
  doc.leaveNode();
  doc.addNode("BitRate");
  doc.setAttrInt("bit", static_cast<int32_t>(bitRate));
  doc.leaveNode();
  doc.addNode("DevId");
  doc.setAttr("id", devId);
  doc.leaveNode();
  // This second leave closes "EncodeInfo", the root; the one before it closes "DevId".
  doc.leaveNode();
  std::string text;
  if (!doc.ok() || !doc.saveString(text)) return -1;
  // A plan too long for the body would go out cut: refused instead.
  if (text.size() >= static_cast<size_t>(CFL_MAX_BODY_LEN)) return -1;
  HTTPCommon& p = pdu();
  // The length test above bounds this copy. ContentLength must be set before toStream writes the
  // message out.
  std::memcpy(p.getBody(), text.data(), text.size());
  p.commitBody(static_cast<int32_t>(text.size()));
  p.ContentLength = static_cast<int32_t>(text.size());
  p.contentTypeCode = HTTP_CONTENT_TEXT_XML;
  return toStream() < 0 ? -1 : 0;
}

int32_t CFLCUGetEncodePlanResponse::decode(const char* bytes, int32_t count) {
  // Fewer body bytes than ContentLength states means the reply was cut, and it is refused before
  // any plan field changes.
  const int32_t r = fromStream(bytes, count);
  if (r < 0 || getBodyLength() < ContentLength) return -1;
  // A refusal carries no plan; its status is what the receiver needs.
  if (isRefusal(*this)) return r;
  XmlDoc doc;
  doc.loadString(std::string(reinterpret_cast<const char*>(getBody()), static_cast<size_t>(getBodyLength())));
  doc.enterNode("EncodeInfo");
  doc.enterNode("Encodes");
  // Every type that came is read: the count does not bound the list, but
  // fewer types than it do not read.
  std::list<std::string> types;
  // Types gather in a local list, so a failure further on leaves encodeTypes untouched; commEncode
  // and bitRate may already hold new values by then.
  doc.readCounted("Encode", doc.getAttrUInt("count"), [&] {
    std::string type = doc.getAttr("type");
    if (doc.ok()) types.push_back(std::move(type));
  });
  doc.leaveNode();
  doc.enterNode("CommEncode");
  std::string common = doc.getAttr("encode");
  if (doc.ok()) commEncode = std::move(common);
  doc.leaveNode();
  doc.enterNode("BitRate");
  const uint32_t bit = doc.getAttrUInt("bit");
  if (doc.ok()) bitRate = bit;
  doc.leaveNode();
  doc.enterNode("DevId");
  const std::string device = doc.getAttr("id");
  if (doc.ok()) boundedCopy(devId, sizeof devId, device.c_str());
  if (!doc.ok()) return -1;
  // Appends by moving the list nodes: a message that held two types and decodes three more ends
  // with five. Clear the list first if an object is reused.
  encodeTypes.splice(encodeTypes.end(), types);
  return r;
}

// "_encodeType" is a std::string with no size of its own, so this form takes the wide piece. The
// other forms hold texts of at most 256 bytes, which fit the 512-byte piece with their keys.
CFL_TABLE_FIELDS(CFLCUSetEncodePlanRequest, CFL_SET_ENCODE_PLAN_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSetEncodePlanRequest, CFLTableRequest, 2075,
                      checkedForm(kCFLCUSetEncodePlanRequestFields, kPlanPiece, kPlanPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUSetEncodePlanResponse, CFLTableResponse, 2075, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGetDiskInfoRequest, CFL_GET_DISK_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDiskInfoRequest, CFLTableRequest, 2076,
                      checkedForm(kCFLCUGetDiskInfoRequestFields, kPlanNarrowPiece, kPlanNarrowPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUGetDiskInfoResponse, CFLTableResponse, 2076, kPlanRawBody)

CFL_TABLE_FIELDS(CFLCUControlDiskRequest, CFL_CONTROL_DISK_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUControlDiskRequest, CFLTableRequest, 2077,
                      checkedForm(kCFLCUControlDiskRequestFields, kPlanNarrowPiece, kPlanNarrowPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUControlDiskResponse, CFLTableResponse, 2077, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUDiskRecordParamRequest, CFL_DISK_RECORD_PARAM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDiskRecordParamRequest, CFLTableRequest, 2094,
                      checkedForm(kCFLCUDiskRecordParamRequestFields, kPlanNarrowPiece, kPlanNarrowPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUDiskRecordParamResponse, CFLTableResponse, 2094, withCheck(kPlanRawBody, kStrict))

CFL_TABLE_FIELDS(CFLCUVsspOperateRecordTagRequest, CFL_VSSP_RECORD_TAG_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUVsspOperateRecordTagRequest, CFLTableRequest, 2097,
                      checkedForm(kCFLCUVsspOperateRecordTagRequestFields, kPlanNarrowPiece, kPlanNarrowPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUVsspOperateRecordTagResponse, CFLTableResponse, 2097, withCheck(kPlanRawBody, kStrict))

}  // namespace cfl
