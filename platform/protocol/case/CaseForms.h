#pragma once
// Request and reply bases that the interrogation and site families share
// beyond the table bases: forms whose URL ends in "?" (sent with GET or
// POST, the form travelling as the body either way), table requests sent
// with GET, and the large-message replies whose Params element nobody reads.
//
// The classes are their field lists like every table class; a message is used
// by one thread at a time.
#include <cstdint>

#include "platform/protocol/framework/CFL_LargeMessage.h"
#include "platform/protocol/framework/CFL_Table.h"

namespace cfl {

// The layout of a form whose URL the class writes itself (with its "?").
constexpr CFLBodyLayout queryUrl(CFLBodyLayout layout) {
  layout.url = CFLUrlStyle::None;
  return layout;
}
// The completeness checks by their names (withCheck: CFL_Table.h).
constexpr CFLCompleteness kStrict = CFLCompleteness::WholeBody;
constexpr CFLCompleteness kSmallBody = CFLCompleteness::ShortBodyMalformed;
constexpr CFLCompleteness kLargeBody = CFLCompleteness::ShortBody;

// A table request sent to "http://<host>:<port>/<operation>?"; the layout
// must leave the URL to the class (queryUrl).
class CFLQueryUrlRequest : public CFLTableRequest {
 public:
  int32_t encode() override;

 protected:
  CFLQueryUrlRequest(int32_t opcode, const CFLBodyLayout& layout, int32_t httpMethod)
      : CFLTableRequest(opcode, layout, httpMethod) {}
};
class CFLGetQueryRequest : public CFLQueryUrlRequest {
 protected:
  CFLGetQueryRequest(int32_t opcode, const CFLBodyLayout& layout) : CFLQueryUrlRequest(opcode, layout, HTTP_GET) {}
};
class CFLPostQueryRequest : public CFLQueryUrlRequest {
 protected:
  CFLPostQueryRequest(int32_t opcode, const CFLBodyLayout& layout) : CFLQueryUrlRequest(opcode, layout, HTTP_POST) {}
};
// A table request sent with GET to the usual URL.
class CFLGetRequest : public CFLTableRequest {
 protected:
  CFLGetRequest(int32_t opcode, const CFLBodyLayout& layout) : CFLTableRequest(opcode, layout, HTTP_GET) {}
};

// Clears a credential held outside the field tables so that the optimiser
// keeps the stores although the memory dies right after.
void wipeBytes(void* bytes, size_t count);

}  // namespace cfl

// A large-message reply that only carries its body:
//   CFL_LARGE_REPLY_CLASS(CFLCUGetSingleCaseInfoResponse)
// and in the unit CFL_LARGE_REPLY_CONSTRUCTOR(CFLCUGetSingleCaseInfoResponse, 2083).
#define CFL_LARGE_REPLY_CLASS(Name)                   \
  class Name : public ::cfl::CFLLargeMessageResponse { \
   public:                                            \
    Name();                                           \
  };
#define CFL_LARGE_REPLY_CONSTRUCTOR(Name, opcode) \
  Name::Name() { CFLMessage::operation = opcode; }
