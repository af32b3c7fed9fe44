#pragma once
// TalkManager: two-way talk with the current camera through the platform's
// talk functions: the device's audio plays through a play port, and every
// captured block of 16-bit PCM at 8,000 Hz is encoded as G.711 A-law and sent
// as one audio frame with the vendor's 8-byte header (00 00 01 F0, encoding
// 0E, rate index 02, payload length little-endian).
//
// A talk can end underneath the manager: its media connection drops, or the
// platform reports it failed, and the platform ends it by itself. The
// manager then gives back what the talk held (its play port and the
// microphone) and tells the screen through its end handler; a stop that finds
// the talk already gone at the platform does the same.
//
// One instance for the process. startTalk() and stopTalk() block in platform
// calls for up to the store's time-out and run on the live platform queue,
// never the main thread; a talk's end is handled there too, in turn with
// them. The media callback runs on the platform's media thread, the
// parameter and end callbacks on its callback thread, the capture callback on
// the capture thread; the send function and its context are published
// atomically, the frame buffer belongs to the capture thread.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/client/vpsdk/TalkRequestSlot.h"
#include "platform/client/vpsdk/VPSDKInterface.h"

namespace VPSdk {
struct tagAudioUserParam;
}  // namespace VPSdk

namespace app::samples {

class TalkManager {
 public:
  static constexpr size_t kFrameHeaderBytes = 8;
  static constexpr size_t kFrameBufferBytes = 1024;
  // The largest block whose frame fits the buffer (one A-law byte a sample).
  static constexpr size_t kMaxBlockBytes = (kFrameBufferBytes - kFrameHeaderBytes) * 2;
  static constexpr uint8_t kEncodingALaw = 0x0E, kRate8000 = 0x02;
  // The talk's own request values; the platform may answer others.
  static constexpr int32_t kAudioType = 1, kTalkType = 2, kBitsType = 16, kSampleType = 48000, kTransType = 1;
  // A start's answer when the platform takes another audio format, which it
  // tells through the parameter callback right after the answer.
  static constexpr int32_t kAudioFormatDiffers = 17;
  // A start's own refusals after the platform took the talk (which it then
  // ends again): no play port was free for the talk, or the microphone did
  // not start. Apart from every code of the platform.
  static constexpr int32_t kNoFreePort = -2;
  static constexpr int32_t kMicrophoneRefused = -3;
  // A stop's answer when the talk had already ended underneath (the platform
  // no longer knew it): what it held is given back all the same.
  static constexpr int32_t kTalkEnded = -4;
  // The platform's answer to a stop of a talk it no longer has.
  static constexpr int32_t kUnknownTalk = 16;

  // The platform's send function, called with the exact type it is defined
  // with: a call through another function type is undefined.
  using SendFunction = int32_t (*)(const uint8_t* data, int32_t length, VPSdk::tagAudioUserParam* user);

  static TalkManager& sharedInstance();

  std::atomic<long> iTalkPort{0};  // 0 before the first talk, -1 after a stopped one; read by the media thread
  int32_t iTalkSeq = 0;

  // The talk request as it stands: the talk's own values, or those the
  // platform told meanwhile (its parameter callback, on its event thread).
  tagGetTalkStreamInfo talkInfo() const;

  int32_t startTalk();
  // 0, kTalkEnded (the talk had ended underneath; its port and microphone are
  // given back), or the platform's refusal (the talk keeps running).
  int32_t stopTalk();
  // The platform ended the talk of `sequence` underneath (live platform
  // queue): when it is the running talk, its port and microphone are given
  // back and the talk forgotten; true then, false for any other talk.
  bool endTalk(int32_t sequence);
  // The screen that shows the talk hears here, on the main queue, that the
  // running talk ended underneath and what it held was given back. Main
  // thread; an empty handler hears nothing.
  void setEndHandler(std::function<void()> handler) { endHandler_ = std::move(handler); }
  // The talk's own port and microphone, without the platform: a free port
  // into iTalkPort, played without a window, and capture into
  // AudioRecordCallback: 0, kNoFreePort (nothing started, iTalkPort -1) or
  // kMicrophoneRefused (the port taken: stopCapture gives it back); then the
  // port stopped and released, iTalkPort -1. A capture started here never
  // sends audio that an earlier one gathered.
  int32_t startCapture();
  void stopCapture();

  int onTalkMediaCallback(int handle, int sequence, int mediaType, const char* nodeId, int paramVal, char* data,
                          int dataLen, void* userParam);
  int onTalkParamCallback(int handle, int talkType, int audioType, int audioBit, int sampleRate, int transMode);
  void onAudioCallFunction(const uint8_t* data, int64_t dataLen, void* userData);

  // One audio frame of a PCM block into out (kFrameBufferBytes); its length,
  // or 0 when the block is refused (empty, odd or too long).
  static size_t buildFrame(const uint8_t* pcm, int64_t length, uint8_t* out);
  static uint8_t linearToALaw(int16_t sample);

  // The capture callback the talk's capture is started with (capture thread).
  // The capture front hands over its blocks as its device delivers them (20 ms
  // each); they are gathered into the 1,024-byte blocks the talk asks for, so
  // each frame carries 512 A-law bytes.
  static void AudioRecordCallback(const uint8_t* data, uint32_t length, void* user);

  // Tests: the send function as the platform hands it out.
  void setSendFunction(SendFunction send, void* user);
  // Tests: where a start asks for the platform's send function (null: the
  // client interface's VPSDK_GetTalkSendFunc), to have it refused.
  using SendFunctionSource = int (*)(int handle, void** send, void** user);
  void setSendFunctionSource(SendFunctionSource source) { sendSource_.store(source); }

 private:
  TalkManager() = default;
  // The request a start sends: written by the start (worker queue) and told
  // by the platform's parameter callback (its event thread) while a start
  // waits or right after; each start sends a copy.
  VPSdk::TalkRequestSlot request_;
  std::atomic<SendFunctionSource> sendSource_{nullptr};
  std::atomic<SendFunction> fSdkAudioCallback{nullptr};
  std::atomic<void*> pAudioUserParam{nullptr};
  std::array<uint8_t, kFrameBufferBytes> audioCBData{};
  std::vector<uint8_t> captured_;  // capture thread: PCM not yet a whole block
  // Set by startCapture(): the capture thread drops captured_ before its next
  // block (a capture left running by a refused stop may still be adding to it).
  std::atomic<bool> clearCaptured_{false};
  // The sequence of the talk that runs (0: none): written on the live platform
  // queue, read by the platform's callback thread to tell which end is ours.
  std::atomic<int32_t> runningSeq_{0};
  std::function<void()> endHandler_;  // main thread only
  // The platform's end notice (its callback thread).
  static void TalkEndCallback(int handle, int sequence, void* user);
};

}  // namespace app::samples
