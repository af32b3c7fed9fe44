#pragma once
// Test support: the wire texts the family tests write and read by hand (a
// request and an XML reply with the usual asynch header) and the body an
// encoded message carries. Header-only (uses GoogleTest's checks).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/dsl/DRefObj.h"
#include "platform/protocol/framework/CFL_Message.h"

namespace cfl::testing {

// The body of an encoded message, as text.
inline std::string bodyOf(CFLMessage& m) {
  const HTTPCommon& p = m.pdu();
  return std::string(reinterpret_cast<const char*>(p.getBody()), static_cast<size_t>(p.ContentLength));
}

// The body a default object of T encodes (the encode must succeed).
template <class T>
std::string freshBody() {
  T m;
  EXPECT_EQ(m.encode(), 0) << typeid(T).name();
  return bodyOf(m);
}

// A request of the operation carrying the body.
inline std::string request(const char* operation, const std::string& body) {
  return std::string("POST http://h:1/") + operation + " HTTP/1.1\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nCFL_Asynch:operation=" + operation +
         "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// A request (or a 200 reply) whose head announces `announced` body bytes,
// whatever the body holds: for the short- and long-body checks.
inline std::string shortPdu(bool isRequest, const char* operation, const std::string& body, size_t announced) {
  const std::string start = isRequest ? std::string("POST http://h:1/") + operation + " HTTP/1.1" : "HTTP/1.1 200 OK";
  return start + "\r\nContent-Length: " + std::to_string(announced) + "\r\nCFL_Asynch:operation=" + operation +
         "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// A 200 reply of the operation whose XML body holds the elements.
inline std::string xmlReply(const char* operation, const std::string& elements) {
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<body>" + elements + "</body>\n";
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nCFL_Asynch:operation=" +
         operation + "&session=1&sequence=9&unit=OP_CLIENT&id=2\r\n\r\n" + body;
}

// Decodes the whole text into the message.
inline int32_t decodeText(CFLMessage& m, const std::string& bytes) {
  return m.decode(bytes.c_str(), static_cast<int32_t>(bytes.size()));
}

// One class's completeness check: a PDU announcing 100 body bytes and holding
// 50 gives `expect` (-1: the class takes it as whole and fails, -2: it waits).
struct CompletenessCase {
  const char* what;
  std::function<CFLMessage*()> make;
  const char* operation;
  int32_t expect;
};

inline void expectCompletenessChecks(const std::vector<CompletenessCase>& cases) {
  for (const CompletenessCase& c : cases) {
    dsl::DRef<CFLMessage> m(c.make());
    const bool isRequest = m->getMessageType() == CFL_MESSAGE_REQUEST;
    EXPECT_EQ(decodeText(*m, shortPdu(isRequest, c.operation, std::string(50, 'x'), 100)), c.expect) << c.what;
  }
}

}  // namespace cfl::testing
