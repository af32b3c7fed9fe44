#pragma once
// VTCompamyRecommendTableViewCell: one recommended teacher under the live view:
// picture, name with area, introduction, like count with its icon and button,
// and a row of tags that stops before 700/750 of the screen width. A like tap
// goes to the delegate (the live view), which sends it. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/CourseRecords.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/Weak.h"

namespace app::liveview {

class DianZhanDelegate {
 public:
  virtual ~DianZhanDelegate() = default;
  virtual void dianzhan(const std::string& teacherId, const std::string& oper, long index) = 0;
};

class VTCompamyRecommendTableViewCell : public kit::ui::TableViewCell {
 public:
  static inline const std::string kReuseIdentifier = "mycell";
  static constexpr double kHeight = 90;
  static constexpr double kFirstTagX = 100, kTagY = 38, kTagHeight = 18, kTagPadding = 4, kTagGap = 3;
  static constexpr int kCountCap = 999;

  VTCompamyRecommendTableViewCell();

  kit::ui::Weak<DianZhanDelegate> delegate;  // the live view, which owns the table
  std::shared_ptr<kit::ui::ImageView> teacherImage, headImage;
  std::shared_ptr<kit::ui::Label> headTitle, introduce, zhanCount;
  std::shared_ptr<kit::ui::Button> dianzhanBtn;
  std::string teacherID, operID;
  long theRow = 0;
  std::vector<std::string> array;  // measured tag widths ("%f")
  long X = 0;

  // Shows the teacher; liked picks the icon; praise is the screen's per-row like changes.
  void initCellView(const VTTeacherList& item, bool liked, long index, const std::vector<std::string>& praise);
  void dianzhanMyLoveTeacher();

  // The like count shown for a praise text, whether the server counts the
  // viewer's like already, and this screen's change ("nil", "1", "0").
  static std::string countText(const std::string& praise, bool counted, const std::string& change);

 private:
  std::vector<std::shared_ptr<kit::ui::Label>> tagLabels_;
};

}  // namespace app::liveview
