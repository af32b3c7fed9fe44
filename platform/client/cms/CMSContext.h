#pragma once
// `CMSContext`: what every part of the central-management client works with.
// The module (`CMSClientMdl`) is one queue and one worker; its parts (the
// login driver, the tree loader, the server lists, the push translators, the
// request families) each handle their share of its messages on that worker
// and reach the queue, the entity and the session through this small record.
//
// Ownership: the module owns the context and every part; the parts keep a
// reference to the context and never outlive the module. The entity outlives
// the module (it creates and releases it). The helpers may be called from any
// thread; what they post is handled on the receivers' workers.
#include <cstdint>

#include "platform/client/cms/CMSForward.h"
#include "platform/client/core/VPSDKMessage.h"

namespace VPSdk {

class MsgCallbackModule;

struct CMSContext {
  CMSClientMdl& module;      // the owner: its queue and its waiting table
  VPSDKEntityImpl* entity;   // not owned; null only for a module made without one
  CMSSession& session;       // the module's connection to the server

  // The entity's next request sequence (0 without an entity).
  uint32_t NextSequence() const;
  // The callback module, or null.
  MsgCallbackModule* Callback() const;
  // Posts a notice (no sender) to the callback module, typed by the message's
  // own type and, when asked, with a fresh sequence. 0, or -1 when nothing was
  // posted.
  int32_t PostNotice(VPSDKMessage* msg, bool withSequence) const;
  // Makes a message of the type, lets fill write its body and posts it as a
  // notice as above. -1 when the body could not be made.
  template <class Body, class Fill>
  int32_t PostNoticeOf(uint32_t type, bool withSequence, Fill&& fill) const {
    VPSDKMessagePtr notice = NewMessage(type);
    Body* body = notice->Body<Body>();
    if (body == nullptr) return -1;
    fill(*body);
    return PostNotice(notice.get(), withSequence);
  }
};

// The base of the module's parts: the context they work with, and no copies.
class CMSPart {
 public:
  // context: the module's, which outlives the part.
  explicit CMSPart(const CMSContext& context) : m_context(context) {}
  CMSPart(const CMSPart&) = delete;
  CMSPart& operator=(const CMSPart&) = delete;

 protected:
  ~CMSPart() = default;

  const CMSContext& m_context;
};

}  // namespace VPSdk
