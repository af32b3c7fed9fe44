/*
 * Handles the disc burner messages, of which two have XML bodies processed by hand and the rest
 * follow their field tables. parseBody turns a burner list reply into records; buildBody writes
 * the burn header from the public fields and must run before getBody has anything to return. Both
 * lean on XmlDoc remembering a fault: single calls go unchecked and ok() is asked at the end. The
 * burn header holds a password, so its buffers are wiped before they are given up.
 */
#include "platform/protocol/case/BurnerMessages.h"

#include <cstring>
#include <string>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

namespace {
constexpr uint16_t kWidePiece = 4224;  // one formatted pair of the burner requests
constexpr uint16_t kNarrowPiece = 128;
// Shared by the burner list reply and the burn header request, whose bodies come from parseBody
// and buildBody instead of a field table.
constexpr CFLBodyLayout kRawBody = rawBody();
}  // namespace

CFL_TABLE_FIELDS(CFLCUGetDevBurnerInfoRequest, CFL_GET_BURNER_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDevBurnerInfoRequest, CFLTableRequest, 2069,
                      checkedForm(kCFLCUGetDevBurnerInfoRequestFields, kWidePiece, kWidePiece))

CFL_TABLE_CONSTRUCTOR(CFLCUGetDevBurnerInfoResponse, CFLTableResponse, 2069, kRawBody)

int32_t CFLCUGetDevBurnerInfoResponse::parseBody(const char* text, int32_t length) {
  if (text == nullptr || length < 1) return -1;
  // Comes after the argument check, so a bad call keeps the old list while a second reply replaces
  // it instead of adding to it.
  burners.clear();
  XmlDoc doc;
  // The stated length never reaches past the text.
  doc.loadString(std::string(text, strnlen(text, static_cast<size_t>(length))));
  // Every burner that came is read: the count does not bound the list, but
  // fewer burners than it do not read.
  if (doc.enterNode("DevBurnerInfo")) {
    // With count="2", three Burner children give three records, while a single child ends in -2
    // with that one record kept.
    doc.readCounted("Burner", doc.getAttrUInt("count"), [&] {
      DevBurnerRecord r;
      r.driverType = doc.getAttrInt("driverType");
      r.busType = doc.getAttrInt("busType");
      r.totalSpace = doc.getAttrInt("totalSpace");
      r.remainSpace = doc.getAttrInt("remainSpace");
      boundedCopy(r.driverName, sizeof r.driverName, doc.getAttr("driverName").c_str());
      // A fault in any attribute shows in ok(), so a half-read record is not added to the list.
      if (doc.ok()) burners.push_back(r);
    });
  }
  // Also catches a document without the expected root, since a failed enterNode only skips the
  // block above.
  if (!doc.ok()) {
    reportDecodeError("decode failed, err=%s.\n", doc.error().c_str());
    return -2;
  }
  return 0;
}

CFL_TABLE_CONSTRUCTOR(CFLCUSetDevBurnerInfoRequest, CFLTableRequest, 2068, kRawBody)

CFLCUSetDevBurnerInfoRequest::~CFLCUSetDevBurnerInfoRequest() {
  // The built document holds the password as text as well, so wiping the array alone would leave a
  // copy in body_.
  wipeBytes(password, sizeof password);
  wipeBytes(body_.data(), body_.size());
}

int32_t CFLCUSetDevBurnerInfoRequest::buildBody() {
  XmlDoc doc;
  doc.openNew("1.0", "UTF-8", "");
  doc.addNode("BurnerInfo");
  // Opens a node, lets the callback fill it and closes it again, so nested calls such as Case
  // inside CustomCases stay balanced.
  auto element = [&doc](const char* name, auto&& attributes) {
    doc.addNode(name);
    attributes();
    doc.leaveNode();
  };
  const std::pair<const char*, const char*> texts[] = {{"DeviceId", "deviceId"},   {"CaseNo", "caseNo"},
                                                       {"CaseName", "caseName"},   {"OfficialMan", "officialMan"},
                                                       {"Position", "position"},   {"RelatedMan", "relatedMan"},
                                                       {"DiskNo", "diskNo"}};
  // Matched to the names above by index, so both arrays must keep the same order: index 1 writes
  // caseNo as the attribute "caseNo" of the element CaseNo. A swap would compile and send values
  // under the wrong names.
  const char* values[] = {deviceId, caseNo, caseName, officialMan, position, relatedMan, diskNo};
  for (size_t i = 0; i < std::size(texts); ++i) {
    element(texts[i].first, [&] { doc.setAttr(texts[i].second, values[i]); });
  }
  element("CustomCase", [&] { doc.setAttrUInt("customCase", customCase ? 1u : 0u); });
  element("CustomCases", [&] {
    // Written while CustomCases is the current node, before its children are opened. An empty list
    // gives count="0" and no Case; the customCase flag does not affect what is listed.
    doc.setAttrUInt("count", static_cast<uint32_t>(customCases.size()));
    for (const CustomCaseEntry& entry : customCases) {
      element("Case", [&] {
        doc.setAttr("CaseTitle", entry.CaseTitle);
        doc.setAttr("CaseContent", entry.CaseContent);
      });
    }
  });
  element("Password", [&] { doc.setAttr("password", password); });
  element("DataCheckOsdEn", [&] { doc.setAttrUInt("DataCheckOsdEn", DataCheckOsdEn ? 1u : 0u); });
  element("AttachFileEn", [&] { doc.setAttrUInt("AttachFileEn", AttachFileEn ? 1u : 0u); });
  element("MultiBurnerDataCheck", [&] {
    doc.setAttrUInt("enable", multiBurnerDataCheck ? 1u : 0u);
    doc.setAttrUInt("speed", multiBurnerDataCheckSpeed);
  });
  element("channelNum", [&] { doc.setAttrInt("channelNum", channelNum); });
  doc.leaveNode();
  std::string text;
  // The only check of the whole build. The text goes to a local string first, so a failure here
  // leaves body_ as it was.
  if (!doc.ok() || !doc.saveString(text, XmlDoc::kFirstSaveSize, XmlDoc::kLargestSaveSize)) {
    reportDecodeError("xml failed.\n");
    return -1;
  }
  // The old text may hold an earlier password, and the move assignment would drop its buffer
  // without clearing it. The wipe waits until the new text is complete, because the old body has
  // to survive a failure.
  wipeBytes(body_.data(), body_.size());
  body_ = std::move(text);
  return 0;
}

CFL_TABLE_CONSTRUCTOR(CFLCUSetDevBurnerInfoResponse, CFLTableResponse, 2068, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGetDevBurnerCDStateRequest, CFL_BURNER_STATE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDevBurnerCDStateRequest, CFLTableRequest, 2070,
                      checkedForm(kCFLCUGetDevBurnerCDStateRequestFields, kWidePiece, kWidePiece))
CFL_TABLE_FIELDS(CFLCUGetDevBurnerCDStateResponse, CFL_BURNER_STATE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetDevBurnerCDStateResponse, CFLTableResponse, 2070,
                      strictXml(kCFLCUGetDevBurnerCDStateResponseFields))

CFL_TABLE_FIELDS(CFLCUControlDevBurnerRequest, CFL_CONTROL_BURNER_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUControlDevBurnerRequest, CFLTableRequest, 2071,
                      checkedForm(kCFLCUControlDevBurnerRequestFields, kNarrowPiece, kNarrowPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUControlDevBurnerResponse, CFLTableResponse, 2071, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUControlDevStateRequest, CFL_CONTROL_DEV_STATE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUControlDevStateRequest, CFLTableRequest, 2072,
                      checkedForm(kCFLCUControlDevStateRequestFields, kNarrowPiece, kNarrowPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUControlDevStateResponse, CFLTableResponse, 2072, kEmptyReplyUselessRequired)

}  // namespace cfl
