/*
 * Defines the messages that start, stop, close and control matrix output, print on a decoder, and
 * fetch the configuration and the list of TV walls. Most are a field table, an opcode and a body
 * layout handed to a table base. The close request adds a step that packs its output flags into
 * one mask. Requests 146 and 356 parse their form bodies here with forEachPair, each giving its
 * own rule for a last text that may itself contain "&", and keep that text in a buffer they own.
 * The wall list is written and read as an XML document through pugixml.
 */
#include "platform/protocol/recording/MatrixMessages.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerNumber.h"
#include "platform/protocol/framework/PugiText.h"

namespace cfl {

namespace {
constexpr CFLBodyLayout kRawNoUrl = rawBody();
constexpr CFLBodyLayout kAttached = attachedDataBody();
// The wall list is a whole XML document, made by listDocument and read by parseBody, so the layout
// carries it raw and only marks its type.
constexpr CFLBodyLayout kListReply = [] {
  CFLBodyLayout layout = rawBody();
  layout.contentType = HTTP_CONTENT_TEXT_XML;
  return layout;
}();

// std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped first;
// unlike strtof it does not depend on the locale. Text that is no number, or one out of range such
// as "1e99", gives 0, and "1.5x" gives 1.5.
float floatOf(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '+') ++text;
  float v = 0;
  std::from_chars(text, text + std::strlen(text), v);
  return v;
}

// The pairs of a form body cut at "&" into name and value; the name trimmed,
// the value not. `pieceEnd(name, from, end)` may let a piece run on past its
// "&" (to the offset it returns); it sees every piece, "" as the name of one
// without "=". Calls `take(name, value)` per piece with "=".
template <class PieceEnd, class Take>
void forEachPair(std::string_view body, PieceEnd pieceEnd, Take take) {
  // For " a =1&b&c=2" this calls take("a", "1"), passes over "b", which has no "=", and calls
  // take("c", "2").
  size_t pos = 0;
  while (pos < body.size()) {
    const size_t amp = body.find('&', pos);
    size_t end = amp == std::string_view::npos ? body.size() : amp;
    // The "=" found may belong to a later piece or be missing altogether; only eq < end shows that
    // this piece has one of its own.
    size_t eq = body.find('=', pos);
    std::string name = eq < end ? std::string(body.substr(pos, eq - pos)) : std::string();
    // The callback gets the offset of the value's first byte, and the end it returns replaces the
    // one at the "&" before the value is cut out.
    end = pieceEnd(trim(name.data()), eq < end ? eq + 1 : pos, end);
    if (eq < end) {
      // trim was handed this string's own buffer, so the name is copied afresh from the body
      // before it is trimmed again.
      name.assign(body.substr(pos, eq - pos));
      take(std::string_view(trim(name.data())), body.substr(eq + 1, end - eq - 1));
    }
    // The next piece starts behind the end the callback chose, so an "&" inside a prolonged value
    // does not begin a pair.
    if (end >= body.size()) break;
    pos = end + 1;
  }
}
}  // namespace

CFL_TABLE_CONSTRUCTOR(CFLCUUploadMonitorRequest, CFLTableRequest, 49, kRawNoUrl)
CFL_TABLE_CONSTRUCTOR(CFLCUUploadMonitorResponse, CFLTableResponse, 49, kEmptyReplyUselessOptional)

CFL_TABLE_FIELDS(CFLCUMatrixStopRequest, CFL_CU_MATRIX_STOP_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUMatrixStopRequest, CFLTableRequest, 89, formBody(kCFLCUMatrixStopRequestFields, 128, 256))
CFL_TABLE_CONSTRUCTOR(CFLCUMatrixStopResponse, CFLTableResponse, 89, kEmptyReplyUselessRequired)
CFL_TABLE_FIELDS(CFLMatrixStopRequest, CFL_MATRIX_STOP_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLMatrixStopRequest, CFLTableRequest, 91, formBody(kCFLMatrixStopRequestFields, 128, 256))
CFL_TABLE_CONSTRUCTOR(CFLMatrixStopResponse, CFLTableResponse, 91, kEmptyReplyUselessRequired)

CFL_TABLE_CONSTRUCTOR(CFLCUMatrixStartRequest, CFLTableRequest, 90, kRawNoUrl)
CFL_TABLE_FIELDS(CFLCUMatrixStartResponse, CFL_MATRIX_SESSION_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUMatrixStartResponse, CFLTableResponse, 90, elementXmlBody(kCFLCUMatrixStartResponseFields))
CFL_TABLE_CONSTRUCTOR(CFLMatrixStartRequest, CFLTableRequest, 92, kRawNoUrl)
CFL_TABLE_FIELDS(CFLMatrixStartResponse, CFL_MATRIX_SESSION_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLMatrixStartResponse, CFLTableResponse, 92, elementXmlBody(kCFLMatrixStartResponseFields))

CFL_TABLE_FIELDS(CFLMatrixCloseBase, CFL_MATRIX_CLOSE_FIELDS)
const CFLBodyLayout kCFLMatrixCloseBaseBody = formBody(kCFLMatrixCloseBaseFields, 128, 256);
// The opcode is a parameter, so close messages with different opcodes can share one field table
// and body layout.
CFLMatrixCloseBase::CFLMatrixCloseBase(int32_t opcode) : CFLTableRequest(opcode, kCFLMatrixCloseBaseBody) {}

// Rebuilds outputMask from the flags on each call, so a value put into the mask directly is lost.
// Output j becomes bit j: with outputs 0 and 2 set the mask is 1 + 4 = 5. Only the lowest bit of
// each entry counts, so an entry of 2 reads as off.
int32_t CFLMatrixCloseBase::encode() {
  outputMask = 0;
  for (size_t j = 0; j < kMatrixOutputs; ++j) {
    if (output[j] & 1u) outputMask |= 1u << j;
  }
  return CFLTableRequest::encode();
}

// The reverse of encode: a mask of 5 sets outputs 0 and 2 to 1 and the others to 0. When the base
// decode gives zero or less, the flags keep their earlier values.
int32_t CFLMatrixCloseBase::decode(const char* bytes, int32_t count) {
  const int32_t r = CFLTableRequest::decode(bytes, count);
  if (r > 0) {
    for (size_t j = 0; j < kMatrixOutputs; ++j) output[j] = (outputMask >> j) & 1u;
  }
  return r;
}
CFL_TABLE_CONSTRUCTOR(CFLMatrixCloseResponse, CFLTableResponse, 96, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLDecoderPrintRequest, CFL_DECODER_PRINT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLDecoderPrintRequest, CFLTableRequest, 150, formBody(kCFLDecoderPrintRequestFields, 128, 128))
CFL_TABLE_CONSTRUCTOR(CFLDecoderPrintResponse, CFLTableResponse, 150, kEmptyReplyUselessRequired)

namespace {
// The attached layout below takes the length of this table less one, so zoder has to stay the last
// field of the list; a field added behind it would be left out in its place.
CFL_TABLE_FIELDS(CFLCUMatrixControlRequest, CFL_CU_MATRIX_CONTROL_FIELDS)
// Every pair but zoder before the task text.
const CFLAttachedLayout kControlPairs{kCFLCUMatrixControlRequestFields,
                                      std::size(kCFLCUMatrixControlRequestFields) - 1, "task"};
}  // namespace
CFLCUMatrixControlRequest::CFLCUMatrixControlRequest() : CFLAttachedDataRequest(147, kAttached, kControlPairs) {}
// The replies 90, 92, 146 and 147 share one field list, but each class gets its own table from it.
CFL_TABLE_FIELDS(CFLCUMatrixControlResponse, CFL_MATRIX_SESSION_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUMatrixControlResponse, CFLTableResponse, 147,
                      elementXmlBody(kCFLCUMatrixControlResponseFields))

namespace {
// The keys a control body may carry after its task text.
constexpr std::string_view kControlKeys[] = {"clientid", "matrixId", "type",   "tvIndex",       "screenId",
                                             "subTvIndex", "splitNum", "left", "top",           "width",
                                             "height",   "tvType",    "tvWallDBId", "tvWallVersion", "zoder", "task"};

// Where the task text that starts at `from` ends: at the next "&" that
// begins a pair of a control key, else at the body's end.
size_t taskEnd(std::string_view body, size_t from) {
  // An "&" within the task text does not end it unless a known pair follows. In "a&b=1&left=2" the
  // first "&" leads to "b", which is no control key, and the second to "left=", so the task is
  // "a&b=1".
  for (size_t amp = body.find('&', from); amp != std::string_view::npos; amp = body.find('&', amp + 1)) {
    std::string_view rest = body.substr(amp + 1);
    for (std::string_view key : kControlKeys) {
      // The key must match in full and be followed directly by "=", so "&lefty=3" does not end the
      // task. The size test comes first because it keeps rest[key.size()] inside the text.
      if (rest.size() > key.size() && rest.substr(0, key.size()) == key && rest[key.size()] == '=') return amp;
    }
  }
  return body.size();
}
}  // namespace

CFLMatrixControlRequest::CFLMatrixControlRequest() : CFLTableRequest(146, kRawNoUrl) {}

// Cuts the body into pairs and stores each under its key. Only a null body fails; an empty one
// gives an empty payload. Keys that are not known are ignored, and a field whose key is absent
// keeps its earlier value.
int32_t CFLMatrixControlRequest::parseBody(const char* body, uint32_t length) {
  if (body == nullptr) return -1;
  // The text ends at the first NUL or after length bytes, whichever comes first, so the body needs
  // no terminator.
  const std::string_view text(body, strnlen(body, length));
  // make_unique fills the buffer with zeros, so the payload is an empty string when no task comes.
  // The extra byte leaves room for the terminator even if the task were as long as the body.
  payload_ = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
  payloadLength_ = 0;
  // Only a task may run past its "&"; every other piece keeps the end that forEachPair found.
  auto whole = [&](const char* key, size_t from, size_t end) {
    return std::strcmp(key, "task") == 0 ? taskEnd(text, from) : end;
  };
  forEachPair(text, whole, [&](std::string_view key, std::string_view value) {
    const std::string v(value);
    // Worked out for each pair but used only for the keys in the table below; strtoul gives 0 for
    // text that does not start with a number.
    const uint32_t number = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    if (key == "task") {
      // "task" is itself a control key, so a second task pair ends the first and replaces it, text
      // and length alike.
      std::memcpy(payload_.get(), value.data(), value.size());
      payload_[value.size()] = '\0';
      payloadLength_ = static_cast<uint32_t>(value.size());
    } else if (key == "matrixId") {
      boundedCopy(matrixId, sizeof matrixId, v.c_str());
    } else if (key == "left" || key == "top" || key == "width" || key == "height") {
      float& f = key == "left" ? left : key == "top" ? top : key == "width" ? width : height;
      f = floatOf(v.c_str());
    } else {
      // Maps each whole-number key to its member, so a new one needs an entry here, and also in
      // kControlKeys if it may follow the task text.
      const std::pair<std::string_view, uint32_t*> numbers[] = {
          {"clientid", &clientid}, {"type", &type},       {"tvIndex", &tvIndex},       {"screenId", &screenId},
          {"subTvIndex", &subTvIndex}, {"splitNum", &splitNum}, {"tvType", &tvType}, {"tvWallDBId", &tvWallDBId},
          {"zoder", &zoder}};
      for (const auto& [name, field] : numbers) {
        if (key == name) *field = number;
      }
    }
  });
  return 0;
}
CFL_TABLE_FIELDS(CFLMatrixControlResponse, CFL_MATRIX_SESSION_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLMatrixControlResponse, CFLTableResponse, 146, elementXmlBody(kCFLMatrixControlResponseFields))

// -- TV-wall configuration ----------------------------------------------------

namespace {
constexpr int kConfigCuts = 3;  // the pairs before the last one, which keeps its "&"
}  // namespace

CFLCUGetTVWallConfigRequest::CFLCUGetTVWallConfigRequest() : CFLTableRequest(356, kRawNoUrl) {}

// Works like the control request's parser, but the position of a piece and not its key decides
// which one may contain "&". A negative length counts as zero, and only a null body fails.
int32_t CFLCUGetTVWallConfigRequest::parseBody(const char* body, int32_t length) {
  if (body == nullptr) return -1;
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  const std::string_view text(body, strnlen(body, n));
  data_ = std::make_unique<char[]>(n + 1);
  // This is the length of the whole body as given, not that of the data value, which ends at its
  // own terminator.
  dataSize_ = static_cast<uint32_t>(n);
  int cuts = 0;
  // Called once for each piece, with or without "=", so cuts counts pieces. The first three end at
  // their "&" and the fourth runs to the end of the text: "parm1=1&count=2&strmsg1=x&data=a&b=c"
  // gives data "a&b=c".
  auto whole = [&](const char*, size_t, size_t end) { return cuts++ < kConfigCuts ? end : text.size(); };
  forEachPair(text, whole, [&](std::string_view key, std::string_view value) {
    const std::string v(value);
    if (key == "parm1") {
      parm1 = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (key == "count") {
      count = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
    } else if (key == "strmsg1") {
      boundedCopy(strmsg1, sizeof strmsg1, v.c_str());
    } else if (key == "data") {
      // The value is part of the text, which is at most n bytes long, so it fits the n + 1 bytes
      // with its terminator.
      std::memcpy(data_.get(), value.data(), value.size());
      data_[value.size()] = '\0';
    }
  });
  return 0;
}

CFL_TABLE_FIELDS(CFLCUGetTVWallConfigResponse, CFL_TV_WALL_CONFIG_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUGetTVWallConfigResponse, CFLTableResponse, 356,
                      elementXmlBody(kCFLCUGetTVWallConfigResponseFields))
CFL_TABLE_CONSTRUCTOR(CFLFunGetTVWallConfigRequest, CFLTableRequest, 357, kRawNoUrl)
CFL_TABLE_CONSTRUCTOR(CFLFunGetTVWallConfigResponse, CFLTableResponse, 357, kEmptyReplyUselessRequired)

// The request's body is the empty reply document, sent without a URL.
CFL_TABLE_CONSTRUCTOR(CFLCuGetTVWallListRequest, CFLTableRequest, 358, kEmptyReplyUselessRequired)
CFLCuGetTVWallListResponse::CFLCuGetTVWallListResponse() : CFLTableResponse(358, kListReply) {}

// Appends one entry to list for each TVWallInfo element. A null body or a length of zero or less
// is an error, whereas a body of blanks is an empty list.
int32_t CFLCuGetTVWallListResponse::parseBody(const char* body, int32_t length) {
  if (body == nullptr || length <= 0) return -1;
  const size_t size = strnlen(body, static_cast<size_t>(length));
  // A blank body is a document without elements: no wall, as a document of
  // another root lists none.
  if (std::all_of(body, body + size, [](char c) { return isBlank(static_cast<unsigned char>(c)); })) return 0;
  pugi::xml_document doc;
  // A broken tail keeps what was read; a body of which nothing reads is no list.
  const bool parsed = parsePugiDocument(doc, body, size);
  if (!parsed && !doc.child("TVWallList").child("TVWallInfo")) return -1;
  // A wall's id is needed, its other numbers must read when they are there
  // (PeerNumber.h): a wall that breaks either makes the list unreadable. The
  // state, the right and the version are written signed: read as written.
  const auto number = [](pugi::xml_node wall, const char* name, auto* out, bool needed) {
    // A missing attribute tests as false in pugixml. It is accepted unless needed, and the member
    // then keeps the value CFLTVWallInfo starts with; one that is present but does not read fails
    // either way.
    const pugi::xml_attribute a = wall.attribute(name);
    return a ? readPeerValue(a.value(), out) : !needed;
  };
  for (pugi::xml_node wall : doc.child("TVWallList").children("TVWallInfo")) {
    CFLTVWallInfo info;
    if (!number(wall, "dbid", &info.dbid, true) || !number(wall, "stat", &info.stat, false) ||
        !number(wall, "right", &info.right, false) || !number(wall, "version", &info.version, false)) {
      // The list is all or nothing: if the third wall lacks its dbid, the two already stored go as
      // well.
      list.clear();
      return -1;
    }
    // pugixml gives an empty string for a missing attribute, so a wall without a name or orgCode
    // is still listed.
    boundedCopy(info.name, sizeof info.name, wall.attribute("name").value());
    boundedCopy(info.orgCode, sizeof info.orgCode, wall.attribute("orgCode").value());
    list.push_back(info);
  }
  return 0;
}

// Writes the element and attribute names that parseBody looks up, so the two must change together.
// With no walls the root stands alone, which parseBody reads as an empty list.
std::string CFLCuGetTVWallListResponse::listDocument(const std::vector<CFLTVWallInfo>& walls) {
  pugi::xml_document doc;
  prependXmlDeclaration(doc);
  pugi::xml_node root = doc.append_child("TVWallList");
  for (const CFLTVWallInfo& w : walls) {
    pugi::xml_node e = root.append_child("TVWallInfo");
    e.append_attribute("dbid") = w.dbid;
    e.append_attribute("name") = w.name;
    e.append_attribute("orgCode") = w.orgCode;
    e.append_attribute("stat") = w.stat;
    e.append_attribute("right") = w.right;
    e.append_attribute("version") = w.version;
  }
  return printPugiDocument(doc);
}

}  // namespace cfl
