#pragma once
// ZUDezuVivozu: the application's one store of the video platform: the client
// handle the start-up creates, the time-out of every platform call, the
// platform server and account of the current live view (kept across launches)
// and the camera channel to play. The server, port and flags are kept in
// `config.plist` in the support folder; the password goes to the keychain
// (the stand-in's 0600 file), never to that file.
//
// One instance for the process (sharedInstance). The start-up sets the handle
// on the main thread before any platform work is posted; after that the live
// view's platform sequence (one worker, one step after the other) reads and
// writes the fields. No lock: one sequence at a time uses it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace app::liveview {

class ZUDezuVivozu {
 public:
  static constexpr int32_t kDefaultTimeoutMs = 5000;
  // The keychain entry of the platform password.
  static inline const std::string kKeychainService = "vt.live.platform";
  static inline const std::string kKeychainAccount = "passCode";

  static ZUDezuVivozu& sharedInstance();

  int32_t nVPHandle_ = 0;  // the client handle; read and written directly
  bool bAutoLogin = false;
  bool bLogin = false;
  int32_t nTimeout = kDefaultTimeoutMs;
  int32_t serverPort = 0;
  std::optional<std::string> serverIP;
  std::optional<std::string> userName;
  std::optional<std::string> passCode;
  std::optional<std::string> channelID;

  // Writes the account: the file gets the server, port and flags (and the user
  // name), the keychain the password. The outcome is not reported.
  void saveAccount() const;
  // Reads what was saved; a missing file creates the support folder and
  // leaves every field as it is. A password an older file still holds is
  // read and moves to the keychain at the next save.
  void loadAccount();
  static std::filesystem::path configFilePath();

  // Tests: a fresh process.
  void reset();

 private:
  ZUDezuVivozu() = default;
};

}  // namespace app::liveview
