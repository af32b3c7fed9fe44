#pragma once
// HTTPCommon: one protocol data unit (PDU) of the platform's HTTP-like text
// protocols - the CFL messages (HTTP framing), RTSP and SIP. A PDU holds every
// header it knows in a fixed field, its body in an inline buffer and its
// serialised form in an inline output buffer, so writing and reading a PDU
// allocate nothing. HTTPRequest and HTTPResponse add the two kinds of start
// line; the CFL message classes derive from them and add their own header line
// through the two extension hooks (onExtraHeader / writeExtraHeaders).
//
// Ownership: a PDU is reference-counted through its virtual base
// AX_IAddRefAble; a new PDU has the count 0 and belongs to whoever takes the
// first reference. A PDU is used by one thread at a time; only the count is
// shared (atomic).
#include <cstdint>

#include "platform/dsl/DRefObj.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

constexpr int32_t CFL_MAX_BODY_LEN = 8192;   // body buffer; larger bodies travel outside
constexpr int32_t CFL_MAX_HEAD_LEN = 9216;   // output buffer: head and a small body
constexpr int32_t kHeadCopyLen = 2048;       // a received head is read through this copy
constexpr int32_t kStartLineLen = 256;       // received start and header lines: 255 chars
constexpr int32_t kHeaderPartLen = 128;      // received header names and values: 127 chars
constexpr int32_t kUrlLen = 1024;

// fromStream results.
constexpr int32_t kPduIncompleteHead = -100;  // no complete head yet
constexpr int32_t kPduBadStartLine = -1;
constexpr int32_t kPduUnknownMethod = -101;   // parseHead of a request
constexpr int32_t kPduImpossibleLength = -102;  // a Content-Length no peer can mean

// The largest Content-Length a PDU reads: what its field holds. A larger one,
// or one that is not a number, is an impossible frame (kPduImpossibleLength).
constexpr uint64_t kMaxPduContentLength = INT32_MAX;

enum HttpMethod : int32_t {
  HTTP_METHOD_NONE = -1,
  HTTP_GET = 0,
  HTTP_PUT = 1,
  HTTP_POST = 2,
  HTTP_OPTIONS = 5,
  HTTP_UNKNOWN = 7,
  HTTP_DELETE = 9,  // also CONNECT and TRACE on reading
  SIP_INVITE = 11,
  SIP_ACK = 12,
  SIP_BYE = 13,
  SIP_INFO = 14,
  SIP_REGISTER = 15,
  RTSP_DESCRIBE = 22,
  RTSP_ANNOUNCE = 23,
  RTSP_SETUP = 24,
  RTSP_PLAY = 25,
  RTSP_PAUSE = 26,
  RTSP_TEARDOWN = 27,
  RTSP_GET_PARAMETER = 28,
  RTSP_SET_PARAMETER = 29,
  RTSP_REDIRECT = 30,
  RTSP_RECORD = 31,
};

enum HttpContentType : int32_t {
  HTTP_CONTENT_NONE = -1,
  HTTP_CONTENT_TEXT_XML = 1,
  HTTP_CONTENT_SDP = 2,
  HTTP_CONTENT_HTTP = 3,
  HTTP_CONTENT_HTML = 4,
  HTTP_CONTENT_OCTET_STREAM = 5,
  HTTP_CONTENT_JPEG = 6,
  HTTP_CONTENT_JSON = 7,
};

enum HttpPduKind : int32_t { HTTP_PDU_REQUEST = 1, HTTP_PDU_RESPONSE = 2 };
enum HttpProtocol : int32_t { HTTP_PROTOCOL_HTTP = 1, HTTP_PROTOCOL_SIP = 2, HTTP_PROTOCOL_RTSP = 3 };
enum CFLCompressType : int32_t { CFL_COMPRESS_NONE = 0, CFL_COMPRESS_ZLIB_BASE64 = 1 };

// The text of a content-type code 1..7, or nullptr.
const char* httpContentTypeText(int32_t code);

// The header fields, public to the code that builds and reads messages. Kept
// in a plain struct so the header table can address them by offset.
struct HTTPHeaderFields {
  int32_t method = HTTP_METHOD_NONE;
  char From[64] = {};
  char To[64] = {};
  char CSeq[64] = {};
  char CallID[64] = {};
  int32_t MaxForwards = -1;
  char Contact[64] = {};
  int32_t contentTypeCode = HTTP_CONTENT_NONE;
  int32_t ContentLength = 0;
  char URL[kUrlLen] = {};
  char Via[128] = {};
  char ContentType[64] = {};
  char Accept[128] = {};
  char UserAgent[64] = {};
  char Host[64] = {};
  char XClientAddress[64] = {};
  char XTransactionID[64] = {};
  char SetCookie[64] = {};
  char Date[64] = {};
  char Server[64] = {};
  char Cookie[64] = {};
  char AcceptEncoding[64] = {};
  char AcceptLanguage[64] = {};
  char Allow[64] = {};
  int32_t Bandwidth = -1;
  int32_t Blocksize = -1;
  char Scale[64] = {};
  char Speed[64] = {};
  char Conference[64] = {};
  char Connection[64] = {};
  char ContentBase[64] = {};
  char ContentEncoding[64] = {};
  char ContentLanguage[64] = {};
  char Range[64] = {};
  char RTPInfo[64] = {};
  char Session[64] = {};
  char Timestamp[64] = {};
  char Transport[128] = {};
  char WWWAuthenticate[64] = {};
  char Unsupported[64] = {};
  char Vary[64] = {};
  char Expires[64] = {};
  char LastModified[64] = {};
  char CacheControl[32] = {};
  char xAcceptRetransmit[32] = {};
  char xAcceptDynamicRate[4] = {};
  char xDynamicRate[16] = {};
  char Public[64] = {};
  int32_t Token = 0;
  int32_t compressType = CFL_COMPRESS_NONE;   // "Content-Compress-TYPE"
  int32_t beforeCompressLength = 0;           // "Content-BeforeCompress-Length"
  int32_t beforeBase64Length = 0;             // "Content-BeforeBase64-Length"
};

class HTTPCommon : public AX_IAddRefAble, public HTTPHeaderFields {
 public:
  ~HTTPCommon() override = default;
  HTTPCommon(const HTTPCommon&) = delete;
  HTTPCommon& operator=(const HTTPCommon&) = delete;

  // Slot 2: reads the start line and the headers of a head text; 0, or -101
  // from a request whose method is not recognised.
  virtual int parseHead(char* head) = 0;
  // Slot 3: appends start line and headers to the output buffer.
  virtual void writeHead() = 0;
  // Slot 4: every header line that has no field, whole and trimmed.
  virtual int onExtraHeader(char* line) { return 0; }
  // Slot 5: called after the last standard header; appends to the output.
  virtual int writeExtraHeaders() { return 0; }

  // Copies a body under CFL_MAX_BODY_LEN bytes; -1 (nothing copied) for a
  // longer one. Does not touch Content-Length.
  int setBody(const void* bytes, int32_t length);
  uint8_t* getBody() { return body_; }
  const uint8_t* getBody() const { return body_; }
  int32_t getBodyLength() const { return bodyLength_; }
  // Records `length` bytes written straight into getBody() (at most
  // CFL_MAX_BODY_LEN) and keeps a NUL after them.
  void commitBody(int32_t length) {
    if (length < 0) length = 0;
    if (length > CFL_MAX_BODY_LEN) length = CFL_MAX_BODY_LEN;
    bodyLength_ = length;
    body_[length] = 0;
  }
  uint8_t* getBodyAndLength(int32_t* length) {
    if (length) *length = bodyLength_;
    return body_;
  }

  // Writes start line, headers, blank line and (for bodies under 8,192 bytes)
  // the body into the output buffer. Returns the recorded stream length
  // (which counts a large body the caller appends itself), or -1 when the
  // PDU cannot be written: head and body do not fit the output buffer, or a
  // header value or the URL holds CR or LF.
  int32_t toStream();
  char* getStream() { return output_; }
  int32_t getStreamLength() const { return outputLength_; }

  // Reads a PDU from the start of `bytes` into this (fresh) object: bytes
  // taken (head plus the body bytes copied), -100 without a complete head,
  // -1 for a refused start line, -102 for a Content-Length that is not a
  // number, negative or above kMaxPduContentLength (an impossible frame: no
  // reader can tell where the next message starts). Reads at most
  // `available` bytes.
  int32_t fromStream(const char* bytes, int32_t available);
  // Bytes of the head read by the last fromStream (start line to the blank
  // line included); 0 when no head was read.
  int32_t headLength() const { return headLength_; }
  // What the reader found wrong with the Content-Length; kNone when it read.
  PeerLengthFault contentLengthFault() const { return lengthFault_; }

  // A stand-alone request or response made from the kind of the start line;
  // null for an unrecognised line (consumed untouched) or a failed read. With
  // wholeBody 1 a PDU whose body has not fully arrived is refused.
  static HTTPCommon* createFromStream(const char* bytes, int32_t available, int32_t* consumed,
                                      int wholeBody);

  int32_t getPduKind() const { return kind_; }
  int32_t getProtocol() const { return protocol_; }
  void setProtocol(int32_t protocol) { protocol_ = protocol; }

  // Shared header reader and writer of both kinds.
  int parseHeaders(char* head);
  int writeHeaders();

 protected:
  explicit HTTPCommon(int32_t kind);

  // Appends text to the output buffer (cut at its end); for start lines and
  // the extension hook.
  void appendOutput(const char* text);
  size_t outputUsed() const { return outputUsed_; }

  // Marks the output being written as unusable (a value that would break
  // the framing); toStream then returns -1.
  void refuseOutput() { outputCut_ = true; }

 private:
  friend class HTTPRequest;
  friend class HTTPResponse;

  uint8_t body_[CFL_MAX_BODY_LEN + 1];   // one spare byte keeps a NUL after a full body
  char output_[CFL_MAX_HEAD_LEN];
  int32_t bodyLength_ = 0;
  int32_t outputLength_ = 0;
  size_t outputUsed_ = 0;     // bytes of text written so far by toStream
  bool outputCut_ = false;    // an append was cut at the buffer's end
  int32_t kind_;
  int32_t protocol_ = HTTP_PROTOCOL_HTTP;
  int32_t headLength_ = 0;
  PeerLengthFault lengthFault_ = PeerLengthFault::kNone;
};

class HTTPRequest : public HTTPCommon {
 public:
  HTTPRequest() : HTTPCommon(HTTP_PDU_REQUEST) {}
  int parseHead(char* head) override;
  void writeHead() override;
};

class HTTPResponse : public HTTPCommon {
 public:
  HTTPResponse() : HTTPCommon(HTTP_PDU_RESPONSE) {}
  int parseHead(char* head) override;
  void writeHead() override;

  // Copies a reason phrase (at most 63 characters).
  void setReason(const char* text);

  int32_t statusCode = 200;
  char reason[64] = "OK";
};

}  // namespace cfl
