#pragma once
// UserDefaults: small persisted state under text keys (the phone's user defaults).
//
// Values are kit::Value (texts, numbers, booleans, arrays, dictionaries). Setters
// change the values in memory; synchronize() writes them all to the file at once,
// atomically, so that a crash leaves the previous or the new contents. The file is
// read on first use; one that cannot be parsed (truncated, damaged) is moved aside
// as "<name>.corrupt-<time>", reported through loadProblem() and on standard
// error, and the defaults start empty. The standard instance keeps its file in
// Library/Preferences of the data root. Secrets belong in the Keychain, not here.
// All members are safe from any thread.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Result.h"
#include "kit/foundation/Value.h"

namespace kit {

class UserDefaults {
 public:
  // The application's defaults: the running launch's instance (kit::Installed),
  // else the process's, whose file is standardFile().
  static UserDefaults& standard();
  // "defaults.json" in the Preferences folder of the data root (not made here).
  static std::filesystem::path standardFile();
  // Forgets the standard instance's values and file so that the next use reads
  // the file under the current data root again (tests, "a restart").
  static void resetStandard();

  explicit UserDefaults(std::filesystem::path file);

  // --- Reading: a missing key reads as nothing, NO, 0 or an empty list.
  std::optional<Value> object(const std::string& key) const;
  // The text under key (a number stored there gives its decimal text).
  std::optional<std::string> string(const std::string& key) const;
  bool boolean(const std::string& key) const;
  int64_t integer(const std::string& key) const;
  double number(const std::string& key) const;
  // The texts of an array value; empty when absent or not an array.
  std::vector<std::string> stringArray(const std::string& key) const;
  bool contains(const std::string& key) const;

  // --- Writing (in memory until synchronize()).
  void set(const std::string& key, Value value);
  // Key-value setter: an empty optional removes the key.
  void setObject(const std::string& key, std::optional<Value> value);
  void setString(const std::string& key, const std::string& s) { set(key, Value(s)); }
  void setBool(const std::string& key, bool b) { set(key, Value(b)); }
  void setInteger(const std::string& key, int64_t i) { set(key, Value(static_cast<long long>(i))); }
  void setDouble(const std::string& key, double d) { set(key, Value(d)); }
  void remove(const std::string& key);

  // Writes the values to the file when they changed. The error says why not.
  Status synchronize();
  // Reads the file again, dropping unsaved changes.
  void reload();

  // What went wrong reading the file (empty when nothing did), with where the
  // damaged file was moved.
  std::string loadProblem() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  void loadLocked() const;

  const std::filesystem::path file_;
  mutable std::mutex mutex_;
  mutable bool loaded_ = false;
  mutable Value values_{Value::Object{}};
  mutable std::string problem_;
  bool dirty_ = false;
};

}  // namespace kit
