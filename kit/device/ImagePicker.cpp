/*
 * Builds the picker's screen and turns the chosen file into the images and editing information its
 * delegate receives. loadView asks PhotoAlbum what there is and lays out one of three screens: the
 * camera, the thumbnail grid or a message. The buttons call back into pick, takePhoto and cancel,
 * and both ways of choosing end in deliver, which reads the file and tells the delegate. The album
 * is asked again at each tap, so what loadView found is never relied on later. Nothing here
 * dismisses the picker; that is left to the delegate.
 */
#include "kit/device/ImagePicker.h"

#include <algorithm>

#include "kit/device/PhotoAlbum.h"
#include "kit/foundation/Paths.h"
#include "kit/ui/ImageEditor.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"

namespace kit::device {

ImagePickerController::ImagePickerController() {
  modalPresentationStyle = kit::ui::ModalPresentationStyle::OverFullScreen;
}

// The camera counts as available only while the album has a camera picture. The other sources are
// reported available even with no pictures, which is why loadView has a screen for the empty
// library.
bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
  if (type == ImagePickerSourceType::Camera) return PhotoAlbum::shared().cameraPicture().has_value();
  return true;
}

namespace {
// The bar's controls start below the status bar, so they are 64 - 20 = 44 high.
constexpr double kPickerStatusBar = 20, kPickerBarBottom = 64, kPickerButtonWidth = 60;
const kit::ui::Color kTint = kit::ui::Color::rgb(0, 122, 255);
}  // namespace

void ImagePickerController::loadView() {
  using kit::ui::Rect;
  const auto bounds = kit::ui::Screen::main().bounds();
  const double W = bounds.width();
  auto root = std::make_shared<kit::ui::View>(bounds);
  root->backgroundColor = kit::ui::Color::whiteColor();
  const bool camera = sourceType == ImagePickerSourceType::Camera;

  auto bar = kit::ui::make<kit::ui::View>(Rect(0, 0, W, kPickerBarBottom));
  bar->backgroundColor = kit::ui::Color::white(0.97);
  auto title = kit::ui::make<kit::ui::Label>(Rect(kPickerButtonWidth, kPickerStatusBar, W - 2 * kPickerButtonWidth, kPickerBarBottom - kPickerStatusBar));
  title->textAlignment = kit::ui::TextAlignment::Center;
  title->setText(camera ? kCameraTitle : kLibraryTitle);
  bar->addSubview(title);
  // The controls act on the picker while it lives (its view may outlast it).
  std::weak_ptr<kit::ui::Responder> weak = weak_from_this();
  // The button actions hold the picker weakly because the picker owns the buttons: a strong
  // capture would form a cycle and neither would be freed. weak_from_this needs a picker owned by
  // a shared_ptr; without one the lock gives null and taps do nothing.
  auto self = [weak] { return std::static_pointer_cast<ImagePickerController>(weak.lock()); };
  cancelButton = kit::ui::make<kit::ui::Button>(Rect(W - kPickerButtonWidth, kPickerStatusBar, kPickerButtonWidth, kPickerBarBottom - kPickerStatusBar));
  cancelButton->setTitle(kCancelTitle);
  cancelButton->isBackControl = true;  // the picker's way back
  cancelButton->setTitleColor(kTint);
  cancelButton->addAction([self](kit::ui::Control&) {
    if (auto picker = self()) picker->cancel();
  }, kit::ui::ControlEvent::TouchUpInside);
  bar->addSubview(cancelButton);
  root->addSubview(bar);

  const Rect content(0, kPickerBarBottom, W, bounds.height() - kPickerBarBottom);
  // Captures locals by reference, so it may only be called while loadView runs.
  auto say = [&](const std::string& text) {
    emptyLabel = kit::ui::make<kit::ui::Label>(Rect(0, content.y() + content.height() / 3, W, 30));
    emptyLabel->textAlignment = kit::ui::TextAlignment::Center;
    emptyLabel->textColor = kit::ui::Color::grayColor();
    emptyLabel->setText(text);
    root->addSubview(emptyLabel);
  };
  if (camera) {
    auto picture = PhotoAlbum::shared().cameraPicture();
    if (!picture) {
      say(kNoCamera);
    } else {
      auto shown = kit::ui::make<kit::ui::ImageView>(Rect(0, content.y(), W, content.height() - 80));
      // The size given is that of the area on screen, not the photo's own; deliver works out the
      // real size from the file.
      auto image = kit::ui::Image::withSize({W, content.height() - 80}, picture->filename().string());
      image->sourceURL = picture->string();
      shown->image = image;
      shown->contentMode = kit::ui::ContentMode::ScaleAspectFit;
      shown->backgroundColor = kit::ui::Color::blackColor();
      root->addSubview(shown);
      shootButton = kit::ui::make<kit::ui::Button>(Rect(W / 2 - 40, bounds.height() - 70, 80, 60));
      shootButton->setTitle(kShootTitle);
      shootButton->setTitleColor(kTint);
      shootButton->addAction([self](kit::ui::Control&) {
        if (auto picker = self()) picker->takePhoto();
      }, kit::ui::ControlEvent::TouchUpInside);
      root->addSubview(shootButton);
    }
    setView(root);
    return;
  }
  const auto pictures = PhotoAlbum::shared().libraryPictures();
  if (pictures.empty()) {
    say(kNoPictures);
    setView(root);
    return;
  }
  auto grid = kit::ui::make<kit::ui::ScrollView>(content);
  // Four columns have five gaps, counting both edges: at a width of 320 a side is (320 - 5 * 2) /
  // 4 = 77.5.
  const double side = (W - (kColumns + 1) * kSpacing) / kColumns;
  for (size_t i = 0; i < pictures.size(); ++i) {
    // Row by row from the left: with a side of 77.5, picture 5 is in column 1 of row 1, at x = y =
    // 2 + 79.5 = 81.5.
    const double x = kSpacing + static_cast<double>(i % kColumns) * (side + kSpacing);
    const double y = kSpacing + static_cast<double>(i / kColumns) * (side + kSpacing);
    auto thumb = kit::ui::make<kit::ui::Button>(Rect(x, y, side, side));
    auto image = kit::ui::Image::withSize({side, side}, pictures[i].filename().string());
    image->sourceURL = pictures[i].string();
    thumb->setBackgroundImage(image);
    thumb->clipsToBounds = true;
    thumb->accessibilityIdentifier = pictures[i].filename().string();
    thumb->addAction([self, i](kit::ui::Control&) {
      if (auto picker = self()) picker->pick(i);
    }, kit::ui::ControlEvent::TouchUpInside);
    grid->addSubview(thumb);
    thumbnails.push_back(thumb);
  }
  // Rounds up so that a part-filled last row counts: 9 pictures give (9 + 3) / 4 = 3 rows. The
  // height then includes a gap above the first row and one below each row.
  const size_t rows = (pictures.size() + kColumns - 1) / kColumns;
  grid->setContentSize({W, kSpacing + static_cast<double>(rows) * (side + kSpacing)});
  root->addSubview(grid);
  setView(root);
}

// With the camera as source the index is ignored. Otherwise it is looked up in a freshly read
// library, which may have shrunk since the thumbnails were made, hence the range check.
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
  // Holds the delegate for the length of the call, since the callback may let go of the last other
  // reference to it.
  auto keep = delegate.lockLife();
  if (auto* d = delegate.get()) d->imagePickerControllerDidCancel(this);
}

// Returns false, without telling the delegate, when the file can't be read or its picture size
// can't be determined. True means the picture was prepared, even if no delegate is set to receive
// it.
bool ImagePickerController::deliver(const std::filesystem::path& file) {
  auto bytes = kit::readFile(file);
  if (!bytes.ok()) return false;
  auto stored = pictureSize(bytes.value());
  if (!stored) return false;
  // Sizes are those of the picture as seen: a quarter-turned photo is as wide
  // as it is stored high.
  const auto orientation = pictureOrientation(bytes.value());
  // A photo stored as 4000 x 3000 and turned sideways gets the size 3000 x 4000; the crop below is
  // worked out in these upright measures.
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
    // For an upright 3000 x 4000 picture the side is 3000 and the square starts at x = 0, y = 500.
    // The output size passed to the editor equals the crop's, so no scaling is asked for.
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
