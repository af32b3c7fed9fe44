/*
 * Turns raw stream bytes into PlayFrameInfo records for one callback. InputData passes the bytes
 * to Parse, which feeds an analyzer, then drains its records one by one: each is either converted
 * and handed to OnFrame, or its nested payload goes through Parse again on the second analyzer.
 * OnRawData follows the drain, so its container flag already reflects the records of the same
 * call. Input before Open is ignored, and Close gives up both analyzers.
 */
#include "platform/play/StreamAnalyzer/SFStreamParser.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/play/PlayLog.h"
#include "platform/play/stream/StreamParser.h"

namespace playsdk {

namespace sp = Daver::StreamParser;

namespace {

// Bounds of the two variable-length copies in Convert: a longer 9C block is left out whole, while
// the B0 copy stops at its bound.
constexpr uint32_t kMaxExt9CLength = 256;
constexpr uint32_t kMaxExtB0Length = 32;
// A nested stream inside a nested stream is fed to the same second analyzer;
// deeper nesting is not followed.
constexpr int kMaxNesting = 2;

// Narrowing keeps the low bits without a range check: U8(300) is 44.
uint8_t U8(int32_t v) { return static_cast<uint8_t>(v); }
uint16_t U16(int32_t v) { return static_cast<uint16_t>(v); }

}  // namespace

// Handle 0 means no analyzer. Opening an open adapter answers 0 and keeps the first callback; a
// failed create leaves the callback unset.
int CSFStreamParser::Open(ISFParserCallback* callback) {
  if (m_main != 0) return 0;
  m_main = sp::StreamParser_Create(kSizeHint);
  if (m_main == 0) return -1;
  m_callback = callback;
  return 0;
}

int CSFStreamParser::Close() {
  if (m_main) sp::StreamParser_Destroy(m_main);
  if (m_second) sp::StreamParser_Destroy(m_second);
  m_main = m_second = 0;
  m_callback = nullptr;
  m_containerFlag = 0;
  m_mainRefusals = {};
  m_nestedRefusals = {};
  return 0;
}

int CSFStreamParser::Restart() {
  if (!m_main) return -1;
  // Close clears the callback and both refusal records, so they are copied before it runs.
  ISFParserCallback* callback = m_callback;
  // What was told stays told: a play after a stop is the same open.
  Refusals mainRefusals = m_mainRefusals;
  Refusals nestedRefusals = m_nestedRefusals;
  Close();
  const int opened = Open(callback);
  // The byte tally starts at 0 again because the fresh analyzers have seen nothing; only the
  // logged flag is carried over.
  m_mainRefusals = {0, mainRefusals.reported};
  m_nestedRefusals = {0, nestedRefusals.reported};
  return opened;
}

// Counts the main analyzer's leftover only; a failed query or a negative length reads as 0.
int CSFStreamParser::GetRemainSize() {
  if (!m_main) return 0;
  const uint8_t* data = nullptr;
  int32_t length = 0;
  if (sp::StreamParser_GetRemainData(m_main, &data, &length) != sp::SP_OK) return 0;
  return std::max(length, 0);
}

// Keeps the handles, the container flag and the refusal records, unlike Close.
int CSFStreamParser::Reset() {
  if (m_main) sp::StreamParser_Reset(m_main);
  if (m_second) sp::StreamParser_Reset(m_second);
  return 1;
}

int CSFStreamParser::InputData(const uint8_t* data, uint32_t len) {
  if (!data || len == 0 || !m_main) return 0;
  return Parse(m_main, data, len, 0);
}

// The handle is kept for later nested records. A failed create leaves it 0, so the next nested
// record tries again.
int32_t CSFStreamParser::SecondAnalyzer() {
  if (m_second == 0) {
    m_second = sp::StreamParser_Create(kSizeHint);
    if (m_second == 0) PLAY_LOG(kPlayLogError, "CreateSecondParser Fail.");
  }
  return m_second;
}

bool CSFStreamParser::Unparsable(Refusals& refusals, bool nested, int32_t answer, uint32_t len) {
  const char* reason = nullptr;
  if (answer == sp::SP_ERR_NO_PARSER) {
    reason = "format has no parser here";
  } else if (answer == sp::SP_ERR_FORMAT_UNREADABLE) {
    reason = "container cannot be read";
  } else if (answer == sp::SP_ERR_NOTHING_PLAYABLE) {
    reason = "holds no picture or sound stream that can be told";
  } else if (answer == sp::SP_ERR_NOT_RECOGNISED) {
    // Unrecognised input adds up over calls and is refused only past kSizeHint: with calls of
    // 524288 bytes the second reaches 1048576 exactly and passes, the third is refused.
    refusals.unrecognisedBytes += len;
    if (refusals.unrecognisedBytes > kSizeHint) reason = "format not recognised";
  } else {
    // Any answer outside the four errors ends the run of unrecognised bytes, so separate short
    // runs do not add up.
    refusals.unrecognisedBytes = 0;
  }
  if (!reason) return false;
  // The flag silences the log only; the caller is still told that the stream cannot be parsed.
  if (!refusals.reported) {
    refusals.reported = true;
    PLAY_LOG(kPlayLogError, nested ? "nested stream %s, nested stream dropped. code:%d" : "stream %s, input refused. code:%d",
             reason, answer);
  }
  return true;
}

int CSFStreamParser::Parse(int32_t analyzer, const uint8_t* data, uint32_t len, int depth) {
  // The library takes a signed length, so the unsigned one is capped before the cast instead of
  // turning negative.
  const int32_t length = static_cast<int32_t>(std::min<uint32_t>(len, INT32_MAX));
  const int32_t answer = sp::StreamParser_InputData(analyzer, data, length);
  if (depth == 0 && Unparsable(m_mainRefusals, false, answer, len)) return kUnparsable;
  if (depth > 0 && Unparsable(m_nestedRefusals, true, answer, len)) {
    // A nested stream that cannot be parsed loses only itself; the next one
    // starts on a fresh analyzer rather than one that failed for good.
    sp::StreamParser_Destroy(m_second);
    m_second = 0;
    m_nestedRefusals.unrecognisedBytes = 0;
    return 0;
  }
  sp::ParsedFrameInfo record{};
  while (sp::StreamParser_GetFrame(analyzer, &record) == sp::SP_OK) {
    if (record.nNestedFlag != 0) {
      const int32_t offset = record.nNestedOffset;
      // With kMaxNesting at 2 the depth test passes only at depth 0: a nested record found inside
      // a nested stream is skipped.
      if (record.pBody && record.nBodyLength > 0 && offset < record.nBodyLength && depth + 1 < kMaxNesting) {
        const int32_t second = SecondAnalyzer();
        if (second != 0 && Parse(second, record.pBody + offset, static_cast<uint32_t>(record.nBodyLength - offset),
                                 depth + 1) == -1) {
          // The inner call has already reset both analyzers, the one drained here included, so
          // this drain must end too.
          return -1;
        }
      }
    } else {
      // Once set, the flag holds until Close, so later raw data is marked as container data even
      // when its call cuts no frame.
      if (record.nStreamType == sp::STREAM_TYPE_PS || record.nStreamType == sp::STREAM_TYPE_TS) m_containerFlag = 1;
      PlayFrameInfo frame;
      Convert(record, &frame);
      m_frameCodecName = record.nEncodeType == 0 ? record.pCodecName : nullptr;
      const int answer = m_callback ? m_callback->OnFrame(&frame) : 0;
      m_frameCodecName = nullptr;
      // Only -1 stops the drain, and OnRawData is then not called for this input; after any other
      // answer, 2 for a lost frame included, the next record follows.
      if (answer == -1) {
        Reset();
        return -1;
      }
    }
    // Cleared so that a field the next GetFrame leaves alone cannot carry over from this record.
    record = sp::ParsedFrameInfo{};
  }
  if (m_callback) m_callback->OnRawData(data, length, m_containerFlag);
  return length;
}

void CSFStreamParser::Convert(const sp::ParsedFrameInfo& in, PlayFrameInfo* out) {
  // Optional fields skipped below rely on this zero fill to read as absent.
  std::memset(out, 0, sizeof(PlayFrameInfo));
  const bool audio = in.nType == sp::FRAME_TYPE_AUDIO;
  out->nSize = kPlayFrameInfoSize;
  out->nType = U8(in.nType);
  out->nSubType = U8(in.nSubType);
  out->nEncodeType = U8(in.nEncodeType);
  out->nStreamType = U8(in.nStreamType);
  out->pFrame = in.pFrame;
  out->nFrameLength = in.nFrameLength > 0 ? static_cast<uint32_t>(in.nFrameLength) : 0;
  out->pBody = in.pBody;
  out->nBodyLength = in.nBodyLength > 0 ? static_cast<uint32_t>(in.nBodyLength) : 0;
  out->nSequence = static_cast<uint32_t>(in.nSequence);
  out->nScanMode = U8(in.nScanMode);
  out->nFrameRate = U8(in.nFrameRate);
  out->nWidth = U16(in.nWidth);
  out->nHeight = U16(in.nHeight);
  out->nSampleRate = static_cast<uint32_t>(in.nSampleRate);
  out->nBitsPerSample = U8(in.nBitsPerSample);
  // Sound that states no channel count is taken as mono.
  out->nChannels = U8(audio && in.nChannels == 0 ? 1 : in.nChannels);
  out->nYear = U16(in.nYear);
  out->nMonth = U8(in.nMonth);
  out->nDay = U8(in.nDay);
  out->nHour = U8(in.nHour);
  out->nMinute = U8(in.nMinute);
  out->nSecond = U8(in.nSecond);
  out->nMillisecond = U16(in.nMillisecond);
  out->nTimeStamp = static_cast<uint32_t>(in.nTimeStamp);
  out->nExt93Flag = U8(in.nExt93Flag);
  for (int i = 0; i < 4; ++i) out->nExt93Value[i] = U8(in.nExt93Value[i]);
  int32_t check = in.nCheckResult;
  // Encryption excuses a data check failure only; any other check result is passed on unchanged.
  if (check == sp::FRAME_CHECK_DATA && in.nEncryptType != 0) check = sp::FRAME_CHECK_OK;
  out->nCheckResult = static_cast<uint32_t>(check);
  out->byExt94[0] = in.byExt94[0];
  out->byExt94[1] = in.byExt94[1];
  out->byExt96[0] = audio && in.byExt96[0] == 0 ? 1 : in.byExt96[0];
  out->byExt96[1] = in.byExt96[1];
  out->nEncryptType = U8(in.nEncryptType);
  out->nEncryptLength = static_cast<uint32_t>(in.nEncryptLength);
  std::memcpy(out->byExt85, in.byExt85, 3);
  // Either term being 0 gives 0.0f instead of a division by zero; 30000 over 1001 gives about
  // 29.97.
  out->fFrameRate = in.nRateNumerator && in.nRateDenominator
                        ? static_cast<float>(static_cast<double>(in.nRateNumerator) / in.nRateDenominator)
                        : 0.0f;
  out->nTileRows = in.nTileRows;
  out->nTileColumns = in.nTileColumns;
  out->nTileDataOffset = in.nTileDataOffset;
  out->nTileDataLength = in.nTileDataLength;
  std::memcpy(out->byExt91, in.byExt91, 3);
  out->byExt9A = in.byExt9A;
  for (int i = 0; i < 3; ++i) out->nExt9AValue[i] = in.nExt9AValue[i];
  // Both values must be present, or the frame's own size stands in. It is not narrowed here: a
  // width of 70000 stays whole, while nWidth above keeps 4464.
  if (in.byExt9B[0] && in.byExt9B[1]) {
    out->nExt9B[0] = in.byExt9B[0];
    out->nExt9B[1] = in.byExt9B[1];
  } else {
    out->nExt9B[0] = static_cast<uint32_t>(in.nWidth);
    out->nExt9B[1] = static_cast<uint32_t>(in.nHeight);
  }
  const uint32_t ext9CLength = in.nExt9CLength;
  // Outside 1 to 256 bytes the data, length and value all stay zero, so no length appears without
  // its bytes.
  if (in.pExt9CData && ext9CLength >= 1 && ext9CLength <= kMaxExt9CLength) {
    std::memcpy(out->ext9CData, in.pExt9CData, ext9CLength);
    out->nExt9CLength = ext9CLength;
    out->nExt9CValue = static_cast<uint32_t>(in.nExt9CValue);
  }
  out->byExt8B = in.byExt8B;
  out->nExtB0Length = in.nExtB0Length;
  out->nExtB0Value = in.nExtB0Value;
  if (in.pExtB0Data) std::memcpy(out->extB0Data, in.pExtB0Data, std::min<uint32_t>(in.nExtB0Length, kMaxExtB0Length));
  out->nContainerValue = static_cast<uint32_t>(in.nContainerValue);
  out->nContainerIndirect = in.pContainerIndirect ? *in.pContainerIndirect : 0;
  out->nContainerFlag = in.nContainerFlag;
}

}  // namespace playsdk
