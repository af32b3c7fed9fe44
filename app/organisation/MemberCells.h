#pragma once
// The member and teacher rows of the organisation screens: a member of the
// organisation page (avatar, name, administrator badge, visibility eye,
// arrow), a member of the transfer page (the same with a choose button), a
// teacher-data row of the teacher profile (icon, title and value, masked when
// the profile is private), its introduction and tags row, and its head row (a
// title with a round picture or a text). Cells are owned by their tables;
// main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/VTImageLabel.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"

namespace app {

class VTMemberListTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  std::shared_ptr<kit::ui::ImageView> headImageView, statusImage, arrowImage;
  std::shared_ptr<kit::ui::Label> nameLab;
  std::shared_ptr<VTImageLabel> imageLab;
  void setCellWithWithImageUrl(const std::string& url, const std::string& name, const std::string& identity,
                               const std::string& status);
};

class VTTransferTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  std::shared_ptr<kit::ui::Button> chooseBtn;
  std::shared_ptr<kit::ui::ImageView> headImageView, statusView, arrowImage;
  std::shared_ptr<kit::ui::Label> nameLab;
  std::shared_ptr<VTImageLabel> statusLab;
  std::function<void(kit::ui::Button*)> selectBlock;
  void setCellWithWithTableView(const std::string& url, const std::string& name, const std::string& identity,
                                const std::string& status, const std::string& isSelect, const kit::ui::IndexPath& path);
  void chooseButtonClick(kit::ui::Button* sender);
};

class VTMemmberInfoTableViewCell : public kit::ui::TableViewCell {
 public:
  VTMemmberInfoTableViewCell();
  std::shared_ptr<kit::ui::ImageView> titleImageView, arrowImageView;
  std::shared_ptr<kit::ui::Label> titleLab;
  std::shared_ptr<kit::ui::TextField> contentTextfield;
  bool isShowInfo = false;
  void setCellWithImage(const std::string& image, const std::string& title, const std::string& content);
  void setCellWithImage(const std::string& image, const std::string& title, const std::string& content, bool isShow,
                        bool isEdit, const kit::ui::IndexPath& indexPath);
};

class VTteacherBriefTableViewCell : public kit::ui::TableViewCell {
 public:
  explicit VTteacherBriefTableViewCell(const std::string& reuseIdentifier = "cell1");
  // Row 2: the introduction; row 3: the tags; other rows: nothing.
  void setCellwithBrief(const std::string& brief, const std::vector<std::string>& markArr,
                        const kit::ui::IndexPath& indexPath, bool isShowArrow);
  std::vector<std::shared_ptr<kit::ui::Label>> pills;
  std::shared_ptr<kit::ui::Label> more;  // "..." when the tags do not fit
};

class VTTeacherHeadTableViewCell : public kit::ui::TableViewCell {
 public:
  VTTeacherHeadTableViewCell();
  std::shared_ptr<kit::ui::Label> titleLab, contentLab;
  std::shared_ptr<kit::ui::ImageView> headImageView, arrowView;
  void setCellwithTitle(const std::string& title, const std::string& headUrl, bool isShowArrow);
  void setCellwithTitleContent(const std::string& title, const std::string& content, bool isShowArrow);
};

}  // namespace app
