/*
 * Turns payload bytes and a few format settings into complete VSAV frames at the end of a byte
 * vector. Each writer method takes fields stamped with the current clock and the next number of
 * one of two counters, adds the extensions of its kind of frame, and hands over to Finish, which
 * adds the CRC extension and lays the frame out through AppendVsavFrame. Video frames and
 * attachments share one counter, audio and data the other, and only AppendVideo moves the clock.
 * The order of calls on a writer therefore decides the numbers and times in the stream.
 */
#include "platform/play/stream/testing/VsavWriter.h"

#include <cstring>

#include "kit/crypto/Crypto.h"

namespace Daver::StreamParser {

namespace {

constexpr int32_t kHeaderLength = 24;
constexpr int32_t kTrailerLength = 8;
constexpr uint8_t kAttachmentSubType = 6;
constexpr uint8_t kFrameTypeData = 0xF1;
constexpr uint8_t kFrameTypeAudio = 0xF0;
constexpr uint8_t kFrameTypePicture = 0xFB;

void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}

uint32_t Crc32(std::span<const uint8_t> bytes) {
  return kit::crypto::crc32(bytes);
}

}  // namespace

// Fields are packed from the lowest bit up, with the year counted from 2000 in the top six bits.
// 2026-12-13 08:30:15 gives 0x6B1A878F. Values are masked, not checked, so the year has to lie in
// 2000 to 2063.
uint32_t PackVsavTime(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<uint32_t>(second & 0x3F) | (static_cast<uint32_t>(minute & 0x3F) << 6) |
         (static_cast<uint32_t>(hour & 0x1F) << 12) | (static_cast<uint32_t>(day & 0x1F) << 17) |
         (static_cast<uint32_t>(month & 0x0F) << 22) | (static_cast<uint32_t>((year - 2000) & 0x3F) << 26);
}

// The payload must not be a view into `out`: the resize may move that storage before the payload
// is copied.
int32_t AppendVsavFrame(const VsavFrameFields& fields, VsavBytes& out) {
  const auto extLength = static_cast<int32_t>(fields.extensions.size());
  const auto length = static_cast<int32_t>(kHeaderLength + extLength + fields.payload.size() + kTrailerLength);
  const size_t start = out.size();
  out.resize(start + static_cast<size_t>(length));
  uint8_t* f = out.data() + start;
  std::memcpy(f, "VSAV", 4);
  f[4] = fields.frameType;
  f[5] = fields.subType;
  f[6] = 0;
  f[7] = 0;
  PutLe32(f + 8, fields.sequence);
  PutLe32(f + 12, static_cast<uint32_t>(length));
  PutLe32(f + 16, fields.packedTime);
  PutLe16(f + 20, fields.timeStamp);
  // One byte holds this length, so the extension area has to stay within 255 bytes. The writer's
  // fullest frame, video with an exact rate, uses 4 + 4 + 8 + 8 = 24.
  f[22] = static_cast<uint8_t>(extLength);
  // The sum covers bytes 0 to 22 and keeps its low eight bits, so the other header fields must be
  // in place first.
  uint32_t sum = 0;
  for (int i = 0; i < 23; ++i) {
    sum += f[i];
  }
  f[23] = static_cast<uint8_t>(sum);
  if (extLength > 0) {
    std::memcpy(f + kHeaderLength, fields.extensions.data(), static_cast<size_t>(extLength));
  }
  if (!fields.payload.empty()) {
    std::memcpy(f + kHeaderLength + extLength, fields.payload.data(), fields.payload.size());
  }
  uint8_t* trailer = f + length - kTrailerLength;
  std::memcpy(trailer, "vsav", 4);
  PutLe32(trailer + 4, static_cast<uint32_t>(length));
  return length;
}

// Sizes are stored in units of eight pixels, 352 x 288 as 44 and 36. A remainder is dropped, and
// one byte reaches 2040 pixels at most.
void AddExtPicture(VsavBytes& area, uint8_t scanCode, int width, int height) {
  area.insert(area.end(), {0x80, scanCode, static_cast<uint8_t>(width / 8), static_cast<uint8_t>(height / 8)});
}

void AddExtCodec(VsavBytes& area, uint8_t codec, uint8_t frameRate) {
  area.insert(area.end(), {0x81, 0, codec, frameRate});
}

void AddExtAudio(VsavBytes& area, uint8_t channels, uint8_t codec, uint8_t rateIndex) {
  area.insert(area.end(), {0x83, channels, codec, rateIndex});
}

void AddExtCrc(VsavBytes& area, std::span<const uint8_t> payload) {
  const uint32_t crc = Crc32(payload);
  area.insert(area.end(), {0x88, static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                           static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24), 0, 0, 2});
}

// Both numbers go low byte first: 30000 / 1001 with codec 2 becomes 8A 00 02 00 30 75 E9 03.
void AddExtVideoRate(VsavBytes& area, uint8_t codec, uint16_t numerator, uint16_t denominator) {
  area.insert(area.end(), {0x8A, 0, codec, 0, static_cast<uint8_t>(numerator), static_cast<uint8_t>(numerator >> 8),
                           static_cast<uint8_t>(denominator), static_cast<uint8_t>(denominator >> 8)});
}

VsavBytes MakeVsavAttachment(std::string_view kind, std::span<const uint8_t> data) {
  VsavBytes payload(12 + data.size());
  // The vector starts zeroed, so a kind under four characters is padded with zeros; a longer one
  // is cut to four.
  std::memcpy(payload.data(), kind.data(), kind.size() < 4 ? kind.size() : 4);
  PutLe32(payload.data() + 4, Crc32(data));
  PutLe32(payload.data() + 8, static_cast<uint32_t>(data.size()));
  if (!data.empty()) {
    std::memcpy(payload.data() + 12, data.data(), data.size());
  }
  return payload;
}

// Can be const because the counter comes in by reference from the caller; it is read first and
// then stepped, so a new writer starts at 0.
VsavFrameFields VsavWriter::Frame(uint8_t frameType, uint8_t subType, uint32_t& sequence) const {
  VsavFrameFields fields;
  fields.frameType = frameType;
  fields.subType = subType;
  fields.sequence = sequence++;
  fields.packedTime = packedTime_;
  fields.timeStamp = timeStamp_;
  return fields;
}

int32_t VsavWriter::Finish(VsavFrameFields& fields, std::span<const uint8_t> payload, VsavBytes& out) {
  AddExtCrc(fields.extensions, payload);
  fields.payload = payload;
  return AppendVsavFrame(fields, out);
}

int32_t VsavWriter::AppendVideo(uint8_t frameType, std::span<const uint8_t> payload, VsavBytes& out) {
  VsavFrameFields fields = Frame(frameType, 0, videoSequence);
  // The frame already holds the old time, so this step shows in the next one: 40 ms at 25 frames a
  // second, 33 at 30. A rate of 0 counts as 25, which avoids a division by zero, and the sum wraps
  // at 65536.
  timeStamp_ = static_cast<uint16_t>(timeStamp_ + 1000 / (video_.frameRate > 0 ? video_.frameRate : 25));
  AddExtPicture(fields.extensions, video_.scanCode, video_.width, video_.height);
  AddExtCodec(fields.extensions, video_.codec, video_.frameRate);
  if (video_.rateNumerator != 0 && video_.rateDenominator != 0) {
    AddExtVideoRate(fields.extensions, video_.codec, video_.rateNumerator, video_.rateDenominator);
  }
  return Finish(fields, payload, out);
}

int32_t VsavWriter::AppendAudio(std::span<const uint8_t> payload, VsavBytes& out) {
  VsavFrameFields fields = Frame(kFrameTypeAudio, 0, otherSequence);
  AddExtAudio(fields.extensions, audio_.channels, audio_.codec, audio_.rateIndex);
  return Finish(fields, payload, out);
}

int32_t VsavWriter::AppendData(uint8_t kindIndex, std::span<const uint8_t> payload, VsavBytes& out) {
  VsavFrameFields fields = Frame(kFrameTypeData, kindIndex, otherSequence);
  return Finish(fields, payload, out);
}

int32_t VsavWriter::AppendAttachment(std::string_view kind, std::span<const uint8_t> data, VsavBytes& out) {
  const VsavBytes payload = MakeVsavAttachment(kind, data);
  // The attachment's own CRC covers `data` alone, while the one added by Finish also covers the 12
  // bytes in front of it.
  VsavFrameFields fields = Frame(kFrameTypePicture, kAttachmentSubType, videoSequence);
  return Finish(fields, payload, out);
}

VsavBytes VsavWriter::VideoFrame(uint8_t frameType, std::span<const uint8_t> payload) {
  VsavBytes out;
  AppendVideo(frameType, payload, out);
  return out;
}

VsavBytes VsavWriter::AudioFrame(std::span<const uint8_t> payload) {
  VsavBytes out;
  AppendAudio(payload, out);
  return out;
}

}  // namespace Daver::StreamParser
