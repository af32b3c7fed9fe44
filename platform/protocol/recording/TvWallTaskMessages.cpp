/*
 * Defines the TV-wall task, matrix playback and video-wall record messages, most of them as a
 * field table plus a body layout and size limits passed to a shared base. The task list reply is
 * the exception: parseBody reads Task elements one after another into the public list, and
 * writeBody produces the matching document from such a list. Both rely on the XmlDoc cursor, whose
 * ok() state gathers failures along the way, so the reader checks it before keeping a record and
 * again at the end.
 */
#include "platform/protocol/recording/TvWallTaskMessages.h"

#include <string>

#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

namespace {
// The longest piece is "desc=" (5) plus 511 characters and the terminating NUL, 517 bytes, which
// leaves room to spare.
constexpr uint16_t kTaskPiece = 640;  // a 511-character description behind its key
constexpr CFLBodyLayout kTvWallRawReply = rawBody();
constexpr CFLBodyLayout kWholeRawReply = withCheck(rawBody(), CFLCompleteness::WholeBody);
// The task list reply announces XML around a body its sender placed.
constexpr CFLBodyLayout kTaskListReply = [] {
  // The lambda is called on the spot so that a copy of the raw layout can have one member changed
  // and still be a compile-time constant.
  CFLBodyLayout layout = rawBody();
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}();
}  // namespace

CFL_TABLE_FIELDS(CFLCUQueryTVWallTaskListRequest, CFL_TV_WALL_TASK_LIST_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryTVWallTaskListRequest, CFLTableRequest, 372,
                      checkedForm(kCFLCUQueryTVWallTaskListRequestFields, 128, 128))

CFLCUQueryTVWallTaskListResponse::CFLCUQueryTVWallTaskListResponse() : CFLTableResponse(372, kTaskListReply) {}

int32_t CFLCUQueryTVWallTaskListResponse::parseBody(const char* text, int32_t length) {
  if (text == nullptr) return -1;
  XmlDoc doc;
  // The text is copied by length, so it needs no terminator; a zero or negative length becomes an
  // empty string rather than a huge unsigned size.
  doc.loadString(std::string(text, length > 0 ? static_cast<size_t>(length) : 0));
  if (!doc.ok()) return -1;
  // Checked before entering, so that a document without tasks is a success and not a failed move
  // of the cursor.
  if (!doc.hasNode("Task")) return 0;
  doc.enterNode("Task");
  while (doc.ok()) {
    TVWallTask task;
    task.id = doc.getAttrUInt("id");
    // The attribute is optional, hence the test before reading; without it the default -1 stays.
    // The unsigned value is converted to signed, so 4294967295 is stored as -1.
    if (doc.hasAttr("sortPRI")) task.sortPRI = static_cast<int32_t>(doc.getAttrUInt("sortPRI"));
    task.name = doc.getAttr("name");
    task.des = doc.getAttr("des");
    // A failed read of a required attribute shows up here, before the push, so a half-filled task
    // never enters the list while the earlier ones remain.
    if (!doc.ok()) break;
    Task.push_back(std::move(task));
    if (!doc.nextNode("Task")) break;
  }
  doc.leaveNode();
  // Running out of siblings and a failed read both leave the loop; the document state tells them
  // apart.
  return doc.ok() ? 0 : -1;
}

std::string CFLCUQueryTVWallTaskListResponse::writeBody(const std::list<TVWallTask>& tasks) {
  XmlDoc doc;
  doc.openNew("1.0", "UTF-8", "");
  for (const TVWallTask& t : tasks) {
    doc.addNode("Task");
    doc.setAttrUInt("id", t.id);
    // Written for every task, so a default of -1 goes out as an explicit value instead of a
    // missing attribute.
    doc.setAttrInt("sortPRI", t.sortPRI);
    doc.setAttr("name", t.name.c_str());
    doc.setAttr("des", t.des.c_str());
    // Closes the element before the next one is added; otherwise each Task would be nested in the
    // one before it, and parseBody walks siblings only.
    doc.leaveNode();
  }
  std::string text;
  doc.saveString(text);
  return text;
}

CFL_TABLE_FIELDS(CFLCUGetTVWallTaskInfoRequest, CFL_TV_WALL_TASK_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetTVWallTaskInfoRequest, CFLTableRequest, 373,
                      checkedForm(kCFLCUGetTVWallTaskInfoRequestFields, 128, 128))
CFLCUGetTVWallTaskInfoResponse::CFLCUGetTVWallTaskInfoResponse() : CFLCountDataResponse(373, kTvWallRawReply) {}

// Uses the same field list as operation 373, so both requests carry the same parameters and a
// change to the list affects both.
CFL_TABLE_FIELDS(CFLFunGetTVWallTaskInfoRequest, CFL_TV_WALL_TASK_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFunGetTVWallTaskInfoRequest, CFLTableRequest, 374,
                      checkedForm(kCFLFunGetTVWallTaskInfoRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLFunGetTVWallTaskInfoResponse, CFLTableResponse, 374, kTvWallRawReply)

CFL_TABLE_FIELDS(CFLCUDeleteUserfileRequest, CFL_DELETE_USERFILE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDeleteUserfileRequest, CFLTableRequest, 375,
                      checkedForm(kCFLCUDeleteUserfileRequestFields, 384, 384))
CFL_TABLE_FIELDS(CFLCUDeleteUserfileResponse, CFL_DELETE_USERFILE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDeleteUserfileResponse, CFLTableResponse, 375,
                      elementXmlBody(kCFLCUDeleteUserfileResponseFields))

CFL_TABLE_FIELDS(CFLCUTVWallTaskUpdateRequest, CFL_TV_WALL_TASK_UPDATE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUTVWallTaskUpdateRequest, CFLTableRequest, 376,
                      checkedForm(kCFLCUTVWallTaskUpdateRequestFields, kTaskPiece, kTaskPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUTVWallTaskUpdateResponse, CFLTableResponse, 376, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUMatrixPlaybackControlRequest, CFL_MATRIX_PLAYBACK_CONTROL_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUMatrixPlaybackControlRequest, CFLTableRequest, 2147,
                      checkedForm(kCFLCUMatrixPlaybackControlRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUMatrixPlaybackControlResponse, CFLTableResponse, 2147, kWholeRawReply)

CFL_TABLE_FIELDS(CFLCUVideoWallRecordRequest, CFL_VIDEO_WALL_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUVideoWallRecordRequest, CFLTableRequest, 2226,
                      keyValueBody(kCFLCUVideoWallRecordRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLCUVideoWallRecordResponse, CFLTableResponse, 2226, kTvWallRawReply)

}  // namespace cfl
