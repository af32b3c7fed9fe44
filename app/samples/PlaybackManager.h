#pragma once
// PlaybackManager: the sample playback's side of the platform: the record
// query of the chosen camera over a time range (the first 100 files kept),
// playback of one listed file or of the whole range into a play port, pause,
// resume and stop, the time played, and the choices the option picker stores
// (record type and source, by file or by time, which end of the range the
// next picked date sets).
//
// One instance for the process. The query and the starts block in platform
// calls and run on a worker; pause, stop and the time played run on the main
// thread; they never overlap in the sample screen. playbackPort is read by the
// platform's media thread, hence atomic.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Dates.h"
#include "kit/media/VideoView.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace app::samples {

// The playback's play port: -1 until a playback has started.
extern std::atomic<long> playbackPort;

class PlaybackManager {
 public:
  static constexpr uint32_t kMaxFiles = 100;
  // The record source of a list row: the platform counts from 2.
  static constexpr int32_t kFirstRecordSource = 2;
  static constexpr int kStartTimeoutMs = 15000;
  static constexpr int kQueryTimeCommand = 1;

  static PlaybackManager& sharedInstance();

  void initPlaybackManager() {}
  int32_t queryRecordByStart(kit::WallTime begin, kit::WallTime end);
  // The starts take a play port and play it into the window before they ask
  // the platform for the stream, so the stream's first data (the file's first
  // key picture) reach a playing port; a refused start gives the port back.
  // The window is kept while the port draws into it.
  int32_t playBackByTimeOnWindow(std::shared_ptr<kit::media::VideoView> window);
  int32_t playBackByFile(int32_t index, std::shared_ptr<kit::media::VideoView> window);
  int32_t stopPlayback();
  int32_t pausePlayback(bool pause);
  int32_t playedTime();
  double timeIntervalOfFile(int64_t index) const;
  std::optional<kit::WallTime> beginTimeOfFile(int32_t index) const;
  std::optional<kit::WallTime> endTimeOfFile(int32_t index) const;
  static std::string formatFromInt(int32_t value);
  static std::optional<kit::WallTime> convertNSDateFromNetTime(int32_t year, int32_t month, int32_t day,
                                                               int32_t hour, int32_t minute, int32_t second);

  int32_t nPlaySeq_ = 0;
  uint64_t beginTime_ = 0, endTime_ = 0;
  tagRecordInfo fileInfo_{};
  // How many files the last query found at the platform (at most kMaxFiles
  // of them are kept in fileInfo_); 0 when it found none or failed.
  int32_t filesFound_ = 0;
  int32_t fileIndex_ = 0;
  bool isFileExisted = false;
  bool isStartTime = true;
  bool isPlayBackByFile = true;
  int32_t recordTypeValue = 0;
  int32_t recordResourceValue = 3;
  // Whether the running playback is of the whole range (its length and zero
  // come from the range, not from a file).
  bool playingByTime_ = false;

  // The screen that shows the playback hears here, on the main queue, that
  // the play port refused a playback's stream as one it cannot parse; it then
  // asks streamRefused(), as it does when it shows a playback started (the
  // refusal may come first). Main thread.
  void setRefusalHandler(std::function<void()> handler) { refusalHandler_ = std::move(handler); }
  // Whether the port refused the stream of the playback open now. Main thread.
  bool streamRefused() const;
  // The port refused a block of the playback `sequence` (platform media thread).
  void streamRefused(int sequence);

  // Tests: a fresh process (a port left playing is stopped and given back).
  void reset();

 private:
  PlaybackManager() = default;
  template <class Start>
  int32_t startPlayback(std::shared_ptr<kit::media::VideoView> window, const Start& start);
  void releasePort();
  // The sink the port draws into, while it does: the screen that showed it
  // may go first.
  std::shared_ptr<kit::media::VideoView> window_;
  std::vector<tagSingleRecordInfo> entries_;  // room for kMaxFiles, made on the first query with files
  std::function<void()> refusalHandler_;        // main thread only
};

// Clock times "HH:mm:ss" (device time zone).
class TimeConvert {
 public:
  static std::string stringBeginWithHourFromDate(kit::WallTime date);
};

}  // namespace app::samples
