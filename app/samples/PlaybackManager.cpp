/*
 * Finds a camera's recordings over a time range and plays one file or the whole range through a
 * play port. A query stores the range and file list that the two starts read, so it has to come
 * first. Both starts go through startPlayback, which readies the port and window before asking for
 * the stream. The platform's thread then feeds blocks to the port through PlaybackMediaCallback,
 * which also notes a refused stream. Sequence numbers in two atomics tie such a refusal to the
 * playback now open.
 */
#include "app/samples/PlaybackManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/liveview/LivePlay.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "kit/foundation/Dispatch.h"
#include "platform/play/vurodi.h"

namespace app::samples {

using app::liveview::PlayerManager;
using app::liveview::PreviewManager;
using app::liveview::ZUDezuVivozu;

std::atomic<long> playbackPort{-1};

namespace {

constexpr int kQueryBufferBytes = 64;

// The playback open and playing (0: none), and the last one whose stream
// the port refused (0: none). Written by the opening worker and the media
// thread, read on the main thread.
std::atomic<int32_t> playingSequence{0};
std::atomic<int32_t> refusedSequence{0};

// A 0 from PLAY_InputData does not by itself mean a refused stream, so the port is asked before
// the playback is marked. The port is read afresh for each block, since it differs between
// playbacks.
int PlaybackMediaCallback(int, int sequence, int, const char*, int, char* data, int dataLen, void*) {
  const long port = playbackPort.load();
  const int answer = PLAY_InputData(static_cast<int32_t>(port), reinterpret_cast<unsigned char*>(data), dataLen);
  if (answer == 0 && playsdk::PlayPortStreamRefused(port)) PlaybackManager::sharedInstance().streamRefused(sequence);
  return answer;
}

// A time before 1970 becomes 0, since casting a negative double to an unsigned type is undefined.
// Fractions are dropped: 12.9 gives 12.
uint64_t WholeSeconds(kit::WallTime t) {
  const double s = kit::Dates::unixSeconds(t);
  return s <= 0 ? 0 : static_cast<uint64_t>(s);
}

}  // namespace

PlaybackManager& PlaybackManager::sharedInstance() {
  static PlaybackManager manager;
  return manager;
}

void PlaybackManager::reset() {
  releasePort();
  refusedSequence.store(0);
  // The old array waits in fresh, is copied back with the defaults, then swapped in again:
  // entries_ ends with its original buffer and the copy dies with fresh. The assignment zeroed
  // fileInfo_, so its pointer is set anew.
  PlaybackManager fresh;
  fresh.entries_.swap(entries_);  // the entry array lives as long as the process
  *this = fresh;
  entries_.swap(fresh.entries_);
  fileInfo_.pSingleRecord = entries_.empty() ? nullptr : entries_.data();
}

void PlaybackManager::streamRefused(int sequence) {
  // Told once per playback: every further block is refused as well (and a
  // playback's blocks may stop at the first refusal, its answer being 0).
  if (refusedSequence.exchange(sequence) == sequence) return;
  kit::mainQueue().async([this] {
    if (refusalHandler_) refusalHandler_();
  });
}

// Both sequences are 0 after a reset, so the test against 0 keeps an idle player from counting as
// refused.
bool PlaybackManager::streamRefused() const {
  const int32_t playing = playingSequence.load();
  return playing != 0 && refusedSequence.load() == playing;
}

// The exchange hands the port over once, so a second call finds -1 and stops nothing. The window
// goes last because the port draws into it until it is stopped.
void PlaybackManager::releasePort() {
  playingSequence.store(0);
  const long port = playbackPort.exchange(-1);
  if (port >= 0) (void)PlayerManager::sharedInstance().stopRecordPlay(port);
  window_.reset();
}

// VPSDK_QueryRecord counts the matches, then VPSDK_GetRecordInfo fills the list. The results are
// cleared first, so an early return reports no files; the range is kept for playback by time.
int32_t PlaybackManager::queryRecordByStart(kit::WallTime begin, kit::WallTime end) {
  isFileExisted = false;
  filesFound_ = 0;
  beginTime_ = WholeSeconds(begin);
  endTime_ = WholeSeconds(end);
  const auto& store = ZUDezuVivozu::sharedInstance();
  VPSDKRecordQuery query{};
  if (!app::liveview::copyChannelID(query.channelId)) return VPSDK_RET_INVALID_PARAM;
  query.rightFlag = 1;
  query.recordSource = recordResourceValue;
  query.recordType = recordTypeValue;
  query.beginTime = static_cast<int64_t>(beginTime_);
  query.endTime = static_cast<int64_t>(endTime_);
  int count = 0;
  int32_t result = VPSDK_QueryRecord(store.nVPHandle_, &query, &count, store.nTimeout);
  // No match is a success with isFileExisted still false, which lets the caller tell an empty
  // range from a failed query.
  if (result != VPSDK_RET_SUCCESS || count <= 0) return result;
  fileInfo_.nBegin = 0;
  fileInfo_.nCount = kMaxFiles;
  (void)app::liveview::copyChannelID(fileInfo_.szCameraId);  // the query above took the same id
  if (entries_.empty()) entries_.assign(kMaxFiles, tagSingleRecordInfo{});
  fileInfo_.pSingleRecord = entries_.data();
  result = VPSDK_GetRecordInfo(store.nVPHandle_, &fileInfo_);
  if (fileInfo_.nRetCount > 0) isFileExisted = true;
  // This is the platform's full count: with 250 matches filesFound_ is 250, while the array has
  // room for 100.
  if (result == VPSDK_RET_SUCCESS) filesFound_ = count;
  return result;
}

template <class Start>
int32_t PlaybackManager::startPlayback(std::shared_ptr<kit::media::VideoView> window, const Start& start) {
  releasePort();  // a playback never stopped gives its port back first
  refusedSequence.store(0);
  auto& players = PlayerManager::sharedInstance();
  const long port = players.getFreePort();
  if (port < 0) return PreviewManager::kNoFreePort;
  window_ = std::move(window);
  (void)players.startRecordPlay(port, window_.get());
  // Stored before start() because the media callback reads it and may run before start() returns.
  playbackPort.store(port);
  const int32_t result = start();
  if (result != VPSDK_RET_SUCCESS) {
    releasePort();
  } else {
    // start() has filled in nPlaySeq_. A refusal that came earlier already sits in refusedSequence
    // and counts from this store on.
    playingSequence.store(nPlaySeq_);
  }
  return result;
}

// index is a row of the last query's list, checked against both the returned count and the array's
// capacity; a bad one gives -1. The platform is sent the row's own nFileIndex, not the row number.
int32_t PlaybackManager::playBackByFile(int32_t index, std::shared_ptr<kit::media::VideoView> window) {
  if (index < 0 || static_cast<uint32_t>(index) >= fileInfo_.nRetCount ||
      static_cast<uint32_t>(index) >= fileInfo_.nCount || !fileInfo_.pSingleRecord)
    return -1;
  fileIndex_ = index;
  playingByTime_ = false;
  const tagSingleRecordInfo& entry = fileInfo_.pSingleRecord[index];
  VPSDKPlaybackFileInfo info{};
  if (!app::liveview::copyChannelID(info.channelId)) return VPSDK_RET_INVALID_PARAM;
  info.rightFlag = 1;
  info.recordSource = 1;
  info.fileIndex = static_cast<int32_t>(entry.nFileIndex);
  info.beginTime = static_cast<int64_t>(entry.uBeginTime);
  info.endTime = static_cast<int64_t>(entry.uEndTime);
  return startPlayback(std::move(window), [&] {
    return VPSDK_StartPlaybackByFile(ZUDezuVivozu::sharedInstance().nVPHandle_, &nPlaySeq_, &info,
                                     &PlaybackMediaCallback, nullptr, kStartTimeoutMs);
  });
}

int32_t PlaybackManager::playBackByTimeOnWindow(std::shared_ptr<kit::media::VideoView> window) {
  VPSDKPlaybackTimeInfo info{};
  if (!app::liveview::copyChannelID(info.channelId)) return VPSDK_RET_INVALID_PARAM;
  info.rightFlag = 1;
  info.recordSource = 1;
  info.recordType = 1;
  info.beginTime = static_cast<int64_t>(beginTime_);
  info.endTime = static_cast<int64_t>(endTime_);
  const int32_t result = startPlayback(std::move(window), [&] {
    return VPSDK_StartPlaybackByTime(ZUDezuVivozu::sharedInstance().nVPHandle_, &nPlaySeq_, &info,
                                     &PlaybackMediaCallback, nullptr, kStartTimeoutMs);
  });
  if (result == VPSDK_RET_SUCCESS) playingByTime_ = true;
  return result;
}

int32_t PlaybackManager::stopPlayback() {
  const auto& store = ZUDezuVivozu::sharedInstance();
  const int32_t result = VPSDK_StopPlayback(store.nVPHandle_, nPlaySeq_, store.nTimeout);
  if (result != VPSDK_RET_SUCCESS) return result;
  releasePort();
  return VPSDK_RET_SUCCESS;
}

int32_t PlaybackManager::pausePlayback(bool pause) {
  const auto& store = ZUDezuVivozu::sharedInstance();
  const int32_t result = pause ? VPSDK_PausePlayback(store.nVPHandle_, nPlaySeq_, store.nTimeout)
                               : VPSDK_ResumePlayback(store.nVPHandle_, nPlaySeq_, store.nTimeout);
  // The port follows only when the platform agreed, so stream and picture pause and resume
  // together.
  if (result == VPSDK_RET_SUCCESS) (void)PLAY_Pause(playbackPort.load(), pause ? 1 : 0);
  return result;
}

int32_t PlaybackManager::playedTime() {
  char buffer[kQueryBufferBytes] = {};
  int length = 0;
  if (PLAY_QueryInfo(playbackPort.load(), kQueryTimeCommand, buffer, sizeof buffer, &length) == 0) return 0;
  // The answer is read as six 32-bit numbers, year down to second; memcpy makes no demand on the
  // buffer's alignment.
  int32_t v[6];
  std::memcpy(v, buffer, sizeof v);
  const auto shown = convertNSDateFromNetTime(v[0], v[1], v[2], v[3], v[4], v[5]);
  const auto zero = beginTimeOfFile(fileIndex_);
  if (!shown || !zero) return 0;
  // With a begin of 10:00:00 and a shown time of 10:01:30 this gives 90.
  return static_cast<int32_t>(std::trunc(kit::Dates::unixSeconds(*shown) - kit::Dates::unixSeconds(*zero)));
}

// A playback of the whole range runs from the range's begin to its end; a
// playback of a file from the file's.
double PlaybackManager::timeIntervalOfFile(int64_t index) const {
  if (fileInfo_.nRetCount == 0 || index < 0 || static_cast<uint64_t>(index) >= fileInfo_.nRetCount) return 0;
  // Both ends become double first, since an unsigned difference would wrap if the end came before
  // the begin.
  if (playingByTime_) return static_cast<double>(endTime_) - static_cast<double>(beginTime_);
  const auto& entry = fileInfo_.pSingleRecord[fileIndex_];
  return static_cast<double>(entry.uEndTime) - static_cast<double>(entry.uBeginTime);
}

// The argument only has to lie within the list; the entry read is the one at fileIndex_, which
// playBackByFile sets.
std::optional<kit::WallTime> PlaybackManager::beginTimeOfFile(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= fileInfo_.nRetCount) return std::nullopt;
  if (playingByTime_) return kit::Dates::fromUnixSeconds(static_cast<double>(beginTime_));
  return kit::Dates::fromUnixSeconds(static_cast<double>(fileInfo_.pSingleRecord[fileIndex_].uBeginTime));
}

std::optional<kit::WallTime> PlaybackManager::endTimeOfFile(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= fileInfo_.nRetCount) return std::nullopt;
  if (playingByTime_) return kit::Dates::fromUnixSeconds(static_cast<double>(endTime_));
  return kit::Dates::fromUnixSeconds(static_cast<double>(fileInfo_.pSingleRecord[fileIndex_].uEndTime));
}

std::string PlaybackManager::formatFromInt(int32_t value) {
  char text[16];
  // So 7 gives 07, 12 gives 12, and a negative number stays unpadded.
  snprintf(text, sizeof text, value >= 0 && value <= 9 ? "0%d" : "%d", value);
  return text;
}

std::optional<kit::WallTime> PlaybackManager::convertNSDateFromNetTime(int32_t year, int32_t month, int32_t day,
                                                                      int32_t hour, int32_t minute, int32_t second) {
  char text[96];
  snprintf(text, sizeof text, "%d-%d-%d %d-%d-%d", year, month, day, hour, minute, second);
  auto formatter = kit::DateFormatter::make("yyyy-MM-dd HH-mm-ss", kit::TimeZone::device());
  if (!formatter.ok()) return std::nullopt;
  return formatter->parse(text);
}

std::string TimeConvert::stringBeginWithHourFromDate(kit::WallTime date) {
  return kit::formatDate(date, "HH:mm:ss").valueOr("");
}

}  // namespace app::samples
