/*
 * Builds and fills the table rows for members and teachers. The two member cells create their
 * views on the first configuration and afterwards only refresh them, so a reused cell keeps one
 * set of views. The teacher-data and head cells create theirs in the constructor, and their
 * configuring methods then choose what is shown, hidden or masked. Identity, status and selection
 * flags arrive as text and are parsed before they are compared. Taps on the choose button leave
 * the cell through a callback.
 */
#include "app/organisation/MemberCells.h"

#include <cstdlib>

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTFont.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

namespace {

// Text that does not begin with a number gives 0, so an empty identity or status matches neither 2
// (badge shown) nor 1 (open eye).
long number(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// Half the width as radius gives a circle only when the frame is square: 40 by 40 gets a radius of
// 20. The clipping is what cuts the picture to that shape.
std::shared_ptr<ImageView> roundPicture(const Rect& frame) {
  auto v = make<ImageView>(frame);
  v->cornerRadius = frame.width() / 2;
  v->clipsToBounds = true;
  return v;
}

std::shared_ptr<ImageView> picture(const Rect& frame, const std::string& name) {
  auto v = make<ImageView>(frame);
  v->image = Image::imageNamed(name);
  return v;
}

void bottomLine(TableViewCell& cell, double height, const Color& color, double y) {
  cell.contentView()->addSubview(band(Rect(10, y, screenWidth() - 20, height), color));
}

}  // namespace

void VTMemberListTableViewCell::setCellWithWithImageUrl(const std::string& url, const std::string& name,
                                                        const std::string& identity, const std::string& status) {
  const double w = screenWidth();
  // The avatar stands for the whole set of views: once it exists, the others do too. Creating them
  // again on reuse would stack a second set over the first.
  if (!headImageView) {
    headImageView = roundPicture(Rect(12, 10, 40, 40));
    contentView()->addSubview(headImageView);
    nameLab = label(Rect(), "", 14, kDark);
    contentView()->addSubview(nameLab);
    statusImage = make<ImageView>(Rect(w - 50, 23, 14, 14));
    contentView()->addSubview(statusImage);
    arrowImage = picture(Rect(w - 20, 25, 5, 11), "icon_rightarrow_list");
    contentView()->addSubview(arrowImage);
    bottomLine(*this, 0.7, kLineGrey, 60 - 0.7);
  }
  headImageView->setImageWithURL(url, Image::imageNamed("placeHolder_1v1"));
  nameLab->setText(name);
  // The name's frame follows its measured width because the badge is placed from its right edge. A
  // name 60 wide gets a frame from 57 to 127, and the badge then starts at 132.
  nameLab->setFrame(Rect(57, 20, Common::getLabelWidthWith(name, 14) + 10, 20));
  // The badge is created for the first row that needs it, then moved on each such configuration
  // because the name's width changes. For other members it is hidden, not removed, so a reused
  // cell can show it again.
  if (number(identity) == 2) {
    if (!imageLab) {
      imageLab = make<VTImageLabel>(Rect());
      contentView()->addSubview(imageLab);
    }
    imageLab->setFrame(Rect(nameLab->frame().maxX() + 5, 22, 70, 15));
    imageLab->hidden = false;
  } else if (imageLab) {
    imageLab->hidden = true;
  }
  statusImage->image = Image::imageNamed(number(status) == 1 ? "icon_openeye" : "icon_closeeye");
}

void VTTransferTableViewCell::setCellWithWithTableView(const std::string& url, const std::string& name,
                                                       const std::string& identity, const std::string& status,
                                                       const std::string& isSelect, const IndexPath& path) {
  const double w = screenWidth();
  if (!chooseBtn) {
    chooseBtn = make<Button>(Rect(8, 8, 44, 44));
    chooseBtn->tag = path.row;
    chooseBtn->addTarget(this, &VTTransferTableViewCell::chooseButtonClick, ControlEvent::TouchUpInside);
    contentView()->addSubview(chooseBtn);
    headImageView = roundPicture(Rect(62, 10, 40, 40));
    contentView()->addSubview(headImageView);
    nameLab = label(Rect(), "", 14, kDark);
    contentView()->addSubview(nameLab);
    statusView = make<ImageView>(Rect(w - 50, 24, 14, 14));
    contentView()->addSubview(statusView);
    arrowImage = picture(Rect(w - 20, 24, 6, 12), "arrow");
    contentView()->addSubview(arrowImage);
    bottomLine(*this, 0.7, kLineGrey, 60 - 0.7);
  }
  // Any non-zero number counts as selected; empty or non-numeric text parses as 0 and shows the
  // unselected picture.
  chooseBtn->setImage(Image::imageNamed(number(isSelect) != 0 ? "order_choose_btn" : "order_nonechoose_btn"));
  headImageView->setImageWithURL(url, Image::imageNamed("placeHolder_1v1"));
  nameLab->setText(name);
  nameLab->setFrame(Rect(107, 20, Common::getLabelWidthWith(name, 14), 20));
  if (number(identity) == 2 && !statusLab) {
    statusLab = make<VTImageLabel>(Rect(nameLab->frame().maxX() + 5, 20, 70, 15));
    contentView()->addSubview(statusLab);
  }
  // Runs on every configuration, so a badge made for an earlier member does not stay visible when
  // the cell is reused for someone whose identity is not 2.
  if (statusLab) statusLab->hidden = number(identity) != 2;
  statusView->image = Image::imageNamed(number(status) == 1 ? "icon_openeye" : "icon_closeeye");
}

// The tap is only reported. The cell does not switch the button's picture itself: that follows
// isSelect at the next configuration. Without a selectBlock the tap does nothing.
void VTTransferTableViewCell::chooseButtonClick(Button* sender) {
  if (selectBlock) selectBlock(sender);
}

VTMemmberInfoTableViewCell::VTMemmberInfoTableViewCell() : TableViewCell(TableViewCellStyle::Default, "cell") {
  const double w = screenWidth();
  titleImageView = make<ImageView>(Rect(10, 10, 20, 20));
  titleLab = label(Rect(36, 10, 80, 20), "", 14, kDark);
  contentTextfield = make<TextField>(Rect(116, 10, w - 150, 20));
  contentTextfield->font = VTFont::systemFontOfSize(12);
  contentTextfield->textColor = kSoft;
  // The text field serves as a display of the value; disabled, it does not start editing when
  // tapped.
  contentTextfield->setEnabled(false);
  arrowImageView = picture(Rect(w - 17, 14, 5, 11), "arrow");
  for (const auto& v : std::vector<std::shared_ptr<View>>{titleImageView, titleLab, contentTextfield, arrowImageView})
    contentView()->addSubview(v);
  bottomLine(*this, 0.5, kPageGrey, 40 - 0.5);
  selectionStyle = TableViewCellSelectionStyle::None;
}

// This form takes no visibility flag: it uses the isShowInfo already in the cell, which is false
// until set, so by default the content is masked with the phone-number rule whatever it holds.
void VTMemmberInfoTableViewCell::setCellWithImage(const std::string& image, const std::string& title,
                                                  const std::string& content) {
  titleImageView->image = Image::imageNamed(image);
  titleLab->setText(title);
  arrowImageView->hidden = true;
  contentTextfield->setText(isShowInfo ? content : returnStarPhoneNumber(content));
}

void VTMemmberInfoTableViewCell::setCellWithImage(const std::string& image, const std::string& title,
                                                  const std::string& content, bool isShow, bool isEdit,
                                                  const IndexPath& indexPath) {
  titleImageView->image = Image::imageNamed(image);
  titleLab->setText(title);
  // Stored before the masking test below reads it, and kept for later calls of the shorter form.
  isShowInfo = isShow;
  // The arrow needs both flags. A profile that is shown but not editable gives plain text without
  // an arrow, and so does one that is editable but not shown.
  arrowImageView->hidden = !(isShow && isEdit);
  std::string shown = content;
  // Masking applies only when both flags are false. Row 0 is then masked as a name and all other
  // rows as phone numbers, so the order of the rows decides which rule a value gets.
  if (!isEdit && !isShowInfo) shown = indexPath.row == 0 ? returnStarName(content) : returnStarPhoneNumber(content);
  contentTextfield->setText(shown);
}

VTteacherBriefTableViewCell::VTteacherBriefTableViewCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
  selectionStyle = TableViewCellSelectionStyle::None;
}

void VTteacherBriefTableViewCell::setCellwithBrief(const std::string& brief, const std::vector<std::string>& markArr,
                                                   const IndexPath& indexPath, bool isShowArrow) {
  if (indexPath.row != 2 && indexPath.row != 3) return;
  const double w = screenWidth();
  const std::string title = indexPath.row == 2 ? "老师简介" : "标签";
  auto titleLabel = label(Rect(10, 20, Common::getLabelWidthWith(title, 14) + 10, 20), title, 14, kDark);
  contentView()->addSubview(titleLabel);
  if (indexPath.row == 2) {
    // An empty introduction still gets one line of 20. The height is measured at the narrower
    // width, w - 30, so it also suffices for the wider label used without an arrow.
    const double textH = brief.empty() ? 20 : Common::getLabelHeightWith(brief, w - 30, 12);
    auto text = label(Rect(10, titleLabel->frame().maxY() + 5, isShowArrow ? w - 30 : w - 20, textH), brief, 12, kSoft);
    text->numberOfLines = 0;
    contentView()->addSubview(text);
    if (isShowArrow) {
      // The arrow sits beside the middle of the text, except when the text is exactly 20 high,
      // where it lines up with the title at y = 25. A text 60 high runs from 45 to 105, which puts
      // the arrow at 72.
      const double y = textH != 20 ? text->frame().midY() - 3 : titleLabel->frame().minY() + 5;
      contentView()->addSubview(picture(Rect(w - 17, y, 5, 11), "arrow"));
    }
    return;
  }
  if (isShowArrow) contentView()->addSubview(picture(Rect(w - 17, 25, 5, 11), "arrow"));
  const double left = titleLabel->frame().maxX() + 5;
  auto box = make<View>(Rect(left, titleLabel->frame().minY(), w - left - 20, 40));
  contentView()->addSubview(box);
  const auto names = listOrEmpty(markArr);
  double x = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const double textW = Common::getLabelWidthWith(names[i], 12);
    // The 30 held back cover the pill's padding of 10 and the "..." label of 20. In a box 200 wide
    // with x at 120, a tag 55 wide gives 175 > 170, so "..." takes its place and the remaining
    // tags are dropped. The first tag is exempt and appears even if it is too wide.
    if (i > 0 && x + textW > box->frame().width() - 30) {
      more = label(Rect(x, 0, 20, 12), "...", 15, kGreen);
      box->addSubview(more);
      break;
    }
    auto pill = label(Rect(x, 0, textW + 10, 20), names[i], 12, kGreen, TextAlignment::Center);
    pill->borderWidth = 1;
    pill->borderColor = kGreen;
    pill->cornerRadius = 10;
    box->addSubview(pill);
    pills.push_back(pill);
    x += textW + 10 + kPillGap;
  }
}

// The text (w - 200 to w - 30) and the round picture (w - 70 to w - 30) overlap, so each
// configuring method must hide one and show the other.
VTTeacherHeadTableViewCell::VTTeacherHeadTableViewCell() : TableViewCell(TableViewCellStyle::Default, "VTTeacherHeadTableViewCell") {
  const double w = screenWidth();
  titleLab = label(Rect(10, 20, 100, 20), "", 14, kDark);
  contentLab = label(Rect(w - 200, 20, 170, 20), "", 12, kSoft, TextAlignment::Right);
  headImageView = roundPicture(Rect(w - 70, 10, 40, 40));
  arrowView = picture(Rect(w - 17, 25, 5, 11), "arrow");
  for (const auto& v : std::vector<std::shared_ptr<View>>{titleLab, contentLab, headImageView, arrowView})
    contentView()->addSubview(v);
  selectionStyle = TableViewCellSelectionStyle::None;
}

void VTTeacherHeadTableViewCell::setCellwithTitle(const std::string& title, const std::string& headUrl,
                                                  bool isShowArrow) {
  bottomLine(*this, 0.5, kPageGrey, 60 - 0.5);
  contentLab->hidden = true;
  headImageView->hidden = false;
  titleLab->setText(title);
  // An empty address sets the placeholder directly, which also replaces a picture left from an
  // earlier use of the cell.
  if (headUrl.empty()) headImageView->image = Image::imageNamed("placeHolder_1v1");
  else headImageView->setImageWithURL(headUrl, Image::imageNamed("placeHolder_1v1"));
  arrowView->hidden = !isShowArrow;
}

void VTTeacherHeadTableViewCell::setCellwithTitleContent(const std::string& title, const std::string& content,
                                                         bool isShowArrow) {
  bottomLine(*this, 0.5, kPageGrey, 60 - 0.5);
  headImageView->hidden = true;
  contentLab->hidden = false;
  titleLab->setText(title);
  contentLab->setText(content);
  arrowView->hidden = !isShowArrow;
}

}  // namespace app
