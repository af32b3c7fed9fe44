#pragma once
// CStreamAnalyzer: one per stream. Keeps the bytes that do not yet form a whole
// frame, finds out the stream's format (StreamTypeDetector), creates the
// matching format parser once, lets it cut frames out of the buffered bytes,
// and queues a copy of each record it receives until the caller takes it.
//
// Reached by callers only through the handle functions of StreamParser.h, which
// own it. No lock of its own: one thread drives it at a time.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/play/stream/LogicData.h"
#include "platform/play/stream/ParsedFrameInfo.h"
#include "platform/play/stream/StreamParseBase.h"
#include "platform/play/stream/StreamTypeDetector.h"

namespace Daver::StreamParser {

// While the format is unknown the main window keeps at most this many bytes.
constexpr int32_t kUndetectedKeepLimit = 1048576;

class IGetError {
 public:
  virtual ~IGetError() = default;
  virtual int32_t GetLastError() const = 0;
};

struct CError {
  int32_t code = 0;
};

class CStreamAnalyzer : public IFrameCallBack, public IGetError {
 public:
  // The size hint the parser is created with is taken and has no effect.
  explicit CStreamAnalyzer(int32_t sizeHint);

  // Gives both windows their first buffers: 0, or 13.
  int32_t Prepare();

  int32_t InputData(const uint8_t* data, int32_t length);
  // Moves the oldest queued record out: 0, or 14 when none is queued.
  int32_t GetFrame(ParsedFrameInfo* record);
  void GetRemain(const uint8_t** data, int32_t* length) const;
  void Reset();
  void SetLastError(int32_t code) { lastError_.code = code; }

  int32_t DetectedType() const { return detectedType_; }

  // IFrameCallBack
  int32_t OnFrame(const ParsedFrameInfo& record) override;
  // IGetError
  int32_t GetLastError() const override { return lastError_.code; }

 private:
  int32_t CreateParser();

  bool parserCreated_ = false;
  CError lastError_;
  CLogicData mainWindow_;       // every byte not yet consumed by the parser
  CLogicData detectionWindow_;  // used only until the type is known
  std::unique_ptr<IStreamAnalzyer> parser_;
  // Queued records; the oldest not yet taken is at frameHead_.
  std::vector<ParsedFrameInfo> frames_;
  size_t frameHead_ = 0;
  int32_t detectedType_ = 0;
  StreamTypeDetector detector_;
};

}  // namespace Daver::StreamParser
