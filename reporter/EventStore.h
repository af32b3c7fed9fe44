#pragma once
// EventStore: the usage events that wait for the analytics server, kept in
// step with the file that carries them across launches and any end.
//
// Records are filed under their event name, oldest first. The file "report"
// of the Documents folder holds every record not yet taken by the server
// under the root key "trData" (JSON, event name to records), the batch in
// flight behind the pending records of each name, as a put-back would place
// it; beside it "trIds" gives each record an id and "trFlight" names the
// launch that has a record in flight. Every write takes the file's lock
// ("report.lock" beside it), reads the file and lays this store's own changes
// over what it holds (records filed, a batch taken, done or put back), so two
// copies of the program sharing the folder lose nothing of each other's and
// never take the same record; a batch whose launch has gone (ended while it
// was in flight) is pending again for whoever takes next. Each write
// replaces the file whole (a temporary file renamed over it), so an end at
// any moment leaves the last write or the one before; a file that cannot be
// decoded is moved aside, not written over.
//
// Filing only changes memory: the owner writes the filings within its stated
// delay (TRReporter::kStoreWriteDelay) by save(); taking, ending and putting
// back a batch write at once. A file that cannot be read or written leaves
// the store working in memory, its changes kept for the next write. Only a
// save asked to wait (the last, at termination) waits for the file's lock;
// the load at creation reads the file without it while another copy writes
// it, and every other write finds it busy then and is put off
// (Outcome::Busy: the owner tries again; a take takes nothing then). The
// file and its lock are the user's own (mode 0600): the records carry user
// ids and the device identifier.
// The store has no lock of its own: TRReporter owns it and calls it under the
// reporter's lock (the file's lock is only ever taken inside it). The static
// functions (encoding, decoding, the log's text form) run on any thread.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/foundation/Result.h"
#include "kit/foundation/Value.h"

namespace reporter {

// Event name to its records.
using EventMap = std::map<std::string, std::vector<kit::Value>>;

class EventStore {
 public:
  static inline const std::string kStoreFileName = "report";
  static inline const std::string kStoreRootKey = "trData";
  static inline const std::string kIdsKey = "trIds";
  static inline const std::string kFlightKey = "trFlight";
  static inline const std::string kLockFileName = "report.lock";

  EventStore();
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  // The store becomes what the file holds (nothing when it is missing or
  // cannot be decoded).
  void loadFromFile();

  // The records waiting to be taken: this launch's, another copy's, and the
  // batches of launches that have gone; none of a batch in flight.
  EventMap pending() const;
  bool empty() const;
  // Every record the file is to hold: the pending ones, each name's batch in
  // flight behind them.
  EventMap written() const;
  // Files a record at the end of its name's list (in memory until save()).
  void add(const std::string& name, kit::Value record);
  // Whether a change of this store has not reached the file yet.
  bool hasUnwritten() const { return !changes_.empty(); }

  // How a write went: done (or nothing to write); put off, because another
  // copy of the program holds the file's lock now; or failed (reported on
  // standard error). Changes put off or failed are kept for the next write.
  enum class Outcome { Done, Busy, Failed };

  // Takes everything pending (read afresh from the file) as the batch in
  // flight, and writes that it is taken; empty when nothing was pending,
  // none when the file was busy (nothing is taken then).
  std::optional<EventMap> takeAll();
  // The batch in flight was taken by the server: it leaves the file.
  Outcome accept();
  // The batch in flight was refused: within each name, the records filed
  // since it was taken come first and the batch's records after them.
  Outcome putBack();
  // Lays this store's unwritten changes over the file; `wait`: for a copy
  // that holds the file's lock now, else put off while it does.
  Outcome save(bool wait = false);

  static std::filesystem::path storePath();
  static std::filesystem::path lockPath();
  // The store file's bytes for a map, and the map back from a file (every
  // record it holds, in flight or not).
  static std::string DataWithDictionary(const EventMap& map);
  static std::optional<EventMap> DictionaryWithDataPath(const std::filesystem::path& path);
  // {"name": [record, ...], ...}; pretty puts each record on its own line.
  static std::string json(const EventMap& map, bool pretty);
  // The text form of a map in the log: only how many records of each name
  // (the records carry the user id and the device identifier).
  static std::string describe(const EventMap& map);

  // One record as the file keeps it: its id, and the launch that has it in
  // flight (empty: none).
  struct Stored {
    std::string id;
    kit::Value record;
    std::string owner;
  };
  using StoredMap = std::map<std::string, std::vector<Stored>>;

 private:
  // A change this store made, kept until a write has carried it to the file.
  struct Change {
    enum class Kind { Add, Take, Accept, PutBack } kind;
    std::vector<std::pair<std::string, Stored>> records;  // name and record (Take: their ids only matter)
  };

  // Under the file's lock (waited for when `wait`, else busy while another
  // copy holds it: then nothing happens): reads the file, lays the unwritten
  // changes over it, lets `decide` record more, and writes the file when a
  // change of ours is in it. With a file that cannot be read, works on what
  // was known.
  template <class Decide>
  Outcome commit(bool wait, Decide decide);
  Outcome commit(bool wait) {
    return commit(wait, [] {});
  }
  void record(Change change);
  static void apply(StoredMap& map, const Change& change, const std::string& owner);
  // Whether a record of `owner` is for taking: no owner, or one that has gone.
  bool takeable(const std::string& owner) const;
  void noteGoneOwners();
  std::string newId();

  const uint64_t instance_;            // this store among the process's stores
  const std::string owner_;            // this store's launch, as the file names it
  uint64_t nextId_ = 0;
  StoredMap view_;                     // the file as last read, with our changes laid over it
  std::vector<Change> changes_;        // ours, not yet written
  std::vector<std::pair<std::string, Stored>> inFlight_;  // the batch taken, by name
  std::set<std::string> goneOwners_;   // owners in view_ whose launch has gone (as of the last read)
};

}  // namespace reporter
