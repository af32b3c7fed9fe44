#pragma once
// The operation registry: makes message objects of the right class for
// received PDUs (createMessageFromPacket) and the response object that answers
// a received request (createResponseFor), through the factories that the
// message families register for their rows of the operation table.
//
// Registration: each family library turns its group of CFL_Operations.def into
// factory rows and registers them once at start-up, before any connection is
// opened:
//
//   #define ROW(opcode, name, Request, Response) CFL_FACTORY_ROW(opcode, Request, Response)
//   const cfl::CFLFactoryRow kLiveRows[] = {CFL_LIVE_OPERATIONS(ROW)};
//   cfl::registerOperationFactories(kLiveRows);
//
// A row without registered factories is served by CFLUnknownPacketRequest /
// CFLUnknownPacketResponse, which keep the head, the CFL_Asynch values and up
// to 8,192 body bytes. Registration may run on any thread; lookups are
// lock-free (one atomic read per row).
#include <cstddef>
#include <cstdint>

#include "platform/dsl/DRefObj.h"
#include "platform/protocol/framework/CFL_Message.h"

namespace cfl {

using CFLRequestFactory = dsl::DRef<CFLMessageRequest> (*)();
using CFLResponseFactory = dsl::DRef<CFLMessageResponse> (*)();

// One instance per class: a new T, held by the returned reference.
template <class T>
dsl::DRef<CFLMessageRequest> protocolPduRequestFatcory() {
  return dsl::MakeRef<T>();
}
template <class T>
dsl::DRef<CFLMessageResponse> protocolPduResponseFatcory() {
  return dsl::MakeRef<T>();
}

struct CFLFactoryRow {
  int32_t opcode;
  CFLRequestFactory request;
  CFLResponseFactory response;
};

#define CFL_FACTORY_ROW(opcode, Request, Response)                                         \
  ::cfl::CFLFactoryRow{opcode, &::cfl::protocolPduRequestFatcory<Request>,                \
                       &::cfl::protocolPduResponseFatcory<Response>},

// Installs the factories of the rows' operations. Returns the number of rows
// installed, or -1 (nothing installed) when an opcode is in no row of the
// table or a factory is missing.
int32_t registerOperationFactories(const CFLFactoryRow* rows, size_t count);
template <size_t N>
int32_t registerOperationFactories(const CFLFactoryRow (&rows)[N]) {
  return registerOperationFactories(rows, N);
}
// Forgets every registered factory (tests).
void clearOperationFactories();

// The factories of a table row; the fallback classes' for row 0 and for rows
// whose family has not registered.
CFLRequestFactory requestFactoryOfRow(int32_t row);
CFLResponseFactory responseFactoryOfRow(int32_t row);
// True when the row's family has registered its factories.
bool rowHasFactories(int32_t row);

// The fallback classes: they stand in for every operation without classes.
class CFLUnknownPacketRequest : public CFLMessageRequest {
 public:
  CFLUnknownPacketRequest();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;
};

class CFLUnknownPacketResponse : public CFLMessageResponse {
 public:
  CFLUnknownPacketResponse();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;
};

// Makes and decodes the message that begins at `data` (which holds `length`
// bytes followed by a NUL). Returns the message with *result = bytes it took;
// or null with *result = the decode result (0 or negative); or null with
// *result untouched when the bytes hold no complete head or do not begin with
// "HTTP", "GET" or "POST".
dsl::DRef<CFLMessage> createMessageFromPacket(const char* data, int32_t length, int32_t* result);

// The response object to a received request, carrying its version, unit,
// opcode, session, sequence and id, with the status and reason set. Never null.
dsl::DRef<CFLMessageResponse> createResponseFor(const CFLMessage* request, int32_t statusCode, const char* reason);

}  // namespace cfl
