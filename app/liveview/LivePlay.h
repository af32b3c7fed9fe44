#pragma once
// The live play managers: PreviewManager joins one camera's real-time stream
// of the video platform to a play port drawing into a video sink, and
// PlayerManager wraps the play interface's start and stop sequences.
//
// The port is taken and opened before the stream is asked for, so no block of
// the stream is refused for want of a playing port; a stream the platform
// refuses gives its port back. A stop frees the port whether or not the
// platform agrees to close the stream, so that nothing keeps drawing into the
// window of a screen that has gone. A stream the port refuses as one it
// cannot parse reaches the screen as a dropped one. The manager holds the sink
// while a port draws into it.
//
// One instance each for the process. Their operations block until the
// platform answers (up to 5 s) and run on a worker queue, never the main
// thread; the media callback runs on the platform's media thread and feeds
// the port its stream was opened with, which the stream's user pointer
// carries. One live stream at a time: an open closes the one open first.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "kit/media/VideoView.h"

struct VPSDKPtzInfo;

namespace app::liveview {

// The live view's play port: -1 when none is taken. Written by the opening
// thread, read by the platform's media thread.
extern std::atomic<long> realPlayPort;

// Copies the store's camera id into a record's fixed text field (zero
// filled); false, with nothing copied, when the id does not fit whole: a cut
// id would name another camera.
bool copyChannelID(char* field, size_t capacity);
template <size_t N>
bool copyChannelID(char (&field)[N]) {
  return copyChannelID(field, N);
}

class PlayerManager {
 public:
  // The input pool of every port opened here.
  static constexpr int kInputPoolBytes = 2048000;

  static PlayerManager& sharedInstance();

  // A free play port, or -1 when none is free.
  long getFreePort();
  // Opens the port for stream input and plays it into the window; the play's result.
  bool startRealPlay(long port, kit::media::VideoView* window);
  // The same in recorded-playback mode, with shared sound.
  bool startRecordPlay(long port, kit::media::VideoView* window);
  // Stops, closes and frees the port; the release's result.
  bool stopRealPlay(long port);
  bool stopRecordPlay(long port);
  // Talk: opens the port for the device's audio, plays it without a window
  // with its sound, and starts capturing 16-bit PCM at 8,000 Hz in 1,024-byte
  // blocks into `capture` (with `user`); the capture's result.
  using CaptureCallback = void (*)(const uint8_t* data, uint32_t length, void* user);
  static constexpr int kTalkBits = 16, kTalkRate = 8000, kTalkBlockBytes = 1024;
  bool startTalk(long port, CaptureCallback capture, void* user);
  // Stops the port, the sound and the capture and frees the port; the release's result.
  bool stopTalk(long port);

 private:
  PlayerManager() = default;
};

class PreviewManager {
 public:
  static constexpr int kStreamTimeoutMs = 5000;
  // No play port was free (the play side is not ready).
  static constexpr int32_t kNoFreePort = 1007;
  // The request record's mode values of a live open.
  static constexpr int32_t kRightFlag = 1, kStreamType = 1, kMediaType = 3, kTransType = 1;
  // The play interface's snapshot type: JPEG at quality 100.
  static constexpr int kSnapJpeg = 1;

  static PreviewManager& sharedInstance();

  // Opens the store's camera live into the window: 0, kNoFreePort, or the
  // client interface's code (the port is then given back). A stream still
  // open is closed first; when the platform refuses that close, its code is
  // returned and nothing new is opened.
  int32_t openRealPlay(std::shared_ptr<kit::media::VideoView> window);
  // Closes the stream and frees the port (the port even when the platform
  // refuses the close); 0, or the platform's code of the refused close.
  int32_t stopRealPlay();
  // Pauses (true) or resumes the live port; the play interface's result.
  int32_t pauseRealPlay(bool pause);
  // Saves the live port's current picture as a JPEG file in Documents/Media/
  // <yyyyMMdd>/<yyyyMMddHHmmssSSS>.jpg (local time) and hands it to the photo
  // album; true when the file was written (false with no picture yet).
  bool doSnap();
  // Pan and tilt (a direction code) or lens (an operation 0 to 5) of the
  // store's camera; stop false starts the movement, true ends it. They block
  // up to the store's time-out; the client interface's result.
  int32_t ptzDirection(int32_t direction, int32_t step, bool stop);
  int32_t ptzCamara(int32_t operation, int32_t step, bool stop);

  int32_t nRealSeq_ = 0;  // the open stream's sequence; 0 when none

  // The screen that shows the live stream hears here, on the main queue, that
  // the platform reported the open stream dropped (its media session ended,
  // as when the media server goes). A stream closed by stopRealPlay is not
  // reported. Main thread; an empty handler hears nothing.
  void setDropHandler(std::function<void()> handler) { dropHandler_ = std::move(handler); }
  const std::function<void()>& dropHandler() const { return dropHandler_; }
  // The live port refused the stream `sequence` as one it cannot parse
  // (platform media thread): the screen hears it through the drop handler,
  // once per stream, as it hears a dropped stream; the play log says why.
  void streamRefused(int sequence);

  // Tests: a fresh process (the port given back, nothing held).
  void reset();

 private:
  PreviewManager() = default;
  // The platform's drop notice, on its event thread.
  static void streamDropped(int handle, int sequence, void* user);
  void releasePort();
  using PtzCall = int (*)(int, const VPSDKPtzInfo*, int);
  int32_t sendPtz(PtzCall call, int32_t command, int32_t step, bool stop);
  std::shared_ptr<kit::media::VideoView> window_;  // the sink the live port draws into, while it does
  // The sequence of the stream open and not being closed (0: none); written by
  // the opening thread, read by the platform's event thread.
  std::atomic<int32_t> liveSequence_{0};
  // The stream whose refusal is told or on its way to the main queue (0: none).
  std::atomic<int32_t> refusedSequence_{0};
  std::function<void()> dropHandler_;  // main thread only
};

}  // namespace app::liveview
