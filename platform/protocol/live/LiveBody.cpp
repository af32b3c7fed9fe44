/*
 * Runs live messages through the framework's body codec and narrows its outcome to the live result
 * codes. Encoding ends in 0 or -1. Decoding tries the full layout first, then sorts a failure into
 * "wait for more" or "bad", and gives a refusing response a second chance by its head alone. The
 * form walk stands apart from that path and keeps no state between calls.
 */
#include "platform/protocol/live/LiveBody.h"

#include <cstring>
#include <string>

#include "platform/protocol/framework/HTTP/String.h"

namespace cfl {

const CFLBodyLayout kRawReplyBody = rawBody();
const CFLBodyLayout kRawRequestBody = rawBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM);
const CFLBodyLayout kEmptyReplyOptional = emptyXmlBody();
const CFLBodyLayout kEmptyReplyRequired = emptyXmlBody(CFL_BODY_USELESS_REQUIRED);
const CFLBodyLayout kEmptyReplyWaiting = emptyXmlBody(CFL_BODY_USELESS_REQUIRED | CFL_BODY_WAIT_SHORT);

int32_t encodeLiveBody(CFLMessage& message, const CFLBodyLayout& layout) {
  if (layout.family == CFLBodyFamily::Form && (layout.options & CFL_BODY_REFUSE_CUT) == 0) {
    // Live forms never cut a pair: checked while written.
    CFLBodyLayout checked = layout;
    // The layout is shared constant data, so the option is set on a local copy that lives just for
    // this call.
    checked.options |= CFL_BODY_REFUSE_CUT;
    return encodeBody(message, checked) < 0 ? kLiveEncodeRefused : kLiveEncodeOk;
  }
  return encodeBody(message, layout) < 0 ? kLiveEncodeRefused : kLiveEncodeOk;
}

int32_t decodeFailure(const CFLMessage& message, const char* bytes, int32_t count) {
  if (bytes == nullptr || count <= 0) return kLiveDecodeIncomplete;
  std::string_view data(bytes, static_cast<size_t>(count));
  if (data.find("\r\n\r\n") == std::string_view::npos) return kLiveDecodeIncomplete;
  const HTTPCommon& pdu = message.pdu();
  // With a declared length of 500 and 200 bytes of body here, the receiver should wait. A declared
  // length of CFL_MAX_BODY_LEN or more is not waited for and counts as malformed.
  if (pdu.ContentLength > 0 && pdu.ContentLength < CFL_MAX_BODY_LEN && pdu.getBodyLength() < pdu.ContentLength) {
    return kLiveDecodeIncomplete;
  }
  return kLiveDecodeMalformed;
}

int32_t decodeLiveBody(CFLMessage& message, const CFLBodyLayout& layout, const char* bytes, int32_t count) {
  int32_t r = decodeBody(message, layout, bytes, count);
  if (r > 0) return r;
  const int32_t failure = decodeFailure(message, bytes, count);
  // A refusal (status outside 200..299) carries no reply document of its
  // class: the receiver answers the request by the status alone, so a whole
  // refusal is taken by its head and body length whatever its body holds.
  // Dropping it would leave the request unanswered.
  auto* response = dynamic_cast<HTTPResponse*>(&message.pdu());
  // A refusal whose body is still short has failed as incomplete, so it does not enter here and is
  // waited for first.
  if (failure == kLiveDecodeMalformed && response != nullptr &&
      (response->statusCode < 200 || response->statusCode > 299)) {
    const int32_t head = message.pdu().fromStream(bytes, count);
    if (head > 0) return head;
  }
  return failure;
}

void walkFormPieces(std::string_view text, bool trimValue,
                    const std::function<void(std::string_view key, std::string_view value)>& visit) {
  std::string piece;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t amp = text.find('&', pos);
    // "a=1&&b=2" visits "a" with "1", then takes the rest as one piece and visits "&b" with "2".
    bool last = amp == std::string_view::npos || amp == pos;
    size_t end = last ? text.size() : amp;
    piece.assign(text.data() + pos, end - pos);
    pos = last ? text.size() : amp + 1;
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    // Ends the key as a C string inside the scratch copy, so that trim stops before the value.
    piece[eq] = '\0';
    const char* key = trim(piece.data());
    char* valueStart = piece.data() + eq + 1;
    std::string_view value(valueStart, piece.size() - eq - 1);
    if (trimValue) value = trim(valueStart);
    visit(key, value);
  }
}

}  // namespace cfl
