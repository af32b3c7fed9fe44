#pragma once
// The least the start-up needs of the live view's platform store, until that
// subsystem lands: the application-side store that keeps the client handle
// and the saved platform account. Header-only; main-thread only.
#include <cstdint>
#include <filesystem>
#include <string>

#include "kit/foundation/Paths.h"
#include "kit/foundation/PropertyList.h"

namespace app::neighbours {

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
