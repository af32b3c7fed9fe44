#include "reporter/EventStore.h"

#include <cstdio>

#include "kit/foundation/Paths.h"
#include "reporter/EventJson.h"

namespace reporter {

using kit::Value;

namespace {

void appendBatch(EventMap& pending, const EventMap& batch) {
  for (const auto& [name, records] : batch) {
    auto& list = pending[name];
    list.insert(list.end(), records.begin(), records.end());
  }
}

}  // namespace

void EventStore::loadFromFile() {
  if (auto stored = DictionaryWithDataPath(storePath()))
    pending_ = std::move(*stored);
  else
    pending_.clear();
}

void EventStore::add(const std::string& name, Value record) { pending_[name].push_back(std::move(record)); }

EventMap EventStore::takeAll() {
  EventMap all = std::move(pending_);
  pending_.clear();
  return all;
}

void EventStore::putBack(const EventMap& batch) { appendBatch(pending_, batch); }

EventMap EventStore::saveToFile(const EventMap* inFlight) const {
  EventMap toSave = pending_;
  if (inFlight) appendBatch(toSave, *inFlight);
  if (auto status = kit::writeFileAtomically(storePath(), DataWithDictionary(toSave)); !status.ok())
    std::fprintf(stderr, "--xj-- store not written: %s\n", status.error().c_str());
  return toSave;
}

std::filesystem::path EventStore::storePath() { return kit::Paths::documents() / kStoreFileName; }

std::string EventStore::DataWithDictionary(const EventMap& map) {
  std::string out = "{";
  appendJson(out, Value(kStoreRootKey), false);
  out += ':';
  out += json(map, false);
  out += '}';
  return out;
}

std::optional<EventMap> EventStore::DictionaryWithDataPath(const std::filesystem::path& path) {
  auto bytes = kit::readFile(path);
  if (!bytes.ok()) return std::nullopt;
  auto parsed = Value::parseJson(bytes.value());
  if (!parsed.ok() || !parsed.value().isObject()) return std::nullopt;
  const Value* root = parsed.value().find(kStoreRootKey);
  if (!root || !root->isObject()) return std::nullopt;
  EventMap map;
  for (const auto& [name, records] : root->members()) {
    if (!records.isArray()) continue;
    auto& list = map[name];
    for (const auto& record : records.items())
      if (record.isObject()) list.push_back(record);
    if (list.empty()) map.erase(name);
  }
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
