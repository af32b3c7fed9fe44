#pragma once
// PlaybackManager: the sample playback's choices (the record type and source
// sent with a query, playback by file or by time, which end of the range the
// next picked date sets). The option picker stores them; the playback screen
// reads them. One instance for the process; main thread.
#include <cstdint>

namespace app::samples {

class PlaybackManager {
 public:
  // The record source of a list row: the platform counts from 2.
  static constexpr int32_t kFirstRecordSource = 2;

  static PlaybackManager& sharedInstance() {
    static PlaybackManager manager;
    return manager;
  }

  bool isFileExisted = false;
  bool isStartTime = true;
  bool isPlayBackByFile = true;
  int32_t recordTypeValue = 0;
  int32_t recordResourceValue = 3;

 private:
  PlaybackManager() = default;
};

}  // namespace app::samples
