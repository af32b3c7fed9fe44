#pragma once
// `CRTPServerBase`: one poll loop over up to 1,024 RTP sessions of one mode
// (0 UDP, 1 TCP), and `VPSdk::CRTPThread`, the thread that runs it. The
// transit module owns one server of each mode with its thread.
//
// The server holds its lock for a whole pass, and a session's lock inside
// (server lock before session lock). Sessions are not owned: their receive
// unit removes them (removeSession) before deleting them, and removal waits
// for a running pass, so a removed session is never called again. The
// listener calls of the sessions (and the media callbacks behind them) run
// on the server's thread.
#include <array>
#include <cstdint>

#include "platform/dsl/DMutex.h"
#include "platform/dsl/DPoll.h"
#include "platform/dsl/DRefObj.h"
#include "platform/dsl/DThread.h"

class CRTPSession;

constexpr int32_t kServerSlots = 1024;
constexpr int32_t kRtpThreadIdlePauseMs = 5;

class CRTPServerBase {
 public:
  enum Mode { kUdp = 0, kTcp = 1 };

  // lock: counted, one reference taken (null: no locking).
  CRTPServerBase(CNewMutex* lock, int mode);
  virtual ~CRTPServerBase() = default;
  CRTPServerBase(const CRTPServerBase&) = delete;
  CRTPServerBase& operator=(const CRTPServerBase&) = delete;

  // The slot 0..1023, or -1 when all are taken.
  virtual int addSession(CRTPSession* session);
  // 0, or -1 for an index above 1,023 or a free slot.
  virtual int removeSession(int index);
  virtual void rebuild();
  // One pass: 1 when idle, 0 when something was sent or received.
  virtual int process();
  virtual int setTimeout(int seconds, int microseconds);

  int mode() const { return mode_; }
  int sessionCount();
  int highestSlot() const { return highest_; }

 private:
  void rebuildLocked();

  std::array<CRTPSession*, kServerSlots> slots_{};  // not owned (see above)
  dsl::DRef<CNewMutex> lock_;
  int count_ = 0;
  int highest_ = 0;
  dsl::DPollSet set_;
  const int mode_;
  int timeoutMs_ = 0;
};

namespace VPSdk {

// Runs a server's passes, pausing 5 ms after an idle one. Stopped (and
// joined) by its destructor.
class CRTPThread : public ThreadBase {
 public:
  // server: owned by the transit module, outlives the thread.
  explicit CRTPThread(CRTPServerBase* server) : server_(server) {}
  ~CRTPThread() override { Stop(); }

 protected:
  int Run() override;

 private:
  CRTPServerBase* const server_;
};

}  // namespace VPSdk
