/*
 * Ties each message about iSCSI records to its opcode, from 336 to 349, and to the body layout
 * that writes and reads it. Most classes need only a field table and a constructor, and the table
 * base does the rest. The reply with opcode 343 holds a list of records, so it builds and parses
 * its XML document itself and uses the base only for the PDU around it. Some messages have no
 * fields and use a raw or an empty reply body.
 */
#include "platform/protocol/recording/IscsiMessages.h"

#include <cstring>
#include <string>

#include "platform/protocol/framework/CFL_Refusal.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

namespace {
constexpr CFLBodyLayout kRawWithUrl = rawBody(CFL_BODY_URL_STEP);
constexpr CFLBodyLayout kRawReply = rawBody();
// The lambda is called on the spot so that one member of the raw layout can be changed while the
// result stays a compile-time constant.
constexpr CFLBodyLayout kRawXmlReply = [] {
  CFLBodyLayout layout = rawBody();
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}();
// decode() of the running-record reply parses the body as one document, so this layout asks for
// the whole body.
constexpr CFLBodyLayout kRunningRecordsReply = [] {
  CFLBodyLayout layout = rawBody();
  layout.completeness = CFLCompleteness::WholeBody;
  return layout;
}();
}  // namespace

// The forms refuse a value their piece buffer would cut (a disk id or a file
// name cut short names another disk or file), as the other families do.
CFL_TABLE_FIELDS(CFLDelISCSIRecordNotifyRequest, CFL_DEL_ISCSI_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDelISCSIRecordNotifyRequest, CFLTableRequest, 336,
                      checkedForm(kCFLDelISCSIRecordNotifyRequestFields, 256, 256, CFL_BODY_TRAILING_AMP))
CFL_TABLE_CONSTRUCTOR(CFLDelISCSIRecordNotifyResponse, CFLTableResponse, 336, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLAddISCSIRecordNotifyRequest, CFL_ADD_ISCSI_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLAddISCSIRecordNotifyRequest, CFLTableRequest, 337,
                      checkedForm(kCFLAddISCSIRecordNotifyRequestFields, 256, 256))
CFL_TABLE_CONSTRUCTOR(CFLAddISCSIRecordNotifyResponse, CFLTableResponse, 337, kEmptyReplyUselessRequired)

namespace {
using CuPlay = CFLCUIscsiPlaybackByTimeResponse;
using Play = CFLIscsiPlaybackByTimeResponse;
// The order here is the order of reading, apart from the order of writing in the field list. It
// decides what survives a missing element: in a reply without url, token is filled while prot and
// session keep their earlier values, even if the reply carries them.
const CFLField kCuPlayReadFields[] = {
    CFL_FIELD(CuPlay, token, "token", CFL_REQUIRED), CFL_FIELD(CuPlay, url, "url", CFL_REQUIRED),
    CFL_FIELD(CuPlay, prot, "prot", CFL_REQUIRED), CFL_FIELD(CuPlay, session, "session", CFL_REQUIRED)};
// Same order as above; the array is repeated because each CFL_FIELD entry names the class it
// belongs to.
const CFLField kPlayReadFields[] = {
    CFL_FIELD(Play, token, "token", CFL_REQUIRED), CFL_FIELD(Play, url, "url", CFL_REQUIRED),
    CFL_FIELD(Play, prot, "prot", CFL_REQUIRED), CFL_FIELD(Play, session, "session", CFL_REQUIRED)};
}  // namespace
// Request 340 is a form made from its fields while request 341 has none and takes the raw layout,
// yet both replies carry the same four elements.
CFL_TABLE_FIELDS(CFLCUIscsiPlaybackByTimeRequest, CFL_CU_ISCSI_PLAYBACK_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUIscsiPlaybackByTimeRequest, CFLTableRequest, 340,
                      checkedForm(kCFLCUIscsiPlaybackByTimeRequestFields, 256, 256))
CFL_TABLE_FIELDS(CFLCUIscsiPlaybackByTimeResponse, CFL_ISCSI_PLAYBACK_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUIscsiPlaybackByTimeResponse, CFLTableResponse, 340,
                      elementXmlBody(kCFLCUIscsiPlaybackByTimeResponseFields, kCuPlayReadFields))
CFL_TABLE_CONSTRUCTOR(CFLIscsiPlaybackByTimeRequest, CFLTableRequest, 341, kRawWithUrl)
CFL_TABLE_FIELDS(CFLIscsiPlaybackByTimeResponse, CFL_ISCSI_PLAYBACK_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLIscsiPlaybackByTimeResponse, CFLTableResponse, 341,
                      elementXmlBody(kCFLIscsiPlaybackByTimeResponseFields, kPlayReadFields))

CFL_TABLE_FIELDS(CFLCUQueryIscsiRecordRequest, CFL_CU_QUERY_ISCSI_RECORD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryIscsiRecordRequest, CFLTableRequest, 342,
                      checkedForm(kCFLCUQueryIscsiRecordRequestFields, 256, 256))
CFL_TABLE_CONSTRUCTOR(CFLCUQueryIscsiRecordResponse, CFLTableResponse, 342, kRawReply)

CFL_TABLE_FIELDS(CFLQueryIscsiRunningRecordRequest, CFL_QUERY_ISCSI_RUNNING_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLQueryIscsiRunningRecordRequest, CFLTableRequest, 343,
                      checkedForm(kCFLQueryIscsiRunningRecordRequestFields, 256, 256))
CFLQueryIscsiRunningRecordResponse::CFLQueryIscsiRunningRecordResponse()
    : CFLTableResponse(343, kRunningRecordsReply) {}

// Builds the document in memory and touches the PDU's body only when the text is complete and
// fits, so those failures leave the body as it was. The count attribute comes from the member, so
// the caller sets it along with ISCSIList.
int32_t CFLQueryIscsiRunningRecordResponse::encode() {
  XmlDoc doc;
  doc.openNew("1.0", "UTF-8", "");
  doc.addNode("ISCSI");
  doc.setAttrInt("count", count);
  for (const IscsiRunningRecord& r : ISCSIList) {
    doc.addNode("ISCSIList");
    // The array may be full with no terminator, so strnlen stops at its end; diskuuid and filename
    // are handled the same way.
    doc.setAttr("devid", std::string(r.devid, strnlen(r.devid, sizeof r.devid)).c_str());
    doc.setAttrUInt("channelno", r.channelno);
    doc.setAttrUInt("streamtype", r.streamtype);
    doc.setAttrUInt("streamid", r.streamid);
    doc.setAttrUInt("begintime", r.begintime);
    doc.setAttrUInt("endtime", r.endtime);
    doc.setAttr("diskuuid", std::string(r.diskuuid, strnlen(r.diskuuid, sizeof r.diskuuid)).c_str());
    doc.setAttr("filename", std::string(r.filename, strnlen(r.filename, sizeof r.filename)).c_str());
    doc.setAttrUInt("totalsize", r.totalsize);
    doc.leaveNode();
  }
  doc.leaveNode();
  std::string text;
  // The document's state is asked once here, after all nodes and attributes are written, rather
  // than after each call.
  if (!doc.saveString(text, XmlDoc::kFirstSaveSize, XmlDoc::kLargestSaveSize) || !doc.ok()) return -1;
  // A text of exactly CFL_MAX_BODY_LEN bytes is refused too.
  if (text.size() >= static_cast<size_t>(CFL_MAX_BODY_LEN)) return -1;  // would go out cut
  // This path does not go through the table base's encode, so the body, its length, ContentLength
  // and the content type are set by hand. toStream comes last because it works from them.
  std::memcpy(getBody(), text.data(), text.size());
  commitBody(static_cast<int32_t>(text.size()));
  ContentLength = static_cast<int32_t>(text.size());
  contentTypeCode = HTTP_CONTENT_TEXT_XML;
  return toStream() < 0 ? -1 : 0;
}

// The base decode comes first, since it fills the body that is parsed here; its result is passed
// on unchanged when it is zero or negative. ISCSIList is not emptied, so a second decode into the
// same object adds to the records of the first.
int32_t CFLQueryIscsiRunningRecordResponse::decode(const char* bytes, int32_t length) {
  const int32_t r = CFLTableResponse::decode(bytes, length);
  if (r <= 0) return r;
  XmlDoc doc;
  doc.loadString(std::string(reinterpret_cast<const char*>(getBody()), static_cast<size_t>(getBodyLength())));
  doc.enterNode("ISCSI");
  const int32_t stated = doc.getAttrInt("count");
  // Tested before count is assigned, so a body without the ISCSI root or its count attribute
  // leaves the member alone. refusedOr gives r in place of -1 when the reply is a refusal, which
  // need not carry this document.
  if (!doc.ok()) return refusedOr(*this, r, -1);
  count = stated;
  // hasNode is asked first so that a document without records is a valid empty list and not a
  // failed enterNode.
  if (doc.ok() && doc.hasNode("ISCSIList") && doc.enterNode("ISCSIList")) {
    do {
      IscsiRunningRecord rec;
      boundedCopy(rec.devid, sizeof rec.devid, doc.getAttr("devid").c_str());
      rec.channelno = static_cast<uint16_t>(doc.getAttrUInt("channelno"));
      rec.streamtype = static_cast<uint16_t>(doc.getAttrUInt("streamtype"));
      rec.streamid = doc.getAttrUInt("streamid");
      rec.begintime = doc.getAttrUInt("begintime");
      rec.endtime = doc.getAttrUInt("endtime");
      boundedCopy(rec.diskuuid, sizeof rec.diskuuid, doc.getAttr("diskuuid").c_str());
      boundedCopy(rec.filename, sizeof rec.filename, doc.getAttr("filename").c_str());
      rec.totalsize = doc.getAttrUInt("totalsize");
      // Tested before the push, so a half-read record is never stored. With three elements of
      // which the second lacks endtime, the list gains one record and the third is not looked at.
      if (!doc.ok()) break;
      ISCSIList.push_back(rec);
    } while (doc.nextNode("ISCSIList"));
    doc.leaveNode();
  }
  return doc.ok() ? r : refusedOr(*this, r, -1);
}

// The request is a checked form, but its reply declares no fields: the XML stays in the body for
// the caller to read.
CFL_TABLE_FIELDS(CFLGetBlockInfoRequest, CFL_GET_BLOCK_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetBlockInfoRequest, CFLTableRequest, 344, checkedForm(kCFLGetBlockInfoRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLGetBlockInfoResponse, CFLTableResponse, 344, kRawXmlReply)

CFL_TABLE_FIELDS(CFLCUStopIscsiPlayBackRequest, CFL_CU_STOP_ISCSI_PLAYBACK_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStopIscsiPlayBackRequest, CFLTableRequest, 348,
                      checkedForm(kCFLCUStopIscsiPlayBackRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUStopIscsiPlayBackResponse, CFLTableResponse, 348, kEmptyReplyUselessRequired)
CFL_TABLE_FIELDS(CFLStopIscsiPlaybackRequest, CFL_STOP_ISCSI_PLAYBACK_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLStopIscsiPlaybackRequest, CFLTableRequest, 349,
                      checkedForm(kCFLStopIscsiPlaybackRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLStopIscsiPlaybackResponse, CFLTableResponse, 349, kEmptyReplyUselessRequired)

}  // namespace cfl
