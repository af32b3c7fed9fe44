/*
 * Posts notices to the callback module and sends what a request family has built. SendOutgoing
 * picks one session call from the form that is filled in, testing unanswered, JSON, raw text,
 * request with body and plain request in that order. Without an entity the sequence is 0 and no
 * notice is posted.
 */
#include "platform/client/cms/CMSContext.h"

#include <utility>

#include "platform/client/cms/CMSOutgoing.h"
#include "platform/client/cms/CMSSession.h"

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKMessage.h"

namespace VPSdk {

uint32_t CMSContext::NextSequence() const { return entity ? entity->NextSequence() : 0; }

MsgCallbackModule* CMSContext::Callback() const { return entity ? entity->GetMsgCallbackModule() : nullptr; }

int32_t CMSContext::PostNotice(VPSDKMessage* msg, bool withSequence) const {
  if (msg == nullptr || msg->GetInnerMsg() == nullptr || entity == nullptr) return -1;
  msg->GetInnerMsg()->m_cmd = static_cast<int32_t>(msg->GetId());
  if (withSequence) msg->GetInnerMsg()->m_sequence = static_cast<int32_t>(NextSequence());
  return msg->Post(Callback(), nullptr, 0) == 0 ? 0 : -1;
}

int32_t SendOutgoing(const CMSContext& context, VPSDKMessage* msg, CMSOutgoing& out, bool withAddress) {
  CMSSession& session = context.session;
  if (out.unanswered) {
    if (!out.request) return VPSDK_RET_NO_REQUEST;
    const int32_t rc = session.SendUnanswered(out.request);
    if (rc == 0) msg->Reply(0);
    return rc;
  }
  // Drawn after the unanswered branch, so a request that waits for no reply uses up no sequence
  // number.
  const uint32_t seq = context.NextSequence();
  if (out.json) return session.SendJsonAndWait(std::move(out.body), msg, seq, withAddress);
  if (out.raw != nullptr) return session.SendRawAndWait(out.raw, out.body, msg, seq, withAddress);
  // Tested before the plain request, which would otherwise go out without its built body.
  if (out.request && !out.body.empty()) return session.SendBodyAndWait(out.request, out.body, msg, seq);
  if (out.request) return session.SendAndWait(out.request, msg, seq, withAddress);
  return VPSDK_RET_NO_REQUEST;
}

}  // namespace VPSdk
