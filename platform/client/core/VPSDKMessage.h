#pragma once
// The numbered message every piece of work in the client core travels as.
//
// A `VPSDKMessage` is a counted kit message (`dsl::DMessage`) that carries one
// body and a return stack. The body (`VPSDKCBMessage` and its subclasses, one
// class per message type, made by the factory of VPSDKFactory.cpp from the
// catalogue) holds the parameters, the results and a small header: type,
// kind, sequence, result. The return stack holds the modules waiting for the
// answer: Post with a sender pushes it, Reply pops the newest sender and
// sends the message back to it as a response. A notification is posted
// without a sender and never comes back.
//
// How a module plugs in: derive from `VPSDKModule` (VPSDKModule.h), and move
// work between modules only with `Post` and `Reply`. Nobody may Post or Reply
// a message another party is still handling: the return stack and the body
// header carry no lock, one holder handles a message at a time. Reference
// counts (messages, bodies, modules) are atomic; hold them through
// `dsl::DRef`, never by hand.
#include <cstdint>
#include <vector>

#include "platform/client/core/VPSDKDefs.h"
#include "platform/dsl/DMessageQueue.h"
#include "platform/dsl/DRefObj.h"

namespace VPSdk {

class VPSDKModule;

// The header of every body; subclass fields follow it. Kind is 1 after
// construction unless the catalogue gives another initial kind.
class VPSDKCBMessage : public dsl::DRefObj {
 public:
  VPSDKCBMessage() = default;
  ~VPSDKCBMessage() override = default;
  VPSDKCBMessage(const VPSDKCBMessage&) = delete;
  VPSDKCBMessage& operator=(const VPSDKCBMessage&) = delete;

  int32_t m_cmd = 0;                     // message type
  int32_t m_msgKind = VPSDK_MSG_RESPONSE;  // 0 request, 1 response, 2 notification
  int32_t m_sequence = 0;                // request number from the entity
  int32_t m_retVal = 0;                  // result code of the last Reply
};

class VPSDKMessage : public dsl::DMessage {
 public:
  // Creates the body of the type from the catalogue (see VPSDKFactory.cpp).
  // An unknown type, or a body that cannot be allocated, leaves the message
  // without body; every sender checks GetInnerMsg before filling it.
  explicit VPSDKMessage(uint32_t type);
  ~VPSDKMessage() override;

  // Queues the message at target. With clearStack the return stack is
  // emptied first; with a sender the body becomes a request and the sender is
  // pushed, without one it becomes a notification. 0 queued; -1 no target, no
  // body, refused by the target's admission filter or target not running; -2
  // target queue full. A failed post leaves the stack as after the clear.
  int32_t Post(VPSDKModule* target, VPSDKModule* sender, int32_t clearStack);
  // Sends the message back to the newest sender as a response with retVal;
  // nothing when the return stack is empty. The answer is queued even at a
  // sender whose queue holds its limit; it is lost only when the sender has
  // stopped.
  void Reply(int32_t retVal);
  // Gives this message the return stack of another, so that a copy handed to
  // several modules answers the original's senders. Only the holder of both
  // may call it.
  void CopyReturnRoute(const VPSDKMessage& from);

  VPSDKCBMessage* GetInnerMsg() const { return m_body.get(); }
  template <class T>
  T* Body() const {
    return dynamic_cast<T*>(m_body.get());
  }
  int64_t GetCreateTime() const { return m_createTime; }
  // Number of modules waiting for the answer (tests and diagnostics).
  size_t ReturnStackDepth() const { return m_returnStack.size(); }
  VPSDKModule* ReturnStackTop() const { return m_returnStack.empty() ? nullptr : m_returnStack.back().get(); }

 private:
  friend class VPSDKMessageFactory;

  std::vector<dsl::DRef<VPSDKModule>> m_returnStack;  // oldest first; one reference per entry
  dsl::DRef<VPSDKCBMessage> m_body;                   // may be empty
  int64_t m_createTime = 0;                           // ms, from VPSDKTime::NowMs
};

using VPSDKMessagePtr = dsl::DRef<VPSDKMessage>;

// Creates a message of the type and holds its first reference.
inline VPSDKMessagePtr NewMessage(uint32_t type) { return dsl::MakeRef<VPSDKMessage>(type); }

// Facts of the catalogue (VPSDKCatalogue.def) about one message type.
struct VPSDKCatalogueEntry {
  int32_t type;
  const char* name;       // the VPSDK_CMD_ constant
  const char* bodyClass;  // the body class name
  int32_t category;       // callback category; -1 internal, -2 by media type
  int32_t initialKind;
  int32_t bodyType;       // the type the new body carries
};
// The entry of a type, or null when the type has no body.
const VPSDKCatalogueEntry* FindCatalogueEntry(uint32_t type);
// Every entry, in type order.
const VPSDKCatalogueEntry* CatalogueEntries(size_t* count);

// Test seam: while set, every body allocation of the factory fails as if the
// memory were exhausted. Process-wide; tests only.
void SetBodyAllocationFailsForTest(bool fail);

}  // namespace VPSdk
