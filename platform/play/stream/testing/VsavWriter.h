#pragma once
// VsavWriter: writes well-formed VSAV frames for tests (of the stream parser and
// of the play pipeline): header with its sum, extensions, payload and the "vsav"
// trailer. Video frames carry extensions 0x80 (scan code, size) and 0x81 (codec,
// frame rate), and 0x8A (exact rate) when asked; audio frames 0x83; every frame carries 0x88 with the CRC-32 of
// its payload. Video and other frames have their own consecutive sequence
// numbers, so a stream written here reports no lost frames.
//
// Not thread-safe; one writer per stream being built. Tests damage the bytes
// afterwards to build broken fixtures.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace Daver::StreamParser {

using VsavBytes = std::vector<uint8_t>;

// One frame as written; the extension area is given whole.
struct VsavFrameFields {
  uint8_t frameType = 0xFD;  // header byte 4
  uint8_t subType = 0;       // header byte 5 (6: attachment)
  uint32_t sequence = 0;  // the header's signed field, as its 32 bits
  uint32_t packedTime = 0;
  uint16_t timeStamp = 0;
  VsavBytes extensions;
  std::span<const uint8_t> payload;
};

// Appends one frame to `out`; returns its length.
int32_t AppendVsavFrame(const VsavFrameFields& fields, VsavBytes& out);

// The date-time value of a VSAV header.
uint32_t PackVsavTime(int year, int month, int day, int hour, int minute, int second);

// Extension builders (appended to an extension area).
void AddExtPicture(VsavBytes& area, uint8_t scanCode, int width, int height);  // 0x80
void AddExtCodec(VsavBytes& area, uint8_t codec, uint8_t frameRate);           // 0x81
void AddExtAudio(VsavBytes& area, uint8_t channels, uint8_t codec, uint8_t rateIndex);  // 0x83
void AddExtCrc(VsavBytes& area, std::span<const uint8_t> payload);            // 0x88, CRC-32
// 0x8A: the exact frame rate as numerator / denominator.
void AddExtVideoRate(VsavBytes& area, uint8_t codec, uint16_t numerator, uint16_t denominator);

// An attachment payload: kind ("JPEG", "TEXT", "BMP "), CRC-32, length, data.
VsavBytes MakeVsavAttachment(std::string_view kind, std::span<const uint8_t> data);

struct VsavVideoFormat {
  int width = 352;
  int height = 288;
  uint8_t codec = 2;  // H.264
  uint8_t frameRate = 25;
  // Scan code of 0x80; 0 or 1 keep the picture progressive (2 would weave).
  uint8_t scanCode = 1;
  // Both set: video frames also carry 0x8A with this exact rate.
  uint16_t rateNumerator = 0;
  uint16_t rateDenominator = 0;
};

struct VsavAudioFormat {
  uint8_t channels = 1;
  uint8_t codec = 14;
  uint8_t rateIndex = 0;  // 8000 Hz
};

class VsavWriter {
 public:
  VsavWriter() = default;
  explicit VsavWriter(VsavVideoFormat video) : video_(video) {}
  VsavWriter(VsavVideoFormat video, VsavAudioFormat audio) : video_(video), audio_(audio) {}

  // frameType: 0xFD I, 0xFC P, 0xFE B, 0xFB picture.
  int32_t AppendVideo(uint8_t frameType, std::span<const uint8_t> payload, VsavBytes& out);
  int32_t AppendAudio(std::span<const uint8_t> payload, VsavBytes& out);
  // A data frame of type 0xF1 with the given kind index (header byte 5).
  int32_t AppendData(uint8_t kindIndex, std::span<const uint8_t> payload, VsavBytes& out);
  // A video picture frame whose payload is an attachment.
  int32_t AppendAttachment(std::string_view kind, std::span<const uint8_t> data, VsavBytes& out);

  VsavBytes VideoFrame(uint8_t frameType, std::span<const uint8_t> payload);
  VsavBytes AudioFrame(std::span<const uint8_t> payload);

  void setTime(uint32_t packed) { packedTime_ = packed; }
  // Next sequence numbers (a test may jump them to make a gap).
  uint32_t videoSequence = 0;
  uint32_t otherSequence = 0;

 private:
  // A frame on this writer's clock with the next number of `sequence`.
  VsavFrameFields Frame(uint8_t frameType, uint8_t subType, uint32_t& sequence) const;
  // Adds the CRC extension (always the last) and the payload; appends the frame.
  static int32_t Finish(VsavFrameFields& fields, std::span<const uint8_t> payload, VsavBytes& out);

  VsavVideoFormat video_;
  VsavAudioFormat audio_;
  uint32_t packedTime_ = PackVsavTime(2026, 12, 13, 8, 30, 15);
  uint16_t timeStamp_ = 0;
};

}  // namespace Daver::StreamParser
