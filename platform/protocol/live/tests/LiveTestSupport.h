#pragma once
// Helpers of the live-message tests: encode a message and read its body back,
// build received PDUs by hand.
#include <string>

#include "platform/protocol/framework/CFL_Message.h"

namespace live_test {

// The body the message put into its PDU after encode().
inline std::string bodyOf(cfl::CFLMessage& m) {
  const cfl::HTTPCommon& pdu = m.pdu();
  return std::string(reinterpret_cast<const char*>(pdu.getBody()), static_cast<size_t>(pdu.getBodyLength()));
}

// The bytes encode() left for sending.
inline std::string streamOf(cfl::CFLMessage& m) {
  return std::string(m.pdu().getStream(), static_cast<size_t>(m.pdu().getStreamLength()));
}

// A received PDU: `startLine` ("POST http://h:1/x HTTP/1.1" or "HTTP/1.1 200 OK"),
// the CFL_Asynch line naming `operation`, and the body. A negative
// contentLength announces the body's own length.
inline std::string pduText(const std::string& startLine, const std::string& operation, const std::string& body,
                           long contentLength = -1) {
  long length = contentLength < 0 ? static_cast<long>(body.size()) : contentLength;
  return startLine + "\r\nContent-Length: " + std::to_string(length) +
         "\r\nCFL_Asynch:operation=" + operation + "&session=3&sequence=9&unit=OP_CLIENT&id=4\r\n\r\n" + body;
}

inline std::string requestText(const std::string& operation, const std::string& body, long contentLength = -1) {
  return pduText("POST http://127.0.0.1:9000/" + operation + " HTTP/1.1", operation, body, contentLength);
}

inline std::string replyText(const std::string& operation, const std::string& body, long contentLength = -1) {
  return pduText("HTTP/1.1 200 OK", operation, body, contentLength);
}

// An XML reply body: the declaration and <body> around the given elements.
inline std::string xmlBody(const std::string& elements) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>" + elements + "</body>\n";
}

// Runs decode on a copy of the text (kept NUL-terminated).
inline int32_t decodeText(cfl::CFLMessage& m, const std::string& text) {
  return m.decode(text.c_str(), static_cast<int32_t>(text.size()));
}

}  // namespace live_test
