#pragma once
// Writers of the vendor's earlier stream formats (VSPT, the old audio stream,
// the new stream, the HB stream) for tests and fuzz seeds, built from the
// formats' byte layouts; payloads are the caller's (e.g. ffmpeg's MPEG-4 or
// A-law). Little-endian fields unless the layout says otherwise.
#include <cstdint>
#include <span>
#include <vector>

namespace Daver::StreamParser {

using VendorBytes = std::vector<uint8_t>;

// 00 00 01 F0 audio frame with the 8-byte header, or the 16-byte one.
VendorBytes OldAudioFrame(uint8_t codec, uint8_t rateIndex, std::span<const uint8_t> payload, bool longHeader = false);
// "VSPT", signed length, payload.
VendorBytes VsptFrame(std::span<const uint8_t> payload, int32_t statedLength = -1);

struct NewKeyFields {
  uint8_t code = 0xFD;     // FA..FD
  uint8_t codecCode = 0;   // byte 4, bits 0-3
  uint8_t frameRate = 25;  // byte 5, bits 0-4
  uint8_t scanCode = 0;    // byte 5, bits 5-7
  int width = 352;         // stored / 8
  int height = 288;
  uint32_t packedDate = 0;
};
// Key frame with the 16-byte header.
VendorBytes NewKeyFrame(const NewKeyFields& fields, std::span<const uint8_t> payload);
// Other video frame with the 8-byte header (payload must begin with a start code).
VendorBytes NewOtherFrame(uint8_t code, std::span<const uint8_t> payload);
// Side-data frame (00 00 01 F1) with a header of the kind's length.
VendorBytes NewDataFrame(uint8_t kind, int headerLength, std::span<const uint8_t> payload);

struct HbPacketFields {
  uint8_t frameRate = 25;
  int width = 352;   // stored / 16
  int height = 288;  // stored / 16
  uint32_t utcSeconds = 0;
  uint32_t sequence = 0;
};
// One 1040-byte F2 packet; a payload shorter than 1024 bytes is padded with zeros.
VendorBytes HbPacket(const HbPacketFields& fields, std::span<const uint8_t> payload);
// Cuts an elementary stream into packets with consecutive sequence numbers.
std::vector<VendorBytes> HbPackets(HbPacketFields fields, std::span<const uint8_t> elementaryStream);

// Splits an MPEG-4 Part 2 elementary stream at its VOPs: each piece holds one
// VOP with the headers before it.
std::vector<VendorBytes> SplitMpeg4Frames(std::span<const uint8_t> stream);

}  // namespace Daver::StreamParser
