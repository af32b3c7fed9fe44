#pragma once
// The vendor's earlier stream formats, each a parser over the framework's
// start-code loop (or, for the old audio stream, a loop of its own):
//
// - CVSPTStream: "VSPT" frames of MPEG-4 Part 2 video and 00 00 01 F0 audio.
// - CVSOldStream: 00 00 01 F0 audio frames in an 8- or 16-byte header form; on
//   meeting the start code of a richer format it hands the whole stream to
//   that format's parser for good.
// - CNewStream: 00 00 01 FA..FD video with 16-byte key-frame and 8-byte other
//   headers, F0 audio and F1 side data.
// - CHBStream: MPEG-4 video cut into 1040-byte F2 packets, reassembled into an
//   elementary stream that CRawMPEG4StreamEx cuts into frames again.
//
// Lengths come from the stream: negative, oversized or zero-divisor fields are
// refused (the frame is marked damaged) and nothing is read outside the window.
// Each parser is owned by its analyzer and runs on the thread that feeds it.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/play/stream/ESParsers.h"
#include "platform/play/stream/StreamParseBase.h"

namespace Daver::StreamParser {

constexpr uint32_t kAudioStartCode = 0x000001F0u;
constexpr uint32_t kDataStartCode = 0x000001F1u;
constexpr uint32_t kHbPacketStartCode = 0x000001F2u;
constexpr uint32_t kVsptMagic = FourCC("VSPT");
constexpr int32_t kShortAudioHeader = 8;
constexpr int32_t kLongAudioHeader = 16;
constexpr int32_t kHbPacketLength = 1040;
constexpr int32_t kHbPayloadLength = 1024;
// Stated lengths above this are taken as damage rather than waited for.
constexpr int32_t kVendorMaxFrameLength = 32 * 1024 * 1024;

// The 4 window bytes at position as one big-endian value (0 bytes outside).
inline uint32_t WindowValueAt(const CLogicData& window, int32_t position) {
  return static_cast<uint32_t>(window.byteAt(position)) << 24 | static_cast<uint32_t>(window.byteAt(position + 1)) << 16 |
         static_cast<uint32_t>(window.byteAt(position + 2)) << 8 | window.byteAt(position + 3);
}

// Reads an audio frame of the given header length at position; false when the
// frame and the 4 bytes after it are not all in the window yet.
bool ReadAudioFrame(CLogicData& window, int32_t position, int32_t headerLength, int32_t streamType,
                    ParsedFrameInfo& record);

class CVSPTStream : public CStreamParseBase {
 public:
  int32_t StreamType() const override { return STREAM_TYPE_VSPT; }

 protected:
  bool IsFrameStart(uint32_t value) override;
  bool ParseHeader(CLogicData& window, int32_t position, ParsedFrameInfo& record) override;
  void CheckFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record) override;
  bool IsStartCode(uint32_t value) override;

 private:
  void AnalyseVideo(ParsedFrameInfo& record);

  CFrameHelper helper_;
  CMPEG4ESParser mpeg4_;
  RecordCounter videoCount_{1};
  RecordCounter audioCount_{1};
};

class CVSOldStream : public IStreamAnalzyer {
 public:
  int32_t Parse(CLogicData* window, IFrameCallBack* callback) override;
  int32_t StreamType() const override { return delegate_ ? delegate_->StreamType() : 0; }
  int32_t Initialise() override { return 0; }
  // The parser the stream was handed to, or null.
  const IStreamAnalzyer* Delegate() const { return delegate_.get(); }

 private:
  struct Pending {
    ParsedFrameInfo record;
    int64_t bodyOffset;
    int64_t frameStart;
  };
  enum class Form : int32_t { Undecided = -1, Short = 0, Long = 1 };

  // What a re-detection over the window decided.
  enum class Redetection {
    HandedOver,  // another format's parser took the stream (result answered)
    Wait,        // too few bytes to tell: the window is kept whole (result answered)
    Stay,        // nothing else found, or only this format again: the start code
                 // is taken as part of the audio stream and the walk goes on
  };

  // Runs detection over the whole window when another format's start code shows
  // up. Detection may answer the old audio stream itself (its statistics count
  // the same F0 codes this parser reads) or a format without a parser here;
  // handing the stream to either would meet the same start code again, so the
  // parser stays: a hand-over never leads back to this format, and no chain of
  // hand-overs can grow.
  Redetection HandOver(CLogicData& window, IFrameCallBack& callback, int32_t& result);
  // Forgets the frames read but not handed on in this parse call; they are read
  // again, with the same sequence numbers, from the kept window.
  void DropPending();
  // Reads the frame at position; false when bytes are missing.
  bool ReadFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record);
  int32_t Flush(IFrameCallBack& callback, CLogicData& window);

  std::unique_ptr<IStreamAnalzyer> delegate_;
  RecordCounter frameCount_{1};
  Form form_ = Form::Undecided;
  std::vector<Pending> pending_;
};

class CNewStream : public CStreamParseBase {
 public:
  int32_t StreamType() const override { return STREAM_TYPE_NEW; }

 protected:
  bool IsFrameStart(uint32_t value) override;
  bool ParseHeader(CLogicData& window, int32_t position, ParsedFrameInfo& record) override;
  void CheckFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record) override;
  bool IsStartCode(uint32_t value) override;
  void Deliver(const ParsedFrameInfo& record, int32_t position) override;
  void BeginParse(CLogicData& window, IFrameCallBack& callback) override { copies_.FreeAll(); }

 private:
  // The frame with its not-interpreted header byte at `index` reading 0.
  const uint8_t* WithClearedByte(const uint8_t* frame, int32_t length, int32_t index);
  bool ParseData(CLogicData& window, int32_t position, ParsedFrameInfo& record);
  bool ParseVideo(CLogicData& window, int32_t position, ParsedFrameInfo& record);
  bool ParseKeyFrame(CLogicData& window, int32_t position, const uint8_t* head, bool useH264,
                     ParsedFrameInfo& record);

  CH264ESParser h264_;
  CFrameHelper helper_;
  FrameCopyList copies_;  // frames handed on as copies, until the next input
  ParsedFrameInfo lastKeyFrame_{};
  RecordCounter videoCount_{1};
  RecordCounter audioCount_{1};
  RecordCounter dataCount_{1};
};

// Cuts an MPEG-4 Part 2 elementary stream into frames, one per VOP with the
// headers before it; the unfinished tail stays in the window.
class CRawMPEG4StreamEx : public IStreamAnalzyer {
 public:
  // The scan mode its pictures are marked with (the HB stream's pictures keep
  // the remembered I picture's, 0).
  explicit CRawMPEG4StreamEx(int32_t scanMode = SCAN_MODE_STACKED_FIELDS) : scanMode_(scanMode) {}
  int32_t Parse(CLogicData* window, IFrameCallBack* callback) override;
  int32_t StreamType() const override { return STREAM_TYPE_MPEG4_ES; }
  // Forgets the unfinished frame; call it whenever the window is emptied.
  void Reset();

 private:
  const int32_t scanMode_;
  CMPEG4ESParser mpeg4_;
  CFrameHelper helper_;
  RecordCounter count_{1};
  uint64_t windowResets_ = 0;  // the window's reset count the state below belongs to
  // Where the walk goes on in the next window: the kept bytes before it were
  // walked already (so a frame arriving in many pieces is walked once).
  int32_t resume_ = 0;
  bool inFrame_ = false;   // the kept bytes begin a frame
  bool vopSeen_ = false;   // and it holds its VOP start code
};

class CHBStream : public CStreamParseBase, public IFrameCallBack {
 public:
  enum class Reassembly : int32_t { Broken = 0, WaitForIFrame = 1, Passing = 2 };

  int32_t StreamType() const override { return STREAM_TYPE_HB; }
  int32_t Initialise() override;
  Reassembly State() const { return state_; }

  // IFrameCallBack: frames of the inner parser.
  int32_t OnFrame(const ParsedFrameInfo& record) override;

 protected:
  bool IsFrameStart(uint32_t value) override;
  bool ParseHeader(CLogicData& window, int32_t position, ParsedFrameInfo& record) override;
  void CheckFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record) override;
  bool IsStartCode(uint32_t value) override;
  void Deliver(const ParsedFrameInfo& record, int32_t position) override;
  void BeginParse(CLogicData& window, IFrameCallBack& callback) override;

 private:
  void Dispatch(const ParsedFrameInfo& record);
  void PacketStep(const ParsedFrameInfo& record);
  void InnerFrameStep(const ParsedFrameInfo& record);
  void Break();
  void ResetInner();

  CRawMPEG4StreamEx inner_;
  CLogicData innerWindow_;
  Reassembly state_ = Reassembly::Passing;
  // The last packet's number in a run of packets that step by one (none after
  // a break: 0 is a number like any other); compared in 32 unsigned bits, as
  // the packets' numbers wrap.
  std::optional<uint32_t> trackedSequence_;
  RecordCounter audioCount_{1};
  ParsedFrameInfo lastPacket_{};
  bool hasLastPacket_ = false;
  uint32_t lastPacketSeconds_ = 0;
  FrameCopyList copies_;
};

}  // namespace Daver::StreamParser
