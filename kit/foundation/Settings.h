#pragma once
// Settings: the process-wide configuration read from a JSON file.
//
// Every host, port, key and secret of the system is a setting. Defaults live in
// config/settings.json of the source tree; the environment variable VT_SETTINGS
// names another file laid over them, key by key (tests write their own with the ports of
// their stand-in servers). Values are looked up by dotted path ("api.base").
// Loading happens once, on first use, or explicitly through load(); reads are
// safe from any thread after that.
#include <json/json.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kit {

class Settings {
 public:
  // The running launch's instance (kit::Installed), else the process's, which
  // loads the defaults and the VT_SETTINGS file over them when first reached.
  static Settings& shared();

  // Replaces the current values with the file's. Returns an error text, empty on
  // success; on failure the previous values stay.
  std::string load(const std::string& path);
  // Replaces the current values with a JSON document given as text (tests).
  std::string loadText(const std::string& json);
  // Lays the file's values over the current ones: objects merge key by key,
  // anything else replaces. Returns an error text, empty on success.
  std::string overlay(const std::string& path);

  std::optional<std::string> string(const std::string& path) const;
  std::string string(const std::string& path, const std::string& fallback) const;
  int64_t integer(const std::string& path, int64_t fallback) const;
  double number(const std::string& path, double fallback) const;
  bool boolean(const std::string& path, bool fallback) const;
  bool has(const std::string& path) const;
  // The raw value at the path (null when absent).
  Json::Value value(const std::string& path) const;

  // The file the values came from (empty when loaded from text).
  std::string sourcePath() const;

  // Where the default settings file lives.
  static std::string defaultPath();

 private:
  Json::Value lookup(const std::string& path) const;

  mutable std::mutex mutex_;
  Json::Value root_{Json::objectValue};
  std::string source_;
};

}  // namespace kit
