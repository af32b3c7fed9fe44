#pragma once
// Keychain: secrets kept apart from user defaults.
//
// Generic items, each named by a service and an account, hold bytes (keys,
// passwords, the reporter's device identifier). The whole keychain is one file
// that only the owner may read or write (mode 0600, in a 0700 folder under
// Library of the data root); every change is written at once, atomically. A file
// that cannot be parsed is moved aside and reported like a damaged defaults file;
// a file found with a wider mode is narrowed to 0600. Values never appear in
// errors or logs. All members are safe from any thread.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Result.h"
#include "kit/foundation/Value.h"

namespace kit {

class Keychain {
 public:
  // The application's keychain: the running launch's instance
  // (kit::Installed), else the process's, whose file is sharedFile().
  static Keychain& shared();
  // "keychain.json" in Library/Keychains of the data root (not made here).
  static std::filesystem::path sharedFile();
  // Forgets the shared instance so that the next use reads the file under the
  // current data root again (tests, "a restart").
  static void resetShared();

  explicit Keychain(std::filesystem::path file);

  // The item's bytes; nothing when there is no such item.
  std::optional<std::string> get(const std::string& service, const std::string& account) const;
  // Adds or replaces the item and writes the file.
  Status set(const std::string& service, const std::string& account, const std::string& data);
  // Removes the item and writes the file; removing a missing item succeeds.
  Status delete_(const std::string& service, const std::string& account);
  // The accounts that have an item of the service.
  std::vector<std::string> accounts(const std::string& service) const;

  // Reads the file again at the next use (a restart of the process).
  void reload();
  std::string loadProblem() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  void loadLocked() const;
  Status saveLocked();

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  // { service: { account: hex of the bytes } }
  mutable Value items_{Value::Object{}};
  mutable std::string problem_;
};

}  // namespace kit
