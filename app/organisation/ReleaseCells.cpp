/*
 * Builds the rows of course publishing in two ways. Four kinds of row lay out their subviews in
 * the constructor and are filled by a static GetCellWithTableView, which reuses a cell of the
 * table or makes one and then sets the texts and images it is given. The pictures row instead
 * builds its contents in setCellWithImageArr, from the picture list. It passes its taps through
 * addOrMoveImage to addBlock and leaves its height in the shared Singleton, where the latest call
 * overwrites the earlier value.
 */
#include "app/organisation/ReleaseCells.h"

#include <cmath>

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Singleton.h"
#include "app/foundation/VTFont.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"

namespace app {

using namespace kit::ui;
using organisation::kDark;
using organisation::kSoft;

namespace {

// A null table, nothing to dequeue and a dequeued cell of another type all end in a new cell,
// since each leaves the cast result null. Cell needs a static kIdentifier and a default
// constructor. A reused cell still carries the content of its former row, so callers must set
// everything that varies.
template <class Cell>
std::shared_ptr<Cell> reuse(TableView* table) {
  auto cell = table ? std::dynamic_pointer_cast<Cell>(table->dequeueReusableCellWithIdentifier(Cell::kIdentifier)) : nullptr;
  return cell ? cell : std::make_shared<Cell>();
}

// Aspect fit keeps the proportions of an image whose shape differs from the frame, leaving margins
// instead of stretching it.
std::shared_ptr<ImageView> picture(const Rect& frame) {
  auto v = make<ImageView>(frame);
  v->contentMode = ContentMode::ScaleAspectFit;
  return v;
}

}  // namespace

// The icon's centre lies at 24 + 10 = 34, beside two text lines that span 12 to 58. Both labels
// end at 44 + (w - 70), which leaves 26 free at the right edge.
VTReleaseSetTableViewCell::VTReleaseSetTableViewCell() : TableViewCell(TableViewCellStyle::Default, kIdentifier) {
  const double w = screenWidth();
  iconImageview = picture(Rect(12, 24, 20, 20));
  contentLabel = organisation::label(Rect(44, 12, w - 70, 24), "", 16, kDark);
  tipsLabel = organisation::label(Rect(44, 38, w - 70, 20), "", 14, kSoft);
  for (const auto& v : std::vector<std::shared_ptr<View>>{iconImageview, contentLabel, tipsLabel}) contentView()->addSubview(v);
  selectionStyle = TableViewCellSelectionStyle::None;
}

std::shared_ptr<VTReleaseSetTableViewCell> VTReleaseSetTableViewCell::GetCellWithTableView(TableView* table,
                                                                                            const std::string& image,
                                                                                            const std::string& content,
                                                                                            const std::string& detail) {
  auto cell = reuse<VTReleaseSetTableViewCell>(table);
  const double w = screenWidth();
  cell->iconImageview->image = Image::imageNamed(image);
  cell->contentLabel->setText(content);
  // Font sizes grow with the screen from a base width of 375: 16 stays 16 there and becomes about
  // 17.7 at a width of 414.
  cell->contentLabel->font = VTFont::systemFontOfSize(w * 16 / 375);
  cell->tipsLabel->setText(detail);
  cell->tipsLabel->font = VTFont::systemFontOfSize(w * 14 / 375);
  return cell;
}

VTRelesaseOrginTableViewCell::VTRelesaseOrginTableViewCell() : TableViewCell(TableViewCellStyle::Default, kIdentifier) {
  iconImageview = picture(Rect(12, 24, 20, 20));
  // Without a caption the text runs from 22 to 46, so its centre is 34, level with the icon.
  contentLabel = organisation::label(Rect(44, 22, screenWidth() - 70, 24), "", 16, kDark);
  contentView()->addSubview(iconImageview);
  contentView()->addSubview(contentLabel);
  selectionStyle = TableViewCellSelectionStyle::None;
}

std::shared_ptr<VTRelesaseOrginTableViewCell> VTRelesaseOrginTableViewCell::GetCellWithTableView(
    TableView* table, const std::string& image, const std::string& content) {
  auto cell = reuse<VTRelesaseOrginTableViewCell>(table);
  cell->iconImageview->image = Image::imageNamed(image);
  cell->contentLabel->setText(content);
  return cell;
}

VTReleaseSchoolTableViewCell::VTReleaseSchoolTableViewCell() : TableViewCell(TableViewCellStyle::Default, kIdentifier) {
  const double w = screenWidth();
  headNameLabel = organisation::label(Rect(12, 12, w - 60, 24), "", 16, kDark);
  tipsNameLabel = organisation::label(Rect(12, 38, w - 60, 20), "", 13, kSoft);
  arrowView = picture(Rect(w - 36, 24, 22, 22));
  for (const auto& v : std::vector<std::shared_ptr<View>>{headNameLabel, tipsNameLabel, arrowView}) contentView()->addSubview(v);
  contentView()->addSubview(organisation::band(Rect(12, 68, w - 12, 1), organisation::kPageGrey));
}

std::shared_ptr<VTReleaseSchoolTableViewCell> VTReleaseSchoolTableViewCell::GetCellWithTableView(
    TableView* table, const std::string& schoolName, const std::string& address, bool select) {
  auto cell = reuse<VTReleaseSchoolTableViewCell>(table);
  cell->headNameLabel->setText(schoolName);
  cell->tipsNameLabel->setText(address);
  // The null image matters for a reused cell: it removes the mark left by a row that was selected.
  cell->arrowView->image = select ? Image::imageNamed("order_choose_btn") : nullptr;
  return cell;
}

VTReleaseTeacherTableViewCell::VTReleaseTeacherTableViewCell() : TableViewCell(TableViewCellStyle::Default, kIdentifier) {
  const double w = screenWidth();
  headImageview = make<ImageView>(Rect(12, 10, 40, 40));
  // Half of the 40-point side makes the portrait a circle; clipping is what cuts the picture to
  // it.
  headImageview->cornerRadius = 20;
  headImageview->clipsToBounds = true;
  nameLabel = organisation::label(Rect(64, 20, w - 120, 20), "", 15, kDark);
  selectView = picture(Rect(w - 36, 19, 22, 22));
  for (const auto& v : std::vector<std::shared_ptr<View>>{headImageview, nameLabel, selectView}) contentView()->addSubview(v);
  contentView()->addSubview(organisation::band(Rect(12, 59, w - 12, 1), organisation::kPageGrey));
}

std::shared_ptr<VTReleaseTeacherTableViewCell> VTReleaseTeacherTableViewCell::GetCellWithTableView(
    TableView* table, const std::string& image, const std::string& content, bool select) {
  auto cell = reuse<VTReleaseTeacherTableViewCell>(table);
  cell->nameLabel->setText(content);
  cell->selectView->image = select ? Image::imageNamed("order_choose_btn") : nullptr;
  cell->headImageview->setImageWithURL(image, Image::imageNamed("user_unload"));
  return cell;
}

VTReleaseAddPicTableViewCell::VTReleaseAddPicTableViewCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
  selectionStyle = TableViewCellSelectionStyle::None;
}

// Call this once on a fresh cell: the title and the tiles are added, and nothing from an earlier
// call is removed.
void VTReleaseAddPicTableViewCell::setCellWithImageArr(const std::vector<std::string>& imageArr) {
  const double w = screenWidth();
  contentView()->backgroundColor = organisation::kPageGrey;
  contentView()->addSubview(organisation::label(Rect(12, 10, 200, 20), "课程风采", 15, kDark));
  // The 45 covers the margins and the gap between two columns. At a width of 375 a tile is 165
  // wide and 123.75 high.
  const double tileW = (w - 45) / 2, tileH = tileW * 3 / 4;
  const size_t n = std::min(imageArr.size(), organisation::kMaxCoursePictures);
  double bottom = 0;
  // The loop runs one step past the pictures, and that step is the add tile. An empty list
  // therefore gives the add tile alone, and a full list leaves at the break.
  for (size_t i = 0; i <= n; ++i) {
    const bool add = i == n;
    if (add && n == organisation::kMaxCoursePictures) break;
    const double x = std::trunc(i % 2 == 0 ? 10 : w / 2 + 10);
    // Integer division gives two tiles per row. With three pictures at width 375 the add tile has
    // i = 3, so x = trunc(197.5) = 197 and y = trunc(40 + 163.75) = 203.
    const double y = std::trunc(kTitleTop + static_cast<double>(i / 2) * (tileH + kRowGap));
    auto tile = make<Button>(Rect(x, y, tileW, tileH));
    tile->cornerRadius = 4;
    tile->clipsToBounds = true;
    tile->tag = static_cast<int>(i + 1);
    tile->contentMode = ContentMode::ScaleAspectFit;
    if (add) tile->setBackgroundImage(Image::imageNamed("add_picture_btn"));
    else tile->setBackgroundImageWithURL(imageArr[i], ControlState::Normal, Image::imageNamed("placeHolder4v3"));
    tile->addTarget(this, &VTReleaseAddPicTableViewCell::addOrMoveImage, ControlEvent::TouchUpInside);
    contentView()->addSubview(tile);
    tiles.push_back(tile);
    bottom = y + tileH;
  }
  // With eight pictures there is no add tile: the row still ends under the last picture.
  Singleton::shareSingleton().courseImage = bottom + kBottomGap;
}

void VTReleaseAddPicTableViewCell::addOrMoveImage(Button* sender) {
  if (addBlock) addBlock(sender);
}

}  // namespace app
