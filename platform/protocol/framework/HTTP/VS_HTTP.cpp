/*
 * Turns the heads and bodies of HTTP, SIP and RTSP messages into objects and back. Reading goes
 * from createFromStream(), which picks the request or response class by the start line, through
 * fromStream() and the class's parseHead() to the shared parseHeaders(). Writing goes from
 * toStream() through writeHead() to writeHeaders() and then adds the body. Both directions are
 * driven by the kHeaders table, which ties a header name to a field of HTTPHeaderFields. Writers
 * share output_, outputUsed_ and outputCut_, and a cut anywhere makes toStream() fail as a whole.
 */
#include "platform/protocol/framework/HTTP/VS_HTTP.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <strings.h>

#include "platform/protocol/framework/HTTP/String.h"

namespace cfl {

namespace {

// The index is the content type code. Entry 0 has no text, and the users of this table keep to
// codes 1 to 7.
constexpr const char* kContentTypeTexts[] = {
    nullptr,          "text/xml",  "application/sdp",          "application/http",
    "text/html",      "application/octet-stream", "image/jpeg", "application/json",
};

// Number lines are left out when the value is zero or below, while AlwaysNumber is written even
// for 0. ContentType prefers the text of a known code to the stored text.
enum class HeaderKind : uint8_t { Text, Number, AlwaysNumber, ContentType };

// How a number header is read: a plain number (str2int), the framing length
// (through the peer-length reader; a fault makes the frame impossible), or a
// length that only sizes work on the body (through the peer-length reader;
// a fault leaves it unknown, -1, and the body's unpacking refuses it).
enum class NumberRead : uint8_t { Plain, FrameLength, HintLength };

// One row serves both reading and writing: the field is reached by adding offset to the start of
// the HTTPHeaderFields part, so a row's kind must match the member's real type.
struct HeaderDef {
  const char* name;
  uint8_t nameLen;
  HeaderKind kind;
  uint16_t offset;    // into HTTPHeaderFields
  uint16_t capacity;  // text fields
  NumberRead read = NumberRead::Plain;
};

// The capacity is the sizeof of the member, so the member has to be a character array and not a
// pointer.
#define CFL_TEXT_HEADER(name, member) \
  {name, sizeof(name) - 1, HeaderKind::Text, offsetof(HTTPHeaderFields, member), sizeof(HTTPHeaderFields::member)}
// The value is copied as an int32_t at the offset, so the member must have that size.
#define CFL_NUMBER_HEADER(name, member) \
  {name, sizeof(name) - 1, HeaderKind::Number, offsetof(HTTPHeaderFields, member), 0}
#define CFL_HINT_LENGTH_HEADER(name, member) \
  {name, sizeof(name) - 1, HeaderKind::Number, offsetof(HTTPHeaderFields, member), 0, NumberRead::HintLength}

// The header lines in the order they are written.
const HeaderDef kHeaders[] = {
    {"Content-Length", 14, HeaderKind::AlwaysNumber, offsetof(HTTPHeaderFields, ContentLength), 0,
     NumberRead::FrameLength},
    {"Content-Type", 12, HeaderKind::ContentType, offsetof(HTTPHeaderFields, ContentType),
     sizeof(HTTPHeaderFields::ContentType)},
    CFL_NUMBER_HEADER("Content-Compress-TYPE", compressType),
    CFL_HINT_LENGTH_HEADER("Content-BeforeCompress-Length", beforeCompressLength),
    CFL_HINT_LENGTH_HEADER("Content-BeforeBase64-Length", beforeBase64Length),
    CFL_TEXT_HEADER("From", From),
    CFL_TEXT_HEADER("To", To),
    CFL_TEXT_HEADER("Call-ID", CallID),
    CFL_TEXT_HEADER("Contact", Contact),
    CFL_TEXT_HEADER("CSeq", CSeq),
    CFL_NUMBER_HEADER("Max-Forwards", MaxForwards),
    CFL_TEXT_HEADER("Date", Date),
    CFL_TEXT_HEADER("X-Client-Address", XClientAddress),
    CFL_TEXT_HEADER("X-Transaction-ID", XTransactionID),
    CFL_TEXT_HEADER("Via", Via),
    CFL_TEXT_HEADER("Server", Server),
    CFL_TEXT_HEADER("Set-Cookie", SetCookie),
    CFL_TEXT_HEADER("Cookie", Cookie),
    CFL_TEXT_HEADER("Host", Host),
    CFL_TEXT_HEADER("Accept", Accept),
    CFL_TEXT_HEADER("User-Agent", UserAgent),
    CFL_TEXT_HEADER("Accept-Encoding", AcceptEncoding),
    CFL_TEXT_HEADER("Accept-Language", AcceptLanguage),
    CFL_TEXT_HEADER("Allow", Allow),
    CFL_TEXT_HEADER("Conference", Conference),
    CFL_TEXT_HEADER("Connection", Connection),
    CFL_TEXT_HEADER("Content-Base", ContentBase),
    CFL_TEXT_HEADER("Content-Encoding", ContentEncoding),
    CFL_TEXT_HEADER("Content-Language", ContentLanguage),
    CFL_TEXT_HEADER("Range", Range),
    CFL_TEXT_HEADER("RTP-Info", RTPInfo),
    CFL_TEXT_HEADER("Session", Session),
    CFL_TEXT_HEADER("Timestamp", Timestamp),
    CFL_TEXT_HEADER("Transport", Transport),
    CFL_TEXT_HEADER("WWW-Authenticate", WWWAuthenticate),
    CFL_TEXT_HEADER("Scale", Scale),
    CFL_TEXT_HEADER("Speed", Speed),
    CFL_TEXT_HEADER("Unsupported", Unsupported),
    CFL_TEXT_HEADER("Last-Modified", LastModified),
    CFL_TEXT_HEADER("Vary", Vary),
    CFL_TEXT_HEADER("Expires", Expires),
    CFL_NUMBER_HEADER("Bandwidth", Bandwidth),
    CFL_NUMBER_HEADER("Blocksize", Blocksize),
    CFL_TEXT_HEADER("Cache-Control", CacheControl),
    CFL_TEXT_HEADER("x-Accept-Retransmit", xAcceptRetransmit),
    CFL_TEXT_HEADER("x-Accept-Dynamic-Rate", xAcceptDynamicRate),
    CFL_TEXT_HEADER("x-Dynamic-Rate", xDynamicRate),
    CFL_TEXT_HEADER("Public", Public),
    CFL_NUMBER_HEADER("Token", Token),
};

#undef CFL_TEXT_HEADER
#undef CFL_NUMBER_HEADER
#undef CFL_HINT_LENGTH_HEADER

// Lengths are compared first, so a mere prefix of a name does not match. Case is ignored:
// "content-length" finds the Content-Length row.
const HeaderDef* findHeader(const char* name) {
  size_t len = std::strlen(name);
  for (const HeaderDef& h : kHeaders) {
    if (h.nameLen == len && strncasecmp(h.name, name, len) == 0) return &h;
  }
  return nullptr;
}

// A CR or LF inside a value would end its line early and make the rest read as another header.
bool hasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// The word is matched as a prefix of the start line. A protocolOnRead of 0 suits words such as GET
// that leave the object's protocol as it is.
struct MethodDef {
  const char* word;
  int32_t code;
  int32_t protocolOnRead;  // 0: unchanged
};

// Tested in this order on reading: only the beginning of the line counts.
const MethodDef kReadMethods[] = {
    {"POST", HTTP_POST, 0},
    {"GET_PARAMETER", RTSP_GET_PARAMETER, HTTP_PROTOCOL_RTSP},
    {"GET", HTTP_GET, 0},
    {"PUT", HTTP_PUT, 0},
    {"DELETE", HTTP_DELETE, 0},
    {"CONNECT", HTTP_DELETE, 0},
    {"TRACE", HTTP_DELETE, 0},
    {"INVITE", SIP_INVITE, HTTP_PROTOCOL_SIP},
    {"ACK", SIP_ACK, HTTP_PROTOCOL_SIP},
    {"BYE", SIP_BYE, HTTP_PROTOCOL_SIP},
    {"INFO", SIP_INFO, HTTP_PROTOCOL_SIP},
    {"REGISTER", SIP_REGISTER, HTTP_PROTOCOL_SIP},
    {"OPTIONS", HTTP_OPTIONS, HTTP_PROTOCOL_RTSP},
    {"DESCRIBE", RTSP_DESCRIBE, HTTP_PROTOCOL_RTSP},
    {"ANNOUNCE", RTSP_ANNOUNCE, HTTP_PROTOCOL_RTSP},
    {"SETUP", RTSP_SETUP, HTTP_PROTOCOL_RTSP},
    {"PLAY", RTSP_PLAY, HTTP_PROTOCOL_RTSP},
    {"PAUSE", RTSP_PAUSE, HTTP_PROTOCOL_RTSP},
    {"TEARDOWN", RTSP_TEARDOWN, HTTP_PROTOCOL_RTSP},
    {"SET_PARAMETER", RTSP_SET_PARAMETER, HTTP_PROTOCOL_RTSP},
    {"REDIRECT", RTSP_REDIRECT, HTTP_PROTOCOL_RTSP},
    {"RECORD", RTSP_RECORD, HTTP_PROTOCOL_RTSP},
};

// Word and version written for a method code, or nullptr for codes without a row.
void writtenMethod(int32_t code, const char** word, const char** version) {
  *word = nullptr;
  *version = nullptr;
  // The version follows from the method code alone, not from getProtocol() as in a response, so
  // OPTIONS goes out as RTSP/1.0. The default leaves both pointers null, which writeHead() tests.
  switch (code) {
    case HTTP_GET: *word = "GET"; *version = "HTTP/1.1"; return;
    case HTTP_PUT: *word = "PUT"; *version = "HTTP/1.1"; return;
    case HTTP_POST: *word = "POST"; *version = "HTTP/1.1"; return;
    case HTTP_OPTIONS: *word = "OPTIONS"; *version = "RTSP/1.0"; return;
    case SIP_INVITE: *word = "INVITE"; *version = "SIP/2.0"; return;
    case SIP_ACK: *word = "ACK"; *version = "SIP/2.0"; return;
    case SIP_BYE: *word = "BYE"; *version = "SIP/2.0"; return;
    case SIP_INFO: *word = "INFO"; *version = "SIP/2.0"; return;
    case SIP_REGISTER: *word = "REGISTER"; *version = "SIP/2.0"; return;
    case RTSP_DESCRIBE: *word = "DESCRIBE"; *version = "RTSP/1.0"; return;
    case RTSP_ANNOUNCE: *word = "ANNOUNCE"; *version = "RTSP/1.0"; return;
    case RTSP_SETUP: *word = "SETUP"; *version = "RTSP/1.0"; return;
    case RTSP_PLAY: *word = "PLAY"; *version = "RTSP/1.0"; return;
    case RTSP_PAUSE: *word = "PAUSE"; *version = "RTSP/1.0"; return;
    case RTSP_TEARDOWN: *word = "TEARDOWN"; *version = "RTSP/1.0"; return;
    case RTSP_GET_PARAMETER: *word = "GET_PARAMETER"; *version = "RTSP/1.0"; return;
    case RTSP_SET_PARAMETER: *word = "SET_PARAMETER"; *version = "RTSP/1.0"; return;
    case RTSP_REDIRECT: *word = "REDIRECT"; *version = "RTSP/1.0"; return;
    case RTSP_RECORD: *word = "RECORD"; *version = "RTSP/1.0"; return;
    default: return;
  }
}

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The first line of a head (up to its first CR), at most 255 characters, trimmed.
void firstLine(const char* text, size_t available, char (&line)[kStartLineLen]) {
  // The bound is tested before the byte is read, since raw input need not end with a NUL.
  size_t n = 0;
  while (n < available && text[n] != '\r' && text[n] != '\0') ++n;
  boundedCopy(line, sizeof line, text, n);
  trim(line);
}

// Offset of the first "\r\n\r\n" within the bytes, or -1.
long findHeadEnd(const char* bytes, size_t available) {
  // memmem works on the counted bytes, so it needs no terminator and does not stop at a NUL inside
  // them.
  const void* at = memmem(bytes, available, "\r\n\r\n", 4);
  return at ? static_cast<const char*>(at) - bytes : -1;
}

}  // namespace

const char* httpContentTypeText(int32_t code) {
  // Codes outside 1 to 7 give nullptr, and writeHeaders() then falls back to the stored text.
  return (code >= 1 && code <= 7) ? kContentTypeTexts[code] : nullptr;
}

// HTTPCommon -------------------------------------------------------------------

HTTPCommon::HTTPCommon(int32_t kind) : kind_(kind) {
  // toStream() may measure the body with strnlen, so a body that was not set has to read as length
  // 0.
  std::memset(body_, 0, sizeof body_);
  output_[0] = '\0';
}

int HTTPCommon::setBody(const void* bytes, int32_t length) {
  // A length equal to CFL_MAX_BODY_LEN is refused too. ContentLength is not changed here:
  // toStream() derives it up to the first zero byte when it is 0, so a body containing zero bytes
  // needs ContentLength set by the caller.
  if (bytes == nullptr || length < 0 || length >= CFL_MAX_BODY_LEN) return -1;
  std::memcpy(body_, bytes, static_cast<size_t>(length));
  body_[length] = 0;
  bodyLength_ = length;
  return 0;
}

void HTTPCommon::appendOutput(const char* text) {
  size_t n = std::strlen(text);
  // outputUsed_ stays at or below sizeof output_ - 1, so room cannot wrap and the NUL fits. Text
  // that does not fit is cut and marked in outputCut_, which lets callers append without checking
  // each result.
  size_t room = sizeof output_ - 1 - outputUsed_;
  if (n > room) {
    n = room;
    outputCut_ = true;
  }
  std::memcpy(output_ + outputUsed_, text, n);
  outputUsed_ += n;
  output_[outputUsed_] = '\0';
}

int HTTPCommon::writeHeaders() {
  // The cast to HTTPHeaderFields comes before the cast to char because the table's offsets count
  // from that base part, not from the start of the whole object.
  const char* base = reinterpret_cast<const char*>(static_cast<const HTTPHeaderFields*>(this));
  for (const HeaderDef& h : kHeaders) {
    const char* value = nullptr;
    char number[16];
    switch (h.kind) {
      case HeaderKind::AlwaysNumber:
      case HeaderKind::Number: {
        int32_t v;
        std::memcpy(&v, base + h.offset, sizeof v);
        // This continue belongs to the for loop and skips the line. It also keeps the -1 of an
        // unreadable hint length from being written.
        if (h.kind == HeaderKind::Number && v <= 0) continue;
        // to_chars adds no NUL, so one byte is held back for it. The longest value, -2147483648,
        // takes 11 of the 15 characters.
        auto r = std::to_chars(number, number + sizeof number - 1, v);
        *r.ptr = '\0';
        value = number;
        break;
      }
      case HeaderKind::ContentType: {
        const char* text = base + h.offset;
        // The line is skipped when the code is negative and there is no text. A code without a
        // table text, such as 0, writes the text field as it stands.
        if (contentTypeCode < 0 && text[0] == '\0') continue;
        const char* known = httpContentTypeText(contentTypeCode);
        value = known ? known : text;
        break;
      }
      case HeaderKind::Text:
        value = base + h.offset;
        if (value[0] == '\0') continue;
        break;
    }
    if (hasLineBreak(value)) refuseOutput();
    appendOutput(h.name);
    appendOutput(": ");
    appendOutput(value);
    appendOutput("\r\n");
  }
  // The hook does not update outputUsed_, so its text is measured afterwards from the old end.
  writeExtraHeaders();
  // The hook appends to the NUL-terminated output itself.
  outputUsed_ += std::strlen(output_ + outputUsed_);
  // A completely filled buffer cannot be told from one where the hook's text was cut, so it counts
  // as cut.
  if (outputUsed_ >= sizeof output_ - 1) outputCut_ = true;
  return 0;
}

int32_t HTTPCommon::toStream() {
  // The output state is reset first, so the same object can be written again.
  outputUsed_ = 0;
  outputCut_ = false;
  output_[0] = '\0';
  // This has to happen before writeHead(), which prints the value as Content-Length. The derived
  // length stays in the field, so a later call uses it without measuring the body again.
  if (ContentLength == 0) {
    ContentLength = static_cast<int32_t>(strnlen(reinterpret_cast<const char*>(body_), CFL_MAX_BODY_LEN));
  }
  writeHead();
  appendOutput("\r\n");
  // Summed in 64 bits, so that adding ContentLength cannot overflow before the INT32_MAX test
  // below.
  int64_t length = static_cast<int64_t>(outputUsed_);
  if (ContentLength > 0) {
    if (ContentLength < CFL_MAX_BODY_LEN) {
      if (outputUsed_ + static_cast<size_t>(ContentLength) > sizeof output_) {
        outputCut_ = true;
      } else {
        std::memcpy(output_ + outputUsed_, body_, static_cast<size_t>(ContentLength));
        // A body may fill the buffer to its last byte, and then no NUL follows. Readers of the
        // output have to go by outputLength_.
        if (outputUsed_ + ContentLength < sizeof output_) output_[outputUsed_ + ContentLength] = '\0';
      }
    }
    length += ContentLength;
  }
  // A cut message would announce more than it carries, so nothing of it is kept.
  if (outputCut_ || length > INT32_MAX) {
    outputLength_ = 0;
    output_[0] = '\0';
    return -1;
  }
  outputLength_ = static_cast<int32_t>(length);
  return outputLength_;
}

int HTTPCommon::parseHeaders(char* head) {
  // fromStream() copies the head into a fixed buffer, and a head cut there has lost its blank
  // line; the end of the text then serves as the end.
  const char* headEndAt = std::strstr(head, "\r\n\r\n");
  char* end = headEndAt ? head + (headEndAt - head) : head + std::strlen(head);
  char* base = reinterpret_cast<char*>(static_cast<HTTPHeaderFields*>(this));

  // The start line was already handled by parseHead(), so reading begins after its CR and an
  // optional LF.
  char* p = static_cast<char*>(std::memchr(head, '\r', static_cast<size_t>(end - head)));
  if (p == nullptr) return 0;  // only a start line
  ++p;
  if (p < end && *p == '\n') ++p;
  while (p < end) {
    // A line ends at CR, with the LF after it optional. An LF without a CR does not end a line.
    char* cr = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    size_t len = cr ? static_cast<size_t>(cr - p) : static_cast<size_t>(end - p);
    char line[kStartLineLen];
    // Only the first part of an overlong line is looked at, but p still moves by the full length,
    // so the next header starts in the right place.
    const bool lineCut = len > sizeof line - 1;
    boundedCopy(line, sizeof line, p, len);
    trim(line);
    p += len;
    if (p < end && *p == '\r') ++p;
    if (p < end && *p == '\n') ++p;

    // The first colon divides the line, so "Host: a:80" gives the name "Host" and the value
    // "a:80".
    const char* colon = std::strchr(line, ':');
    const HeaderDef* def = nullptr;
    char name[kHeaderPartLen];
    char value[kHeaderPartLen];
    bool valueCut = lineCut;  // a value cut short reads as another number
    if (colon != nullptr) {
      boundedCopy(name, sizeof name, line, static_cast<size_t>(colon - line));
      trim(name);
      // Measured before trimming, so padding blanks count as well. The flag matters to the two
      // length readings and not to text or plain numbers.
      valueCut = valueCut || std::strlen(colon + 1) > sizeof value - 1;
      boundedCopy(value, sizeof value, colon + 1);
      trim(value);
      def = findHeader(name);
    }
    // Lines without a colon and unknown names go to the hook as the whole trimmed line, cut to the
    // line buffer.
    if (def == nullptr) {
      onExtraHeader(line);
      continue;
    }
    switch (def->kind) {
      case HeaderKind::Text:
        boundedCopy(base + def->offset, def->capacity, value);
        break;
      case HeaderKind::Number:
      case HeaderKind::AlwaysNumber: {
        int32_t v = 0;
        if (def->read == NumberRead::Plain) {
          v = str2int(value);
        } else {
          // A length whose text was cut (a line of zeros in front of it)
          // cannot be read whole: it is no length this reader can hold.
          const PeerLength length = valueCut ? PeerLength{0, PeerLengthFault::kTooLarge}
                                             : readPeerLength(value, kMaxPduContentLength);
          // On a fault v stays 0 for the framing length, and the fault itself is kept in
          // lengthFault_ for fromStream() to act on.
          if (length.ok()) v = static_cast<int32_t>(length.value);
          if (!length.ok() && def->read == NumberRead::HintLength) v = -1;
          // A repeated line counts as its value does: the last one.
          if (def->read == NumberRead::FrameLength) lengthFault_ = length.fault;
        }
        std::memcpy(base + def->offset, &v, sizeof v);
        break;
      }
      case HeaderKind::ContentType:
        // The comparison is exact, so "text/xml; charset=utf-8" matches no code and leaves
        // HTTP_CONTENT_NONE. The value is stored as text below either way, so it can still be read
        // from the field.
        contentTypeCode = HTTP_CONTENT_NONE;
        for (int32_t code = 1; code <= 7; ++code) {
          if (std::strcmp(kContentTypeTexts[code], value) == 0) {
            contentTypeCode = code;
            break;
          }
        }
        boundedCopy(base + def->offset, def->capacity, value);
        break;
    }
  }
  return 0;
}

int32_t HTTPCommon::fromStream(const char* bytes, int32_t available) {
  // The result is the number of bytes taken, head and body together, or a kPdu code when the head
  // cannot be used.
  if (bytes == nullptr || available <= 0) return kPduIncompleteHead;
  long headEnd = findHeadEnd(bytes, static_cast<size_t>(available));
  // A blank line at offset 0 is treated like a missing one, since no start line stands before it.
  if (headEnd <= 0) return kPduIncompleteHead;
  size_t headLen = static_cast<size_t>(headEnd) + 4;
  // A NUL inside a head can never become a readable head: refuse it.
  if (std::memchr(bytes, '\0', headLen) != nullptr) return kPduBadStartLine;
  char head[kHeadCopyLen];
  boundedCopy(head, sizeof head, bytes, headLen);
  // parseHeaders() touches the fault only at a Content-Length line, so one left by an earlier
  // message must be cleared first.
  lengthFault_ = PeerLengthFault::kNone;
  if (parseHead(head) != 0) return kPduBadStartLine;
  if (lengthFault_ != PeerLengthFault::kNone) {
    // The impossible length is dropped so that no later step sizes a body by it.
    ContentLength = 0;
    return kPduImpossibleLength;
  }

  int32_t bodyOffset = static_cast<int32_t>(headLen);
  headLength_ = bodyOffset;
  // Without a body the frame ends after the head, and body_ and bodyLength_ keep their former
  // contents.
  if (ContentLength < 1) return bodyOffset;
  int32_t n = ContentLength;
  // A body that has not fully arrived is taken as far as it goes. With a head of 60 bytes, a
  // Content-Length of 100 and 120 bytes available, n is 60, the result is 120 and bodyLength_
  // stays below ContentLength, which shows that bytes are lacking.
  if (n > available - bodyOffset) n = available - bodyOffset;
  if (n > CFL_MAX_BODY_LEN) n = CFL_MAX_BODY_LEN;
  std::memcpy(body_, bytes + bodyOffset, static_cast<size_t>(n));
  body_[n] = 0;
  bodyLength_ = n;
  return bodyOffset + n;
}

HTTPCommon* HTTPCommon::createFromStream(const char* bytes, int32_t available, int32_t* consumed,
                                         int wholeBody) {
  // The caller owns the returned object. When no class fits the start line, or the input is empty,
  // consumed is left untouched.
  if (bytes == nullptr || available <= 0) return nullptr;
  char line[kStartLineLen];
  firstLine(bytes, static_cast<size_t>(available), line);
  static const char* const kRequestWords[] = {
      "POST", "GET",      "PUT",   "INVITE", "ACK",      "BYE",           "INFO",
      "REGISTER", "OPTIONS", "DESCRIBE", "ANNOUNCE", "SETUP", "PLAY", "PAUSE",
      "TEARDOWN", "GET_PARAMETER", "SET_PARAMETER", "REDIRECT", "RECORD"};
  HTTPCommon* pdu = nullptr;
  // This only chooses the class, so it does not matter that "GET" also matches GET_PARAMETER;
  // parseHead() finds the method itself.
  for (const char* w : kRequestWords) {
    if (startsWith(line, w)) {
      pdu = new HTTPRequest();
      break;
    }
  }
  if (pdu == nullptr && (startsWith(line, "HTTP") || startsWith(line, "SIP") || startsWith(line, "RTSP"))) {
    pdu = new HTTPResponse();
  }
  if (pdu == nullptr) return nullptr;
  int32_t r = pdu->fromStream(bytes, available);
  // Stored before the checks below, so the caller gets the error code, or the byte count of a
  // message refused for its short body, together with nullptr.
  if (consumed) *consumed = r;
  // With wholeBody other than 1, a partly received body is accepted and the caller has to compare
  // bodyLength_ with ContentLength.
  if (r < 0 || (wholeBody == 1 && pdu->ContentLength > 0 && pdu->bodyLength_ < pdu->ContentLength)) {
    delete pdu;
    return nullptr;
  }
  return pdu;
}

// HTTPRequest ------------------------------------------------------------------

int HTTPRequest::parseHead(char* head) {
  char line[kStartLineLen];
  firstLine(head, std::strlen(head), line);
  const MethodDef* found = nullptr;
  // The first matching row wins. GET_PARAMETER stands before GET because a line beginning with it
  // also begins with "GET".
  for (const MethodDef& m : kReadMethods) {
    if (startsWith(line, m.word)) {
      found = &m;
      break;
    }
  }
  if (found == nullptr) {
    method = HTTP_UNKNOWN;
    return kPduUnknownMethod;
  }
  method = found->code;
  if (found->protocolOnRead != 0) setProtocol(found->protocolOnRead);
  // Read from the head and not from line, so a URL longer than the start line buffer is kept up to
  // the size of URL. "GET /a HTTP/1.1" gives "/a".
  readWord(head, ' ', 2, URL, sizeof URL);
  return parseHeaders(head);
}

void HTTPRequest::writeHead() {
  const char* word;
  const char* version;
  writtenMethod(method, &word, &version);
  if (word == nullptr) {
    writeHeaders();  // no start line for codes without a row
    return;
  }
  // Checked before anything is appended, because a CR or LF in the URL would end the start line
  // early. The 4 in the next check counts two spaces and the CR LF.
  if (hasLineBreak(URL)) refuseOutput();
  // A start line longer than its 1,023 characters would lose its line end.
  if (std::strlen(word) + std::strlen(URL) + std::strlen(version) + 4 > kUrlLen - 1) refuseOutput();
  appendOutput(word);
  appendOutput(" ");
  appendOutput(URL);
  appendOutput(" ");
  appendOutput(version);
  appendOutput("\r\n");
  writeHeaders();
}

// HTTPResponse -----------------------------------------------------------------

void HTTPResponse::setReason(const char* text) { boundedCopy(reason, sizeof reason, text); }

int HTTPResponse::parseHead(char* head) {
  char line[kStartLineLen];
  firstLine(head, std::strlen(head), line);
  if (startsWith(line, "HTTP")) {
    setProtocol(HTTP_PROTOCOL_HTTP);
  } else if (startsWith(line, "SIP")) {
    setProtocol(HTTP_PROTOCOL_SIP);
  } else if (startsWith(line, "RTSP")) {
    setProtocol(HTTP_PROTOCOL_RTSP);
  }
  // The second word of the head is the status, so "HTTP/1.1 404 Not Found" gives 404. str2int()
  // does not check for digits.
  char word[64];
  readWord(head, ' ', 2, word, sizeof word);
  statusCode = str2int(word);
  // The reason is all that follows the second space, inner spaces included: in "HTTP/1.1 404 Not
  // Found" that space is at 12 and the reason is "Not Found". Clearing reason first keeps an old
  // text from surviving when there is no second space.
  int second = indexOf(2, line, ' ');
  reason[0] = '\0';
  if (second >= 0) boundedCopy(reason, sizeof reason, line + second + 1);
  return parseHeaders(head);
}

void HTTPResponse::writeHead() {
  const char* version = nullptr;
  // The protocol chooses the version text. For another protocol value version stays null and the
  // headers are written without a status line.
  switch (getProtocol()) {
    case HTTP_PROTOCOL_HTTP: version = "HTTP/1.1"; break;
    case HTTP_PROTOCOL_SIP: version = "SIP/2.0"; break;
    case HTTP_PROTOCOL_RTSP: version = "RTSP/1.0"; break;
    default: break;
  }
  if (version != nullptr) {
    if (hasLineBreak(reason)) refuseOutput();
    char number[16];
    auto r = std::to_chars(number, number + sizeof number - 1, statusCode);
    *r.ptr = '\0';
    appendOutput(version);
    appendOutput(" ");
    appendOutput(number);
    // This space is written even when the reason is empty, so the status line keeps its second
    // separator.
    appendOutput(" ");
    appendOutput(reason);
    appendOutput("\r\n");
  }
  writeHeaders();
}

}  // namespace cfl
