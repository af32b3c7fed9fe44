#include "platform/protocol/framework/CFL_LargeMessage.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <zlib.h>

#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/CFL_StreamBuffer.h"
#include "platform/protocol/framework/PeerJson.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {

constexpr int32_t kParamsFirstSize = 5120;
constexpr int32_t kParamsLargestSize = 0xa00000;
constexpr size_t kZlibMaxRatio = 1033;  // deflate never expands data more than about 1032:1
static_assert(kMaxUnpackedBytes == kDefaultMaxLargeBody, "a packed text inflates to at most the largest body");

int32_t decodeLarge(HTTPCommon& pdu, const char* bytes, int32_t count) {
  int32_t r = pdu.fromStream(bytes, count);
  if (r < 0) return -1;
  if (pdu.ContentLength < CFL_MAX_BODY_LEN && pdu.getBodyLength() < pdu.ContentLength) return -2;
  return r;
}

void appendNumber(std::vector<char>& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.insert(out.end(), buf, r.ptr);
}

void appendText(std::vector<char>& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

}  // namespace

// -- Requests ---------------------------------------------------------------------

void CFLLargeMessageRequest::setBinaryData(const void* bytes, int32_t size) {
  if (bytes == nullptr || size <= 0) {
    binaryData.clear();
    binarySize = 0;
    return;
  }
  const auto* p = static_cast<const uint8_t*>(bytes);
  binaryData.assign(p, p + size);
  binarySize = size;
}

int32_t CFLLargeMessageRequest::buildLargeBody() {
  std::string xml;
  {
    XmlDoc doc;
    doc.openNew("1.0", "UTF-8", "");
    doc.addNode("Params");
    int32_t r = encodeParams(doc);
    if (!doc.ok()) return -1;  // the document refused an operation of the encode
    if (r < 0) return r;
    doc.leaveNode();
    if (!doc.saveString(xml, kParamsFirstSize, kParamsLargestSize)) return -1;
  }
  int32_t size = binarySize > 0 && static_cast<size_t>(binarySize) <= binaryData.size() ? binarySize : 0;
  std::vector<char> body;
  body.reserve(xml.size() + static_cast<size_t>(size) + 1024);
  appendText(body, "paramsLen=");
  appendNumber(body, xml.size());
  appendText(body, "&paramsData=");
  body.insert(body.end(), xml.begin(), xml.end());
  appendText(body, "&size=");
  appendNumber(body, static_cast<uint32_t>(size));
  appendText(body, "&data=");
  body.insert(body.end(), binaryData.begin(), binaryData.begin() + size);
  messageBodyLength_ = static_cast<int32_t>(body.size());
  body.push_back('\0');
  messageBody_ = std::move(body);
  return 0;
}

int32_t CFLLargeMessageRequest::encode() {
  formatUrl();
  contentTypeCode = HTTP_CONTENT_OCTET_STREAM;
  ContentLength = messageBodyLength_;
  return toStream() < 0 ? -1 : 0;
}

int32_t CFLLargeMessageRequest::decode(const char* bytes, int32_t count) { return decodeLarge(*this, bytes, count); }

// -- Responses ----------------------------------------------------------------------

int32_t CFLLargeMessageResponse::decode(const char* bytes, int32_t count) { return decodeLarge(*this, bytes, count); }

namespace {
// A length field's text: up to the next "&" (the last field runs to the end
// of the body, so a number there may have further pairs behind it).
std::string_view numberText(const char* value, const char* fieldEnd) {
  const std::string_view text(value, static_cast<size_t>(fieldEnd - value));
  return text.substr(0, text.find('&'));
}
}  // namespace

int32_t CFLLargeMessageResponse::parseLargeBody(const char* body, int32_t length) {
  if (body == nullptr) return -1;
  if (length < 0) length = 0;
  messageBody_.assign(body, body + length);
  messageBody_.push_back('\0');
  messageBodyLength_ = length + 1;
  binaryData.assign(static_cast<size_t>(length) + 1, 0);
  binarySize = 0;
  std::string xml;

  // Up to four fields. The XML text is taken by the length its paramsLen
  // announced, so entities ("&amp;") inside it do not cut it; the binary block
  // is always the whole rest.
  char* p = messageBody_.data();
  char* end = p + length;
  int64_t paramsLen = -1;
  uint32_t statedSize = 0;  // "size" as the peer wrote it; binarySize is what followed
  for (int field = 0; field < 4 && p <= end; ++field) {
    char* next = nullptr;
    char* fieldEnd = end;
    if (field < 3) {
      char* amp = static_cast<char*>(std::memchr(p, '&', static_cast<size_t>(end - p)));
      if (amp != nullptr && amp > p) {
        fieldEnd = amp;
        next = amp + 1;
      }
    }
    char* eq = static_cast<char*>(std::memchr(p, '=', static_cast<size_t>(fieldEnd - p)));
    if (eq == nullptr) {
      if (next == nullptr) break;
      p = next;
      continue;
    }
    std::string key(p, eq);
    std::vector<char> keyText(key.begin(), key.end());
    keyText.push_back('\0');
    key = trim(keyText.data());
    char* value = eq + 1;
    if (key == "paramsData" && paramsLen >= 0) {
      int64_t take = paramsLen < end - value ? paramsLen : end - value;
      xml.assign(value, static_cast<size_t>(take));
      char* after = value + take;
      next = after < end && *after == '&' ? after + 1 : nullptr;
      if (next == nullptr && after < end) next = after;  // no separator: read on from there
    } else if (key == "paramsLen") {
      // A length no body can have says the body is not what it claims to be.
      const PeerLength stated = readPeerLength(numberText(value, fieldEnd), static_cast<uint64_t>(INT32_MAX));
      if (!stated.ok()) return -1;
      paramsLen = static_cast<int64_t>(stated.value);
    } else if (key == "paramsData") {
      xml.assign(value, fieldEnd);
    } else if (key == "size") {
      const PeerLength stated = readPeerLength(numberText(value, fieldEnd), static_cast<uint64_t>(UINT32_MAX));
      if (!stated.ok()) return -1;
      statedSize = static_cast<uint32_t>(stated.value);
    } else if (key == "data") {
      // A size larger than the bytes that followed is cut to them: binarySize
      // never promises bytes the body did not bring. The copy's NUL is copied
      // too, as the binary buffer has one spare byte.
      const int64_t received = end - value;
      const int64_t take = statedSize < received ? statedSize : received;
      std::memcpy(binaryData.data(), value, static_cast<size_t>(take < received ? take : received + 1));
      binarySize = static_cast<int32_t>(take);
    }
    if (next == nullptr) break;
    p = next;
  }

  XmlDoc doc;
  doc.loadString(xml);
  doc.enterNode("Params");
  int32_t r = doc.ok() ? decodeParams(doc) : 0;
  if (!doc.ok()) return -2;  // not XML, no Params, or a missing item
  if (r < 0) return r;
  return doc.leaveNode() ? 0 : -2;
}

namespace {
// Lends the reply's body reader to a request: the Params element goes to the
// request's decodeParams.
class RequestParamsReader : public CFLLargeMessageResponse {
 public:
  explicit RequestParamsReader(CFLLargeMessageRequest& target) : target_(target) {}
  int32_t decodeParams(XmlDoc& document) override { return target_.decodeParams(document); }

 private:
  CFLLargeMessageRequest& target_;  // the caller's request, alive for the parse
};
}  // namespace

int32_t CFLLargeMessageRequest::parseLargeBody(const char* body, int32_t length) {
  RequestParamsReader reader(*this);
  return reader.parseLargeBody(body, length);
}

// -- Packed JSON ---------------------------------------------------------------------

int32_t packLargeText(std::string& text, int32_t& compressType, int32_t& beforeCompress, int32_t& beforeBase64) {
  size_t n = text.size();
  if (n <= static_cast<size_t>(CFL_PACK_THRESHOLD)) return 0;
  uLongf packedLen = compressBound(static_cast<uLong>(n));
  std::vector<Bytef> packed(packedLen);
  if (compress(packed.data(), &packedLen, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(n)) != Z_OK) {
    return -6;
  }
  text = base64Encode(packed.data(), packedLen);
  compressType = CFL_COMPRESS_ZLIB_BASE64;
  beforeCompress = static_cast<int32_t>(n);
  beforeBase64 = static_cast<int32_t>(packedLen);
  return 0;
}

int32_t unpackLargeText(Json::Value& value, const char* text, int32_t, int32_t compressType, int32_t beforeCompress,
                        int32_t, int64_t maxBytes) {
  if (text == nullptr) text = "";
  if (compressType < 1) return parsePeerJson(text, text + std::strlen(text), value, true) ? 0 : -1;
  if (compressType != CFL_COMPRESS_ZLIB_BASE64) return 0;

  // The decode buffer is sized from the text that arrived, not from a header.
  std::vector<uint8_t> packed(base64DecodedCapacity(std::strlen(text)));
  int m = base64Decode(text, packed.data());
  if (m < 0) return -5;

  // The header gives the output space, within two bounds: no real stream
  // inflates beyond the deflate ratio, and nothing inflates past our own
  // limit whatever the header says (a text that needs more gives -4).
  const int64_t limit = maxBytes > 0 && maxBytes < kMaxUnpackedBytes ? maxBytes : kMaxUnpackedBytes;
  size_t space = beforeCompress < 0 ? 1 : static_cast<size_t>(beforeCompress) + 1;
  const size_t ceiling = std::min(static_cast<size_t>(m) * kZlibMaxRatio + 64, static_cast<size_t>(limit));
  if (space > ceiling) space = ceiling;
  std::unique_ptr<Bytef[]> plain(new (std::nothrow) Bytef[space]());
  if (!plain) return -3;
  uLongf plainLen = static_cast<uLongf>(space);
  int z = uncompress(plain.get(), &plainLen, packed.data(), static_cast<uLong>(m));
  if (z == Z_MEM_ERROR) return -3;
  if (z == Z_BUF_ERROR) return -4;
  if (z != Z_OK) return -5;
  const char* begin = reinterpret_cast<const char*>(plain.get());
  return parsePeerJson(begin, begin + plainLen, value, true) ? 0 : -1;
}

}  // namespace cfl
