#include "reporter/EventStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

#include "kit/foundation/Paths.h"
#include "reporter/EventJson.h"

namespace reporter {

namespace fs = std::filesystem;
using kit::Value;

namespace {

// ---- Which launch has a batch in flight
//
// A launch is named by the machine's boot, its process (id and start time,
// so a process id used again is another launch) and its store within the
// process (tests play several launches in one process): "boot/pid/start/n".

const std::string& bootId() {
  static const std::string id = [] {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string line;
    std::getline(in, line);
    return line;
  }();
  return id;
}

// Field 22 of /proc/<pid>/stat (the start time in clock ticks since boot);
// nothing when there is no such process, or only what is left of one that
// has ended (a zombie its parent has not reaped yet).
std::optional<std::string> startTicks(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  const auto close = stat.rfind(')');  // the command name may hold blanks and brackets
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22; ++i) {
    if (!(rest >> field)) return std::nullopt;
    if (i == 3 && (field == "Z" || field == "X")) return std::nullopt;
  }
  return field;
}

std::mutex gStoresMutex;
std::set<uint64_t> gLiveStores;  // guarded by gStoresMutex
std::atomic<uint64_t> gNextStore{1};

uint64_t registerStore() {
  const uint64_t n = gNextStore.fetch_add(1);
  std::lock_guard lock(gStoresMutex);
  gLiveStores.insert(n);
  return n;
}

std::string ownerName(uint64_t instance) {
  static const std::string process =
      bootId() + "/" + std::to_string(::getpid()) + "/" + startTicks(::getpid()).value_or("0");
  return process + "/" + std::to_string(instance);
}

// Whether the launch that wrote `owner` is still running.
bool launchRunning(const std::string& owner) {
  std::vector<std::string> parts;
  std::istringstream in(owner);
  for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
  if (parts.size() != 4 || parts[0] != bootId()) return false;
  long pid = 0;
  uint64_t instance = 0;
  try {
    pid = std::stol(parts[1]);
    instance = std::stoull(parts[3]);
  } catch (...) {
    return false;
  }
  if (pid <= 0 || startTicks(pid) != parts[2]) return false;
  if (pid != ::getpid()) return true;
  std::lock_guard lock(gStoresMutex);
  return gLiveStores.count(instance) > 0;
}

// ---- The file's lock

// Held while a store reads and writes the file, so that the writes of two
// copies of the program never cross. Taken only for file work, never while
// anything else waits on it. Taken without waiting unless asked to wait:
// a copy stopped while it holds the lock (a process suspended from its
// terminal) must not stop this one's screens, which file their records
// under the reporter's lock; what finds it busy is put off, not dropped.
class FileLock {
 public:
  FileLock(const fs::path& path, bool wait) {
    (void)kit::Paths::ensureFolder(path.parent_path());
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without its lock file the folder cannot take the store file either:
    // the write fails and the changes wait for the next one.
    if (fd_ < 0) return;
    int taken;
    while ((taken = ::flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
    }
    busy_ = taken != 0 && errno == EWOULDBLOCK;
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Another copy of the program holds the lock now.
  bool busy() const { return busy_; }

 private:
  int fd_ = -1;
  bool busy_ = false;
};

// ---- The file's content

// Each record once (the first of an id), and each name's records not in
// flight first, those in flight behind them.
void normalise(EventStore::StoredMap& map) {
  std::set<std::string> seen;
  for (auto it = map.begin(); it != map.end();) {
    auto& list = it->second;
    std::erase_if(list, [&](const EventStore::Stored& s) { return !seen.insert(s.id).second; });
    std::stable_partition(list.begin(), list.end(), [](const EventStore::Stored& s) { return s.owner.empty(); });
    it = list.empty() ? map.erase(it) : std::next(it);
  }
}

std::string encode(const EventStore::StoredMap& map) {
  EventMap records;
  std::map<std::string, std::vector<std::string>> flight;
  for (const auto& [name, list] : map)
    for (const auto& s : list) {
      records[name].push_back(s.record);
      if (!s.owner.empty()) flight[s.owner].push_back(s.id);
    }
  std::string out = "{";
  appendJson(out, Value(EventStore::kStoreRootKey), false);
  out += ':';
  out += EventStore::json(records, false);
  out += ',';
  appendJson(out, Value(EventStore::kIdsKey), false);
  out += ":{";
  bool firstName = true;
  for (const auto& [name, list] : map) {
    if (!std::exchange(firstName, false)) out += ',';
    appendJson(out, Value(name), false);
    out += ":[";
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) out += ',';
      appendJson(out, Value(list[i].id), false);
    }
    out += ']';
  }
  out += "},";
  appendJson(out, Value(EventStore::kFlightKey), false);
  out += ":{";
  bool firstOwner = true;
  for (const auto& [owner, ids] : flight) {
    if (!std::exchange(firstOwner, false)) out += ',';
    appendJson(out, Value(owner), false);
    out += ":[";
    for (size_t i = 0; i < ids.size(); ++i) {
      if (i) out += ',';
      appendJson(out, Value(ids[i]), false);
    }
    out += ']';
  }
  out += "}}";
  return out;
}

// The records of a decoded file by name, with their ids and owners; a record
// without a usable id (a file of an earlier version, or one whose ids do not
// match its records) is named by its place, a repeated id anew.
template <class NewId>
EventStore::StoredMap decode(const Value& root, NewId newId) {
  EventStore::StoredMap map;
  const Value* data = root.find(EventStore::kStoreRootKey);
  const Value* ids = root.find(EventStore::kIdsKey);
  std::map<std::string, std::string> owners;
  if (const Value* flight = root.find(EventStore::kFlightKey); flight && flight->isObject())
    for (const auto& [owner, list] : flight->members())
      if (list.isArray())
        for (const auto& id : list.items())
          if (id.isString()) owners[id.string()] = owner;
  std::set<std::string> seen;
  for (const auto& [name, records] : data->members()) {
    if (!records.isArray()) continue;
    const Value* named = ids && ids->isObject() ? ids->find(name) : nullptr;
    const bool aligned = named && named->isArray() && named->size() == records.size();
    auto& list = map[name];
    for (size_t i = 0; i < records.size(); ++i) {
      const Value& record = records.items()[i];
      if (!record.isObject()) continue;
      EventStore::Stored s;
      s.record = record;
      if (aligned && named->items()[i].isString() && !named->items()[i].string().empty())
        s.id = named->items()[i].string();
      // A file of an earlier version names no ids: its records are named by
      // their place, the same at every reading until a write names them.
      if (s.id.empty()) s.id = "file/" + name + "/" + std::to_string(i);
      if (!seen.insert(s.id).second) {
        s.id = newId();
        seen.insert(s.id);
      } else if (auto owner = owners.find(s.id); owner != owners.end()) {
        s.owner = owner->second;
      }
      list.push_back(std::move(s));
    }
    if (list.empty()) map.erase(name);
  }
  return map;
}

// The decoded root of a store file: none when it is not one.
std::optional<Value> decodedRoot(const std::string& bytes) {
  auto parsed = Value::parseJson(bytes);
  if (!parsed.ok() || !parsed.value().isObject()) return std::nullopt;
  const Value* data = parsed.value().find(EventStore::kStoreRootKey);
  if (!data || !data->isObject()) return std::nullopt;
  return std::move(parsed.value());
}

}  // namespace

EventStore::EventStore() : instance_(registerStore()), owner_(ownerName(instance_)) {}

EventStore::~EventStore() {
  // From here on the batch this store had in flight is anybody's to take.
  std::lock_guard lock(gStoresMutex);
  gLiveStores.erase(instance_);
}

std::string EventStore::newId() { return owner_ + "#" + std::to_string(++nextId_); }

template <class Decide>
EventStore::Outcome EventStore::commit(bool wait, Decide decide) {
  FileLock lock(lockPath(), wait);
  // Another copy is writing the file: nothing is read or decided now, and
  // our changes wait for the next write.
  if (lock.busy()) return Outcome::Busy;
  const fs::path path = storePath();
  std::optional<std::string> unreadable;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    if (ec)
      unreadable = ec.message();
    else
      view_.clear();
  } else if (auto bytes = kit::readFile(path); !bytes.ok()) {
    unreadable = bytes.error();
  } else if (auto root = decodedRoot(bytes.value())) {
    view_ = decode(*root, [this] { return newId(); });
  } else {
    // Not ours to read: kept aside for a person, never written over, and
    // readable by its owner only (it may hold the records' user ids).
    auto aside = kit::moveAside(path);
    if (aside.ok()) fs::permissions(aside.value(), fs::perms::owner_read | fs::perms::owner_write, ec);
    std::fprintf(stderr, "--xj-- store file undecodable, %s\n",
                 aside.ok() ? ("moved to " + aside.value().string()).c_str() : aside.error().c_str());
    if (aside.ok())
      view_.clear();
    else
      unreadable = aside.error();
  }
  if (!unreadable)
    for (const Change& change : changes_) apply(view_, change, owner_);
  noteGoneOwners();
  decide();
  normalise(view_);
  if (unreadable) {
    std::fprintf(stderr, "--xj-- store file not read: %s\n", unreadable->c_str());
    return Outcome::Failed;
  }
  if (changes_.empty()) return Outcome::Done;
  // The records carry user ids and the device identifier: the owner's only.
  auto status = kit::writeFileAtomically(path, encode(view_), fs::perms::owner_read | fs::perms::owner_write);
  if (!status.ok()) {
    std::fprintf(stderr, "--xj-- store not written: %s\n", status.error().c_str());
    return Outcome::Failed;
  }
  changes_.clear();
  return Outcome::Done;
}

void EventStore::record(Change change) {
  apply(view_, change, owner_);
  changes_.push_back(std::move(change));
}

void EventStore::apply(StoredMap& map, const Change& change, const std::string& owner) {
  std::set<std::string> ids;
  for (const auto& [name, s] : change.records) ids.insert(s.id);
  auto each = [&](auto&& fn) {
    for (auto& [name, list] : map) fn(list);
  };
  switch (change.kind) {
    case Change::Kind::Add:
      // Ids are new when filed; one the file holds already (a write that
      // went through though it reported a failure) goes in normalise().
      for (const auto& [name, filed] : change.records) map[name].push_back(filed);
      break;
    case Change::Kind::Take:
      each([&](std::vector<Stored>& list) {
        for (auto& s : list)
          if (ids.count(s.id)) s.owner = owner;
      });
      break;
    case Change::Kind::Accept:
      each([&](std::vector<Stored>& list) {
        std::erase_if(list, [&](const Stored& s) { return ids.count(s.id) > 0; });
      });
      break;
    case Change::Kind::PutBack:
      each([&](std::vector<Stored>& list) {
        std::erase_if(list, [&](const Stored& s) { return ids.count(s.id) > 0; });
      });
      for (const auto& [name, s] : change.records) {
        Stored back = s;
        back.owner.clear();
        map[name].push_back(std::move(back));
      }
      break;
  }
}

bool EventStore::takeable(const std::string& owner) const {
  return owner.empty() || (owner != owner_ && goneOwners_.count(owner) > 0);
}

void EventStore::noteGoneOwners() {
  goneOwners_.clear();
  std::set<std::string> checked;
  for (const auto& [name, list] : view_)
    for (const auto& s : list)
      if (!s.owner.empty() && s.owner != owner_ && checked.insert(s.owner).second && !launchRunning(s.owner))
        goneOwners_.insert(s.owner);
}

void EventStore::loadFromFile() {
  changes_.clear();
  inFlight_.clear();
  // Once, at creation, with nothing of ours to write yet.
  if (commit(false) != Outcome::Busy) return;
  // Another copy is writing the file now (or was stopped while it wrote):
  // the launch does not wait for it. The file is only ever replaced whole,
  // so it reads whole without the lock; one that cannot be decoded is left
  // where it is for the next write, which holds the lock, to put aside.
  view_.clear();
  if (auto bytes = kit::readFile(storePath()); bytes.ok())
    if (auto root = decodedRoot(bytes.value())) view_ = decode(*root, [this] { return newId(); });
  noteGoneOwners();
  normalise(view_);
}

EventMap EventStore::pending() const {
  EventMap map;
  for (const auto& [name, list] : view_)
    for (const auto& s : list)
      if (takeable(s.owner)) map[name].push_back(s.record);
  return map;
}

bool EventStore::empty() const {
  for (const auto& [name, list] : view_)
    for (const auto& s : list)
      if (takeable(s.owner)) return false;
  return true;
}

EventMap EventStore::written() const {
  EventMap map;
  for (const auto& [name, list] : view_)
    for (const auto& s : list) map[name].push_back(s.record);
  return map;
}

void EventStore::add(const std::string& name, Value filed) {
  record({Change::Kind::Add, {{name, Stored{newId(), std::move(filed), {}}}}});
}

std::optional<EventMap> EventStore::takeAll() {
  EventMap batch;
  const Outcome outcome = commit(false, [&] {
    Change take{Change::Kind::Take, {}};
    for (const auto& [name, list] : view_)
      for (const auto& s : list)
        if (takeable(s.owner)) {
          batch[name].push_back(s.record);
          take.records.emplace_back(name, s);
        }
    if (take.records.empty()) return;
    inFlight_ = take.records;
    record(std::move(take));
  });
  if (outcome == Outcome::Busy) return std::nullopt;
  return batch;
}

EventStore::Outcome EventStore::accept() {
  if (inFlight_.empty()) return Outcome::Done;
  record({Change::Kind::Accept, std::exchange(inFlight_, {})});
  return commit(false);
}

EventStore::Outcome EventStore::putBack() {
  if (inFlight_.empty()) return Outcome::Done;
  record({Change::Kind::PutBack, std::exchange(inFlight_, {})});
  return commit(false);
}

EventStore::Outcome EventStore::save(bool wait) { return commit(wait); }

fs::path EventStore::storePath() { return kit::Paths::documents() / kStoreFileName; }
fs::path EventStore::lockPath() { return kit::Paths::documents() / kLockFileName; }

std::string EventStore::DataWithDictionary(const EventMap& map) {
  std::string out = "{";
  appendJson(out, Value(kStoreRootKey), false);
  out += ':';
  out += json(map, false);
  out += '}';
  return out;
}

std::optional<EventMap> EventStore::DictionaryWithDataPath(const fs::path& path) {
  auto bytes = kit::readFile(path);
  if (!bytes.ok()) return std::nullopt;
  auto root = decodedRoot(bytes.value());
  if (!root) return std::nullopt;
  uint64_t n = 0;
  EventMap map;
  for (const auto& [name, list] : decode(*root, [&] { return std::to_string(++n); }))
    for (const auto& s : list) map[name].push_back(s.record);
  return map;
}

std::string EventStore::json(const EventMap& map, bool pretty) {
  // Written straight into one string: a batch may hold tens of thousands of
  // records, which are not copied into one document.
  std::string out;
  out.reserve(1024);
  out += '{';
  bool firstName = true;
  for (const auto& [name, records] : map) {
    if (!firstName) out += ',';
    firstName = false;
    if (pretty) out += "\n  ";
    appendJson(out, Value(name), pretty, 1);
    out += pretty ? " : [" : ":[";
    bool first = true;
    for (const auto& record : records) {
      if (!first) out += ',';
      first = false;
      if (pretty) out += "\n    ";
      appendJson(out, record, pretty, 2);
    }
    if (pretty && !first) out += "\n  ";
    out += ']';
  }
  if (pretty && !firstName) out += '\n';
  out += '}';
  return out;
}

std::string EventStore::describe(const EventMap& map) {
  std::string out = "{";
  for (const auto& [name, records] : map) {
    out += "\n    ";
    out += name;
    out += " = ";
    out += std::to_string(records.size());
    out += ';';
  }
  out += "\n}";
  return out;
}

}  // namespace reporter
