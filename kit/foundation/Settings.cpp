#include "kit/foundation/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kit/foundation/Installed.h"

namespace kit {

namespace {
std::string parseInto(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder b;
  b["collectComments"] = false;
  std::string errs;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  Json::Value v;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &v, &errs)) {
      return "settings are not valid JSON: " + errs;
    }
  } catch (const std::exception& e) {  // jsoncpp throws past its nesting limit
    return std::string("settings are not valid JSON: ") + e.what();
  }
  if (!v.isObject()) return "settings must be a JSON object";
  out = std::move(v);
  return {};
}

// Reads and parses a settings file; the error names the file.
std::string readFile(const std::string& path, Json::Value& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read settings file " + path;
  std::stringstream ss;
  ss << in.rdbuf();
  std::string err = parseInto(ss.str(), out);
  return err.empty() ? err : path + ": " + err;
}
}  // namespace

Settings& Settings::shared() {
  if (auto* installed = Installed<Settings>::get()) return *installed;
  static Settings* instance = [] {
    auto* s = new Settings();
    s->load(defaultPath());
    const char* env = std::getenv("VT_SETTINGS");
    if (env && *env) {
      std::string err = s->overlay(env);
      if (!err.empty()) std::fprintf(stderr, "settings: %s\n", err.c_str());
    }
    return s;
  }();
  return *instance;
}

std::string Settings::defaultPath() {
  const char* root = std::getenv("VT_SOURCE_DIR");
  std::string base = root && *root ? root : VT_DEFAULT_SOURCE_DIR;
  return base + "/config/settings.json";
}

std::string Settings::load(const std::string& path) {
  Json::Value v;
  if (std::string err = readFile(path, v); !err.empty()) return err;
  std::lock_guard lock(mutex_);
  root_ = std::move(v);
  source_ = path;
  return {};
}

std::string Settings::loadText(const std::string& json) {
  Json::Value v;
  std::string err = parseInto(json, v);
  if (!err.empty()) return err;
  std::lock_guard lock(mutex_);
  root_ = std::move(v);
  source_.clear();
  return {};
}

namespace {
void mergeInto(Json::Value& base, const Json::Value& top) {
  for (const auto& key : top.getMemberNames()) {
    const Json::Value& v = top[key];
    if (v.isObject() && base.isMember(key) && base[key].isObject()) {
      mergeInto(base[key], v);
    } else {
      base[key] = v;
    }
  }
}
}  // namespace

std::string Settings::overlay(const std::string& path) {
  Json::Value v;
  if (std::string err = readFile(path, v); !err.empty()) return err;
  std::lock_guard lock(mutex_);
  mergeInto(root_, v);
  source_ = path;
  return {};
}

Json::Value Settings::lookup(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const Json::Value* cur = &root_;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!cur->isObject() || !cur->isMember(key)) return Json::Value();
    cur = &(*cur)[key];
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return *cur;
}

Json::Value Settings::value(const std::string& path) const { return lookup(path); }

bool Settings::has(const std::string& path) const { return !lookup(path).isNull(); }

std::optional<std::string> Settings::string(const std::string& path) const {
  Json::Value v = lookup(path);
  if (v.isString()) return v.asString();
  if (v.isNumeric() || v.isBool()) return v.asString();
  return std::nullopt;
}

std::string Settings::string(const std::string& path, const std::string& fallback) const {
  return string(path).value_or(fallback);
}

int64_t Settings::integer(const std::string& path, int64_t fallback) const {
  Json::Value v = lookup(path);
  if (v.isIntegral()) return v.asInt64();
  if (v.isDouble()) return static_cast<int64_t>(v.asDouble());
  return fallback;
}

double Settings::number(const std::string& path, double fallback) const {
  Json::Value v = lookup(path);
  return v.isNumeric() ? v.asDouble() : fallback;
}

bool Settings::boolean(const std::string& path, bool fallback) const {
  Json::Value v = lookup(path);
  return v.isBool() ? v.asBool() : fallback;
}

std::string Settings::sourcePath() const {
  std::lock_guard lock(mutex_);
  return source_;
}

}  // namespace kit
