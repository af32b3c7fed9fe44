#pragma once
// `CRealStream`: one open live stream of a client handle. It posts the open
// and close requests through the Real interface of the client core, waits for
// their replies on an event of its own (its reply callback is registered on
// the interface), and hands every media block the core delivers to the
// caller's data callback.
//
// Owner: the handle's real-stream list (CPDLLVpsdk) once open; the opening
// function before that. The Real interface belongs to the SDK entity, which
// outlives every stream (the client closes its streams before it releases
// the entity). Threads: open and close run on the caller's thread; the reply
// callback on the client core's callback thread; the data trampoline on a
// media receiver thread. Lock order: reply lock, callback lock, the event's
// own mutex. Once a close (or a failed open) has cleared the data callback
// under the callback lock, no further block reaches the caller.
//
// A reply can overtake its waiter: the interface hands out the open's
// sequence only as it posts, so a reply for a sequence not yet pending is
// kept (a bounded few) and taken when the sequence becomes pending. Closes
// take their sequence first and register before they post.
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/dsl/DEvent.h"
#include "platform/dsl/DMutex.h"

namespace VPSdk {

class IVPSDKReal;
class VPSDKCBMessage;

class CRealStream {
 public:
  // Closing a stream on destruction waits this long for the platform.
  static constexpr int32_t kDestroyCloseMs = 10000;
  // Replies kept for a sequence not yet pending.
  static constexpr size_t kEarlyReplies = 16;
  using SequenceSource = std::function<int32_t()>;

  // real: not owned, outlives the stream. nextSequence: a fresh request
  // sequence of the entity.
  CRealStream(int32_t handle, IVPSDKReal* real, SequenceSource nextSequence);
  ~CRealStream();
  CRealStream(const CRealStream&) = delete;
  CRealStream& operator=(const CRealStream&) = delete;

  // 0 with the stream sequence in *outSeq (written once posted), or 1010,
  // 1011, or the platform's positive code (the open is then undone).
  int32_t Open(const VPSDKRealInfo& info, VPSDKMediaDataCallback callback, void* user, int32_t timeoutMs,
               int32_t* outSeq);
  // 0, or 1010, 1011, or the platform's positive code (the stream stays open).
  int32_t Close(int32_t timeoutMs);

  int32_t StreamSequence();
  bool IsOpen();

 private:
  static int32_t OnReply(int32_t reserved, VPSDKCBMessage* body, void* user);
  static int OnData(int32_t sessionId, int32_t mediaType, const char* cameraId, int32_t param, const uint8_t* data,
                    int32_t length, void* user);

  // Makes seq pending (taking a reply that came first) and clears the result.
  void AddPending(int32_t seq);
  bool RemovePending(int32_t seq);
  // Waits for the reply of seq: 1010, 1011, or the reply's result.
  int32_t AwaitReply(int32_t seq, int32_t timeoutMs);
  void ClearCallback();

  dsl::DMutex m_pendingLock;
  std::vector<int32_t> m_pending;                         // guarded by m_pendingLock
  const int32_t m_nHandle;
  IVPSDKReal* const m_pReal;                               // the entity's; never null
  const SequenceSource m_nextSequence;
  int32_t m_nOpenCount = 0;                                // caller's thread only
  int32_t m_nStreamSeq = -1;                               // guarded by m_callbackLock
  dsl::DAutoEvent m_resultEvent;
  VPSDKMediaDataCallback m_dataCallback = nullptr;         // guarded by m_callbackLock
  dsl::DMutex m_callbackLock;
  void* m_pUser = nullptr;                                 // guarded by m_callbackLock
  int32_t m_nResult = -1;                                  // guarded by m_callbackLock
  dsl::DMutex m_replyLock;
  std::deque<std::pair<int32_t, int32_t>> m_earlyReplies;  // (seq, result); guarded by m_replyLock
};

}  // namespace VPSdk
