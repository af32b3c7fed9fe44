#pragma once
// PhotoAlbum: the device's photo album as a store of pictures, and the pictures
// that the image picker offers.
//
// Saving a picture writes its encoded bytes (PNG, JPEG or GIF, as the caller has
// them) into the album and answers on the main run loop with nothing or an error
// text. On this Linux machine the album is a folder ("device.photo_album";
// default "Pictures" under the data root) and the pictures on offer are the
// PNG, JPEG and GIF files of that folder, or of "device.pictures_dir" when set,
// in name order; the camera exists only when "device.camera_picture" names the
// picture it takes. Tests point these at fixture pictures. Main thread only.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Geometry.h"
#include "kit/ui/Image.h"

namespace kit::device {

// The pixel size of PNG, JPEG or GIF bytes as stored; none for other bytes.
std::optional<kit::ui::Size> pictureSize(std::string_view bytes);
// How stored picture bytes are meant to be seen: a JPEG's EXIF orientation; Up
// for every other picture and for a JPEG without one.
kit::ui::ImageOrientation pictureOrientation(std::string_view bytes);

class PhotoAlbum {
 public:
  using Completion = std::function<void(const std::optional<std::string>& error)>;

  static PhotoAlbum& shared();

  // Writes the picture into the album; the completion runs on the main loop.
  void writeImageData(const std::string& bytes, Completion completion);
  // The album's pictures, in name order.
  std::vector<std::filesystem::path> savedPictures() const;

  // What the picker offers (the library) and what the camera takes.
  std::vector<std::filesystem::path> libraryPictures() const;
  std::optional<std::filesystem::path> cameraPicture() const { return camera_; }

  // Scripting -------------------------------------------------------------------------
  std::filesystem::path albumFolder;
  std::optional<std::filesystem::path> picturesFolder;  // none: the album itself
  void setCameraPicture(std::optional<std::filesystem::path> p) { camera_ = std::move(p); }
  // The next save fails with this error (the user refused access, a full disk).
  std::optional<std::string> failNextSave;
  void reset();

 private:
  PhotoAlbum();
  std::optional<std::filesystem::path> camera_;
};

}  // namespace kit::device
