#include "platform/protocol/alarm/SchemeMessages.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/protocol/alarm/AlarmBodies.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerLength.h"
#include "platform/protocol/framework/PeerNumber.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

namespace {
constexpr uint16_t kSchemePiece = 128;
constexpr CFLBodyLayout kSchemeRawReply = rawBody();
// The list reply announces XML around a body its sender placed.
constexpr CFLBodyLayout kSchemeListReply = [] {
  CFLBodyLayout layout = rawBody();
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}();
constexpr CFLBodyLayout kAttached = attachedDataBody();

CFL_TABLE_FIELDS(CFLCUSaveSchemeFileRequest, CFL_SAVE_SCHEME_FILE_FIELDS)
const CFLAttachedLayout kSaveSchemePairs{kCFLCUSaveSchemeFileRequestFields,
                                         std::size(kCFLCUSaveSchemeFileRequestFields), "data"};
}  // namespace

CFL_TABLE_FIELDS(CFLGetAlarmSchemeRequest, CFL_GET_ALARM_SCHEME_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetAlarmSchemeRequest, CFLTableRequest, 309,
                      checkedForm(kCFLGetAlarmSchemeRequestFields, kSchemePiece, kSchemePiece))
CFL_TABLE_CONSTRUCTOR(CFLGetAlarmSchemeResponse, CFLTableResponse, 309, kSchemeRawReply)

CFL_TABLE_FIELDS(CFLNotifyAlarmSchemeInfoRequest, CFL_NOTIFY_SCHEME_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLNotifyAlarmSchemeInfoRequest, CFLTableRequest, 310,
                      checkedForm(kCFLNotifyAlarmSchemeInfoRequestFields, 1024, 1024))
CFL_TABLE_CONSTRUCTOR(CFLNotifyAlarmSchemeInfoResponse, CFLTableResponse, 310, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLNotifyAlarmSchemeChangeRequest, CFL_NOTIFY_SCHEME_CHANGE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLNotifyAlarmSchemeChangeRequest, CFLTableRequest, 311,
                      checkedForm(kCFLNotifyAlarmSchemeChangeRequestFields, kSchemePiece, kSchemePiece))
CFL_TABLE_CONSTRUCTOR(CFLNotifyAlarmSchemeChangeResponse, CFLTableResponse, 311, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCuGetSchemeListRequest, CFL_SCHEME_PARAM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCuGetSchemeListRequest, CFLTableRequest, 1032,
                      checkedForm(kCFLCuGetSchemeListRequestFields, kSchemePiece, kSchemePiece))

CFLCuGetSchemeListResponse::CFLCuGetSchemeListResponse() : CFLTableResponse(1032, kSchemeListReply) {}

int32_t CFLCuGetSchemeListResponse::parseBody(const char* text, int32_t length) {
  if (text == nullptr) return -1;
  XmlDoc doc;
  doc.loadString(std::string(text, length > 0 ? static_cast<size_t>(length) : 0));
  doc.enterNode("Scheme");
  if (doc.ok() && doc.hasNode("SchemeList") && doc.enterNode("SchemeList")) {
    do {
      SchemeListItem item;
      item.dbid = doc.getAttrUInt("dbid");
      boundedCopy(item.schemename, sizeof item.schemename, doc.getAttr("schemename").c_str());
      item.templateid = doc.getAttrUInt("templateid");
      boundedCopy(item.desc, sizeof item.desc, doc.getAttr("desc").c_str());
      // The state is a value: taken as it is written, one past a signed
      // 32-bit number does not read (never a negative state).
      const std::string status = doc.getAttr("status");
      if (!doc.ok() || !readPeerValue(status, &item.status)) return -1;
      schemes.push_back(item);
    } while (doc.nextNode("SchemeList"));
    doc.leaveNode();
  }
  doc.leaveNode();
  return doc.ok() ? 0 : -1;
}

std::string CFLCuGetSchemeListResponse::writeBody(const std::list<SchemeListItem>& schemes) {
  XmlDoc doc;
  doc.openNew("1.0", "UTF-8", "");
  doc.addNode("Scheme");
  for (const SchemeListItem& s : schemes) {
    doc.addNode("SchemeList");
    doc.setAttrUInt("dbid", s.dbid);
    doc.setAttr("schemename", s.schemename);
    doc.setAttrUInt("templateid", s.templateid);
    doc.setAttr("desc", s.desc);
    doc.setAttrInt("status", s.status);
    doc.leaveNode();
  }
  doc.leaveNode();
  std::string text;
  doc.saveString(text);
  return text;
}

CFL_TABLE_FIELDS(CFLCUGetSchemeInfoRequest, CFL_SCHEME_ID_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetSchemeInfoRequest, CFLTableRequest, 1033,
                      checkedForm(kCFLCUGetSchemeInfoRequestFields, kSchemePiece, kSchemePiece))

CFLCUGetSchemeInfoResponse::CFLCUGetSchemeInfoResponse() : CFLTableResponse(1033, kSchemeRawReply) {}

int32_t CFLCUGetSchemeInfoResponse::parseBody(const char* text, int32_t length) {
  if (text == nullptr) return -1;
  const std::string_view body(text, length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0);
  xml_ = std::make_unique<char[]>(body.size() + 1);
  xmlLength_ = 0;
  bool sizeKnown = false;
  bool seenTemplate = false;
  bool seenStatus = false;
  bool seenFile = false;
  bool refused = false;  // a stated size no body can have, a number that does not read
  walkPieces(body, [&](std::string_view key, std::string_view value, size_t valueEnd) -> size_t {
    const size_t valueAt = static_cast<size_t>(value.data() - body.data());
    if (key == "xml") {
      seenFile = true;
      // By the stated size when it came first; otherwise to the body's end.
      const size_t rest = body.size() - valueAt;
      const size_t take = sizeKnown && size < rest ? size : rest;
      std::memcpy(xml_.get(), body.data() + valueAt, take);
      xml_[take] = '\0';
      xmlLength_ = static_cast<uint32_t>(take);
      const size_t after = valueAt + take;
      return after < body.size() && body[after] == '&' ? after + 1 : after;
    }
    const std::string v(value);
    // A number that does not read is no number (never 0).
    if (key == "id") refused = refused || !readPeerNumber(v, &id);
    if (key == "templateid") refused = refused || !readPeerNumber(v, &templateid);
    if (key == "status") refused = refused || !readPeerNumber(v, &status);
    seenTemplate = seenTemplate || key == "templateid";
    seenStatus = seenStatus || key == "status";
    if (key == "size") {
      // The file's length: the caller keeps it in a signed 32-bit field.
      const PeerLength stated = readPeerLength(v, INT32_MAX);
      refused = refused || !stated.ok();
      size = static_cast<uint32_t>(stated.value);
      sizeKnown = true;
    }
    if (key == "schemename") boundedCopy(schemename, sizeof schemename, trim(std::string(v).data()));
    if (key == "desc") boundedCopy(desc, sizeof desc, trim(std::string(v).data()));
    return valueEnd + 1;
  });
  // The caller is handed the scheme's template, state and file: a reply
  // without them or the file's size, or whose file is shorter than its size,
  // is no scheme (never an empty one).
  if (!seenTemplate || !seenStatus || !seenFile || !sizeKnown || xmlLength_ < size) return -1;
  return refused ? -1 : 0;
}

CFLCUSaveSchemeFileRequest::CFLCUSaveSchemeFileRequest() : CFLAttachedDataRequest(1034, kAttached, kSaveSchemePairs) {}

CFL_TABLE_FIELDS(CFLCUSaveSchemeFileResponse, CFL_SAVED_SCHEME_FIELDS)
// The id is read when it is there: a reply without one still decodes, so
// that the saving client can answer its caller the reply's failure instead
// of losing the reply and leaving the caller waiting.
CFL_TABLE_CONSTRUCTOR(CFLCUSaveSchemeFileResponse, CFLTableResponse, 1034,
                      shortBodyCheck(elementXmlBody(kCFLCUSaveSchemeFileResponseFields)))

CFL_TABLE_FIELDS(CFLCUDeleteSchemeInfoRequest, CFL_DELETE_SCHEME_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDeleteSchemeInfoRequest, CFLTableRequest, 1035,
                      checkedForm(kCFLCUDeleteSchemeInfoRequestFields, kSchemePiece, kSchemePiece))
CFL_TABLE_CONSTRUCTOR(CFLCUDeleteSchemeInfoResponse, CFLTableResponse, 1035, kEmptyReplyUselessRequired)

}  // namespace cfl
