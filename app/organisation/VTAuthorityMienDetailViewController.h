#pragma once
// VTAuthorityMienDetailViewController: one showcase picture full screen on
// black, zoomed by a double tap (scale 1 to 2; at 2 a first double tap
// centres on the tapped place) once the picture has come. Opened for editing it offers
// "删除": after a confirmation it removes the picture from its list - a
// teacher's ("老师风采", saved with the teacher's edit request), the
// organisation's ("机构风采", saved with the organisation's) or a course's
// being published ("课程风采", not saved) - hands the remaining list to the
// delegate and pops. A saved list is kept in the shared request only once the
// server accepted it; a position outside the list deletes nothing. Pushed by
// the showcase grids and the second publishing step; the delegate is weak.
// Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/VTBaseViewController.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Weak.h"

namespace app {

class VTAuthorityMienDetailViewControllerDelegate {
 public:
  virtual ~VTAuthorityMienDetailViewControllerDelegate() = default;
  // The remaining addresses; one empty text when none is left.
  virtual void resetNewImageArr(const std::vector<std::string>& images) = 0;
};

class VTAuthorityMienDetailViewController : public VTBaseViewController,
                                            private kit::ui::AlertViewDelegate,
                                            private kit::ui::ScrollViewDelegate {
 public:
  static inline const std::string kTeacherTitle = "老师风采", kOrganisationTitle = "机构风采",
                                  kCourseTitle = "课程风采";
  static constexpr double kMaxZoom = 2;

  std::string mainImageUrl;
  std::string mainTitle;
  bool isEdit = false;
  long removeIndex = 0;
  std::string allCoursePicUrlStr;
  kit::ui::Weak<VTAuthorityMienDetailViewControllerDelegate> delegate;

  std::shared_ptr<kit::ui::ScrollView> scrollview;
  std::shared_ptr<kit::ui::ImageView> imageview;
  int firstTap = 1;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  // tap: where the double tap was, in the screen's view.
  void doDoubleTap(kit::ui::Point tap);

 private:
  // Alert delegate
  void clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) override;
  // Scroll delegate
  kit::ui::View* viewForZoomingInScrollView(kit::ui::ScrollView*) override { return imageview.get(); }
  void deleteFromSharedRequest(bool organisation);
  void finish(const std::string& joined);
};

}  // namespace app
