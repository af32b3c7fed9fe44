/*
 * Shows one remote picture in a zoomable scroll view and, in edit mode, takes it out of a stored
 * list. viewDidLoad builds the views and starts the load, whose callback switches zooming on. A
 * deletion runs from the bar button through an alert to clickedButtonAtIndex, which picks the list
 * by mainTitle. Teacher and organisation lists sit in a shared EditRequest and are posted before
 * they change; a course list is cut locally. Both ways end in finish. mainImageUrl, mainTitle and
 * isEdit are read while the view loads, so they must be set before the push.
 */
#include "app/organisation/VTAuthorityMienDetailViewController.h"

#include <algorithm>

#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/organisation/EditRequest.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

void VTAuthorityMienDetailViewController::viewDidLoad() {
  standardBar(*this, mainTitle, isEdit ? "删除" : "");
  VTBaseViewController::viewDidLoad();
  setIsHideNaviSeparateLine(true);
  // The dark look is set after the base class has loaded, so these colours are the last ones
  // written to the bar and its title.
  view()->backgroundColor = Color::blackColor();
  naviView->backgroundColor = Color::clear();
  titleLabel->textColor = Color::white(1);
  if (isEdit) rightCustomButton->setTitleColor(Color::white(1));
  scrollview = make<ScrollView>(Rect(0, kNaviHeight, screenWidth(), screenHeight() - kNaviHeight));
  view()->addSubview(scrollview);
  imageview = make<ImageView>(scrollview->bounds());
  imageview->contentMode = ContentMode::ScaleAspectFit;
  // Weak, because this screen holds the scroll view, which holds the tap handler: a strong capture
  // would close a cycle and keep the screen alive. The picture may also arrive after the screen
  // has gone, and then the callback does nothing.
  std::weak_ptr<VTAuthorityMienDetailViewController> weak = sharedAs<VTAuthorityMienDetailViewController>();
  // Zooming starts once the picture has come: the content takes its size
  // (none when it could not be had).
  imageview->setImageWithURL(mainImageUrl, Image::imageNamed("placeHolder4v3"), ImageLoadOptions::None,
                             [weak](std::shared_ptr<Image> image, const std::string&) {
                               auto self = weak.lock();
                               if (!self) return;
                               self->scrollview->setContentSize(image ? image->size() : Size());
                               self->scrollview->delegate = static_cast<ScrollViewDelegate*>(self.get());
                               self->scrollview->minimumZoomScale = 1;
                               self->scrollview->maximumZoomScale = kMaxZoom;
                             });
  scrollview->addSubview(imageview);
  auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& recognizer) {
    if (auto self = weak.lock()) self->doDoubleTap(recognizer.locationInView(self->view().get()));
  });
  tap->numberOfTapsRequired = 2;
  scrollview->addGestureRecognizer(tap);
  // The scroll view was added last, so the bar has to be raised above it again.
  view()->bringSubviewToFront(naviView.get());
}

void VTAuthorityMienDetailViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  // A course picture matches neither title and records no page path.
  if (mainTitle == kTeacherTitle) Common::recordPagepathWithTitle("老师风采删除页");
  else if (mainTitle == kOrganisationTitle)
    Common::recordPagepathWithTitle("个人中心-我的机构-机构风采列表页-机构风采删除页");
}

// firstTap tells what the next double tap does: 1 zooms in, 2 goes back to scale 1. From the
// start, the first one finds scale 1, zooms to 2 and stores 2; the second returns to 1 and stores
// 1. The zoomToRect branch is reached when firstTap is 1 but the scale is already 2, as after a
// pinch.
void VTAuthorityMienDetailViewController::doDoubleTap(Point tap) {
  if (firstTap != 1) {
    scrollview->setZoomScale(1, true);
    firstTap = 1;
    return;
  }
  if (scrollview->zoomScale() != kMaxZoom) {
    scrollview->setZoomScale(kMaxZoom, true);
  } else {
    // A small square round the tapped place; the zoom limit keeps the scale.
    const Rect bounds = scrollview->bounds();
    const Size content = scrollview->contentSize();
    // The blank margin on one side of content smaller than the bounds: 375 against 300 wide gives
    // 37.5, while wider content gives 0.
    const double dx = std::max(0.0, (bounds.width() - content.width) / 2);
    const double dy = std::max(0.0, (bounds.height() - content.height) / 2);
    scrollview->zoomToRect(Rect((tap.x - dx) / 2, (tap.y - dy) / 2 - kNaviHeight, 6, 6), true);
    scrollview->setZoomScale(6, true);
  }
  firstTap = 2;
}

void VTAuthorityMienDetailViewController::rightCustomButtonClick(Button*) {
  if (!isEdit) return;
  std::make_shared<AlertView>("提示", "确定删除这张风采图片？", static_cast<AlertViewDelegate*>(this), "取消",
                              std::vector<std::string>{"确定"})
      ->show();
}

void VTAuthorityMienDetailViewController::clickedButtonAtIndex(AlertView*, long buttonIndex) {
  // Index 1 is "确定"; the cancel button ends here.
  if (buttonIndex != 1) return;
  if (mainTitle == kTeacherTitle) return deleteFromSharedRequest(false);
  if (mainTitle == kOrganisationTitle) return deleteFromSharedRequest(true);
  if (mainTitle != kCourseTitle) return;
  // A course that is still being published has no saved list, so the shortened one goes straight
  // to the delegate without a request.
  const auto left = removeAt(splitList(allCoursePicUrlStr), removeIndex);
  if (left) finish(joinList(*left));
}

void VTAuthorityMienDetailViewController::deleteFromSharedRequest(bool organisation) {
  auto& request = organisation ? EditRequest::shareAuthorityDic() : EditRequest::shareDic();
  // The shown list and the stored one out of step: nothing is deleted.
  const auto left = removeAt(splitList(request.value("mien_pic")), removeIndex);
  if (!left || request.empty()) return;
  const std::string joined = joinList(*left);
  // with() supplies the form for sending, while commit() changes the shared request in the
  // callback. A refused save therefore leaves the stored list with the picture still in it, and
  // the screen stays open.
  request::post<VTAuthorityMienDetailViewController>(
      *this, "user_api.php", request.with("mien_pic", joined), nullptr,
      [organisation, joined](VTAuthorityMienDetailViewController& self, const kit::Value& reply) {
        if (!codeIsOne(reply)) return;
        (organisation ? EditRequest::shareAuthorityDic() : EditRequest::shareDic()).commit("mien_pic", joined);
        self.finish(joined);
      });
}

// The delegate hears of the new list before the pop starts, so the screen underneath can redraw
// first. Either the delegate or the navigation controller may be absent.
void VTAuthorityMienDetailViewController::finish(const std::string& joined) {
  if (auto* d = delegate.get()) d->resetNewImageArr(splitList(joined));
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
