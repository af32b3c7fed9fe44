#pragma once
// ImagePickerController: the system's camera and photo-library picker.
//
// A screen checks isSourceTypeAvailable, creates a picker with a source type,
// allows editing or not, sets its delegate and presents it; the user takes or
// picks a picture, or cancels, and the delegate receives the picture with its
// editing information (the original and, with editing, the centred square the
// user kept) and dismisses the picker. The pictures come from the PhotoAlbum's
// library, the camera's from its camera picture.
//
// The picker is a screen: a bar titled "照片" (the camera's: "相机") with a
// "取消" button, under it the library's pictures as a grid of thumbnails, a tap
// on one picking it; the camera screen shows the picture the camera takes and
// a "拍照" button. Where there is nothing to pick, the screen says so
// ("没有照片" / "没有可用的相机") and only cancelling leaves. pick(index),
// takePhoto() and cancel() are what those taps do. Main thread only.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/Image.h"
#include "kit/ui/Label.h"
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
  // Shown over the screen that opened it (over full screen), which stays as
  // it is beneath: the picker's going is no new appearance of that screen, so
  // it reloads nothing (a reload's busy overlay would take the next tap on the
  // choices the user came back to).
  ImagePickerController();

  static bool isSourceTypeAvailable(ImagePickerSourceType type);

  ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary;
  bool allowsEditing = false;
  kit::ui::Weak<ImagePickerControllerDelegate> delegate;

  // The user picks the library's picture at index; false when there is none.
  bool pick(size_t index);
  // The user takes a photo with the camera; false without a camera.
  bool takePhoto();
  void cancel();

  static inline const std::string kLibraryTitle = "照片";
  static inline const std::string kCameraTitle = "相机";
  static inline const std::string kCancelTitle = "取消";
  static inline const std::string kShootTitle = "拍照";
  static inline const std::string kNoPictures = "没有照片";
  static inline const std::string kNoCamera = "没有可用的相机";
  static constexpr int kColumns = 4;
  static constexpr double kSpacing = 2;

  void loadView() override;

  // The screen's controls, made by loadView and owned by its view.
  std::shared_ptr<kit::ui::Button> cancelButton;
  std::shared_ptr<kit::ui::Button> shootButton;  // camera only
  std::shared_ptr<kit::ui::Label> emptyLabel;   // when there is nothing to pick
  std::vector<std::shared_ptr<kit::ui::Button>> thumbnails;

 private:
  bool deliver(const std::filesystem::path& file);
};

}  // namespace kit::device
