#pragma once
// The EXIF block (an APP1 segment) of a JPEG holding one orientation entry, as
// cameras write it, for tests that make oriented photos.
#include <string>

namespace kit::device::testing {

inline std::string exifOrientationBlock(int orientation, bool littleEndian = true) {
  auto u16 = [littleEndian](int v) {
    return littleEndian ? std::string{char(v & 0xFF), char(v >> 8)} : std::string{char(v >> 8), char(v & 0xFF)};
  };
  auto u32 = [&](int v) { return littleEndian ? u16(v) + u16(0) : u16(0) + u16(v); };
  // Header, IFD0 at 8 with one entry: tag, type SHORT, count 1, the value in place; no next IFD.
  const std::string tiff = (littleEndian ? "II" : "MM") + u16(42) + u32(8) + u16(1) + u16(0x0112) + u16(3) +
                           u32(1) + u16(orientation) + u16(0) + u32(0);
  const std::string body = std::string("Exif\0\0", 6) + tiff;
  const size_t length = body.size() + 2;
  return std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + body;
}

// The JPEG with the block put right after its start marker.
inline std::string withExifOrientation(const std::string& jpeg, int orientation) {
  return jpeg.substr(0, 2) + exifOrientationBlock(orientation) + jpeg.substr(2);
}

}  // namespace kit::device::testing
