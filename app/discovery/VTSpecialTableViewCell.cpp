/*
 * Lays out the special-topic row in the view it is given: the picture has side margins of 12 and
 * runs from 6 to 112, which leaves 6 below it in the teacher tab's 118-high row.
 */
#include "app/discovery/VTSpecialTableViewCell.h"

#include "app/discovery/DiscoveryScale.h"
#include "kit/ui/ImageView.h"

namespace app {

void buildSpecialTopicRow(kit::ui::View& contentView, const std::string& pic) {
  const double W = screenWidth();
  auto line = kit::ui::make<kit::ui::View>(kit::ui::Rect(0, 0, W, 1));
  line->backgroundColor = kit::ui::Color::hex(0xF5F5F5);
  contentView.addSubview(line);
  auto picture = kit::ui::make<kit::ui::ImageView>(kit::ui::Rect(scaled(12), scaled(6), W - scaled(24), scaled(106)));
  picture->setImageWithURL(pic, kit::ui::Image::imageNamed("placeHolder_Special"), kit::ui::ImageLoadOptions::RetryFailed);
  contentView.addSubview(picture);
}

}  // namespace app
