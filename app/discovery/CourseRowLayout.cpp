/*
 * Lays out one course row by building fresh views and adding them to the caller's content view.
 * Positions chain from one view to the next: the picture's frame fixes the text column, the name
 * fixes the teacher's line, and the teacher's bottom edge fixes the line shared by store and
 * price. Widths come from the screen, not from the content view. Nothing is removed first, so
 * building twice into the same content view stacks a second set of views on the first.
 */
#include "app/discovery/CourseRowLayout.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/VTFont.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/TextMeasurer.h"

namespace app {

using kit::ui::Color;
using kit::ui::ImageView;
using kit::ui::Label;
using kit::ui::Rect;

namespace {
// Unscaled design lengths. On a 375 pt screen the picture spans x 12 to 156 and y 6 to 114, the
// text column starts at x 172, the name takes y 26 to 51, the teacher y 55 to 75 and the last line
// y 75 to 95.
constexpr double kPictureX = 12, kPictureY = 6, kPictureW = 144, kPictureH = 108;
constexpr double kTextGap = 16, kNameTop = 20, kTextWidth = 180, kNameH = 25, kLineH = 20, kNameToTeacher = 4;
constexpr double kPriceRightInset = 24;
constexpr double kNameFont = 16, kSmallTextFont = 12, kPriceFont = 14, kPriceUnitFont = 10;
const Color kRowAccent = Color::hex(0x1EB482);
const Color kRowText = Color::hex(0x333333);
const Color kRowSecondary = Color::hex(0x999999);
const Color kRowLine = Color::hex(0xF5F5F5);
}  // namespace

// Font sizes are used as given, so a caller whose layout scales must scale them first. The text
// always holds the currency sign and the unit, even for an empty price, so length - 1 cannot wrap
// below zero.
std::shared_ptr<Label> makeCoursePriceLabel(const std::string& single_price, double fontSize, double smallFontSize) {
  auto label = kit::ui::make<Label>();
  const std::string text = "￥" + single_price + "/时";
  kit::ui::AttributedString attributed(text);
  const size_t length = attributed.length();
  attributed.addFont({0, length}, VTFont::systemFontOfSize(fontSize));
  // Set after the full-range font, so that it replaces that font on the last character.
  attributed.addFont({length - 1, 1}, VTFont::systemFontOfSize(smallFontSize));
  label->font = VTFont::systemFontOfSize(fontSize);
  label->setAttributedText(attributed);
  label->textColor = kRowAccent;
  label->textAlignment = kit::ui::TextAlignment::Right;
  return label;
}

void buildCourseRow(kit::ui::View& contentView, const CourseRowTexts& texts, const CourseRowLook& look) {
  const double W = screenWidth();
  if (look.topLine) {
    auto line = kit::ui::make<kit::ui::View>(Rect(0, 0, W, 1));
    line->backgroundColor = kRowLine;
    contentView.addSubview(line);
  }

  auto picture = kit::ui::make<ImageView>(Rect(scaled(kPictureX), scaled(kPictureY), scaled(kPictureW), scaled(kPictureH)));
  if (look.aspectFillPicture) {
    // Filling keeps the picture's proportions and can overflow the frame, hence the clipping: a
    // square picture in the 144 x 108 frame is drawn 144 x 144.
    picture->contentMode = kit::ui::ContentMode::ScaleAspectFill;
    picture->clipsToBounds = true;
  }
  picture->setImageWithURL(texts.pic, kit::ui::Image::imageNamed("placeHolder4v3"), kit::ui::ImageLoadOptions::RetryFailed);
  contentView.addSubview(picture);

  const Rect pf = picture->frame();
  const double textX = pf.maxX() + scaled(kTextGap);
  auto name = kit::ui::make<Label>(Rect(textX, pf.y() + scaled(kNameTop), scaled(kTextWidth), scaled(kNameH)));
  name->textColor = kRowText;
  name->font = VTFont::systemFontOfSize(scaled(kNameFont));
  name->setText(texts.name);
  contentView.addSubview(name);

  auto teacher = kit::ui::make<Label>(
      Rect(textX, name->frame().maxY() + scaled(kNameToTeacher), scaled(kTextWidth), scaled(kLineH)));
  teacher->textColor = kRowSecondary;
  teacher->font = VTFont::systemFontOfSize(scaled(kSmallTextFont));
  teacher->setText(texts.real_name);
  contentView.addSubview(teacher);

  // The price is as wide as its text and ends a fixed inset from the right edge;
  // the store name takes what is left of the text column.
  auto price = makeCoursePriceLabel(texts.single_price, scaled(kPriceFont), scaled(kPriceUnitFont));
  // The whole string is measured at the larger font, including the last character that is drawn
  // smaller, so the frame has a little room to spare, which right alignment leaves on the left.
  const double priceWidth =
      kit::ui::TextMeasurer::current().widthOfText(price->text(), VTFont::systemFontOfSize(scaled(kPriceFont)));
  price->setFrame(Rect(W - scaled(kPriceRightInset) - priceWidth, teacher->frame().maxY(), priceWidth, scaled(kLineH)));
  contentView.addSubview(price);

  auto school = kit::ui::make<Label>(
      Rect(textX, teacher->frame().maxY(), scaled(kTextWidth) - priceWidth, scaled(kLineH)));
  school->textColor = kRowSecondary;
  school->font = VTFont::systemFontOfSize(scaled(kSmallTextFont));
  school->setText(texts.school_name);
  contentView.addSubview(school);
}

}  // namespace app
