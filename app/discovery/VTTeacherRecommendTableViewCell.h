#pragma once
// VTTeacherRecommendTableViewCell: a teacher row of the teacher tab and the
// more-teachers list: photo, name, sex icon, first tag, organisation ("个人老师"
// without one) and courses. Built in code, no state; each configuration adds
// new views to the content view (the callers clear it first). Main thread only.
#include <string>

#include "kit/ui/TableViewCell.h"

namespace app {

// The values a teacher row shows.
struct TeacherRowTexts {
  std::string avatar, name, sex, tags, org_name, course_info;
};

class VTTeacherRecommendTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  // Any teacher record that answers avatar, name, sex, tags, org_name and course_info.
  template <class Teacher>
  void VTTeacherRecommendTableViewCellConfigWithData(const Teacher& data) {
    configure({data.avatar, data.name, data.sex, data.tags, data.org_name, data.course_info});
  }
  void configure(const TeacherRowTexts& teacher);
};

}  // namespace app
