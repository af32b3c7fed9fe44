// The application delegate's version check: once per launch it asks the API
// for the newest version and, when the server says so, draws the update prompt
// over the root screen (a must-update prompt offers only "确定").
#include "app/foundation/AFServer.h"
#include "app/foundation/AppDelegate.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTCustomLabel.h"
#include "app/foundation/VTFont.h"
#include "kit/foundation/Settings.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Color.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TextMeasurer.h"

namespace app {

namespace {

const std::string kSystemId = "1";
const std::string kVersionSetting = "app.version";
const std::string kStoreUrlSetting = "app.store_url";
// The store page when the settings name none.
const std::string kDefaultStoreUrl = "https://apps.apple.com/cn/app/";
// These two values of the reply's "update" field lead to a prompt; any other number, 0 included,
// means none.
constexpr int kMustUpdate = 1;
constexpr int kMayUpdate = 2;
// Lengths written in design units are multiplied by the real screen size over these: on a screen
// 375 wide, 494 units become 375 / 750 * 494 = 247.
constexpr double kDesignWidth = 750, kDesignHeight = 1334;
constexpr double kButtonHeight = 45;
constexpr double kLineThickness = 0.6;
constexpr double kFadeDuration = 0.1;

// A screen 480 high gets the picture heights of one 568 high, so 152 units give about 64.7 instead
// of 54.7. Only heights use this value; vertical positions keep the real screen height.
double designBaseHeight(double h) { return h == 480 ? 568 : h; }

// Cuts at each ASCII comma and keeps empty pieces: "a,,b" gives "a", "" and "b". An empty text
// gives one empty item, so the prompt has at least one bullet line. A full-width Chinese comma
// does not cut.
std::vector<std::string> splitNotes(const std::string& desc) {
  std::vector<std::string> items;
  size_t start = 0;
  for (;;) {
    const auto comma = desc.find(',', start);
    items.push_back(desc.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return items;
}

}  // namespace

// The network callback draws only when this gives something other than None. It wants a code that
// reads "1" and an update value of 1 or 2; an absent reply or any other value ends in None.
AppDelegate::UpdatePrompt AppDelegate::updatePromptFor(const std::optional<kit::Value>& reply) {
  if (!reply || (*reply)["code"].textOr("") != "1") return UpdatePrompt::None;
  const kit::Value& update = (*reply)["update"];
  // Tested before intOr, so a value of another type, such as a boolean or null, never reaches the
  // switch.
  if (!update.isNumber() && !update.isString()) return UpdatePrompt::None;
  switch (update.intOr(0)) {
    case kMustUpdate: return UpdatePrompt::MustUpdate;
    case kMayUpdate: return UpdatePrompt::MayUpdate;
    default: return UpdatePrompt::None;
  }
}

void AppDelegate::checkAppIsNeedToUpdateNewVersion() {
  std::weak_ptr<AppDelegate> weak = weak_from_this();  // expired: the process is ending
  // The last argument, the failure callback, is null: the prompt is drawn from the completion
  // alone, so a failed request leaves the screen as it was.
  AFServer::registerUserWithUrl(
      "common_api.php",
      {{"action", "get_newest_version"},
       {"system_id", kSystemId},
       {"version", kit::Settings::shared().string(kVersionSetting, "1.0")}},
      [weak](const std::optional<kit::Value>& reply) {
        // The locked pointer keeps the delegate alive while the prompt is built. *reply is reached
        // only with a value, because updatePromptFor gives None for an empty one.
        auto self = weak.lock();
        if (self && updatePromptFor(reply) != UpdatePrompt::None) self->initAppUpdateNewVersionAlertViewWithData(*reply);
      },
      nullptr);
}

// Builds the prompt from top to bottom, each piece placed by the one above it. The card starts
// with no height and gets it on the last line, since the height of the notes is known only after
// measuring them.
void AppDelegate::initAppUpdateNewVersionAlertViewWithData(const kit::Value& reply) {
  auto* keyWindow = kit::ui::Application::shared().keyWindow();
  auto* root = keyWindow ? keyWindow->rootViewController() : nullptr;
  // The flag is set after the root is found, so a call made before there is a window does not use
  // up the one prompt. Closing the prompt does not clear the flag.
  if (!root || updatePromptShown_) return;
  updatePromptShown_ = true;
  using kit::ui::Color;
  using kit::ui::Rect;
  const double W = kit::ui::Screen::main().width();
  const double H = kit::ui::Screen::main().height();
  const double Hd = designBaseHeight(H);
  const double w = W / kDesignWidth * 494;
  const double x = (W - w) / 2;
  // Any value but 1 draws the form with two buttons, so callers must filter the reply through
  // updatePromptFor first.
  const bool mustUpdate = reply["update"].intOr(0) == kMustUpdate;
  const kit::Value& data = reply["data"];

  updateBackgroundView = std::make_shared<kit::ui::View>(Rect(0, 0, W, H));
  updateBackgroundView->backgroundColor = Color::blackColor().withAlpha(0.7);
  root->view()->addSubview(updateBackgroundView);

  const double rocketHeight = Hd / kDesignHeight * 152;
  auto rocket = std::make_shared<kit::ui::ImageView>(Rect(x, H / kDesignHeight * 260, w, rocketHeight));
  rocket->image = kit::ui::Image::imageNamed("updata_rocket_up");
  updateBackgroundView->addSubview(rocket);

  const double cardTop = rocket->frame().maxY();
  updateAlertView = std::make_shared<kit::ui::View>(Rect(x, cardTop, w, 0));
  updateAlertView->backgroundColor = Color::whiteColor();
  updateAlertView->cornerRadius = 10;
  updateBackgroundView->addSubview(updateAlertView);

  // Placed in the card's own coordinates: its top edge meets the bottom edge of the rocket picture
  // above the card.
  auto top = std::make_shared<kit::ui::ImageView>(Rect(0, 0, w, Hd / kDesignHeight * 112));
  top->image = kit::ui::Image::imageNamed("updata_rocket_down");
  updateAlertView->addSubview(top);

  auto title = std::make_shared<VTCustomLabel>(Rect(0, 40, w, 20));
  title->setText("更新至" + data["version"].textOr(""));
  title->textAlignment = kit::ui::TextAlignment::Center;
  title->textColor = Color::white(0.2);
  title->font = VTFont::systemFontOfSize(17);
  updateAlertView->addSubview(title);

  // The top of the next note. The title ends at 60, so the first note starts 12 below it.
  double y = 72;
  const auto noteFont = VTFont::systemFontOfSize(13);
  for (const auto& item : splitNotes(data["desc"].textOr(""))) {
    const std::string line = "· " + item;
    // Measured with the bullet, font and width the label gets below; if one of them differed, the
    // text would be cut off or leave a gap.
    const double height = kit::ui::TextMeasurer::current().heightOfText(line, noteFont, w - 24);
    auto note = std::make_shared<VTCustomLabel>(Rect(12, y, w - 24, height));
    note->setText(line);
    note->textAlignment = kit::ui::TextAlignment::Left;
    note->textColor = Color::white(0.4);
    note->font = noteFont;
    note->numberOfLines = 0;
    note->lineBreakMode = kit::ui::LineBreakMode::WordWrapping;
    updateAlertView->addSubview(note);
    y += height;
  }

  // With two notes 16 high, y ends at 104, the line lies at 116, the buttons start at 116.6 and
  // the card becomes 161.6 high.
  const double lineY = y + 12;
  auto line = std::make_shared<kit::ui::View>(Rect(0, lineY, w, kLineThickness));
  line->backgroundColor = Color::rgb(235, 235, 235);
  updateAlertView->addSubview(line);

  const double buttonsY = lineY + kLineThickness;
  std::weak_ptr<AppDelegate> weak = weak_from_this();  // expired: the process is ending
  auto makeButton = [&](const Rect& frame, const std::string& caption, Color colour, void (AppDelegate::*action)()) {
    auto b = std::make_shared<kit::ui::Button>(frame);
    b->setTitle(caption);
    b->setTitleColor(colour);
    b->titleLabel()->font = VTFont::systemFontOfSize(15);
    // The action runs long after this function returns, so it copies what it needs. A strong
    // pointer here would make a cycle: the delegate holds the card, the card its buttons.
    b->addAction(
        [weak, action](kit::ui::Control&) {
          if (auto self = weak.lock()) ((*self).*action)();
        },
        kit::ui::ControlEvent::TouchUpInside);
    updateAlertView->addSubview(b);
    return b;
  };
  std::shared_ptr<kit::ui::Button> sure;
  if (mustUpdate) {
    sure = makeButton(Rect(0, buttonsY, w, kButtonHeight), "确定", Color::white(0.2), &AppDelegate::sureButtonClick);
  } else {
    makeButton(Rect(0, buttonsY, w / 2, kButtonHeight), "取消", Color::rgb(170, 170, 170),
               &AppDelegate::cancelButtonClick);
    // Starts 10 below the line and is 25 high, which leaves about 10 free beneath it in the row of
    // 45.
    auto divider = std::make_shared<kit::ui::View>(Rect(w / 2, lineY + 10, kLineThickness, 25));
    divider->backgroundColor = Color::rgb(235, 235, 235);
    updateAlertView->addSubview(divider);
    sure = makeButton(Rect(w / 2, buttonsY, w / 2, kButtonHeight), "确定", Color::white(0.2),
                      &AppDelegate::sureButtonClick);
  }
  updateAlertView->setFrame(Rect(x, cardTop, w, sure->frame().maxY()));
}

void AppDelegate::cancelButtonClick() { AppUpdateNewVersionAlertViewDisappear(); }

// The must-update prompt closes here too, and the flag set when it was drawn keeps it from coming
// back.
void AppDelegate::sureButtonClick() {
  AppUpdateNewVersionAlertViewDisappear();
  kit::ui::Application::shared().openURL(kit::Settings::shared().string(kStoreUrlSetting, kDefaultStoreUrl));
}

void AppDelegate::AppUpdateNewVersionAlertViewDisappear() {
  auto background = updateBackgroundView;
  if (!background) return;
  // Both blocks hold the view themselves, so it lives until the fade has ended and it is taken off
  // the screen.
  kit::ui::Animator::animate(
      kFadeDuration, 0, kit::ui::AnimationCurve::EaseInOut, [background] { background->alpha = 0; },
      [background](bool) { background->removeFromSuperview(); });
}

}  // namespace app
