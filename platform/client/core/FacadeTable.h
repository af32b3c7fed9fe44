#pragma once
// The machinery of the table-driven facades (talk, playback, PTZ, alarm).
//
// Each facade lists its operations once, in a .def table beside it: slot,
// name, message type, body class, route and whether the CMS module must be
// logged in. An operation's method then only names its row, the arguments
// that must not be null and which argument fills which body field:
//
//   return Post<PtzOp::PtzDirection>({channel}, Set(&PtzDirectionMsg::m_direct, command), ...);
//
// Post runs the steps every facade operation shares: required arguments
// (else -1), the login test (else -1), the message of the row's type (-1
// without body), the fields, a fresh sequence, the post to the row's route
// with the callback module as sender. Nothing is posted and the sequence
// does not move on any -1.
//
// Threads: any; the facade keeps no state of its own.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "platform/client/core/VPSDKDefs.h"
#include "platform/client/core/VPSDKFuncBase.h"
#include "platform/client/core/VPSDKMessage.h"

namespace VPSdk {

// Where an operation posts its message. ServerMgr covers the device,
// every-device and alarm-server routes: the server manager picks the
// device-management or alarm module.
enum class FacadeRoute : uint8_t { Central, Transit, ServerMgr };

// One row of an operation table.
struct FacadeOp {
  int32_t slot;
  const char* name;
  int32_t type;
  FacadeRoute route;
  bool loginTest;
};

// ---- Field setters: argument -> body field --------------------------------

// Texts into fixed-width fields: bounded copy, null leaves the field empty.
template <int N>
void AssignField(char (&field)[N], const char* value) {
  BoundedCopy(field, value);
}
inline void AssignField(std::string& field, const char* value) { field = value ? value : ""; }
// Numbers keep what the field's width holds (a byte field the low eight bits).
template <class Field, class Value>
  requires std::is_arithmetic_v<Field> && std::is_arithmetic_v<Value>
void AssignField(Field& field, Value value) {
  field = static_cast<Field>(value);
}
template <class Field>
  requires std::is_pointer_v<Field>
void AssignField(Field& field, Field value) {
  field = value;
}

// A filler that writes value into member of the body.
template <class Holder, class Field, class Value>
auto Set(Field Holder::*member, Value value) {
  return [member, value](auto& body) { AssignField(static_cast<Holder&>(body).*member, value); };
}

// ---- The facade base --------------------------------------------------------

class VPSDKTableFacade : public VPSDKFuncBaseImp {
 public:
  using VPSDKFuncBaseImp::VPSDKFuncBaseImp;

 protected:
  // The module a route posts to (the entity's modules).
  virtual VPSDKModule* RouteTarget(FacadeRoute route) const;

  // The shared steps of an operation of row Op (Op::kOp, Op::Body).
  template <class Op, class... Fills>
  int32_t Post(std::initializer_list<const void*> required, Fills&&... fills) {
    return PostTo<Op>(Op::kOp.route, required, std::forward<Fills>(fills)...);
  }
  // As Post, to a route the operation decides at run time.
  template <class Op, class... Fills>
  int32_t PostTo(FacadeRoute route, std::initializer_list<const void*> required, Fills&&... fills) {
    for (const void* p : required) {
      if (p == nullptr) return -1;
    }
    if (Op::kOp.loginTest && !LoggedIn()) return -1;
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(Op::kOp.type));
    auto* body = msg->Body<typename Op::Body>();
    if (body == nullptr) return -1;
    (fills(*body), ...);
    return Send(msg.get(), RouteTarget(route));
  }
  // Posts msg with the caller's sequence instead of a fresh one; 0.
  int32_t SendWithSequence(VPSDKMessage* msg, FacadeRoute route, int32_t sequence);
  // The status of a transit session, set before its message is posted.
  void SetSessionStatus(int32_t mediaType, int32_t sessionId, int32_t status);
};

}  // namespace VPSdk

// Declares the rows of a facade table as types in namespace Ns:
//   struct Name { using Body = BodyClass; static constexpr FacadeOp kOp{...}; };
// A facade lists its rows (slot order) as kOperations for tests and diagnostics.
#define VPSDK_FACADE_OP_TYPE(slot, Name, type, BodyClass, route, login)                     \
  struct Name {                                                                              \
    using Body = BodyClass;                                                                  \
    static constexpr ::VPSdk::FacadeOp kOp{slot, #Name, type, ::VPSdk::FacadeRoute::route, login}; \
  };
