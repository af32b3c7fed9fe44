/*
 * Defines the constructors, field tables and hand-written decoding of the talk log, talk record
 * and broadcast messages. A request and its reply carry the same operation number, and most bodies
 * are described by a layout handed to the base class. Two paths need code of their own: the talk
 * record requests decode through CFLWideFormRequest, which reads the form a second time for its
 * 64-bit fields, and the query reply has its XML turned into records by parseBody. That parser is
 * driven by a table of attribute names and member pointers, so a record's layout is stated once.
 */
#include "platform/protocol/recording/TalkRecordMessages.h"

#include <cstdlib>
#include <cstring>

#include <pugixml.hpp>

#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/framework/PeerNumber.h"

namespace cfl {

namespace {
constexpr CFLBodyLayout kTalkLogRequest = withCheck(rawBody(CFL_BODY_URL_STEP), CFLCompleteness::WholeBody);
constexpr CFLBodyLayout kTalkWholeRawReply = withCheck(rawBody(), CFLCompleteness::WholeBody);
constexpr CFLBodyLayout kRawReply = rawBody();
}  // namespace

CFL_TABLE_CONSTRUCTOR(CFLCU_TalkLogRequest, CFLTableRequest, 2054, kTalkLogRequest)
CFL_TABLE_CONSTRUCTOR(CFLCU_TalkLogResponse, CFLTableResponse, 2054, kTalkWholeRawReply)

int32_t CFLWideFormRequest::decode(const char* bytes, int32_t count) {
  // The base decode has to run first: it fills the ordinary fields and puts the body in place for
  // the second reading below. Its negative result is passed on before the body is touched.
  const int32_t r = CFLTableRequest::decode(bytes, count);
  if (r < 0) return r;
  UrlHelper form;
  form.parse(reinterpret_cast<const char*>(getBody()));
  // Only the UInt64 fields are overwritten; the others keep what the base decode gave them. A
  // value such as 18446744073709551615 lies above the signed limit 9223372036854775807, so it
  // needs the unsigned reader.
  for (const CFLField& f : bodyLayout().fields) {
    if (f.type == CFLFieldType::UInt64) *static_cast<uint64_t*>(f.ref(*this)) = form.getUInt64(f.key);
  }
  return r;
}

CFL_TABLE_FIELDS(CFLCUSaveTalkRecordRequest, CFL_SAVE_TALK_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveTalkRecordRequest, CFLWideFormRequest, 2217,
                      keyValueBody(kCFLCUSaveTalkRecordRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLCUSaveTalkRecordResponse, CFLTableResponse, 2217, kRawReply)

CFL_TABLE_FIELDS(CFLCUQueryTalkRecordRequest, CFL_QUERY_TALK_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryTalkRecordRequest, CFLWideFormRequest, 2218,
                      keyValueBody(kCFLCUQueryTalkRecordRequestFields))

CFLCUQueryTalkRecordResponse::CFLCUQueryTalkRecordResponse() : CFLTableResponse(2218, kRawReply) {}

namespace {
// The attributes of a record, each naming its member.
struct TalkAttribute {
  // Exactly one of the four member pointers in a row is set. The parser picks the conversion by
  // testing which one is not null, so a row with none set would fail as soon as its attribute is
  // present.
  const char* name;
  std::string TalkRecordInfo::*text;
  int32_t TalkRecordInfo::*integer;
  uint32_t TalkRecordInfo::*count;
  uint64_t TalkRecordInfo::*wide;
};
// The stringized name doubles as the XML attribute name, so renaming a member of TalkRecordInfo
// also changes what is looked up in the reply.
#define CFL_TALK_TEXT(m) {#m, &TalkRecordInfo::m, nullptr, nullptr, nullptr}
#define CFL_TALK_INT(m) {#m, nullptr, &TalkRecordInfo::m, nullptr, nullptr}
#define CFL_TALK_WIDE(m) {#m, nullptr, nullptr, nullptr, &TalkRecordInfo::m}
// UserId is spelled out because it is the only uint32_t member and no macro covers that column.
const TalkAttribute kTalkAttributes[] = {
    CFL_TALK_TEXT(TalkRecId),  CFL_TALK_TEXT(ChnlId),       CFL_TALK_TEXT(FileName),   CFL_TALK_TEXT(FileFtpPath),
    CFL_TALK_INT(Provider),    CFL_TALK_INT(RecLength),     CFL_TALK_WIDE(RecStartTime), CFL_TALK_WIDE(RecEndTime),
    CFL_TALK_TEXT(DeptID),     CFL_TALK_TEXT(DevId),        CFL_TALK_TEXT(AudioFile),  CFL_TALK_INT(RecType),
    CFL_TALK_TEXT(AlarmId),    {"UserId", nullptr, nullptr, &TalkRecordInfo::UserId, nullptr},
    CFL_TALK_WIDE(UploadTime), CFL_TALK_TEXT(Remark),       CFL_TALK_TEXT(ChannelName), CFL_TALK_TEXT(DeviceName),
};
#undef CFL_TALK_TEXT
#undef CFL_TALK_INT
#undef CFL_TALK_WIDE
}  // namespace

int32_t CFLCUQueryTalkRecordResponse::parseBody(const char* text) {
  pugi::xml_document doc;
  doc.load_string(text != nullptr ? text : "");  // what was read before an error counts
  const pugi::xml_node records = doc.child("TalkRecords");
  // Remembers where this body's records will begin, for the rollback further down.
  const size_t before = TalkRecords.size();
  // A missing root gives an empty pugixml node, so the loop does not run and the reply counts as a
  // successful empty list.
  for (pugi::xml_node e = records.child("talkRecordInfo"); e; e = e.next_sibling("talkRecordInfo")) {
    TalkRecordInfo record;
    for (const TalkAttribute& a : kTalkAttributes) {
      const pugi::xml_attribute attribute = e.attribute(a.name);
      const char* value = attribute.value();  // "" when absent
      if (a.text) record.*a.text = value;
      // A number that is there must read (PeerNumber.h); an absent one is 0.
      const bool read = !attribute || (a.integer && readPeerNumber(value, &(record.*a.integer))) ||
                        (a.count && readPeerNumber(value, &(record.*a.count))) ||
                        (a.wide && readPeerNumber(value, &(record.*a.wide))) || a.text;
      // The tests short-circuit: an absent attribute passes at once and leaves the member's
      // default, and a text row passes through its last term.
      if (!read) {
        // With two records held from an earlier call and a bad number in this body's third
        // element, the list shrinks from four back to two.
        TalkRecords.resize(before);  // the records of this body go; earlier ones stay
        return -1;
      }
    }
    TalkRecords.push_back(std::move(record));
  }
  return 0;
}

// Source and target fit the 192-byte formatting buffer whole.
CFL_TABLE_FIELDS(CFLCUStartBroadCastRequest, CFL_START_BROADCAST_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStartBroadCastRequest, CFLTableRequest, 2263,
                      checkedForm(kCFLCUStartBroadCastRequestFields, 192, 128))
CFL_TABLE_FIELDS(CFLCUStartBroadCastResponse, CFL_START_BROADCAST_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStartBroadCastResponse, CFLTableResponse, 2263,
                      elementXmlBody(kCFLCUStartBroadCastResponseFields))

CFL_TABLE_FIELDS(CFLCUStopBroadCastRequest, CFL_STOP_BROADCAST_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStopBroadCastRequest, CFLTableRequest, 2264,
                      checkedForm(kCFLCUStopBroadCastRequestFields, 192, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUStopBroadCastResponse, CFLTableResponse, 2264, kEmptyReplyUselessRequired)

}  // namespace cfl
