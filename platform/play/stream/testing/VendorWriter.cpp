/*
 * Builds byte-exact sample frames for the stream parsers and cuts elementary streams into pieces.
 * The frame builders append the start code or magic, then the header fields in stream order, then
 * the payload, and share no state between calls. Values are cut to the width of their field
 * without an error, so callers must stay in range to get back what they put in. HbPackets calls
 * HbPacket for each slice of a stream, while SplitMpeg4Frames only divides existing bytes and adds
 * no headers.
 */
#include "platform/play/stream/testing/VendorWriter.h"

#include <algorithm>

namespace Daver::StreamParser {
namespace {

void Put16(VendorBytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put24(VendorBytes& out, uint32_t v) {
  Put16(out, v);
  out.push_back(static_cast<uint8_t>(v >> 16));
}
// Low half first, and Put16 drops the higher bits itself: 0x12345678 is written as 78 56 34 12.
void Put32(VendorBytes& out, uint32_t v) {
  Put16(out, v);
  Put16(out, v >> 16);
}
void StartCode(VendorBytes& out, uint8_t code) { out.insert(out.end(), {0x00, 0x00, 0x01, code}); }

}  // namespace

VendorBytes OldAudioFrame(uint8_t codec, uint8_t rateIndex, std::span<const uint8_t> payload, bool longHeader) {
  VendorBytes out;
  StartCode(out, 0xF0);
  out.push_back(codec);
  out.push_back(rateIndex);
  Put16(out, static_cast<uint32_t>(payload.size()));
  // Filler that lengthens the header from 8 to 16 bytes; the length field before it still counts
  // the payload alone.
  if (longHeader) out.insert(out.end(), 8, 0x5A);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

VendorBytes VsptFrame(std::span<const uint8_t> payload, int32_t statedLength) {
  VendorBytes out = {'V', 'S', 'P', 'T'};
  // Only -1 stands for the real payload size. Other values are written as given, so -2 yields a
  // negative length that CVSPTStream::ParseHeader marks as damaged.
  Put32(out, static_cast<uint32_t>(statedLength >= 0 || statedLength < -1 ? statedLength
                                                                          : static_cast<int32_t>(payload.size())));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

VendorBytes NewKeyFrame(const NewKeyFields& f, std::span<const uint8_t> payload) {
  VendorBytes out;
  StartCode(out, f.code);
  out.push_back(static_cast<uint8_t>(f.codecCode & 0x0F));
  // Rate 25 with scan code 1 gives 25 | 32 = 0x39.
  out.push_back(static_cast<uint8_t>((f.frameRate & 0x1F) | (f.scanCode << 5)));
  out.push_back(static_cast<uint8_t>(f.width / 8));
  out.push_back(static_cast<uint8_t>(f.height / 8));
  Put32(out, f.packedDate);
  Put24(out, static_cast<uint32_t>(payload.size()));
  out.push_back(0x77);  // not interpreted
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

VendorBytes NewOtherFrame(uint8_t code, std::span<const uint8_t> payload) {
  VendorBytes out;
  StartCode(out, code);
  Put24(out, static_cast<uint32_t>(payload.size()));
  out.push_back(0x77);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

VendorBytes NewDataFrame(uint8_t kind, int headerLength, std::span<const uint8_t> payload) {
  VendorBytes out;
  StartCode(out, 0xF1);
  out.push_back(kind);
  // The lower limit of 5 keeps the resize from cutting off the start code and the kind byte.
  out.resize(static_cast<size_t>(std::max(headerLength, 5)), 0x11);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

VendorBytes HbPacket(const HbPacketFields& f, std::span<const uint8_t> payload) {
  VendorBytes out;
  StartCode(out, 0xF2);
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(f.frameRate << 3));
  // Width takes 6 bits from bit 3 and height 7 bits from bit 9, both in units of 16. 352x288 gives
  // 22 << 3 | 18 << 9 = 0x24B0.
  Put16(out, static_cast<uint32_t>(((f.width / 16) & 0x3F) << 3 | ((f.height / 16) & 0x7F) << 9));
  // The seconds go out high byte first, unlike the sequence number after them.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(f.utcSeconds >> shift));
  Put32(out, f.sequence);
  const size_t n = std::min<size_t>(payload.size(), 1024);
  out.insert(out.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
  out.resize(1040, 0);
  return out;
}

std::vector<VendorBytes> HbPackets(HbPacketFields fields, std::span<const uint8_t> es) {
  std::vector<VendorBytes> packets;
  // 2500 bytes make three packets carrying 1024, 1024 and 452 bytes, numbered in steps of one; an
  // empty stream makes none.
  for (size_t at = 0; at < es.size(); at += 1024) {
    packets.push_back(HbPacket(fields, es.subspan(at, std::min<size_t>(1024, es.size() - at))));
    ++fields.sequence;
  }
  return packets;
}

std::vector<VendorBytes> SplitMpeg4Frames(std::span<const uint8_t> s) {
  std::vector<VendorBytes> frames;
  size_t begin = 0;
  bool sawVop = false;
  for (size_t i = 0; i + 3 < s.size(); ++i) {
    if (!(s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1)) continue;
    // The first start code after a VOP ends the piece, so headers go with the VOP that follows
    // them. With VOPs at 40 and 900, the pieces are 0 to 899 and 900 to the end.
    if (sawVop) {
      frames.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(begin), s.begin() + static_cast<std::ptrdiff_t>(i));
      begin = i;
      sawVop = false;
    }
    if (s[i + 3] == 0xB6) sawVop = true;
  }
  if (begin < s.size()) frames.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(begin), s.end());
  return frames;
}

}  // namespace Daver::StreamParser
