#pragma once
// The picture road of the organisation screens: the bottom sheet that offers
// "拍照" and "从手机相册中选择", the system picker (with the alert of a device
// without camera), and the upload of the picked picture, redrawn upright and
// cropped to the screen's ratio, to the file server. The upload's reply becomes
// the picture's address with its size mark; a refused upload shows
// "图片上传失败", a failed one "网络连接失败" (toasts at y 400). The screen is
// held weakly by the pending upload. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTShareView.h"
#include "kit/device/ImagePicker.h"
#include "kit/ui/Image.h"

namespace app::organisation {

inline constexpr long kCameraOption = 1001, kAlbumOption = 1002;

// A VTSelectView over the whole screen (backdrop black at `alpha`, options 56
// high, separators 2) with the options and second lines given, added and shown.
std::shared_ptr<VTSelectView> showSheet(VTBaseViewController& screen, VTSelectViewDelegate* delegate,
                                        const std::vector<std::string>& options,
                                        const std::vector<std::string>& secondLines, long tag, double alpha);
// The picture-source sheet ("拍照", "从手机相册中选择").
std::shared_ptr<VTSelectView> showPictureSheet(VTBaseViewController& screen, VTSelectViewDelegate* delegate, long tag);
// Opens the camera (or, without one, the alert "错误提示" / "该设备无摄像头"; returns false) or the album.
bool openPicker(VTBaseViewController& screen, kit::device::ImagePickerControllerDelegate* delegate,
                kit::device::ImagePickerSourceType source);
// The picked original, upright and cropped to the width-to-height ratio.
std::shared_ptr<kit::ui::Image> preparePicture(const kit::device::ImagePickerEditingInfo& info, double ratio);
// Uploads under the screen's overlay; done receives the address (the overlay is hidden first).
void uploadPicture(VTBaseViewController& screen, const std::shared_ptr<kit::ui::Image>& image,
                   const std::string& sizeMark, std::function<void(const std::string& address)> done);

}  // namespace app::organisation
