/*
 * Fetches one course and shows it in a table whose sections are summary, description, lesson times
 * and, if the reply allows it, the teacher. getCourseDetailData sends the request, and detailReply
 * copies the answer into the fields and measures the description before it calls showTable. After
 * that the table and carousel callbacks work from those fields alone, so the fields must be
 * complete before the table asks for rows. The two fold flags are shared state: openOrClose flips
 * one and reloads the part that depends on it, and the row count, row height and footer methods
 * read it back. Row heights, header heights and the views themselves are computed in separate
 * methods that have to agree.
 */
#include "app/discovery/VTCourseDetailViewController.h"

#include <cstdio>

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/NeighbourScreens.h"
#include "app/discovery/VTTeacherDetailViewController.h"
#include "app/foundation/Common.h"
#include "app/foundation/PlainLabel.h"
#include "app/foundation/VTCusButton.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTHttpTool.h"
#include "app/foundation/VTTools.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/TextMeasurer.h"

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
const Color kText = Color::hex(0x333333);
const Color kSecondary = Color::hex(0x999999);
const Color kBand = Color::hex(0xF5F5F5);
// Wide enough that ordinary text does not wrap, so measuring at this width gives the height of a
// single line.
constexpr double kUnboundedWidth = 1e7;
constexpr double kDescFont = 13;
// Both heights go into headView and into heightForHeaderInSection; sharing the constants keeps the
// view and the space reserved for it equal.
constexpr double kPriceBarHeight = 45, kPriceBarLine = 2;
constexpr double kSummaryHeight = 62, kSectionHeaderHeight = 35, kExpandFooterHeight = 30;
constexpr double kNoHeight = 0.1;


// Many labels below take their width from this measure plus a few points of slack, and the next
// view is then placed at the label's right edge.
double textWidth(const std::string& text, double fontSize) { return Common::getLabelWidthWith(text, fontSize); }

// The teacher's sex icon, or none for "0", empty and unknown values.
std::string sexImageName(const std::string& sex) {
  if (sex == "1") return "teacher_male";
  if (sex == "2") return "teacher_female";
  return {};
}
}  // namespace

// ---- Lesson time cell

VTTimeListTableViewCell::VTTimeListTableViewCell(kit::ui::TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
  const double W = screenWidth();
  // The label leaves 12 scaled points free on both sides, hence the width reduced by scaled(24).
  timeLabel = plainLabel(Rect(scaled(12), 0, W - scaled(24), kRowHeight), "", scaled(12), kText);
  // Zero width at the right margin, so the label takes up no room.
  alertLabel = plainLabel(Rect(W - scaled(12), 0, 0, kRowHeight), "", scaled(12), kText);
  contentView()->addSubview(timeLabel);
  contentView()->addSubview(alertLabel);
}

// The row number serves as the lesson number without adding one, because row 0 of the section is
// the heading. Row 3 with time "10:00" and status 2 reads "3  10:00   进行中".
void VTTimeListTableViewCell::setCellWith(const VTTimeListModel& model, const IndexPath& index) {
  // A status that is missing or not a number becomes 0 and so falls into the "已结束" case, as does
  // any value other than 1 and 2.
  const int status = static_cast<int>(kit::Value(model.status).intOr(0));
  const char* state = status == 1 ? "可报名" : status == 2 ? "进行中" : "已结束";
  const std::string number = std::to_string(index.row);
  kit::ui::AttributedString text(number + "  " + model.time + "   " + state);
  // Open and running lessons are coloured over the whole text; for the others just the leading
  // number is. The range is counted in UTF-16 units, so number 12 covers {0, 2}.
  if (status == 1 || status == 2)
    text.addColor({0, text.length()}, kAccent);
  else
    text.addColor({0, kit::ui::utf16Length(number)}, kAccent);
  timeLabel->setAttributedText(text);
}

// ---- Teacher cell

void VTTeacherIntroduceTableViewCell::setCell(const VTTeacherList& teacher) {
  // Adds new views on every call and removes none, so it must run once per cell.
  // cellForRowAtIndexPath keeps to this by making a new cell each time.
  const double W = screenWidth();
  // A 100 point square at y 10 leaves 10 points above and below in the 120 point row. The text
  // column then starts at x = 12 + 100 + 12 = 124.
  auto photo = kit::ui::make<kit::ui::ImageView>(Rect(12, 10, 100, 100));
  photo->contentMode = kit::ui::ContentMode::ScaleAspectFill;
  photo->clipsToBounds = true;
  photo->setImageWithURL(teacher.avatar, kit::ui::Image::imageNamed("placeHolder_1v1"));
  addSubview(photo);

  // Font sizes here are given for a 375 point wide screen and grow with the width: 16 at 375,
  // about 17.7 at 414.
  const double nameFont = W * 16 / 375;
  const double x = photo->frame().maxX() + 12;
  auto name = plainLabel(Rect(x, photo->frame().y() + 14, textWidth(teacher.real_name, nameFont) + 2, 16),
                         teacher.real_name, nameFont, kText);
  addSubview(name);
  // Running right edge of the name line. The sex icon and the tag are both optional, and each is
  // placed from this value, so a missing icon leaves no gap before the tag.
  double right = name->frame().maxX();

  if (auto icon = sexImageName(teacher.sex); !icon.empty()) {
    // Centred on the name's middle line, since the icon's side scales with the screen while the
    // name label stays 16 points high.
    const double side = W * 15 / 375;
    auto sex = kit::ui::make<kit::ui::ImageView>(Rect(right + 5, name->frame().midY() - side / 2, side, side));
    sex->contentMode = kit::ui::ContentMode::ScaleAspectFit;
    sex->image = kit::ui::Image::imageNamed(icon);
    addSubview(sex);
    right = sex->frame().maxX();
  }

  if (!teacher.tags.empty()) {
    // Without a comma find returns npos and substr takes the whole string, so "数学,英语" and "数学"
    // both give "数学".
    const std::string first = teacher.tags.substr(0, teacher.tags.find(','));
    const double tagFont = W * 10 / 375;
    auto tag = plainLabel(Rect(right + 7, photo->frame().y() + 14, textWidth(first, tagFont) + 10, 15), first, tagFont,
                          Color::whiteColor());
    tag->textAlignment = kit::ui::TextAlignment::Center;
    tag->backgroundColor = kAccent;
    // Half of the 15 point height, which makes the ends of the tag round.
    tag->cornerRadius = 7.5;
    tag->clipsToBounds = true;
    addSubview(tag);
  }

  const double lineFont = W * 12 / 375;
  // A teacher without an organisation is shown as an individual teacher instead of a label with
  // nothing after the colon.
  const std::string org = Common::isEmptyOrNull(std::optional<std::string>(teacher.org_name))
                              ? "个人老师"
                              : "所属机构：" + teacher.org_name;
  auto orgLabel =
      plainLabel(Rect(x, name->frame().maxY() + 10, textWidth(org, lineFont) + 10, 20), org, lineFont, kSecondary);
  addSubview(orgLabel);
  const std::string courses = "课程：" + teacher.course_info;
  // Placed from the line above it: the name ends at y 40, the organisation fills 50 to 70 and this
  // line starts at 75.
  addSubview(plainLabel(Rect(x, orgLabel->frame().maxY() + 5, textWidth(courses, lineFont) + 10, 20), courses, lineFont,
                        kSecondary));
}

// ---- Screen

VTCourseDetailViewController::VTCourseDetailViewController()
    : DetailScreen({.title = kTitle,
                    .pagePath = kPagePath,
                    .shareType = "5",
                    .followType = kFollowsCourse,
                    .shareIconAsBackground = true}) {}

// courseId comes from the opener, while the other three values are empty until detailReply has
// filled them.
kit::net::Fields VTCourseDetailViewController::shareFields() const {
  return {{"school_name", schoolModel ? schoolModel->name : ""},
          {"course_id", courseId},
          {"course_name", courseName},
          {"teacher_name", teacherIntroduce ? teacherIntroduce->real_name : ""}};
}

// The answer arrives later in detailReply. A reload takes the same path, so detailReply has to
// cope with running more than once on the same screen.
void VTCourseDetailViewController::getCourseDetailData() {
  fetch("course_api.php", {{"action", "get_course_detail"}, {"id", courseId}, {"own_uid", VTTools::uid()}},
        &VTCourseDetailViewController::detailReply);
}

void VTCourseDetailViewController::detailReply(const std::optional<kit::Value>& reply) {
  const kit::Value* accepted = acceptedReply(reply);
  // A reply that is not accepted changes nothing here, so values from an earlier good reply stay
  // in place.
  if (!accepted) return;
  const kit::Value& envelope = *accepted;
  const kit::Value& data = envelope["data"];
  // The button is held weakly and may be gone, so it is locked first. A missing is_interest counts
  // as 0, not followed.
  if (auto button = focusButton.lock()) button->setSelected(data["is_interest"].intOr(0) != 0);

  // A second reply (a refresh) replaces the lists instead of adding to them.
  imageArr.clear();
  timeListArr.clear();
  if (data["pics"].isArray())
    for (const auto& pic : data["pics"].items()) imageArr.push_back(pic.textOr(""));
  price = data["single_price"].textOr("");
  // Assigning nullopt matters on a refresh: a teacher or store that the new reply lacks must not
  // survive from the old one. Without a teacher, showsTeacher is false and section 3 disappears.
  teacherIntroduce = data["teacher"].isObject() ? records::fromJson<VTTeacherList>(data["teacher"]) : std::nullopt;
  schoolModel = data["school"].isObject() ? records::fromJson<VTSchoolMessageModel>(data["school"]) : std::nullopt;
  remainCount = data["remain_count"].textOr("");
  totalCount = data["total_count"].textOr("");
  desc = data["desc"].textOr("");
  const kit::Value& schedule = data["schedule"];
  dateSection = schedule["date_section"].textOr("");
  courseName = data["name"].textOr("");
  // Entries that cannot be read are left out, so lesson numbers and the lesson count refer to the
  // entries that were kept.
  if (schedule["time_list"].isArray())
    for (const auto& element : schedule["time_list"].items())
      if (auto lesson = records::fromJson<VTTimeListModel>(element)) timeListArr.push_back(*lesson);

  const double W = screenWidth();
  // Two measures of the same text: height at the unbounded width stands for one line,
  // briefSectionHeight is the full wrapped height. shownDescHeight picks between four times the
  // first and the second.
  height = Common::getLabelHeightWith(desc, kUnboundedWidth, scaled(kDescFont));
  // The width W - 20 must match the label's width below, or the measured height would not fit the
  // text as it wraps on screen.
  briefSectionHeight = Common::getLabelHeightWith(desc, W - 20, scaled(kDescFont));
  descLabel = plainLabel(Rect(10, 6, W - 20, briefSectionHeight), desc, scaled(kDescFont), kSecondary);
  descLabel->numberOfLines = 0;
  // Exactly four lines, or four lessons, are shown in full without a button; the fifth brings it
  // in. The fold flags are not reset here, so a part the user expanded stays expanded after a
  // refresh.
  isShowMoreBrifeBtn = Common::numberOfLabel(*descLabel) > kFoldedLines;
  isShowMoreCourseBtn = timeListArr.size() > kFoldedRows;

  showTable();
}

// ---- Actions

void VTCourseDetailViewController::addressBtnClick() {
  auto* nav = navigationController();
  // Before the first accepted reply, or when the reply had no store, there is no venue to open and
  // the tap does nothing.
  if (!nav || !schoolModel) return;
  nav->pushViewController(NeighbourScreens::make("VTClassRoomViewController",
                                                 kit::Value::object({{"ComeFromStr", "CourseDetail"},
                                                                     {"SchoolId", schoolModel->id},
                                                                     {"ScholName", schoolModel->name},
                                                                     {"Address", schoolModel->address},
                                                                     {"Tags", schoolModel->tags}})),
                          true);
}

// Serves both expand buttons and tells them apart by tag. Any other tag leaves the state as it is.
void VTCourseDetailViewController::openOrClose(kit::ui::Button* sender) {
  const int tag = sender->tag;
  bool expanded = false;
  if (tag == kBriefButtonTag) {
    // The flag has to flip before the reload, because shownDescHeight and the cell code read it
    // while the row is rebuilt.
    brifeBtnStatus = !brifeBtnStatus;
    expanded = brifeBtnStatus;
    // Folding the description changes the height of one row, so reloading that row is enough.
    // Folding the lessons changes the number of rows, which needs the whole section reloaded.
    mainTableView->reloadRowsAtIndexPaths({IndexPath{1, 0}}, kit::ui::TableViewRowAnimation::None);
  } else if (tag == kCourseButtonTag) {
    courseBtnStatus = !courseBtnStatus;
    expanded = courseBtnStatus;
    mainTableView->reloadSections({2}, kit::ui::TableViewRowAnimation::None);
  } else {
    return;
  }
  // Sets the button's caption and arrow directly, so they follow the flag even if the reload did
  // not rebuild the footer. The lookup goes by tag, so 10 and 20 must stay unique among the views
  // of this screen.
  if (auto found = std::dynamic_pointer_cast<VTCusButton>(view()->viewWithTag(tag))) {
    found->buttomLable->setText(expanded ? "收起" : "展开");
    found->buttomImage->image = kit::ui::Image::imageNamed(expanded ? "pull_up" : "pull_down");
  }
}

// ---- Table data source

bool VTCourseDetailViewController::showsTeacher() const {
  // Needs both a teacher record and a show_teacher value of 1; a missing or unreadable value
  // counts as 0 and hides the section.
  return teacherIntroduce && kit::Value(teacherIntroduce->show_teacher).intOr(0) == 1;
}

// Counts lessons without the heading row. With 10 lessons this gives 4 folded and 10 expanded;
// with 3 there is no button and all 3 show.
long VTCourseDetailViewController::shownLessonRows() const {
  const long all = static_cast<long>(timeListArr.size());
  return isShowMoreCourseBtn && !courseBtnStatus ? static_cast<long>(kFoldedRows) : all;
}

// Folded height is four single lines: at 16 points a line that is 64. The cell and
// heightForRowAtIndexPath both use this result, which keeps label and row in step.
double VTCourseDetailViewController::shownDescHeight() const {
  return isShowMoreBrifeBtn && !brifeBtnStatus ? kFoldedLines * height : briefSectionHeight;
}

// The teacher comes last, so leaving that section out does not shift the numbers of the others,
// which are used as fixed values throughout.
long VTCourseDetailViewController::numberOfSectionsInTableView(TableView*) { return showsTeacher() ? 4 : 3; }

long VTCourseDetailViewController::numberOfRowsInSection(TableView*, long section) {
  // The extra row is the heading with the date range and lesson count. Ten folded lessons make 1 +
  // 4 = 5 rows.
  return section == 2 ? 1 + shownLessonRows() : 1;
}

std::shared_ptr<TableViewCell> VTCourseDetailViewController::summaryCell() {
  auto cell = std::make_shared<TableViewCell>();
  cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
  auto& content = *cell->contentView();
  const double W = screenWidth();
  auto name = plainLabel(Rect(12, 8, textWidth(courseName, scaled(15)) + 10, 20), courseName, scaled(15), kText);
  content.addSubview(name);
  const std::string lessons = std::to_string(timeListArr.size()) + "次课";
  auto count =
      plainLabel(Rect(12, name->frame().maxY() + 6, textWidth(lessons, 12) + 10, 16), lessons, scaled(12), kSecondary);
  content.addSubview(count);
  // Sits directly at the right edge of the lesson count, so its position depends on how wide that
  // text is.
  const std::string seats = "班课总人数" + totalCount + "人，可报名" + remainCount + "人";
  content.addSubview(plainLabel(Rect(count->frame().maxX(), count->frame().y(), textWidth(seats, scaled(12)) + 10, 16),
                                seats, scaled(12), kSecondary));
  auto divider = kit::ui::make<View>(Rect(W - 110, 18, 1, 26));
  divider->backgroundColor = kSecondary;
  content.addSubview(divider);
  auto store = kit::ui::make<VTCusButton>(Rect(W - 100, 10, 100, 42));
  // Without a store the button has an empty caption, and addressBtnClick ignores the tap.
  store->setButtomImage("place", Rect(0, 13, 15, 15), schoolModel ? schoolModel->name : "", Rect(20, 0, 80, 42));
  store->buttomLable->numberOfLines = 0;
  store->buttomLable->font = VTFont::systemFontOfSize(scaled(12));
  store->buttomLable->textColor = kSecondary;
  store->addTarget(this, &VTCourseDetailViewController::addressBtnClick, kit::ui::ControlEvent::TouchUpInside);
  content.addSubview(store);
  return cell;
}

std::shared_ptr<TableViewCell> VTCourseDetailViewController::cellForRowAtIndexPath(TableView* table,
                                                                                  const IndexPath& indexPath) {
  switch (indexPath.section) {
    case 0:
      return summaryCell();
    case 1: {
      auto cell = std::make_shared<TableViewCell>();
      cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
      if (descLabel) {
        const bool folded = isShowMoreBrifeBtn && !brifeBtnStatus;
        // A line limit of 0 means no limit. Limit and frame height change together: the limit ends
        // the text after the fourth line, and the height makes the label fit the row.
        descLabel->numberOfLines = folded ? static_cast<int>(kFoldedLines) : 0;
        auto frame = descLabel->frame();
        frame.size.height = shownDescHeight();
        descLabel->setFrame(frame);
        cell->contentView()->addSubview(descLabel);
      }
      return cell;
    }
    case 2: {
      // Each row has an identifier of its own, row 1 being "cell101". A reused cell therefore
      // returns to the same row number, and the heading never gets a cell that held a lesson.
      const std::string id = indexPath.row == 0 ? "cellTitle" : "cell" + std::to_string(indexPath.row + 100);
      auto cell = std::dynamic_pointer_cast<VTTimeListTableViewCell>(table->dequeueReusableCellWithIdentifier(id));
      if (!cell) cell = std::make_shared<VTTimeListTableViewCell>(kit::ui::TableViewCellStyle::Default, id);
      cell->selectionStyle = kit::ui::TableViewCellSelectionStyle::None;
      if (indexPath.row == 0) {
        cell->timeLabel->setText(dateSection + " 共" + std::to_string(timeListArr.size()) + "次");
        cell->timeLabel->textColor = kText;
      } else if (static_cast<size_t>(indexPath.row - 1) < timeListArr.size()) {
        cell->setCellWith(timeListArr[static_cast<size_t>(indexPath.row - 1)], indexPath);
      }
      return cell;
    }
    default: {
      auto cell = std::make_shared<VTTeacherIntroduceTableViewCell>();
      if (teacherIntroduce) cell->setCell(*teacherIntroduce);
      return cell;
    }
  }
}

// ---- Table delegate

std::optional<double> VTCourseDetailViewController::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
  switch (indexPath.section) {
    case 0:
      return kSummaryHeight;
    case 1:
      // The label starts 6 points down in its cell; 12 gives the same margin below it.
      return shownDescHeight() + 12;
    case 2:
      return VTTimeListTableViewCell::kRowHeight;
    default:
      return VTTeacherIntroduceTableViewCell::kRowHeight;
  }
}

std::optional<double> VTCourseDetailViewController::heightForHeaderInSection(TableView*, long section) {
  const double W = screenWidth();
  // Must equal the height of the view from headView. At a width of 375 that is 281.25 + 45 + 2 =
  // 328.25.
  return section == 0 ? W * 3 / 4 + kPriceBarHeight + kPriceBarLine : kSectionHeaderHeight;
}

std::shared_ptr<View> VTCourseDetailViewController::viewForHeaderInSection(TableView*, long section) {
  switch (section) {
    case 0:
      return headView();
    case 1:
      return sectionTitleView("课程简介");
    case 2:
      return sectionTitleView("课程时间");
    default:
      return sectionTitleView("老师介绍");
  }
}

std::optional<double> VTCourseDetailViewController::heightForFooterInSection(TableView*, long section) {
  // These conditions have to match those in viewForFooterInSection, so that space is reserved
  // exactly where a button footer is returned.
  if (section == 1 && isShowMoreBrifeBtn) return kExpandFooterHeight;
  if (section == 2 && isShowMoreCourseBtn) return kExpandFooterHeight;
  return kNoHeight;
}

std::shared_ptr<View> VTCourseDetailViewController::viewForFooterInSection(TableView*, long section) {
  if (section == 1 && isShowMoreBrifeBtn) return expandFooter(kBriefButtonTag, brifeBtnStatus);
  if (section == 2 && isShowMoreCourseBtn) return expandFooter(kCourseButtonTag, courseBtnStatus);
  return nullptr;
}

void VTCourseDetailViewController::didSelectRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  // Section 3 exists only while showsTeacher holds, so a hidden teacher cannot be opened from
  // here.
  if (indexPath.section != 3 || indexPath.row != 0 || !teacherIntroduce) return;
  if (auto* nav = navigationController()) {
    auto teacher = std::make_shared<VTTeacherDetailViewController>();
    teacher->teacherId = teacherIntroduce->teacher_id;
    nav->pushViewController(teacher, true);
  }
}

// ---- Views

std::shared_ptr<View> VTCourseDetailViewController::headView() {
  const double W = screenWidth();
  // The pictures keep a 4:3 shape; the price bar and the thin line are stacked below at P and P +
  // 45.
  const double P = W * 3 / 4;
  auto head = kit::ui::make<View>(Rect(0, 0, W, P + kPriceBarHeight + kPriceBarLine));
  auto carousel = kit::ui::make<WJInfiniteScrollView>(Rect(0, 0, W, P));
  carousel->dataSource = this;
  carousel->pageControl()->currentPageIndicatorTintColor = kAccent;
  carousel->pageControl()->pageIndicatorTintColor = Color::whiteColor();
  head->addSubview(carousel);
  // Called after the data source and colours are set, as the carousel gets its picture count and
  // addresses from this object.
  carousel->updateContent();

  auto bar = kit::ui::make<kit::ui::ImageView>(Rect(0, P, W, kPriceBarHeight));
  bar->backgroundColor = kAccent;
  bar->image = kit::ui::Image::imageNamed("shape");
  head->addSubview(bar);
  auto yen = plainLabel(Rect(15, 10, 20, 20), "¥", scaled(15), Color::whiteColor());
  bar->addSubview(yen);
  // Yen sign, amount and unit form a chain: each starts at the right edge of the one before, so a
  // longer price pushes the unit along.
  auto amount = plainLabel(Rect(yen->frame().maxX(), 5, textWidth(price, scaled(24)) + 5, 30), price, scaled(24),
                           Color::whiteColor());
  bar->addSubview(amount);
  bar->addSubview(plainLabel(Rect(amount->frame().maxX(), 10, 60, 20), "/时", scaled(15), Color::whiteColor()));

  const double K = W * 220 / 375;
  const Color grey = Color::hex(0x666666);
  const std::string startTitle = "开课时间";
  const std::string firstTime = timeListArr.empty() ? "" : timeListArr.front().time;
  // Centres a text in the part of the bar right of K. At W = 375, K is 220 and 155 points remain,
  // so a text 36 wide starts at 220 + (155 - 36) / 2 = 279.5.
  auto centred = [&](const std::string& text) { return K + (W - K - textWidth(text, 9)) / 2; };
  bar->addSubview(plainLabel(Rect(centred(startTitle), 5, textWidth(startTitle, 9), 15), startTitle, 9, grey));
  bar->addSubview(plainLabel(Rect(centred(firstTime), 20, textWidth(firstTime, 9), 15), firstTime, 9, grey));

  auto line = kit::ui::make<View>(Rect(0, P + kPriceBarHeight, W, kPriceBarLine));
  line->backgroundColor = kBand;
  head->addSubview(line);
  return head;
}

std::shared_ptr<View> VTCourseDetailViewController::sectionTitleView(const std::string& title) {
  const double W = screenWidth();
  auto header = kit::ui::make<View>(Rect(0, 0, W, kSectionHeaderHeight));
  header->backgroundColor = kBand;
  // The strip starts 10 points down, so the grey of the header shows above it as a gap between
  // sections; 10 + 25 fills the 35 point header.
  auto strip = kit::ui::make<View>(Rect(0, 10, W, 25));
  strip->backgroundColor = Color::whiteColor();
  header->addSubview(strip);
  auto mark = kit::ui::make<View>(Rect(12, 10, 1, 15));
  mark->backgroundColor = kAccent;
  strip->addSubview(mark);
  // The width is measured from one fixed title. This fits because all titles passed in have four
  // characters; a longer one would need its own measure.
  strip->addSubview(plainLabel(Rect(25, 10, textWidth("课程简介", scaled(15)), 15), title, scaled(15), kText));
  return header;
}

std::shared_ptr<View> VTCourseDetailViewController::expandFooter(int tag, bool expanded) {
  const double W = screenWidth();
  auto footer = kit::ui::make<View>(Rect(0, 0, W, kExpandFooterHeight));
  footer->backgroundColor = Color::whiteColor();
  auto line = kit::ui::make<View>(Rect(10, 0, W - 20, 1));
  line->backgroundColor = kBand;
  footer->addSubview(line);
  // Measured once for both captions, as "展开" and "收起" have two characters each.
  const double w = textWidth("展开", 15);
  auto button = kit::ui::make<VTCusButton>(Rect(15, 1, W - 30, 29));
  button->tag = tag;
  // The arrow begins where the caption ends. With W = 375 and w = 30 the caption starts at 157.5
  // and the arrow at 187.5.
  button->setButtomImage(expanded ? "pull_up" : "pull_down", Rect(w + (W - w - 30) / 2, 8, 15, 15),
                         expanded ? "收起" : "展开", Rect((W - 30 - w) / 2, 5, w, 20));
  button->buttomLable->font = VTFont::systemFontOfSize(15);
  button->buttomLable->textColor = kSecondary;
  button->addTarget(this, &VTCourseDetailViewController::openOrClose, kit::ui::ControlEvent::TouchUpInside);
  footer->addSubview(button);
  return footer;
}

// ---- Carousel data source

long VTCourseDetailViewController::numberOfImagesInScrollView(WJInfiniteScrollView*) {
  // Without pictures the carousel still gets one page. Its index 0 then fails the bounds check in
  // imageUrlInInfiniteScrollView, which answers with an empty address.
  return imageArr.empty() ? 1 : static_cast<long>(imageArr.size());
}

std::string VTCourseDetailViewController::imageUrlInInfiniteScrollView(WJInfiniteScrollView*, long index) {
  if (index < 0 || static_cast<size_t>(index) >= imageArr.size()) return {};
  return imageArr[static_cast<size_t>(index)];
}

}  // namespace app
