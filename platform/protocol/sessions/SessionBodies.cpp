/*
 * Moves hand-built bodies between a pugixml document or an option command and a message's body
 * buffer, keeping the committed length and Content-Length equal.
 */
#include "platform/protocol/sessions/SessionBodies.h"

#include <vector>

#include "platform/protocol/framework/PugiText.h"

namespace cfl {

int32_t printDocumentIntoBody(CFLMessage& message, const pugi::xml_document& document) {
  HTTPCommon& pdu = message.pdu();
  const int32_t len = printPugiDocument(document, reinterpret_cast<char*>(pdu.getBody()), CFL_MAX_BODY_LEN);
  if (len < 0) return -1;
  pdu.commitBody(len);
  pdu.ContentLength = len;
  return 0;
}

int32_t writeOptionBody(CFLMessage& message, const OptionCommand& command) {
  HTTPCommon& pdu = message.pdu();
  int32_t length = 0;
  if (!command.command.empty()) {
    // Written apart first: a document cut at the buffer would reach the peer
    // broken.
    std::vector<char> scratch(static_cast<size_t>(CFL_MAX_BODY_LEN) + 1);
    command.toXml(scratch.data(), static_cast<int>(scratch.size()), &length);
    // A length equal to the limit is refused too, so the longest accepted text is CFL_MAX_BODY_LEN
    // - 1 bytes.
    if (length >= CFL_MAX_BODY_LEN) return -1;
    if (pdu.setBody(scratch.data(), length) != 0) return -1;
  } else {
    // Without this, the body of an earlier encode would stay committed beside a Content-Length of
    // 0.
    pdu.commitBody(0);
  }
  pdu.ContentLength = length;
  return 0;
}

void readOptionBody(CFLMessage& message, OptionCommand& command) {
  command.fromXml(reinterpret_cast<const char*>(message.pdu().getBody()));
}

}  // namespace cfl
