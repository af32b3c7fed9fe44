/*
 * Defines the video tag and record tag messages and reads the record tag list. Most classes are a
 * field table plus a layout, with forms going out and raw or element XML coming back. The 369
 * reply is the exception: its layout leaves the body raw, and its parseBody turns the text into
 * the tags list. The 370 reply uses two tables, because its fields are read in a different order
 * from the one in which they are declared.
 */
#include "platform/protocol/recording/TagMessages.h"

#include <cstdlib>
#include <cstring>

#include "platform/protocol/framework/PeerNumber.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PugiText.h"

namespace cfl {

namespace {
// Shared by the 139 reply and both 140 messages, so changing it alters all three.
constexpr CFLBodyLayout kTagRawBody = rawBody();
constexpr CFLBodyLayout xmlTypedTagRaw() {
  CFLBodyLayout layout = rawBody();
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}
}  // namespace

CFL_TABLE_FIELDS(CFLCUSaveVideoTagRequest, CFL_SAVE_VIDEO_TAG_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveVideoTagRequest, CFLTableRequest, 138,
                      checkedForm(kCFLCUSaveVideoTagRequestFields, 384, 512))
CFL_TABLE_FIELDS(CFLCUSaveVideoTagResponse, CFL_SAVE_VIDEO_TAG_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSaveVideoTagResponse, CFLTableResponse, 138, elementXmlBody(kCFLCUSaveVideoTagResponseFields))

CFL_TABLE_FIELDS(CFLCUQueryVideoTagRequest, CFL_QUERY_VIDEO_TAG_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryVideoTagRequest, CFLTableRequest, 139,
                      checkedForm(kCFLCUQueryVideoTagRequestFields, 192, 256))
CFL_TABLE_CONSTRUCTOR(CFLCUQueryVideoTagResponse, CFLTableResponse, 139, kTagRawBody)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryVideoTagTypeRequest, CFLTableRequest, 140, kTagRawBody)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryVideoTagTypeResponse, CFLTableResponse, 140, kTagRawBody)

CFL_TABLE_FIELDS(CFLCUQueryRecordTagRequest, CFL_QUERY_RECORD_TAG_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUQueryRecordTagRequest, CFLTableRequest, 369,
                      checkedForm(kCFLCUQueryRecordTagRequestFields, 192, 256))

namespace {
constexpr CFLBodyLayout kRecordTagReply = xmlTypedTagRaw();
}  // namespace
CFLCUQueryRecordTagResponse::CFLCUQueryRecordTagResponse() : CFLTableResponse(369, kRecordTagReply) {}

// Clears the list before anything can fail, so even a null text drops the tags of an earlier call.
// The text must be NUL-terminated, since its length comes from strlen.
int32_t CFLCUQueryRecordTagResponse::parseBody(const char* text) {
  tags.clear();
  if (text == nullptr) return -1;
  pugi::xml_document doc;
  if (!parsePugiDocument(doc, text, std::strlen(text))) return -1;
  // A tag's id is needed; its other numbers must read when they are there
  // (PeerNumber.h): a tag that breaks either makes the list unreadable.
  const auto number = [](pugi::xml_node tag, const char* name, auto* out, bool needed) {
    const pugi::xml_attribute a = tag.attribute(name);
    // An absent attribute passes unless it is needed, and the target keeps its default: no source
    // gives 0, no tagid fails the tag. One that is present must be readable in either case.
    if (!a) return !needed;
    return readPeerNumber(a.value(), out);
  };
  // Visits only direct children of the document, so a RecordTag inside a wrapper element is not
  // found. Text without any such element returns 0 and an empty list.
  for (pugi::xml_node tag : doc.children("RecordTag")) {
    // The item joins the list before it is checked and is filled in place, so a failure has to
    // remove it again.
    RecordTagItem& item = tags.emplace_back();
    if (!number(tag, "tagid", &item.tagid, true) || !number(tag, "source", &item.source, false) ||
        !number(tag, "ownerid", &item.ownerid, false) || !number(tag, "tagtime", &item.tagtime, false) ||
        !number(tag, "endtime", &item.endtime, false) || !number(tag, "ownertime", &item.ownertime, false)) {
      // One bad tag discards the whole list: if the tenth fails, the nine already read go too.
      tags.clear();
      return -1;
    }
    // Text attributes are optional: pugixml gives an empty string for a missing one, so the field
    // ends up empty and the tag still counts.
    boundedCopy(item.cameraId, sizeof item.cameraId, tag.attribute("cameraId").value());
    boundedCopy(item.subject, sizeof item.subject, tag.attribute("subject").value());
    boundedCopy(item.content, sizeof item.content, tag.attribute("content").value());
    boundedCopy(item.picURL, sizeof item.picURL, tag.attribute("picURL").value());
  }
  return 0;
}

CFL_TABLE_FIELDS(CFLCUOperateRecordTagRequest, CFL_OPERATE_RECORD_TAG_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUOperateRecordTagRequest, CFLTableRequest, 370,
                      checkedForm(kCFLCUOperateRecordTagRequestFields, 2176, 2048))
namespace {
// operationType is taken only once result has been found.
using OperateTag = CFLCUOperateRecordTagResponse;
// Holds the same three fields as the reply's list in the header, which puts operationType before
// result. A field added there must be added here too if it is to be read.
const CFLField kOperateTagReadFields[] = {
    CFL_FIELD(OperateTag, id, "id", CFL_REQUIRED),
    CFL_FIELD(OperateTag, result, "result", CFL_REQUIRED),
    CFL_FIELD(OperateTag, operationType, "operationType", CFL_REQUIRED),
};
}  // namespace
CFL_TABLE_FIELDS(CFLCUOperateRecordTagResponse, CFL_OPERATE_RECORD_TAG_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUOperateRecordTagResponse, CFLTableResponse, 370,
                      elementXmlBody(kCFLCUOperateRecordTagResponseFields, kOperateTagReadFields))

}  // namespace cfl
