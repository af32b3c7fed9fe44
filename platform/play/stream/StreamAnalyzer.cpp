#include "platform/play/stream/StreamAnalyzer.h"

#include <new>

#include "platform/play/stream/StreamParser.h"

namespace Daver::StreamParser {

CStreamAnalyzer::CStreamAnalyzer(int32_t /*sizeHint*/) {}

int32_t CStreamAnalyzer::Prepare() {
  if (mainWindow_.prepare() != 0 || detectionWindow_.prepare() != 0) {
    return SP_ERR_NO_MEMORY;
  }
  return SP_OK;
}

int32_t CStreamAnalyzer::InputData(const uint8_t* data, int32_t length) {
  // Records not taken since the previous input are discarded.
  frames_.clear();
  frameHead_ = 0;

  int32_t rc = mainWindow_.setInput(data, length) == 0 ? SP_OK : SP_ERR_NO_MEMORY;
  if (rc == SP_OK && !parserCreated_) {
    rc = detectionWindow_.setInput(data, length) == 0 ? SP_OK : SP_ERR_NO_MEMORY;
    if (rc == SP_OK) {
      rc = CreateParser();
    }
    if (rc == SP_OK) {
      parserCreated_ = true;
    }
  }
  if (rc == SP_OK && parser_) {
    rc = parser_->Parse(&mainWindow_, this);
  } else if (rc == SP_OK) {
    // Recognised, but no parser here: the input is ignored, and said to be.
    rc = SP_ERR_NO_PARSER;
  }
  if (rc != SP_OK) {
    lastError_.code = rc;
  }
  return rc;
}

int32_t CStreamAnalyzer::CreateParser() {
  detectedType_ = DetectStreamType(detector_, detectionWindow_);
  if (detectedType_ != 0) {
    parser_ = CreateStreamParser(detectedType_);
    // A type without a parser here leaves the analyzer inert: input is
    // accepted and ignored from now on, each input answered SP_ERR_NO_PARSER.
    if (parser_ && parser_->Initialise() != 0) {
      parser_.reset();
      return SP_ERR_NO_MEMORY;
    }
    return SP_OK;
  }
  // Not recognised yet: keep what there is for the next attempt, up to a limit.
  if (mainWindow_.length() <= kUndetectedKeepLimit) {
    if (mainWindow_.length() > 0) {
      mainWindow_.keepFrom(0);
    }
  } else {
    mainWindow_.keepFrom(mainWindow_.length() - 4);
    detectionWindow_.reset();
  }
  return SP_ERR_NOT_RECOGNISED;
}

int32_t CStreamAnalyzer::OnFrame(const ParsedFrameInfo& record) {
  try {
    frames_.push_back(record);
  } catch (const std::bad_alloc&) {
    return SP_ERR_NO_MEMORY;
  }
  return SP_OK;
}

int32_t CStreamAnalyzer::GetFrame(ParsedFrameInfo* record) {
  if (frameHead_ >= frames_.size()) {
    return SP_ERR_NO_FRAME;
  }
  if (record != nullptr) {
    *record = frames_[frameHead_];
  }
  ++frameHead_;
  return SP_OK;
}

void CStreamAnalyzer::GetRemain(const uint8_t** data, int32_t* length) const {
  mainWindow_.remain(data, length);
}

void CStreamAnalyzer::Reset() {
  frames_.clear();
  frameHead_ = 0;
  mainWindow_.reset();
}

}  // namespace Daver::StreamParser
