/*
 * Takes a picture from the choice of source to its address on the file server. The steps are
 * separate calls: a sheet offers the sources, openPicker presents the picker, preparePicture turns
 * and cuts the result, and uploadPicture sends it. The delegates passed in receive the answers in
 * between, so the screen joins the steps.
 */
#include "app/organisation/PictureRoad.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/organisation/OrgViews.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ProgressOverlay.h"

namespace app::organisation {

using namespace kit::ui;

std::shared_ptr<VTSelectView> showSheet(VTBaseViewController& screen, VTSelectViewDelegate* delegate,
                                        const std::vector<std::string>& options,
                                        const std::vector<std::string>& secondLines, long tag, double alpha) {
  auto sheet = make<VTSelectView>(Rect(0, 0, screenWidth(), screenHeight()));
  sheet->backgroundColor = Color::blackColor().withAlpha(alpha);
  sheet->btnHight = 56;
  sheet->lineHight = 2;
  sheet->delegate = delegate;
  sheet->btnArr = options;
  sheet->alertArr = secondLines;
  // The tag is narrowed to int, so callers must keep it within that range.
  sheet->tag = static_cast<int>(tag);
  screen.view()->addSubview(sheet);
  sheet->setView();
  sheet->initWithBtnArr();
  return sheet;
}

std::shared_ptr<VTSelectView> showPictureSheet(VTBaseViewController& screen, VTSelectViewDelegate* delegate, long tag) {
  return showSheet(screen, delegate, {"拍照", "从手机相册中选择"}, {"", ""}, tag, 0.2);
}

bool openPicker(VTBaseViewController& screen, kit::device::ImagePickerControllerDelegate* delegate,
                kit::device::ImagePickerSourceType source) {
  using kit::device::ImagePickerController;
  // Only the camera is tested for availability. False means that the alert was shown and no picker
  // was presented.
  if (source == kit::device::ImagePickerSourceType::Camera && !ImagePickerController::isSourceTypeAvailable(source)) {
    std::make_shared<AlertView>("错误提示", "该设备无摄像头", nullptr, "确定")->show();
    return false;
  }
  auto picker = std::make_shared<ImagePickerController>();
  picker->sourceType = source;
  picker->allowsEditing = true;
  picker->delegate = delegate;
  screen.presentViewController(picker, true);
  return true;
}

std::shared_ptr<Image> preparePicture(const kit::device::ImagePickerEditingInfo& info, double ratio) {
  // The null result can go straight to uploadPicture, which returns at once for it, without
  // overlay, message or callback.
  if (!info.originalImage) return nullptr;
  return Common::cutImage(Common::fixOrientation(info.originalImage), ratio);
}

void uploadPicture(VTBaseViewController& screen, const std::shared_ptr<Image>& image, const std::string& sizeMark,
                   std::function<void(const std::string& address)> done) {
  if (!image) return;
  ProgressOverlay::showOn(screen.view().get(), true);
  // Held weakly so that a running upload does not keep a closed screen alive.
  std::weak_ptr<VTBaseViewController> weak = screen.sharedAs<VTBaseViewController>();  // expired: nothing to show
  // Both outcomes go through this first, so the overlay is gone before a toast or done runs. It
  // returns null once the screen has gone, and then neither follows.
  auto take = [weak]() -> std::shared_ptr<VTBaseViewController> {
    auto self = weak.lock();
    if (self) ProgressOverlay::hideAllOn(self->view().get(), true);
    return self;
  };
  AFServer::uploadImageWithImage(
      *image,
      [take, sizeMark, done](const std::optional<kit::Value>& reply) {
        auto self = take();
        if (!self) return;
        // A missing reply becomes an empty object, which has no flag "1" and so ends in the
        // failure toast. The caller's done runs only with a usable address and is not told of
        // failures.
        const auto address = pictureAddress(reply.value_or(kit::Value::object()), sizeMark);
        if (!address) return toast(*self, "图片上传失败");
        done(*address);
      },
      [take](const kit::net::HttpError&) {
        if (auto self = take()) toast(*self, "网络连接失败");
      });
}

}  // namespace app::organisation
