/*
 * Lays the organisation's pictures out as tagged buttons and keeps grid, shared edit request and
 * opener in step. allImagArr is the list on display, and a change to it is followed by setBaseUI,
 * which builds the grid anew. Adding goes from the add tile through the sheet and the picker to
 * postPictureData, which uploads and then saves. Deleting happens in the viewer, which reports
 * back through resetNewImageArr. imageArr, isAdd and delegate are to be set by the opener, the
 * first two before the view loads.
 */
#include "app/organisation/VTAuthorityMienViewController.h"

#include <cmath>

#include "app/foundation/ScreenRequest.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/organisation/EditRequest.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/PictureRoad.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

void VTAuthorityMienViewController::viewDidLoad() {
  standardBar(*this, "机构风采");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = Color::white(1);
  allImagArr.clear();
  // Records without an address are left out, since a tile would have nothing to load.
  for (const auto& p : imageArr)
    if (!p.pic.empty()) allImagArr.push_back(p.pic);
  setBaseUI();
}

void VTAuthorityMienViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  MainViewController::setTabbarHidden(this, true);
  Common::recordPagepathWithTitle("个人中心-我的机构-机构风采列表页");
}

double VTAuthorityMienViewController::getHeight() const {
  const double tileH = (screenWidth() - 48) / 2 * kTileRatio;
  const double tiles = static_cast<double>(allImagArr.size() + (isAdd ? 1 : 0));
  return std::ceil(tiles / 2) * (tileH + kGap) + kGap;
}

// Can be called again at any time: the old scroll view is dropped and a new one built, which also
// puts the grid back at the top and numbers the tags afresh.
void VTAuthorityMienViewController::setBaseUI() {
  if (mainScrollView) mainScrollView->removeFromSuperview();
  const double w = screenWidth();
  mainScrollView = make<ScrollView>(Rect(0, kNaviHeight, w, screenHeight() - kNaviHeight));
  mainScrollView->setContentSize(Size(w, getHeight()));
  view()->addSubview(mainScrollView);
  // The 48 is four margins of 12. At width 375 the left column spans 12 to 175.5 and the right one
  // 199.5 to 363.
  const double tileW = (w - 48) / 2, tileH = tileW * kTileRatio;
  const size_t n = allImagArr.size();
  for (size_t i = 0; i < n + (isAdd ? 1 : 0); ++i) {
    auto tile = make<Button>(Rect(i % 2 == 0 ? kMargin : w / 2 + kMargin,
                                  kGap + static_cast<double>(i / 2) * (tileH + kGap), tileW, tileH));
    tile->cornerRadius = 4;
    tile->clipsToBounds = true;
    // Tags start at 1, so picture i has tag i + 1 and the add tile, when present, has n + 1.
    // ImageBtnClick relies on this.
    tile->tag = static_cast<int>(i + 1);
    if (i == n) tile->setBackgroundImage(Image::imageNamed("add_picture_btn"));
    else tile->setBackgroundImageWithURL(allImagArr[i], ControlState::Normal, Image::imageNamed("placeHolder4v3"));
    tile->addTarget(this, &VTAuthorityMienViewController::ImageBtnClick, ControlEvent::TouchUpInside);
    mainScrollView->addSubview(tile);
  }
}

void VTAuthorityMienViewController::ImageBtnClick(Button* sender) {
  if (!sender) return;
  const long n = static_cast<long>(allImagArr.size());
  // With four pictures tag 5 is the add tile, and tag 3 opens the picture at index 2.
  if (isAdd && sender->tag == n + 1) {
    imageSelectView = showPictureSheet(*this, this, 0);
    return;
  }
  if (sender->tag < 1 || sender->tag > n) return;
  auto viewer = std::make_shared<VTAuthorityMienDetailViewController>();
  viewer->mainImageUrl = allImagArr[static_cast<size_t>(sender->tag - 1)];
  viewer->mainTitle = VTAuthorityMienDetailViewController::kOrganisationTitle;
  viewer->delegate = static_cast<VTAuthorityMienDetailViewControllerDelegate*>(this);
  viewer->isEdit = isAdd;
  // The viewer applies this position to the stored "mien_pic" list, so that list and allImagArr
  // have to run in the same order.
  if (isAdd) viewer->removeIndex = sender->tag - 1;
  if (auto* nav = navigationController()) nav->pushViewController(viewer, true);
}

void VTAuthorityMienViewController::btnClick(VTSelectView* sheet, long tag) {
  if (tag == kCameraOption) {
    // If the camera can't be opened the sheet is closed here. Otherwise it stays up behind the
    // picker until a picture has been chosen.
    if (!openPicker(*this, this, kit::device::ImagePickerSourceType::Camera) && sheet) sheet->endView();
  } else if (tag == kAlbumOption) {
    openPicker(*this, this, kit::device::ImagePickerSourceType::PhotoLibrary);
  }
}

void VTAuthorityMienViewController::didFinishPickingImage(kit::device::ImagePickerController*,
                                                           const std::shared_ptr<Image>&,
                                                           const kit::device::ImagePickerEditingInfo& info) {
  dismissViewControllerAnimated(true);
  // The picture is prepared from the editing info; the plain image argument is not used.
  postPictureData(preparePicture(info, 4.0 / 3));
  if (imageSelectView) imageSelectView->endView();
  imageSelectView.reset();
}

void VTAuthorityMienViewController::imagePickerControllerDidCancel(kit::device::ImagePickerController*) {
  dismissViewControllerAnimated(true);
}

// Two steps: the upload yields an address, then the whole list with that address appended is
// saved. The list is copied when the upload ends, not when it starts, so a deletion made meanwhile
// is respected.
void VTAuthorityMienViewController::postPictureData(const std::shared_ptr<Image>& image) {
  std::weak_ptr<VTAuthorityMienViewController> weak = sharedAs<VTAuthorityMienViewController>();  // expired: gone
  uploadPicture(*this, image, AFServer::kShowcaseSize, [weak](const std::string& address) {
    auto self = weak.lock();
    if (!self) return;
    auto pictures = self->allImagArr;
    pictures.push_back(address);
    const std::string joined = joinList(pictures);
    request::post<VTAuthorityMienViewController>(
        *self, "user_api.php", EditRequest::shareAuthorityDic().with("mien_pic", joined), self->view().get(),
        [pictures, joined, address](VTAuthorityMienViewController& s, const kit::Value& reply) {
          // Grid, shared request and opener change together and after acceptance, from the same
          // snapshot that was sent. A refused save leaves all three as they were.
          if (!codeIsOne(reply)) return;
          EditRequest::shareAuthorityDic().commit("mien_pic", joined);
          s.allImagArr = pictures;
          s.setBaseUI();
          VTPicModel added;
          added.pic = address;
          if (auto* d = s.delegate.get()) d->resetNewHeadPic(added);
        },
        [](VTAuthorityMienViewController& s) { toast(s, "网络连接失败"); });
  });
}

// The viewer has already saved and committed this list, so nothing is posted here. It may consist
// of one empty text, hence listOrEmpty. Rebuilding the grid also renumbers the tags, which would
// otherwise point one place too far after a deletion.
void VTAuthorityMienViewController::resetNewImageArr(const std::vector<std::string>& images) {
  allImagArr = listOrEmpty(images);
  std::vector<VTPicModel> list;
  for (const auto& a : allImagArr) {
    VTPicModel p;
    p.pic = a;
    list.push_back(p);
  }
  if (auto* d = delegate.get()) d->resetNewHeadPicArr(list);
  setBaseUI();
}

}  // namespace app
