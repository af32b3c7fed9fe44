#pragma once
// ImagePickerController: the system's camera and photo-library picker.
//
// A screen checks isSourceTypeAvailable, creates a picker with a source type,
// allows editing or not, sets its delegate and presents it; the user takes or
// picks a picture, or cancels, and the delegate receives the picture with its
// editing information (the original and, with editing, the centred square the
// user kept) and dismisses the picker. The pictures come from the PhotoAlbum's
// library, the camera's from its camera picture; tests pick with pick(index) or
// takePhoto() and cancel with cancel(). Main thread only.
#include <filesystem>
#include <memory>
#include <string>

#include "kit/ui/Image.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Weak.h"

namespace kit::device {

enum class ImagePickerSourceType { PhotoLibrary, Camera, SavedPhotosAlbum };

// The picked picture and what the picker knows of it.
struct ImagePickerEditingInfo {
  std::shared_ptr<kit::ui::Image> originalImage;
  std::shared_ptr<kit::ui::Image> editedImage;  // with editing only
  kit::ui::Rect cropRect;                       // in the original's pixels, with editing only
  std::filesystem::path path;                   // the picture's file
  std::string data;                             // its encoded bytes
};

class ImagePickerController;

class ImagePickerControllerDelegate {
 public:
  virtual ~ImagePickerControllerDelegate() = default;
  // image: the edited picture with editing allowed, else the original.
  virtual void didFinishPickingImage(ImagePickerController* picker, const std::shared_ptr<kit::ui::Image>& image,
                                     const ImagePickerEditingInfo& editingInfo) = 0;
  virtual void imagePickerControllerDidCancel(ImagePickerController* picker) {}
};

class ImagePickerController : public kit::ui::ViewController {
 public:
  static bool isSourceTypeAvailable(ImagePickerSourceType type);

  ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary;
  bool allowsEditing = false;
  kit::ui::Weak<ImagePickerControllerDelegate> delegate;

  // The user picks the library's picture at index; false when there is none.
  bool pick(size_t index);
  // The user takes a photo with the camera; false without a camera.
  bool takePhoto();
  void cancel();

 private:
  bool deliver(const std::filesystem::path& file);
};

}  // namespace kit::device
