#pragma once
// The parser framework: the interface every format parser offers the analyzer
// (IStreamAnalzyer), the frame callback (IFrameCallBack), and CStreamParseBase,
// which runs the start-code loop shared by the vendor formats: find a frame
// start, read the header, check the frame, resynchronise after damage, hand the
// record on. A format parser only answers the loop's hooks.
//
// The loop is an explicit state machine (LoopState below, one step function per
// state, one place that advances). A parser is owned by its analyzer and runs on
// the thread that feeds the analyzer.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/play/stream/LogicData.h"
#include "platform/play/stream/ParsedFrameInfo.h"

namespace Daver::StreamParser {

// Receives every record a parser completes, in stream order.
class IFrameCallBack {
 public:
  virtual ~IFrameCallBack() = default;
  // 0 when the record was queued.
  virtual int32_t OnFrame(const ParsedFrameInfo& record) = 0;
};

// What the analyzer sees of a format parser.
class IStreamAnalzyer {
 public:
  virtual ~IStreamAnalzyer() = default;
  // Cuts frames out of the window and marks in it which bytes to keep.
  virtual int32_t Parse(CLogicData* window, IFrameCallBack* callback) = 0;
  // The stream type number the parser puts into its records.
  virtual int32_t StreamType() const = 0;
  // 0 when the parser is ready.
  virtual int32_t Initialise() { return 0; }
};

// Values of the sliding 32-bit window: bytes in stream order, first byte highest.
constexpr uint32_t kScanStartValue = 0xFFFFFFFFu;

class CStreamParseBase : public IStreamAnalzyer {
 public:
  int32_t Parse(CLogicData* window, IFrameCallBack* callback) override;

 protected:
  // Hooks, in the order the loop uses them.
  // Whether the 4 bytes just read begin a frame; remembers the value.
  virtual bool IsFrameStart(uint32_t value) = 0;
  // Fills the record from the frame at `position`; false: not enough bytes yet.
  virtual bool ParseHeader(CLogicData& window, int32_t position, ParsedFrameInfo& record) = 0;
  // Runs the format's checks and writes nCheckResult.
  virtual void CheckFrame(CLogicData& window, int32_t position, ParsedFrameInfo& record) = 0;
  // Whether a value may begin the next frame (for resynchronisation).
  virtual bool IsStartCode(uint32_t value) = 0;
  virtual void Deliver(const ParsedFrameInfo& record, int32_t position);
  virtual void BeginParse(CLogicData& window, IFrameCallBack& callback) {}
  // Sets nFrameLength to the distance from the frame start to the next start code.
  virtual void SetLengthToNext(int32_t position, uint32_t value, int32_t nextPosition, ParsedFrameInfo& record);
  virtual void EndParse() {}
  // Finds where the walk goes on after a damaged frame; false: not in the
  // window yet (the frame is read again after more input).
  virtual bool Resynchronise(CLogicData& window, int32_t position, ParsedFrameInfo& record);

  // The frame callback of the current parse call (not owned).
  IFrameCallBack* frameCallback_ = nullptr;
  // The last 4-byte value accepted as a frame start.
  uint32_t startValue_ = 0;

 private:
  enum class LoopState { Scan, Header, Check, Resync, Deliver, WaitForMore, EndOfWindow, Done };

  LoopState stepScan();
  LoopState stepHeader();
  LoopState stepCheck();
  LoopState stepResync();
  LoopState stepDeliver();
  LoopState stepWaitForMore();
  LoopState stepEndOfWindow();

  // State of one parse call.
  CLogicData* window_ = nullptr;  // the analyzer's window, for this call only
  int32_t walk_ = 0;              // next window position to read
  int32_t frameStart_ = 0;        // position of the frame being read
  int32_t resume_ = 0;            // where scanning restarted after the last frame
  uint32_t value_ = kScanStartValue;
  ParsedFrameInfo record_{};
  int32_t result_ = 0;

  // How far the last resynchronisation that found nothing looked (whole-stream
  // positions). A long damaged frame is read again after every input until its
  // end arrives; the bytes looked at before held no start code, so the next
  // look goes on from there instead of from the frame's start again.
  struct ResyncProgress {
    uint64_t windowResets = 0;
    int64_t frame = -1;
    int64_t lookedTo = 0;
  };
  ResyncProgress resync_;
};

// Fills codec, size, rate and scan fields of non-I frames from the last I frame.
class CFrameHelper {
 public:
  void Apply(ParsedFrameInfo& record);

 private:
  ParsedFrameInfo saved_{};
};

// Owned copies of frame bytes, kept until the parser's next parse call.
class FrameCopyList {
 public:
  // An owned copy, or null for null bytes or count 0.
  uint8_t* Add(const uint8_t* bytes, int32_t count);
  void FreeAll() { copies_.clear(); }

 private:
  std::vector<std::unique_ptr<uint8_t[]>> copies_;
};

// Audio sample-rate index to rate in Hz; indices past the table give 0.
constexpr int32_t AUDIO_SAMPLE_RATE_TABLE[] = {8000, 4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000};
int32_t AudioSampleRate(int32_t index);
// 8 for audio codec numbers 7 and 48, otherwise 16.
int32_t AudioBitsPerSample(int32_t codec);
// Fills year to millisecond from the packed little-endian date-time value.
void UnpackDateTime(uint32_t packed, ParsedFrameInfo& record);
// Record date and time as local time (daylight saving off) to seconds since the
// epoch, truncated to 32 bits.
int32_t CalendarSeconds(const ParsedFrameInfo& record);

// Little-endian reads from bytes known to be in range.
inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
constexpr uint32_t FourCC(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}

}  // namespace Daver::StreamParser
