#pragma once
// CAudioDecode: the audio decode stage of a play graph.
//
// Takes one audio frame at a time, picks a codec adapter by the frame's audio
// encode type, decodes the payload into the stage's 64 KiB work buffer and
// fills the AudioOutParam, which points into that buffer until the next call.
// The stage knows nothing of timing or output devices. No lock: only the
// graph's frame path (the delivery thread) calls it. It lives as long as its
// play graph, which is one open of a port's stream.
#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "platform/play/AudioDecode/AmrStreamReader.h"
#include "platform/play/AudioDecode/CutFrameJoin.h"
#include "platform/play/DecodeParams.h"
#include "platform/play/PlayFrameInfo.h"

namespace playsdk {

constexpr uint32_t AUDIO_WORK_BUFFER_SIZE = 65536;

// Audio encode types (the frame's nEncodeType).
constexpr int kAudioPcm8 = 7;
constexpr int kAudioG729 = 8;
constexpr int kAudioIma = 9;
constexpr int kAudioG711u = 10;
constexpr int kAudioPcm16 = 12;
constexpr int kAudioMsAdpcm = 13;
constexpr int kAudioG711a = 14;
constexpr int kAudioAmr = 15;
constexpr int kAudioPcm16B = 16;
constexpr int kAudioAmrB = 20;
constexpr int kAudioMpegAudio = 21;
constexpr int kAudioG711uB = 22;
constexpr int kAudioG7231 = 25;
constexpr int kAudioAac = 26;
constexpr int kAudioMp2 = 31;
constexpr int kAudioOgg = 32;
constexpr int kAudioMp3 = 33;
constexpr int kAudioG7221 = 34;
constexpr int kAudioTalk = 48;
constexpr int kAudioTalkB = 49;

class ISFAudioDecode {
 public:
  virtual ~ISFAudioDecode() = default;
  virtual int Open() = 0;
  virtual int Decode(PlayFrameInfo* frame, AudioOutParam* out) = 0;
  virtual int Close() = 0;
  // Why the last Open failed, as the log says it ("load g729dec dll
  // failed."); null when it did not fail or has nothing to say. The stage
  // logs it, once per encode type for its life: a missing plug-in fails the
  // open of every frame of its codec.
  virtual const char* OpenFailure() const { return nullptr; }
};

// One track's AMR stream: what its numbers tell (CutFrameJoin) and where its
// frames begin (AmrStreamReader). The stage keeps these, not its AMR adapter:
// a sound record of another encode type between two AMR records (another
// track's codec, one without a decoder) replaces the adapter, and the track's
// next AMR record must still be read from where its frames begin.
struct AmrTrackStream {
  CutFrameJoin join;
  AmrStreamReader reader;
};
// One for each track a record can name (its byExt96 second byte).
using AmrTrackStreams = std::array<AmrTrackStream, 256>;

// Makes the adapter for an encode type; null when there is none. An AMR
// adapter reads and moves the tracks' streams it is given, which outlive it.
std::unique_ptr<ISFAudioDecode> CreateAudioAdapter(int encodeType, AmrTrackStreams* amrTracks);

class CAudioDecode {
 public:
  CAudioDecode() = default;
  virtual ~CAudioDecode();
  CAudioDecode(const CAudioDecode&) = delete;
  CAudioDecode& operator=(const CAudioDecode&) = delete;

  // 0 decoded; -1 refused; -2 the codec produced nothing.
  int Decode(PlayFrameInfo* frame, AudioOutParam* out);
  int Close();
  // Play stopped: the AMR tracks' kept starts and counters are dropped, and
  // where each track's next frame begins is found from its next payload.
  void Restart();
  int CurrentEncodeType() const { return m_encodeType; }

 private:
  int CreateDecoder(int encodeType);

  int m_encodeType = -1;
  std::unique_ptr<ISFAudioDecode> m_adapter;
  // The encode types whose failed open has been logged. Only types with an
  // adapter get here, so the set stays as small as the adapter table.
  std::set<int> m_toldOpenFailures;
  std::vector<uint8_t> m_work;
  // Made with the work buffer; kept across adapters, cleared by a stop.
  std::unique_ptr<AmrTrackStreams> m_amrTracks;
  float m_volume = 1.0f;
};

}  // namespace playsdk
