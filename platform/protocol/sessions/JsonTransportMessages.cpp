/*
 * Builds and parses the JSON bodies of the transport messages and fixes each message's opcode and
 * body layout. On the way out a JSON value becomes styled text, packed if long, and the packing
 * numbers go into the PDU for the head; on the way in the numbers from a decoded head steer the
 * unpacking. The layouts differ mainly in how the request URL is formed and how completeness is
 * checked. The web posts and the key/value stream bypass the JSON helpers and rely on the table
 * base.
 */
#include "platform/protocol/sessions/JsonTransportMessages.h"

#include <cstdio>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/sessions/SessionBodies.h"

namespace cfl {

int32_t buildJsonText(const Json::Value& json, std::string& text, HTTPCommon& pdu) {
  Json::StyledWriter writer;
  // The styled form includes indentation and line breaks, and these count toward the length that
  // decides on packing.
  std::string styled = writer.write(json);
  // Packing works on local copies, so the PDU changes only after success and its head never
  // announces a packing that failed.
  int32_t type = pdu.compressType;
  int32_t beforeCompress = pdu.beforeCompressLength;
  int32_t beforeBase64 = pdu.beforeBase64Length;
  if (packLargeText(styled, type, beforeCompress, beforeBase64) != 0) {
    text = std::move(styled);
    return -6;
  }
  text = std::move(styled);
  pdu.compressType = type;
  pdu.beforeCompressLength = beforeCompress;
  pdu.beforeBase64Length = beforeBase64;
  return 0;
}

// The head must already be decoded into pdu, since its three numbers say how the body was packed.
int32_t parseJsonText(Json::Value& json, const HTTPCommon& pdu, const char* body, int32_t length) {
  return unpackLargeText(json, body, length, pdu.compressType, pdu.beforeCompressLength, pdu.beforeBase64Length);
}

namespace {

// The JSON channels: a body under 8,192 bytes must be whole (-1); a larger
// one passes with the bytes held and is handed to parseBody whole by the
// receiver.
constexpr CFLBodyLayout jsonBody(CFLUrlStyle url) {
  // Starts from the raw layout and changes a local copy, so the channels below differ only in URL
  // style.
  CFLBodyLayout s = rawBody();
  s.url = url;
  s.contentType = HTTP_CONTENT_JSON;
  return withCheck(s, CFLCompleteness::ShortBodyMalformed);
}
const CFLBodyLayout kJsonRequestBody = jsonBody(CFLUrlStyle::Standard);
const CFLBodyLayout kJsonResponseBody = jsonBody(CFLUrlStyle::None);
const CFLBodyLayout kDmsJsonRequestBody = jsonBody(CFLUrlStyle::None);

constexpr const char* kCascadeJsonPath = "/admin/cascade_generalJson.action";
// The path is fixed in the layout here, unlike kWebJsonBody, whose URL is composed at each encode.
const CFLBodyLayout kCascadeJsonBody = withCheck(webPostBody(kCascadeJsonPath), CFLCompleteness::ShortBodyMalformed);
const CFLBodyLayout kCascadeJsonReplyBody = withCheck(rawBody(), CFLCompleteness::ShortBodyMalformed);

// A web post to the message's own path: the URL is written by the class.
constexpr CFLBodyLayout ownPathBody() {
  CFLBodyLayout s = rawBody();
  s.url = CFLUrlStyle::None;
  s.contentType = 0;
  s.contentTypeText = kWebFormContentType;
  return withCheck(s, CFLCompleteness::WholeBody);
}
const CFLBodyLayout kWebJsonBody = ownPathBody();
const CFLBodyLayout kWebJsonReplyBody = withCheck(rawBody(), CFLCompleteness::WholeBody);
}  // namespace

CFLGeneralJsonTransportRequest::CFLGeneralJsonTransportRequest() : CFLGeneralJsonTransportRequest(2215) {}
// Taking the opcode as a parameter lets the binary variant, 2228, reuse the layout and body
// handling of 2215.
CFLGeneralJsonTransportRequest::CFLGeneralJsonTransportRequest(int32_t opcode)
    : CFLJsonRequest(opcode, kJsonRequestBody) {}
CFLGeneralJsonTransportResponse::CFLGeneralJsonTransportResponse() : CFLGeneralJsonTransportResponse(2215) {}
CFLGeneralJsonTransportResponse::CFLGeneralJsonTransportResponse(int32_t opcode)
    : CFLJsonResponse(opcode, kJsonResponseBody) {}
// The body is still built from json alone; buildBody does not read the attachments list.
CFLGeneralJsonWithBinaryRequest::CFLGeneralJsonWithBinaryRequest() : CFLGeneralJsonTransportRequest(2228) {}
CFLGeneralJsonWithBinaryResponse::CFLGeneralJsonWithBinaryResponse() : CFLGeneralJsonTransportResponse(2228) {}
CFLDMSGeneralJsonRequest::CFLDMSGeneralJsonRequest() : CFLJsonRequest(2261, kDmsJsonRequestBody) {}
CFLDMSGeneralJsonResponse::CFLDMSGeneralJsonResponse() : CFLJsonResponse(2261, kJsonResponseBody) {}

CFLWebGeneralJsonTransportRequest::CFLWebGeneralJsonTransportRequest() : CFLTableRequest(2266, kCascadeJsonBody) {}
// The reply writes the content-type text a sender set, none otherwise.
CFLWebGeneralJsonTransportResponse::CFLWebGeneralJsonTransportResponse()
    : CFLTableResponse(2266, kCascadeJsonReplyBody) {}

CFLWebJsonRequest::CFLWebJsonRequest() : CFLTableRequest(2265, kWebJsonBody) {}

int32_t CFLWebJsonRequest::encode() {
  boundedPrint(URL, sizeof URL, "http://%s%s", host, webPath);
  return CFLTableRequest::encode();
}

CFLWebJsonResponse::CFLWebJsonResponse() : CFLTableResponse(2265, kWebJsonReplyBody) {}

// Here the content travels as a plain text field of the table, so no JSON is parsed and no packing
// numbers are set.
CFL_TABLE_FIELDS(CFLTransportJsonStreamRequest, CFL_TRANSPORT_JSON_STREAM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLTransportJsonStreamRequest, CFLTableRequest, 2125,
                      keyValueBody(kCFLTransportJsonStreamRequestFields))
CFL_TABLE_FIELDS(CFLTransportJsonStreamResponse, CFL_TRANSPORT_JSON_STREAM_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLTransportJsonStreamResponse, CFLTableResponse, 2125,
                      keyValueBody(kCFLTransportJsonStreamResponseFields))

}  // namespace cfl
