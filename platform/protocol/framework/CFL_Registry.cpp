/*
 * Maps rows of the operation table to factories and uses them to build messages from received
 * bytes and replies to received requests. Registration fills one slot per row;
 * createMessageFromPacket finds the row by the operation name in the head, createResponseFor by
 * the request's opcode. Both then go through the same row lookups, which fall back to the
 * unknown-packet classes, so a null factory is never called. The slots are the only shared state,
 * and each pointer in them is atomic.
 */
#include "platform/protocol/framework/CFL_Registry.h"

#include <atomic>
#include <cstring>

#include "platform/protocol/framework/HTTP/String.h"

namespace cfl {

namespace {

constexpr size_t kClassifyLen = 1024;  // head and name copies of the classifier

struct FactorySlot {
  std::atomic<CFLRequestFactory> request{nullptr};
  std::atomic<CFLResponseFactory> response{nullptr};
};

// Indexed by table row, not by opcode. Row 0 keeps null factories, since the opcode search never
// returns it.
FactorySlot g_slots[kOperationCount];

}  // namespace

int32_t registerOperationFactories(const CFLFactoryRow* rows, size_t count) {
  if (rows == nullptr) return -1;
  // Every row is checked before the first store, so a bad row late in the list leaves the slots as
  // they were.
  for (size_t i = 0; i < count; ++i) {
    if (findOperationRowByOpcode(rows[i].opcode) < 0 || rows[i].request == nullptr ||
        rows[i].response == nullptr) return -1;
  }
  for (size_t i = 0; i < count; ++i) {
    // An opcode listed twice ends with its last row's factories. The release stores pair with the
    // acquire loads of the lookups.
    FactorySlot& slot = g_slots[findOperationRowByOpcode(rows[i].opcode)];
    slot.request.store(rows[i].request, std::memory_order_release);
    slot.response.store(rows[i].response, std::memory_order_release);
  }
  return static_cast<int32_t>(count);
}

void clearOperationFactories() {
  for (FactorySlot& slot : g_slots) {
    slot.request.store(nullptr, std::memory_order_release);
    slot.response.store(nullptr, std::memory_order_release);
  }
}

CFLRequestFactory requestFactoryOfRow(int32_t row) {
  // A failed search gives -1, which must be stopped here before it is used as an index.
  if (row > 0 && row < kOperationCount) {
    if (auto f = g_slots[row].request.load(std::memory_order_acquire)) return f;
  }
  return &protocolPduRequestFatcory<CFLUnknownPacketRequest>;
}

CFLResponseFactory responseFactoryOfRow(int32_t row) {
  if (row > 0 && row < kOperationCount) {
    if (auto f = g_slots[row].response.load(std::memory_order_acquire)) return f;
  }
  return &protocolPduResponseFatcory<CFLUnknownPacketResponse>;
}

bool rowHasFactories(int32_t row) {
  return row > 0 && row < kOperationCount && g_slots[row].request.load(std::memory_order_acquire) != nullptr;
}

// -- Fallback classes ---------------------------------------------------------

namespace {
// The fallback decode: the PDU as it is, waiting (-2) for a short body under
// 8,192 bytes; a longer body is collected by the stream buffer.
int32_t decodeAsIs(HTTPCommon& pdu, const char* bytes, int32_t count) {
  int32_t r = pdu.fromStream(bytes, count);
  if (r < 0) return -1;
  // With a Content-Length of 100 and 40 body bytes here, this gives -2 and the caller tries again
  // with more input. A long body passes with only its first part held.
  if (pdu.ContentLength < CFL_MAX_BODY_LEN && pdu.getBodyLength() < pdu.ContentLength) return -2;
  return r;
}
}  // namespace

CFLUnknownPacketRequest::CFLUnknownPacketRequest() {
  operation = 0;
  method = HTTP_POST;
}

int32_t CFLUnknownPacketRequest::encode() {
  formatUrl();
  return toStream() < 0 ? -1 : 0;
}

int32_t CFLUnknownPacketRequest::decode(const char* bytes, int32_t count) {
  return decodeAsIs(*this, bytes, count);
}

CFLUnknownPacketResponse::CFLUnknownPacketResponse() { operation = 0; }

int32_t CFLUnknownPacketResponse::encode() { return toStream() < 0 ? -1 : 0; }

int32_t CFLUnknownPacketResponse::decode(const char* bytes, int32_t count) {
  return decodeAsIs(*this, bytes, count);
}

// -- Creation -------------------------------------------------------------

dsl::DRef<CFLMessage> createMessageFromPacket(const char* data, int32_t length, int32_t* result) {
  if (data == nullptr || length <= 0) return nullptr;
  const void* end = memmem(data, static_cast<size_t>(length), "\r\n\r\n", 4);
  if (end == nullptr || end == data) return nullptr;
  char head[kClassifyLen];
  // Only the choice of class works on this bounded copy; an operation name beyond it is not found
  // and the fallback class is used.
  boundedCopy(head, sizeof head, data, static_cast<size_t>(static_cast<const char*>(end) - data) + 4);
  trim(head);

  bool response;
  if (std::strncmp(head, "HTTP", 4) == 0) {
    response = true;
  } else if (std::strncmp(head, "GET", 3) == 0 || std::strncmp(head, "POST", 4) == 0) {
    response = false;
  } else {
    return nullptr;
  }

  int32_t row = -1;
  if (const char* op = std::strstr(head, "operation=")) {
    op += 10;
    const char* amp = std::strchr(op, '&');
    // The name must end at an ampersand. Without one the row stays -1, and the message is still
    // decoded, by the fallback class.
    if (amp != nullptr && static_cast<size_t>(amp - op) < kClassifyLen) {
      char name[kClassifyLen];
      boundedCopy(name, sizeof name, op, static_cast<size_t>(amp - op));
      row = findOperationRowByName(name);
    }
  }

  dsl::DRef<CFLMessage> message;
  if (response) {
    message = responseFactoryOfRow(row)();
  } else {
    message = requestFactoryOfRow(row)();
  }
  // Decoding reads the caller's bytes, not the cut copy. The result is stored even on failure, so
  // the caller can tell a failed decode from a head that never got this far.
  int32_t r = message->decode(data, length);
  if (result) *result = r;
  if (r > 0) return message;
  return nullptr;
}

dsl::DRef<CFLMessageResponse> createResponseFor(const CFLMessage* request, int32_t statusCode, const char* reason) {
  int32_t row = request ? findOperationRowByOpcode(request->operation) : -1;
  dsl::DRef<CFLMessageResponse> response = responseFactoryOfRow(row)();
  if (request != nullptr) {
    boundedCopy(response->version, sizeof response->version, request->version);
    response->unit = request->unit;
    // Replaces the opcode the constructor set. A fallback reply starts with 0 and would otherwise
    // lose the operation it answers.
    response->operation = request->operation;
    response->session = request->session;
    response->sequence = request->sequence;
    response->id = request->id;
  }
  response->statusCode = statusCode;
  response->setReason(reason ? reason : "");
  return response;
}

}  // namespace cfl
