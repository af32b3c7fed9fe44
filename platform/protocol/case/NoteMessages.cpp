/*
 * Binds the note messages to their operation numbers and layouts, and reads or writes the three
 * replies that need code of their own. The common sentence reply is a form whose payload may
 * contain "&", so it is scanned by hand with the help of its stated length. The template list and
 * the online users travel as XML, one node per record, through matching encodeParams and
 * decodeParams. Both decoders append to their lists, so a reused message keeps its earlier
 * records.
 */
#include "platform/protocol/case/NoteMessages.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {
// The longest case is small against this: "m_templateName=" is 15 bytes, and with 255 characters,
// "&" and a NUL it comes to 272.
constexpr uint16_t kNotePiece = 512;  // one formatted pair: a 255-character text behind its key
constexpr CFLBodyLayout kNoteRawBody = rawBody();
constexpr CFLBodyLayout kNoteAttached = attachedDataBody();

// Each attached request names its own payload key, "_data" here and "elecNote" for the template,
// and its table carries the matching length pair.
CFL_TABLE_FIELDS(CFLCUCommonSentenceRequest, CFL_COMMON_SENTENCE_FIELDS)
const CFLAttachedLayout kSentencePairs{kCFLCUCommonSentenceRequestFields,
                                       std::size(kCFLCUCommonSentenceRequestFields), "_data"};
CFL_TABLE_FIELDS(CFLCUNoteTemplateRequest, CFL_NOTE_TEMPLATE_FIELDS)
const CFLAttachedLayout kTemplatePairs{kCFLCUNoteTemplateRequestFields, std::size(kCFLCUNoteTemplateRequestFields),
                                       "elecNote"};
}  // namespace

CFLCUCommonSentenceRequest::CFLCUCommonSentenceRequest()
    : CFLAttachedDataRequest(2079, kNoteAttached, kSentencePairs) {}

CFL_TABLE_CONSTRUCTOR(CFLCUCommonSentenceResponse, CFLTableResponse, 2079, withCheck(kNoteRawBody, kStrict))

int32_t CFLCUCommonSentenceResponse::parseBody(const char* body, int32_t length) {
  if (body == nullptr) return -1;
  const std::string_view text(body, length > 0 ? static_cast<size_t>(length) : 0);
  // The old payload goes first, so a refused body never leaves a stale one behind; m_userId keeps
  // its value unless the body brings a new one.
  data_.reset();
  dataLength_ = 0;
  // -1 stands for "not read yet", because 0 is a valid length and gives an empty payload. "_len"
  // counts only when it comes before "_data".
  int64_t stated = -1;  // "_len", once read
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t amp = text.find('&', pos);
    // A "&" right at the start of a pair also ends the scan: in "m_userId=7&&_len=3" the second
    // pass takes "&_len" as the key, matches nothing and stops.
    const bool last = amp == std::string_view::npos || amp == pos;
    const size_t end = last ? text.size() : amp;
    const size_t eq = text.find('=', pos);
    // The "=" must lie inside this pair; otherwise a bare word such as "flag" in "flag&_len=3"
    // would borrow the next pair's.
    if (eq != std::string_view::npos && eq < end) {
      std::string key(text.substr(pos, eq - pos));
      const std::string_view name = trim(key.data());
      const size_t from = eq + 1;
      if (name == "_data") {
        // The payload runs for its stated length; without one, to the next "&".
        const size_t held = text.size() - from;
        // A payload shorter than its stated length is cut off: no answer.
        if (stated >= 0 && static_cast<uint64_t>(stated) > held) return -1;
        // In "_len=5&_data=a&b=c&m_userId=9" the payload starts at 13 and takes 5 bytes, "a&b=c";
        // the scan goes on at 19, where "m_userId" begins.
        const size_t take = stated >= 0 ? static_cast<size_t>(stated) : end - from;
        data_ = std::make_unique<char[]>(take + 1);
        std::memcpy(data_.get(), text.data() + from, take);
        data_[take] = '\0';
        dataLength_ = static_cast<uint32_t>(take);
        // Steps over the payload and the "&" behind it. When the payload ends the body, pos lands
        // one past the size and the loop stops.
        pos = from + take + 1;
        continue;
      }
      const std::string value(text.substr(from, end - from));
      if (name == "m_userId") boundedCopy(m_userId, sizeof m_userId, value.c_str());
      if (name == "_len") {
        // The payload's length: one no body can have refuses the reply.
        const PeerLength payload = readPeerLength(value, static_cast<uint64_t>(INT32_MAX));
        if (!payload.ok()) return -1;
        stated = static_cast<int64_t>(payload.value);
      }
    }
    if (last) break;
    pos = amp + 1;
  }
  return 0;
}

CFL_TABLE_FIELDS(CFLCUDownLoadNoteRequest, CFL_DOWNLOAD_NOTE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDownLoadNoteRequest, CFLGetQueryRequest, 2080,
                      queryUrl(checkedForm(kCFLCUDownLoadNoteRequestFields, kNotePiece, kNotePiece)))
CFL_TABLE_CONSTRUCTOR(CFLCUDownLoadNoteResponse, CFLTableResponse, 2080, kNoteRawBody)

CFLCUNoteTemplateRequest::CFLCUNoteTemplateRequest() : CFLAttachedDataRequest(2086, kNoteAttached, kTemplatePairs) {}
CFL_TABLE_FIELDS(CFLCUNoteTemplateResponse, CFL_NOTE_TEMPLATE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUNoteTemplateResponse, CFLTableResponse, 2086,
                      withCheck(checkedForm(kCFLCUNoteTemplateResponseFields, kNotePiece, kNotePiece), kLargeBody))

CFL_TABLE_FIELDS(CFLCUGetTemplateListRequest, CFL_TEMPLATE_LIST_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetTemplateListRequest, CFLGetQueryRequest, 2088,
                      queryUrl(checkedForm(kCFLCUGetTemplateListRequestFields, kNotePiece, kNotePiece,
                                           CFL_BODY_TRAILING_AMP)))

CFLCUGetTemplateListResponse::CFLCUGetTemplateListResponse() { CFLMessage::operation = 2088; }

// Writes one "NoteTemplateInfo" per record; an empty list still writes its "NoteTemplateList"
// node, which decodeParams accepts as no templates.
int32_t CFLCUGetTemplateListResponse::encodeParams(XmlDoc& document) {
  document.addNode("NoteTemplateList");
  for (const NoteTemplateInfo& t : templates) {
    document.addNode("NoteTemplateInfo");
    document.set_int("id", static_cast<int32_t>(t.id));
    document.set_string("templateName", t.templateName);
    document.set_string("templateType", t.templateType);
    document.leaveNode();
  }
  document.leaveNode();
  return document.ok() ? 0 : -1;
}

// A list without items lists none (no templates kept); a missing list is no
// answer.
int32_t CFLCUGetTemplateListResponse::decodeParams(XmlDoc& document) {
  // enterItems goes down two levels, to the first item, which is why the loop tests at its end and
  // two leaveNode calls follow it.
  if (document.enterItems("NoteTemplateList", "NoteTemplateInfo")) {
    do {
      NoteTemplateInfo t;
      t.id = document.get_uint("id");
      document.get_string("templateName", t.templateName, sizeof t.templateName);
      document.get_string("templateType", t.templateType, sizeof t.templateType);
      // A record that did not read whole is dropped, while those before it stay in the list even
      // though the result is -2.
      if (!document.ok()) break;
      templates.push_back(t);
    } while (document.nextNode("NoteTemplateInfo"));
    document.leaveNode();
    document.leaveNode();
  }
  return document.ok() ? 0 : -2;
}

CFL_TABLE_FIELDS(CFLCUNotifyAllRequest, CFL_NOTIFY_ALL_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUNotifyAllRequest, CFLPostQueryRequest, 2089,
                      queryUrl(checkedForm(kCFLCUNotifyAllRequestFields, kNotePiece, kNotePiece,
                                           CFL_BODY_TRAILING_AMP)))

CFLCUNotifyAllResponse::CFLCUNotifyAllResponse() { CFLMessage::operation = 2089; }

// The status goes out as a signed number: 4294967295 is written as -1, and decodeParams turns it
// back into the same 32 bits.
int32_t CFLCUNotifyAllResponse::encodeParams(XmlDoc& document) {
  document.addNode("OnlineUserList");
  for (const OnlineUserInfo& u : users) {
    document.addNode("OnlineUserInfo");
    document.set_string("userName", u.userName);
    document.set_string("ip", u.ip);
    document.set_string("roomName", u.roomName);
    document.set_string("roomId", u.roomId);
    document.set_int("status", static_cast<int32_t>(u.status));
    document.leaveNode();
  }
  document.leaveNode();
  return document.ok() ? 0 : -1;
}

int32_t CFLCUNotifyAllResponse::decodeParams(XmlDoc& document) {
  // Enters both levels with plain enterNode calls instead of enterItems, so the template list's
  // allowance for an empty list does not apply here.
  if (document.enterNode("OnlineUserList") && document.enterNode("OnlineUserInfo")) {
    do {
      OnlineUserInfo u;
      document.get_string("userName", u.userName, sizeof u.userName);
      document.get_string("ip", u.ip, sizeof u.ip);
      document.get_string("roomName", u.roomName, sizeof u.roomName);
      document.get_string("roomId", u.roomId, sizeof u.roomId);
      // The status is printed signed: read as written, its bits kept.
      u.status = static_cast<uint32_t>(document.get_int_as_written("status"));
      if (!document.ok()) break;
      users.push_back(u);
    } while (document.nextNode("OnlineUserInfo"));
    document.leaveNode();
    document.leaveNode();
  }
  return document.ok() ? 0 : -2;
}

// Neither class of this pushed pair has fields; the request takes the attached-data layout and the
// response the raw one.
CFL_TABLE_CONSTRUCTOR(CFLCUPElecNoteTemplateRequest, CFLTableRequest, 2156, kNoteAttached)
CFL_TABLE_CONSTRUCTOR(CFLCUPElecNoteTemplateResponse, CFLTableResponse, 2156, kNoteRawBody)

}  // namespace cfl
