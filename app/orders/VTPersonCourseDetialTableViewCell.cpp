/*
 * Lays out the card of one course order by hand, with fixed offsets down to the lesson list and a
 * running position below it. GetCellWithTableView only supplies a cell; initSetDetialCellWithData
 * must follow, because it builds the views, the public buttons and the height. heightFor runs that
 * same layout on a throwaway cell, so a row's height and its drawn content come from one piece of
 * code. The two-label cell works the other way round: its labels are made once and only their
 * texts change.
 */
#include "app/orders/VTPersonCourseDetialTableViewCell.h"

#include "app/booking/BookingScale.h"
#include "app/orders/OrderRules.h"
#include "app/orders/OrderViews.h"

namespace app {

using namespace kit::ui;
using orders::kDarkText;
using orders::label;

namespace {

const Color kEnded = Color::rgb(153, 153, 153);
// Both the lesson rows and the position of everything under them are multiples of this, so a
// change moves the two together.
constexpr double kLessonRow = 32;

// One alignment argument sets both the title label's own alignment and the placement of the
// content in the button; a value other than Left or Right centres the content.
std::shared_ptr<Button> textButton(const Rect& frame, const std::string& title, double size, const Color& color,
                                   TextAlignment alignment) {
  auto b = make<Button>(frame);
  b->setTitle(title);
  b->setTitleColor(color);
  b->titleLabel()->font = Font::systemFontOfSize(size);
  b->titleLabel()->textAlignment = alignment;
  b->contentHorizontalAlignment = alignment == TextAlignment::Left    ? ContentHorizontalAlignment::Left
                                  : alignment == TextAlignment::Right ? ContentHorizontalAlignment::Right
                                                                      : ContentHorizontalAlignment::Center;
  return b;
}

}  // namespace

VTPersonCourseDetialTableViewCell::VTPersonCourseDetialTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier) {}

// A null table, an empty reuse queue and a queued cell of another class all end in a new cell, so
// the result is not null.
std::shared_ptr<VTPersonCourseDetialTableViewCell> VTPersonCourseDetialTableViewCell::GetCellWithTableView(
    TableView* table) {
  auto cell = table ? std::dynamic_pointer_cast<VTPersonCourseDetialTableViewCell>(
                          table->dequeueReusableCellWithIdentifier(kReuseIdentifier))
                    : nullptr;
  return cell ? cell : std::make_shared<VTPersonCourseDetialTableViewCell>();
}

std::string VTPersonCourseDetialTableViewCell::setGoodTimeStr(const std::string& time) { return orders::clockTime(time); }

// The flag must be the one the row is later drawn with. Five lessons give 305 collapsed and 369
// expanded, a difference of two 32-point rows.
double VTPersonCourseDetialTableViewCell::heightFor(const VTCourseOrderDetialModel& order, bool expanded) {
  VTPersonCourseDetialTableViewCell cell;
  cell.initSetDetialCellWithData(order, expanded);
  return cell.height();
}

void VTPersonCourseDetialTableViewCell::initSetDetialCellWithData(const VTCourseOrderDetialModel& order, bool expanded) {
  // A reused cell still holds the views of its last order. Clearing them also means that the
  // buttons are new after this call, so targets have to be added after it and do not pile up.
  contentView()->removeAllSubviews();
  const double c = screenWidth() - 20;
  // The height is 0 for now, as it depends on the number of lessons; the frame is set again at the
  // end.
  card = orders::band(Rect(10, 10, c, 0), orders::kPageGrey);
  contentView()->addSubview(card);
  courseNameBtn = textButton(Rect(10, 10, c / 2, 20), order.course_name, 16, orders::kBlueText, TextAlignment::Left);
  card->addSubview(courseNameBtn);
  card->addSubview(label(Rect(c - 100, 10, 90, 20), "共" + order.countclasstime + "次课程", 12, kDarkText, TextAlignment::Right));
  SNameBtn = textButton(Rect(10, 35, c - 20, 30), order.school_name, 14, kDarkText, TextAlignment::Left);
  card->addSubview(SNameBtn);
  detialBtn = textButton(Rect(c - 75, 40, 75, 20), "明细", 16, kDarkText, TextAlignment::Center);
  card->addSubview(detialBtn);
  card->addSubview(make<View>(Rect(c - 25, 40, 25, 25)));
  card->addSubview(orders::band(Rect(0, 70, c, 1), orders::kLineGrey));
  card->addSubview(label(Rect(10, 71, 150, 40), "课程安排", 16));
  card->addSubview(orders::band(Rect(0, 111, c, 1), orders::kLineGrey));
  const double second = 112;

  // A class list that is not an array counts as no lessons, and the subtotal moves up.
  const size_t total = order.classlist.isArray() ? order.classlist.size() : 0;
  const size_t shown = expanded ? total : std::min(total, kCollapsedLessons);
  for (size_t i = 0; i < shown; ++i) {
    const auto lesson = records::assign<VTCourse_classlist>(order.classlist[i]);
    const Color color = lesson.classstatus == "已结束"     ? kEnded
                        : lesson.classstatus == "即将开始" ? booking::accent()
                                                           : kDarkText;
    const double y = second + 4 + kLessonRow * static_cast<double>(i);
    card->addSubview(label(Rect(10, y, 40, kLessonRow), std::to_string(i + 1) + "/" + std::to_string(shown), 12, color));
    card->addSubview(label(Rect(55, y, 120, kLessonRow), lesson.date, 12, color, TextAlignment::Right));
    card->addSubview(label(Rect(215, y, c - 194, kLessonRow),
                           setGoodTimeStr(lesson.start_time) + "-" + setGoodTimeStr(lesson.end_time) + "  " +
                               lesson.classstatus,
                           12, color));
  }
  const bool moreToShow = !expanded && total > kCollapsedLessons;
  // Five lessons, collapsed: moreTop = 112 + 5 + 3 * 32 = 213, the button takes 30, lineY is 244,
  // the card is 285 high and height_ becomes 305.
  const double moreTop = second + 5 + kLessonRow * static_cast<double>(shown);
  // With three lessons or fewer, collapsed, the button stays as an untitled strip of 0.1 that
  // takes no taps. moreBtn therefore exists in either case and a caller can add its target without
  // a check.
  const double moreHeight = expanded || moreToShow ? 30 : 0.1;
  moreBtn = textButton(Rect(c / 4, moreTop, c / 2, moreHeight), expanded ? "收起" : moreToShow ? "展开更多" : "", 14,
                       kDarkText, TextAlignment::Center);
  moreBtn->userInteractionEnabled = expanded || moreToShow;
  card->addSubview(moreBtn);
  const double lineY = moreTop + moreHeight + 1;
  card->addSubview(orders::band(Rect(0, lineY, c, 1), orders::kLineGrey));
  card->addSubview(label(Rect(10, lineY + 6, 150, 30), "订单小计", 16));
  priceBtn = textButton(Rect(c - 200, lineY + 6, 190, 30), "￥" + order.real_fee, 16, kDarkText, TextAlignment::Right);
  card->addSubview(priceBtn);
  const double cardHeight = lineY + 6 + 30 + 5;
  card->setFrame(Rect(10, 10, c, cardHeight));
  // Adds the 10-point margins above and below the card.
  height_ = 10 + cardHeight + 10;
}

VTPersonCourseContentTableViewCell::VTPersonCourseContentTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, "VTPersonCourseContentTableViewCell") {
  topLabel = label(Rect(12, 8, screenWidth() - 24, 20), "", 15);
  contentLabel = label(Rect(12, 30, screenWidth() - 24, 20), "", 14, orders::kSoftText);
  contentView()->addSubview(topLabel);
  contentView()->addSubview(contentLabel);
}

std::shared_ptr<VTPersonCourseContentTableViewCell> VTPersonCourseContentTableViewCell::GetCellWithTableView(
    TableView* table, const std::string& top, const std::string& content) {
  auto cell = table ? std::dynamic_pointer_cast<VTPersonCourseContentTableViewCell>(
                          table->dequeueReusableCellWithIdentifier("VTPersonCourseContentTableViewCell"))
                    : nullptr;
  if (!cell) cell = std::make_shared<VTPersonCourseContentTableViewCell>();
  // Set on new and reused cells alike, since a reused one still shows the texts of its former row.
  cell->topLabel->setText(top);
  cell->contentLabel->setText(content);
  return cell;
}

}  // namespace app
