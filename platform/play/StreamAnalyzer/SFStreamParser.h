#pragma once
// CSFStreamParser: the play pipeline's adapter over the stream parser library.
//
// Feeds bytes to an analyzer handle, drains the frames it cut, converts each
// ParsedFrameInfo into the pipeline's PlayFrameInfo and reports it to an
// ISFParserCallback (the port's stream source). Frames whose payload nests a
// stream of its own go to a second analyzer made on first need; a nested
// stream it cannot parse loses only itself: it is logged once per open and
// the second analyzer is made anew for the next one. Frames of a codec the
// decode stages have no encode type for go on with the parser's name of the
// codec (the decode stage refuses them and names the codec in its line). An
// open lasts from Open to Close; a Restart (the port stopped and played
// again) stays in it, so a refusal it told is not told again. No lock: every
// call runs on the thread that owns the adapter (the feeding thread, under the
// port's lock), and so do the callbacks.
#include <cstdint>

#include "platform/play/PlayFrameInfo.h"

namespace Daver::StreamParser {
struct ParsedFrameInfo;
}

namespace playsdk {

class ISFParserCallback {
 public:
  virtual ~ISFParserCallback() = default;
  // 0 queued, 2 no memory (frame lost), -1 refused (the parsers are reset).
  virtual int OnFrame(PlayFrameInfo* frame) = 0;
  virtual int OnRawData(const uint8_t* data, int len, int isContainer) = 0;
};

class ISFStreamParser {
 public:
  virtual ~ISFStreamParser() = default;
  virtual int Open(ISFParserCallback* callback) = 0;
  virtual int InputData(const uint8_t* data, uint32_t len) = 0;
  virtual int Close() = 0;
  virtual int Nothing() { return 1; }
  virtual int GetRemainSize() = 0;
  virtual int Reset() = 0;
};

class CSFStreamParser : public ISFStreamParser {
 public:
  static constexpr int32_t kSizeHint = 1048576;
  // InputData's answer for a stream this library cannot parse: a recognised
  // format without a parser, a container its parser cannot read or in which
  // it finds nothing to play, or bytes no format was recognised in after
  // kSizeHint of them. Logged once per open.
  static constexpr int kUnparsable = -2;

  CSFStreamParser() = default;
  ~CSFStreamParser() override = default;  // owners Close first

  int Open(ISFParserCallback* callback) override;
  int InputData(const uint8_t* data, uint32_t len) override;
  int Close() override;
  // Starts the stream anew on fresh analyzers (a stop and play of the open
  // port); what the open already logged is not logged again. 0, or -1.
  int Restart();
  int GetRemainSize() override;
  int Reset() override;

  // The name of the codec of the frame the callback's OnFrame is being handed
  // when that codec has no encode type (the parser names it: "rv10", "FourCC
  // ZZZZ", ...); null otherwise, and outside OnFrame. The record itself has no
  // field for it; the stream source copies it before OnFrame returns.
  const char* FrameCodecName() const { return m_frameCodecName; }

  // Fills a PlayFrameInfo from an analyzer record (zero-filling it first).
  static void Convert(const Daver::StreamParser::ParsedFrameInfo& in, PlayFrameInfo* out);

 private:
  int Parse(int32_t analyzer, const uint8_t* data, uint32_t len, int depth);
  int32_t SecondAnalyzer();
  // What one analyzer was refused: the main one's stream, or the nested ones.
  struct Refusals {
    int64_t unrecognisedBytes = 0;  // fed while no format was recognised
    bool reported = false;          // the refusal was logged
  };
  // Whether an analyzer's answer says its stream (the main one, or a nested
  // one) cannot be parsed; logs the reason the first time.
  static bool Unparsable(Refusals& refusals, bool nested, int32_t answer, uint32_t len);

  int32_t m_main = 0;
  int32_t m_second = 0;
  ISFParserCallback* m_callback = nullptr;  // the stream source; outlives the open adapter
  int32_t m_containerFlag = 0;
  Refusals m_mainRefusals;
  Refusals m_nestedRefusals;
  const char* m_frameCodecName = nullptr;  // see FrameCodecName
};

}  // namespace playsdk
