/*
 * Hands replies taken from the queue to the thread waiting on their sequence number, and turns
 * certain notices nobody waited for into user callbacks. A caller either registers with
 * AcquireWaiter and later calls WaitTimeOut, or calls WaitForReply, which may register after the
 * reply has come and then relies on what WakeLocked kept. Both paths end in WaitOn, which blocks
 * on the record's event and then gives the record back. Waiters with early replies, talks, login
 * values, callback slots and the TV-wall task are shared between threads, so each group has a lock
 * of its own.
 */
#include "platform/client/vpsdk/PDLLMessageQueue.h"

#include <algorithm>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/vpsdk/PDLLTranslate.h"
#include "platform/dsl/DLog.h"

namespace VPSdk::pdll {

namespace {

// Counted per thread, so a handler on the worker blocks waits there only, and other threads may
// still wait. A count rather than a flag keeps nested scopes right: 1, 2, then back to 1 still
// refuses a wait until the outer scope ends.
thread_local int t_userCallbackDepth = 0;

// Login types whose success, when nobody waited, reports the connection up;
// and the notice of the central-management connection closing.
constexpr int32_t kCmdLoginPlain = 5;
constexpr int32_t kCmdLoginEncrypted = 6;
constexpr int32_t kCmdCmsClose = 11;
constexpr int kStatusUp = 1;
constexpr int kStatusDown = 2;

}  // namespace

UserCallbackScope::UserCallbackScope() { ++t_userCallbackDepth; }
UserCallbackScope::~UserCallbackScope() { --t_userCallbackDepth; }
bool MayWaitHere() { return t_userCallbackDepth == 0; }

CPDLLMessageQueue::CPDLLMessageQueue(int32_t handle) : DMessageQueueTpl(kEventLimit, 1), m_nHandle(handle) {
  SetName("pdllQueue");
// The role column of a table row picks the member function by name, so a new role needs an On...
// handler of that name or this does not compile.
#define PDLL_REGISTER_ROW(kind, Class, Base, role, ...) RegisterHandler(kind, &CPDLLMessageQueue::On##role);
  PDLL_EVENT_TABLE(PDLL_REGISTER_ROW)
#undef PDLL_REGISTER_ROW
  RegisterHandler(kKindCallbackInfo, &CPDLLMessageQueue::OnVpsdkCallBack);
}

// Stopped here because the base destructor runs only after the locks, waiters and slots that the
// handlers use have been destroyed.
CPDLLMessageQueue::~CPDLLMessageQueue() { Stop(); }

void CPDLLMessageQueue::OnMessage(dsl::DMessage* msg) {
  // Every handler may call a user callback: waits from here must not block.
  UserCallbackScope scope;
  DMessageQueueTpl::OnMessage(msg);
}

// ---- Waiters ----------------------------------------------------------------

PDLLWaiter* CPDLLMessageQueue::AcquireWaiter(int32_t seq) {
  dsl::DAutoLock<dsl::DMutex> lock(m_waiterLock);
  auto it = std::find_if(m_waiters.begin(), m_waiters.end(), [](const auto& w) { return !w->bUsed; });
  PDLLWaiter* waiter = nullptr;
  if (it != m_waiters.end()) {
    waiter = it->get();
  } else {
    // Records are held by pointer, so the address returned to the caller stays good when the
    // vector grows.
    m_waiters.push_back(std::make_unique<PDLLWaiter>());
    waiter = m_waiters.back().get();
  }
  waiter->nSeq = seq;
  waiter->bUsed = true;
  waiter->nResult = -1;
  // A reused record may still be signalled: a reply can set the event after its wait timed out but
  // before WaitOn took the lock. Without the reset the next wait would end at once.
  waiter->pEvent->Reset();
  // A reply that overtook its waiter.
  auto early = std::find_if(m_earlyReplies.begin(), m_earlyReplies.end(), [&](const auto& r) { return r.first == seq; });
  if (early != m_earlyReplies.end()) {
    // For example, if (57, 0) was kept before anyone registered for 57, the waiter starts out
    // signalled with result 0, and its wait returns without blocking.
    waiter->nResult = early->second;
    m_earlyReplies.erase(early);
    waiter->pEvent->Set();
  }
  return waiter;
}

int32_t CPDLLMessageQueue::WaitOn(PDLLWaiter* waiter, int32_t timeoutMs, int32_t seq) {
  // Waits with the waiter lock free, since the worker needs that lock to store the result and set
  // the event. Any negative time-out is passed on as -1.
  const bool signalled = waiter->pEvent->Wait(timeoutMs < 0 ? -1 : timeoutMs) == 1;
  dsl::DAutoLock<dsl::DMutex> lock(m_waiterLock);
  int32_t result = VPSDK_RET_TIMEOUT;
  // A negative result is reported as a failed send, while zero and positive codes pass through
  // unchanged.
  if (signalled) result = waiter->nResult < 0 ? VPSDK_RET_SEND_FAILED : waiter->nResult;
  if (m_waiters.size() <= kKeptWaiters) {
    waiter->bUsed = false;
  } else {
    // With 100 records or fewer the record is only marked free; from 101 on it is deleted. The
    // result is read before this point because the erase frees the waiter.
    std::erase_if(m_waiters, [&](const auto& w) { return w->nSeq == seq; });
  }
  return result;
}

int32_t CPDLLMessageQueue::WaitForReply(int32_t timeoutMs, int32_t seq) {
  // Checked before registering, so a refused wait leaves no record in use behind.
  if (!MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  return WaitOn(AcquireWaiter(seq), timeoutMs, seq);
}

int32_t CPDLLMessageQueue::WaitTimeOut(int32_t timeoutMs, int32_t seq) {
  PDLLWaiter* waiter = nullptr;
  {
    // The lock covers the lookup only and is released before the wait, as the worker must take it
    // to wake this caller.
    dsl::DAutoLock<dsl::DMutex> lock(m_waiterLock);
    auto it = std::find_if(m_waiters.begin(), m_waiters.end(), [&](const auto& w) { return w->nSeq == seq; });
    if (it == m_waiters.end()) {
      DSL_LOG_INFO(" not find event seq[%d] ", seq);
      return 0;
    }
    if (!(*it)->bUsed) {
      DSL_LOG_INFO(" event has been dealed by callback seq[%d] ", seq);
      return 0;
    }
    waiter = it->get();
  }
  // Tested after the lookup, so even inside a callback a sequence that is unknown or already
  // served answers 0; only a pending one is refused.
  if (!MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  return WaitOn(waiter, timeoutMs, seq);
}

size_t CPDLLMessageQueue::WaiterCount() {
  dsl::DAutoLock<dsl::DMutex> lock(m_waiterLock);
  // Counts free records kept for reuse as well as those in use.
  return m_waiters.size();
}

size_t CPDLLMessageQueue::WaitersInUse() {
  dsl::DAutoLock<dsl::DMutex> lock(m_waiterLock);
  return static_cast<size_t>(std::count_if(m_waiters.begin(), m_waiters.end(), [](const auto& w) { return w->bUsed; }));
}

bool CPDLLMessageQueue::WakeLocked(const PDLLCallbackInfo& info) {
  auto it = std::find_if(m_waiters.begin(), m_waiters.end(), [&](const auto& w) { return w->nSeq == info.m_nSeq; });
  if (it != m_waiters.end() && (*it)->bUsed) {
    (*it)->nResult = info.m_nResult;
    (*it)->pEvent->Set();
    // The record stays in use here; WaitOn releases it once the waiting thread has read the
    // result.
    return true;
  }
  // No waiter yet (or its wait ended): keep the reply for one still to come.
  // A reply whose wait ended is never asked for again and ages out.
  if (m_earlyReplies.size() >= kEarlyReplies) m_earlyReplies.pop_front();
  m_earlyReplies.emplace_back(info.m_nSeq, info.m_nResult);
  // False lets OnVpsdkCallBack go on to its reports; OnWake ignores it.
  return false;
}

// ---- Handlers ---------------------------------------------------------------

void CPDLLMessageQueue::ReportStatusLocked(const PDLLCallbackInfo& info) {
  // 0 means nothing to report. Command 5 or 6 with result 0 gives 1, command 11 with result 0
  // gives 2, and a failed login gives no callback.
  int status = 0;
  if ((info.m_nCmd == kCmdLoginPlain || info.m_nCmd == kCmdLoginEncrypted) && info.m_nResult == 0) status = kStatusUp;
  if (info.m_nCmd == kCmdCmsClose && info.m_nResult == 0) status = kStatusDown;
  if (status == 0) return;
  dsl::DAutoLock<dsl::DMutex> slot(m_status.mutex);
  if (m_status.callback) m_status.callback(m_nHandle, status, m_status.user);
}

bool CPDLLMessageQueue::EndsASession(const PDLLCallbackInfo& info) {
  // A disconnect counts only with this one result, a talk exception with any.
  return (info.m_nCmd == VPSDK_CMD_VIDEO_RTSP_DISCONNECT && info.m_nResult == kRtspDisconnectResult) ||
         info.m_nCmd == VPSDK_CMD_TALK_EXPECTION;
}

void CPDLLMessageQueue::ReportDropLocked(const PDLLCallbackInfo& info) {
  // A talk exception also ends a session but is filtered out here, so one without a running talk
  // calls neither the drop nor the talk-end callback.
  if (info.m_nCmd != VPSDK_CMD_VIDEO_RTSP_DISCONNECT || info.m_nResult != kRtspDisconnectResult) return;
  dsl::DAutoLock<dsl::DMutex> slot(m_drop.mutex);
  if (m_drop.callback) m_drop.callback(m_nHandle, info.m_nSeq, m_drop.user);
}

void CPDLLMessageQueue::ReportTalkEnd(const PDLLCallbackInfo& info) {
  dsl::DAutoLock<dsl::DMutex> slot(m_talkEnd.mutex);
  if (m_talkEnd.callback) m_talkEnd.callback(m_nHandle, info.m_nSeq, m_talkEnd.user);
}

void CPDLLMessageQueue::OnVpsdkCallBack(dsl::DMessage* msg) {
  auto* info = dynamic_cast<PDLLCallbackInfo*>(msg);
  if (info == nullptr) {
    DSL_LOG_ERR("CPDLLMessageQueue::OnVpsdkCallBack(...) pMsg == NULL");
    return;
  }
  DSL_LOG_DEBUG("CPDLLMessageQueue::OnVpsdkCallBack(...) pInfo->m_nCmd[%d] pInfo->m_nSeq[%d]", info->m_nCmd,
                info->m_nSeq);
  // A session that ended under a talk the caller started and has not
  // stopped (a stop of its own ends it without a notice) is that talk's end,
  // not a stream's. Asked before the waiter lock: the talk lock is taken alone.
  const bool talkEnded = EndsASession(*info) && FindTalk(info->m_nSeq, nullptr);
  {
    dsl::DAutoLock<dsl::DMutex> lock(m_waiterLock);
    // A woken waiter consumes the reply: no status, drop or talk-end callback follows.
    if (WakeLocked(*info)) return;
    // User callbacks called from here run with the waiter lock held, so other threads cannot
    // register or finish a wait until they return.
    ReportStatusLocked(*info);
    if (!talkEnded) ReportDropLocked(*info);
  }
  // Called after the waiter lock is released, because the talk-end slot's mutex is taken alone.
  if (talkEnded) ReportTalkEnd(*info);
  DSL_LOG_DEBUG("CPDLLMessageQueue::OnVpsdkCallBack(...) Return without SetEvent. m_nCmd[%d] pEvent[%p] m_nSeq[%d]",
                info->m_nCmd, static_cast<const void*>(nullptr), info->m_nSeq);
}

void CPDLLMessageQueue::OnWake(dsl::DMessage* msg) {
  auto* info = dynamic_cast<PDLLCallbackInfo*>(msg);
  if (info == nullptr) return;
  dsl::DAutoLock<dsl::DMutex> lock(m_waiterLock);
  WakeLocked(*info);
}

void CPDLLMessageQueue::OnAlarm(dsl::DMessage* msg) {
  auto* e = dynamic_cast<PDLLReportAlarmInfo*>(msg);
  if (e == nullptr) return;
  dsl::DAutoLock<dsl::DMutex> lock(m_alarm.mutex);
  if (m_alarm.callback == nullptr) return;
  // An empty buffer is passed as null with length 0. Otherwise the pointer leads into the event's
  // own bytes, so it lasts no longer than the event.
  auto bytes = [](const std::vector<char>& b) { return b.empty() ? nullptr : static_cast<const void*>(b.data()); };
  m_alarm.callback(m_nHandle, e->m_szFurther, e->m_nAfterTime, e->m_szSourceId, e->m_szFirstName, e->m_szSecondName,
                   e->m_szShortText, e->m_szDescription, e->m_nFirst, e->m_nSecond, e->m_nAfterShortText, e->m_llTime,
                   bytes(e->m_buffer1), static_cast<int>(e->m_buffer1.size()), bytes(e->m_buffer2),
                   static_cast<int>(e->m_buffer2.size()), m_alarm.user);
}

void CPDLLMessageQueue::OnIssue(dsl::DMessage* msg) {
  auto* e = dynamic_cast<PDLLIssueInfo*>(msg);
  if (e == nullptr) return;
  dsl::DAutoLock<dsl::DMutex> lock(m_issue.mutex);
  if (m_issue.callback) m_issue.callback(m_nHandle, &e->m_info, m_issue.user);
}

void CPDLLMessageQueue::OnTalkParam(dsl::DMessage* msg) {
  auto* e = dynamic_cast<PDLLTalkParam*>(msg);
  if (e == nullptr) return;
  dsl::DAutoLock<dsl::DMutex> lock(m_talkParam.mutex);
  if (m_talkParam.callback) {
    m_talkParam.callback(m_nHandle, e->m_nTalkType, e->m_nAudioType, e->m_nAudioBits, e->m_nSampleRate,
                         e->m_nTransMode, m_talkParam.user);
  }
}

// ---- Slots ------------------------------------------------------------------

template <class Callback>
int32_t CPDLLMessageQueue::Store(Slot<Callback>& slot, Callback callback, void* user) {
  // As null is refused, a callback once set can be replaced but not cleared.
  if (callback == nullptr) return VPSDK_RET_INVALID_PARAM;
  // Handlers hold this mutex for the whole user call, so they cannot pair a new callback with the
  // old user pointer, and a setter on another thread waits until a running call returns.
  dsl::DAutoLock<dsl::DMutex> lock(slot.mutex);
  slot.callback = callback;
  slot.user = user;
  return 0;
}

int32_t CPDLLMessageQueue::SetAlarmCallback(VPSDKAlarmCallback callback, void* user) {
  return Store(m_alarm, callback, user);
}
int32_t CPDLLMessageQueue::SetIssueCallback(VPSDKIssueCallback callback, void* user) {
  return Store(m_issue, callback, user);
}
int32_t CPDLLMessageQueue::SetTalkParamCallback(VPSDKTalkParamCallback callback, void* user) {
  return Store(m_talkParam, callback, user);
}
int32_t CPDLLMessageQueue::SetConnectStatusCallback(VPSDKConnectStatusCallback callback, void* user) {
  return Store(m_status, callback, user);
}
int32_t CPDLLMessageQueue::SetStreamDropCallback(VPSDKStreamDropCallback callback, void* user) {
  return Store(m_drop, callback, user);
}
int32_t CPDLLMessageQueue::SetTalkEndCallback(VPSDKTalkEndCallback callback, void* user) {
  return Store(m_talkEnd, callback, user);
}

// ---- Talks ------------------------------------------------------------------

int32_t CPDLLMessageQueue::AddTalk(int32_t seq, const char* cameraId, int32_t talkType) {
  dsl::DAutoLock<dsl::DMutex> lock(m_talkLock);
  auto it = std::find_if(m_talks.begin(), m_talks.end(), [](const auto& t) { return !t->bUsed; });
  if (it == m_talks.end()) it = m_talks.insert(m_talks.end(), std::make_unique<PDLLTalkRecord>());
  PDLLTalkRecord& t = **it;
  t.bUsed = true;
  // A null camera id is kept as an empty text, since a std::string must not be assigned from null.
  t.strCameraId = cameraId ? cameraId : "";
  t.nTalkType = talkType;
  t.nSeq = seq;
  return 0;
}

bool CPDLLMessageQueue::FindTalk(int32_t seq, PDLLTalkRecord* out) {
  dsl::DAutoLock<dsl::DMutex> lock(m_talkLock);
  for (const auto& t : m_talks) {
    // Freed records keep their old sequence, so bUsed must be tested too.
    if (t->bUsed && t->nSeq == seq) {
      if (out) *out = *t;
      return true;
    }
  }
  return false;
}

int32_t CPDLLMessageQueue::RemoveTalk(int32_t seq) {
  dsl::DAutoLock<dsl::DMutex> lock(m_talkLock);
  auto it = std::find_if(m_talks.begin(), m_talks.end(), [&](const auto& t) { return t->nSeq == seq; });
  // An unknown sequence also answers 0, so removing a talk that is not there is no error.
  if (it == m_talks.end()) return 0;
  if (m_talks.size() <= kKeptTalks) {
    (*it)->bUsed = false;
  } else {
    m_talks.erase(it);
  }
  return 0;
}

// ---- Kept login values ------------------------------------------------------

void CPDLLMessageQueue::SetLoginUserId(int32_t userId) {
  dsl::DAutoLock<dsl::DMutex> lock(m_loginLock);
  m_loginUserId = userId;
}

int32_t CPDLLMessageQueue::GetLoginUserId() {
  dsl::DAutoLock<dsl::DMutex> lock(m_loginLock);
  return m_loginUserId;
}

void CPDLLMessageQueue::SetLoginValue(int32_t level) {
  dsl::DAutoLock<dsl::DMutex> lock(m_loginLock);
  // Changes the level alone, whereas SetLoginInfo replaces the whole record, level included, so
  // the later of the two calls decides the level.
  m_loginInfo.level = level;
}

void CPDLLMessageQueue::SetLoginInfo(const PDLLLoginInfo& info) {
  dsl::DAutoLock<dsl::DMutex> lock(m_loginLock);
  m_loginInfo = info;
}

PDLLLoginInfo CPDLLMessageQueue::GetLoginInfo() {
  dsl::DAutoLock<dsl::DMutex> lock(m_loginLock);
  return m_loginInfo;
}

bool IsEventKind(int32_t kind) {
  switch (kind) {
    case kKindCallbackInfo:
#define PDLL_KIND_CASE(kind, ...) case kind:
      // Expands to one case label per table row; a kind listed twice, or one equal to
      // kKindCallbackInfo, fails to compile.
      PDLL_EVENT_TABLE(PDLL_KIND_CASE)
#undef PDLL_KIND_CASE
      return true;
    default:
      return false;
  }
}

// ---- The TV-wall task --------------------------------------------------------

CPDLLTvWallTask* CPDLLMessageQueue::TvWallTask() {
  dsl::DAutoLock<dsl::DMutex> lock(m_tvWallLock);
  // The pointer carries no reference and the lock covers only this read, so the queue keeps the
  // task alive for the caller only until another is bound.
  return m_tvWallTask.get();
}

void CPDLLMessageQueue::BindTvWallTask(dsl::DRef<CPDLLTvWallTask> task) {
  dsl::DAutoLock<dsl::DMutex> lock(m_tvWallLock);
  m_tvWallTask = std::move(task);
}

}  // namespace VPSdk::pdll
