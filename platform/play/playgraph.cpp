/*
 * Runs one play port from stream bytes to picture and sound. InputData feeds the network source;
 * parsed frames enter through OnFrame, and DispatchFrame sorts them into video, audio and data.
 * Video passes the skip, continuity and size checks, is decoded into a reference frame and joins
 * the play method's queue, which hands it back through OnPlayVideo for drawing. The admission
 * checks compare a frame with m_lastSequence and GetFrameInterval then moves that number on, so
 * the checks must come first. Settings and counters used across threads are atomics.
 */
#include "platform/play/playgraph.h"

#include <cmath>
#include <cstring>

#include "platform/play/ImageConvert.h"
#include "platform/play/PlayLog.h"
#include "platform/play/PlayUtil.h"
#include "platform/play/SnapshotFiles.h"

namespace playsdk {
namespace {

// Tolerance for treating a speed as 1 and an exact frame rate as not given.
constexpr float kEpsilon = 0.000001f;
constexpr uintptr_t kNoWindow = 0xFFFFFFFFu;
constexpr int kLargeFramePixels = 921600;  // 1280 x 720
constexpr int kStreamTypeLayered = 13;
constexpr int kMaxSvcKeyLength = 32;
// Extension 0x93's first byte: the dehaze stage's mode. Mode 1 (automatic)
// opens it unless overridden, which nothing here does.
constexpr int kDehazeOn = 0;
constexpr int kDehazeAuto = 1;
constexpr int kDehazeOff = 2;
constexpr bool kDehazeOverride = false;

bool NearOne(float v) { return std::fabs(v - 1.0f) <= kEpsilon; }

}  // namespace

CPlayGraph::CPlayGraph(int port) : m_playMethod(port), m_callBacks(port), m_overlay(port), m_port(port) {
  m_callBacks.SetOverlay(&m_overlay);
}

CPlayGraph::~CPlayGraph() {
  // A port released while playing still has its play method on the play timer
  // and its delivery thread running: stop both before any stage goes away.
  if (m_playMethod.TimerSlot() >= 0) m_playMethod.Stop();
  m_netSource.Reset();
  m_netSource.Close();
  m_videoRender.Close();
  m_audioRender.Close();
}

// ---------------------------------------------------------------- port operations

int CPlayGraph::OpenStream(int poolSize) {
  if (poolSize <= 0) return 0;
  if (!m_netSource.Open(this, poolSize)) return 0;
  // The mode must be set before opening: only mode 0, live play, gets these thresholds. A fail
  // threshold of 0 switches off refusal by delay in InputData.
  if (m_streamMode.load() == 0) {
    m_delayThreshold.store(kDelayThresholdUs);
    m_slowDownThreshold.store(0);
    m_speedUpThreshold.store(kSpeedUpThresholdUs);
    m_failThreshold.store(0);
  }
  m_window.store(nullptr);
  return 1;
}

int CPlayGraph::CloseStream() {
  m_delayThreshold.store(0);
  m_slowDownThreshold.store(0);
  m_speedUpThreshold.store(0);
  m_failThreshold.store(0);
  m_netSource.Close();
  return 1;
}

int CPlayGraph::SetStreamOpenMode(int mode) {
  if (mode != 0 && mode != 1) return 0;
  m_streamMode.store(mode);
  return 1;
}

int CPlayGraph::Play(void* window) {
  // Play on a playing port resumes it at normal speed; the window argument is ignored.
  if (m_playMethod.IsPlaying()) {
    Pause(0);
    SetPlaySpeed(1.0f);
    return 1;
  }
  if (m_playMethod.Start(this) != 1) {
    PLAY_LOG(kPlayLogError, "play method start failed.");
    return 0;
  }
  m_playMethod.SetStreamMode(m_streamMode.load());
  if (!window) {
    // A port without a view plays its video queue 60 times fast.
    m_fastSkipMode.store(0);
    // With skip mode 0, CheckFastPlaySkip lets frames through at this speed too, so none is
    // dropped for being fast.
    SetPlaySpeed(kNoWindowSpeed);
  }
  // This handle value also means no view, but since it is not null it has passed the test above
  // and plays at normal speed.
  if (reinterpret_cast<uintptr_t>(window) == kNoWindow) window = nullptr;
  m_videoRender.Prepare();
  m_videoRender.AddWindow(window, 0, nullptr);
  m_videoRender.SetCallback(&m_callBacks, 0);
  m_window.store(window);
  m_frameRate.store(0);
  m_exactFrameRate.store(0.0f);
  m_pictureWidth.store(0);
  m_pictureHeight.store(0);
  m_pictureStride.store(0);
  // -1 stands for no frame counted yet; CheckSvcFrame and GetFrameInterval test for it before they
  // measure a gap.
  m_lastSequence.store(-1);
  m_lastSubType.store(1);
  // InputData refuses bytes while this flag is set, so it is cleared only after the sizes and
  // sequence state are reset.
  m_stopFlag.store(0);
  m_overlay.SetWindow(window);
  return 1;
}

int CPlayGraph::Stop() {
  // Set first, so InputData takes no new bytes while the stages below are emptied.
  m_stopFlag.store(1);
  // Only leaves a mark: DispatchFrame picks it up with the next frame it handles and restarts the
  // sound decoder there, on the thread that uses it.
  m_audioBreak.store(true);
  m_speed.store(1.0f);
  m_playMethod.Stop();
  m_netSource.Reset();
  m_videoDecode.Reset();
  m_audioRender.Clear();
  m_videoRender.Close();
  m_overlay.Stop();
  // OnVideoFrame creates the tile decoder on first need, possibly while this runs; the lock guards
  // the pointer between them.
  std::lock_guard<std::mutex> lock(m_multiDecodeLock);
  if (m_multiDecode) m_multiDecode->Stop();
  return 1;
}

int CPlayGraph::OnMultiDecodeOutput(int value, FrameNode* node, DecodeOutParam* picture) {
  // Tiled pictures get their interval here, because the tiled branch of OnVideoFrame returns
  // without asking for one. This call also moves m_lastSequence on.
  m_playMethod.AddVideoFrame(picture, node, GetFrameInterval(node->frame));
  return 1;
}

int CPlayGraph::Pause(int pause) {
  m_pauseFlag.store(pause);
  m_playMethod.Pause(pause);
  m_audioRender.Pause(pause);
  return 1;
}

int CPlayGraph::SetPlaySpeed(float speed) {
  if (speed < kMinSpeed || speed > kMaxSpeed) return 0;
  m_speed.store(speed);
  m_playMethod.SetSpeed(speed);
  // Outside live mode OnPlayAudio writes no sound at other speeds, so sound already queued is
  // dropped too. Live mode keeps it, as its speed shifts between 0.8 and 1.2 all the time.
  if (!NearOne(speed) && m_streamMode.load() != 0) m_audioRender.Clear();
  return 1;
}

int CPlayGraph::PlaySound() { return m_audioRender.Open() == 0 ? 1 : 0; }

int CPlayGraph::StopSound() { return m_audioRender.Close() == 0 ? 1 : 0; }

// ---------------------------------------------------------------- snapshot and play information

namespace {

// More than the 4 bytes a pixel takes in a 32-bit BMP, which leaves room for the header.
constexpr int kSnapBytesPerPixel = 5;  // free space asked for per picture pixel

struct SnapFormat {
  int format;   // ImageFormat
  int quality;  // JPEG only
};

SnapFormat SnapFormatOf(int type) {
  switch (type) {
    case 1: return {kImageJpeg, 100};
    case 2: return {kImageJpeg, 70};
    case 3: return {kImageJpeg, 50};
    case 4: return {kImageJpeg, 30};
    case 5: return {kImageJpeg, 10};
    case 6: return {kImageBmp24, 0};
    case 7: return {kImageTiff, 0};
    default: return {kImageBmp32, 0};
  }
}

// Copied rather than stored through an int pointer, since the caller's buffer need not be aligned.
void PutInt32(char* at, int32_t value) { std::memcpy(at, &value, sizeof(value)); }

constexpr int kPlayTimeLength = 24;
constexpr int kMediaInfoLength = 24;
constexpr int kTimeRecordLength = 56;
constexpr int kIntLength = 4;

}  // namespace

int CPlayGraph::SnapPicture(const char* path, int type) {
  if (!path) return 0;
  CYuvConvert picture;
  if (m_playMethod.CopyCurrentPicture(&picture) != 1) return 0;
  const SnapFormat format = SnapFormatOf(type);
  const int width = picture.GetWidth();
  const int height = picture.GetHeight();
  CreateParentDirectories(path);
  // Widened before multiplying; a 1280 x 720 picture asks for 4,608,000 bytes.
  const uint64_t needed = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kSnapBytesPerPixel;
  if (HasFreeSpace(path, needed) != 1) return 0;
  CImageConvert image;
  // The length is that of an I420 picture: full-size luma plus two quarter-size chroma planes,
  // 1,382,400 bytes for 1280 x 720.
  if (image.Convert(picture.GetBuffer(), width * height * 3 / 2, width, height, kYuvLayoutI420, format.format,
                    format.quality) != 1) {
    return 0;
  }
  return WriteWholeFile(path, image.GetBuffer(), static_cast<size_t>(image.GetLength())) ? 1 : 0;
}

// Returns 1 when the buffer was filled, 0 otherwise. Commands 1 and 2 set *retLen before checking
// the buffer, so a call with a null buffer learns the size; commands 3, 5 and 6 set it only on
// success.
int CPlayGraph::QueryInfo(int cmd, char* buf, int bufLen, int* retLen) {
  PlayFrameInfo frame;
  std::memset(&frame, 0, sizeof(frame));
  const auto current = [&] { return m_playMethod.GetCurrentFrameInfo(&frame) == 1; };
  switch (cmd) {
    case 1: {  // play time
      if (retLen) *retLen = kPlayTimeLength;
      if (!buf || bufLen < kPlayTimeLength) return 0;
      // Clears the caller's whole buffer, not just 24 bytes, and does so before looking for a
      // frame: a port without a current frame returns 0 with a zeroed buffer.
      std::memset(buf, 0, static_cast<size_t>(bufLen));
      if (!current()) return 0;
      const int32_t fields[6] = {frame.nYear, frame.nMonth, frame.nDay, frame.nHour, frame.nMinute, frame.nSecond};
      for (int i = 0; i < 6; ++i) PutInt32(buf + i * kIntLength, fields[i]);
      return 1;
    }
    case 2:  // frame rate
      if (retLen) *retLen = kIntLength;
      if (!buf || bufLen < kIntLength || !current()) return 0;
      PutInt32(buf, frame.nFrameRate);
      return 1;
    case 3: {  // media information
      if (!buf || bufLen < kMediaInfoLength) return 0;
      std::memset(buf, 0, static_cast<size_t>(bufLen));
      // Succeeds even when nothing has played: the picture fields, the sound fields or both then
      // stay zero.
      if (current()) {
        PutInt32(buf, frame.nWidth);
        PutInt32(buf + 4, frame.nHeight);
        PutInt32(buf + 8, frame.nFrameRate);
      }
      AudioOutParam audio;
      std::memset(&audio, 0, sizeof(audio));
      if (m_playMethod.GetLastAudioFrame(&audio, nullptr) == 1) {
        PutInt32(buf + 12, audio.nChannels);
        PutInt32(buf + 16, audio.nBitsPerSample);
        PutInt32(buf + 20, audio.nSampleRate);
      }
      if (retLen) *retLen = kMediaInfoLength;
      return 1;
    }
    case 4:  // frame number; *retLen is left as it was
      if (!buf || bufLen < kIntLength) return 0;
      std::memset(buf, 0, static_cast<size_t>(bufLen));
      if (!current()) return 0;
      PutInt32(buf, static_cast<int32_t>(frame.nSequence));
      return 1;
    case 5: {  // time record
      if (!buf || bufLen < kTimeRecordLength || !current()) return 0;
      char record[kTimeRecordLength] = {};
      // The reverse order of command 1, seconds first. The six values fill 24 of the 56 bytes and
      // the remaining 32 are zero.
      const int32_t fields[6] = {frame.nSecond, frame.nMinute, frame.nHour, frame.nDay, frame.nMonth, frame.nYear};
      for (int i = 0; i < 6; ++i) PutInt32(record + i * kIntLength, fields[i]);
      std::memcpy(buf, record, sizeof(record));
      if (retLen) *retLen = kTimeRecordLength;
      return 1;
    }
    case 6: {  // seconds since the epoch of the frame's local time, 4 bytes wide
      if (!buf || bufLen < kIntLength || !current()) return 0;
      const int64_t seconds =
          CFrameTime::ToSeconds(frame.nYear, frame.nMonth, frame.nDay, frame.nHour, frame.nMinute, frame.nSecond);
      PutInt32(buf, static_cast<int32_t>(seconds));
      if (retLen) *retLen = kIntLength;
      return 1;
    }
    default:
      return 0;
  }
}

// Microseconds of video waiting in both places: in the network source and in the play method's
// queue.
int CPlayGraph::DelayUs() { return m_netSource.GetBufferedVideoTime() + m_playMethod.GetBufferedVideoTime(); }

int CPlayGraph::InputData(const uint8_t* data, int len) {
  if (!data || len <= 0 || m_stopFlag.load()) {
    PLAY_LOG(kPlayLogInfo, "inputdata failed. buf:%p, size:%f, bstop:%d", data, len, m_stopFlag.load());
    return 0;
  }
  const bool realTime = m_streamMode.load() == 0;
  const int bufferSize = m_netSource.GetBufferSize();
  const int maxBufferSize = m_netSource.GetMaxBufferSize();
  if (!realTime) {
    m_netSource.SetReleaseFlag(1);
    // A full buffer is how a caller outside live mode is slowed down: none of the refused bytes
    // are taken, so the same data can be offered again.
    if (bufferSize >= maxBufferSize) {
      PLAY_LOG(kPlayLogInfo, "inputdata failed. buffersize:%d, maxbuffersize:%d", bufferSize, maxBufferSize);
      return 0;
    }
  } else {
    const int delay = DelayUs();
    const int failThreshold = m_failThreshold.load();
    // Live data is also refused once the delay passes the fail threshold, provided that threshold
    // is above 0.
    if ((failThreshold > 0 && failThreshold < delay) || bufferSize >= maxBufferSize) {
      PLAY_LOG(kPlayLogInfo, "inputdata failed. delaytime:%d, failedtime:%d, nBufferSize:%d, nMaxBufferSize:%d", delay,
               failThreshold, bufferSize, maxBufferSize);
      return 0;
    }
  }
  const int result = m_netSource.InputData(data, len);
  if (realTime) {
    // Measured again because the input may have changed it. Release starts at the delay threshold
    // and stops only when the delay is down to 0; in between the flag keeps its value, so it does
    // not flip with each packet.
    const int delay = DelayUs();
    if (delay >= m_delayThreshold.load()) {
      m_netSource.SetReleaseFlag(1);
    } else if (delay <= 0) {
      m_netSource.SetReleaseFlag(0);
    }
  }
  return result;
}

void CPlayGraph::AdjustRealTimeSpeed() {
  if (m_streamMode.load() != 0) return;
  int limit = m_speedUpThreshold.load();
  const float exact = m_exactFrameRate.load();
  const int rate = m_frameRate.load();
  if (std::fabs(exact) <= kEpsilon && rate > 0) {
    // The limit is at least one frame's duration, 40,000 us at 25 frames per second; below that, a
    // single waiting picture could already trigger the faster speed.
    limit = std::max(limit, 1000000 / rate);
  } else if (exact > 0) {
    limit = std::max(limit, static_cast<int>(1000000.0f / exact));
  }
  const int delay = DelayUs();
  float speed = 1.0f;
  if (delay > limit) {
    // With the slow-down threshold at the 0 that OpenStream sets, a delay of 0 or more never
    // selects the slower speed.
    speed = 1.2f;
  } else if (delay < m_slowDownThreshold.load()) {
    speed = 0.8f;
  }
  // Runs after each picture the play method delivers, so in live mode a speed set by a caller
  // lasts only until the next one.
  SetPlaySpeed(speed);
}

// ---------------------------------------------------------------- frame path

int CPlayGraph::OnFrame(PlayFrameInfo* frame) {
  if (!frame) return 0;
  // The node lives on this stack frame; the pointer passed down is valid only until DispatchFrame
  // returns.
  FrameNode node;
  std::memset(&node, 0, sizeof(node));
  node.nTime = static_cast<int32_t>(
      m_frameTimes.ToSeconds(frame->nYear, frame->nMonth, frame->nDay, frame->nHour, frame->nMinute, frame->nSecond));
  node.nValueA = -1;
  node.nValueB = -1;
  node.frame = *frame;
  DispatchFrame(&node);
  return 0;
}

void CPlayGraph::DispatchFrame(FrameNode* node) {
  // A callback result of 0 withholds the frame from all further handling.
  if (m_callBacks.OnFrame(&node->frame) == 0) return;
  // Every intact sound and data record is played, in the order it comes,
  // whatever its number, payload or time: a record delivered twice is heard
  // twice, one overtaken is heard when it comes. Only the sound decoder
  // judges the numbers, to tell whether a frame cut by a record's end may be
  // completed from the next record (CutFrameJoin); after a stop it finds
  // where each track's next frame begins from the stream itself
  // (AmrStreamReader).
  if (m_audioBreak.exchange(false)) m_audioDecode.Restart();
  // Encrypted frames travel on undecrypted: nothing installs a key context.
  switch (node->frame.nType) {
    case kFrameTypeVideo:
      m_callBacks.SetCurrentFrameNumber(static_cast<int>(node->frame.nSequence));
      OnVideoFrame(node);
      break;
    case kFrameTypeAudio:
      OnAudioFrame(&node->frame);
      break;
    case kFrameTypeData:
      if (OnDataFrame(&node->frame) == 1) m_callBacks.OnAnalysisData(&node->frame);
      break;
    default:
      break;
  }
}

// Returns 1 for a frame that was decoded or given to the tile decoder, -1 otherwise. Each refusal
// still queues the frame, with a null picture, so the play method learns of it.
int CPlayGraph::OnVideoFrame(FrameNode* node) {
  const PlayFrameInfo& frame = node->frame;
  if (frame.nEncodeType == 0 && frame.nCheckResult == 0 && m_netSource.DeliveredCodecName()) {
    // A codec the parser named but has no type for has no decoder here:
    // refused (and said) at once, not held back waiting for a key picture its
    // stream may never mark. An unnamed encode type 0 goes through admission:
    // a predicted picture of a stream joined between key pictures has it
    // until the key picture comes.
    ReportRefusedCodec(kFrameTypeVideo, 0);
    m_playMethod.AddVideoFrame(nullptr, node, 0);
    return -1;
  }
  if (CheckFastPlaySkip(frame) == 1) {
    // A frame skipped for speed keeps its share of play time, unlike a refused one, which is
    // queued with interval 0.
    m_playMethod.AddVideoFrame(nullptr, node, GetFrameInterval(frame));
    return -1;
  }
  if (CheckFrameContinuity(frame) == -1) {
    m_playMethod.AddVideoFrame(nullptr, node, 0);
    return -1;
  }
  const int width = frame.nWidth;
  const int height = frame.nHeight;
  const int encodeType = frame.nEncodeType;
  // This codec's picture is set to twice the width and height below, so it counts four times: 1920
  // x 1080 is checked as 8,294,400 pixels. The 64-bit product cannot overflow on sizes from the
  // stream.
  const int64_t pixels = int64_t{width} * height * (encodeType == kVideoSvac ? 4 : 1);
  if (pixels > kMaxPicturePixels) {
    // The stream states the size: no frames are made for a picture larger
    // than any decoder takes. Told once per size and open, not once per
    // picture; the sizes come from the peer, so their set is bounded.
    if (m_refusedSizes.size() < kMaxRefusedSizes && m_refusedSizes.insert({width, height}).second) {
      PLAY_LOG(kPlayLogError, "picture of %dx%d larger than the largest decoded, refused. port:%d", width, height,
               m_port);
    }
    m_playMethod.AddVideoFrame(nullptr, node, 0);
    return -1;
  }
  if (encodeType == kVideoSvac) {
    m_playMethod.SetPictureSize(2 * width, 2 * height);
    if (frame.nSubType == 0) {
      // Set before the decode below, so a key picture is decoded with the key it carries.
      m_videoDecode.SetDecryptKey(frame.extB0Data, std::min<int>(frame.nExtB0Length, kMaxSvcKeyLength));
    }
  } else {
    m_playMethod.SetPictureSize(width, height);
  }
  if (IsTiledFrame(frame)) {
    RefFrame* target = m_playMethod.GetRefFrame(nullptr);
    if (!target) {
      m_playMethod.AddVideoFrame(nullptr, node, 0);
      return -1;
    }
    CMultiDecode* tiles;
    {
      // Held only while the pointer is made and read. Decoding runs outside it, so Stop can take
      // the lock and stop the tile decoder during a decode.
      std::lock_guard<std::mutex> lock(m_multiDecodeLock);
      if (!m_multiDecode) m_multiDecode = std::make_unique<CMultiDecode>(this);
      tiles = m_multiDecode.get();
    }
    // On success nothing is queued here; the finished picture comes back through
    // OnMultiDecodeOutput.
    if (tiles->DecodeFrame(0, node, target) <= 0) m_playMethod.AddVideoFrame(nullptr, node, 0);
    return 1;
  }
  m_videoDecode.SetPictureSize(width, height);
  DecodeOutParam out;
  std::memset(&out, 0, sizeof(out));
  // Cleared for each frame; TakeRefFrame sets it if any request made while this frame is decoded
  // finds the frames withdrawn.
  m_framesWithdrawn = false;
  const int r = DecodeVideo(node, &out);
  if (r > 0) {
    // When the decoder itself fails, GetFrameInterval is not called and m_lastSequence stays put.
    // Outside layered streams the predicted frames that follow then fail CheckFrameContinuity
    // until a frame of sub-type 0 or 8 comes.
    m_playMethod.AddVideoFrame(&out, node, GetFrameInterval(frame));
    return 1;
  }
  // A stop or a flush took the frames back while this one was decoded: it
  // goes with the queue (every stop of a playing port meets the frames
  // still being delivered). A codec without a decoder is told once, not
  // with every frame it fails.
  if (!m_framesWithdrawn && !ReportRefusedCodec(kFrameTypeVideo, encodeType)) {
    PLAY_LOG(kPlayLogError, "video decode failed. ret:%d, FrameID:%d", r, frame.nSequence);
  }
  m_playMethod.AddVideoFrame(nullptr, node, 0);
  return -1;
}

// True when the codec is refused, whether or not a line is logged this time; false when a decoder
// exists and just this frame failed, which the video path then logs itself.
bool CPlayGraph::ReportRefusedCodec(uint8_t kind, int encodeType) {
  const bool video = kind == kFrameTypeVideo;
  // Encode type 0 stands for every codec the parser has no type for: two of
  // them on one port are two codecs, told apart by the name it gave them.
  const char* named = m_netSource.DeliveredCodecName();
  std::tuple<uint8_t, int, std::string> key{kind, encodeType, named ? named : ""};
  if (m_refusedCodecs.count(key) != 0) return true;
  // A decoder that exists but failed on this frame is the stream's damage,
  // which the frame path reports as it goes; here only a missing decoder.
  if (encodeType != 0 &&
      (video ? CreateVideoAdapter(encodeType) != nullptr : m_audioDecode.CurrentEncodeType() != -1)) {
    return false;
  }
  // The names come from the peer's stream: past the bound a further codec is
  // refused without a line of its own, so neither the set nor the log grows
  // with whatever a stream claims.
  if (m_refusedCodecs.size() >= kMaxRefusedCodecs) return true;
  m_refusedCodecs.insert(std::move(key));
  const char* what = video ? "video" : "audio";
  if (named) {
    PLAY_LOG(kPlayLogError, "no %s decoder for encode type %d (codec %s), port:%d", what, encodeType, named, m_port);
  } else {
    PLAY_LOG(kPlayLogError, "no %s decoder for encode type %d, port:%d", what, encodeType, m_port);
  }
  return true;
}

// exclude is the luma pointer of a picture still being read, whose frame must not be handed out as
// the target. The withdrawn mark is only ever set here, so a later success does not hide an
// earlier withdrawal.
RefFrame* CPlayGraph::TakeRefFrame(const uint8_t* exclude) {
  bool withdrawn = false;
  RefFrame* frame = m_playMethod.GetRefFrame(exclude, &withdrawn);
  if (withdrawn) m_framesWithdrawn = true;
  return frame;
}

// A positive result is the number of body bytes the decoder used, which ProcessPicture relies on
// to find a second field. 0 means no picture to show, -2 that the picture was decoded but could
// not be processed.
int CPlayGraph::DecodeVideo(FrameNode* node, DecodeOutParam* out) {
  PlayFrameInfo& frame = node->frame;
  RefFrame* ref = TakeRefFrame(nullptr);
  if (!ref) {
    if (!m_framesWithdrawn) PLAY_LOG(kPlayLogError, "Get refframe fail");
    return -1;
  }
  const int encodeType = frame.nEncodeType;
  DecodeInParam in{};
  in.pRef = ref;
  in.pData = frame.pBody;
  in.nDataLen = static_cast<int32_t>(frame.nBodyLength);
  in.nOption = 1;
  in.nOutputType = 1;
  in.nSpeedFlags = NearOne(m_speed.load()) ? kDecodeSpeedNormal : 0;
  in.nFrameSubType = encodeType == kVideoSvac ? 0 : frame.nSubType;
  std::memset(&m_extra, 0, sizeof(m_extra));
  m_extra.nFrameValueA = static_cast<int32_t>(frame.nContainerIndirect);
  m_extra.nFrameValueB = frame.nContainerFlag;
  const int r = m_videoDecode.DecodeEx(encodeType, &in, out, &m_extra);
  if (r > 0 && out->nIsUseful == 0) {
    PLAY_LOG(kPlayLogInfo, "decode video nIsUseful==0, seq:%d", frame.nSequence);
    // The decoder took the frame although it gave no picture, so its number is counted; otherwise
    // the next predicted frame would look like a gap.
    GetFrameInterval(frame);
    ConfigureChain(frame, out);
    return 0;
  }
  if (r > 0) {
    if (ProcessPicture(r, frame, &in, out) != 0) {
      // Counted for the same reason: the decode succeeded and later frames can build on it.
      GetFrameInterval(frame);
      if (!m_framesWithdrawn) PLAY_LOG(kPlayLogError, "process yuv failed. FrameID:%d", frame.nSequence);
      return -2;
    }
    return r;
  }
  return r;
}

void CPlayGraph::ConfigureChain(const PlayFrameInfo& frame, const DecodeOutParam* out) {
  if (frame.nType != kFrameTypeVideo) return;
  const int width = frame.nWidth;
  const int height = frame.nHeight;
  // Sizes change only on a key picture that differs from the stored size, so the stages are not
  // resized for each frame.
  if (IsKeySubType(frame.nSubType) && (width != m_pictureWidth.load() || height != m_pictureHeight.load())) {
    // Pictures queued at the old size would come out of the fisheye stage wrong.
    if (m_algorithms.IsOpen(VideoAlgorithm::Fisheye)) m_playMethod.Flush();
    const int stride = out ? out->nStride[0] : 0;
    m_algorithms.Resize(width, height, stride);
    m_pictureWidth.store(width);
    m_pictureHeight.store(height);
    m_pictureStride.store(stride);
  }
  if (frame.nExt93Flag == 1) {
    const int mode = frame.nExt93Value[0];
    // Modes 0 and 1 open the stage and 2 closes it; any other value leaves it as it is. The
    // parameters are passed on in each case.
    if (mode == kDehazeOn || (mode == kDehazeAuto && !kDehazeOverride)) {
      m_algorithms.Open(VideoAlgorithm::Dehaze);
    } else if (mode == kDehazeOff) {
      m_algorithms.Close(VideoAlgorithm::Dehaze);
    }
    m_algorithms.SetParams(VideoAlgorithm::Dehaze, frame.nExt93Value[3], frame.nExt93Value[1], frame.nExt93Value[2],
                           mode);
  }
}

// Interleaves two fields into a fresh frame: top fills the even rows, bottom the odd ones. With
// halves set, both fields lie in one picture, one above the other: at 576 rows, source row 0 goes
// to row 0 and source row 288 to row 1. False, with *out unchanged, when no frame is free or the
// result does not fit.
bool CPlayGraph::Weave(const DecodeOutParam& top, const DecodeOutParam& bottom, bool halves, DecodeOutParam* out) {
  RefFrame* target = TakeRefFrame(top.pY);
  if (!target) return false;
  const int width = top.nWidth[0];
  const int fieldRows = halves ? top.nHeight[0] / 2 : top.nHeight[0];
  if (width > target->stride[0] || 2 * fieldRows > target->rows[0]) return false;
  for (int plane = 0; plane < 3; ++plane) {
    const uint8_t* srcTop = plane == 0 ? top.pY : plane == 1 ? top.pU : top.pV;
    const uint8_t* srcBottom = plane == 0 ? bottom.pY : plane == 1 ? bottom.pU : bottom.pV;
    uint8_t* dst = plane == 0 ? target->pY : plane == 1 ? target->pU : target->pV;
    const int pitch = top.nStride[plane];
    const int dstPitch = target->stride[plane];
    const int w = plane == 0 ? width : width / 2;
    const int rows = plane == 0 ? fieldRows : fieldRows / 2;
    // Counted in rows of the current plane: for a 576-row picture 288 in luma, 144 in chroma.
    const int bottomOffset = halves ? rows : 0;
    for (int r = 0; r < rows; ++r) {
      std::memcpy(dst + static_cast<ptrdiff_t>(2 * r) * dstPitch, srcTop + static_cast<ptrdiff_t>(r) * pitch, w);
      std::memcpy(dst + static_cast<ptrdiff_t>(2 * r + 1) * dstPitch,
                  srcBottom + static_cast<ptrdiff_t>(r + bottomOffset) * bottom.nStride[plane], w);
    }
  }
  // Built aside and assigned last, because the caller may pass the same object as top and out.
  DecodeOutParam woven = top;
  woven.pY = target->pY;
  woven.pU = target->pU;
  woven.pV = target->pV;
  for (int i = 0; i < 3; ++i) woven.nStride[i] = target->stride[i];
  woven.nHeight[0] = 2 * fieldRows;
  woven.nHeight[1] = woven.nHeight[2] = fieldRows;
  // The picture now lies in the target, so the index must name that frame and no longer the one
  // decoded into.
  woven.index = target->index;
  *out = woven;
  return true;
}

int CPlayGraph::ProcessPicture(int decodeResult, const PlayFrameInfo& frame, DecodeInParam* in, DecodeOutParam* out) {
  ConfigureChain(frame, out);
  const int encodeType = frame.nEncodeType;
  const uint32_t bodyLength = frame.nBodyLength;
  const int scanMode = frame.nScanMode;
  // Stage 1: a second field still in the body.
  RefFrame* ref = in->pRef;
  // Runs when the decoder stopped short of the body's end and the frame has room for twice the
  // rows. With 3,000 of 5,000 bytes used, the other 2,000 are decoded as the second field. The
  // test for a positive result comes before the cast, which would turn a negative one into a huge
  // count.
  if (ref && out->nHeight[0] * 2 <= ref->rows[0] && decodeResult > 0 &&
      static_cast<uint32_t>(decodeResult) < bodyLength && encodeType != kVideoSvac) {
    // Excludes the first field's frame, which is still needed for weaving.
    RefFrame* second = TakeRefFrame(out->pY);
    if (!second) return -1;
    DecodeInParam rest = *in;
    rest.pRef = second;
    rest.pData = frame.pBody + decodeResult;
    rest.nDataLen = static_cast<int32_t>(bodyLength - static_cast<uint32_t>(decodeResult));
    DecodeOutParam field;
    std::memset(&field, 0, sizeof(field));
    if (m_videoDecode.Decode(encodeType, &rest, &field) < 0) return -1;
    if (scanMode == 0) {
      if (!Weave(*out, field, false, out)) return -1;
    } else {
      *out = field;
    }
  }
  // Stage 2: the two halves of the picture are its two fields.
  if (scanMode == 0) {
    DecodeOutParam picture = *out;
    if (!Weave(picture, picture, true, out)) return -2;
  }
  // Stages 3 to 5 (rotation, flip, colour) are neutral on this platform.
  return 0;
}

int CPlayGraph::OnAudioFrame(PlayFrameInfo* frame) {
  if (frame->nCheckResult != 0) return -1;
  if (frame->nEncodeType == 0 && m_netSource.DeliveredCodecName()) {
    // A sound codec the parser named but has no type for: refused and said,
    // whatever format its record states.
    ReportRefusedCodec(kFrameTypeAudio, 0);
    return -1;
  }
  // A record without a full sound format is dropped before it reaches the decoder.
  if (frame->nSampleRate == 0 || frame->nChannels == 0 || frame->nBitsPerSample == 0) return -1;
  AudioOutParam audio;
  std::memset(&audio, 0, sizeof(audio));
  if (m_audioDecode.Decode(frame, &audio) < 0) {
    ReportRefusedCodec(kFrameTypeAudio, frame->nEncodeType);
    return -1;
  }
  m_playMethod.AddAudioFrame(frame, &audio);
  return 1;
}

int CPlayGraph::OnDataFrame(PlayFrameInfo* frame) { return frame->nCheckResult != 0 ? -1 : 1; }

int CPlayGraph::OnPlayVideo(DecodeOutParam* picture, PlayFrameInfo* frame, int skip) {
  DecodeOutParam shown;
  // A skipped picture is not drawn, but the live speed is still adjusted below because the queue
  // has moved on.
  if (skip == 0 && m_algorithms.Run(picture, &shown) == 1) m_videoRender.Render(&shown, 0);
  AdjustRealTimeSpeed();
  return 1;
}

// Draws again without touching the speed, unlike OnPlayVideo.
int CPlayGraph::OnRefreshVideo(DecodeOutParam* picture, PlayFrameInfo* frame, int flag) {
  DecodeOutParam shown;
  if (m_algorithms.Run(picture, &shown) == 1) m_videoRender.Render(&shown, 0);
  return 1;
}

int CPlayGraph::OnPlayAudio(AudioOutParam* audio, PlayFrameInfo* frame, int skip) {
  // Live sound is written at any speed; otherwise only at normal speed.
  if (skip == 0 && audio && (NearOne(m_speed.load()) || m_streamMode.load() == 0)) m_audioRender.Write(audio);
  return 1;
}

// ---------------------------------------------------------------- admission and timing

bool CPlayGraph::IsLayered(const PlayFrameInfo& frame) {
  // The first extension byte is the layer count; with a single layer the ordinary continuity rule
  // applies.
  return frame.nStreamType == kStreamTypeLayered && frame.byExt94[0] > 1;
}

// Returns 1 to skip the frame and -1 to decode it. Mode 0 never skips, mode 1 skips only when play
// is too fast for the picture size, and other modes skip regardless of speed.
int CPlayGraph::CheckFastPlaySkip(const PlayFrameInfo& frame) {
  if (frame.nType != kFrameTypeVideo) return -1;
  const int mode = m_fastSkipMode.load();
  if (mode == 0) {
    m_playMethod.SetFastMode(0);
    return -1;
  }
  const float speed = m_speed.load();
  const float rate = static_cast<float>(m_frameRate.load());
  if (mode == 1) {
    const int pixels = static_cast<int>(frame.nWidth) * static_cast<int>(frame.nHeight);
    // At 1920 x 1080 and 25 frames per second, speed 4 gives 100 pictures a second, above 60, and
    // counts as fast; speed 2 does not. Smaller pictures need more than 8 times speed and 240 a
    // second.
    const bool fast = pixels >= kLargeFramePixels ? (speed > 2.01f && rate * speed > 60.0f)
                                                   : (speed > 8.01f && rate * speed > 240.0f);
    if (!fast) {
      m_playMethod.SetFastMode(0);
      return -1;
    }
  }
  m_playMethod.SetFastMode(1);
  const int subType = frame.nSubType;
  if (subType == 0) return -1;
  if (subType == 8) {
    // At 25 frames per second and speed 8, n is 1 + 200 / 50 = 5: frames of this sub-type are kept
    // when their number is a multiple of 5 or lies more than 5 past the last one counted. Key
    // pictures have already passed, and the remaining sub-types are skipped.
    const uint32_t n = 1 + static_cast<uint32_t>(rate * speed / 50.0f);
    const uint32_t seq = frame.nSequence;
    const uint32_t last = static_cast<uint32_t>(m_lastSequence.load());
    if (seq % n == 0 || seq - last > n) return -1;
  }
  return 1;
}

int CPlayGraph::CheckFrameContinuity(const PlayFrameInfo& frame) {
  if (frame.nCheckResult != 0) return -1;
  if (IsLayered(frame)) return CheckSvcFrame(frame);
  const int subType = frame.nSubType;
  // These sub-types are accepted after a gap; any other needs the frame directly before it, so
  // after 41 only 42 passes.
  if (subType == 0 || subType == 8) return 1;
  const uint32_t seq = frame.nSequence;
  return seq == static_cast<uint32_t>(m_lastSequence.load()) + 1 ? 1 : -1;
}

// Admission for layered streams, where a lost upper-layer frame need not stop play. The group
// length p is 4 for three layers and 8 for four. Losing a base frame clears m_synchronised, and
// everything is then refused until a key picture sets it again.
int CPlayGraph::CheckSvcFrame(const PlayFrameInfo& frame) {
  const int layers = frame.byExt94[0];
  const uint32_t p = static_cast<uint32_t>(std::pow(2.0, layers - 1));
  const uint32_t seq = frame.nSequence;
  if (frame.nType == kFrameTypeVideo && frame.nSubType == 0) m_synchronised.store(1);
  if (m_synchronised.load() == 0) return -1;
  const int lastSigned = m_lastSequence.load();
  const uint32_t last = static_cast<uint32_t>(lastSigned);
  if (frame.byExt94[1] == 0) {
    m_baseSequence.store(static_cast<int>(seq));
    if (lastSigned == -1 || frame.nSubType != 1) return 1;
    // Base frames are at most p numbers apart, so a larger gap before a predicted base frame means
    // one was lost.
    if (seq - last > p) {
      m_synchronised.store(0);
      return -1;
    }
    return 1;
  }
  const uint32_t base = static_cast<uint32_t>(m_baseSequence.load());
  // So far past the last base, this frame belongs to a later group whose own base never came.
  if (seq - base >= p) {
    m_synchronised.store(0);
    return -1;
  }
  if (layers == 3) {
    // With base 100 and 102 missing, 103 is refused. Its number is still recorded, so the next
    // base, 104, is measured from 103.
    if (seq - last >= 2 && seq - base == 3) {
      m_lastSequence.store(static_cast<int>(seq));
      return -1;
    }
    return 1;
  }
  if (layers == 4) {
    if (frame.nSubType != 0 && seq <= last) return -1;
    // The frames 3 and 7 past the base are accepted only directly after their predecessor.
    if (seq - last >= 2 && (seq - base == 3 || seq - base == 7)) {
      m_lastSequence.store(static_cast<int>(seq));
      return -1;
    }
    if (seq - last < 2 || seq - base < 5 || last - base == 4) return 1;
    // With base 100 and 104 lost, 105 arrives after 103 and is refused. Moving the last number to
    // 107 makes the test above refuse 106 and 107 too, so the rest of the group is dropped and
    // play goes on at 108.
    m_lastSequence.store(static_cast<int>(base + 7));
    return -1;
  }
  return 1;
}

// Gives the frame's play time in microseconds and records its number, so call it once per counted
// frame and only after the admission checks. A frame rate of 0 returns early and records nothing.
int CPlayGraph::GetFrameInterval(const PlayFrameInfo& frame) {
  const int rate = frame.nFrameRate;
  if (rate == 0) return 0;
  const float exact = frame.fFrameRate;
  m_frameRate.store(rate);
  m_exactFrameRate.store(exact);
  // The exact rate wins when given: 29.97 yields 33,366 us, while a plain 25 yields 40,000.
  const int interval = std::fabs(exact) <= kEpsilon ? 1000000 / rate : static_cast<int>(1000000.0f / exact);
  const uint32_t seq = frame.nSequence;
  const int lastSigned = m_lastSequence.load();
  const uint32_t last = static_cast<uint32_t>(lastSigned);
  uint32_t d = 1;
  if (IsLayered(frame) && lastSigned != -1) {
    const uint32_t p = static_cast<uint32_t>(std::pow(2.0, frame.byExt94[0] - 1));
    const uint32_t base = static_cast<uint32_t>(m_baseSequence.load());
    if (p <= seq - base || p < seq - last || last >= seq) {
      d = 1;
    } else {
      // The frame also takes the time of the missing numbers before it: 102 after 100 counts for
      // two intervals, 80,000 us at 25 frames per second.
      d = seq - last;
    }
  } else {
    const int mode = m_streamMode.load();
    if ((mode == 1 || mode == 2) && m_lastSubType.load() == 0 && frame.nSubType == 0 && lastSigned != -1) {
      // Two key pictures in a row outside live mode suggest the frames between were left out, so
      // the gap is played in full: 125 after 100 lasts 25 intervals. Gaps of 60 or more, or of
      // four seconds of frames, count as one interval instead of a long wait.
      d = seq - last;
      if (d >= 60 || d >= static_cast<uint32_t>(4 * rate)) d = 1;
    }
  }
  m_lastSequence.store(static_cast<int>(seq));
  m_lastSubType.store(frame.nSubType);
  return interval * static_cast<int>(d);
}

}  // namespace playsdk
