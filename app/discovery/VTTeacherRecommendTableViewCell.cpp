/*
 * Draws one teacher row from plain texts: avatar at the left, then name, sex icon and first tag in
 * one line, with the organisation and course lines below. Views are placed from the frames of
 * those made earlier, so the order of the steps matters. Nothing is removed here, so the caller
 * must clear the content view before configuring a reused cell.
 */
#include "app/discovery/VTTeacherRecommendTableViewCell.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/PlainLabel.h"
#include "app/foundation/VTFont.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextMeasurer.h"

namespace app {

using kit::ui::Color;
using kit::ui::Label;
using kit::ui::Rect;

namespace {
double vtWidth(const std::string& text, double fontSize) {
  return kit::ui::TextMeasurer::current().widthOfText(text, VTFont::systemFontOfSize(fontSize));
}
}  // namespace

void VTTeacherRecommendTableViewCell::configure(const TeacherRowTexts& teacher) {
  auto& content = *contentView();
  const double W = screenWidth();
  const Color grey = Color::hex(0x999999);
  auto line = kit::ui::make<kit::ui::View>(Rect(0, 0, W, 1));
  line->backgroundColor = Color::hex(0xF5F5F5);
  content.addSubview(line);

  auto avatar = kit::ui::make<kit::ui::ImageView>(Rect(scaled(12), scaled(6), scaled(108), scaled(108)));
  avatar->contentMode = kit::ui::ContentMode::ScaleAspectFill;
  avatar->clipsToBounds = true;
  avatar->setImageWithURL(teacher.avatar, kit::ui::Image::imageNamed("placeHolder4v3"),
                          kit::ui::ImageLoadOptions::RetryFailed);
  content.addSubview(avatar);

  // Left edge of all the texts: 12 + 108 + 16 = 136 before scaling.
  const double x = avatar->frame().maxX() + scaled(16);
  auto name = plainLabel(Rect(x, 1 + scaled(26), vtWidth(teacher.name, scaled(16)), scaled(20)), teacher.name,
                         scaled(16), Color::hex(0x333333));
  content.addSubview(name);
  // The running right edge of the name line. It moves on only if a sex icon is added, so the tag
  // closes up to the name otherwise.
  double right = name->frame().maxX();

  if (!teacher.sex.empty() && teacher.sex != "0") {
    const double side = scaled(15);
    auto sex = kit::ui::make<kit::ui::ImageView>(Rect(right + scaled(12), name->frame().midY() - side / 2, side, side));
    if (teacher.sex == "1") sex->image = kit::ui::Image::imageNamed("teacher_male");
    if (teacher.sex == "2") sex->image = kit::ui::Image::imageNamed("teacher_female");
    content.addSubview(sex);
    right = sex->frame().maxX();
  }

  if (!Common::isEmptyOrNull(std::optional<std::string>(teacher.tags))) {
    // Only the first tag is shown: "a,b" gives "a". Without a comma, find returns npos and substr
    // keeps the whole text.
    const std::string first = teacher.tags.substr(0, teacher.tags.find(','));
    const double h = scaled(16);
    // The width is measured at size 12 while the text is drawn at 10, which with the extra 4
    // leaves room at the sides.
    auto tag =
        plainLabel(Rect(right + scaled(12), name->frame().midY() - h / 2, vtWidth(first, scaled(12)) + scaled(4), h),
                   first, scaled(10), Color::whiteColor());
    tag->textAlignment = kit::ui::TextAlignment::Center;
    tag->backgroundColor = Color::hex(0x1EB482);
    // Half the tag's height of 16, so its ends are round.
    tag->cornerRadius = scaled(8);
    tag->clipsToBounds = true;
    content.addSubview(tag);
  }

  // A teacher without an organisation is labelled as a personal one.
  const std::string org = teacher.org_name.empty() ? "个人老师" : "所属机构：" + teacher.org_name;
  auto orgLabel = plainLabel(Rect(x, name->frame().maxY() + scaled(6), scaled(180), scaled(25)), org, scaled(12), grey);
  content.addSubview(orgLabel);
  content.addSubview(plainLabel(Rect(x, orgLabel->frame().maxY(), scaled(180), scaled(25)),
                                "课程：" + teacher.course_info, scaled(12), grey));
}

}  // namespace app
