#pragma once
// The rows of course publishing: the settings row (icon, value, caption) and the
// title row of a value not set yet, shared by both publishing steps; the store
// and teacher rows of the store and teacher lists; and the pictures row of the
// second step ("课程风采": a two-column grid of 4:3 tiles and an add tile while
// fewer than 8 pictures are shown), which leaves its height in Singleton's
// courseImage. Cells are owned by their tables; main thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace app {

class VTReleaseSetTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kIdentifier = "VTReleaseSetTableViewCell";
  VTReleaseSetTableViewCell();
  std::shared_ptr<kit::ui::ImageView> iconImageview;
  std::shared_ptr<kit::ui::Label> contentLabel, tipsLabel;
  static std::shared_ptr<VTReleaseSetTableViewCell> GetCellWithTableView(kit::ui::TableView* table,
                                                                          const std::string& image,
                                                                          const std::string& content,
                                                                          const std::string& detail);
};

class VTRelesaseOrginTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kIdentifier = "VTRelesaseOrginTableViewCell";
  VTRelesaseOrginTableViewCell();
  std::shared_ptr<kit::ui::ImageView> iconImageview;
  std::shared_ptr<kit::ui::Label> contentLabel;
  static std::shared_ptr<VTRelesaseOrginTableViewCell> GetCellWithTableView(kit::ui::TableView* table,
                                                                             const std::string& image,
                                                                             const std::string& content);
};

class VTReleaseSchoolTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kIdentifier = "VTReleaseSchoolTableViewCell";
  VTReleaseSchoolTableViewCell();
  std::shared_ptr<kit::ui::Label> headNameLabel, tipsNameLabel;
  std::shared_ptr<kit::ui::ImageView> arrowView;
  static std::shared_ptr<VTReleaseSchoolTableViewCell> GetCellWithTableView(kit::ui::TableView* table,
                                                                             const std::string& schoolName,
                                                                             const std::string& address, bool select);
};

class VTReleaseTeacherTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kIdentifier = "VTReleaseTeacherTableViewCell";
  VTReleaseTeacherTableViewCell();
  std::shared_ptr<kit::ui::ImageView> headImageview, selectView;
  std::shared_ptr<kit::ui::Label> nameLabel;
  static std::shared_ptr<VTReleaseTeacherTableViewCell> GetCellWithTableView(kit::ui::TableView* table,
                                                                              const std::string& image,
                                                                              const std::string& content, bool select);
};

class VTReleaseAddPicTableViewCell : public kit::ui::TableViewCell {
 public:
  static constexpr double kTitleTop = 40, kRowGap = 40, kBottomGap = 12;
  explicit VTReleaseAddPicTableViewCell(const std::string& reuseIdentifier = "ss");
  // Called with the tapped tile: tags 1..n are the pictures, n + 1 the add tile.
  std::function<void(kit::ui::Button*)> addBlock;
  void setAddBlock(std::function<void(kit::ui::Button*)> block) { addBlock = std::move(block); }
  void setCellWithImageArr(const std::vector<std::string>& imageArr);
  void addOrMoveImage(kit::ui::Button* sender);
  std::vector<std::shared_ptr<kit::ui::Button>> tiles;
};

}  // namespace app
