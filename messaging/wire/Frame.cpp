/*
 * Puts a six-byte header in front of an outgoing body and cuts received bytes back into bodies.
 * feed() alternates between stepHeader and stepBody, which share the state, the partial header and
 * the partial body, so a frame may be split at any byte across calls. Each step takes at least one
 * byte, which keeps the loop moving. After an unacceptable header the reader stays stopped until
 * reset().
 */
#include "messaging/wire/Frame.h"

#include <algorithm>
#include <cstring>

namespace messaging::wire {

KWMessageHeader headerWithData(const uint8_t* b) {
  KWMessageHeader h;
  h.version = b[0];
  h.extension = b[1];
  // Each byte is widened before its shift, since a plain int could overflow at << 24. Bytes 0, 0,
  // 1, 44 give 256 + 44 = 300.
  h.length = (uint32_t{b[2]} << 24) | (uint32_t{b[3]} << 16) | (uint32_t{b[4]} << 8) | uint32_t{b[5]};
  return h;
}

std::string frame(std::string_view body) {
  std::string out;
  out.reserve(kFrameHeaderSize + body.size());
  const auto n = static_cast<uint32_t>(body.size());
  const char header[kFrameHeaderSize] = {static_cast<char>(kFrameVersion), 0,
                                         static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                                         static_cast<char>(n >> 8), static_cast<char>(n)};
  out.append(header, kFrameHeaderSize);
  out.append(body);
  return out;
}

size_t FrameReader::feed(std::string_view chunk, Sink& sink) {
  size_t used = 0;
  while (used < chunk.size() && state_ != State::Stopped) {
    const std::string_view rest = chunk.substr(used);
    used += state_ == State::Header ? stepHeader(rest, sink) : stepBody(rest, sink);
  }
  return used;
}

size_t FrameReader::stepHeader(std::string_view chunk, Sink& sink) {
  const size_t take = std::min(kFrameHeaderSize - headerHave_, chunk.size());
  std::memcpy(header_.data() + headerHave_, chunk.data(), take);
  headerHave_ += take;
  if (headerHave_ < kFrameHeaderSize) return take;
  headerHave_ = 0;
  const KWMessageHeader h = headerWithData(header_.data());
  if (!h.acceptable()) {
    state_ = State::Stopped;
    sink.onBadHeader(h);
    return take;
  }
  bodyLength_ = h.length;
  state_ = State::Body;
  return take;
}

size_t FrameReader::stepBody(std::string_view chunk, Sink& sink) {
  // Once body_ holds earlier bytes, the rest must be joined to them, so the view path is closed.
  if (body_.empty() && chunk.size() >= bodyLength_) {
    // The whole body is in this chunk: hand out a view, no copy.
    state_ = State::Header;
    sink.onFrame(chunk.substr(0, bodyLength_));
    return bodyLength_;
  }
  const size_t take = std::min<size_t>(bodyLength_ - body_.size(), chunk.size());
  body_.append(chunk.data(), take);
  if (body_.size() == bodyLength_) {
    state_ = State::Header;
    std::string done;
    // The swap leaves body_ empty before the sink runs, so the next body can take the view path
    // again.
    done.swap(body_);
    sink.onFrame(done);
  }
  return take;
}

void FrameReader::reset() {
  state_ = State::Header;
  headerHave_ = 0;
  bodyLength_ = 0;
  body_.clear();
  body_.shrink_to_fit();
}

size_t FrameReader::wanted() const {
  switch (state_) {
    case State::Header: return kFrameHeaderSize - headerHave_;
    // With 100000 bytes announced and 80000 collected this asks for 20000, so the read cannot run
    // into the next frame.
    case State::Body: return std::min(kMaxReadChunk, size_t{bodyLength_} - body_.size());
    case State::Stopped: return 0;
  }
  return 0;
}

}  // namespace messaging::wire
