#pragma once
// VTAuthorityMienViewController: "机构风采", the organisation's showcase
// pictures in a two-column grid. In edit mode (the administrator) it ends with
// an add tile: a picture taken or picked is uploaded, appended and saved with
// the organisation's edit request; a picture opens the full-size viewer, which
// can delete it. The opener hears of each saved change (resetNewHeadPic,
// resetNewHeadPicArr) and gets lists of its own. A picture whose save was
// refused or failed is not kept. Pushed by the organisation page, its delegate
// (weak). Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/StoreRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/foundation/VTShareView.h"
#include "app/organisation/VTAuthorityMienDetailViewController.h"
#include "kit/device/ImagePicker.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTAuthorityMienViewControllerDelegate {
 public:
  virtual ~VTAuthorityMienViewControllerDelegate() = default;
  virtual void resetNewHeadPic(const VTPicModel& picture) = 0;
  virtual void resetNewHeadPicArr(const std::vector<VTPicModel>& pictures) = 0;
};

class VTAuthorityMienViewController : public VTBaseViewController,
                                      public VTAuthorityMienDetailViewControllerDelegate,
                                      public VTSelectViewDelegate,
                                      public kit::device::ImagePickerControllerDelegate {
 public:
  static constexpr double kTileRatio = 120.0 / 165, kGap = 20, kMargin = 12;

  bool isAdd = false;
  std::vector<VTPicModel> imageArr;
  kit::ui::Weak<VTAuthorityMienViewControllerDelegate> delegate;

  std::vector<std::string> allImagArr;
  std::shared_ptr<kit::ui::ScrollView> mainScrollView;
  std::shared_ptr<VTSelectView> imageSelectView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void setBaseUI();
  double getHeight() const;
  void ImageBtnClick(kit::ui::Button* sender);
  void postPictureData(const std::shared_ptr<kit::ui::Image>& image);

  // Viewer
  void resetNewImageArr(const std::vector<std::string>& images) override;
  // Sheet
  bool respondsToBtnClickAtIndex() const override { return true; }
  void btnClick(VTSelectView* sheet, long tag) override;
  // Picker
  void didFinishPickingImage(kit::device::ImagePickerController* picker, const std::shared_ptr<kit::ui::Image>& image,
                             const kit::device::ImagePickerEditingInfo& editingInfo) override;
  void imagePickerControllerDidCancel(kit::device::ImagePickerController* picker) override;
};

}  // namespace app
