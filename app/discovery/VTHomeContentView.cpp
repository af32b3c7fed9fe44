/*
 * Draws a store page in two layers: a 16:9 picture header and, over it, a see-through table that
 * starts at the header's middle and is inset by the other half, so the picture shows until the
 * rows scroll up over it. setSchoolDetail hands the record to the header and reloads the table,
 * whose data source calls fill recycled cells. Scrolling runs through scrollViewDidScroll, which
 * drives the header's cover, line and address bar. Taps go the other way, from header, cell or
 * card to the page's private delegate methods and on to its own delegate. The interface builders
 * have to be registered before a header, classroom cell, course cell or teacher card is loaded.
 */
#include "app/discovery/VTHomeContentView.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>

#include "app/discovery/DiscoveryScale.h"
#include "app/discovery/VTHomeNavView.h"
#include "app/foundation/VTFont.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/Touch.h"

namespace app {

using namespace kit::ui;

namespace {

const Color kGreen = Color::hex(0x1EB482);
const Color kGap = Color::hex(0xF5F5F5);
const Color kText = Color::hex(0x333333);
const Color kSecondText = Color::hex(0x999999);
const std::string kPlaceholder = "placeHolder";

// The pattern must hold exactly one conversion for a double. Since the parameter is a double, an
// integer such as 0 is converted before it reaches snprintf. Results longer than 63 characters are
// cut.
std::string format(const char* pattern, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, value);
  return buffer;
}

// strtod reads the leading number and ignores the rest, so "60abc" gives 60, while empty or
// non-numeric text gives 0 and shows up as a price of 0.
double number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace

// Each loader calls this first, so the flag is what keeps the builders from being registered again
// with every new cell or card.
void registerHomeContentInterface() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  InterfaceFile::registerBuilder(kHomeContentInterface, [] {
    // The order is a contract: the loaders pick by index and cast, so moving an entry turns their
    // result into null. The cells are made without arguments and so carry their kIdentifier as
    // reuse identifier, which the table needs to find them again.
    return std::vector<std::shared_ptr<Responder>>{
        std::make_shared<VTHomeContentHeader>(Rect(0, 0, screenWidth(), screenWidth() * 9 / 16)),
        std::make_shared<VTHomeContentViewClassCell>(),
        std::make_shared<VTHomeContentViewCourseCell>(),
        std::make_shared<VTHomeNavView>(Rect(0, 0, screenWidth(), 44)),
    };
  });
  // The 110 by 160 frame is only a start: the teacher row's layoutSubviews gives each card its
  // real size.
  InterfaceFile::registerBuilder("VTTeacherView", [] {
    return std::vector<std::shared_ptr<Responder>>{std::make_shared<VTTeacherView>(Rect(0, 0, 110, 160))};
  });
}

std::string distanceText(const VTSchoolDetail& store) {
  if (!store.distance) return format("%.0fm", 0);
  // The comparison is strict, so exactly 1000 still reads "1000m", while 2000 reads "2.0km".
  const double km = *store.distance / 1000;
  return km > 1 ? format("%.1fkm", km) : format("%.0fm", *store.distance);
}

// ---- Header

VTHomeContentHeader::VTHomeContentHeader(const Rect& frame) : View(frame) {
  // The order of the addSubview calls is the stacking order. The cover goes in after the picture
  // and its shade but before the buttons and texts, so raising its alpha darkens the picture and
  // leaves the texts bright.
  imageView = make<ImageView>();
  addSubview(imageView);
  // A shade under the white texts, so that they read on a light picture too.
  shade = make<ImageView>(Image::imageNamed(kShadeImage));
  shade->contentMode = ContentMode::ScaleToFill;
  shade->userInteractionEnabled = false;
  addSubview(shade);
  cover = make<View>();
  cover->backgroundColor = Color::blackColor();
  cover->alpha = 0;
  // The cover spans the whole header, so it must not take touches, or they would not reach the
  // header's own touchesBegan.
  cover->userInteractionEnabled = false;
  addSubview(cover);
  distanceButton = make<Button>();
  distanceButton->backgroundColor = Color::rgb(0, 0, 0, 0.5);
  distanceButton->titleLabel()->font = VTFont::systemFontOfSize(12);
  distanceButton->setTitleColor(Color::whiteColor());
  distanceButton->addTarget(this, &VTHomeContentHeader::distanceButtonClick, ControlEvent::TouchUpInside);
  addSubview(distanceButton);
  picCollection = make<Button>();
  picCollection->setImage(Image::imageNamed("home_pictures"));
  picCollection->addTarget(this, &VTHomeContentHeader::picCollectionClick, ControlEvent::TouchUpInside);
  addSubview(picCollection);
  bottomAddressButton = make<Button>();
  bottomAddressButton->titleLabel()->font = VTFont::systemFontOfSize(13);
  bottomAddressButton->setTitleColor(Color::whiteColor());
  // A button used as a plain text: with interaction off, a touch on the address counts as a touch
  // on the header.
  bottomAddressButton->userInteractionEnabled = false;
  addSubview(bottomAddressButton);
  storeFeatures = make<Label>();
  storeFeatures->font = VTFont::systemFontOfSize(12);
  storeFeatures->textColor = Color::whiteColor();
  addSubview(storeFeatures);
  seperatorLine = make<View>();
  seperatorLine->backgroundColor = kGap;
  seperatorLine->hidden = true;
  addSubview(seperatorLine);
  topAddressCategoryView = make<View>();
  topAddressCategoryView->backgroundColor = Color::whiteColor();
  topAddressCategoryView->hidden = true;
  topAddressButton = make<Button>();
  topAddressButton->titleLabel()->font = VTFont::systemFontOfSize(13);
  topAddressButton->setTitleColor(kText);
  topAddressButton->userInteractionEnabled = false;
  topAddressCategoryView->addSubview(topAddressButton);
  topStoreFeatures = make<Label>();
  topStoreFeatures->font = VTFont::systemFontOfSize(12);
  topStoreFeatures->textColor = kSecondText;
  topAddressCategoryView->addSubview(topStoreFeatures);
  // Added last so that the white bar lies over the picture and everything drawn on it.
  addSubview(topAddressCategoryView);
}

// Loading from the interface file, rather than calling the constructor, is what brings in the
// clipping and rounding that awakeFromNib adds.
std::shared_ptr<VTHomeContentHeader> VTHomeContentHeader::homeContentHeader() {
  registerHomeContentInterface();
  return std::dynamic_pointer_cast<VTHomeContentHeader>(InterfaceFile::loadNibNamed(kHomeContentInterface).at(0));
}

void VTHomeContentHeader::awakeFromNib() {
  // ScaleAspectFill lets a picture of another shape run past the view's edges, so it has to be
  // clipped.
  imageView->clipsToBounds = true;
  imageView->contentMode = ContentMode::ScaleAspectFill;
  // Half of the button's height of 23, which makes both ends half circles.
  distanceButton->cornerRadius = 11.5;
  distanceButton->clipsToBounds = true;
}

void VTHomeContentHeader::layoutSubviews() {
  const Rect b = bounds();
  imageView->setFrame(b);
  cover->setFrame(b);
  // The buttons sit in the upper half: the lower half lies under the table's
  // transparent inset, whose store button takes the touches there.
  const double lower = b.height() / 2;
  // Darkest (70 % down its height) behind the middle of the distance and
  // address texts, fading out above and below.
  shade->setFrame(Rect(0, lower - 24 - kShadeHeight * 0.7, b.width(), kShadeHeight));
  distanceButton->setFrame(Rect(12, lower - 35, 80, 23));
  picCollection->setFrame(Rect(b.width() - 56, lower - 44, 44, 44));
  bottomAddressButton->setFrame(Rect(100, lower - 35, b.width() - 170, 23));
  storeFeatures->setFrame(Rect(12, lower - 60, b.width() - 24, 20));
  // The bar's place depends on the bounds as well as on the scroll position, so a new size has to
  // place it again. The bar's own children below use coordinates inside the bar.
  placeTopAddress();
  topAddressButton->setFrame(Rect(12, 4, b.width() - 24, 22));
  topStoreFeatures->setFrame(Rect(12, 26, b.width() - 24, 20));
  // Only the width and the height of 1 are set here. The y belongs to setSeperatorLineY, so a
  // layout pass in the middle of a scroll leaves the line where it was.
  Rect line = seperatorLine->frame();
  seperatorLine->setFrame(Rect(0, line.y(), b.width(), 1));
}

void VTHomeContentHeader::setSchoolDetail(std::shared_ptr<VTSchoolDetail> store) {
  schoolDetail_ = std::move(store);
  // A null store is remembered, but the picture and texts already shown stay as they are.
  if (!schoolDetail_) return;
  imageView->setImageWithURL(schoolDetail_->pic_big, Image::imageNamed(kPlaceholder));
  // The address and the features are written to both the picture and the bar, so setShowTopAddress
  // only has to switch between them.
  bottomAddressButton->setTitle(schoolDetail_->address);
  topAddressButton->setTitle(schoolDetail_->address);
  topStoreFeatures->setText(schoolDetail_->tags);
  storeFeatures->setText(schoolDetail_->tags);
  distanceButton->setTitle(distanceText(*schoolDetail_));
}

void VTHomeContentHeader::setShowTopAddress(bool show) {
  topAddressCategoryView->hidden = !show;
  // Alpha is used here and not hidden, because setHideBottomAddressButton controls hidden. The two
  // switches stay independent, and showing the texts again does not reveal an address that was
  // hidden on purpose.
  storeFeatures->alpha = show ? 0 : 1;
  bottomAddressButton->alpha = show ? 0 : 1;
}

void VTHomeContentHeader::setContentTop(double top) {
  // Kept so that layoutSubviews can place the bar again without waiting for the next scroll.
  contentTop_ = top;
  placeTopAddress();
}

// The frame is worked out from the bar's lower edge. In a header 180 high, a content top of 120
// puts the bar at 70 to 120; a content top of 60 is above the middle, so the lower edge stops at
// 90 and the bar sits at 40 to 90.
void VTHomeContentHeader::placeTopAddress() {
  const Rect b = bounds();
  const double contentTop = contentTop_ > 0 ? contentTop_ : b.height();
  topAddressCategoryView->setFrame(
      Rect(0, std::max(b.height() / 2, contentTop) - kTopAddressHeight, b.width(), kTopAddressHeight));
}

// The line rises from the header's middle with the scroll distance and stops 8 above it. With the
// middle at 90, y = 5 places it at 85 and y = 30 at 82. The getter returns y as it was passed in,
// not the limited value.
void VTHomeContentHeader::setSeperatorLineY(double y) {
  seperatorLineY_ = y;
  const double centre = bounds().midY();
  Rect line = seperatorLine->frame();
  seperatorLine->setFrame(Rect(line.x(), y > kSeperatorLineStop ? centre - kSeperatorLineStop : centre - y,
                               line.width(), line.height()));
}

void VTHomeContentHeader::distanceButtonClick() {
  // The delegate is weak: once it is gone, or if none was set, the tap is dropped.
  if (auto* d = delegate.get()) d->didClickDistanceInHomeContentHeader(this);
}

void VTHomeContentHeader::picCollectionClick() {
  if (auto* d = delegate.get()) d->didClickPicturesInHomeContentHeader(this);
}

// Fires when the finger goes down, not when it lifts. In the page this covers the upper half of
// the picture outside the buttons, while storeButton covers the lower half; both end in
// didClickHomeContentView.
void VTHomeContentHeader::touchesBegan(const Touch&) {
  if (auto* d = delegate.get()) d->didClickHomeContentHeader(this);
}

// ---- Classroom cell

VTHomeContentViewClassCell::VTHomeContentViewClassCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
  selectionStyle = TableViewCellSelectionStyle::None;
  classImageView = make<ImageView>();
  classImageView->contentMode = ContentMode::ScaleAspectFill;
  classContentNumber = make<Button>();
  classContentNumber->titleLabel()->font = VTFont::systemFontOfSize(11);
  classContentNumber->setTitleColor(Color::whiteColor());
  classContentNumber->userInteractionEnabled = false;
  classType = make<Label>();
  classType->font = VTFont::systemFontOfSize(15);
  classType->textColor = kText;
  weekdayNameLabel = make<Label>();
  weekendNameLabel = make<Label>();
  for (auto* l : {&weekdayNameLabel, &weekendNameLabel}) {
    (*l)->font = VTFont::systemFontOfSize(11);
    (*l)->textColor = kSecondText;
    (*l)->textAlignment = TextAlignment::Center;
  }
  weekdayNameLabel->setText("平日");
  weekendNameLabel->setText("周末");
  weekdayPrice = make<Label>();
  weekendPrice = make<Label>();
  weekdayUnit = make<Label>();
  weekendUnit = make<Label>();
  for (auto* l : {&weekdayPrice, &weekendPrice, &weekdayUnit, &weekendUnit}) {
    (*l)->font = VTFont::systemFontOfSize(13);
    (*l)->textColor = Color::hex(0xFF6600);
  }
  weekdayUnit->setText(kPriceUnit);
  weekendUnit->setText(kPriceUnit);
  orderButton = make<Button>();
  orderButton->titleLabel()->font = VTFont::systemFontOfSize(14);
  orderButton->setTitleColor(Color::whiteColor());
  orderButton->addTarget(this, &VTHomeContentViewClassCell::order, ControlEvent::TouchUpInside);
  for (const std::shared_ptr<View>& v :
       std::initializer_list<std::shared_ptr<View>>{classImageView, classContentNumber, classType, weekdayNameLabel,
                                                    weekdayPrice, weekdayUnit, weekendNameLabel, weekendPrice,
                                                    weekendUnit, orderButton})
    contentView()->addSubview(v);
  // The order button has no title or background until this call, so a new cell needs it even
  // though disableOrder_ is already false.
  setDisableOrder(false);
}

// A recycled cell still holds the content, delegate and index path of its last row, so the caller
// has to set all of them again. A new cell is loaded only when the table has none to give back.
std::shared_ptr<VTHomeContentViewClassCell> VTHomeContentViewClassCell::cellWithTableView(TableView* table) {
  if (auto cell = std::dynamic_pointer_cast<VTHomeContentViewClassCell>(
          table->dequeueReusableCellWithIdentifier(kIdentifier)))
    return cell;
  registerHomeContentInterface();
  return std::dynamic_pointer_cast<VTHomeContentViewClassCell>(
      InterfaceFile::loadNibNamed(kHomeContentInterface).at(1));
}

void VTHomeContentViewClassCell::awakeFromNib() {
  classContentNumber->cornerRadius = 1;
  classContentNumber->clipsToBounds = true;
  classContentNumber->backgroundColor = Color::rgb(0, 0, 0, 0.6);
  orderButton->cornerRadius = 2;
  orderButton->clipsToBounds = true;
  for (auto* l : {&weekdayNameLabel, &weekendNameLabel}) {
    (*l)->cornerRadius = 3;
    (*l)->clipsToBounds = true;
    (*l)->borderWidth = 0.8;
    (*l)->borderColor = Color::hex(0xC8C8C8);
  }
  classImageView->clipsToBounds = true;
}

void VTHomeContentViewClassCell::layoutSubviews() {
  // The base class goes first, as the content view's bounds are read right after it.
  TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().width();
  const double s = scaled(1);
  classImageView->setFrame(Rect(12 * s, 12 * s, 128 * s, 96 * s));
  // The dark caption band covers the bottom 20 of the picture, which ends at 12 + 96 = 108.
  classContentNumber->setFrame(Rect(12 * s, 88 * s, 128 * s, 20 * s));
  // Left margin 12, picture 128 and a gap of 12.
  const double x = 152 * s;
  classType->setFrame(Rect(x, 12 * s, w - x - 12 * s, 22 * s));
  weekdayNameLabel->setFrame(Rect(x, 44 * s, 32 * s, 18 * s));
  weekendNameLabel->setFrame(Rect(x, 68 * s, 32 * s, 18 * s));
  // Has to be placed before the prices, whose right limit is read from its frame. The weekend row
  // reaches down to 86, past the button's top at 82, so a long price would otherwise run under the
  // button.
  orderButton->setFrame(Rect(w - 112 * s, 82 * s, 100 * s, 28 * s));
  // Each price as wide as its text, its unit right after it, up to the order button.
  const double priceX = x + 36 * s, right = orderButton->frame().minX() - 4 * s;
  // With a content width of 375 and a scale of 1, prices start at 188 and must end by 259, which
  // leaves 71. A price 40 wide puts its unit at 228 with 31 left; a price that needs all 71 leaves
  // the unit no width.
  for (auto [price, unit, y] : {std::tuple{weekdayPrice.get(), weekdayUnit.get(), 44 * s},
                                std::tuple{weekendPrice.get(), weekendUnit.get(), 68 * s}}) {
    const double priceWidth = std::min(price->sizeThatFits(Size(right - priceX, 18 * s)).width, right - priceX);
    price->setFrame(Rect(priceX, y, priceWidth, 18 * s));
    unit->setFrame(Rect(priceX + priceWidth, y, std::max(0.0, right - priceX - priceWidth), 18 * s));
  }
}

void VTHomeContentViewClassCell::setClassDetail(const VTClassDetail& detail) {
  classDetail_ = detail;
  classImageView->setImageWithURL(detail.pic_small, Image::imageNamed(kPlaceholder));
  classContentNumber->setTitle(detail.desc_app);
  classType->setText(detail.desc);
  // Room prices are rounded to whole numbers, so "59.9" reads " ¥60/". The trailing slash leads
  // into the separate unit label.
  weekdayPrice->setText(format(" ¥%.0f/", static_cast<float>(number(detail.price_weekday))));
  weekendPrice->setText(format(" ¥%.0f/", static_cast<float>(number(detail.price_weekend))));
  setNeedsLayout();  // the units follow the prices' widths
}

// Only the look and the flag change. The button itself stays enabled, so order() has to test the
// flag to ignore the tap.
void VTHomeContentViewClassCell::setDisableOrder(bool disable) {
  disableOrder_ = disable;
  orderButton->setTitle(disable ? "即将开放预订" : "预 订");
  orderButton->backgroundColor = disable ? Color::hex(0xCCCCCC) : kGreen;
}

void VTHomeContentViewClassCell::order() {
  if (disableOrder_) return;
  // The cell passes itself along, and the page reads indexPath from it to tell which room was
  // meant.
  if (auto* d = delegate.get()) d->didOrderClassInHomeContentViewClassCell(this);
}

// ---- Course cell

VTHomeContentViewCourseCell::VTHomeContentViewCourseCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
  selectionStyle = TableViewCellSelectionStyle::None;
  courseImageView = make<ImageView>();
  courseImageView->contentMode = ContentMode::ScaleAspectFill;
  contentView()->addSubview(courseImageView);
  courseName = make<Label>();
  courseName->font = VTFont::systemFontOfSize(15);
  courseName->textColor = kText;
  courseTeacherName = make<Label>();
  courseStoreName = make<Label>();
  for (auto* l : {&courseTeacherName, &courseStoreName}) {
    (*l)->font = VTFont::systemFontOfSize(12);
    (*l)->textColor = kSecondText;
  }
  coursePrice = make<Label>();
  priceUnit = make<Label>();
  for (auto* l : {&coursePrice, &priceUnit}) {
    (*l)->font = VTFont::systemFontOfSize(14);
    (*l)->textColor = Color::hex(0xFF6600);
  }
  priceUnit->setText(kPriceUnit);
  for (auto* l : {&courseName, &courseTeacherName, &courseStoreName, &coursePrice, &priceUnit})
    contentView()->addSubview(*l);
}

// Works like the classroom cell's loader, but takes the object at index 2 of the same interface
// file.
std::shared_ptr<VTHomeContentViewCourseCell> VTHomeContentViewCourseCell::cellWithTableView(TableView* table) {
  if (auto cell = std::dynamic_pointer_cast<VTHomeContentViewCourseCell>(
          table->dequeueReusableCellWithIdentifier(kIdentifier)))
    return cell;
  registerHomeContentInterface();
  return std::dynamic_pointer_cast<VTHomeContentViewCourseCell>(
      InterfaceFile::loadNibNamed(kHomeContentInterface).at(2));
}

void VTHomeContentViewCourseCell::awakeFromNib() { courseImageView->clipsToBounds = true; }

void VTHomeContentViewCourseCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double w = contentView()->bounds().width();
  const double s = scaled(1);
  courseImageView->setFrame(Rect(12 * s, 12 * s, 128 * s, 96 * s));
  const double x = 152 * s;
  courseName->setFrame(Rect(x, 12 * s, w - x - 12 * s, 22 * s));
  courseTeacherName->setFrame(Rect(x, 40 * s, w - x - 12 * s, 18 * s));
  courseStoreName->setFrame(Rect(x, 62 * s, w - x - 12 * s, 18 * s));
  // Price and unit share the line up to the right margin: 375 - 152 - 12 = 211 at a scale of 1. As
  // the price is capped at that room, the unit's width cannot fall below zero.
  const double room = w - x - 12 * s;
  const double priceWidth = std::min(coursePrice->sizeThatFits(Size(room, 20 * s)).width, room);
  coursePrice->setFrame(Rect(x, 86 * s, priceWidth, 20 * s));
  priceUnit->setFrame(Rect(x + priceWidth, 86 * s, room - priceWidth, 20 * s));
}

void VTHomeContentViewCourseCell::setCourseDetail(const VTCourseDetail& detail) {
  courseDetail_ = detail;
  courseImageView->setImageWithURL(detail.pic, Image::imageNamed(kPlaceholder));
  courseName->setText(detail.name);
  courseTeacherName->setText(detail.real_name);
  courseStoreName->setText(detail.school_name);
  // Course prices keep two decimals, unlike the room prices: "120" reads "¥120.00/".
  coursePrice->setText(format("¥%.2f/", static_cast<float>(number(detail.single_price))));
  setNeedsLayout();  // the unit follows the price's width
}

void VTHomeContentViewCourseCell::orderCourse() {
  if (auto* d = delegate.get()) d->didOrderClassInHomeContentViewCourseCell(this);
}

// ---- Teacher card

VTTeacherView::VTTeacherView(const Rect& frame) : View(frame) {
  teacherHeader = make<ImageView>();
  addSubview(teacherHeader);
  teacherName = make<Button>();
  teacherName->titleLabel()->font = VTFont::systemFontOfSize(13);
  teacherName->setTitleColor(Color::whiteColor());
  // With interaction off, a tap on the name falls to the card, whose tap recognizer the teacher
  // row adds.
  teacherName->userInteractionEnabled = false;
  // Added after the picture, so that the name's dark band is drawn over it.
  addSubview(teacherName);
  teacherCourse = make<Label>();
  teacherAgency = make<Label>();
  for (auto* l : {&teacherCourse, &teacherAgency}) {
    (*l)->font = VTFont::systemFontOfSize(11);
    (*l)->textColor = kSecondText;
    addSubview(*l);
  }
}

std::shared_ptr<VTTeacherView> VTTeacherView::teacherView() {
  // The teacher row is built without an interface file, so this may be the first call that
  // registers the card's builder.
  registerHomeContentInterface();
  return InterfaceFile::loadLast<VTTeacherView>("VTTeacherView");
}

void VTTeacherView::awakeFromNib() {
  teacherName->backgroundColor = Color::rgb(0, 0, 0, 0.5);
  teacherHeader->contentMode = ContentMode::ScaleAspectFill;
  teacherHeader->clipsToBounds = true;
}

// The picture is a square as wide as the card, with the name on its bottom 24. The two texts below
// end at side + 46, within the 50 that the row adds to the card's height for them.
void VTTeacherView::layoutSubviews() {
  const Rect b = bounds();
  const double side = b.width();
  teacherHeader->setFrame(Rect(0, 0, side, side));
  teacherName->setFrame(Rect(0, side - 24, side, 24));
  teacherCourse->setFrame(Rect(0, side + 4, side, 20));
  teacherAgency->setFrame(Rect(0, side + 26, side, 20));
}

void VTTeacherView::setTeacherRecommendModel(const VTTeacherDetail& teacher) {
  teacherRecommendModel_ = teacher;
  teacherHeader->setImageWithURL(teacher.avatar, Image::imageNamed("placeHolder_1v1"));
  teacherName->setTitle(teacher.name);
  teacherCourse->setText("课程：" + teacher.course_info);
  // A teacher without an organisation is labelled as an individual teacher instead of getting an
  // empty organisation line.
  teacherAgency->setText(teacher.org_name.empty() ? "个人老师" : "所属机构：" + teacher.org_name);
}

// ---- Teacher row

VTRecommendTeacherTableViewCell::VTRecommendTeacherTableViewCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Subtitle, reuseIdentifier) {
  // The same width rule stands in rowHeightForTeachers, which is static and cannot read this
  // field. Change both together, or the row height will no longer match the cards.
  column = screenWidth() >= kDesignWidth ? 3 : 2;
  backgroundColor = Color::whiteColor();
  selectionStyle = TableViewCellSelectionStyle::None;
}

std::shared_ptr<VTRecommendTeacherTableViewCell> VTRecommendTeacherTableViewCell::cellWithTableView(
    TableView* table) {
  if (auto cell = std::dynamic_pointer_cast<VTRecommendTeacherTableViewCell>(
          table->dequeueReusableCellWithIdentifier(kIdentifier)))
    return cell;
  return std::make_shared<VTRecommendTeacherTableViewCell>(kIdentifier);
}

// The height follows from the card width, as the pictures are square. Two teachers on a screen 375
// wide give (375 - 36) / 2 = 169.5, plus 52 = 221.5. The card's last text ends at 5 + 169.5 + 46 =
// 220.5, just inside.
double VTRecommendTeacherTableViewCell::rowHeightForTeachers(size_t count) {
  // Returning early also keeps n from being zero in the division below.
  if (count == 0) return 0;
  const double w = screenWidth();
  const long n = std::min<long>(w >= kDesignWidth ? 3 : 2, static_cast<long>(count));
  // A lone card has the fixed width of 200 instead of filling the screen, so its row height is
  // fixed too.
  if (n == 1) return kSingleRowHeight;
  return (w - (kMargin * n + kMargin)) / n + kRowExtraHeight;
}

// Teachers beyond the number of columns get no card. setTeachers and layoutSubviews both count
// with this, so the cards made and the widths worked out agree.
long VTRecommendTeacherTableViewCell::shownCount() const {
  return std::min<long>(column, static_cast<long>(teachers_.size()));
}

void VTRecommendTeacherTableViewCell::setTeachers(const std::vector<VTTeacherDetail>& teachers) {
  teachers_ = teachers;
  // Recycled rows still hold the cards of their last use; without this the new cards would pile up
  // on them.
  contentView()->removeAllSubviews();
  for (long i = 0; i < shownCount(); ++i) {
    auto card = VTTeacherView::teacherView();
    // Each card gets a recognizer of its own, because clickTeacher finds the card through the
    // recognizer's view.
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget(this, &VTRecommendTeacherTableViewCell::clickTeacher);
    card->addGestureRecognizer(tap);
    // The tag is the teacher's position in the list and the only link from a tapped card back to
    // its record.
    card->tag = static_cast<int>(i);
    card->setTeacherRecommendModel(teachers_[i]);
    contentView()->addSubview(card);
  }
  setNeedsLayout();
}

void VTRecommendTeacherTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  const double w = screenWidth();
  const long n = shownCount();
  // Without teachers there is nothing to place, and the width below would divide by zero.
  if (n == 0) return;
  // Uses the screen's width, as rowHeightForTeachers does, so that width and height fit together.
  // At 375, two cards of 169.5 start at 12 and 193.5 and leave 12 at the right; a lone card gets a
  // margin of 87.5 and sits centred.
  const double width = n == 1 ? kSingleItemWidth : (w - kMargin * (n + 1)) / n;
  const double margin = n == 1 ? (w - kSingleItemWidth) / 2 : kMargin;
  // setTeachers empties the content view before it adds the cards, so a card's position among the
  // subviews is its column.
  const auto& cards = contentView()->subviews();
  for (size_t i = 0; i < cards.size(); ++i)
    cards[i]->setFrame(Rect(width * i + margin * (i + 1), 5, width, width + kCardExtraHeight));
}

void VTRecommendTeacherTableViewCell::clickTeacher(GestureRecognizer* recognizer) {
  if (!recognizer || !recognizer->view()) return;
  if (auto* d = delegate.get()) d->didSelectRowAtIndex(this, recognizer->view()->tag);
}

// ---- The page

VTHomeContentView::VTHomeContentView(const Rect& frame) : View(frame) {
  header = VTHomeContentHeader::homeContentHeader();
  header->delegate = static_cast<VTHomeContentHeaderDelegate*>(this);  // we own the header
  addSubview(header);
  tableView = make<TableView>(Rect(), TableViewStyle::Grouped);
  tableView->showsVerticalScrollIndicator = false;
  tableView->separatorStyle = TableViewCellSeparatorStyle::None;
  // The table lies over the lower half of the header, so it has to be clear for the picture to
  // show through its inset.
  tableView->backgroundColor = Color::clear();
  // The table lives in this view, so plain pointers back to us outlive it.
  tableView->dataSource = static_cast<TableViewDataSource*>(this);
  tableView->delegate = static_cast<TableViewDelegate*>(this);
  addSubview(tableView);
  storeButton = make<Button>();
  storeButton->backgroundColor = Color::clear();
  storeButton->addTarget(this, &VTHomeContentView::storeButtonClick, ControlEvent::TouchUpInside);
  // Index 0 puts the button behind the rows. As a child of the table it also moves with the
  // content, so it stays on the visible part of the picture.
  tableView->insertSubview(storeButton, 0);
}

double VTHomeContentView::headerHeight() const { return bounds().width() * 9 / 16; }

// At a width of 320 the header is 180 high, the table starts at 90 and its inset is another 90. At
// rest the offset is -90 and the first section begins right at the header's foot.
void VTHomeContentView::layoutSubviews() {
  const Rect b = bounds();
  const double h = headerHeight();
  header->setFrame(Rect(0, 0, b.width(), h));
  tableView->setFrame(Rect(0, h / 2, b.width(), b.height() - h / 2));
  // The offset is set only when the inset changes. Doing it on every layout pass would throw the
  // user back to the top.
  if (tableView->contentInset().top != h / 2) {
    tableView->setContentInset(EdgeInsets{h / 2, 0, 0, 0});
    tableView->setContentOffset({0, -h / 2});
  }
  // In the table's content coordinates the inset lies above zero, so this negative y fills exactly
  // that strip.
  storeButton->setFrame(Rect(0, -h / 2, b.width(), h / 2));
}

// Assigning course_recommend or teacher_recommend reloads nothing, so fill them before this call.
// A null store is allowed and leaves the classroom section without rows.
void VTHomeContentView::setSchoolDetail(std::shared_ptr<VTSchoolDetail> store) {
  schoolDetail_ = std::move(store);
  header->setSchoolDetail(schoolDetail_);
  tableView->reloadData();
}

long VTHomeContentView::classRowCount() const {
  const long all = schoolDetail_ ? static_cast<long>(schoolDetail_->room_type.size()) : 0;
  // Five rooms give two rows while folded and five when expanded; a single room gives one row
  // either way.
  return expandClassList ? all : std::min(all, kFoldedClassCount);
}

void VTHomeContentView::expandClassListClick(Button* sender) {
  sender->setSelected(!sender->selected());
  // The page keeps the state, because the reload asks for the footer again and
  // viewForFooterInSection makes a new button each time.
  expandClassList = sender->selected();
  tableView->reloadData();
}

void VTHomeContentView::storeButtonClick() {
  if (auto* d = delegate.get()) d->didClickHomeContentView(this);
}

// A gap of 8 and a title of 30 add up to the 38 that heightForHeaderInSection returns, with the
// line in the last point. Change these together.
std::shared_ptr<View> VTHomeContentView::titledSectionHeader(const std::string& title) const {
  const double w = bounds().width();
  auto view = make<View>(Rect(0, 0, w, scaled(38)));
  view->backgroundColor = Color::whiteColor();
  auto gap = make<View>(Rect(0, 0, w, scaled(8)));
  gap->backgroundColor = kGap;
  view->addSubview(gap);
  auto label = make<Label>(Rect(12, scaled(8), w - 12, scaled(30)));
  label->setText(title);
  label->textColor = kText;
  label->font = VTFont::systemFontOfSize(scaled(14));
  view->addSubview(label);
  auto line = make<View>(Rect(0, scaled(38) - 1, w, 1));
  line->backgroundColor = kGap;
  view->addSubview(line);
  return view;
}

// Table data source

long VTHomeContentView::numberOfRowsInSection(TableView*, long section) {
  switch (section) {
    case 0: return classRowCount();
    case 1: return static_cast<long>(course_recommend.size());
    // The teacher section has its one row even when there are no teachers; the row then gets a
    // height of 0.
    default: return 1;
  }
}

std::shared_ptr<TableViewCell> VTHomeContentView::cellForRowAtIndexPath(TableView* table, const IndexPath& indexPath) {
  if (indexPath.section == 0) {
    auto cell = VTHomeContentViewClassCell::cellWithTableView(table);
    cell->delegate = static_cast<VTHomeContentViewClassCellDelegate*>(this);
    cell->indexPath = indexPath;
    // Depends on the store, so either all of its rooms can be ordered or none. It is set for each
    // row because a recycled cell keeps its old state. The store cannot be null here, as
    // classRowCount gives no rows without one.
    cell->setDisableOrder(schoolDetail_->school_type == "2");
    cell->setClassDetail(schoolDetail_->room_type[indexPath.row]);
    return cell;
  }
  if (indexPath.section == 1) {
    auto cell = VTHomeContentViewCourseCell::cellWithTableView(table);
    cell->indexPath = indexPath;
    cell->delegate = static_cast<VTHomeContentViewCourseCellDelegate*>(this);
    cell->setCourseDetail(course_recommend[indexPath.row]);
    return cell;
  }
  auto cell = VTRecommendTeacherTableViewCell::cellWithTableView(table);
  cell->delegate = static_cast<VTRecommendTeacherTableViewCellDelegate*>(this);
  cell->setTeachers(teacher_recommend);
  return cell;
}

// Table delegate

std::optional<double> VTHomeContentView::heightForRowAtIndexPath(TableView*, const IndexPath& indexPath) {
  if (indexPath.section == 2) return VTRecommendTeacherTableViewCell::rowHeightForTeachers(teacher_recommend.size());
  // Room and course rows share this height: the picture's 96 plus 12 above and 12 below.
  return scaled(120);
}

std::optional<double> VTHomeContentView::heightForHeaderInSection(TableView*, long section) {
  if (section == 0) return scaled(8);
  const bool empty = section == 1 ? course_recommend.empty() : teacher_recommend.empty();
  // 0.1 is too thin to see. viewForHeaderInSection tests the same lists and returns no view for an
  // empty one, so the two have to agree.
  return empty ? 0.1 : scaled(38);
}

std::optional<double> VTHomeContentView::heightForFooterInSection(TableView*, long section) {
  // The test looks at the number of rooms, not at expandClassList, so the button stays after
  // expanding and the list can be folded again. Two rooms get no button, three do.
  if (section == 0 && schoolDetail_ && schoolDetail_->room_type.size() > kFoldedClassCount) return scaled(30);
  return 0.1;
}

std::shared_ptr<View> VTHomeContentView::viewForHeaderInSection(TableView*, long section) {
  if (section == 0) {
    auto gap = make<View>(Rect(0, 0, bounds().width(), scaled(8)));
    gap->backgroundColor = kGap;
    return gap;
  }
  if (section == 1) return course_recommend.empty() ? nullptr : titledSectionHeader("推荐课程");
  return teacher_recommend.empty() ? nullptr : titledSectionHeader("推荐老师");
}

std::shared_ptr<View> VTHomeContentView::viewForFooterInSection(TableView*, long section) {
  if (section != 0) return nullptr;
  // The exact opposite of the test in heightForFooterInSection; if they drift apart, the button
  // ends up in a footer 0.1 high or a blank one gets 30.
  if (!schoolDetail_ || schoolDetail_->room_type.size() <= kFoldedClassCount) {
    auto blank = make<View>(Rect(0, 0, bounds().width(), 0.1));
    blank->backgroundColor = Color::whiteColor();
    return blank;
  }
  auto button = make<VTRightImageButton>(Rect(0, 0, bounds().width(), scaled(30)));
  button->setImage(Image::imageNamed("pull_down"));
  button->setTitle("更多课室");
  button->setImage(Image::imageNamed("pull_up"), ControlState::Selected);
  button->setTitle("收起", ControlState::Selected);
  button->setTitleColor(Color::hex(0x8C8C8C));
  button->setTitleColor(Color::hex(0x8C8C8C), ControlState::Selected);
  button->titleLabel()->font = VTFont::systemFontOfSize(scaled(14));
  button->backgroundColor = Color::whiteColor();
  // Carries the fold state over to the new button, which picks the matching title and arrow and
  // lets the next tap toggle from the right side.
  button->setSelected(expandClassList);
  button->addTarget(this, &VTHomeContentView::expandClassListClick, ControlEvent::TouchUpInside);
  return button;
}

void VTHomeContentView::didSelectRowAtIndexPath(TableView*, const IndexPath& indexPath) {
  // The teacher row as a whole is not selectable; its cards report their own taps through
  // didSelectRowAtIndex.
  if (indexPath.section > 1) return;
  if (auto* d = delegate.get()) d->didSelectRowAtIndexPath(this, indexPath);
}

void VTHomeContentView::scrollViewDidScroll(ScrollView* scrollView) {
  // Starts at -half at rest, is 0 when the content's top reaches the table's top edge, and is
  // positive once rows scroll out beyond it.
  const double y = scrollView->contentOffset().y;
  const double half = headerHeight() / 2;
  header->setShowSeperatorLine(y > 0);
  if (y > 0) header->setSeperatorLineY(y);
  // half + y is the distance scrolled from rest. With half = 90, the bar is still hidden at y =
  // -40, a distance of exactly 50, and shows from just beyond that.
  header->setShowTopAddress(half + y > kTopAddressThreshold);
  // Turns the offset into header coordinates, the table's top edge being at half. With half = 90,
  // rest gives 180, the header's foot, and y = -39 gives 129.
  header->setContentTop(half - y);
  double alpha = VTHomeContentHeader::kMaxCoverAlpha;
  // Pulling the page down below its rest position keeps the picture clear. From there the cover
  // darkens evenly: with half = 90, y = -45 gives 0.5 * 0.8 = 0.4, and from y = 0 on it stays at
  // 0.8.
  if (y < -half) alpha = 0;
  else if (y <= 0) alpha = (half + y) / half * VTHomeContentHeader::kMaxCoverAlpha;
  header->setCoverAlpha(alpha);
}

// Header delegate

void VTHomeContentView::didClickDistanceInHomeContentHeader(VTHomeContentHeader*) {
  if (auto* d = delegate.get()) d->didClickDistanceInHomeContentView(this);
}

void VTHomeContentView::didClickPicturesInHomeContentHeader(VTHomeContentHeader*) {
  if (auto* d = delegate.get()) d->didClickPicturesInHomeContentView(this);
}

void VTHomeContentView::didClickHomeContentHeader(VTHomeContentHeader*) {
  if (auto* d = delegate.get()) d->didClickHomeContentView(this);
}

// Cell delegates

void VTHomeContentView::didOrderClassInHomeContentViewClassCell(VTHomeContentViewClassCell* cell) {
  // Room and course orders reach the same delegate method, so the receiver tells them apart by the
  // section: 0 for a room, 1 for a course.
  if (auto* d = delegate.get()) d->didOrderItemRowAtIndexPath(this, cell->indexPath);
}

void VTHomeContentView::didOrderClassInHomeContentViewCourseCell(VTHomeContentViewCourseCell* cell) {
  if (auto* d = delegate.get()) d->didOrderItemRowAtIndexPath(this, cell->indexPath);
}

void VTHomeContentView::didSelectRowAtIndex(VTRecommendTeacherTableViewCell*, long index) {
  // The index is the card's tag and so counts into teacher_recommend as it was when the row was
  // filled.
  if (auto* d = delegate.get()) d->didSelectTeacherAtIndex(this, index);
}

}  // namespace app
