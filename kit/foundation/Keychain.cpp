/*
 * Holds items in memory as one JSON tree and mirrors the tree to a single file. Nothing is read
 * until a member needs the items: get, set, delete_, accounts and loadProblem take mutex_ and then
 * call loadLocked, which reads and checks the file once. A change goes into the tree first and
 * then through saveLocked to disk, and is undone in the tree when the write fails. The shared
 * instance sits in a slot with a mutex of its own, apart from the items' lock.
 */
#include "kit/foundation/Keychain.h"

#include <sys/stat.h>

#include <iostream>
#include <memory>

#include "kit/foundation/Installed.h"
#include "kit/foundation/Paths.h"

namespace kit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFolderName = "Keychains";
constexpr const char* kFileName = "keychain.json";
constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

std::mutex gSharedMutex;
// On the heap and never destroyed, so the shared keychain can still be used while static objects
// go away.
std::unique_ptr<Keychain>& sharedSlot() {
  static auto* slot = new std::unique_ptr<Keychain>();
  return *slot;
}

// Items are stored as hex so that any bytes survive the JSON file.
std::string toHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, since a negative char would give a negative index: byte 0xe9 becomes "e9".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Nothing for an odd length or a character that is no hex digit; "4a" gives 4 << 4 | 10, the byte
// 0x4a.
std::optional<std::string> fromHex(const std::string& hex) {
  if (hex.size() % 2) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi << 4 | lo);
  }
  return out;
}

// One bad item makes the whole file count as damaged, so get meets only hex it can decode.
bool wellFormed(const Value& v) {
  if (!v.isObject()) return false;
  for (const auto& [service, accounts] : v.members()) {
    if (!accounts.isObject()) return false;
    for (const auto& [account, data] : accounts.members()) {
      if (!data.isString() || !fromHex(data.string())) return false;
    }
  }
  return true;
}

}  // namespace

Keychain& Keychain::shared() {
  if (auto* installed = Installed<Keychain>::get()) return *installed;
  std::lock_guard lock(gSharedMutex);
  auto& slot = sharedSlot();
  if (!slot) slot = std::make_unique<Keychain>(sharedFile());
  return *slot;
}

std::filesystem::path Keychain::sharedFile() { return Paths::dataRoot() / "Library" / kFolderName / kFileName; }

// Only drops the flag; the old items stay until loadLocked replaces them at the next use.
void Keychain::reload() {
  std::lock_guard lock(mutex_);
  loaded_ = false;
}

void Keychain::resetShared() {
  std::lock_guard lock(gSharedMutex);
  static auto* retired = new std::vector<std::unique_ptr<Keychain>>();  // callers may hold references
  auto& slot = sharedSlot();
  if (slot) retired->push_back(std::move(slot));
}

Keychain::Keychain(fs::path file) : file_(std::move(file)) {}

void Keychain::loadLocked() const {
  if (loaded_) return;
  // Set before the reading, so a missing or damaged file is not tried again until reload, and the
  // keychain goes on empty.
  loaded_ = true;
  items_ = Value(Value::Object{});
  problem_.clear();
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;
  // Narrow a file that others could read.
  auto st = fs::status(file_, ec);
  if (!ec && (st.permissions() & (fs::perms::group_all | fs::perms::others_all)) != fs::perms::none) {
    fs::permissions(file_, kOwnerOnly, fs::perm_options::replace, ec);
  }
  auto text = readFile(file_);
  if (text.ok()) {
    auto parsed = Value::parseJson(*text);
    if (parsed.ok() && wellFormed(*parsed)) {
      items_ = std::move(parsed).value();
      return;
    }
    problem_ = "keychain file " + file_.string() + " is damaged";
  } else {
    problem_ = text.error();
  }
  // Out of the way before the next save, which would otherwise replace the damaged file and lose
  // what it still holds.
  auto moved = moveAside(file_);
  problem_ += moved.ok() ? "; moved to " + moved->string() : "; " + moved.error();
  std::cerr << "Keychain: " << problem_ << std::endl;
}

Status Keychain::saveLocked() {
  // Made here as a private folder first, because writeFileAtomically would make a missing one with
  // the default mode.
  if (auto st = Paths::ensureFolder(file_.parent_path(), true); !st) return st;
  return writeFileAtomically(file_, items_.toJson(true), kOwnerOnly);
}

std::optional<std::string> Keychain::get(const std::string& service, const std::string& account) const {
  std::lock_guard lock(mutex_);
  loadLocked();
  const Value* accounts = items_.find(service);
  const Value* data = accounts ? accounts->find(account) : nullptr;
  if (!data || !data->isString()) return std::nullopt;
  return fromHex(data->string());
}

Status Keychain::set(const std::string& service, const std::string& account, const std::string& data) {
  std::lock_guard lock(mutex_);
  loadLocked();
  const Value before = items_;
  items_[service][account] = toHex(data);
  auto st = saveLocked();
  if (!st) items_ = before;  // memory and file stay the same
  return st;
}

Status Keychain::delete_(const std::string& service, const std::string& account) {
  std::lock_guard lock(mutex_);
  loadLocked();
  Value* accounts = items_.find(service);
  if (!accounts || !accounts->contains(account)) return success();
  const Value before = items_;
  accounts->erase(account);
  // A service goes with its last account, so no empty object stays in the file.
  if (accounts->size() == 0) items_.erase(service);
  auto st = saveLocked();
  if (!st) items_ = before;
  return st;
}

std::vector<std::string> Keychain::accounts(const std::string& service) const {
  std::lock_guard lock(mutex_);
  loadLocked();
  std::vector<std::string> out;
  const Value* accounts = items_.find(service);
  if (accounts && accounts->isObject()) {
    for (const auto& [account, data] : accounts->members()) out.push_back(account);
  }
  return out;
}

std::string Keychain::loadProblem() const {
  std::lock_guard lock(mutex_);
  loadLocked();
  return problem_;
}

}  // namespace kit
