#pragma once
// JSON transports: JSON documents carried to the central-management and
// device-management servers (packed with zlib and Base64 above 32,768 bytes,
// announced by the three packing headers), a JSON channel with binary
// attachments, a key/value text stream, and web posts of a caller's body.
//
// Sending: assign `json`, call buildBody(), put getBody()/getBodyLength() into
// the PDU (pdu().setBody() under 8,192 bytes, else setLargeBody() for the
// session to send behind the head), encode. Receiving: the registry decodes
// the head; the receiver calls parseBody() with the whole body (the collected
// large body for 8,192 bytes or more). Fields are public; a message is used
// by one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/protocol/framework/CFL_LargeMessage.h"
#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// Writes `json` styled into `text` and packs it when it is long, setting the
// PDU's three packing numbers: 0, or -6 when deflating fails (the styled text
// is kept, the numbers unchanged).
int32_t buildJsonText(const Json::Value& json, std::string& text, HTTPCommon& pdu);
// Unpacks a received body with the PDU's packing numbers and parses it into
// `json`: 0, -1 (not JSON), -3, -4, -5 (inflating failed). Inflation is
// bounded by the text received, whatever the headers announce.
int32_t parseJsonText(Json::Value& json, const HTTPCommon& pdu, const char* body, int32_t length);

// A message carrying a JSON value on a table base (CFLTableRequest or
// CFLTableResponse): the body is the built text, set by the sender.
template <class Base>
class CFLJsonMessage : public Base {
 public:
  int32_t buildBody() { return buildJsonText(json, text_, this->pdu()); }
  // The built text (these hide the PDU's own body accessors, which stay
  // reachable through pdu()).
  const char* getBody() const { return text_.c_str(); }
  int32_t getBodyLength() const { return static_cast<int32_t>(text_.size()); }
  int32_t parseBody(const char* body, int32_t length) { return parseJsonText(json, this->pdu(), body, length); }

  Json::Value json;  // the payload: assigned before buildBody, read after parseBody

 protected:
  CFLJsonMessage(int32_t opcode, const CFLBodyLayout& layout) : Base(opcode, layout) {}

 private:
  std::string text_;
};
using CFLJsonRequest = CFLJsonMessage<CFLTableRequest>;
using CFLJsonResponse = CFLJsonMessage<CFLTableResponse>;

class CFLGeneralJsonTransportRequest : public CFLJsonRequest {
 public:
  CFLGeneralJsonTransportRequest();

 protected:
  explicit CFLGeneralJsonTransportRequest(int32_t opcode);
};

class CFLGeneralJsonTransportResponse : public CFLJsonResponse {
 public:
  CFLGeneralJsonTransportResponse();

 protected:
  explicit CFLGeneralJsonTransportResponse(int32_t opcode);
};

// One binary attachment of the JSON channel with attachments. No peer of
// this client fills the list; it travels like the plain JSON channel.
struct CFLJsonAttachment {
  std::string name;
  std::vector<uint8_t> bytes;  // owned
};

class CFLGeneralJsonWithBinaryRequest : public CFLGeneralJsonTransportRequest {
 public:
  CFLGeneralJsonWithBinaryRequest();
  std::vector<CFLJsonAttachment> attachments;
};

class CFLGeneralJsonWithBinaryResponse : public CFLGeneralJsonTransportResponse {
 public:
  CFLGeneralJsonWithBinaryResponse();
  std::vector<CFLJsonAttachment> attachments;
};

// Toward a device-management server: no request target ("POST  HTTP/1.1");
// the server finds the operation in the CFL_Asynch line.
class CFLDMSGeneralJsonRequest : public CFLJsonRequest {
 public:
  CFLDMSGeneralJsonRequest();
};

class CFLDMSGeneralJsonResponse : public CFLJsonResponse {
 public:
  CFLDMSGeneralJsonResponse();
};

// Web posts of the caller's body (pdu().setBody()).
class CFLWebGeneralJsonTransportRequest : public CFLTableRequest {
 public:
  CFLWebGeneralJsonTransportRequest();
};

class CFLWebGeneralJsonTransportResponse : public CFLTableResponse {
 public:
  CFLWebGeneralJsonTransportResponse();
};

// A web post to the message's own path.
class CFLWebJsonRequest : public CFLTableRequest {
 public:
  CFLWebJsonRequest();
  // "http://<host><webPath>": -1 for a path holding CR or LF.
  int32_t encode() override;

  char webPath[1024] = {};
};

class CFLWebJsonResponse : public CFLTableResponse {
 public:
  CFLWebJsonResponse();
};

#define CFL_TRANSPORT_JSON_STREAM_FIELDS(F, B, C)   \
  F(C, uint32_t, clientId, 0, "clientId", 0)        \
  F(C, int32_t, channelId, 0, "channelId", 0)       \
  F(C, CFLText<64>, deviceId, {}, "deviceId", 0)    \
  F(C, CFLText<64>, cameraId, {}, "cameraId", 0)    \
  F(C, CFLText<6144>, content, {}, "content", 0)
CFL_TABLE_CLASS(CFLTransportJsonStreamRequest, CFLTableRequest, CFL_TRANSPORT_JSON_STREAM_FIELDS)

#define CFL_TRANSPORT_JSON_STREAM_REPLY_FIELDS(F, B, C) F(C, CFLText<6144>, content, {}, "content", 0)
CFL_TABLE_CLASS(CFLTransportJsonStreamResponse, CFLTableResponse, CFL_TRANSPORT_JSON_STREAM_REPLY_FIELDS)

}  // namespace cfl
