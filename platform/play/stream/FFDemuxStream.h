#pragma once
// CFFDemuxStream: the parser of the published formats that detection hands a
// stream to (program and transport stream, AVI, WAVE, FLV, RealMedia, and raw
// H.264, H.265 and MPEG-2 video), over FFmpeg's demuxer of each format. One
// mechanism serves them all; the formats differ only by their row in
// kDemuxFormats.
//
// A demuxer pulls its bytes and expects a read to wait until they come; the
// analyzer pushes pieces of any size through the parser framework's window. So
// the demuxer runs on a thread of its own that works strictly in turn with the
// caller of Parse: Parse lends it the window and waits; the demuxer reads the
// window through a custom I/O context, hands every packet it completes to the
// frame callback as a ParsedFrameInfo, and when it wants bytes the window does
// not hold it gives the turn back and waits for the next Parse. Exactly one of
// the two threads runs at any time, so the callback and the window are used as
// if Parse did everything itself, and frames come out in stream order.
//
// The window keeps nothing between calls: every byte goes to the demuxer, which
// holds what it has read ahead (at most one I/O buffer and the packet it is
// assembling). Damage is reported in the records: a packet the demuxer marks
// corrupt is handed on with FRAME_CHECK_DAMAGED, and bytes the demuxer could
// not read (an error, or a stated length that would swallow more than
// kStallBytes) give a FRAME_CHECK_LOST record and a restart of the demuxer,
// which reads the format's header again (kept from the first run) and resumes
// at the next frame it finds. A stream the demuxer cannot open is reported by
// Parse (SP_ERR_FORMAT_UNREADABLE) for good, and so is one that gave no
// picture or sound record in its first kNothingPlayableBytes
// (SP_ERR_NOTHING_PLAYABLE): streams of a kind the demuxer cannot tell, or
// that it skips, would otherwise be read without a word for ever.
//
// A picture stream whose codec the demuxer cannot name is looked at again
// once from a clean boundary (a format joined anywhere may have been joined
// in the middle of a picture); named by nothing then either, it gives records
// without an encode type, named by its stream type or id, which the decode
// stage refuses and reports. A named picture stream takes the place of an
// unnamed one.
//
// Owned by its analyzer; Parse and the destructor run on the analyzer's thread.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/play/stream/ESParsers.h"
#include "platform/play/stream/StreamParseBase.h"

struct AVBSFContext;
struct AVFormatContext;
struct AVInputFormat;
struct AVPacket;
struct AVStream;

namespace Daver::StreamParser {

// One format the demuxers serve.
struct DemuxFormat {
  int32_t streamType;
  const char* demuxer;  // FFmpeg's short name of its demuxer
  // Whether the format can be joined at any byte: no file header to read first,
  // and the demuxer finds the next frame by itself.
  bool joinsAnywhere;
  // The bytes the stream begins with (empty: none); bytes before their first
  // place in the first window are skipped. With a period, the lead byte must
  // come again that many bytes further on (a transport-stream packet).
  const char* lead;
  int32_t leadLength;
  int32_t leadPeriod;
  // Whether a frame rate the demuxer names comes from the stream (a raw stream's
  // demuxer only assumes one).
  bool statesRate;
};

// The row of a stream type, or null when no demuxer serves it.
const DemuxFormat* FindDemuxFormat(int32_t streamType);

// Bytes a demuxer may consume without completing a packet before its read is
// cut off and it is restarted: a stated length beyond this is a lie.
constexpr int64_t kStallBytes = 8 * 1024 * 1024;
// Bytes a demuxer may read to open the stream (its header); a header that does
// not end within them is broken, and the stream is reported unreadable.
constexpr int64_t kMaxHeaderBytes = 1024 * 1024;
// Bytes read without a single picture or sound record before the stream is
// refused as holding nothing to play: past FFmpeg's own holding of packets
// while it probes a codec (2.5 MB) twice over.
constexpr int64_t kNothingPlayableBytes = 8 * 1024 * 1024;
// Looks again, from a clean boundary, for the codec of a picture stream the
// demuxer could not name.
constexpr int32_t kMaxUnnamedRestarts = 1;

class CFFDemuxStream : public IStreamAnalzyer {
 public:
  explicit CFFDemuxStream(const DemuxFormat& format);
  ~CFFDemuxStream() override;
  CFFDemuxStream(const CFFDemuxStream&) = delete;
  CFFDemuxStream& operator=(const CFFDemuxStream&) = delete;

  // 0, or SP_ERR_NO_MEMORY when FFmpeg has no demuxer of that name.
  int32_t Initialise() override;
  int32_t Parse(CLogicData* window, IFrameCallBack* callback) override;
  int32_t StreamType() const override { return format_.streamType; }

  // How often the demuxer was restarted after damage (for tests).
  int32_t Restarts() const { return restarts_; }

 private:
  struct Session;
  enum class Turn { Caller, Demuxer };

  // Caller side.
  void LendWindow();
  // Parse's answer once the demuxer has given up.
  int32_t Refusal() const;
  // Where the stream begins in the first window (0 when its lead is not there).
  int32_t LeadOffset(const CLogicData& window) const;
  // Demuxer side.
  void Run();
  bool WaitForTurn();  // false when the parser is being destroyed
  void GiveTurnBack();
  bool OpenSession(Session& session);
  // Reads packets until the session cannot go on; true when a restart may help.
  bool ReadPackets(Session& session);
  static int ReadThunk(void* opaque, uint8_t* buffer, int size);
  int Read(uint8_t* buffer, int size);
  void Emit(Session& session, AVPacket* packet);
  void EmitVideo(Session& session, AVStream& stream, AVPacket* packet);
  void EmitAudio(AVStream& stream, AVPacket* packet);
  void EmitLost();
  // The record's name for a stream's codec that has no encode type.
  const char* CodecName(const AVStream& stream);
  // Reports pictures lost between two H.264 pictures (their frame numbers).
  void CheckNumbering(const uint8_t* data, int32_t length);
  void Deliver(const ParsedFrameInfo& record);
  // The packet's bytes in Annex B form (FLV and the like store length-prefixed
  // NAL units); null when they cannot be converted.
  AVPacket* ToAnnexB(Session& session, AVStream& stream, AVPacket* packet);

  const DemuxFormat format_;
  const AVInputFormat* inputFormat_ = nullptr;

  // Turn taking: guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  Turn turn_ = Turn::Caller;
  bool closing_ = false;
  bool finished_ = false;  // the demuxer thread has given up for good
  std::thread thread_;

  // Used by whichever thread holds the turn.
  CLogicData* window_ = nullptr;       // lent for one Parse call
  IFrameCallBack* callback_ = nullptr; // likewise
  int32_t readPosition_ = 0;           // next window byte the demuxer reads
  bool failed_ = false;                // the stream cannot be read: Parse says so
  bool nothingPlayable_ = false;       // ... because nothing in it can be played
  int32_t restarts_ = 0;

  // Demuxer thread only.
  // Names of the codecs without an encode type the records have named
  // (stable addresses for their pCodecName); at most kMaxCodecNames.
  std::set<std::string> codecNames_;
  bool quitting_ = false;        // the parser is being destroyed
  bool opening_ = false;         // the demuxer is reading the format's header
  int64_t openRead_ = 0;         // bytes it read for that so far
  bool restartWanted_ = false;   // the session cannot play what it found
  int32_t unnamedRestarts_ = 0;  // restarts made for a picture codec without a name
  bool delivered_ = false;       // a picture or sound record was handed on
  // The numbering of the last H.264 reference picture (-1: none yet), to tell
  // pictures the demuxer lost without a word.
  int32_t lastReferenceNum_ = -1;
  int64_t readTotal_ = 0;        // window bytes read over the parser's life
  std::vector<uint8_t> header_;  // bytes of the format header, for a restart
  bool recordingHeader_ = false;
  size_t replayed_ = 0;          // header bytes already read again by this session
  int64_t sinceFrame_ = 0;       // bytes read since the last packet came out
  bool stalled_ = false;
  RecordCounter videoCount_{1};
  RecordCounter audioCount_{1};
  ParsedFrameInfo lastKey_{};    // the last key frame's picture fields
  CH264ESParser h264_;
  CH265ESParser h265_;
  CMPEG2ESParser mpeg2_;
  CMPEG4ESParser mpeg4_;

  // Packets and copies the records of this call point into; freed at the next
  // Parse (by the caller, while the demuxer waits).
  std::vector<AVPacket*> held_;
  FrameCopyList copies_;
};

}  // namespace Daver::StreamParser
