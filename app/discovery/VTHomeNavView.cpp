#include "app/discovery/VTHomeNavView.h"

#include "app/discovery/VTHomeContentView.h"
#include "kit/ui/Image.h"
#include "kit/ui/InterfaceFile.h"

namespace app {

using namespace kit::ui;

VTHomeNavView::VTHomeNavView(const Rect& frame) : View(frame) {
  const auto button = [this](const std::string& image, void (VTHomeNavView::*action)()) {
    auto b = make<Button>();
    b->setImage(Image::imageNamed(image));
    b->addTarget(this, action, ControlEvent::TouchUpInside);
    addSubview(b);
    return b;
  };
  noticeButton = button("home_notice", &VTHomeNavView::noticeClick);
  searchButton = button("home_search", &VTHomeNavView::searchClick);
  messageBtn = button("home_message", &VTHomeNavView::messageClick);
  messageBtn->setImage(Image::imageNamed("home_message_unread"), ControlState::Selected);
  moreStoreButton = button("home_more_store", &VTHomeNavView::moreStoreClick);
}

std::shared_ptr<VTHomeNavView> VTHomeNavView::homeNavView() {
  registerHomeContentInterface();
  return InterfaceFile::loadLast<VTHomeNavView>(kHomeContentInterface);
}

void VTHomeNavView::awakeFromNib() {
  searchButton->borderWidth = 1;
  searchButton->borderColor = Color::rgb(201, 201, 201);
  searchButton->cornerRadius = kSearchCornerRadius;
  searchButton->clipsToBounds = true;
  searchButton->imageView()->contentMode = ContentMode::ScaleAspectFit;
}

void VTHomeNavView::layoutSubviews() {
  const Rect b = bounds();
  noticeButton->setFrame(Rect(4, 0, 44, 44));
  searchButton->setFrame(Rect(52, 8, b.width() - 148, 28));
  messageBtn->setFrame(Rect(b.width() - 92, 0, 44, 44));
  moreStoreButton->setFrame(Rect(b.width() - 48, 0, 44, 44));
}

void VTHomeNavView::searchClick() {
  if (auto* d = delegate.get()) d->didClickSearchBarInHomeNavView(this);
}
void VTHomeNavView::noticeClick() {
  if (auto* d = delegate.get()) d->didClickNoticeInHomeNavView(this);
}
void VTHomeNavView::messageClick() {
  if (auto* d = delegate.get()) d->didClickMessageInHomeNavView(this);
}
void VTHomeNavView::moreStoreClick() {
  if (auto* d = delegate.get()) d->didClickMoreStoreInHomeNavView(this);
}

}  // namespace app
