/*
 * Gives the record query and status messages their operation numbers and body layouts, and handles
 * by hand the two lists that have no table field of their own. Record types pass through
 * recordTypeText, which encode fills from the list and decode splits back into it. Alarm ids
 * travel as repeated AlarmID pairs between two parts of the notify form; decode lets the table
 * base read the plain fields, then walks the body again for the ids.
 */
#include "platform/protocol/recording/RecordQueryMessages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/protocol/framework/HTTP/String.h"

namespace cfl {

namespace {
// Shared by the replies 72, 112, 114 and 359, which declare no fields, so their receiver has to
// read the body itself.
constexpr CFLBodyLayout kQueryRawBody = rawBody();
constexpr size_t kListTextMax = 1023;   // characters of a received record-type list
constexpr size_t kListNumberMax = 31;   // characters of one number of it
// Also the size of the tail buffer in the notify encode: "alarmTime=", up to 20 digits and the
// terminator take 31 bytes of it.
constexpr uint16_t kNotifyPiece = 128;

// Pieces of a form text at "&", each split at its first "=" with the name
// trimmed; calls visit(name, value) for the pieces that have one.
template <class Visit>
void eachPair(std::string_view text, Visit visit) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t amp = text.find('&', pos);
    // An empty piece ends the splitting, and the rest of the text becomes one last piece:
    // "a=1&&b=2&c=3" gives a with "1", then "&b" with "2&c=3".
    bool last = amp == std::string_view::npos || amp == pos;
    // A copy, because its "=" is overwritten below to make two C strings for trim. The views
    // passed to visit point into this copy, so a visitor must copy what it keeps.
    std::string piece(text.substr(pos, (last ? text.size() : amp) - pos));
    pos = last ? text.size() : amp + 1;
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    piece[eq] = '\0';
    visit(std::string_view(trim(piece.data())), std::string_view(trim(piece.data() + eq + 1)));
  }
}
}  // namespace

CFL_TABLE_FIELDS(CFLQueryRecordRequest, CFL_QUERY_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLQueryRecordRequest, CFLTableRequest, 72, checkedForm(kCFLQueryRecordRequestFields, 192, 1024))

int32_t CFLQueryRecordRequest::encode() {
  // The text is rebuilt from the list on each call, so encoding twice does not double it and a
  // value set in recordTypeText by hand is lost. The list 1, 7 becomes "1,7,".
  recordTypeText.clear();
  for (int32_t listed : recordTypeList) recordTypeText += std::to_string(listed) + ",";
  return CFLTableRequest::encode();
}

int32_t CFLQueryRecordRequest::decode(const char* bytes, int32_t count) {
  // Cleared before the base reads, so that a message without the pair cannot have an earlier
  // message's text parsed as its own.
  recordTypeText.clear();
  const int32_t r = CFLTableRequest::decode(bytes, count);
  if (r <= 0) return r;
  // Comma-terminated numbers; a last number without its comma is taken too.
  std::string_view text(recordTypeText.data(), std::min(recordTypeText.size(), kListTextMax));
  // "3,7" gives 3, then 7 with no comma found, which empties the text and ends the loop. An empty
  // item, as in "3,,7", is kept as 0, since atoi of an empty string is 0.
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string number(text.substr(0, std::min(comma, kListNumberMax)));
    recordTypeList.push_back(std::atoi(number.c_str()));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return r;
}

CFL_TABLE_CONSTRUCTOR(CFLQueryRecordResponse, CFLTableResponse, 72, kQueryRawBody)

namespace {
CFL_TABLE_FIELDS(CFLFunRecordFileNotifyRequest, CFL_RECORD_FILE_NOTIFY_FIELDS)
constexpr size_t kAlarmTimeAt = std::size(kCFLFunRecordFileNotifyRequestFields) - 1;
// The first 13 fields, up to fileLength. The trailing "&" lets an AlarmID pair or the tail follow
// directly. The split counts from the end of the list, so alarmTime must stay the last field of
// the macro.
const CFLBodyLayout kNotifyHead = checkedForm(std::span<const CFLField>(kCFLFunRecordFileNotifyRequestFields).first(kAlarmTimeAt),
                                              kNotifyPiece, kNotifyPiece, CFL_BODY_TRAILING_AMP);
const CFLBodyLayout kNotifyTail = checkedForm(std::span<const CFLField>(kCFLFunRecordFileNotifyRequestFields).subspan(kAlarmTimeAt),
                                              kNotifyPiece, kNotifyPiece);
}  // namespace
CFL_TABLE_CONSTRUCTOR(CFLFunRecordFileNotifyRequest, CFLTableRequest, 111,
                      checkedForm(kCFLFunRecordFileNotifyRequestFields, kNotifyPiece, kNotifyPiece))

int32_t CFLFunRecordFileNotifyRequest::encode() {
  // Builds the body as head, AlarmID pairs, tail: ids A1 and B2 give
  // "...&AlarmID=A1&AlarmID=B2&alarmTime=...". Both parts are checked before anything is written,
  // and a refusal returns -1 before the message's own body is touched.
  formatUrl();
  if (!formFits(*this, kNotifyHead) || !formFits(*this, kNotifyTail)) return -1;
  std::string body(CFL_MAX_BODY_LEN, '\0');
  int32_t n = writeFormText(*this, kNotifyHead, body.data(), CFL_MAX_BODY_LEN);
  if (n < 0) return -1;
  body.resize(static_cast<size_t>(n));
  for (const std::string& alarm : AlarmID) {
    // Cut first, then checked, so only the characters that will be sent can refuse the message: an
    // id of 70 characters goes out as its first 63.
    std::string cut = alarm.substr(0, kAlarmIdMax);
    if (!isFormSafe(cut.c_str())) return -1;
    body += "AlarmID=" + cut + "&";
  }
  char tail[kNotifyPiece];
  if (writeFormText(*this, kNotifyTail, tail, sizeof tail) < 0) return -1;
  body += tail;
  // Must come before the copy, as the list of ids has no limit of its own and could outgrow the
  // PDU's body.
  if (body.size() >= static_cast<size_t>(CFL_MAX_BODY_LEN)) return -1;
  std::memcpy(getBody(), body.data(), body.size());
  // The base encode is not used here, so the body length, ContentLength and content type are set
  // by hand before toStream.
  commitBody(static_cast<int32_t>(body.size()));
  ContentLength = static_cast<int32_t>(body.size());
  contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  return toStream() < 0 ? -1 : 0;
}

int32_t CFLFunRecordFileNotifyRequest::decode(const char* bytes, int32_t count) {
  // Emptied even when the read then fails, so the ids found afterwards belong to this message
  // alone.
  AlarmID.clear();
  const int32_t r = CFLTableRequest::decode(bytes, count);
  if (r <= 0) return r;
  // A second pass over the body, taken up to its first zero byte, collects every AlarmID pair in
  // order. Names must match exactly, repeated ids are kept, and empty values are skipped.
  eachPair(std::string_view(reinterpret_cast<const char*>(getBody())), [this](std::string_view key, std::string_view value) {
    if (key == "AlarmID" && !value.empty()) AlarmID.emplace_back(value.substr(0, kAlarmIdMax));
  });
  return r;
}

namespace {
// recordDBID is taken only once useless has been read.
using FileNotify = CFLFunRecordFileNotifyResponse;
// Differs from the macro's order, where recordDBID stands before useless. The constructor below
// passes both tables, so a change to the reply's fields has to be made in both.
const CFLField kFileNotifyReadFields[] = {
    CFL_FIELD(FileNotify, isPreSSRecord, "isPreSSRecord", CFL_REQUIRED),
    CFL_FIELD(FileNotify, dbId, "dbId"),
    CFL_FIELD(FileNotify, useless, "useless", CFL_REQUIRED),
    CFL_FIELD(FileNotify, recordDBID, "recordDBID", CFL_REQUIRED | CFL_ATOLL),
};
}  // namespace
CFL_TABLE_FIELDS(CFLFunRecordFileNotifyResponse, CFL_RECORD_FILE_NOTIFY_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFunRecordFileNotifyResponse, CFLTableResponse, 111,
                      elementXmlBody(kCFLFunRecordFileNotifyResponseFields, kFileNotifyReadFields))

CFL_TABLE_FIELDS(CFLDeviceRecordStatusRequest, CFL_DEVICE_RECORD_STATUS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDeviceRecordStatusRequest, CFLTableRequest, 112,
                      checkedForm(kCFLDeviceRecordStatusRequestFields, 1088, 1024))
CFL_TABLE_CONSTRUCTOR(CFLDeviceRecordStatusResponse, CFLTableResponse, 112, kQueryRawBody)

CFL_TABLE_FIELDS(CFLCUQueryRecordByAlarmRequest, CFL_QUERY_RECORD_BY_ALARM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryRecordByAlarmRequest, CFLTableRequest, 114,
                      checkedForm(kCFLCUQueryRecordByAlarmRequestFields, 256, 1024))
CFL_TABLE_CONSTRUCTOR(CFLCUQueryRecordByAlarmResponse, CFLTableResponse, 114, kQueryRawBody)

CFL_TABLE_FIELDS(CFLCUGetRecordStatusRequest, CFL_CU_GET_RECORD_STATUS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetRecordStatusRequest, CFLTableRequest, 157,
                      checkedForm(kCFLCUGetRecordStatusRequestFields, 128, 128))
CFL_TABLE_FIELDS(CFLCUGetRecordStatusResponse, CFL_RECORD_STATUS_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetRecordStatusResponse, CFLTableResponse, 157,
                      elementXmlBody(kCFLCUGetRecordStatusResponseFields))

CFL_TABLE_FIELDS(CFLGetRecordStatusRequest, CFL_GET_RECORD_STATUS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetRecordStatusRequest, CFLTableRequest, 158,
                      checkedForm(kCFLGetRecordStatusRequestFields, 2048, 2048))
CFL_TABLE_FIELDS(CFLGetRecordStatusResponse, CFL_RECORD_STATUS_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetRecordStatusResponse, CFLTableResponse, 158, elementXmlBody(kCFLGetRecordStatusResponseFields))

CFL_TABLE_FIELDS(CFLCUQueryRecordByAlarmInfoRequest, CFL_QUERY_RECORD_BY_ALARM_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryRecordByAlarmInfoRequest, CFLTableRequest, 359,
                      checkedForm(kCFLCUQueryRecordByAlarmInfoRequestFields, 256, 1024))
CFL_TABLE_CONSTRUCTOR(CFLCUQueryRecordByAlarmInfoResponse, CFLTableResponse, 359, kQueryRawBody)

}  // namespace cfl
