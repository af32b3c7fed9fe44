#pragma once
// VTSpecialTableViewCell: the special-topic row of the teacher tab: a grey
// line on top and the topic's picture across the row. The course tab's topic
// row draws the same and uses buildSpecialTopicRow too. Built in code, no
// state; each configuration adds new views to the content view (the callers
// clear it first). Main thread only.
#include <string>

#include "kit/ui/IndexPath.h"
#include "kit/ui/TableViewCell.h"

namespace app {

// Adds the line and the picture loaded from `pic` to the content view.
void buildSpecialTopicRow(kit::ui::View& contentView, const std::string& pic);

class VTSpecialTableViewCell : public kit::ui::TableViewCell {
 public:
  using kit::ui::TableViewCell::TableViewCell;
  // Any special-topic record that answers `pic`; the index path is not used.
  template <class Topic>
  void VTCourseTopTableViewCellConfigWithData(const Topic& data, const kit::ui::IndexPath&) {
    buildSpecialTopicRow(*contentView(), data.pic);
  }
};

}  // namespace app
