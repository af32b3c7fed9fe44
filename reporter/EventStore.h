#pragma once
// EventStore: the usage events that wait for the analytics server, and the
// file that keeps them across launches.
//
// Records are filed under their event name, oldest first; a batch the server
// refused is put back behind the records filed while it was away. The file
// "report" of the Documents folder holds the map under the root key "trData"
// (JSON). The store has no lock of its own: TRReporter owns it and calls it
// under the reporter's lock. The static functions (encoding, decoding, the
// log's text form) touch no store and run on any thread.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"

namespace reporter {

// Event name to its records.
using EventMap = std::map<std::string, std::vector<kit::Value>>;

class EventStore {
 public:
  static inline const std::string kStoreFileName = "report";
  static inline const std::string kStoreRootKey = "trData";

  // The pending map becomes what the file holds; empty when the file is
  // missing or unreadable.
  void loadFromFile();

  const EventMap& pending() const { return pending_; }
  bool empty() const { return pending_.empty(); }
  // Files a record at the end of its name's list.
  void add(const std::string& name, kit::Value record);
  // Hands over everything pending; the store is empty afterwards.
  EventMap takeAll();
  // Puts a refused batch back: within each name, the records filed since the
  // batch was taken come first and the batch's records after them.
  void putBack(const EventMap& batch);
  // Writes the pending map, with `inFlight` (a batch not yet accepted, or
  // null) behind it as a put-back would place it, and returns what was
  // written. The file is replaced whole or left as it was; a failed write is
  // reported on standard error.
  EventMap saveToFile(const EventMap* inFlight) const;

  static std::filesystem::path storePath();
  // The store file's bytes for a map, and the map back from a file.
  static std::string DataWithDictionary(const EventMap& map);
  static std::optional<EventMap> DictionaryWithDataPath(const std::filesystem::path& path);
  // {"name": [record, ...], ...}; pretty puts each record on its own line.
  static std::string json(const EventMap& map, bool pretty);
  // The text form of a map in the log: only how many records of each name
  // (the records carry the user id and the device identifier).
  static std::string describe(const EventMap& map);

 private:
  EventMap pending_;
};

}  // namespace reporter
