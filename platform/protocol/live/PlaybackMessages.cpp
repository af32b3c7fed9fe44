/*
 * Describes the wire form of the record and playback messages as field tables, and adds code where
 * a table is not enough. Encoding and decoding go through the live base classes, which read the
 * layouts built here. The record query converts its list of types to and from one comma-separated
 * text around that base call, and the start request reads its numbers a second time after it.
 * Record lists bypass the tables: a separate function cuts them out of the raw reply body by fixed
 * offsets.
 */
#include "platform/protocol/live/PlaybackMessages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/protocol/framework/MessageHelper.h"

namespace cfl {

namespace {

// The joined text also has to pass the form encoder's own size check, so a list within this limit
// can still be refused there.
constexpr size_t kRecordTypeTextLimit = 1023;  // characters of the joined record types
constexpr size_t kRecordTypeItemLimit = 31;    // characters of one item on reading

using Query = CFLCUQueryRecordRequest;
// The vector recordTypeList has no row of its own. The row with that wire name carries
// recordTypeText, which is why encode and decode have to convert between the two.
const CFLField kQueryFields[] = {
    CFL_FIELD(Query, id, "id"),
    CFL_FIELD(Query, begintime, "begintime"),
    CFL_FIELD(Query, endtime, "endtime"),
    CFL_FIELD(Query, cameraid, "cameraid"),
    CFL_FIELD(Query, source, "source"),
    CFL_FIELD(Query, type, "type"),
    CFL_FIELD(Query, _queryDiskPath, "_queryDiskPath"),
    CFL_FIELD(Query, cardinfo, "cardinfo"),
    CFL_FIELD(Query, _subStream, "_subStream"),
    CFL_FIELD(Query, _beginIndex, "_beginIndex"),
    CFL_FIELD(Query, _endIndex, "_endIndex"),
    CFL_FIELD(Query, _alarmId, "_alarmId"),
    CFL_FIELD(Query, flag, "flag"),
    CFL_FIELD(Query, nvrId, "nvrId"),
    CFL_FIELD(Query, recordTypeText, "recordTypeList"),
    CFL_FIELD(Query, driveNo, "driveNo"),
    CFL_FIELD(Query, startCluster, "startCluster"),
    CFL_FIELD(Query, bHint, "bHint"),
    CFL_FIELD(Query, bStreamType, "bStreamType"),
};
const CFLBodyLayout kQueryBody = formBody(kQueryFields, 256, 1024);

const CFLBodyLayout kQueryReplyBody = rawBody(CFL_BODY_WAIT_SHORT);

using StartPlay = CFLCUStartPlayBackRequest;
const CFLField kStartPlayFields[] = {
    CFL_FIELD(StartPlay, id, "id"),
    CFL_FIELD(StartPlay, source, "source"),
    CFL_FIELD(StartPlay, ssId, "ssId"),
    CFL_FIELD(StartPlay, handle, "handle"),
    CFL_FIELD(StartPlay, diskid, "diskid"),
    CFL_FIELD(StartPlay, cameraid, "cameraid"),
    CFL_FIELD(StartPlay, filename, "filename"),
    CFL_FIELD(StartPlay, nvrId, "nvrId"),
    CFL_FIELD(StartPlay, playbackMode, "playbackMode"),
};
const CFLBodyLayout kStartPlayBody = keyValueBody(kStartPlayFields);

using StartReply = CFLCUStartPlayBackResponse;
const CFLField kStartReplyWriteFields[] = {
    CFL_FIELD(StartReply, session, "session"),
    CFL_FIELD(StartReply, prot, "prot"),
    CFL_FIELD(StartReply, url, "url"),
    CFL_FIELD(StartReply, token, "token"),
};
// Reading has its own table because each element here must be present, a condition the write table
// does not express.
const CFLField kStartReplyReadFields[] = {
    CFL_FIELD(StartReply, token, "token", CFL_REQUIRED),
    CFL_FIELD(StartReply, url, "url", CFL_REQUIRED),
    CFL_FIELD(StartReply, prot, "prot", CFL_REQUIRED),
    CFL_FIELD(StartReply, session, "session", CFL_REQUIRED),
};
const CFLBodyLayout kStartReplyBody = elementXmlBody(kStartReplyWriteFields, kStartReplyReadFields);

const CFLField kStopPlayFields[] = {CFL_FIELD(CFLCUStopPlayBackRequest, session, "session")};
const CFLBodyLayout kStopPlayBody = formBody(kStopPlayFields, 128, 128);

using TimePlay = CFLCUTimePlayRequest;
const CFLField kTimePlayFields[] = {
    CFL_FIELD(TimePlay, id, "id"),
    CFL_FIELD(TimePlay, source, "source"),
    CFL_FIELD(TimePlay, cameraid, "cameraid"),
    CFL_FIELD(TimePlay, endtime, "endtime"),
    CFL_FIELD(TimePlay, streamtype, "streamtype"),
    CFL_FIELD(TimePlay, recordType, "recordType"),
    CFL_FIELD(TimePlay, begintime, "begintime"),
    CFL_FIELD(TimePlay, nvrId, "nvrId"),
};
const CFLBodyLayout kTimePlayBody = formBody(kTimePlayFields, 256, 256);

using TimeReply = CFLCUTimePlayResponse;
const CFLField kTimeReplyWriteFields[] = {
    CFL_FIELD(TimeReply, session, "session"),
    CFL_FIELD(TimeReply, prot, "prot"),
    CFL_FIELD(TimeReply, url, "url"),
    CFL_FIELD(TimeReply, token, "token"),
    CFL_FIELD(TimeReply, isFromDeviceGetStream, "isFromDeviceGetStream"),
};
// isFromDeviceGetStream is the one element without CFL_REQUIRED, so a reply that lacks it is still
// accepted.
const CFLField kTimeReplyReadFields[] = {
    CFL_FIELD(TimeReply, token, "token", CFL_REQUIRED),
    CFL_FIELD(TimeReply, url, "url", CFL_REQUIRED),
    CFL_FIELD(TimeReply, prot, "prot", CFL_REQUIRED),
    CFL_FIELD(TimeReply, session, "session", CFL_REQUIRED),
    CFL_FIELD(TimeReply, isFromDeviceGetStream, "isFromDeviceGetStream"),
};
const CFLBodyLayout kTimeReplyBody = elementXmlBody(kTimeReplyWriteFields, kTimeReplyReadFields);

// Record fields: little-endian numbers, texts NUL-terminated within 64 bytes
// and kept to 63 characters.
uint32_t le32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more would
  // otherwise be shifted into the sign bit of an int. The bytes 78 56 34 12 give 0x12345678,
  // whatever the host's byte order or the alignment of p.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// The low word comes first. The high word is widened before the shift, since shifting a 32-bit
// value by 32 is undefined.
uint64_t le64(const uint8_t* p) { return static_cast<uint64_t>(le32(p)) | static_cast<uint64_t>(le32(p + 4)) << 32; }
std::string recordText(const uint8_t* p) {
  const char* s = reinterpret_cast<const char*>(p);
  // The bound keeps a field without a NUL from running on into the next field of the record.
  return std::string(s, strnlen(s, 63));
}

}  // namespace

// The base keeps the address of the layout, not a copy, so a layout passed here must outlive the
// message, as these namespace constants do.
CFLCUQueryRecordRequest::CFLCUQueryRecordRequest() : CFLLiveRequest(51, kQueryBody) {}

// Rebuilds the text from the list on each call, so encoding twice does not double it. The types 1
// and 4 become "1,4,", and an empty list gives an empty text.
int32_t CFLCUQueryRecordRequest::encode() {
  recordTypeText.clear();
  // The longest item, "-2147483648,", takes 12 characters and a NUL, so 16 bytes hold any value.
  char item[16];
  for (int32_t type : recordTypeList) {
    std::snprintf(item, sizeof item, "%d,", type);
    recordTypeText += item;
  }
  // A cut list would ask for other record types: refuse it.
  if (recordTypeText.size() > kRecordTypeTextLimit) return kLiveEncodeRefused;
  return CFLLiveRequest::encode();
}

int32_t CFLCUQueryRecordRequest::decode(const char* bytes, int32_t count) {
  // Without this, a form that lacks the key could leave the text of an earlier use to be parsed
  // below.
  recordTypeText.clear();
  int32_t r = CFLLiveRequest::decode(bytes, count);
  if (r <= 0) return r;
  if (recordTypeText.size() > kRecordTypeTextLimit) recordTypeText.resize(kRecordTypeTextLimit);
  // Items end at a comma; a last item without one is taken as well.
  size_t start = 0;
  while (start < recordTypeText.size()) {
    size_t comma = recordTypeText.find(',', start);
    size_t end = comma == std::string::npos ? recordTypeText.size() : comma;
    std::string item = recordTypeText.substr(start, std::min(end - start, kRecordTypeItemLimit));
    // Empty items are skipped, so "1,,4" yields 1 and 4. An item that does not start with a number
    // is added as 0.
    if (!item.empty()) recordTypeList.push_back(static_cast<int32_t>(std::strtol(item.c_str(), nullptr, 10)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return r;
}

CFLCUQueryRecordResponse::CFLCUQueryRecordResponse() : CFLLiveResponse(51, kQueryReplyBody) {}

// The flag must be the one sent in the query: the two forms differ in size and offsets, so the
// wrong one misreads the records from the first on.
std::vector<RecordFileEntry> readRecordList(const uint8_t* body, size_t length, uint32_t flag) {
  std::vector<RecordFileEntry> entries;
  if (body == nullptr) return entries;
  const bool isLong = flag == 1;
  const size_t size = isLong ? kLongRecordSize : kShortRecordSize;
  // Checking the whole record against the length keeps the fixed offsets below inside the body. A
  // 500-byte body of short records gives two entries, at 0 and 240, and leaves 20 bytes unread.
  for (size_t at = 0; at + size <= length; at += size) {
    const uint8_t* r = body + at;
    RecordFileEntry e;
    // These offsets are the same in both forms. The forms differ in the order of the fields
    // between them, and both line up again at 88 and at 168.
    e.beginTime = le32(r + 12);
    e.endTime = le32(r + 16);
    e.number88 = le64(r + 88);
    e.ssId = le32(r + 96);
    e.text168 = recordText(r + 168);
    e.number232 = le32(r + 232);
    if (isLong) {
      e.source = r[4];
      // The numbers in number4 and number84 follow the short form's offsets; the long form holds
      // the same fields at 8 and 20.
      e.number4 = le32(r + 8);
      e.number84 = le32(r + 20);
      e.fileName = recordText(r + 24);
      e.handle = le32(r + 100);
      e.diskId = recordText(r + 104);
      e.mark = le32(r + 236) == 1;
    } else {
      e.source = r[0];
      e.number4 = le32(r + 4);
      e.fileName = recordText(r + 20);
      e.number84 = le32(r + 84);
      e.diskId = recordText(r + 100);
      e.handle = le32(r + 164);
      // The fifth byte stays zero and ends the text, as the four bytes in the record need not hold
      // a NUL. "0012" gives 12, and a text without leading digits gives 0.
      char digits[5] = {};
      std::memcpy(digits, r + 236, 4);
      e.number236 = std::atoi(digits);
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

CFLCUStartPlayBackRequest::CFLCUStartPlayBackRequest() : CFLLiveRequest(52, kStartPlayBody) {}

// The base decode fills the fields first, then the numeric ones are overwritten from a second
// parse of the same body. A handle such as 4000000000 is above the signed 32-bit maximum of
// 2147483647 but fits the unsigned field. The text fields keep what the base decode stored.
int32_t CFLCUStartPlayBackRequest::decode(const char* bytes, int32_t count) {
  int32_t r = CFLLiveRequest::decode(bytes, count);
  if (r <= 0) return r;
  // The numbers of this form are read unsigned.
  UrlHelper form;
  form.parse(reinterpret_cast<const char*>(pdu().getBody()));
  id = form.getUInt("id");
  // The cast keeps the low eight bits, so 300 would become 44.
  source = static_cast<uint8_t>(form.getUInt("source"));
  ssId = form.getUInt("ssId");
  handle = form.getUInt("handle");
  playbackMode = form.getUInt("playbackMode");
  return r;
}

CFLCUStartPlayBackResponse::CFLCUStartPlayBackResponse() : CFLLiveResponse(52, kStartReplyBody) {}
CFLCUStopPlayBackRequest::CFLCUStopPlayBackRequest() : CFLLiveRequest(53, kStopPlayBody) {}
// This shared layout accepts a reply without its placeholder element, so such a reply to a stop
// still decodes.
CFLCUStopPlayBackResponse::CFLCUStopPlayBackResponse() : CFLLiveResponse(53, kEmptyReplyOptional) {}
CFLCUTimePlayRequest::CFLCUTimePlayRequest() : CFLLiveRequest(84, kTimePlayBody) {}
CFLCUTimePlayResponse::CFLCUTimePlayResponse() : CFLLiveResponse(84, kTimeReplyBody) {}

}  // namespace cfl
