// The three cells of a published course's detail (declared with the screen in
// VTMyCourseDetailViewController.h).
#include <cmath>

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTFont.h"
#include "app/organisation/OrgViews.h"
#include "app/organisation/VTMyCourseDetailViewController.h"
#include "kit/foundation/Utf16.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Text.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

namespace {

const Color kBandGrey = Color::white(0.6);

// Every configuration starts from an empty cell: no view of an earlier one stays (or fires).
void clear(TableViewCell& cell) {
  // The loop walks a copy of the list because removing a view changes the parent's own list of
  // subviews.
  for (const auto& v : std::vector<std::shared_ptr<View>>(cell.contentView()->subviews())) v->removeFromSuperview();
}

// Measured at the same u(14) size that text() draws with; a different size here would misalign the
// value column that starts where the title ends.
double titleWidth(const std::string& title) { return Common::getLabelWidthWith(title, u(14)); }

std::shared_ptr<Label> text(const Rect& frame, const std::string& value, const Color& color,
                            TextAlignment alignment = TextAlignment::Left) {
  return label(frame, value, u(14), color, alignment);
}

// The y offset centres a button of height u(28) in the action bar of height u(48).
std::shared_ptr<Button> barButton(double x, const std::string& title) {
  auto b = make<Button>(Rect(x, (u(48) - u(28)) / 2, u(80), u(28)));
  b->setTitle(title);
  b->setTitleColor(kDark);
  b->titleLabel()->font = VTFont::systemFontOfSize(u(12));
  b->borderWidth = 1;
  b->borderColor = kDark;
  b->cornerRadius = 2;
  return b;
}

}  // namespace

// Draws the status band and, for status 2 only, the reason below it. The cell's height therefore
// depends on the course and is known only once this has run.
void VTMyCourseDetailTopTableViewCell::VTMyCourseDetailTopTableViewCellConfigWithData(const VTMyCourseDetail_Model& m) {
  clear(*this);
  const double w = screenWidth();
  // A missing status becomes 0, which gives the green band and no reason.
  const int status = static_cast<int>(m.course_status.value_or(0));
  // The qualifier is needed because inside this class plain band means the member being assigned,
  // not the function.
  band = organisation::band(Rect(0, 0, w, u(100)), status == 3 ? kBandGrey : kGreen);
  contentView()->addSubview(band);
  band->addSubview(label(Rect(u(24), u(26), w / 2, u(30)), courseReviewStatusText(m.course_status), u(18), Color::white(1)));
  // An empty time stays blank; converted, it would become 0 and be formatted as a date.
  const std::string when = m.update_time.empty() ? "" : Common::TimeStampChangeToDateforMM(std::atof(m.update_time.c_str()));
  band->addSubview(label(Rect(u(24), u(56), w / 2, u(18)), when, u(12), Color::white(1)));
  auto picture = make<ImageView>(Rect(w - u(104), (u(100) - u(80)) / 2, u(80), u(80)));
  picture->image = Image::imageNamed("bg_img");
  band->addSubview(picture);
  double height = u(100);
  if (status == 2) {
    const std::string reason = "未通过原因：" + kFixedReason;
    const double lw = w - u(24);
    auto l = label(Rect(u(12), u(112), lw, Common::getLabelHeightWith(reason, lw, u(14))), reason, u(14), kPale);
    l->numberOfLines = 0;
    // The reason itself in red after its grey lead-in.
    AttributedString coloured(reason);
    // The run's position and length are counted in UTF-16 units, not bytes. The lead-in is 6 units
    // but 18 bytes in UTF-8, so using std::string sizes would colour the wrong part. The run
    // starts at 6 and covers the total length less 6.
    const size_t lead = kit::utf16::length("未通过原因：");
    coloured.runs.push_back({TextRange{lead, kit::utf16::length(reason) - lead}, std::nullopt, kRed});
    l->setAttributedText(coloured);
    contentView()->addSubview(l);
    height = l->frame().maxY() + u(12);
  }
  // The height is left in the singleton because this method returns nothing: u(100) for the band
  // alone, or u(12) below the end of the reason.
  Singleton::shareSingleton().myCourseDetailTopCellHeight = height;
}

// Stacks three title and value rows, then the list of class times, carrying y downwards. Whether
// the list is expanded comes in as an argument; the cell does not remember it between
// configurations.
void VTMyCourseDetailMiddleTableViewCell::VTMyCourseDetailMiddleTableViewCellConfigWithData(
    const VTMyCourseDetail_Model& m, bool isMoreButtonClicked) {
  clear(*this);
  // clear() only takes the views out of the cell. These members would still refer to the old ones
  // when the new course has no times or needs no button.
  _classTimeBGView.reset();
  moreButton.reset();
  // One title is measured for the whole column: the four titles are each five full-width
  // characters, so their values line up at vx.
  const double w = screenWidth(), t = titleWidth("课程名称："), vx = u(12) + t;
  const auto schedule = m.schedule.value_or(VTSchedule_Model{});
  contentView()->addSubview(Common::getSeparateLineImageView(Rect(0, 0, w, 1)));
  // Returns the top of the next row, which is u(60) for the row plus 1 for its separator. The
  // second row thus starts at u(60) + 1.
  auto row = [&](double y, const std::string& title, const std::string& value, const Color& color) {
    contentView()->addSubview(text(Rect(u(12), y, t, u(60)), title, kPale));
    contentView()->addSubview(text(Rect(vx, y, w - vx, u(60)), value, color));
    contentView()->addSubview(Common::getSeparateLineImageView(Rect(u(12), y + u(60), w - u(12), 1)));
    return y + u(60) + 1;
  };
  double y = row(0, "课程名称：", m.name, kDark);
  // Remembered because y moves on to the next row before the total hours are drawn at the right of
  // this one.
  const double dateTop = y;
  y = row(y, "授课日期：", schedule.date_section, kDark);
  const std::string hours = schedule.all_course_hour ? kit::formatNumber(*schedule.all_course_hour) : "";
  contentView()->addSubview(text(Rect(w - u(12) - 100, dateTop, 100, u(60)), "共" + hours + "小时", kDark, TextAlignment::Right));
  y = row(y, "授课门店：", m.school.value_or(VTSchool_Model{}).name, kGreen);
  contentView()->addSubview(text(Rect(u(12), y + u(20), t, u(20)), "授课时间：", kPale));
  std::vector<VTRoomInfo_Model> rooms;
  // Anything but an array leaves the list empty. A record that cannot be read becomes an empty
  // entry, so it still counts towards the collapse limit below.
  if (schedule.room_info.isArray())
    for (const auto& r : schedule.room_info.items()) rooms.push_back(records::fromJson<VTRoomInfo_Model>(r).value_or(VTRoomInfo_Model{}));
  // A list of exactly kCollapsedEntries is shown in full; one more entry cuts it to that number
  // and adds the button.
  const bool collapsed = rooms.size() > kCollapsedEntries && !isMoreButtonClicked;
  const size_t shown = collapsed ? kCollapsedEntries : rooms.size();
  double bottom = y + u(40);  // no entries: the title's line
  for (size_t i = 0; i < shown; ++i) {
    // Entry 0 lies at y + u(20), level with the title on its left, and each further entry is u(20)
    // lower.
    auto entry = band(Rect(vx, y + static_cast<double>(i + 1) * u(20), w - u(12) - vx, u(20)), Color::white(1));
    entry->addSubview(text(Rect(0, 0, entry->frame().width(), u(20)), rooms[i].time, kDark));
    // The test is on the full count, not on what is shown: a longer list omits the room numbers
    // even when it is expanded.
    if (rooms.size() <= kCollapsedEntries)
      entry->addSubview(text(Rect(entry->frame().width() - 50, 0, 50, u(20)), rooms[i].room_no, kDark, TextAlignment::Right));
    contentView()->addSubview(entry);
    _classTimeBGView = entry;
    bottom = entry->frame().maxY();
  }
  if (collapsed) {
    // Placed directly under the last visible entry, so its height of 20 is added to the cell's.
    moreButton = make<Button>(Rect(w - u(78), bottom, u(78), 20));
    moreButton->backgroundColor = Color::white(1);
    moreButton->setTitle("更多时间");
    moreButton->setTitleColor(kGreen);
    moreButton->titleLabel()->font = VTFont::systemFontOfSize(u(14));
    moreButton->addTarget(this, &VTMyCourseDetailMiddleTableViewCell::moreButtonClick, ControlEvent::TouchUpInside);
    contentView()->addSubview(moreButton);
    bottom = moreButton->frame().maxY();
  }
  Singleton::shareSingleton().myCourseDetailMidCellHeight = bottom + u(20);
}

// The tap does not expand the list here. The delegate is told, and the full list appears only when
// the cell is configured again with isMoreButtonClicked true.
void VTMyCourseDetailMiddleTableViewCell::moreButtonClick() {
  if (auto* d = delegate.get()) d->sendIsMoreButtonClicked(true);
}

// Lays out the teacher row, places, price and introduction, then hands the running y to
// pictureBand() and its result to actionBar(). What the latter returns is the height of the cell.
void VTMyCourseDetailBottomTableViewCell::VTMyCourseDetailBottomTableViewCellConfigWithData(const VTMyCourseDetail_Model& m) {
  clear(*this);
  // Must be set before pictureBand() runs, which reads the pictures from here; the delete, edit
  // and cancel taps use it later too.
  _myCourseDetailModel = m;
  const double w = screenWidth(), t = titleWidth("授课老师："), vx = u(12) + t;
  auto teacher = make<Button>(Rect(0, 0, w, u(60)));
  teacher->backgroundColor = Color::white(1);
  teacher->addTarget(this, &VTMyCourseDetailBottomTableViewCell::teacherButtonClick, ControlEvent::TouchUpInside);
  // The texts are children of the button, which spans the full width, so the row acts as one tap
  // target.
  teacher->addSubview(text(Rect(u(12), 0, t, u(60)), "授课老师：", kPale));
  teacher->addSubview(text(Rect(vx, 0, w - vx, u(60)), m.teacher.value_or(VTTeacher_Model{}).real_name, kDark));
  contentView()->addSubview(teacher);
  auto arrow = make<ImageView>(Rect(w - u(20.5), u(21.5), u(8.5), u(17)));
  arrow->image = Image::imageNamed("arrow");
  contentView()->addSubview(arrow);
  double y = u(60);
  // Draws a separator and returns the y just below it, so the 1 it takes up is not lost from the
  // running position.
  auto line = [&](double at) {
    contentView()->addSubview(Common::getSeparateLineImageView(Rect(u(12), at, w - u(12), 1)));
    return at + 1;
  };
  y = line(y);
  // The number shown is the sum of both counts: 12 enrolled with 8 remaining gives 20.
  const long enrolled = intOf(m.have_enroll) + intOf(m.remain_count);
  contentView()->addSubview(text(Rect(u(12), y, t, u(60)), "招生人数：", kPale));
  contentView()->addSubview(text(Rect(vx, y, 100, u(60)), std::to_string(enrolled) + "人", kDark));
  contentView()->addSubview(text(Rect(w / 2 - u(12), y, w / 2, u(60)), "班课总" + m.total_count + "人", kDark, TextAlignment::Right));
  y = line(y + u(60));
  contentView()->addSubview(text(Rect(u(12), y, t, u(60)), "课程价格：", kPale));
  contentView()->addSubview(text(Rect(vx, y, 160, u(60)), m.single_price + "元/小时", kDark));
  y = line(y + u(60));
  const std::string desc = "课程简介：" + m.desc;
  // Title and introduction are measured as one string, at the label's own width and font size, so
  // the wrapped text fits its frame.
  auto d = text(Rect(u(12), y + u(20), w - u(24), Common::getLabelHeightWith(desc, w - u(24), u(14))), desc, kDark);
  d->numberOfLines = 0;
  contentView()->addSubview(d);
  y = d->frame().maxY() + u(20);
  contentView()->addSubview(Common::getSeparateLineImageView(Rect(0, y, w, 1)));
  const double bandBottom = pictureBand(y + 1);
  const int status = static_cast<int>(m.course_status.value_or(0));
  Singleton::shareSingleton().myCourseDetailBottomCellHeight = actionBar(bandBottom, status);
}

double VTMyCourseDetailBottomTableViewCell::pictureBand(double top) {
  // Two pictures share a line: the u(48) taken off is a margin of u(12) on each side and a gap of
  // u(24) between them.
  const double w = screenWidth(), p = (w - u(48)) / 2;
  // Starts with no height, since that depends on the number of pictures; the real frame is set
  // after the loop.
  auto area = organisation::band(Rect(0, top, w, 0), kPageGrey);
  area->addSubview(text(Rect(u(12), 0, 100, u(38)), "课程图片", kPale));
  std::vector<std::string> pics;
  if (_myCourseDetailModel && _myCourseDetailModel->pics.isArray())
    for (const auto& v : _myCourseDetailModel->pics.items()) pics.push_back(v.textOr(""));
  double bottom = u(38);
  for (size_t k = 0; k < pics.size(); ++k) {
    // The division is done on integers before the cast, so k = 3 gives row 1 and column 1 rather
    // than row 1.5.
    const double row = static_cast<double>(k / 2), col = static_cast<double>(k % 2);
    auto picture = make<ImageView>(Rect(u(12) + col * (p + u(24)), u(38) + row * (p * 3 / 4 + u(12)), p, p * 3 / 4));
    picture->cornerRadius = 4;
    picture->clipsToBounds = true;
    picture->setImageWithURL(pics[k], Image::imageNamed("placeHolder4v3"));
    area->addSubview(picture);
    // The last picture is always in the lowest row, so its lower edge ends the grid even when an
    // odd count leaves that row half filled.
    bottom = picture->frame().maxY();
  }
  // Without pictures the band still holds its title.
  const double height = bottom + u(12);
  // The pictures are positioned relative to the area and its top does not change, so growing it
  // now does not move them.
  area->setFrame(Rect(0, top, w, height));
  area->addSubview(Common::getSeparateLineImageView(Rect(0, height - 1, w, 1)));
  contentView()->addSubview(area);
  return top + height;
}

// Status 2 offers delete and edit, 5 and 6 offer cancel with a hint. For any other status nothing
// is added and top comes back unchanged, so the cell ends with the picture band.
double VTMyCourseDetailBottomTableViewCell::actionBar(double top, int status) {
  if (status != 2 && status != 5 && status != 6) return top;
  const double w = screenWidth();
  auto bar = organisation::band(Rect(0, top, w, u(48)), Color::white(1));
  if (status == 2) {
    // With buttons u(80) wide, starting at u(184) and u(92) from the right edge leaves u(12)
    // between them and u(12) at the edge.
    auto del = barButton(w - u(184), "删除");
    del->addTarget(this, &VTMyCourseDetailBottomTableViewCell::deleteButtonClick, ControlEvent::TouchUpInside);
    auto edit = barButton(w - u(92), "编辑");
    edit->addTarget(this, &VTMyCourseDetailBottomTableViewCell::editButtonClick, ControlEvent::TouchUpInside);
    bar->addSubview(del);
    bar->addSubview(edit);
  } else {
    auto hint = label(Rect(u(12), 0, w / 2, u(48)), "最后一次课程开始之前，\n该课程可以被取消", u(12), kPale);
    // Lifts the one-line limit, as the hint contains a line break.
    hint->numberOfLines = 0;
    bar->addSubview(hint);
    auto cancel = barButton(w - u(92), "取消课程");
    cancel->addTarget(this, &VTMyCourseDetailBottomTableViewCell::cancelCourseButtonClick, ControlEvent::TouchUpInside);
    bar->addSubview(cancel);
  }
  contentView()->addSubview(bar);
  return bar->frame().maxY();
}

void VTMyCourseDetailBottomTableViewCell::teacherButtonClick() {
  if (auto* d = delegate.get()) d->teacherButtonClicked();
}

void VTMyCourseDetailBottomTableViewCell::deleteButtonClick() {
  // The tap needs both a delegate and a configured course; lacking either, it does nothing. The
  // cell only passes on the course's id.
  if (auto* d = delegate.get(); d && _myCourseDetailModel) d->sendDeleteCourseId(_myCourseDetailModel->courseId);
}

void VTMyCourseDetailBottomTableViewCell::editButtonClick() {
  // Unlike delete and cancel, which send just the id, editing hands over the whole course as last
  // configured.
  if (auto* d = delegate.get(); d && _myCourseDetailModel) d->sendMyCourseDetailModel(*_myCourseDetailModel, "MyCourseDetail");
}

void VTMyCourseDetailBottomTableViewCell::cancelCourseButtonClick() {
  if (auto* d = delegate.get(); d && _myCourseDetailModel) d->sendCancelCourseId(_myCourseDetailModel->courseId);
}

}  // namespace app
