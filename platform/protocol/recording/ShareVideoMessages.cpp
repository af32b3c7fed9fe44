/*
 * Writes and reads the XML share documents and fixes the body layouts of the other sharing, upload
 * and lock messages. A sender fills the public fields of the 2048 request, calls buildBody, then
 * takes the text through getBody and getBodyLength. A receiver passes the 2049 text to parseBody,
 * which fills the same kind of entries. The remaining classes come from field tables and need no
 * code of their own, and each request shares its opcode with its response.
 */
#include "platform/protocol/recording/ShareVideoMessages.h"

#include <cstring>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

namespace {
// The share documents: Content-Type 1, no URL (the operation travels in the
// CFL_Asynch line), a short body waited for; the body is the sender's.
constexpr CFLBodyLayout kShareDocument = [] {
  CFLBodyLayout layout = rawBody();
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}();
// Used by the two lock replies, 2095 and 2096, which declare no fields.
constexpr CFLBodyLayout kWholeRawReply = withCheck(rawBody(), CFLCompleteness::WholeBody);
}  // namespace

CFLCUShareVideoRequest::CFLCUShareVideoRequest() : CFLTableRequest(2048, kShareDocument) {}

// getBody returns what the last successful call built, so call this again after changing a field.
// A successful rebuild can also invalidate a pointer obtained from getBody earlier.
int32_t CFLCUShareVideoRequest::buildBody() {
  // Free text from the user: kept to what every reader of the share takes as
  // it stands.
  if (!isFormSafe(Message)) return -1;
  XmlDoc doc;
  doc.openNew("1.0", "UTF-8", "");
  doc.addNode("Video");
  doc.set_string("Message", Message);
  doc.set_string("Name", Name);
  // The VideoList tag repeats per video and does not wrap them all: two videos give two sibling
  // elements under Video, an empty list gives none. The first four values are attributes and the
  // last two child elements, the same split parseBody reads.
  for (const ShareVideoEntry& v : VideoList) {
    doc.addNode("VideoList");
    doc.setAttr("id", v.id);
    doc.setAttrUInt("type", v.type);
    doc.setAttrUInt("subStream", v.subStream);
    doc.setAttrUInt("mobile", v.mobile);
    doc.set_uint64("planID", v.planID);
    doc.set_uint64("playbackTime", v.playbackTime);
    doc.leaveNode();
  }
  // Closes Video, so that userId becomes its sibling and not its child.
  doc.leaveNode();
  doc.addNode("userId");  // a second top-level element: the server reads it so
  for (uint32_t user : userIdList) {
    doc.addNode("userIdList");
    doc.setAttrUInt("id", user);
    doc.leaveNode();
  }
  doc.leaveNode();
  std::string text;
  // The calls above are not checked one by one; ok() answers for them here. builtBody_ is assigned
  // only after both tests pass, which is what keeps the previous body on failure.
  if (!doc.saveString(text, XmlDoc::kFirstSaveSize, XmlDoc::kLargestSaveSize) || !doc.ok()) return -1;
  builtBody_ = std::move(text);
  return 0;
}

CFL_TABLE_CONSTRUCTOR(CFLCUShareVideoResponse, CFLTableResponse, 2048, kEmptyReplyUselessRequired)

CFLFunShareVideoRequest::CFLFunShareVideoRequest() : CFLTableRequest(2049, kShareDocument) {}

// Reads everything into locals and touches the fields only after the last check. The userId
// element is not read.
int32_t CFLFunShareVideoRequest::parseBody(const char* text, int32_t length) {
  if (text == nullptr || length < 0) return -1;
  XmlDoc doc;
  // Text ends at the first NUL or at length, whichever comes first: length 100 with a NUL at
  // offset 40 loads 40 bytes.
  if (!doc.loadString(std::string(text, strnlen(text, static_cast<size_t>(length))))) return -1;
  doc.enterNode("Video");
  const std::string message = doc.get_string("Message");
  const std::string name = doc.get_string("Name");
  std::list<ShareVideoEntry> videos;
  // Testing hasNode first makes a share without videos valid: it returns 0 and adds nothing.
  if (doc.ok() && doc.hasNode("VideoList") && doc.enterNode("VideoList")) {
    do {
      ShareVideoEntry v;
      boundedCopy(v.id, sizeof v.id, doc.getAttr("id").c_str());
      v.type = doc.getAttrUInt("type");
      v.subStream = doc.getAttrUInt("subStream");
      v.mobile = doc.getAttrUInt("mobile");
      // planID and playbackTime are optional; when absent they keep the entry's default of 0.
      if (doc.hasNode("planID")) v.planID = doc.get_uint64("planID");
      if (doc.hasNode("playbackTime")) v.playbackTime = doc.get_uint64("playbackTime");
      // Leaves before the incomplete entry is stored; the check after the loop then rejects the
      // whole share.
      if (!doc.ok()) break;
      videos.push_back(v);
    } while (doc.nextNode("VideoList"));
  }
  if (!doc.ok()) return -1;  // nothing of a share that does not read whole
  boundedCopy(Message, sizeof Message, message.c_str());
  boundedCopy(Name, sizeof Name, name.c_str());
  // Appends, while Message and Name are overwritten: parsing a three-video share into an object
  // that already holds two leaves five. Use a fresh object or clear the list to get one share
  // alone.
  VideoList.splice(VideoList.end(), videos);
  return 0;
}

CFL_TABLE_CONSTRUCTOR(CFLFunShareVideoResponse, CFLTableResponse, 2049, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCU_VideoShareRequest, CFL_VIDEO_SHARE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCU_VideoShareRequest, CFLTableRequest, 2055, keyValueBody(kCFLCU_VideoShareRequestFields))
CFL_TABLE_FIELDS(CFLCU_VideoShareResponse, CFL_VIDEO_SHARE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCU_VideoShareResponse, CFLTableResponse, 2055, keyValueBody(kCFLCU_VideoShareResponseFields))

CFL_TABLE_FIELDS(CFLShareRtspUrlRequest, CFL_SHARE_RTSP_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLShareRtspUrlRequest, CFLTableRequest, 2060, keyValueBody(kCFLShareRtspUrlRequestFields))
CFL_TABLE_FIELDS(CFLShareRtspUrlResponse, CFL_SHARE_RTSP_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLShareRtspUrlResponse, CFLTableResponse, 2060, keyValueBody(kCFLShareRtspUrlResponseFields))

CFL_TABLE_FIELDS(CFLUploadPictureRequest, CFL_UPLOAD_PICTURE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLUploadPictureRequest, CFLTableRequest, 2065, keyValueBody(kCFLUploadPictureRequestFields))
CFL_TABLE_FIELDS(CFLUploadPictureResponse, CFL_UPLOAD_PICTURE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLUploadPictureResponse, CFLTableResponse, 2065, keyValueBody(kCFLUploadPictureResponseFields))

CFL_TABLE_FIELDS(CFLCU_VideoLockRequest, CFL_VIDEO_LOCK_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCU_VideoLockRequest, CFLTableRequest, 2095, keyValueBody(kCFLCU_VideoLockRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLCU_VideoLockResponse, CFLTableResponse, 2095, kWholeRawReply)
CFL_TABLE_FIELDS(CFLVideoLockNotifyRequest, CFL_VIDEO_LOCK_NOTIFY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLVideoLockNotifyRequest, CFLTableRequest, 2096, keyValueBody(kCFLVideoLockNotifyRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLVideoLockNotifyResponse, CFLTableResponse, 2096, kWholeRawReply)

}  // namespace cfl
