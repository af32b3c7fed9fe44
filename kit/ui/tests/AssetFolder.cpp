/*
 * Finds a picture's size without decoding the picture. The installed lookup hands a name to
 * assetFileSize, which turns down names that could lead out of the folder, picks a file by its
 * ending and passes it to the SVG or the PNG reader. A missing file, a short PNG header or an
 * absent SVG attribute comes back as nullopt.
 */
#include "kit/ui/tests/AssetFolder.h"

#include <array>
#include <fstream>
#include <iterator>
#include <regex>

#include "kit/ui/Image.h"

namespace kit::ui::testing {

namespace {

// The first bytes of an SVG file hold its root element with its size.
constexpr size_t kSvgHeadBytes = 4096;
// A PNG's signature (8 bytes), then its header chunk: length, "IHDR", width, height.
constexpr size_t kPngSizeOffset = 16;

// The blank required before the attribute keeps "width" from matching inside "stroke-width". A
// unit after the number is ignored: "24px" gives 24.
std::optional<double> svgLength(const std::string& head, const std::string& attribute) {
  std::smatch m;
  std::regex pattern("<svg[^>]*\\s" + attribute + "=\"([0-9.]+)");
  if (!std::regex_search(head, m, pattern)) return std::nullopt;
  return std::stod(m[1].str());
}

std::optional<Size> svgSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(kSvgHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  auto w = svgLength(head, "width"), h = svgLength(head, "height");
  if (!w || !h) return std::nullopt;
  return Size{*w, *h};
}

std::optional<Size> pngSize(const std::filesystem::path& file, double scale) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, kPngSizeOffset + 8> bytes{};
  in.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
  // PNG stores its numbers highest byte first. An @2x file 88 pixels wide gives 88 / 2 = 44
  // points.
  auto word = [&](size_t at) {
    return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) | (uint32_t{bytes[at + 2]} << 8) |
           uint32_t{bytes[at + 3]};
  };
  return Size{word(kPngSizeOffset) / scale, word(kPngSizeOffset + 4) / scale};
}

}  // namespace

std::optional<Size> assetFileSize(const std::filesystem::path& folder, const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "." ||
      name == "..")
    return std::nullopt;
  std::error_code ec;
  // An SVG wins even when no size can be read from it; the PNGs are not tried then. With the error
  // code, a failed file query counts as no file instead of throwing.
  if (auto svg = folder / (name + ".svg"); std::filesystem::is_regular_file(svg, ec)) return svgSize(svg);
  if (auto png = folder / (name + "@2x.png"); std::filesystem::is_regular_file(png, ec)) return pngSize(png, 2);
  if (auto png = folder / (name + ".png"); std::filesystem::is_regular_file(png, ec)) return pngSize(png, 1);
  return std::nullopt;
}

void installAssetFolder(const std::filesystem::path& folder) {
  // The folder is captured by value because the lookup runs long after this call has returned.
  ImageCatalog::shared().setLookup([folder](const std::string& name) { return assetFileSize(folder, name); });
}

}  // namespace kit::ui::testing
