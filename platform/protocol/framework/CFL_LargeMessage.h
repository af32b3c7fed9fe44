#pragma once
// Large messages and packed JSON bodies: the two body formats that carry more
// than the 8,192-byte PDU body buffer.
//
// A large message's body is a key/value text wrapping an XML parameter
// document (root "Params") and an optional binary block:
//   paramsLen=<xml length>&paramsData=<xml>&size=<binary size>&data=<bytes>
// CFLLargeMessageRequest builds it (buildLargeBody) from the subclass's
// encodeParams; CFLLargeMessageResponse reads a received one (parseLargeBody)
// and hands the Params element to the subclass's decodeParams. The client
// modules send the built body with the session's send-with-body operation and
// read a response's body from what the stream reassembly collected.
//
// Packed JSON: a JSON text longer than CFL_PACK_THRESHOLD is compressed with
// zlib and Base64-encoded, announced by three headers of the PDU.
//
// A message belongs to the module thread that builds or reads it.
#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/protocol/framework/CFL_Message.h"
#include "platform/protocol/framework/XmlDoc.h"

namespace cfl {

constexpr int32_t CFL_PACK_THRESHOLD = 32768;

class CFLLargeMessageRequest : public CFLMessageRequest {
 public:
  // Builds the body from encodeParams and the binary block: 0; the negative
  // result of encodeParams; -1 when the document cannot be built. A failure
  // keeps the previous body.
  int32_t buildLargeBody();
  const char* getLargeBody() const { return messageBody_.empty() ? nullptr : messageBody_.data(); }
  int32_t getLargeBodyLength() const { return messageBodyLength_; }

  // URL, Content-Type 5, Content-Length = the built body's length; the body
  // itself travels in the PDU buffer or behind the head (the sender's choice).
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  // The subclass's elements; the document's current node is Params. An
  // operation the document refuses fails the build (-1) whatever is returned.
  virtual int32_t encodeParams(XmlDoc& document) { return 0; }
  virtual int32_t decodeParams(XmlDoc& document) { return 0; }
  // Reads a whole received body into the request through decodeParams, for
  // the requests the platform pushes: results as
  // CFLLargeMessageResponse::parseLargeBody.
  int32_t parseLargeBody(const char* body, int32_t length);

  void setBinaryData(const void* bytes, int32_t size);
  int32_t binarySize = 0;
  std::vector<uint8_t> binaryData;  // binarySize bytes

 protected:
  CFLLargeMessageRequest() { operation = 0; }

 private:
  std::vector<char> messageBody_;
  int32_t messageBodyLength_ = 0;
};

class CFLLargeMessageResponse : public CFLMessageResponse {
 public:
  // Reads a whole received body: 0; -1 for a null body; the negative result
  // of decodeParams; -2 when the XML cannot be read, Params is missing or an
  // item the subclass reads is missing.
  int32_t parseLargeBody(const char* body, int32_t length);
  const char* getLargeBody() const { return messageBody_.empty() ? nullptr : messageBody_.data(); }
  int32_t getLargeBodyLength() const { return messageBodyLength_; }

  int32_t encode() override { return toStream() < 0 ? -1 : 0; }
  int32_t decode(const char* bytes, int32_t count) override;

  virtual int32_t encodeParams(XmlDoc& document) { return 0; }
  virtual int32_t decodeParams(XmlDoc& document) { return 0; }

  int32_t binarySize = 0;
  std::vector<uint8_t> binaryData;  // binarySize + 1 bytes after a parse

 protected:
  CFLLargeMessageResponse() { operation = 0; }

 private:
  std::vector<char> messageBody_;
  int32_t messageBodyLength_ = 0;  // the copy's length with its final NUL
};

// Packs a JSON text longer than CFL_PACK_THRESHOLD in place (zlib, then
// Base64) and sets the three header values: 0 (also when the text stays as it
// is, outputs untouched); -6 when compression fails (text unchanged).
int32_t packLargeText(std::string& text, int32_t& compressType, int32_t& beforeCompress, int32_t& beforeBase64);

// The most a packed text may inflate to, whatever its header announces: the
// largest body a session accepts.
constexpr int64_t kMaxUnpackedBytes = 8 * 1024 * 1024;

// Restores a received JSON text and parses it into value: 0 (also for a
// compress type of 2 or more, then nothing is parsed); -1 when the JSON does
// not parse (not JSON, nested too deep: parsePeerJson); -3, -4, -5 when
// decompression fails (no memory, output space too small, corrupt data).
// Inflation stops at maxBytes (at most kMaxUnpackedBytes) whatever the header
// announces: a text that inflates further gives -4, and no more than that is
// allocated.
int32_t unpackLargeText(Json::Value& value, const char* text, int32_t textLength, int32_t compressType,
                        int32_t beforeCompress, int32_t beforeBase64, int64_t maxBytes = kMaxUnpackedBytes);

}  // namespace cfl
