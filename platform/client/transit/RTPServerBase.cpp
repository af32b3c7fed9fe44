/*
 * Sessions sit in a fixed slot table, which process() turns into a poll set, waits on once and
 * then walks to give the sessions their turn. Calls that change the table take the server lock and
 * refresh the set through rebuildLocked(), which expects that lock to be held already. CRTPThread
 * repeats process() and rests after an idle pass.
 */
#include "platform/client/transit/RTPServerBase.h"

#include "platform/client/transit/RTPSession.h"

CRTPServerBase::CRTPServerBase(CNewMutex* lock, int mode)
    : lock_(lock ? lock : static_cast<CNewMutex*>(new CNullMutex())), mode_(mode) {}

int CRTPServerBase::addSession(CRTPSession* session) {
  if (!session) return -1;
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  for (int i = 0; i < kServerSlots; ++i) {
    if (slots_[i] == nullptr) {
      slots_[i] = session;
      ++count_;
      // highest_ bounds the loops and never shrinks: once slot 4 has been used and freed, they
      // still visit it and skip the null.
      if (i > highest_) highest_ = i;
      rebuildLocked();
      return i;
    }
  }
  return -1;
}

int CRTPServerBase::removeSession(int index) {
  if (index < 0 || index >= kServerSlots) return -1;
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  if (slots_[index] == nullptr) return -1;
  slots_[index] = nullptr;
  --count_;
  rebuildLocked();
  return 0;
}

int CRTPServerBase::sessionCount() {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  return count_;
}

void CRTPServerBase::rebuild() {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  rebuildLocked();
}

void CRTPServerBase::rebuildLocked() {
  set_.Clear();
  for (int i = 0; i <= highest_; ++i) {
    if (slots_[i]) slots_[i]->addDescriptors(set_, mode_);
  }
}

int CRTPServerBase::setTimeout(int seconds, int microseconds) {
  timeoutMs_ = seconds * 1000 + microseconds / 1000;
  return 0;
}

int CRTPServerBase::process() {
  dsl::DAutoLock<CNewMutex> guard(lock_.get());
  // The write interest of TCP transports changes with their queues, and a
  // UDP session may have opened sockets since it was added: prepare afresh.
  rebuildLocked();
  if (set_.Empty()) return 1;
  const int ready = set_.Wait(timeoutMs_);
  if (ready < 0) return 1;
  bool did = false;
  bool closed = false;
  for (int i = 0; i <= highest_; ++i) {
    CRTPSession* s = slots_[i];
    if (!s) continue;
    // UDP sessions get their turn even with nothing ready, since paced sending and reports go by
    // the clock.
    if (mode_ == kTcp && ready == 0) break;
    did |= s->processReady(set_, mode_, &closed);
  }
  if (closed) rebuildLocked();
  return did ? 0 : 1;
}

namespace VPSdk {

int CRTPThread::Run() {
  if (!server_) return -1;
  // The server lock is free during this pause, so sessions can be added or removed.
  if (server_->process() != 0) PauseMs(kRtpThreadIdlePauseMs);
  return 1;
}

}  // namespace VPSdk
