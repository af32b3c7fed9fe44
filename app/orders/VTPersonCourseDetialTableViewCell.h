#pragma once
// VTPersonCourseDetialTableViewCell: the card of a course order: the course's
// name, store and number of lessons, the link to the schedule, its lessons
// with their state (three until expanded, "展开更多" when there are more) and
// the order's subtotal. The cell computes its height from the order and the
// expansion flag, so the screen knows the row's height before it draws it.
// VTPersonCourseContentTableViewCell is a two-label row of the same family.
//
// Owned by their table; the screen wires the name, detail and more buttons.
// Main thread only.
#include <memory>
#include <string>

#include "app/foundation/OrderRecords.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"

namespace app {

class VTPersonCourseDetialTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kReuseIdentifier = "VTPersonCourseDetialTableViewCell";
  static constexpr size_t kCollapsedLessons = 3;

  VTPersonCourseDetialTableViewCell();
  static std::shared_ptr<VTPersonCourseDetialTableViewCell> GetCellWithTableView(kit::ui::TableView* table);
  static double heightFor(const VTCourseOrderDetialModel& order, bool expanded);
  // 930 as 09:30; other lengths unchanged.
  static std::string setGoodTimeStr(const std::string& time);

  std::shared_ptr<kit::ui::Button> courseNameBtn, SNameBtn, detialBtn, moreBtn, priceBtn;
  std::shared_ptr<kit::ui::View> card;

  void initSetDetialCellWithData(const VTCourseOrderDetialModel& order, bool expanded);
  double height() const { return height_; }

 private:
  double height_ = 0;
};

class VTPersonCourseContentTableViewCell : public kit::ui::TableViewCell {
 public:
  VTPersonCourseContentTableViewCell();
  static std::shared_ptr<VTPersonCourseContentTableViewCell> GetCellWithTableView(kit::ui::TableView* table,
                                                                                  const std::string& top,
                                                                                  const std::string& content);
  std::shared_ptr<kit::ui::Label> topLabel, contentLabel;
};

}  // namespace app
