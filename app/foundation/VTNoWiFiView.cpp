/*
 * Lays out the offline placeholder once at construction and decides on each tap whether a retry
 * makes sense. refreshButtonClick relies on the network state kept in user defaults instead of
 * probing the connection, so that entry must be kept current elsewhere. While it says not
 * reachable, the tap ends in a short busy overlay; otherwise the delegate is asked to retry. The
 * two colour functions also serve VTErrorView, so changing them alters both placeholders.
 */
#include "app/foundation/VTNoWiFiView.h"

#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/PlaceholderLayout.h"
#include "app/foundation/VTFont.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/ProgressOverlay.h"

namespace app {

using namespace kit::ui;

Color placeholderTextColor() { return Color::rgb(143, 143, 143); }
Color placeholderButtonColor() { return Color::rgb(30, 180, 130); }

VTNoWiFiView::VTNoWiFiView(const Rect& frame) : View(frame) {
  backgroundColor = Color::whiteColor();
  // Read only here: the subviews take their frames from this layout and are not placed again by
  // this class.
  const auto l = PlaceholderLayout::forScreen();

  imageView = std::make_shared<ImageView>(l.picture);
  imageView->image = Image::imageNamed("no_signal");
  addSubview(imageView);

  firstContent = std::make_shared<Label>(l.firstLine);
  firstContent->setText(kFirstLine);
  firstContent->textColor = placeholderTextColor();
  firstContent->textAlignment = TextAlignment::Center;
  firstContent->font = VTFont::systemFontOfSize(16);
  addSubview(firstContent);

  secondContent = std::make_shared<Label>(l.secondLine);
  secondContent->setText(kSecondLine);
  secondContent->textColor = placeholderTextColor();
  secondContent->textAlignment = TextAlignment::Center;
  secondContent->font = VTFont::systemFontOfSize(13);
  addSubview(secondContent);

  refreshButton = std::make_shared<Button>(l.button);
  refreshButton->setTitle(kRefreshTitle);
  refreshButton->setTitleColor(Color::whiteColor());
  refreshButton->titleLabel()->font = VTFont::systemFontOfSize(16);
  refreshButton->backgroundColor = placeholderButtonColor();
  refreshButton->cornerRadius = l.button.height() / 2;
  // The button lives inside this view, so the plain back pointer outlives it.
  refreshButton->addTarget(this, &VTNoWiFiView::refreshButtonClick, ControlEvent::TouchUpInside);
  addSubview(refreshButton);
}

void VTNoWiFiView::refreshButtonClick() {
  // Only the exact not-reachable value blocks the retry; any other stored text lets the tap
  // through to the delegate.
  if (kit::UserDefaults::standard().string(keys::isNetwork) == keys::kNotReachable) {
    auto hud = ProgressOverlay::showOn(this, true);
    // Takes the overlay out of the view once hidden, so repeated taps while offline do not pile up
    // hidden overlays.
    hud->removeFromSuperViewOnHide = true;
    hud->hide(true, kOfflineBusySeconds);
    return;
  }
  if (auto* d = delegate.get()) d->refreshNoWiFiView();
}

}  // namespace app
