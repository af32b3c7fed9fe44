/*
 * Lays out and fills one row of the teacher list. The constructor builds the fixed views once;
 * initCellView then refills them for whichever teacher the row shows and builds the tag labels
 * anew, because the table hands used cells back. It also keeps the teacher's ids and the row
 * number, which a tap on the like button later passes to the delegate.
 */
#include "app/liveview/VTCompamyRecommendTableViewCell.h"

#include <cstdio>
#include <cstdlib>

#include "app/foundation/VTFont.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextMeasurer.h"

namespace app::liveview {

using namespace kit::ui;

namespace {
const Color kGreen = Color::rgb(30, 180, 130);
const Color kDark = Color::rgb(51, 51, 51);
constexpr double kTagLimit = 700.0 / 750.0;
}  // namespace

VTCompamyRecommendTableViewCell::VTCompamyRecommendTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier) {
  const double width = Screen::main().width();
  teacherImage = make<ImageView>(Rect(12, 10, 70, 70));
  teacherImage->cornerRadius = 35;
  teacherImage->clipsToBounds = true;
  headTitle = make<Label>(Rect(kFirstTagX, 10, width - kFirstTagX - 80, 22));
  headTitle->font = VTFont::systemFontOfSize(15);
  headTitle->textColor = kDark;
  introduce = make<Label>(Rect(kFirstTagX, 60, width - kFirstTagX - 12, 20));
  introduce->font = VTFont::systemFontOfSize(12);
  introduce->textColor = Color::white(0.55);
  headImage = make<ImageView>(Rect(width - 64, 12, 16, 16));
  zhanCount = make<Label>(Rect(width - 44, 10, 36, 20));
  zhanCount->font = VTFont::systemFontOfSize(12);
  zhanCount->textColor = kDark;
  dianzhanBtn = make<Button>(Rect(width - 70, 4, 66, 30));
  // The button goes in last, so it lies over the icon and the count and takes the taps meant for
  // them.
  for (const auto& v : std::vector<std::shared_ptr<View>>{teacherImage, headTitle, introduce, headImage, zhanCount,
                                                          dianzhanBtn})
    contentView()->addSubview(v);
  dianzhanBtn->addTarget(this, &VTCompamyRecommendTableViewCell::dianzhanMyLoveTeacher, ControlEvent::TouchUpInside);
}

std::string VTCompamyRecommendTableViewCell::countText(const std::string& praise, bool counted,
                                                       const std::string& change) {
  // Text that is no number reads as 0. From the cap on, a change no longer shows. Below it the
  // viewer's own counted like is taken out before the change is applied: for "12", change "1"
  // gives 12 when the like was counted and 13 when not, change "0" gives 11 and 12.
  const int p = std::atoi(praise.c_str());
  if (p >= kCountCap) return std::to_string(kCountCap);
  const int s = counted ? 1 : 0;
  if (change == "1") return std::to_string(p + 1 - s);
  if (change == "0") return std::to_string(p - s);
  return praise;
}

void VTCompamyRecommendTableViewCell::initCellView(const VTTeacherList& item, bool liked, long index,
                                                   const std::vector<std::string>& praise) {
  theRow = index;
  teacherImage->setImageWithURL(item.avatar, Image::imageNamed("placeHolder_1v1"));
  AttributedString title(item.name + " [" + item.area + "]");
  // The small font covers the area with its brackets, measured in UTF-16 units: "Ann [Oslo]" gives
  // start 4 and length 6.
  title.addFont(TextRange{utf16Length(item.name) + 1, utf16Length(item.area) + 2}, VTFont::systemFontOfSize(11));
  headTitle->setAttributedText(title);
  introduce->setText(item.details);
  teacherID = item.id;
  operID = item.iid;
  dianzhanBtn->actsFor = "teacher " + item.id;  // a reused cell's like acts for the teacher it shows
  headImage->image = Image::imageNamed(liked ? "teaher_collection_orange" : "teacher_collection_border");
  // A row outside the list counts as unchanged.
  const std::string change = index >= 0 && static_cast<size_t>(index) < praise.size() ? praise[index] : "nil";
  zhanCount->setText(countText(item.praise, !item.iid.empty(), change));
  // A row without a teacher (before the list arrives, or a member the reply
  // lacks) shows its placeholder picture only: no " []" and no like control
  // that could not like anyone.
  const bool teacher = !item.id.empty();
  if (!teacher) headTitle->setText("");
  for (kit::ui::View* v : {static_cast<kit::ui::View*>(headImage.get()), static_cast<kit::ui::View*>(zhanCount.get()),
                           static_cast<kit::ui::View*>(dianzhanBtn.get())})
    v->hidden = !teacher;

  array.clear();
  // A reused cell still carries the labels of its former teacher; left in place, they would show
  // under the new ones.
  for (auto& label : tagLabels_) label->removeFromSuperview();
  tagLabels_.clear();
  const double limit = Screen::main().width() * kTagLimit;
  double previousWidth = 0;
  size_t start = 0;
  bool first = true;
  while (!item.tag_name.empty() && start <= item.tag_name.size()) {
    const size_t end = std::min(item.tag_name.find(',', start), item.tag_name.size());
    const std::string tag = item.tag_name.substr(start, end - start);
    // Steps over the comma; after the last tag start is one past the text's size, which ends the
    // loop.
    start = end + 1;
    const double w = TextMeasurer::current().widthOfText(tag, VTFont::systemFontOfSize(10));
    char text[64];
    std::snprintf(text, sizeof text, "%f", w);
    array.push_back(text);
    // A tag begins after the previous one's width, padding and gap, cut to a whole point: a first
    // tag at 100 that is 20.5 wide puts the next at 127.
    X = first ? static_cast<long>(kFirstTagX) : static_cast<long>(X + previousWidth + kTagPadding + kTagGap);
    first = false;
    previousWidth = w;
    // On a screen 375 wide the limit is 350: a tag at 330 with width 19 is shown, one with width
    // 20 ends the row. Its width is in array already.
    if (X + w >= limit) break;
    auto label = make<Label>(Rect(static_cast<double>(X), kTagY, w + kTagPadding, kTagHeight));
    label->setText(tag);
    label->textAlignment = TextAlignment::Center;
    label->font = VTFont::systemFontOfSize(10);
    label->textColor = kGreen;
    label->borderWidth = 1;
    label->borderColor = kGreen;
    label->cornerRadius = 3;
    label->clipsToBounds = true;
    contentView()->addSubview(label);
    tagLabels_.push_back(label);
  }
}

void VTCompamyRecommendTableViewCell::dianzhanMyLoveTeacher() {
  // With the delegate gone the tap does nothing.
  if (auto* d = delegate.get()) d->dianzhan(teacherID, operID, theRow);
}

}  // namespace app::liveview
