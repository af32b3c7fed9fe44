#pragma once
// Shared pieces of the client-core tests: a bounded wait (no test can hang),
// a recording module, and a tree that remembers what was done to it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/core/CMSClientInterface.h"
#include "platform/client/core/DeviceTree.h"
#include "platform/client/core/bodies/BodyBases.h"
#include "platform/client/core/VPSDKModule.h"

namespace coretest {

constexpr auto kGuard = std::chrono::seconds(10);

// Polls pred until it holds or the real-time guard passes; returns pred().
inline bool Eventually(const std::function<bool()>& pred, std::chrono::milliseconds guard = kGuard) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= end) return pred();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// What a RecordingModule saw: kind, type, sequence and retVal of each message.
struct Seen {
  int32_t kind;
  int32_t type;
  int32_t sequence;
  int32_t retVal;
};

// A module that records every message and answers requests with a scripted
// code (0: keeps them unanswered). A gate can hold its worker.
class RecordingModule : public VPSdk::VPSDKModule {
 public:
  explicit RecordingModule(int32_t kind = VPSdk::VPSDK_MODULE_KIND_TRANSIT, VPSdk::VPSDKEntityImpl* entity = nullptr)
      : VPSdk::VPSDKModule(kind, entity) {}
  ~RecordingModule() override {
    OpenGate();
    Stop();
  }

  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen.size();
  }
  std::vector<VPSdk::VPSDKMessagePtr> kept() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kept;
  }
  void CloseGate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gateOpen = false;
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_gateOpen = true;
    }
    m_cv.notify_all();
  }
  bool inHandler() const { return m_inHandler.load(); }

  std::atomic<int32_t> requestAnswer{0};
  std::atomic<int32_t> jsonAnswer{-1};
  std::atomic<bool> keepMessages{false};
  using VPSdk::VPSDKModule::TakeWaitingMsg;
  using VPSdk::VPSDKModule::OnGeneralJsonPdu;

 protected:
  void Record(VPSdk::VPSDKMessage* msg) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_inHandler = true;
    m_cv.wait_for(lock, kGuard, [this] { return m_gateOpen; });
    m_inHandler = false;
    auto* b = msg->GetInnerMsg();
    m_seen.push_back({b->m_msgKind, b->m_cmd, b->m_sequence, b->m_retVal});
    if (keepMessages) m_kept.emplace_back(msg);
  }
  int32_t DealWithOneRequest(VPSdk::VPSDKMessage* msg) override {
    Record(msg);
    return requestAnswer;
  }
  int32_t DealWithOneResponse(VPSdk::VPSDKMessage* msg) override {
    Record(msg);
    return 0;
  }
  int32_t DealWithOneNotify(VPSdk::VPSDKMessage* msg) override {
    Record(msg);
    return 0;
  }
  int32_t DealWithSendJson(VPSdk::VPSDKMessage* msg) override {
    Record(msg);
    return jsonAnswer;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_gateOpen = true;
  std::atomic<bool> m_inHandler{false};
  std::vector<Seen> m_seen;
  std::vector<VPSdk::VPSDKMessagePtr> m_kept;
};

// A CMS module that keeps what it is sent, is logged in when the test says
// so, and answers the direct calls with fixed values.
class FakeCmsClient : public RecordingModule, public VPSdk::ICMSClient {
 public:
  explicit FakeCmsClient(VPSdk::VPSDKEntityImpl* e) : RecordingModule(VPSdk::VPSDK_MODULE_KIND_CMS, e) {
    keepMessages = true;
  }
  ~FakeCmsClient() override { Stop(); }
  bool IsLoggedIn() override { return loggedIn; }
  void GetLocalAddress(char* buffer, int32_t size) override { VPSdk::BoundedCopy(buffer, size, "10.1.2.3"); }
  void GetCallNumber(char* buffer, int32_t size) override { VPSdk::BoundedCopy(buffer, size, "8001"); }
  void TakeServerAddresses(std::list<std::string>& list) override { list.push_back("10.0.0.9:9000"); }
  void DisableAdsServerList() override { edits.push_back("-ads"); }
  void EnableDmsServerList() override { edits.push_back("+dms"); }
  std::atomic<bool> loggedIn{false};
  std::vector<std::string> edits;
};

// A tree that knows a few channels and devices and logs the changes made to it.
class ScriptedTree : public VPSdk::IDeviceTree {
 public:
  struct Channel {
    std::string device;
    int32_t unitType;
    int64_t rights;
  };
  static std::map<std::string, Channel>& channels() {
    static std::map<std::string, Channel> c;
    return c;
  }
  static std::vector<std::string>& log() {
    static std::vector<std::string> l;
    return l;
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string> takeLog() {
    std::lock_guard<std::mutex> lock(mutex());
    return std::move(log());
  }
  // Entities make their trees in the order aux, main, org, dev.
  ScriptedTree() {
    static std::atomic<int> made{0};
    static const char* const kNames[] = {"aux", "main", "org", "dev"};
    m_name = kNames[made++ % 4];
  }
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex());
    log().push_back(m_name + ": " + entry);
  }
  std::string m_name;

  int32_t GetDeviceIdOfChannelId(const char* id, char* out, int32_t size) override {
    auto it = channels().find(id ? id : "");
    if (it == channels().end()) {
      if (out && size > 0) out[0] = 0;
      return -1;
    }
    VPSdk::BoundedCopy(out, size, it->second.device.c_str());
    return 0;
  }
  int32_t GetUnitTypeOfChannelId(const char* id) override {
    auto it = channels().find(id ? id : "");
    return it == channels().end() ? -1 : it->second.unitType;
  }
  int32_t GetChannelRights(const char* id, int32_t, int64_t* rights) override {
    auto it = channels().find(id ? id : "");
    if (it == channels().end()) return -1;
    *rights = it->second.rights;
    return 0;
  }
  int32_t GetDeviceType(const char*, int32_t*) override { return -1; }
  int32_t SetDeviceStatus(const char* dev, int32_t status) override {
    Add("status " + std::string(dev) + " " + std::to_string(status));
    return 0;
  }
  int32_t RemoveDepChild(const char* coding, int32_t kind, const char* id) override {
    Add("removeChild " + std::string(coding) + " " + std::to_string(kind) + " " + id);
    return 0;
  }
  int32_t RemoveDevice(const char* id) override {
    Add("removeDevice " + std::string(id));
    return 0;
  }
  void Clear() override { Add("clear"); }
  void SetMergeFlag(bool merge) override { Add(merge ? "merge 1" : "merge 0"); }
};

}  // namespace coretest
