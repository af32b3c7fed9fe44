#include "app/liveview/LivePlay.h"

#include <cstdint>
#include <cstring>
#include <filesystem>

#include "app/liveview/VSPubfun.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "kit/device/PhotoAlbum.h"
#include "kit/foundation/Dates.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/play/vurodi.h"

namespace app::liveview {

std::atomic<long> realPlayPort{-1};

namespace {

constexpr int kRecordedPlaybackMode = 1;

// The user pointer of a live stream carries the number of its own port.
void* portAsUser(long port) { return reinterpret_cast<void*>(static_cast<intptr_t>(port)); }
long portOfUser(void* user) { return static_cast<long>(reinterpret_cast<intptr_t>(user)); }

// Hands every block of one live stream to that stream's own port (platform
// media thread): a stream never feeds the port of another one, whichever
// port the live view shows at the time. A port that refuses the stream as one
// it cannot parse is told to the screen.
int RealPlayMediaCallback(int, int sequence, int, const char*, int, char* data, int length, void* user) {
  const long port = portOfUser(user);
  if (PLAY_InputData(port, reinterpret_cast<unsigned char*>(data), length) == 0 &&
      playsdk::PlayPortStreamRefused(port)) {
    PreviewManager::sharedInstance().streamRefused(sequence);
  }
  return 0;
}

}  // namespace

bool copyChannelID(char* field, size_t capacity) {
  const std::string camera = ZUDezuVivozu::sharedInstance().channelID.value_or("");
  if (capacity == 0 || camera.size() >= capacity) return false;
  std::memset(field, 0, capacity);
  std::memcpy(field, camera.data(), camera.size());
  return true;
}

// ---- PlayerManager

PlayerManager& PlayerManager::sharedInstance() {
  static PlayerManager manager;
  return manager;
}

long PlayerManager::getFreePort() {
  long port = -1;
  if (PLAY_GetFreePort(&port) == 0) return -1;
  return port;
}

bool PlayerManager::startRealPlay(long port, kit::media::VideoView* window) {
  (void)PLAY_OpenStream(port, nullptr, 0, kInputPoolBytes);
  return PLAY_Play(port, window) != 0;
}

bool PlayerManager::startRecordPlay(long port, kit::media::VideoView* window) {
  (void)PLAY_SetStreamOpenMode(port, kRecordedPlaybackMode);
  (void)PLAY_OpenStream(port, nullptr, 0, kInputPoolBytes);
  (void)PLAY_Play(port, window);
  return PLAY_PlaySoundShare(port) != 0;
}

bool PlayerManager::stopRealPlay(long port) {
  (void)PLAY_Stop(port);
  (void)PLAY_CloseStream(port);
  return PLAY_ReleasePort(port) != 0;
}

bool PlayerManager::stopRecordPlay(long port) {
  (void)PLAY_Stop(port);
  (void)PLAY_StopSoundShare(port);
  (void)PLAY_CloseStream(port);
  return PLAY_ReleasePort(port) != 0;
}

bool PlayerManager::startTalk(long port, CaptureCallback capture, void* user) {
  (void)PLAY_OpenStream(port, nullptr, 0, kInputPoolBytes);
  (void)PLAY_Play(port, nullptr);
  (void)PLAY_PlaySound(port);
  return PLAY_OpenAudioRecord(capture, kTalkBits, kTalkRate, kTalkBlockBytes, 0, user) != 0;
}

bool PlayerManager::stopTalk(long port) {
  (void)PLAY_Stop(port);
  (void)PLAY_StopSound();
  (void)PLAY_CloseAudioRecord();
  return PLAY_ReleasePort(port) != 0;
}

// ---- PreviewManager

PreviewManager& PreviewManager::sharedInstance() {
  static PreviewManager manager;
  return manager;
}

int32_t PreviewManager::openRealPlay(std::shared_ptr<kit::media::VideoView> window) {
  const auto& store = ZUDezuVivozu::sharedInstance();
  VPSDKRealInfo info{};
  if (!copyChannelID(info.channelId)) return VPSDK_RET_INVALID_PARAM;
  info.rightFlag = kRightFlag;
  info.streamType = kStreamType;
  info.mediaType = kMediaType;
  info.transType = kTransType;

  // One live stream at a time: the one open is closed first and its port
  // given back. While the platform keeps it open, no second one is opened
  // beside it (its sequence would be lost, and the stream with it).
  if (nRealSeq_ != 0) {
    const int32_t closed = stopRealPlay();
    if (closed != VPSDK_RET_SUCCESS) return closed;
  }
  releasePort();

  auto& players = PlayerManager::sharedInstance();
  const long port = players.getFreePort();
  if (port < 0) return kNoFreePort;
  window_ = std::move(window);
  (void)players.startRealPlay(port, window_.get());
  realPlayPort.store(port);
  const int32_t result =
      VPSDK_StartRealStream(store.nVPHandle_, &nRealSeq_, &info, &RealPlayMediaCallback, portAsUser(port),
                            kStreamTimeoutMs);
  if (result != VPSDK_RET_SUCCESS) {
    // The platform may have handed out the dead stream's sequence: nothing
    // is open to be closed before the next open.
    nRealSeq_ = 0;
    releasePort();
    return result;
  }
  liveSequence_.store(nRealSeq_);
  (void)VPSDK_SetStreamDropCallback(store.nVPHandle_, &PreviewManager::streamDropped, this);
  return result;
}

void PreviewManager::streamDropped(int, int sequence, void* user) {
  auto* self = static_cast<PreviewManager*>(user);  // the process's one manager
  if (sequence == 0 || sequence != self->liveSequence_.load()) return;
  kit::mainQueue().async([self, sequence] {
    // Still the stream shown: not closed or replaced while the notice travelled.
    if (self->liveSequence_.load() != sequence || !self->dropHandler_) return;
    auto handler = self->dropHandler_;
    handler();
  });
}

void PreviewManager::streamRefused(int sequence) {
  // One notice per stream: every further block is refused as well.
  if (sequence == 0 || refusedSequence_.exchange(sequence) == sequence) return;
  kit::mainQueue().async([this, sequence] {
    if (liveSequence_.load() != sequence) {
      // Not the stream shown (yet: its open may still be under way, the
      // refusal coming with its first blocks): the next refused block tells
      // it again.
      int32_t told = sequence;
      refusedSequence_.compare_exchange_strong(told, 0);
      return;
    }
    if (!dropHandler_) return;
    auto handler = dropHandler_;
    handler();
  });
}

int32_t PreviewManager::stopRealPlay() {
  liveSequence_.store(0);  // closing it: no drop to report
  const int32_t result =
      VPSDK_CloseRealStream(ZUDezuVivozu::sharedInstance().nVPHandle_, nRealSeq_, kStreamTimeoutMs);
  releasePort();
  if (result != VPSDK_RET_SUCCESS) return result;
  nRealSeq_ = 0;
  return VPSDK_RET_SUCCESS;
}

int32_t PreviewManager::pauseRealPlay(bool pause) { return PLAY_Pause(realPlayPort.load(), pause ? 1 : 0); }

bool PreviewManager::doSnap() {
  const auto now = kit::Dates::now();
  auto stamp = [&](const char* pattern) { return kit::formatDate(now, pattern).valueOr(""); };
  std::error_code ec;  // a folder that cannot be made shows as a failed snapshot
  const auto today = VSPubfun::documentFolder() / "Media" / stamp("yyyyMMdd");
  std::filesystem::create_directories(today, ec);
  const auto file = today / (stamp("yyyyMMddHHmmssSSS") + ".jpg");
  if (PLAY_SnapPicture(realPlayPort.load(), file.c_str(), kSnapJpeg) == 0) return false;
  // Into the photo album as well; its outcome is not waited for.
  if (auto bytes = kit::readFile(file); bytes.ok())
    kit::RunLoop::main().post([data = bytes.value()] { kit::device::PhotoAlbum::shared().writeImageData(data, nullptr); });
  return true;
}

int32_t PreviewManager::ptzDirection(int32_t direction, int32_t step, bool stop) {
  return sendPtz(&VPSDK_PtzDirection, direction, step, stop);
}

int32_t PreviewManager::ptzCamara(int32_t operation, int32_t step, bool stop) {
  return sendPtz(&VPSDK_PtzCameraOperation, operation, step, stop);
}

int32_t PreviewManager::sendPtz(PtzCall call, int32_t command, int32_t step, bool stop) {
  const auto& store = ZUDezuVivozu::sharedInstance();
  VPSDKPtzInfo info{};
  if (!copyChannelID(info.channelId)) return VPSDK_RET_INVALID_PARAM;
  info.command = command;
  info.step = step;
  info.stop = stop ? 1 : 0;
  return call(store.nVPHandle_, &info, store.nTimeout);
}

void PreviewManager::releasePort() {
  const long port = realPlayPort.exchange(-1);
  if (port >= 0) (void)PlayerManager::sharedInstance().stopRealPlay(port);
  window_.reset();
}

void PreviewManager::reset() {
  releasePort();
  nRealSeq_ = 0;
  liveSequence_.store(0);
  refusedSequence_.store(0);
  dropHandler_ = nullptr;
}

}  // namespace app::liveview
