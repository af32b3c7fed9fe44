#include "app/samples/TalkManager.h"

#include <cstring>

#include "app/liveview/LivePlatformQueue.h"
#include "app/liveview/LivePlay.h"
#include "app/liveview/ZUDezuVivozu.h"
#include "kit/foundation/Dispatch.h"
#include "platform/play/vurodi.h"

namespace app::samples {

using app::liveview::LivePlatformQueue;
using app::liveview::PlayerManager;
using app::liveview::ZUDezuVivozu;

namespace {

constexpr uint8_t kStartCode[4] = {0x00, 0x00, 0x01, 0xF0};
constexpr int kALawMask = 0x55;       // the even bits G.711 inverts
constexpr int kPositiveMask = 0xD5;   // those and the sign bit: a positive level's code
constexpr int kTableHalf = 8192;  // the table covers 14-bit samples

int TalkMediaCallback(int handle, int sequence, int mediaType, const char* nodeId, int paramVal, char* data,
                      int dataLen, void* user) {
  return TalkManager::sharedInstance().onTalkMediaCallback(handle, sequence, mediaType, nodeId, paramVal, data,
                                                           dataLen, user);
}

void TalkParamCallback(int handle, int talkType, int audioType, int audioBit, int sampleRate, int transMode, void*) {
  (void)TalkManager::sharedInstance().onTalkParamCallback(handle, talkType, audioType, audioBit, sampleRate, transMode);
}

// The linear value an A-law byte stands for.
int ALawToLinear(uint8_t code) {
  const int a = code ^ kALawMask;
  int t = (a & 0x0F) << 4;
  const int segment = (a & 0x70) >> 4;
  if (segment == 0) {
    t += 8;
  } else {
    t += 0x108;
    if (segment > 1) t <<= segment - 1;
  }
  return (a & 0x80) ? t : -t;
}

// Every 14-bit sample's code: the level nearest to it (halfway between two
// levels goes to the upper one), as the reference encoders round.
struct ALawTable {
  std::array<uint8_t, 2 * kTableHalf> code{};
  ALawTable() {
    int j = 1;
    code[kTableHalf] = kPositiveMask;
    for (int i = 0; i < 127; ++i) {
      const int v1 = ALawToLinear(static_cast<uint8_t>(i ^ kPositiveMask));
      const int v2 = ALawToLinear(static_cast<uint8_t>((i + 1) ^ kPositiveMask));
      const int v = (v1 + v2 + 4) >> 3;
      for (; j < v; ++j) {
        code[kTableHalf - j] = static_cast<uint8_t>(i ^ kALawMask);
        code[kTableHalf + j] = static_cast<uint8_t>(i ^ kPositiveMask);
      }
    }
    for (; j < kTableHalf; ++j) {
      code[kTableHalf - j] = static_cast<uint8_t>(127 ^ kALawMask);
      code[kTableHalf + j] = static_cast<uint8_t>(127 ^ kPositiveMask);
    }
    code[0] = code[1];
  }
};

const ALawTable& Table() {
  static const ALawTable table;
  return table;
}

}  // namespace

void TalkManager::AudioRecordCallback(const uint8_t* data, uint32_t length, void* user) {
  auto& talk = sharedInstance();
  if (talk.clearCaptured_.exchange(false)) talk.captured_.clear();
  if (!data) return;
  talk.captured_.insert(talk.captured_.end(), data, data + length);
  const size_t block = PlayerManager::kTalkBlockBytes;
  size_t used = 0;
  for (; talk.captured_.size() - used >= block; used += block)
    talk.onAudioCallFunction(talk.captured_.data() + used, static_cast<int64_t>(block), user);
  talk.captured_.erase(talk.captured_.begin(), talk.captured_.begin() + static_cast<std::ptrdiff_t>(used));
}

TalkManager& TalkManager::sharedInstance() {
  static TalkManager manager;
  return manager;
}

uint8_t TalkManager::linearToALaw(int16_t sample) { return Table().code[(sample + 32768) >> 2]; }

size_t TalkManager::buildFrame(const uint8_t* pcm, int64_t length, uint8_t* out) {
  if (!pcm || length <= 0 || length % 2 != 0 || static_cast<uint64_t>(length) > kMaxBlockBytes) return 0;
  const size_t samples = static_cast<size_t>(length) / 2;
  const auto& table = Table().code;
  std::memset(out, 0, kFrameBufferBytes);
  for (size_t i = 0; i < samples; ++i) {
    const int16_t s = static_cast<int16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8));  // little-endian PCM
    out[kFrameHeaderBytes + i] = table[static_cast<size_t>((s + 32768) >> 2)];
  }
  std::memcpy(out, kStartCode, sizeof kStartCode);
  out[4] = kEncodingALaw;
  out[5] = kRate8000;
  out[6] = static_cast<uint8_t>(samples & 0xFF);
  out[7] = static_cast<uint8_t>(samples >> 8);
  return samples + kFrameHeaderBytes;
}

void TalkManager::setSendFunction(SendFunction send, void* user) {
  pAudioUserParam.store(user);
  fSdkAudioCallback.store(send);
}

int32_t TalkManager::startTalk() {
  (void)stopTalk();
  const auto& store = ZUDezuVivozu::sharedInstance();
  (void)VPSDK_SetTalkParamCallback(store.nVPHandle_, &TalkParamCallback, this);
  (void)VPSDK_SetTalkEndCallback(store.nVPHandle_, &TalkEndCallback, this);
  tagGetTalkStreamInfo request{};
  if (!app::liveview::copyChannelID(request.szCameraId)) return VPSDK_RET_INVALID_PARAM;
  request.nAudioType = kAudioType;
  request.nTalkType = kTalkType;
  request.nBitsType = kBitsType;
  request.nSampleType = kSampleType;
  request.nTransType = kTransType;
  const uint64_t told = request_.Set(request);
  int32_t result = VPSDK_StartTalk(store.nVPHandle_, &iTalkSeq, &request, &TalkMediaCallback, this, store.nTimeout);
  // Once more, with the parameters the platform may have told meanwhile. An
  // answer that the format differs comes before the platform tells its own
  // on another thread: the retry waits for them rather than sending the
  // refused ones again.
  if (result != VPSDK_RET_SUCCESS) {
    if (result == kAudioFormatDiffers) (void)request_.WaitUntilTold(told, store.nTimeout);
    request = request_.Get();
    result = VPSDK_StartTalk(store.nVPHandle_, &iTalkSeq, &request, &TalkMediaCallback, this, store.nTimeout);
  }
  if (result != VPSDK_RET_SUCCESS) return result;
  // From here an end the platform tells is this talk's: it is handled once
  // this start has finished, on the same queue.
  runningSeq_ = iTalkSeq;
  // A talk without its port or microphone would run at the platform and be
  // shown as running while nothing the user says is sent: end it and say why.
  if (const int32_t captured = startCapture(); captured != VPSDK_RET_SUCCESS) {
    (void)VPSDK_StopTalk(store.nVPHandle_, iTalkSeq, store.nTimeout);
    stopCapture();
    runningSeq_ = 0;
    return captured;
  }
  void* send = nullptr;
  void* user = nullptr;
  const SendFunctionSource source = sendSource_.load();
  result = (source ? source : &VPSDK_GetTalkSendFunc)(store.nVPHandle_, &send, &user);
  if (result == VPSDK_RET_SUCCESS) {
    setSendFunction(reinterpret_cast<SendFunction>(send), user);
    return result;
  }
  // Without a send function the microphone's audio would go nowhere while
  // the platform and the device kept the talk open: end both before saying so.
  (void)VPSDK_StopTalk(store.nVPHandle_, iTalkSeq, store.nTimeout);
  stopCapture();
  runningSeq_ = 0;
  return result;
}

tagGetTalkStreamInfo TalkManager::talkInfo() const { return request_.Get(); }

int32_t TalkManager::stopTalk() {
  const auto& store = ZUDezuVivozu::sharedInstance();
  const int32_t result = VPSDK_StopTalk(store.nVPHandle_, iTalkSeq, store.nTimeout);
  if (result != VPSDK_RET_SUCCESS && result != kUnknownTalk) return result;
  // Stopped, or ended already underneath (its end told or still on its way):
  // nothing runs any more that needs the port or the microphone.
  stopCapture();
  runningSeq_ = 0;
  return result == VPSDK_RET_SUCCESS ? VPSDK_RET_SUCCESS : kTalkEnded;
}

bool TalkManager::endTalk(int32_t sequence) {
  if (sequence == 0 || runningSeq_.load() != sequence) return false;  // stopped or replaced meanwhile
  // The platform has nothing left to stop; the stop forgets the talk at the
  // client interface, and what the talk held is given back whatever it answers.
  const auto& store = ZUDezuVivozu::sharedInstance();
  (void)VPSDK_StopTalk(store.nVPHandle_, sequence, store.nTimeout);
  stopCapture();
  runningSeq_ = 0;
  return true;
}

void TalkManager::TalkEndCallback(int, int sequence, void* user) {
  auto* self = static_cast<TalkManager*>(user);  // the process's one manager
  if (sequence == 0 || self->runningSeq_.load() != sequence) return;
  // In turn with the starts and stops, which touch the same port and capture.
  LivePlatformQueue::async([self, sequence] {
    if (!self->endTalk(sequence)) return;
    kit::mainQueue().async([self] {
      if (!self->endHandler_) return;
      auto handler = self->endHandler_;
      handler();
    });
  });
}

int32_t TalkManager::startCapture() {
  auto& players = PlayerManager::sharedInstance();
  // The part-block gathered before belongs to an earlier capture: the first
  // block of this one starts it afresh.
  clearCaptured_.store(true);
  iTalkPort = players.getFreePort();
  if (iTalkPort.load() < 0) return kNoFreePort;
  return players.startTalk(iTalkPort.load(), &AudioRecordCallback, &players) ? VPSDK_RET_SUCCESS
                                                                              : kMicrophoneRefused;
}

void TalkManager::stopCapture() {
  if (iTalkPort.load() >= 0) (void)PlayerManager::sharedInstance().stopTalk(iTalkPort.load());
  iTalkPort = -1;
}

int TalkManager::onTalkMediaCallback(int, int, int, const char*, int, char* data, int dataLen, void*) {
  return PLAY_InputData(iTalkPort.load(), reinterpret_cast<unsigned char*>(data), dataLen);
}

int TalkManager::onTalkParamCallback(int, int talkType, int audioType, int audioBit, int sampleRate, int transMode) {
  request_.Tell(talkType, audioType, audioBit, sampleRate, transMode);
  return 0;
}

void TalkManager::onAudioCallFunction(const uint8_t* data, int64_t dataLen, void*) {
  const SendFunction send = fSdkAudioCallback.load();
  if (!send) return;
  const size_t length = buildFrame(data, dataLen, audioCBData.data());
  if (length == 0) return;
  auto* user = static_cast<VPSdk::tagAudioUserParam*>(pAudioUserParam.load());
  (void)send(audioCBData.data(), static_cast<int32_t>(length), user);
}

}  // namespace app::samples
