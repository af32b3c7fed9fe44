#include "kit/device/ImagePicker.h"

#include <algorithm>

#include "kit/device/PhotoAlbum.h"
#include "kit/foundation/Paths.h"
#include "kit/ui/ImageEditor.h"

namespace kit::device {

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
  if (type == ImagePickerSourceType::Camera) return PhotoAlbum::shared().cameraPicture().has_value();
  return true;
}

bool ImagePickerController::pick(size_t index) {
  if (sourceType == ImagePickerSourceType::Camera) return takePhoto();
  const auto pictures = PhotoAlbum::shared().libraryPictures();
  if (index >= pictures.size()) return false;
  return deliver(pictures[index]);
}

bool ImagePickerController::takePhoto() {
  auto camera = PhotoAlbum::shared().cameraPicture();
  if (!camera) return false;
  return deliver(*camera);
}

void ImagePickerController::cancel() {
  auto keep = delegate.lockLife();
  if (auto* d = delegate.get()) d->imagePickerControllerDidCancel(this);
}

bool ImagePickerController::deliver(const std::filesystem::path& file) {
  auto bytes = kit::readFile(file);
  if (!bytes.ok()) return false;
  auto stored = pictureSize(bytes.value());
  if (!stored) return false;
  // Sizes are those of the picture as seen: a quarter-turned photo is as wide
  // as it is stored high.
  const auto orientation = pictureOrientation(bytes.value());
  const kit::ui::Size size =
      kit::ui::isSideways(orientation) ? kit::ui::Size(stored->height, stored->width) : *stored;
  ImagePickerEditingInfo info;
  info.path = file;
  info.data = bytes.value();
  // The picture's file is where its pixels are found (an upload encodes them from there).
  const std::string source = file.string();
  info.originalImage = kit::ui::Image::withSize(size, file.filename().string());
  info.originalImage->sourceURL = source;
  info.originalImage->orientation = orientation;
  std::shared_ptr<kit::ui::Image> image = info.originalImage;
  if (allowsEditing) {
    // The editor keeps the centred square of the upright picture.
    const double side = std::min(size.width, size.height);
    info.cropRect = kit::ui::Rect((size.width - side) / 2, (size.height - side) / 2, side, side);
    info.editedImage = kit::ui::ImageEditor::edit(*info.originalImage, {info.cropRect, {side, side}});
    if (!info.editedImage) {  // no pixels here: the sizes alone
      info.editedImage = kit::ui::Image::withSize({side, side}, file.filename().string() + "#edited");
      info.editedImage->sourceURL = source;
    }
    image = info.editedImage;
  }
  auto keep = delegate.lockLife();
  if (auto* d = delegate.get()) d->didFinishPickingImage(this, image, info);
  return true;
}

}  // namespace kit::device
