#pragma once
// `PDLLRecordLists`: the recorded-file lists a client handle keeps, one per
// camera, from a record query's replies until the next query for that
// camera. A query's replies are merged in order into one list of at most
// kMaxEntries entries; the functions of the interface read slices of it and
// start playbacks by position in it.
//
// Owner: the handle's client object, for its whole life. Threads: any; one
// recursive mutex guards every list, held for each operation (and while a
// reader copies).
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/dsl/DMutex.h"

namespace VPSdk {

struct RecordFileInfo;

// One kept file: the platform entry's values, 64-bit times and lengths.
struct PDLLRecordEntry {
  uint32_t flag;       // the entry's flag byte
  uint32_t value;      // its first value
  uint64_t beginTime;  // seconds since 1970
  uint64_t endTime;
  char textA[64];      // the file name
  uint64_t length;
  char textC[64];
  int64_t value64;
  uint32_t value32;
  char textB[64];      // the disk
  uint64_t last;
};

// The kept entry of a platform entry.
PDLLRecordEntry RecordEntryOf(const RecordFileInfo& from);

struct PDLLRecordList {
  int32_t sequence = 0;  // of the query whose first reply made the list
  std::vector<PDLLRecordEntry> entries;
  std::string cameraId;
};

class PDLLRecordLists {
 public:
  static constexpr size_t kMaxEntries = 5000;

  void Remove(const std::string& cameraId);
  // Appends entries to the camera's list (made with sequence when none is
  // kept), cut to kMaxEntries; the list's size afterwards.
  size_t Merge(const std::string& cameraId, int32_t sequence, const std::vector<PDLLRecordEntry>& entries);
  // Runs read on the camera's list under the lock; false when none is kept.
  bool Read(const std::string& cameraId, const std::function<void(const PDLLRecordList&)>& read);

 private:
  dsl::DMutex m_lock;
  std::map<std::string, PDLLRecordList> m_lists;  // guarded by m_lock
};

}  // namespace VPSdk
