#pragma once
// Helpers shared by the stream parser tests: feeding a stream through an
// analyzer handle in given pieces and collecting what comes out, with the bytes
// the records point to copied (the pointers die with the next input).
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/play/stream/StreamParser.h"
#include "platform/play/stream/testing/VsavWriter.h"

namespace Daver::StreamParser {

struct CollectedFrame {
  ParsedFrameInfo info{};
  std::vector<uint8_t> frame;  // nFrameLength bytes at pFrame
  std::vector<uint8_t> body;   // nBodyLength bytes at pBody
  std::vector<uint8_t> ext9C;
  std::vector<uint8_t> extB0;
};

inline std::string Describe(const CollectedFrame& f) {
  std::ostringstream s;
  s << "{type " << f.info.nType << " sub " << f.info.nSubType << " seq " << f.info.nSequence << " check "
    << f.info.nCheckResult << " len " << f.info.nFrameLength << " body " << f.info.nBodyLength << "}";
  return s.str();
}

inline std::string Describe(const std::vector<CollectedFrame>& frames) {
  std::string out;
  for (const auto& f : frames) {
    out += Describe(f) + "\n";
  }
  return out;
}

// The fields that do not depend on where the bytes sat in memory.
inline bool SameFrame(const CollectedFrame& a, const CollectedFrame& b) {
  ParsedFrameInfo x = a.info;
  ParsedFrameInfo y = b.info;
  x.pBody = y.pBody = nullptr;
  x.pFrame = y.pFrame = nullptr;
  x.pExt9CData = y.pExt9CData = nullptr;
  x.pExtB0Data = y.pExtB0Data = nullptr;
  return std::memcmp(&x, &y, sizeof(x)) == 0 && a.frame == b.frame && a.body == b.body && a.ext9C == b.ext9C &&
         a.extB0 == b.extB0;
}

inline void DrainFrames(int32_t handle, std::vector<CollectedFrame>& out) {
  ParsedFrameInfo info{};
  while (StreamParser_GetFrame(handle, &info) == SP_OK) {
    CollectedFrame f;
    f.info = info;
    if (info.pFrame != nullptr && info.nFrameLength > 0) {
      f.frame.assign(info.pFrame, info.pFrame + info.nFrameLength);
    }
    if (info.pBody != nullptr && info.nBodyLength > 0) {
      f.body.assign(info.pBody, info.pBody + info.nBodyLength);
    }
    if (info.pExt9CData != nullptr) {
      f.ext9C.assign(info.pExt9CData, info.pExt9CData + info.nExt9CLength);
    }
    if (info.pExtB0Data != nullptr) {
      f.extB0.assign(info.pExtB0Data, info.pExtB0Data + info.nExtB0Length);
    }
    out.push_back(std::move(f));
    info = ParsedFrameInfo{};
  }
}

// Feeds `bytes` in pieces of the given sizes (the rest in one last piece) and
// collects every record. Each piece is a fresh heap copy that is freed right
// after its input, so a record pointing into a dead piece shows up (ASan).
inline std::vector<CollectedFrame> FeedInPieces(const std::vector<uint8_t>& bytes, const std::vector<size_t>& pieces) {
  const int32_t handle = StreamParser_Create(1048576);
  std::vector<CollectedFrame> out;
  size_t at = 0;
  size_t next = 0;
  while (at < bytes.size()) {
    size_t n = next < pieces.size() ? pieces[next++] : bytes.size() - at;
    n = std::min(n, bytes.size() - at);
    std::vector<uint8_t> piece(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    StreamParser_InputData(handle, piece.data(), static_cast<int32_t>(piece.size()));
    DrainFrames(handle, out);
    at += n;
  }
  StreamParser_Destroy(handle);
  return out;
}

inline std::vector<CollectedFrame> FeedWhole(const std::vector<uint8_t>& bytes) {
  return FeedInPieces(bytes, {bytes.size()});
}

inline std::vector<size_t> RandomPieces(size_t total, uint32_t seed, size_t maxPiece) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> size(1, maxPiece);
  std::vector<size_t> pieces;
  for (size_t sum = 0; sum < total;) {
    pieces.push_back(size(rng));
    sum += pieces.back();
  }
  return pieces;
}

inline std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    v[i] = static_cast<uint8_t>(seed + i * 7);
  }
  return v;
}

}  // namespace Daver::StreamParser
