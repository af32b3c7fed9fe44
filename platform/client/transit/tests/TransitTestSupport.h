#pragma once
// Test support of the transit road tests: a module standing for the
// central-management client (answers opens with a media server's address),
// a module collecting the caller's answers and notices, and a sink for the
// media callback. All waits have a time-out.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/transit/TransitModule.h"

namespace VPSdk::transit_support {

constexpr int32_t kToken = 77;
constexpr int32_t kPlatformSession = 555;
constexpr auto kWait = std::chrono::seconds(20);

// Polls pred every few milliseconds until it holds or kWait has passed.
inline bool WaitUntil(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + kWait;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Answers open requests as the central-management module would, and records
// the stop notices it receives.
class FakeCms : public VPSDKModule {
 public:
  FakeCms() : VPSDKModule(VPSDK_MODULE_KIND_CMS, nullptr) { SetName("fakeCms"); }
  std::string url;
  int32_t token = kToken;
  VPSDKModule* transit = nullptr;  // the module under test
  std::atomic<int> stops{0};
  std::atomic<int> lastStop{0};
  // What the other requests handed on to it are answered with (a routing
  // stand-in: the real module's answers are tested against its stand-in).
  std::atomic<int32_t> forwardAnswer{0};
  // Types of the other requests handed on to it.
  std::vector<int32_t> forwarded() {
    std::lock_guard<std::mutex> lock(mutex_);
    return forwarded_;
  }

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override {
    if (auto* b = msg->Body<OpenVideoExMsg>()) return AnswerOpen(msg, *b);
    if (auto* b = msg->Body<OpenVideoExMsgEx>()) return AnswerOpen(msg, *b);
    std::lock_guard<std::mutex> lock(mutex_);
    forwarded_.push_back(msg->GetInnerMsg()->m_cmd);
    msg->Reply(forwardAnswer.load());
    return 0;
  }
  // The plain and the Ex open are answered alike.
  template <class Body>
  int32_t AnswerOpen(VPSDKMessage* msg, Body& b) {
    if (msg->ReturnStackTop() != transit) {
      msg->Post(this, transit, 0);  // a duplicate answer injected by a test
      return 0;
    }
    b.m_rtspUrl = url;
    b.m_token = token;
    b.m_sessionForCMS = kPlatformSession;
    msg->Reply(0);
    return 0;
  }
  int32_t DealWithOneNotify(VPSDKMessage* msg) override {
    if (auto* c = msg->Body<CloseVideoExMsg>()) {
      lastStop = c->m_sessionForCMS;
      ++stops;
    }
    return 0;
  }

 private:
  std::mutex mutex_;
  std::vector<int32_t> forwarded_;
};

// The caller's side: answers and notices that come back.
class Collector : public VPSDKModule {
 public:
  Collector() : VPSDKModule(VPSDK_MODULE_KIND_MSG_CALLBACK, nullptr) { SetName("collector"); }
  struct Seen {
    int32_t type, kind, sequence, retVal, session, mediaType;
  };
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  int count(int32_t type, int32_t kind) {
    int n = 0;
    for (const Seen& s : seen())
      if (s.type == type && s.kind == kind) ++n;
    return n;
  }
  bool waitFor(const std::function<bool()>& pred) { return WaitUntil(pred); }
  // The answer of a sequence (the whole message), waiting for it; null when
  // none came.
  VPSDKMessagePtr responseOf(int32_t type, int32_t sequence) {
    VPSDKMessagePtr found;
    waitFor([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const VPSDKMessagePtr& m : responses_)
        if (m->GetInnerMsg()->m_cmd == type && m->GetInnerMsg()->m_sequence == sequence) found = m;
      return static_cast<bool>(found);
    });
    return found;
  }
  // The answer's retVal of a sequence, waiting for it; -999 when none came.
  int32_t answerOf(int32_t type, int32_t sequence) {
    int32_t ret = -999;
    waitFor([&] {
      for (const Seen& s : seen())
        if (s.type == type && s.kind == VPSDK_MSG_RESPONSE && s.sequence == sequence) {
          ret = s.retVal;
          return true;
        }
      return false;
    });
    return ret;
  }

 protected:
  void Record(VPSDKMessage* msg) {
    VPSDKCBMessage* b = msg->GetInnerMsg();
    Seen s{b->m_cmd, b->m_msgKind, b->m_sequence, b->m_retVal, 0, 0};
    if (auto* n = msg->Body<SessionNotfiyMsg>()) {
      s.session = n->m_session;
      s.mediaType = n->m_mediaType;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(s);
  }
  int32_t DealWithOneResponse(VPSDKMessage* msg) override {
    Record(msg);
    std::lock_guard<std::mutex> lock(mutex_);
    responses_.emplace_back(msg);
    return 0;
  }
  int32_t DealWithOneNotify(VPSDKMessage* msg) override {
    Record(msg);
    return 0;
  }

 private:
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::vector<VPSDKMessagePtr> responses_;
};

// Media blocks handed to the caller's callback.
struct MediaSink {
  std::mutex mutex;
  std::string bytes;
  int blocks = 0;
  std::string snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return bytes;
  }
  int blockCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return blocks;
  }
};

inline int OnMedia(int32_t, int32_t mediaType, const char*, int32_t, const uint8_t* data, int32_t len, void* user) {
  auto* sink = static_cast<MediaSink*>(user);
  std::lock_guard<std::mutex> lock(sink->mutex);
  sink->bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  ++sink->blocks;
  return 0;
}

}  // namespace VPSdk::transit_support
