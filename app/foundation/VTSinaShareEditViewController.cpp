/*
 * Lets the user edit a prefilled Weibo text within a length limit and posts it with a picture. The
 * opener must set shareContent before the view loads, because the form is filled from it once;
 * shareImageView is read only when the share button is tapped. Two text view callbacks keep the
 * limit, one by refusing an edit beforehand and one by cutting the text afterwards, and both
 * update the counter. A successful share returns to the previous screen after a short delay.
 */
#include "app/foundation/VTSinaShareEditViewController.h"

#include "app/foundation/Common.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTFont.h"
#include "app/foundation/VTShareFlow.h"
#include "kit/foundation/Dispatch.h"
#include "kit/foundation/Intent.h"
#include "kit/services/SocialShare.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Text.h"

namespace app {

using namespace kit::ui;

namespace {
const Color kSinaGreen = Color::rgb(30, 180, 130);
const Color kFrameGrey = Color::rgb(226, 226, 226);
}  // namespace

// Prints the number as given, with a minus sign if it is negative, so the callers hold it at 0 or
// above.
std::string VTSinaShareEditViewController::remainingText(long remaining) {
  return "还可输入" + std::to_string(remaining) + "个字";
}

void VTSinaShareEditViewController::viewDidLoad() {
  leftButtonStatus = 2;
  leftCustomButtonImage = "arrow_back";
  setTitleStr(kTitle);
  VTBaseViewController::viewDidLoad();
  initShareEditView();
}

// Runs on each appearance, not just the first, so both bars are hidden again when the user comes
// back to this screen.
void VTSinaShareEditViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  Common::recordPagepathWithTitle(kPageTitle);
  view()->backgroundColor = Color::whiteColor();
  if (auto* main = MainViewController::of(this); main && main->tabbarView) main->tabbarView->hidden = true;
  if (auto* nav = navigationController()) nav->setNavigationBarHidden(true);
}

void VTSinaShareEditViewController::initShareEditView() {
  const Size s = Screen::main().bounds().size;
  const double W = s.width, H = s.height;
  // The heights below are fractions of 1334 scaled to h. For a 480-point screen the frame becomes
  // 568 / 1334 * 286, about 122 points, where the real height would give about 103.
  const double h = H == 480 ? 568 : H;  // the short screen is laid out as the 568 one

  auto frameView = std::make_shared<View>(Rect(12, 76, W - 24, h / 1334 * 286));
  frameView->backgroundColor = kFrameGrey;
  view()->addSubview(frameView);
  auto white = std::make_shared<View>(Rect(6, 6, frameView->frame().width() - 12, h / 1334 * 260));
  white->backgroundColor = Color::whiteColor();
  frameView->addSubview(white);

  shareContentTextView = std::make_shared<TextView>(Rect(6, 10, white->frame().width() - 12, h / 1334 * 180));
  shareContentTextView->backgroundColor = Color::whiteColor();
  shareContentTextView->textColor = Color::grayColor();
  shareContentTextView->font = VTFont::systemFontOfSize(15);
  shareContentTextView->delegate = this;  // the text view lives in this screen's view
  shareContentTextView->setText(shareContent);
  white->addSubview(shareContentTextView);

  wordNumLabel = std::make_shared<Label>(
      Rect(white->frame().width() - 156, shareContentTextView->frame().maxY() + 5, 150, 20));
  wordNumLabel->textAlignment = TextAlignment::Right;
  wordNumLabel->textColor = Color::grayColor();
  wordNumLabel->font = VTFont::systemFontOfSize(13);
  // Counted in UTF-16 units, as in the edit callbacks, so a character outside the basic plane,
  // such as many emoji, uses up two.
  const size_t length = utf16Length(shareContent);
  // Compared before subtracting, because the difference is unsigned: for a text over the limit it
  // would wrap round to a huge number instead of going below 0.
  wordNumLabel->setText(remainingText(length > kMaxLength ? 0 : static_cast<long>(kMaxLength - length)));
  white->addSubview(wordNumLabel);

  shareButton = std::make_shared<Button>(Rect(12, frameView->frame().maxY() + H / 1334 * 68, W - 24, h / 1334 * 88));
  shareButton->backgroundColor = kSinaGreen;
  shareButton->setTitle("分享");
  shareButton->setTitleColor(Color::whiteColor());
  shareButton->titleLabel()->font = VTFont::systemFontOfSize(16);
  shareButton->cornerRadius = shareButton->frame().height() / 2;
  shareButton->addTarget(this, &VTSinaShareEditViewController::shareButtonClick, ControlEvent::TouchUpInside);
  view()->addSubview(shareButton);
}

bool VTSinaShareEditViewController::shouldChangeTextInRange(TextView* textView, TextRange range,
                                                            const std::string& text) {
  // Only a lone line break is taken as the Return key and closes the keyboard. Pasted text that
  // contains line breaks among other characters goes on to the length test.
  if (text == "\n") {
    textView->resignFirstResponder();
    return false;
  }
  const std::string current = textView->text();
  const size_t before = utf16Length(current);
  // The edit is tried on a copy first, so its resulting length is known while the text view still
  // holds the old text.
  const size_t after = utf16Length(replaceUtf16(current, range, text));
  // An edit that shortens a text already over the limit is let through, or a
  // long prefilled text could never be brought under it.
  if (after > kMaxLength && after >= before) return false;
  // A shortened text that is still too long leaves the counter alone here; textViewDidChange()
  // then settles it.
  if (after <= kMaxLength) wordNumLabel->setText(remainingText(static_cast<long>(kMaxLength - after)));
  return true;
}

void VTSinaShareEditViewController::textViewDidChange(TextView* textView) {
  const std::string text = textView->text();
  const size_t length = utf16Length(text);
  // Catches a text that is still over the limit after a permitted change and keeps its first
  // kMaxLength units.
  if (length > kMaxLength) textView->setText(substringUtf16(text, {0, kMaxLength}));
  // length is the value from before the cut, so a text that was too long shows 0, which is also
  // what remains after cutting.
  wordNumLabel->setText(remainingText(length <= kMaxLength ? static_cast<long>(kMaxLength - length) : 0));
}

void VTSinaShareEditViewController::shareButtonClick() {
  kit::services::ShareContent content;
  // Taken from the text view, since edits are not written back to shareContent.
  content.text = shareContentTextView->text();
  content.image = shareImageView ? shareImageView->image : nullptr;
  // Held weakly, so a pending answer does not keep a closed editor alive.
  auto weak = std::weak_ptr<ViewController>(std::static_pointer_cast<ViewController>(shared_from_this()));
  kit::services::SocialShare::shared().postShare(
      kit::services::ShareChannel::Sina, content, [weak](const kit::services::ShareResponse& response) {
        auto self = std::static_pointer_cast<VTSinaShareEditViewController>(weak.lock());
        if (!self) return;
        Common::ShowHUD(self->view(), VTShareFlow::resultText(response.responseCode));
        // After a cancelled or failed share the editor stays open with its text, so the user can
        // try again.
        if (response.responseCode == kit::services::ShareResponse::kSuccess) {
          // The share's act lasts until the editor has gone back.
          kit::mainQueue().asyncAfter(kPopDelay, kit::Intent::carry([weak] {
            // Locked a second time, because the user may have left with the back button during the
            // delay; if the editor is gone, nothing is popped.
            auto screen = weak.lock();
            if (!screen) return;
            if (auto* nav = screen->navigationController()) nav->popViewControllerAnimated(true);
          }));
        }
      });
}

void VTSinaShareEditViewController::baseBackButtonClick() {
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void VTSinaShareEditViewController::touchesBegan(const Touch&) { shareContentTextView->resignFirstResponder(); }

}  // namespace app
