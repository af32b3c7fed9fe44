/*
 * Gathers the course's name, price, seats, teacher, description and pictures and posts them
 * together with the plan received in courseInfo. Each editor reports through a delegate method
 * that stores the value in an optional field and redraws its row; a field still unset shows the
 * title-only cell and makes postCourseClick stop with a message. Pictures are kept as addresses: a
 * picked one is uploaded first and joins courseImageArr when its address arrives. picStr is the
 * joined form of that list and is rebuilt before the viewer or the form uses it. An edited course
 * fills the same fields on loading.
 */
#include "app/organisation/VTReleasePostViewController.h"

#include "app/foundation/ScreenRequest.h"
#include "app/booking/rules/CalendarCommon.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTTools.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/PictureRoad.h"
#include "app/organisation/ReleaseCells.h"
#include "app/organisation/VTReleaseResultViewController.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

namespace {

struct ValueRow {
  const char* icon;
  const char* title;
};
// Indexed by section and row. The blank entries are never shown: the second section has a single
// row, and the second row of the third is the pictures cell, which is built before this table is
// read.
const ValueRow kRows[3][2] = {{{"course_name_icon", "课程名称"}, {"course_price_icon", "课程单价"}},
                              {{"course_teacher_icon", "授课老师"}, {"", ""}},
                              {{"course_describe_icon", "课程描述"}, {"", ""}}};
// The third row of the first section, kept apart because kRows is only two wide.
const ValueRow kSeatsRow = {"course_people_icon", "招生剩余以及总人数"};
// Indexed by the row of the first section; the title tells the shared editor which value it edits.
const char* const kEditorTitles[] = {"课程名称", "单次课程价格", "上课人数"};

}  // namespace

void VTReleasePostViewController::viewDidLoad() {
  standardBar(*this, "发布课程");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kPageGrey;
  courseImageArr.clear();
  const double w = screenWidth(), h = screenHeight();
  mainTableview = table(Rect(0, kNaviHeight, w, h - kNaviHeight - kPostHeight), TableViewStyle::Plain,
                        static_cast<TableViewDataSource*>(this), static_cast<TableViewDelegate*>(this));
  view()->addSubview(mainTableview);
  postButton = greenButton(Rect(0, h - kPostHeight, w, kPostHeight), "发布", 16, 0);
  postButton->addTarget(this, &VTReleasePostViewController::postCourseClick, ControlEvent::TouchUpInside);
  view()->addSubview(postButton);
  // Needs mainTableview, which it reloads, so it stays at the end.
  setEditCourseData();
}

void VTReleasePostViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle("发布课程第二步");
}

// Copies the edited course into the fields. With neither source the fields stay as they were, and
// a new course only runs the closing steps on an empty picture list.
void VTReleasePostViewController::setEditCourseData() {
  // Anything other than a list adds no picture, and entries without text or with an empty one are
  // skipped.
  auto pics = [this](const kit::Value& list) {
    if (!list.isArray()) return;
    for (const auto& p : list.items())
      if (auto t = p.text(); t && !t->empty()) courseImageArr.push_back(*t);
  };
  if (ComeFrom == "MyCourseList" && listModel) {
    const auto& m = *listModel;
    courseNameStr = m.name;
    coursePriceStr = m.single_price;
    // The total is worked out here from the places left and those enrolled: 5 left and 3 enrolled
    // give "5/8". The detail model below brings its own total.
    courseCountStr = m.remain_count + "/" + std::to_string(intValue(m.remain_count) + intValue(m.have_enroll));
    courseTeacherStr = m.real_name;
    courseDescStr = m.desc;
    sid = m.school_id;
    courseTeacherUID = m.teacher_id;
    pics(m.pics);
  } else if (ComeFrom == "MyCourseDetail" && detailModel) {
    const auto& m = *detailModel;
    const auto teacher = m.teacher.value_or(VTTeacher_Model{});
    courseNameStr = m.name;
    coursePriceStr = m.single_price;
    courseCountStr = m.remain_count + "/" + m.total_count;
    courseTeacherStr = teacher.real_name;
    courseDescStr = m.desc;
    courseTeacherUID = teacher.tid;
    pics(m.pics);
    sid = m.school.value_or(VTSchool_Model{}).sid;
  }
  // Must come before getPicUrl, or picStr would still hold the pictures that are cut off.
  if (courseImageArr.size() > kMaxCoursePictures) courseImageArr.resize(kMaxCoursePictures);
  getPicUrl();
  mainTableview->reloadData();
}

// picStr does not follow the list by itself, so call this after a change and before picStr is
// used.
void VTReleasePostViewController::getPicUrl() { picStr = joinList(courseImageArr); }

long VTReleasePostViewController::numberOfRowsInSection(TableView*, long section) {
  return section == 0 ? 3 : section == 1 ? 1 : 2;
}

std::optional<double> VTReleasePostViewController::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
  if (indexPath.section == 2 && indexPath.row == 1) {
    // Before the pictures row has measured itself: one row of tiles under its caption.
    const double stored = Singleton::shareSingleton().courseImage;
    // Two tiles share the width left after 45 points of gaps, each three quarters as high as wide.
    // On a screen 375 wide that is 165 by 123.75, plus the caption's top offset and 12 below.
    return stored > 0 ? stored : VTReleaseAddPicTableViewCell::kTitleTop + (screenWidth() - 45) / 2 * 3 / 4 + 12;
  }
  return kRowHeight;
}

std::shared_ptr<TableViewCell> VTReleasePostViewController::cellForRowAtIndexPath(TableView* table,
                                                                                   const IndexPath& indexPath) {
  if (indexPath.section == 2 && indexPath.row == 1) {
    // Built anew on each call rather than requested from the table, so it always starts from the
    // current list.
    auto cell = std::make_shared<VTReleaseAddPicTableViewCell>("ss");
    cell->setCellWithImageArr(courseImageArr);
    // The block lives in a cell of this controller's own table; a strong pointer in it would keep
    // the controller alive in a circle.
    std::weak_ptr<VTReleasePostViewController> weak = sharedAs<VTReleasePostViewController>();  // expired: gone
    cell->setAddBlock([weak](Button* sender) {
      if (auto self = weak.lock()) self->pictureTapped(sender);
    });
    return cell;
  }
  // The seats row must be picked out first, as row 2 would lie outside kRows.
  const ValueRow& row = indexPath.section == 0 && indexPath.row == 2 ? kSeatsRow : kRows[indexPath.section][indexPath.row];
  std::optional<std::string> value;
  if (indexPath.section == 0) value = indexPath.row == 0 ? courseNameStr : indexPath.row == 1 ? coursePriceStr : courseCountStr;
  else if (indexPath.section == 1 && courseTeacherUID) value = courseTeacherStr;
  else if (indexPath.section == 2) value = courseDescStr;
  // Currency and unit are added for display only: "120" shows as "￥120/小时", while coursePriceStr
  // stays bare for the editor and the form.
  if (value && indexPath.section == 0 && indexPath.row == 1) value = "￥" + *value + "/小时";
  std::shared_ptr<TableViewCell> cell;
  if (value) cell = VTReleaseSetTableViewCell::GetCellWithTableView(table, row.icon, *value, row.title);
  else cell = VTRelesaseOrginTableViewCell::GetCellWithTableView(table, row.icon, row.title);
  if (indexPath.section == 0 && indexPath.row < 2)
    cell->contentView()->addSubview(Common::getSeparateLineImageView(Rect(12, 68, screenWidth() - 12, 1)));
  return cell;
}

// The pictures row has no branch here, since its taps arrive through the cell's block in
// pictureTapped. The first section shares one editor for three values, told apart by title and
// index path.
void VTReleasePostViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  auto* nav = navigationController();
  if (!nav) return;
  if (indexPath.section == 0) {
    auto editor = std::make_shared<VTReleaseSetViewController>();
    editor->delegate = static_cast<VTReleaseSetViewControllerDelegate*>(this);
    editor->titleIdentfierStr = kEditorTitles[indexPath.row % 3];
    editor->indexPath = IndexPath(0, indexPath.row);
    editor->orginValueStr = indexPath.row == 0 ? courseNameStr : indexPath.row == 1 ? coursePriceStr : courseCountStr;
    nav->pushViewController(editor, true);
  } else if (indexPath.section == 1) {
    auto list = std::make_shared<VTReleaseTabViewController>();
    list->titleIdentfierStr = VTReleaseTabViewController::kTeachers;
    list->delegate = static_cast<VTReleaseTabViewControllerDelegate*>(this);
    list->isSetBool = courseTeacherUID.has_value();
    nav->pushViewController(list, true);
  } else if (indexPath.row == 0) {
    auto editor = std::make_shared<VTReleaseInfoViewController>();
    editor->delegate = static_cast<VTReleaseInfoViewControllerDelegate*>(this);
    editor->orignStr = courseDescStr;
    nav->pushViewController(editor, true);
  }
}

// The row alone selects the field. The seats text is expected as places left, a slash and the
// total, because postCourseClick splits it there.
void VTReleasePostViewController::getDetialContent(const std::string& value, const IndexPath& indexPath) {
  if (indexPath.row == 0) courseNameStr = value;
  else if (indexPath.row == 1) coursePriceStr = value;
  else if (indexPath.row == 2) courseCountStr = value;
  mainTableview->reloadRowsAtIndexPaths({IndexPath(0, indexPath.row)}, TableViewRowAnimation::None);
}

// Name and UID are set together: the row shows the one and the form sends the other.
void VTReleasePostViewController::selectTeachVaule(const VTSchoolTeachingModel& teacher) {
  courseTeacherStr = teacher.real_name;
  courseTeacherUID = teacher.uid;
  mainTableview->reloadRowsAtIndexPaths({IndexPath(1, 0)}, TableViewRowAnimation::None);
}

void VTReleasePostViewController::getInfoContent(const std::string& text) {
  courseDescStr = text;
  mainTableview->reloadRowsAtIndexPaths({IndexPath(2, 0)}, TableViewRowAnimation::None);
}

// Replaces the whole list instead of removing one entry, then rebuilds picStr. The full reload
// lets the pictures row be built and measured again.
void VTReleasePostViewController::resetNewImageArr(const std::vector<std::string>& images) {
  courseImageArr = listOrEmpty(images);
  getPicUrl();
  mainTableview->reloadData();
}

// Tags 1 to n stand for the pictures and n + 1 for the adding tile. With three pictures, tag 4
// opens the source sheet and tag 2 opens the picture at index 1; a tag outside that range is
// ignored.
void VTReleasePostViewController::pictureTapped(Button* sender) {
  if (!sender) return;
  const size_t n = courseImageArr.size();
  const long tag = sender->tag;
  if (tag == static_cast<long>(n) + 1) {
    imageSelectView = showPictureSheet(*this, this, kSheetTag);
    return;
  }
  if (tag < 1 || tag > static_cast<long>(n)) return;
  // The viewer gets the whole list as text along with the index to remove, so both must describe
  // the same state.
  getPicUrl();
  auto viewer = std::make_shared<VTAuthorityMienDetailViewController>();
  viewer->mainImageUrl = courseImageArr[static_cast<size_t>(tag - 1)];
  viewer->delegate = static_cast<VTAuthorityMienDetailViewControllerDelegate*>(this);
  viewer->isEdit = true;
  viewer->mainTitle = VTAuthorityMienDetailViewController::kCourseTitle;
  viewer->allCoursePicUrlStr = picStr;
  viewer->removeIndex = tag - 1;
  if (auto* nav = navigationController()) nav->pushViewController(viewer, true);
}

void VTReleasePostViewController::btnClick(VTSelectView*, long tag) {
  if (tag == kCameraOption) openPicker(*this, this, kit::device::ImagePickerSourceType::Camera);
  else if (tag == kAlbumOption) openPicker(*this, this, kit::device::ImagePickerSourceType::PhotoLibrary);
}

void VTReleasePostViewController::didFinishPickingImage(kit::device::ImagePickerController*,
                                                         const std::shared_ptr<Image>&,
                                                         const kit::device::ImagePickerEditingInfo& editingInfo) {
  dismissViewControllerAnimated(true);
  // The picture is taken from editingInfo; the image argument is unused.
  postPictureData(preparePicture(editingInfo, 4.0 / 3));
  mainTableview->reloadData();
  // The sheet is closed only after a picture was picked. Cancelling dismisses just the picker and
  // leaves the sheet as it is.
  if (imageSelectView) imageSelectView->endView();
  imageSelectView.reset();
}

void VTReleasePostViewController::imagePickerControllerDidCancel(kit::device::ImagePickerController*) {
  dismissViewControllerAnimated(true);
}

void VTReleasePostViewController::postPictureData(const std::shared_ptr<Image>& image) {
  std::weak_ptr<VTReleasePostViewController> weak = sharedAs<VTReleasePostViewController>();  // expired: gone
  uploadPicture(*this, image, AFServer::kShowcaseSize, [weak](const std::string& address) {
    auto self = weak.lock();
    // The limit is checked when the address arrives, because the list may have grown during the
    // upload. With one place left and two uploads running, the later address is dropped.
    if (!self || self->courseImageArr.size() >= kMaxCoursePictures) return;
    self->courseImageArr.push_back(address);
    self->mainTableview->reloadData();
    self->getPicUrl();
  });
}

// Reports the first missing value in the order of the list, so the user sees one message at a
// time. Once the loop has passed, the five optionals can be read without further checks.
void VTReleasePostViewController::postCourseClick() {
  getPicUrl();
  const std::pair<const std::optional<std::string>*, const char*> required[] = {
      {&courseNameStr, "请设置课程名称"}, {&coursePriceStr, "请设置单次课程价格"}, {&courseCountStr, "请设置招生人数"},
      {&courseTeacherUID, "请选择上课老师"}, {&courseDescStr, "请编辑课程简介"}};
  for (const auto& [value, message] : required)
    if (!*value) return tip(message);
  if (courseImageArr.empty()) return tip("请上传课程相关图片(最多8张)");
  kit::net::Fields form{{"action", "publish_course"}, {"uid", VTTools::uid()}};
  if (sid) form.emplace_back("sid", *sid);
  // "5/8" is sent as 5 left and 8 in total. Without a slash the whole text becomes the places left
  // and the total is sent empty.
  const auto slash = courseCountStr->find('/');
  form.insert(form.end(), {{"name", *courseNameStr},
                           {"single_price", *coursePriceStr},
                           {"remain_count", courseCountStr->substr(0, slash)},
                           {"total_count", slash == std::string::npos ? "" : courseCountStr->substr(slash + 1)},
                           {"teacher_uid", *courseTeacherUID},
                           {"desc", *courseDescStr}});
  // The plan goes along only if the first step supplied it.
  if (courseInfo) form.emplace_back("course_info", *courseInfo);
  form.insert(form.end(), {{"mien_pic", picStr}, {"status", "1"}});
  request::post<VTReleasePostViewController>(
      *this, "course_api.php", form, view().get(), [](VTReleasePostViewController& self, const kit::Value& reply) {
        // A refusal shows the reply's message and stays here with the fields intact, so the user
        // can correct them and post again.
        if (!codeIsTextOne(reply)) return toast(self, messageOf(reply));
        if (auto* nav = self.navigationController())
          nav->pushViewController(std::make_shared<VTReleaseResultViewController>(), true);
      });
}

}  // namespace app
