/*
 * Turns the core's asynchronous open and close of a live stream into calls that block until an
 * answer or a time-out. Open and Close each post a request, register its sequence with AddPending
 * and sleep in AwaitReply; OnReply matches a message to that sequence, stores the result and wakes
 * the sleeper. One result field and one event serve both requests, so two requests on one stream
 * must not overlap. Media blocks take a separate path through OnData to the callback that Open
 * installs and ClearCallback removes.
 */
#include "platform/client/vpsdk/RealStream/CRealStream.h"

#include <algorithm>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKReal.h"
#include "platform/client/core/bodies/BodyBases.h"
#include "platform/client/vpsdk/PDLLMessageQueue.h"
#include "platform/client/vpsdk/PDLLTranslate.h"

namespace VPSdk {

namespace {

// The core's right flag means "skip the check"; this interface's means "do
// check". The client-side channel check stays on whatever the caller asks.
constexpr int32_t kRealKeepChannelCheck = 0;
constexpr const char* kNoTrackText = "";

}  // namespace

CRealStream::CRealStream(int32_t handle, IVPSDKReal* real, SequenceSource nextSequence)
    : m_nHandle(handle), m_pReal(real), m_nextSequence(std::move(nextSequence)) {
  m_pReal->SetCallback(&CRealStream::OnReply, this);
}

// The close comes before the callback is removed because it still needs OnReply to hear its
// answer. A stream that is not open skips the wait.
CRealStream::~CRealStream() {
  (void)Close(kDestroyCloseMs);
  m_pReal->RemoveCallback(&CRealStream::OnReply, this);
}

int32_t CRealStream::StreamSequence() {
  dsl::DAutoLock<dsl::DMutex> lock(m_callbackLock);
  return m_nStreamSeq;
}

bool CRealStream::IsOpen() { return m_nOpenCount > 0; }

void CRealStream::AddPending(int32_t seq) {
  dsl::DAutoLock<dsl::DMutex> reply(m_replyLock);
  // Wipes a signal left by an earlier request. OnReply signals under the same reply lock, so this
  // request's signal cannot be lost here.
  m_resultEvent.Reset();
  auto early = std::find_if(m_earlyReplies.begin(), m_earlyReplies.end(), [&](const auto& r) { return r.first == seq; });
  dsl::DAutoLock<dsl::DMutex> callback(m_callbackLock);
  // The answer is already here, so the sequence is not made pending; AwaitReply finds it absent
  // and counts it as answered.
  if (early != m_earlyReplies.end()) {
    m_nResult = early->second;
    m_earlyReplies.erase(early);
    m_resultEvent.Set();
    return;
  }
  m_nResult = -1;
  dsl::DAutoLock<dsl::DMutex> pending(m_pendingLock);
  m_pending.push_back(seq);
}

bool CRealStream::RemovePending(int32_t seq) {
  dsl::DAutoLock<dsl::DMutex> lock(m_pendingLock);
  auto it = std::find(m_pending.begin(), m_pending.end(), seq);
  if (it == m_pending.end()) return false;
  m_pending.erase(it);
  return true;
}

int32_t CRealStream::AwaitReply(int32_t seq, int32_t timeoutMs) {
  // Any negative time-out waits without limit.
  bool signalled = m_resultEvent.Wait(timeoutMs < 0 ? -1 : timeoutMs) == 1;
  dsl::DAutoLock<dsl::DMutex> reply(m_replyLock);
  // A reply may have signalled between the time-out and the lock; left set, that signal would end
  // the next wait early.
  m_resultEvent.Reset();
  // A reply that came just after the time ran out has taken its sequence.
  if (!RemovePending(seq)) signalled = true;
  if (!signalled) return VPSDK_RET_TIMEOUT;
  dsl::DAutoLock<dsl::DMutex> callback(m_callbackLock);
  // Negative results become 1011; zero and positive codes pass through unchanged.
  return m_nResult < 0 ? VPSDK_RET_SEND_FAILED : m_nResult;
}

// OnData holds this lock while it runs the caller's function, so clearing from another thread
// waits for a block in progress.
void CRealStream::ClearCallback() {
  dsl::DAutoLock<dsl::DMutex> lock(m_callbackLock);
  m_dataCallback = nullptr;
  m_pUser = nullptr;
  m_nStreamSeq = -1;
}

int32_t CRealStream::Open(const VPSDKRealInfo& info, VPSDKMediaDataCallback callback, void* user, int32_t timeoutMs,
                          int32_t* outSeq) {
  {
    // Installed before the post, since blocks may arrive on the media thread before the open's
    // reply is handled.
    dsl::DAutoLock<dsl::DMutex> lock(m_callbackLock);
    m_dataCallback = callback;
    m_pUser = user;
  }
  char channel[sizeof info.channelId];
  BoundedCopy(channel, info.channelId);
  const int32_t seq = m_pReal->OpenVideo(channel, info.streamType, info.mediaType, info.transType,
                                         &CRealStream::OnData, this, kRealKeepChannelCheck, kNoTrackText);
  if (seq < 0) {
    ClearCallback();
    return VPSDK_RET_SEND_FAILED;
  }
  AddPending(seq);
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_callbackLock);
    m_nStreamSeq = seq;
  }
  if (outSeq) *outSeq = seq;
  const int32_t result = AwaitReply(seq, timeoutMs);
  if (result == 0) {
    m_nOpenCount = 1;
    return 0;
  }
  // Undo: the platform may have opened it after all.
  (void)m_pReal->CloseVideo(seq);
  ClearCallback();
  return result;
}

int32_t CRealStream::Close(int32_t timeoutMs) {
  if (m_nOpenCount < 1) return VPSDK_RET_SEND_FAILED;
  const int32_t seq = m_nextSequence();
  AddPending(seq);
  if (m_pReal->CloseVideoWithSequence(StreamSequence(), seq) < 0) {
    // Nothing was posted, so no reply will take this sequence out again.
    RemovePending(seq);
    return VPSDK_RET_SEND_FAILED;
  }
  const int32_t result = AwaitReply(seq, timeoutMs);
  // The callback and open count stay untouched on failure, so blocks keep flowing and Close can be
  // called again.
  if (result != 0) return result;
  --m_nOpenCount;
  ClearCallback();
  return 0;
}

int32_t CRealStream::OnReply(int32_t, VPSDKCBMessage* body, void* user) {
  auto* self = static_cast<CRealStream*>(user);
  if (self == nullptr || body == nullptr) return -1;
  pdll::UserCallbackScope scope;
  int32_t seq = body->m_sequence;
  int32_t result = body->m_retVal;
  if (body->m_cmd == VPSDK_CMD_VIDEO_RTSP_DISCONNECT) {
    // The media session of that sequence dropped while its open waited.
    const auto* notice = dynamic_cast<const SessionNotfiyMsg*>(body);
    if (notice == nullptr) return -1;
    // The wait is registered under the session's sequence, so that replaces the notice's own. Once
    // the open has been answered, nothing is pending under it and the notice is ignored below.
    seq = notice->m_session;
    result = pdll::kRtspDisconnectResult;
  }
  dsl::DAutoLock<dsl::DMutex> reply(self->m_replyLock);
  // Removing the sequence decides who owns the reply: if AwaitReply timed out and removed it
  // first, this reply no longer touches the result.
  if (!self->RemovePending(seq)) {
    const bool ours = body->m_cmd == VPSDK_CMD_OPEN_VIDEO || body->m_cmd == VPSDK_CMD_CLOSE_VIDEO;
    if (ours) {
      // With 16 replies kept, the oldest makes way for the new one.
      if (self->m_earlyReplies.size() >= kEarlyReplies) self->m_earlyReplies.pop_front();
      self->m_earlyReplies.emplace_back(seq, result);
    }
    return -1;
  }
  dsl::DAutoLock<dsl::DMutex> callback(self->m_callbackLock);
  self->m_nResult = result;
  self->m_resultEvent.Set();
  return 0;
}

int CRealStream::OnData(int32_t sessionId, int32_t mediaType, const char* cameraId, int32_t param,
                        const uint8_t* data, int32_t length, void* user) {
  auto* self = static_cast<CRealStream*>(user);
  if (self == nullptr) return -1;
  // Held during the caller's function, so a slow one delays StreamSequence and the end of a close.
  dsl::DAutoLock<dsl::DMutex> lock(self->m_callbackLock);
  if (self->m_dataCallback) {
    pdll::UserCallbackScope scope;
    self->m_dataCallback(self->m_nHandle, sessionId, mediaType, cameraId, param,
                         reinterpret_cast<char*>(const_cast<uint8_t*>(data)), length, self->m_pUser);
  }
  return 0;
}

}  // namespace VPSdk
