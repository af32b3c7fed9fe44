#include "kit/foundation/UserDefaults.h"

#include <iostream>
#include <memory>

#include "kit/foundation/Installed.h"
#include "kit/foundation/Paths.h"

namespace kit {

namespace {

constexpr const char* kStandardFileName = "defaults.json";

std::mutex gStandardMutex;
std::unique_ptr<UserDefaults>& standardSlot() {
  static auto* slot = new std::unique_ptr<UserDefaults>();
  return *slot;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
  if (auto* installed = Installed<UserDefaults>::get()) return *installed;
  std::lock_guard lock(gStandardMutex);
  auto& slot = standardSlot();
  if (!slot) slot = std::make_unique<UserDefaults>(standardFile());
  return *slot;
}

std::filesystem::path UserDefaults::standardFile() {
  return Paths::dataRoot() / "Library" / "Preferences" / kStandardFileName;
}

void UserDefaults::resetStandard() {
  std::lock_guard lock(gStandardMutex);
  // The old instance is kept: callers may still hold a reference to it. It is
  // small, and resets happen only between tests.
  static auto* retired = new std::vector<std::unique_ptr<UserDefaults>>();
  auto& slot = standardSlot();
  if (slot) retired->push_back(std::move(slot));
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

void UserDefaults::loadLocked() const {
  if (loaded_) return;
  loaded_ = true;
  values_ = Value(Value::Object{});
  problem_.clear();
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  auto text = readFile(file_);
  if (!text.ok()) {
    problem_ = text.error();
  } else {
    auto parsed = Value::parseJson(*text);
    if (parsed.ok() && parsed->isObject()) {
      values_ = std::move(parsed).value();
      return;
    }
    problem_ = "user defaults file " + file_.string() + " is damaged (" +
               (parsed.ok() ? std::string("not a dictionary") : parsed.error()) + ")";
  }
  // Keep the damaged file for inspection; the application starts from empty.
  auto moved = moveAside(file_);
  problem_ += moved.ok() ? "; moved to " + moved->string() : "; " + moved.error();
  std::cerr << "UserDefaults: " << problem_ << std::endl;
}

std::optional<Value> UserDefaults::object(const std::string& key) const {
  std::lock_guard lock(mutex_);
  loadLocked();
  const Value* v = values_.find(key);
  if (!v) return std::nullopt;
  return *v;
}

bool UserDefaults::contains(const std::string& key) const {
  std::lock_guard lock(mutex_);
  loadLocked();
  return values_.contains(key);
}

std::optional<std::string> UserDefaults::string(const std::string& key) const {
  auto v = object(key);
  return v ? v->text() : std::nullopt;
}

bool UserDefaults::boolean(const std::string& key) const {
  auto v = object(key);
  return v ? v->boolOr(false) : false;
}

int64_t UserDefaults::integer(const std::string& key) const {
  auto v = object(key);
  return v ? v->intOr(0) : 0;
}

double UserDefaults::number(const std::string& key) const {
  auto v = object(key);
  return v ? v->doubleOr(0) : 0;
}

std::vector<std::string> UserDefaults::stringArray(const std::string& key) const {
  std::vector<std::string> out;
  auto v = object(key);
  if (!v || !v->isArray()) return out;
  for (const auto& item : v->items()) {
    if (auto t = item.text()) out.push_back(*t);
  }
  return out;
}

void UserDefaults::set(const std::string& key, Value value) {
  std::lock_guard lock(mutex_);
  loadLocked();
  values_[key] = std::move(value);
  dirty_ = true;
}

void UserDefaults::setObject(const std::string& key, std::optional<Value> value) {
  if (value) {
    set(key, std::move(*value));
  } else {
    remove(key);
  }
}

void UserDefaults::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  loadLocked();
  if (values_.erase(key)) dirty_ = true;
}

Status UserDefaults::synchronize() {
  std::lock_guard lock(mutex_);
  loadLocked();
  if (!dirty_) return success();
  auto st = writeFileAtomically(file_, values_.toJson(true));
  if (st.ok()) dirty_ = false;
  return st;
}

void UserDefaults::reload() {
  std::lock_guard lock(mutex_);
  loaded_ = false;
  dirty_ = false;
  loadLocked();
}

std::string UserDefaults::loadProblem() const {
  std::lock_guard lock(mutex_);
  loadLocked();
  return problem_;
}

}  // namespace kit
