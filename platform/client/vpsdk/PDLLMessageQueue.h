#pragma once
// `CPDLLMessageQueue`: the event queue of one client handle. The client
// core's callback thread posts the client events (PDLLEvents.h) here; one
// worker thread takes them in posting order and runs the handler of each
// kind: it wakes the interface function waiting for a reply's sequence, or
// calls one of the user's callbacks. It also keeps what the translation keeps
// for later reading (the login's user record here, the other answers in its
// PDLLKeptResults) and the running talks.
//
// Owner: the handle's `CPDLLVpsdk`, through a counted reference. Threads: any
// thread may post, register waiters, wait and set callbacks; handlers and
// every user callback run on the worker. Locks (all recursive): the waiter
// lock, then a waiter's event; the waiter lock, then the connection-status or
// the stream-drop slot; each other slot and the talk lock alone.
//
// Replies that come before their waiter (a facade that hands out its
// sequence only as it posts) are kept, a bounded few, and taken by the waiter
// that registers for them, so a fast reply is never lost. A wait from inside
// a user callback, or inside the client core's result delivery, would wait for
// the thread that is waiting: it answers VPSDK_RET_SEND_FAILED at once.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/vpsdk/PDLLEvents.h"
#include "platform/client/vpsdk/PDLLKept.h"
#include "platform/client/vpsdk/PDLLTvWallTask.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/dsl/DEvent.h"
#include "platform/dsl/DMessageQueue.h"
#include "platform/dsl/DMutex.h"

namespace VPSdk::pdll {

// One pending wait. Guarded by the queue's waiter lock (nSeq, bUsed, nResult).
struct PDLLWaiter {
  std::unique_ptr<dsl::DAutoEvent> pEvent = std::make_unique<dsl::DAutoEvent>();
  int32_t nSeq = 0;
  bool bUsed = false;
  int32_t nResult = -1;
};

// One running talk. Guarded by the queue's talk lock.
struct PDLLTalkRecord {
  std::string strCameraId;
  int32_t nTalkType = 0;
  int32_t nSeq = 0;
  bool bUsed = false;
};

// Marks the calling thread, for its scope, as running a user callback or the
// client core's result delivery: a wait there would wait for itself.
class UserCallbackScope {
 public:
  UserCallbackScope();
  ~UserCallbackScope();
  UserCallbackScope(const UserCallbackScope&) = delete;
  UserCallbackScope& operator=(const UserCallbackScope&) = delete;
};
// False inside a user callback and inside the client core's result delivery.
bool MayWaitHere();

class CPDLLMessageQueue : public dsl::DMessageQueueTpl<CPDLLMessageQueue>, public IPDLLEventSink {
 public:
  static constexpr int kEventLimit = 1024;
  // Up to this many records stay for reuse; above it a served one is deleted.
  static constexpr size_t kKeptWaiters = 100;
  static constexpr size_t kKeptTalks = 64;
  // Replies that came before their waiter, kept for it (oldest dropped).
  static constexpr size_t kEarlyReplies = 64;

  explicit CPDLLMessageQueue(int32_t handle);
  ~CPDLLMessageQueue() override;

  int32_t Handle() const { return m_nHandle; }

  // Waiters.
  PDLLWaiter* AcquireWaiter(int32_t seq);
  int32_t WaitForReply(int32_t timeoutMs, int32_t seq);
  int32_t WaitTimeOut(int32_t timeoutMs, int32_t seq);
  size_t WaiterCount();
  // Waiters registered and not yet served.
  size_t WaitersInUse();

  // Talks.
  int32_t AddTalk(int32_t seq, const char* cameraId, int32_t talkType);
  // The running talk of seq (a copy), or false.
  bool FindTalk(int32_t seq, PDLLTalkRecord* out);
  int32_t RemoveTalk(int32_t seq);

  // Callback slots: 0, or VPSDK_RET_INVALID_PARAM for a null callback (the
  // slot keeps what it had).
  int32_t SetAlarmCallback(VPSDKAlarmCallback callback, void* user);
  int32_t SetIssueCallback(VPSDKIssueCallback callback, void* user);
  int32_t SetTalkParamCallback(VPSDKTalkParamCallback callback, void* user);
  // No function of the interface fills this one; the client object's owner may.
  int32_t SetConnectStatusCallback(VPSDKConnectStatusCallback callback, void* user);
  int32_t SetStreamDropCallback(VPSDKStreamDropCallback callback, void* user);
  int32_t SetTalkEndCallback(VPSDKTalkEndCallback callback, void* user);

  // IPDLLEventSink: posts, and the kept login values. A reply's result is
  // queued past the limit: a flood of notices must not drop the answer a
  // caller waits for, leaving it the time-out instead.
  void Post(dsl::DMessage* event) override {
    if (event && event->GetId() == PDLLCallbackInfo::kKind) {
      (void)PostAnswer(event);
    } else {
      (void)PostMessage(event);
    }
  }
  PDLLKeptResults& Kept() override { return m_kept; }
  CPDLLTvWallTask* TvWallTask() override;
  // Binds the handle's TV-wall task (the queue holds a reference until it is
  // bound to another, or to null).
  void BindTvWallTask(dsl::DRef<CPDLLTvWallTask> task);
  void SetLoginUserId(int32_t userId) override;
  void SetLoginValue(int32_t level) override;
  void SetLoginInfo(const PDLLLoginInfo& info) override;
  int32_t GetLoginUserId();
  PDLLLoginInfo GetLoginInfo();

 protected:
  void OnDefaultMessage(dsl::DMessage*) override {}
  void OnMessage(dsl::DMessage* msg) override;

 private:
  template <class Callback>
  struct Slot {
    dsl::DMutex mutex;
    Callback callback = nullptr;
    void* user = nullptr;
  };
  template <class Callback>
  static int32_t Store(Slot<Callback>& slot, Callback callback, void* user);

  // Handlers by role (see PDLLEvents.def).
  void OnVpsdkCallBack(dsl::DMessage* msg);
  void OnWake(dsl::DMessage* msg);
  void OnAlarm(dsl::DMessage* msg);
  void OnIssue(dsl::DMessage* msg);
  void OnTalkParam(dsl::DMessage* msg);
  void OnUnset(dsl::DMessage*) {}

  // Wakes the in-use waiter of the reply's sequence; false when none (the
  // reply is then kept for a waiter still to come). Under the waiter lock.
  bool WakeLocked(const PDLLCallbackInfo& info);
  // Steps 2 to 5 of a wait on a registered record.
  int32_t WaitOn(PDLLWaiter* waiter, int32_t timeoutMs, int32_t seq);
  void ReportStatusLocked(const PDLLCallbackInfo& info);
  // A media session that ended under an open stream nobody waited on.
  void ReportDropLocked(const PDLLCallbackInfo& info);
  // Whether the notice tells that a media session ended in the client core
  // (a dropped media connection, a talk exception).
  static bool EndsASession(const PDLLCallbackInfo& info);
  // A running talk that ended under its caller: the talk-end slot is told
  // (its mutex taken alone).
  void ReportTalkEnd(const PDLLCallbackInfo& info);

  const int32_t m_nHandle;
  dsl::DMutex m_waiterLock;
  std::vector<std::unique_ptr<PDLLWaiter>> m_waiters;       // guarded by m_waiterLock
  std::deque<std::pair<int32_t, int32_t>> m_earlyReplies;   // (seq, result); guarded by m_waiterLock
  dsl::DMutex m_talkLock;
  std::vector<std::unique_ptr<PDLLTalkRecord>> m_talks;     // guarded by m_talkLock

  Slot<VPSDKAlarmCallback> m_alarm;
  Slot<VPSDKIssueCallback> m_issue;
  Slot<VPSDKTalkParamCallback> m_talkParam;
  Slot<VPSDKConnectStatusCallback> m_status;
  Slot<VPSDKStreamDropCallback> m_drop;
  Slot<VPSDKTalkEndCallback> m_talkEnd;

  PDLLKeptResults m_kept;
  dsl::DMutex m_tvWallLock;
  dsl::DRef<CPDLLTvWallTask> m_tvWallTask;  // guarded by m_tvWallLock
  dsl::DMutex m_loginLock;
  int32_t m_loginUserId = 0;  // guarded by m_loginLock
  PDLLLoginInfo m_loginInfo;  // guarded by m_loginLock
};

}  // namespace VPSdk::pdll
