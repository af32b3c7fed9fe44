/*
 * Loads one teacher's record and fills a three-section table from it: section 0 has no rows and
 * puts the pictures, name and tags in its header, section 1 holds the introduction and section 2
 * the courses. A request goes out through fetch, and detailReply turns the answer into teacher,
 * introduceHeight, tagArr and courseArr before it calls showTable. The table and carousel
 * callbacks only read those values, so they must all be set by then. Heights and views come from
 * separate callbacks that repeat the same sums, so a size changed in one has to be changed in the
 * other.
 */
#include "app/discovery/VTTeacherDetailViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/VTCourseDetailViewController.h"
#include "app/discovery/VTCourseListViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/PlainLabel.h"
#include "app/foundation/VTFillLabelView.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTHttpTool.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using kit::ui::Color;
using kit::ui::IndexPath;
using kit::ui::Label;
using kit::ui::ProgressOverlay;
using kit::ui::Rect;
using kit::ui::TableView;
using kit::ui::TableViewCell;
using kit::ui::View;

namespace {
const Color kAccent = Color::hex(0x1EB482);
const Color kTeacherText = Color::hex(0x333333);
const Color kBand = Color::hex(0xF5F5F5);
constexpr double kInfoFont = 12;
constexpr double kNoHeight = 0.01;
const std::string kCourseCellPrefix = "cell";


// Cuts at each comma and keeps empty pieces: "a,,b" gives "a", "" and "b". An empty string gives
// one empty piece, not an empty list, which is why detailReply tests for empty tags before calling
// it.
std::vector<std::string> splitTags(const std::string& tags) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = tags.find(',', start);
    out.push_back(tags.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}
}  // namespace

VTTeacherDetailViewController::VTTeacherDetailViewController()
    : DetailScreen({.title = kTitle, .pagePath = kPagePath, .shareType = "4", .followType = kFollowsTeacher}) {}

kit::net::Fields VTTeacherDetailViewController::shareFields() const {
  return {{"teacher_id", teacherId}, {"teacher_name", teacher ? teacher->real_name : ""}};
}

// The inherited reload hook calls this too, so a refresh takes the same path through detailReply
// as the first load.
void VTTeacherDetailViewController::getTeacherDetailData() {
  fetch("teacher_api.php", {{"action", "get_teacher_detail"}, {"uid", teacherId}, {"own_uid", VTTools::uid()}},
        &VTTeacherDetailViewController::detailReply);
}

void VTTeacherDetailViewController::detailReply(const std::optional<kit::Value>& reply) {
  const kit::Value* accepted = acceptedReply(reply);
  // A reply that is not accepted changes nothing: the values of the last good reply stay in use.
  if (!accepted) return;
  const kit::Value& envelope = *accepted;
  teacher = records::fromJson<VTTeacherList>(envelope["data"]);
  // Data that cannot be read as a teacher becomes a blank record, so the lines below can
  // dereference teacher and the table still appears.
  if (!teacher) teacher = VTTeacherList{};
  // The button is held weakly and may be gone by now. A follow value that yields no number counts
  // as 0, not followed.
  if (auto button = focusButton.lock()) button->setSelected(kit::Value(teacher->is_interest).intOr(0) != 0);
  // Measured with the same width and font as the label in cellForRowAtIndexPath; if the two
  // differ, the text no longer fits its row. On a 375-wide screen the width is 355.
  introduceHeight = Common::getLabelHeightWith(teacher->info, screenWidth() - 20, kInfoFont);
  tagArr = teacher->tags.empty() ? std::vector<std::string>{} : splitTags(teacher->tags);
  // A second reply (a refresh) replaces the courses instead of adding to them.
  courseArr.clear();
  // Elements that cannot be read are skipped, so a table row is an index into courseArr and not
  // into the reply's own list.
  if (teacher->course.isArray())
    for (const auto& element : teacher->course.items())
      if (auto course = records::fromJson<VTCourseListOne_Model>(element)) courseArr.push_back(*course);
  showTable();
}

// ---- Table data source

long VTTeacherDetailViewController::numberOfRowsInSection(TableView*, long section) {
  if (section == 0) return 0;
  if (section == 1) return 1;
  return static_cast<long>(courseArr.size());
}

std::shared_ptr<TableViewCell> VTTeacherDetailViewController::cellForRowAtIndexPath(TableView* table,
                                                                                   const IndexPath& indexPath) {
  if (indexPath.section == 1) {
    // The introduction is a single row, so its cell is built anew each time and takes no reuse
    // identifier.
    auto cell = std::make_shared<TableViewCell>();
    cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
    if (teacher && !teacher->info.empty()) {
      auto info = plainLabel(Rect(10, 0, screenWidth() - 20, introduceHeight + 20), teacher->info, kInfoFont,
                             Color::hex(0x7B7B7B));
      info->numberOfLines = 0;
      cell->contentView()->addSubview(info);
    }
    return cell;
  }
  // The row number is part of the identifier, so a dequeued cell was last used for the same row.
  // It still holds the views of that use, which are removed before it is filled again.
  const std::string id = kCourseCellPrefix + std::to_string(indexPath.row);
  auto cell = std::dynamic_pointer_cast<VTCourseListTableViewCell>(table->dequeueReusableCellWithIdentifier(id));
  if (!cell) cell = std::make_shared<VTCourseListTableViewCell>(kit::ui::TableViewCellStyle::Default, id);
  cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
  cell->contentView()->removeAllSubviews();
  // A row beyond the list gives an empty cell instead of reading past the end.
  if (static_cast<size_t>(indexPath.row) < courseArr.size())
    cell->VTCourseListTableViewCellConfigWithData(courseArr[static_cast<size_t>(indexPath.row)], indexPath);
  return cell;
}

// ---- Table delegate

std::optional<double> VTTeacherDetailViewController::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
  // The extra 20 matches the label's height in cellForRowAtIndexPath: a text measured at 60 gets a
  // row of 80. Without an introduction the row has no height.
  if (indexPath.section == 1) return teacher && !teacher->info.empty() ? introduceHeight + 20 : 0;
  return scaled(120);
}

std::optional<double> VTTeacherDetailViewController::heightForHeaderInSection(TableView*, long section) {
  const double W = screenWidth();
  // Section 0's height must equal that of the view headView builds. The 124 under the 4:3 pictures
  // is the avatar's 100 with 12 above and below; at a width of 375 the sum is 281.25 + 124 =
  // 405.25.
  return section == 0 ? W * 3 / 4 + 124 : scaled(25);
}

std::shared_ptr<View> VTTeacherDetailViewController::viewForHeaderInSection(TableView*, long section) {
  return section == 0 ? headView() : setOtherHeadView(section);
}

std::optional<double> VTTeacherDetailViewController::heightForFooterInSection(TableView*, long section) {
  return section == 2 ? kNoHeight : scaled(10);
}

std::shared_ptr<View> VTTeacherDetailViewController::viewForFooterInSection(TableView*, long section) {
  if (section == 2) return nullptr;
  auto band = kit::ui::make<View>(Rect(0, 0, screenWidth(), scaled(10)));
  band->backgroundColor = kBand;
  return band;
}

void VTTeacherDetailViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  // Only course rows open anything; a tap on the introduction ends here.
  if (indexPath.section != 2 || static_cast<size_t>(indexPath.row) >= courseArr.size()) return;
  if (auto* nav = navigationController()) {
    auto detail = std::make_shared<VTCourseDetailViewController>();
    detail->courseId = courseArr[static_cast<size_t>(indexPath.row)].courseId;
    nav->pushViewController(detail, true);
  }
}

// ---- Views

std::shared_ptr<View> VTTeacherDetailViewController::headView() {
  const double W = screenWidth();
  const double P = W * 3 / 4;
  auto head = kit::ui::make<View>(Rect(0, 0, W, P + 124));
  head->backgroundColor = Color::whiteColor();
  auto carousel = kit::ui::make<WJInfiniteScrollView>(Rect(0, 0, W, P));
  carousel->dataSource = this;
  carousel->pageControl()->currentPageIndicatorTintColor = kAccent;
  carousel->pageControl()->pageIndicatorTintColor = Color::whiteColor();
  head->addSubview(carousel);
  carousel->updateContent();
  // Without a teacher the header is the carousel alone, with the one blank page that the carousel
  // callbacks below supply.
  if (!teacher) return head;

  auto avatar = kit::ui::make<kit::ui::ImageView>(Rect(12, P + 12, 100, 100));
  avatar->setImageWithURL(teacher->avatar, kit::ui::Image::imageNamed("placeHolder_1v1"));
  // Half of the 100 side, which together with the clipping makes the picture round.
  avatar->cornerRadius = 50;
  avatar->clipsToBounds = true;
  avatar->borderWidth = 5;
  avatar->borderColor = kAccent;
  head->addSubview(avatar);

  // Sizes written as W * n / 375 grow with the screen: this font is 15 at a width of 375 and 16.56
  // at 414.
  const double nameFont = W * 15 / 375;
  const double x = avatar->frame().maxX() + 12;
  auto name = plainLabel(Rect(x, P + 25, Common::getLabelWidthWith(teacher->real_name, nameFont) + 2, 20),
                         teacher->real_name, nameFont, kTeacherText);
  head->addSubview(name);
  double right = name->frame().maxX();

  const std::string sexImage = teacher->sex == "1" ? "teacher_male" : teacher->sex == "2" ? "teacher_female" : "";
  // A value other than "1" or "2", such as "3", still takes its place in the line but gets no
  // image.
  if (!teacher->sex.empty() && teacher->sex != "0") {
    const double side = W * 15 / 375;
    auto sex =
        kit::ui::make<kit::ui::ImageView>(Rect(right + W * 12 / 375, name->frame().midY() - side / 2, side, side));
    sex->contentMode = kit::ui::ContentMode::ScaleAspectFit;
    if (!sexImage.empty()) sex->image = kit::ui::Image::imageNamed(sexImage);
    head->addSubview(sex);
    right = sex->frame().maxX();
  }

  if (!teacher->org_name.empty()) {
    auto icon = kit::ui::make<kit::ui::ImageView>(Rect(right + W * 12 / 375, name->frame().y() + 2, 14, 15));
    icon->image = kit::ui::Image::imageNamed("qualification");
    head->addSubview(icon);
    head->addSubview(plainLabel(Rect(icon->frame().maxX() + W * 12 / 375, P + 25,
                                     Common::getLabelWidthWith(teacher->org_name, nameFont) + 5, 20),
                                teacher->org_name, nameFont, kTeacherText));
  }

  // The tags start under the name at x = 124. At a width of 375 they are 233 wide and end at 357,
  // which leaves 18 at the right.
  auto tags = kit::ui::make<VTFillLabelView>(Rect(x, name->frame().maxY() + 8, W - 100 - 24 - 18, 42));
  tags->backgroundColor = Color::whiteColor();
  tags->bindTags(tagArr);
  head->addSubview(tags);
  return head;
}

std::shared_ptr<View> VTTeacherDetailViewController::setOtherHeadView(long section) {
  const double W = screenWidth();
  auto header = kit::ui::make<View>(Rect(0, 0, W, scaled(25)));
  header->backgroundColor = kBand;
  auto bar = kit::ui::make<View>(Rect(0, 0, W, scaled(25)));
  bar->backgroundColor = Color::whiteColor();
  header->addSubview(bar);
  auto mark = kit::ui::make<View>(Rect(12, 5, 1, 15));
  mark->backgroundColor = kAccent;
  bar->addSubview(mark);
  const double font = W * 15 / 375;
  // The width is measured from the first title for both sections; it fits the second because each
  // has four characters.
  bar->addSubview(plainLabel(
      Rect(mark->frame().maxX() + 12, W * 2 / 375, Common::getLabelWidthWith("老师简介", font), W * 20 / 375),
      section == 1 ? "老师简介" : "已开课程", font, kTeacherText));
  return header;
}

// ---- Carousel data source

long VTTeacherDetailViewController::numberOfImagesInScrollView(WJInfiniteScrollView*) {
  // Reports at least one page, even before a reply or for a teacher without pictures. The URL
  // callback then answers index 0 with an empty string.
  return !teacher || teacher->pic.empty() ? 1 : static_cast<long>(teacher->pic.size());
}

std::string VTTeacherDetailViewController::imageUrlInInfiniteScrollView(WJInfiniteScrollView*, long index) {
  if (!teacher || index < 0 || static_cast<size_t>(index) >= teacher->pic.size()) return {};
  return teacher->pic[static_cast<size_t>(index)];
}

}  // namespace app
