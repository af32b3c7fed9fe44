#pragma once
// The least the start-up needs of the video-platform client interface and of
// the live view's platform store, until those subsystems land: create and
// destroy a client handle, and the application-side store that keeps the
// handle and the saved platform account. Header-only; the handle table is
// process-wide and guarded by a lock, the store is main-thread only.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"
#include "platform/client/core/PlatformConfig.h"

namespace app::neighbours {

// Result codes of the client interface.
constexpr int kVPSDKSuccess = 0;
constexpr int kVPSDKBadClientType = 1001;
constexpr int kVPSDKBadHandle = 1008;

struct VPSDKHandleTable {
  std::mutex mutex;
  int nextHandle = 1;
  std::map<int, int> live;  // handle -> client type
  std::map<int, VPSdk::PlatformConfig> configs;  // handle -> what its client was created with
  static VPSDKHandleTable& shared() {
    static VPSDKHandleTable table;
    return table;
  }
};

// Creates a client instance of the type (only 1 exists) with its
// configuration and writes its handle.
inline int VPSDK_Create(int clientType, int* handle, const VPSdk::PlatformConfig& config = {}) {
  if (clientType != 1) return kVPSDKBadClientType;
  auto& t = VPSDKHandleTable::shared();
  std::lock_guard lock(t.mutex);
  const int h = t.nextHandle++;
  t.live[h] = clientType;
  t.configs[h] = config;
  if (handle) *handle = h;
  return kVPSDKSuccess;
}

inline int VPSDK_Destroy(int handle) {
  auto& t = VPSDKHandleTable::shared();
  std::lock_guard lock(t.mutex);
  t.configs.erase(handle);
  return t.live.erase(handle) ? kVPSDKSuccess : kVPSDKBadHandle;
}

inline bool VPSDK_IsLive(int handle) {
  auto& t = VPSDKHandleTable::shared();
  std::lock_guard lock(t.mutex);
  return t.live.count(handle) > 0;
}

// The application-side store of the video platform.
class ZUDezuVivozu {
 public:
  static ZUDezuVivozu& sharedInstance() {
    static ZUDezuVivozu store;
    return store;
  }

  int nTimeout = 5000;
  int nVPHandle = 0;
  std::string username, password, serverip;
  int serverport = 0;
  bool AutoLogin = false;
  bool Login = false;

  static std::filesystem::path accountFile() { return kit::Paths::applicationSupport() / "config.plist"; }

  // Copies the saved account's fields that are present; creates the support
  // folder when there is no saved account.
  void loadAccount() {
    const auto file = accountFile();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
      (void)kit::Paths::ensureFolder(file.parent_path());
      return;
    }
    auto plist = kit::PropertyList::read(file);
    if (!plist.ok()) return;
    const auto& v = plist.value();
    if (auto* f = v.find("username")) username = f->textOr(username);
    if (auto* f = v.find("password")) password = f->textOr(password);
    if (auto* f = v.find("serverip")) serverip = f->textOr(serverip);
    if (auto* f = v.find("serverport")) serverport = static_cast<int>(f->intOr(serverport));
    if (auto* f = v.find("AutoLogin")) AutoLogin = f->boolOr(AutoLogin);
    if (auto* f = v.find("Login")) Login = f->boolOr(Login);
  }

  // Tests: a fresh process.
  void reset() { *this = ZUDezuVivozu(); }

 private:
  ZUDezuVivozu() = default;
  ZUDezuVivozu(const ZUDezuVivozu&) = default;
  ZUDezuVivozu& operator=(const ZUDezuVivozu&) = default;
};

}  // namespace app::neighbours
