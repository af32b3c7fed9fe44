/*
 * Builds the placeholder's subviews once, then swaps only the picture and the two lines between
 * forms. The constructor creates the subviews without frames and finishes by selecting the
 * no-network form; layoutSubviews places them later from PlaceholderLayout. A tap on the button
 * runs refreshButtonClick, which passes this view to the delegate if that still exists.
 */
#include "app/foundation/VTErrorView.h"

#include "app/foundation/PlaceholderLayout.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTNoWiFiView.h"

namespace app {

using namespace kit::ui;

namespace {
struct Form {
  const char* picture;
  const char* first;
  const char* second;
};
// Indexed directly by the error type, so the rows must stay in ErrorType order: 0 for no network,
// 1 for server failure.
constexpr Form kForms[] = {
    {"no_signal", "哎呦，当前网络无法连接", "试着刷新看看哦"},
    {"server_broken", "很抱歉，服务器故障", "请刷新界面或稍后再试"},
};
}  // namespace

VTErrorView::VTErrorView(const Rect& frame) : View(frame) {
  backgroundColor = Color::whiteColor();

  imageView = std::make_shared<ImageView>();
  imageView->contentMode = ContentMode::ScaleAspectFit;
  addSubview(imageView);

  firstContent = std::make_shared<Label>();
  firstContent->textColor = placeholderTextColor();
  firstContent->textAlignment = TextAlignment::Center;
  firstContent->font = VTFont::systemFontOfSize(16);
  addSubview(firstContent);

  secondContent = std::make_shared<Label>();
  secondContent->textColor = placeholderTextColor();
  secondContent->textAlignment = TextAlignment::Center;
  secondContent->font = VTFont::systemFontOfSize(13);
  addSubview(secondContent);

  refreshButton = std::make_shared<Button>();
  refreshButton->setTitle(VTNoWiFiView::kRefreshTitle);
  refreshButton->setTitleColor(Color::whiteColor());
  refreshButton->titleLabel()->font = VTFont::systemFontOfSize(16);
  refreshButton->backgroundColor = placeholderButtonColor();
  // The button has no frame yet, so the radius comes from the layout that layoutSubviews will
  // apply; half the height rounds the ends fully.
  refreshButton->cornerRadius = PlaceholderLayout::forScreen().button.height() / 2;
  // The button lives inside this view, so the plain back pointer outlives it.
  refreshButton->addTarget(this, &VTErrorView::refreshButtonClick, ControlEvent::TouchUpInside);
  addSubview(refreshButton);

  // Must come after the picture and both labels exist, because setErrorType writes through their
  // pointers.
  setErrorType(kNoNetwork);
}

void VTErrorView::setErrorType(long type) {
  errorType_ = type;
  // Keeps the table index in range: type 2 is readable from errorType() while the previous form
  // stays on screen.
  if (type != kNoNetwork && type != kServerFailure) return;
  const Form& f = kForms[type];
  imageView->image = Image::imageNamed(f.picture);
  firstContent->setText(f.first);
  secondContent->setText(f.second);
}

void VTErrorView::layoutSubviews() {
  const auto l = PlaceholderLayout::forScreen();
  imageView->setFrame(l.picture);
  firstContent->setFrame(l.firstLine);
  secondContent->setFrame(l.secondLine);
  refreshButton->setFrame(l.button);
}

void VTErrorView::refreshButtonClick() {
  if (auto* d = delegate.get()) d->didRefreshErrorView(this);
}

}  // namespace app
