/*
 * Ties the scan-beam and picture-in-picture messages to their operation numbers and body layouts,
 * and writes a matrix's four screens as XML. For that one request the caller fills Screen and
 * calls buildPicInPicXml, then passes the text on as the attached data. Nothing here calls
 * buildPicInPicXml, so a later change to Screen leaves text already built as it was.
 */
#include "platform/protocol/recording/PicInPicMessages.h"

#include <iterator>

#include <pugixml.hpp>

#include "platform/protocol/framework/PugiText.h"

namespace cfl {

namespace {
constexpr CFLBodyLayout kPipRawReply = rawBody();
// The raw layout with the whole-body check added. The replies of 2110, 2150 and 2151 and the
// request of 2148 use it, while the reply of 2109 keeps the unchecked layout above.
constexpr CFLBodyLayout kPipWholeRawReply = withCheck(rawBody(), CFLCompleteness::WholeBody);
}  // namespace

CFL_TABLE_FIELDS(CFLGetScanBeamBandInfoRequest, CFL_SCAN_BEAM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetScanBeamBandInfoRequest, CFLTableRequest, 2109,
                      keyValueBody(kCFLGetScanBeamBandInfoRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLGetScanBeamBandInfoResponse, CFLTableResponse, 2109, kPipRawReply)
CFL_TABLE_FIELDS(CFLNotifyScanBeamChangeRequest, CFL_SCAN_BEAM_CHANGE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLNotifyScanBeamChangeRequest, CFLTableRequest, 2110,
                      keyValueBody(kCFLNotifyScanBeamChangeRequestFields))
CFL_TABLE_CONSTRUCTOR(CFLNotifyScanBeamChangeResponse, CFLTableResponse, 2110, kPipWholeRawReply)

namespace {
// Head only, no URL and no Content-Type of its own (the send-with-body call
// sets 5); the body is built apart.
constexpr CFLBodyLayout kPicInPicBody = attachedDataBody();
const CFLField kPicInPicPairs[] = {CFL_DESCRIBE_FIELDS(CFL_PIC_IN_PIC_FIELDS, CFLSanLianPicInPicRequest)};
// std::size takes the pair count from the table, so a field added to CFL_PIC_IN_PIC_FIELDS is
// counted without an edit here.
const CFLAttachedLayout kPicInPicAttached{kPicInPicPairs, std::size(kPicInPicPairs), "data"};

// The attributes of a screen, in the order written.
constexpr struct {
  const char* name;
  // A pointer to member lets one loop read every attribute from whichever screen it is given. An
  // entry can therefore name only an int32_t member of PicInPicScreen.
  int32_t PicInPicScreen::*member;
} kScreenAttributes[] = {
    {"screenID", &PicInPicScreen::screenID}, {"left", &PicInPicScreen::left},
    {"top", &PicInPicScreen::top},           {"right", &PicInPicScreen::right},
    {"bottom", &PicInPicScreen::bottom},     {"bigChn", &PicInPicScreen::bigChn},
    {"smallChn", &PicInPicScreen::smallChn}, {"pip", &PicInPicScreen::pip},
};
}  // namespace

CFLSanLianPicInPicRequest::CFLSanLianPicInPicRequest()
    : CFLAttachedDataRequest(2140, kPicInPicBody, kPicInPicAttached) {}

void CFLSanLianPicInPicRequest::buildPicInPicXml(std::string& out) const {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version").set_value("1.0");
  declaration.append_attribute("encoding").set_value("UTF-8");
  pugi::xml_node root = doc.append_child("PicInPic");
  for (const PicInPicScreen& s : Screen) {  // always all four
    pugi::xml_node screen = root.append_child("Screen");
    // A left of 960 is written as left="960". The std::to_string temporary lives to the end of the
    // statement, and pugixml copies the text before then.
    for (const auto& a : kScreenAttributes) screen.append_attribute(a.name).set_value(std::to_string(s.*a.member).c_str());
  }
  // Replaces whatever `out` held rather than appending to it.
  out = printPugiDocument(doc);
}

CFL_TABLE_FIELDS(CFLSanLianPicInPicResponse, CFL_PIC_IN_PIC_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLSanLianPicInPicResponse, CFLTableResponse, 2140,
                      keyValueBody(kCFLSanLianPicInPicResponseFields))

CFL_TABLE_CONSTRUCTOR(CFLCUSetPicInPicRequest, CFLTableRequest, 2148, kPipWholeRawReply)
CFL_TABLE_CONSTRUCTOR(CFLCUSetPicInPicResponse, CFLTableResponse, 2148, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGetPicInPicCapRequest, CFL_PIC_IN_PIC_ID_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetPicInPicCapRequest, CFLTableRequest, 2150,
                      checkedForm(kCFLCUGetPicInPicCapRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUGetPicInPicCapResponse, CFLTableResponse, 2150, kPipWholeRawReply)
CFL_TABLE_FIELDS(CFLCUGetPicInPicRequest, CFL_PIC_IN_PIC_ID_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetPicInPicRequest, CFLTableRequest, 2151,
                      checkedForm(kCFLCUGetPicInPicRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLCUGetPicInPicResponse, CFLTableResponse, 2151, kPipWholeRawReply)

}  // namespace cfl
