/*
 * Tells a picture's kind, size and orientation from its header bytes, without decoding pixels, and
 * keeps an album folder on disk. Bytes go through extensionFor first: its answer picks the size
 * reader, limits orientation to JPEG, and refuses unknown data on saving. Files already on disk
 * are listed by their name's extension instead. The folders and the camera picture come from the
 * settings when reset() runs, first from the constructor, so a later change of settings needs
 * another reset().
 */
#include "kit/device/PhotoAlbum.h"

#include <algorithm>
#include <cstdint>

#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/ImageEditor.h"

namespace kit::device {

namespace {

uint32_t be32(std::string_view b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) | (uint32_t(uint8_t(b[at + 2])) << 8) |
         uint8_t(b[at + 3]);
}
uint32_t be16(std::string_view b, size_t at) { return (uint32_t(uint8_t(b[at])) << 8) | uint8_t(b[at + 1]); }
uint32_t le16(std::string_view b, size_t at) { return (uint32_t(uint8_t(b[at + 1])) << 8) | uint8_t(b[at]); }

// Walks the segments from offset 2, just past the FF D8 start mark, to the first frame header. The
// loop bound keeps the furthest read, b[i + 8], in range, so a three-byte JPEG gives no size.
std::optional<kit::ui::Size> jpegSize(std::string_view b) {
  size_t i = 2;
  while (i + 9 < b.size()) {
    if (uint8_t(b[i]) != 0xFF) return std::nullopt;
    const uint8_t marker = uint8_t(b[i + 1]);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    // Counted from i, a frame header holds the marker at 0, length at 2, sample precision at 4,
    // height at 5 and width at 7: height comes first, while Size takes the width first.
    const uint32_t length = be16(b, i + 2);
    // Start-of-frame markers carry the size (not DHT C4, JPG C8, DAC CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return kit::ui::Size(be16(b, i + 7), be16(b, i + 5));
    // The length counts its own two bytes but not the marker, so less than 2 is malformed. A
    // segment at 2 with length 16 puts the next marker at 2 + 2 + 16 = 20.
    if (length < 2) return std::nullopt;
    i += 2 + length;
  }
  return std::nullopt;
}

// The orientation tag (0x0112) of IFD0 in a TIFF block; 0 when absent.
int tiffOrientation(std::string_view t) {
  if (t.size() < 8) return 0;
  const bool little = t.substr(0, 2) == "II";
  if (!little && t.substr(0, 2) != "MM") return 0;
  auto u16 = [&](size_t at) { return little ? le16(t, at) : be16(t, at); };
  // Built from two u16 reads, so one byte order choice serves both: little-endian 08 00 00 00
  // gives 0 << 16 | 8 = 8.
  auto u32 = [&](size_t at) { return little ? (u16(at + 2) << 16 | u16(at)) : (u16(at) << 16 | u16(at + 2)); };
  if (u16(2) != 42) return 0;
  const size_t ifd = u32(4);
  // The offset comes from the data itself; checking it against the size first keeps the
  // subtraction from wrapping below zero.
  if (ifd > t.size() || t.size() - ifd < 2) return 0;
  const size_t entries = u16(ifd);
  for (size_t k = 0; k < entries; ++k) {
    const size_t at = ifd + 2 + 12 * k;
    if (at > t.size() || t.size() - at < 12) return 0;
    // A value shorter than four bytes sits at the start of the entry's value field, so offset 8 is
    // right in either byte order.
    if (u16(at) == 0x0112 && u16(at + 2) == 3) return static_cast<int>(u16(at + 8));  // SHORT, held in place
  }
  return 0;
}

std::optional<int> jpegExifOrientation(std::string_view b) {
  size_t i = 2;
  while (i + 4 <= b.size()) {
    if (uint8_t(b[i]) != 0xFF) return std::nullopt;
    const uint8_t marker = uint8_t(b[i + 1]);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // the picture data: no more headers
    const uint32_t length = be16(b, i + 2);
    // Unlike jpegSize, this needs the whole segment to be present, since the block is handed on as
    // a view; a truncated one counts as no orientation.
    if (length < 2 || b.size() - i - 2 < length) return std::nullopt;
    const std::string_view body = b.substr(i + 4, length - 2);
    // The explicit length 6 keeps the two zero bytes, which a plain C string would drop.
    if (marker == 0xE1 && body.size() >= 6 && body.substr(0, 6) == std::string_view("Exif\0\0", 6))
      return tiffOrientation(body.substr(6));
    i += 2 + length;
  }
  return std::nullopt;
}

bool isPictureFile(const std::filesystem::path& p) {
  std::string ext = p.extension().string();
  // Taking unsigned char matters: std::tolower is undefined for negative values, which non-ASCII
  // bytes can be as plain char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif";
}

std::vector<std::filesystem::path> picturesIn(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  // With an error code, a folder that cannot be opened gives an end iterator, so a missing album
  // lists as empty.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file() && isPictureFile(e.path())) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string extensionFor(std::string_view b) {
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return ".png";
  if (b.size() >= 3 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8) return ".jpg";
  if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return ".gif";
  return "";
}

}  // namespace

std::optional<kit::ui::Size> pictureSize(std::string_view b) {
  const std::string ext = extensionFor(b);
  // Eight signature bytes, then the first chunk's length and type, put the width at 16 and the
  // height at 20, hence the 24 bytes needed.
  if (ext == ".png" && b.size() >= 24) return kit::ui::Size(be32(b, 16), be32(b, 20));
  if (ext == ".jpg") return jpegSize(b);
  if (ext == ".gif" && b.size() >= 10) return kit::ui::Size(le16(b, 6), le16(b, 8));
  return std::nullopt;
}

kit::ui::ImageOrientation pictureOrientation(std::string_view bytes) {
  if (extensionFor(bytes) != ".jpg") return kit::ui::ImageOrientation::Up;
  return kit::ui::orientationFromExif(jpegExifOrientation(bytes).value_or(1));
}

PhotoAlbum& PhotoAlbum::shared() {
  static PhotoAlbum album;
  return album;
}

PhotoAlbum::PhotoAlbum() { reset(); }

void PhotoAlbum::reset() {
  auto& s = kit::Settings::shared();
  const std::string album = s.string("device.photo_album", "");
  albumFolder = album.empty() ? kit::Paths::dataRoot() / "Pictures" : kit::Paths::expandHome(album);
  const std::string pictures = s.string("device.pictures_dir", "");
  picturesFolder = pictures.empty() ? std::nullopt : std::optional(kit::Paths::expandHome(pictures));
  const std::string camera = s.string("device.camera_picture", "");
  camera_ = camera.empty() ? std::nullopt : std::optional(kit::Paths::expandHome(camera));
  failNextSave.reset();
}

// The checks run in order: a scripted failure is used up first, whatever the bytes are, and data
// of unknown kind is refused before the folder is made. The variable ext stays in scope down to
// the last branch, which names the file with it.
void PhotoAlbum::writeImageData(const std::string& bytes, Completion completion) {
  std::optional<std::string> error;
  if (failNextSave) {
    error = failNextSave;
    failNextSave.reset();
  } else if (const std::string ext = extensionFor(bytes); ext.empty()) {
    error = "The data is not a picture.";
  } else if (auto made = kit::Paths::ensureFolder(albumFolder); !made.ok()) {
    error = made.error();
  } else {
    const size_t n = savedPictures().size() + 1;
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04zu", n);
    if (auto written = kit::writeFileAtomically(albumFolder / (name + ext), bytes); !written.ok())
      error = written.error();
  }
  // The error is captured by value because the completion runs after this call has returned.
  if (completion) kit::RunLoop::main().post([completion, error] { completion(error); });
}

std::vector<std::filesystem::path> PhotoAlbum::savedPictures() const { return picturesIn(albumFolder); }

std::vector<std::filesystem::path> PhotoAlbum::libraryPictures() const {
  return picturesIn(picturesFolder.value_or(albumFolder));
}

}  // namespace kit::device
