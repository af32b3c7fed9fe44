/*
 * Encodes and decodes the alarm queries, counts, updates, type lists and recording notices. Most
 * messages are a field table plus a constructor that names the opcode and body layout, and the
 * framework does the rest. The hand-written part has three shapes: a binary record list, an XML
 * count reply that goes through the PDU body, and large messages whose encodeParams and
 * decodeParams share one record table. XML errors stay in the document, so the code makes a run of
 * calls and then asks ok() once.
 */
#include "platform/protocol/alarm/AlarmQueryMessages.h"

#include <cstring>

#include "platform/protocol/alarm/AlarmBodies.h"
#include "platform/protocol/alarm/XmlRecordList.h"
#include "platform/protocol/framework/CFL_Refusal.h"
#include "platform/protocol/framework/LeRecord.h"

namespace cfl {

namespace {
// One formatted pair: the 511-character plan name behind its key.
constexpr uint16_t kQueryPiece = 640;
// The update confirmation's 4,095-character message behind its key.
constexpr uint16_t kMessagePiece = 4200;
// The list filters are taken whole: a piece as large as the body.
constexpr uint16_t kWholePiece = CFL_MAX_BODY_LEN;
constexpr int32_t kListHeadBytes = 4;  // the list's total length
// The length ahead of a record; it is counted in the list's total but not in the record's own
// length.
constexpr int32_t kRecordHeadBytes = 4;

constexpr CFLBodyLayout kRawReply = rawBody();
// Adds the whole-body check, for replies that are parsed here and so must have arrived complete.
constexpr CFLBodyLayout kWholeRawReply = withCheck(rawBody(), CFLCompleteness::WholeBody);
}  // namespace

// CFL_TABLE_FIELDS defines the k...Fields table that the constructor below it names, so the pair
// must keep this order.
CFL_TABLE_FIELDS(CFLCUQueryAlarmRequest, CFL_QUERY_ALARM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryAlarmRequest, CFLTableRequest, 109,
                      checkedForm(kCFLCUQueryAlarmRequestFields, kQueryPiece, kQueryPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUQueryAlarmResponse, CFLTableResponse, 109, kRawReply)

CFL_TABLE_FIELDS(CFLCUQueryAlarmExRequest, CFL_QUERY_ALARM_EX_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryAlarmExRequest, CFLTableRequest, 2192,
                      checkedForm(kCFLCUQueryAlarmExRequestFields, kQueryPiece, kQueryPiece))

CFLCUQueryAlarmExResponse::CFLCUQueryAlarmExResponse() : CFLTableResponse(2192, kRawReply) {}

// Reads the total with one reader, then walks the records with a second one that is bounded.
// Records of 3 and 2 bytes have a total of 4 + 7 + 6 = 17: remaining starts at 13, falls to 6,
// then to 0. New records go behind those already in the list.
int32_t CFLCUQueryAlarmExResponse::parseRecordList(const char* body, int32_t length) {
  if (body == nullptr || length < 1) return -1;
  CFLRecordReader head(body, static_cast<size_t>(length));
  const int32_t total = head.i32();
  if (!head.ok() || total < 1) return -1;
  // A total of 1 to 4 leaves no room for a record and counts as an empty list.
  if (total <= kListHeadBytes) return 0;
  // Records lie inside both the stated total and the bytes passed in.
  const size_t held = static_cast<size_t>(total < length ? total : length);
  CFLRecordReader list(body, held);
  list.skip(kListHeadBytes);
  // Counted from the stated total and not from the bytes held, so a list cut short fails instead
  // of ending early. With a total of 17 but 11 bytes passed in, the 3-byte record is kept,
  // remaining is 6, and the next length read fails with -1.
  int64_t remaining = static_cast<int64_t>(total) - kListHeadBytes;
  while (remaining > 0) {
    const int32_t n = list.i32();
    // The sign is tested before the cast, which would turn a negative length into a huge size. A
    // length of 0 is accepted and gives an empty record; remaining still falls by 4, so the loop
    // ends.
    if (!list.ok() || n < 0 || static_cast<size_t>(n) > list.remaining()) return -1;
    CFLAlarmRecordBytes record;
    // The position must be taken before the skip below, while it still points at the record's
    // first byte.
    record.bytes.assign(reinterpret_cast<const uint8_t*>(body) + list.position(),
                        reinterpret_cast<const uint8_t*>(body) + list.position() + n);
    list.skip(static_cast<size_t>(n));
    records.push_back(std::move(record));
    remaining -= static_cast<int64_t>(n) + kRecordHeadBytes;
  }
  return 0;
}

// Sums the sizes first because the total goes ahead of the records. The writer and the appends
// share one string, so the order of the calls is the order on the wire. An empty set gives just
// the total, 4, which parseRecordList reads as an empty list.
std::string CFLCUQueryAlarmExResponse::writeRecordList(const std::list<CFLAlarmRecordBytes>& records) {
  std::string out;
  CFLRecordWriter w(out);
  size_t total = kListHeadBytes;
  for (const CFLAlarmRecordBytes& r : records) total += kRecordHeadBytes + r.bytes.size();
  w.i32(static_cast<int32_t>(total));
  for (const CFLAlarmRecordBytes& r : records) {
    w.i32(r.length());
    out.append(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  }
  return out;
}

// The two count queries (171 and 2188) ask for an "&" after their last pair; the page queries do
// not.
CFL_TABLE_FIELDS(CFLCUQueryAlarmCountRequest, CFL_QUERY_ALARM_COUNT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryAlarmCountRequest, CFLTableRequest, 171,
                      checkedForm(kCFLCUQueryAlarmCountRequestFields, kQueryPiece, kQueryPiece,
                                  CFL_BODY_TRAILING_AMP))

CFLCUQueryAlarmCountResponse::CFLCUQueryAlarmCountResponse() : CFLTableResponse(171, kWholeRawReply) {}

// Builds the XML text and leaves the body, its length and the content type to putBodyText. `count`
// is written as the caller set it and is not derived from planNames.
int32_t CFLCUQueryAlarmCountResponse::encode() {
  XmlDoc doc;
  doc.openNew("1.0", "UTF-8", "");
  doc.addNode("result");
  doc.setAttrInt("count", count);
  for (const std::string& name : planNames) {
    doc.addNode("plan");
    doc.setAttr("name", name.c_str());
    doc.leaveNode();
  }
  doc.leaveNode();
  std::string text;
  if (!doc.saveString(text)) return -1;
  return putBodyText(*this, text, HTTP_CONTENT_TEXT_XML);
}

// The base class decodes first, which puts the body into the PDU and checks that it is whole; the
// XML is then read from there. The fields change only after the full document has been read, so a
// failed decode leaves count and planNames as they were. On success the base's result is returned
// unchanged.
int32_t CFLCUQueryAlarmCountResponse::decode(const char* bytes, int32_t size) {
  const int32_t r = CFLTableResponse::decode(bytes, size);
  if (r < 0) return r;
  XmlDoc doc;
  doc.loadString(std::string(receivedBody(*this)));
  doc.enterNode("result");
  const int32_t stated = doc.getAttrInt("count");
  // One test covers the load, the result node and its count. refusedOr gets both the base's result
  // and -1 and settles which one the caller sees.
  if (!doc.ok()) return refusedOr(*this, r, -1);
  std::list<std::string> names;
  // Asking with hasNode first lets a result without plans pass as zero names instead of an error.
  if (doc.hasNode("plan") && doc.enterNode("plan")) {
    do {
      std::string name = doc.getAttr("name");
      if (!doc.ok()) return refusedOr(*this, r, -1);
      names.push_back(std::move(name));
    } while (doc.nextNode("plan"));
  }
  // Tested once more so that an error met while stepping to the next plan is not taken for the end
  // of the list.
  if (!doc.ok()) return refusedOr(*this, r, -1);
  count = stated;
  // Names are appended to those already held, while count is replaced.
  planNames.splice(planNames.end(), names);
  return r;
}

// The "_n" filters are strings without a fixed size, so these two queries take pieces as large as
// the body. The forms below are sized by their longest field: 1100 for the update leaves room for
// its 1,023-character message and key.
CFL_TABLE_FIELDS(CFLCUQueryAllAlarmRequest, CFL_QUERY_ALL_ALARM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryAllAlarmRequest, CFLTableRequest, 2166,
                      checkedForm(kCFLCUQueryAllAlarmRequestFields, kWholePiece, kWholePiece))
CFL_TABLE_CONSTRUCTOR(CFLCUQueryAllAlarmResponse, CFLTableResponse, 2166, kRawReply)

CFL_TABLE_FIELDS(CFLCUQueryAllAlarmCountRequest, CFL_QUERY_ALL_ALARM_COUNT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryAllAlarmCountRequest, CFLTableRequest, 2188,
                      checkedForm(kCFLCUQueryAllAlarmCountRequestFields, kWholePiece, kWholePiece,
                                  CFL_BODY_TRAILING_AMP))
CFL_TABLE_FIELDS(CFLCUQueryAllAlarmCountResponse, CFL_QUERY_ALL_ALARM_COUNT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryAllAlarmCountResponse, CFLTableResponse, 2188,
                      shortBodyCheck(helperXmlBody(kCFLCUQueryAllAlarmCountResponseFields)))

CFL_TABLE_FIELDS(CFLCUAlarmUpdateRequest, CFL_ALARM_UPDATE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUAlarmUpdateRequest, CFLTableRequest, 108,
                      checkedForm(kCFLCUAlarmUpdateRequestFields, 1100, 1100))
CFL_TABLE_CONSTRUCTOR(CFLCUAlarmUpdateResponse, CFLTableResponse, 108, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUAlarmUpdateConfirmRequest, CFL_ALARM_UPDATE_CONFIRM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUAlarmUpdateConfirmRequest, CFLTableRequest, 2196,
                      checkedForm(kCFLCUAlarmUpdateConfirmRequestFields, kMessagePiece, kMessagePiece))
CFL_TABLE_CONSTRUCTOR(CFLCUAlarmUpdateConfirmResponse, CFLTableResponse, 2196, kRawReply)

CFL_TABLE_FIELDS(CFLCUDatetimeTemplateQueryRequest, CFL_DATETIME_TEMPLATE_QUERY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDatetimeTemplateQueryRequest, CFLTableRequest, 169,
                      checkedForm(kCFLCUDatetimeTemplateQueryRequestFields, 64, 64))
CFL_TABLE_CONSTRUCTOR(CFLCUAlarmTypeQueryRequest, CFLTableRequest, 168, placeholderFormBody())

namespace {
constexpr CFLBodyLayout kPlaceholder = placeholderFormBody();
}  // namespace

CFLCUChnAlarmTypeQueryRequest::CFLCUChnAlarmTypeQueryRequest() : CFLTableRequest(2149, kPlaceholder) {}

// Decodes with the raw layout instead of the placeholder form given to the constructor, so the
// arriving body is held whole and not parsed as fields.
int32_t CFLCUChnAlarmTypeQueryRequest::decode(const char* bytes, int32_t count) {
  return decodeBody(*this, kWholeRawReply, bytes, count);
}

CFLCUAlarmTypeQueryResponse::CFLCUAlarmTypeQueryResponse() { CFLMessage::operation = 168; }

namespace {
// One table serves both writing and reading, which keeps the item names of the two sides equal. A
// member added to the struct travels only once it has a row here, and a peer that does not send
// the new item then fails to decode.
constexpr XmlRecordField<AlarmTypeInfo> kAlarmTypeFields[] = {
    xmlRecordField<AlarmTypeInfo, &AlarmTypeInfo::ATId>("ATId"),
    xmlRecordField<AlarmTypeInfo, &AlarmTypeInfo::ATName>("ATName"),
    xmlRecordField<AlarmTypeInfo, &AlarmTypeInfo::DeviceType>("DeviceType"),
    xmlRecordField<AlarmTypeInfo, &AlarmTypeInfo::ATCategory>("ATCategory"),
    xmlRecordField<AlarmTypeInfo, &AlarmTypeInfo::BaseTypes>("BaseTypes"),
    xmlRecordField<AlarmTypeInfo, &AlarmTypeInfo::RemarkInfo>("RemarkInfo"),
    xmlRecordField<AlarmTypeInfo, &AlarmTypeInfo::ATSys>("ATSys"),
};
constexpr XmlRecordField<DateTimeTemplateInfo> kDateTimeTemplateFields[] = {
    xmlRecordField<DateTimeTemplateInfo, &DateTimeTemplateInfo::DTIId>("DTIId"),
    xmlRecordField<DateTimeTemplateInfo, &DateTimeTemplateInfo::DTIName>("DTIName"),
    xmlRecordField<DateTimeTemplateInfo, &DateTimeTemplateInfo::DTIRemark>("DTIRemark"),
    xmlRecordField<DateTimeTemplateInfo, &DateTimeTemplateInfo::DTIFlag>("DTIFlag"),
};
constexpr XmlRecordField<AlarmRecordInfo> kAlarmRecordFields[] = {
    xmlRecordField<AlarmRecordInfo, &AlarmRecordInfo::PlanId>("PlanId"),
    xmlRecordField<AlarmRecordInfo, &AlarmRecordInfo::PreRecord>("PreRecord"),
    xmlRecordField<AlarmRecordInfo, &AlarmRecordInfo::RecTime>("RecTime"),
    xmlRecordField<AlarmRecordInfo, &AlarmRecordInfo::Device>("Device"),
    xmlRecordField<AlarmRecordInfo, &AlarmRecordInfo::Channel>("Channel"),
    xmlRecordField<AlarmRecordInfo, &AlarmRecordInfo::Stream>("Stream"),
    xmlRecordField<AlarmRecordInfo, &AlarmRecordInfo::StreamId>("StreamId"),
};
}  // namespace

// Errors from the record writer stay in the document, so the test at the end covers the whole
// list. Encoding reports -1, decoding -2.
int32_t CFLCUAlarmTypeQueryResponse::encodeParams(XmlDoc& document) {
  writeXmlRecords<AlarmTypeInfo>(document, "ATList", "AlarmType", ATList, kAlarmTypeFields);
  return document.ok() ? 0 : -1;
}

int32_t CFLCUAlarmTypeQueryResponse::decodeParams(XmlDoc& document) {
  readXmlRecords<AlarmTypeInfo>(document, "ATList", "AlarmType", ATList, kAlarmTypeFields);
  return document.ok() ? 0 : -2;
}

CFLCUDatetimeTemplateQueryResponse::CFLCUDatetimeTemplateQueryResponse() { CFLMessage::operation = 169; }

int32_t CFLCUDatetimeTemplateQueryResponse::encodeParams(XmlDoc& document) {
  writeXmlRecords<DateTimeTemplateInfo>(document, "DTTList", "DTT", DTTList, kDateTimeTemplateFields);
  return document.ok() ? 0 : -1;
}

// The last argument lets the list be empty; the alarm type list is read without it and needs at
// least one record.
int32_t CFLCUDatetimeTemplateQueryResponse::decodeParams(XmlDoc& document) {
  // An id that names no template is answered with an empty list.
  readXmlRecords<DateTimeTemplateInfo>(document, "DTTList", "DTT", DTTList, kDateTimeTemplateFields, true);
  return document.ok() ? 0 : -2;
}

CFLCUChnAlarmTypeQueryResponse::CFLCUChnAlarmTypeQueryResponse() { CFLMessage::operation = 2149; }

CFLFUNStartAlarmRecordRequest::CFLFUNStartAlarmRecordRequest() {
  CFLMessage::operation = 172;
  method = HTTP_POST;
}

// Writes the recordings first and then the alarm as one Msg node, next to RecList and not inside
// it.
int32_t CFLFUNStartAlarmRecordRequest::encodeParams(XmlDoc& document) {
  writeXmlRecords<AlarmRecordInfo>(document, "RecList", "RecInfo", RecList, kAlarmRecordFields);
  document.addNode("Msg");
  document.set_string("Detail", Detail);
  document.set_string("DeviceID", DeviceID.c_str());
  document.set_int("Channel", Channel);
  document.set_uint("Type", Type);
  document.set_uint("Status", Status);
  document.set_int64("Time", Time);
  document.set_uint("DeviceType", DeviceType);
  document.set_uint("AlarmLevel", AlarmLevel);
  document.set_string("Message", Message.c_str());
  document.set_string("extend", extend);
  document.leaveNode();
  return document.ok() ? 0 : -1;
}

// Reads back what encodeParams wrote. The fields are assigned as they are read and ok() is tested
// at the end, so after -2 the message may be partly filled and should be dropped.
int32_t CFLFUNStartAlarmRecordRequest::decodeParams(XmlDoc& document) {
  readXmlRecords<AlarmRecordInfo>(document, "RecList", "RecInfo", RecList, kAlarmRecordFields);
  document.enterNode("Msg");
  // The size bounds the copy into the fixed array; the std::string fields need no limit.
  document.get_string("Detail", Detail, sizeof Detail);
  DeviceID = document.get_string("DeviceID");
  Channel = document.get_int("Channel");
  Type = document.get_uint("Type");
  Status = document.get_uint("Status");
  Time = document.get_int64("Time");
  DeviceType = document.get_uint("DeviceType");
  AlarmLevel = document.get_uint("AlarmLevel");
  Message = document.get_string("Message");
  // hasNode keeps a notice without `extend` valid, and the field then stays as it was. The ok()
  // test skips the question once an earlier read has failed.
  if (document.ok() && document.hasNode("extend")) document.get_string("extend", extend, sizeof extend);
  document.leaveNode();
  return document.ok() ? 0 : -2;
}

// The start notice is answered with an empty reply. For 2029 the request and the response share
// one field list but differ in form: key-value pairs go out and XML comes back.
CFL_TABLE_CONSTRUCTOR(CFLFUNStartAlarmRecordResponse, CFLTableResponse, 172, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLAlarmRecordExtendRequest, CFL_ALARM_RECORD_EXTEND_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAlarmRecordExtendRequest, CFLTableRequest, 2029,
                      keyValueBody(kCFLAlarmRecordExtendRequestFields))
CFL_TABLE_FIELDS(CFLAlarmRecordExtendResponse, CFL_ALARM_RECORD_EXTEND_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAlarmRecordExtendResponse, CFLTableResponse, 2029,
                      helperXmlBody(kCFLAlarmRecordExtendResponseFields))

}  // namespace cfl
