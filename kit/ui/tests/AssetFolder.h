#pragma once
// The application's pictures for headless screen tests: a catalog lookup that
// finds "<name>.svg", "<name>@2x.png" or "<name>.png" in an assets folder and
// reads its size in points from the file's header (an SVG's width and height,
// a PNG's pixels divided by its scale), as the renderer does, without drawing
// anything. Test support only; main thread.
#include <filesystem>
#include <optional>
#include <string>

#include "kit/ui/Geometry.h"

namespace kit::ui::testing {

// The size of the asset of that name, or nullopt when the folder has no file
// for it (a name holding a path separator never has one).
std::optional<Size> assetFileSize(const std::filesystem::path& folder, const std::string& name);

// Makes Image::imageNamed find the folder's pictures.
void installAssetFolder(const std::filesystem::path& folder);

}  // namespace kit::ui::testing
