#pragma once
// Gateway framing: a 6-byte header (version 2, extension 0, big-endian body
// length) in front of one serialised KWDormaPacket, and FrameReader, the step
// machine that cuts a received byte stream back into packet bodies.
//
// FrameReader works on the chunks it is given: a body that arrives whole in
// one chunk is handed out as a view into that chunk (valid during the call);
// only a body split across chunks is collected, in a buffer that grows as its
// bytes arrive (never to the announced length up front), so a bad or lying
// header costs no allocation. One reader per connection, one thread at a time.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace messaging::wire {

inline constexpr uint8_t kFrameVersion = 2;
inline constexpr size_t kFrameHeaderSize = 6;
// The largest body a reader accepts; a longer announcement means the stream is
// out of step.
inline constexpr uint32_t kMaxFrameBody = 9'999'999;
// The most a connection asks of its socket in one read of body bytes.
inline constexpr size_t kMaxReadChunk = 32'768;

struct KWMessageHeader {
  uint8_t version = 0;
  uint8_t extension = 0;  // written as 0, never examined when read
  uint32_t length = 0;

  // Version 2 and a length from 1 to kMaxFrameBody.
  bool acceptable() const { return version == kFrameVersion && length >= 1 && length <= kMaxFrameBody; }
};

// The header held by the first six bytes (the caller gives at least six).
KWMessageHeader headerWithData(const uint8_t* bytes);
// Header and body in one new buffer.
std::string frame(std::string_view body);

class FrameReader {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    // One complete body; the view lives until the call returns.
    virtual void onFrame(std::string_view body) = 0;
    // A header that is out of step; the reader reads nothing more until reset().
    virtual void onBadHeader(const KWMessageHeader& header) = 0;
  };

  enum class State { Header, Body, Stopped };

  // Feeds received bytes; answers how many were consumed (fewer than given
  // only after a bad header).
  size_t feed(std::string_view chunk, Sink& sink);
  // Back to the start of a frame (a new connection).
  void reset();

  State state() const { return state_; }
  // How many bytes the current step still wants (for sizing socket reads).
  size_t wanted() const;

 private:
  size_t stepHeader(std::string_view chunk, Sink& sink);
  size_t stepBody(std::string_view chunk, Sink& sink);

  State state_ = State::Header;
  std::array<uint8_t, kFrameHeaderSize> header_{};
  size_t headerHave_ = 0;
  uint32_t bodyLength_ = 0;
  std::string body_;  // a body split across chunks; empty otherwise
};

}  // namespace messaging::wire
