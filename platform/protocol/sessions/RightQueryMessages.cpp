/*
 * Queries a user's rights on channels, menus and functions, and the people the user leads. Fixed
 * sets of values go through field tables, while the replies that hold lists derive from
 * CFLListReply. That base prints and parses the XML document and leaves the elements to writeList
 * and readList in the derived class. Two list replies fill themselves in decode after the base has
 * accepted the message; the extended menu reply is filled through parseBody instead. The element
 * names in a writeList and its readList must match.
 */
#include "platform/protocol/sessions/RightQueryMessages.h"

#include <vector>

#include "platform/protocol/framework/MessageHelper.h"

namespace cfl {

CFL_TABLE_FIELDS(CFLGetChnRightRequest, CFL_GET_CHN_RIGHT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetChnRightRequest, CFLTableRequest, 2008, checkedForm(kCFLGetChnRightRequestFields, 4224, 4224))

namespace {
using ChnRight = CFLGetChnRightResponse;
// The reply is written in the order of its field list but read in this order, with the required
// statusRight first. The two tables are separate, so a field added to the list must be added here
// too or it is written and not read.
const CFLField kChnRightReadFields[] = {
    CFL_FIELD(ChnRight, statusRight, "statusRight", CFL_REQUIRED | CFL_ATOLL),
    CFL_FIELD(ChnRight, time, "time"),
    CFL_FIELD(ChnRight, level, "level"),
    CFL_FIELD(ChnRight, useless, "useless"),
};
}  // namespace
CFL_TABLE_FIELDS(CFLGetChnRightResponse, CFL_GET_CHN_RIGHT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLGetChnRightResponse, CFLTableResponse, 2008,
                      elementXmlBody(kCFLGetChnRightResponseFields, kChnRightReadFields))

CFL_TABLE_FIELDS(CFLCUGetMenuRightRequest, CFL_MENU_RIGHT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetMenuRightRequest, CFLTableRequest, 2015, keyValueBody(kCFLCUGetMenuRightRequestFields))
CFL_TABLE_FIELDS(CFLCUGetMenuRightExRequest, CFL_MENU_RIGHT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetMenuRightExRequest, CFLTableRequest, 2207,
                      keyValueBody(kCFLCUGetMenuRightExRequestFields))

// -- List replies ----------------------------------------------------------------

namespace {
// Starts from the raw layout because the list classes produce and parse the body themselves; only
// the content type and the treatment of short bodies are set on top.
constexpr CFLBodyLayout listBody(CFLCompleteness check) {
  CFLBodyLayout s = rawBody();
  s.contentType = HTTP_CONTENT_TEXT_XML;
  s.completeness = check;
  return s;
}
// Short bodies are malformed at any length; the extended menu list passes a
// large body, which the receiver hands to parseBody whole.
const CFLBodyLayout kWholeListBody = listBody(CFLCompleteness::WholeBody);
const CFLBodyLayout kLargeListBody = listBody(CFLCompleteness::ShortBodyMalformed);
}  // namespace

// Prints the derived class's elements into a scratch buffer, moves the text into the body and lets
// the base finish the message. Returns -1 before the body is touched when the document does not
// fit.
int32_t CFLListReply::encode() {
  XmlHelper xml;
  writeList(xml);
  // Printed apart first: a document the body cannot hold whole is refused.
  std::vector<char> scratch(static_cast<size_t>(CFL_MAX_BODY_LEN) * 2);
  // The scratch buffer is twice the body limit, so a document somewhat too long is still measured
  // rather than cut. A length equal to the limit is refused as well, which leaves room for a
  // terminator.
  int len = xml.serialize(scratch.data(), static_cast<int>(scratch.size()));
  if (len < 0 || len >= CFL_MAX_BODY_LEN) return -1;
  HTTPCommon& p = pdu();
  if (p.setBody(scratch.data(), len) != 0) return -1;
  p.ContentLength = len;
  // Must come last, since the base works on the body and length set above.
  return CFLTableResponse::encode();
}

// Needs NUL-terminated text. It reports no status, so a caller cannot tell an unreadable document
// from an empty list.
void CFLListReply::readListText(const char* text) {
  XmlHelper xml;
  xml.parse(text);  // unreadable: an empty root, so an empty list
  readList(xml);
}

CFLCUGetMenuRightResponse::CFLCUGetMenuRightResponse() : CFLListReply(2015, kWholeListBody) {}

// The list is read only after the base returns a positive result, so an incomplete or malformed
// message leaves types as it was.
int32_t CFLCUGetMenuRightResponse::decode(const char* bytes, int32_t count) {
  int32_t r = CFLListReply::decode(bytes, count);
  if (r > 0) readListText(reinterpret_cast<const char*>(pdu().getBody()));
  return r;
}

// Writes one element per entry under the same name: types 3 and 7 give two "type" elements in that
// order.
void CFLCUGetMenuRightResponse::writeList(XmlHelper& xml) const {
  for (int32_t t : types) xml.setInt("type", t);
}

void CFLCUGetMenuRightResponse::readList(XmlHelper& xml) {
  // Emptied first so that a reused message does not mix old entries with new ones.
  types.clear();
  xml.getIntList("type", types);
}

CFLCUGetMenuRightExResponse::CFLCUGetMenuRightExResponse() : CFLListReply(2207, kLargeListBody) {}

// Returns 0 even for text that is not XML, with the list then empty; -1 means only that no text
// was given.
int32_t CFLCUGetMenuRightExResponse::parseBody(const char* text) {
  if (text == nullptr) return -1;
  readListText(text);
  return 0;
}

// The same element name as in the plain menu reply, but the entries are text here and numbers
// there.
void CFLCUGetMenuRightExResponse::writeList(XmlHelper& xml) const {
  for (const std::string& t : types) xml.setString("type", t.c_str());
}

void CFLCUGetMenuRightExResponse::readList(XmlHelper& xml) {
  types.clear();
  xml.getStringList("type", types);
}

// The reply adds a short-body check to its key-value layout; the request does not.
CFL_TABLE_FIELDS(CFLCUGetFunRightRequest, CFL_FUN_RIGHT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetFunRightRequest, CFLTableRequest, 2219, keyValueBody(kCFLCUGetFunRightRequestFields))
CFL_TABLE_FIELDS(CFLCUGetFunRightResponse, CFL_FUN_RIGHT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetFunRightResponse, CFLTableResponse, 2219,
                      shortBodyCheck(keyValueBody(kCFLCUGetFunRightResponseFields)))

CFL_TABLE_FIELDS(CFLCUGetLeaderIdsRequest, CFL_LEADER_IDS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetLeaderIdsRequest, CFLTableRequest, 2220, keyValueBody(kCFLCUGetLeaderIdsRequestFields))

CFLCUGetLeaderIdsResponse::CFLCUGetLeaderIdsResponse() : CFLListReply(2220, kWholeListBody) {}

int32_t CFLCUGetLeaderIdsResponse::decode(const char* bytes, int32_t count) {
  int32_t r = CFLListReply::decode(bytes, count);
  if (r > 0) readListText(reinterpret_cast<const char*>(pdu().getBody()));
  return r;
}

// isLeader comes first and is written even when there are no leaders, so the reply still carries
// an answer.
void CFLCUGetLeaderIdsResponse::writeList(XmlHelper& xml) const {
  xml.setInt("isLeader", isLeader);
  for (const std::string& l : leaders) xml.setString("leader", l.c_str());
}

// Sets both fields from the document, so neither keeps a value from an earlier reply.
void CFLCUGetLeaderIdsResponse::readList(XmlHelper& xml) {
  leaders.clear();
  isLeader = xml.getInt("isLeader");
  xml.getStringList("leader", leaders);
}

}  // namespace cfl
