/*
 * Fixes how the storage server messages travel, mostly without reading their contents. Queries
 * send the empty reply document and get raw XML back, while notices carry raw XML out and get the
 * empty reply document back. The exceptions are 339 and 347, whose requests are forms built from
 * field tables, and 347's reply, which is read as XML elements.
 */
#include "platform/protocol/recording/StorageServerMessages.h"

namespace cfl {

namespace {
// The sender's XML body with the operation's URL (notices) or without
// (replies), as text/xml.
constexpr CFLBodyLayout xmlRaw(CFLUrlStyle url) {
  // Starts from rawBody(), so whatever is not set here keeps that layout's defaults.
  CFLBodyLayout layout = rawBody();
  layout.url = url;
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}
// For notices 335 and 351; the replies to 334, 338 and 350 use the layout below, which differs
// only in its URL style.
constexpr CFLBodyLayout kNotice = xmlRaw(CFLUrlStyle::Standard);
constexpr CFLBodyLayout kXmlRawReply = xmlRaw(CFLUrlStyle::None);
}  // namespace

// The number must be the same for both classes of a pair. A class with fields needs its
// CFL_TABLE_FIELDS line before its constructor, which names the table that line defines.
CFL_TABLE_CONSTRUCTOR(CFLGetDevMdsCfgRequest, CFLTableRequest, 334, kEmptyReplyUselessRequired)
CFL_TABLE_CONSTRUCTOR(CFLGetDevMdsCfgResponse, CFLTableResponse, 334, kXmlRawReply)
CFL_TABLE_CONSTRUCTOR(CFLDevDMSCFGNotifyRequest, CFLTableRequest, 335, kNotice)
CFL_TABLE_CONSTRUCTOR(CFLDevDMSCFGNotifyResponse, CFLTableResponse, 335, kEmptyReplyUselessRequired)
CFL_TABLE_CONSTRUCTOR(CFLGetEssInfoRequest, CFLTableRequest, 338, kEmptyReplyUselessRequired)
CFL_TABLE_CONSTRUCTOR(CFLGetEssInfoResponse, CFLTableResponse, 338, kXmlRawReply)

CFL_TABLE_FIELDS(CFLEssInfoNotifyRequest, CFL_ESS_INFO_NOTIFY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLEssInfoNotifyRequest, CFLTableRequest, 339, checkedForm(kCFLEssInfoNotifyRequestFields, 256, 256))
CFL_TABLE_CONSTRUCTOR(CFLEssInfoNotifyResponse, CFLTableResponse, 339, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLGetMdsInfoRequest, CFL_GET_MDS_INFO_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetMdsInfoRequest, CFLTableRequest, 347, checkedForm(kCFLGetMdsInfoRequestFields, 256, 320))
CFL_TABLE_FIELDS(CFLGetMdsInfoResponse, CFL_GET_MDS_INFO_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetMdsInfoResponse, CFLTableResponse, 347, elementXmlBody(kCFLGetMdsInfoResponseFields))

CFL_TABLE_CONSTRUCTOR(CFLGetIscsiStorePlanRequest, CFLTableRequest, 350, kEmptyReplyUselessRequired)
CFL_TABLE_CONSTRUCTOR(CFLGetIscsiStorePlanResponse, CFLTableResponse, 350, kXmlRawReply)
CFL_TABLE_CONSTRUCTOR(CFLIscsiStorePlanNotifyRequest, CFLTableRequest, 351, kNotice)
CFL_TABLE_CONSTRUCTOR(CFLIscsiStorePlanNotifyResponse, CFLTableResponse, 351, kEmptyReplyUselessRequired)

}  // namespace cfl
