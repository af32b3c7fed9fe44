/*
 * Builds two bottom sheets on one pattern: a full-size view holds a contentView that starts below
 * the visible screen, setView() slides it up, and endView() slides it down and then removes the
 * whole view. The share panel needs videoPas before a form is built, since the form and its height
 * depend on it; the selection sheet needs its option texts and its two heights first. Button taps
 * arrive in btnclick(), which tells cancel from a choice by the tag and hands the choice to the
 * delegate.
 */
#include "app/foundation/VTShareView.h"

#include "app/foundation/VTAlertBtn.h"
#include "app/foundation/VTFont.h"
#include "kit/ui/Animator.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Label.h"
#include "kit/ui/Screen.h"

namespace app {

using namespace kit::ui;

namespace {

const Color kGreen = Color::rgb(30, 180, 130);
const Color kLabelGrey = Color::rgb(51, 51, 51);
const Color kSeparatorGrey = Color::rgb(205, 205, 205);
const Color kSheetGrey = Color::rgb(236, 237, 239);

// What addChannel() needs for one button. The forms copy these rows into a list in display order;
// the pointers lead to string literals, so the copies stay valid.
struct Channel {
  long tag;
  const char* image;
  const char* label;
};
const Channel kWechatChannel{VTShareView::kWechat, "wechat_share_icon", "微信"};
const Channel kCircleChannel{VTShareView::kCircle, "circle_share_icon", "朋友圈"};
const Channel kQQChannel{VTShareView::kQQ, "qq_share_icon", "QQ"};
const Channel kSinaChannel{VTShareView::kSina, "weibo_share_icon", "新浪微博"};
const Channel kSmsChannel{VTShareView::kSms, "sms_share_icon", "短信"};

// Asked afresh on each call, so a slide uses the screen's bounds at that moment.
Size screenSize() { return Screen::main().bounds().size; }

}  // namespace

std::string VTShareView::wayForIndex(long index) {
  // The request numbers the channels differently from the panel: index 1 gives "2" and index 5
  // gives "1". Cancel and unknown indexes give an empty string.
  switch (index) {
    case kWechat: return "2";
    case kCircle: return "3";
    case kQQ: return "4";
    case kSina: return "5";
    case kSms: return "1";
    default: return {};
  }
}

VTShareView::VTShareView(const Rect& frame) : View(frame) {
  const Size s = screenSize();
  // Starts with its top at the screen's bottom edge, so nothing shows until setView() moves it and
  // gives it the final height.
  contentView = std::make_shared<View>(Rect(0, s.height, s.width, kPanelHeight));
  contentView->backgroundColor = Color::whiteColor();
  addSubview(contentView);
  // A tap anywhere outside the buttons closes the panel.
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->addTarget(this, &VTShareView::endView);
  addGestureRecognizer(tap);
}

void VTShareView::addTopLine() {
  auto line = std::make_shared<View>(Rect(0, 0, contentView->frame().width(), 1));
  line->backgroundColor = kGreen;
  contentView->addSubview(line);
}

// Sets one button with its label 6 points below, and leaves the label's bottom edge in
// labelsBottom_ for addCancelButton(). With top 13 that edge is 13 + 44 + 6 + 12 = 75.
void VTShareView::addChannel(long tag, const std::string& image, const std::string& label, double x, double top) {
  auto button = std::make_shared<Button>(Rect(x, top, kButtonSize, kButtonSize));
  button->setBackgroundImage(Image::imageNamed(image));
  button->tag = static_cast<int>(tag);
  button->addTarget(this, &VTShareView::btnclick, ControlEvent::TouchUpInside);
  contentView->addSubview(button);

  // The Weibo label is wider than its button.
  const double extra = tag == kSina ? 4 : 0;
  // Half of the extra width goes to each side: the Weibo label is 48 wide and starts 2 points left
  // of its 44-point button, so it stays centred under it.
  auto text = std::make_shared<Label>(Rect(x - extra / 2, top + kButtonSize + 6, kButtonSize + extra, 12));
  text->setText(label);
  text->textAlignment = TextAlignment::Center;
  text->font = VTFont::systemFontOfSize(12);
  text->textColor = kLabelGrey;
  contentView->addSubview(text);
  labelsBottom_ = text->frame().maxY();
}

// Must come after the channels, because labelsBottom_ is still 0 before the first one. With 75 the
// button runs from 99 to 133, which leaves 12 points below it in the 145-point panel.
void VTShareView::addCancelButton() {
  const double w = contentView->frame().width();
  auto cancel = std::make_shared<Button>(Rect(12, labelsBottom_ + 24, w - 24, 34));
  cancel->setTitle(kCancelTitle);
  cancel->setTitleColor(kGreen);
  cancel->titleLabel()->font = VTFont::systemFontOfSize(15);
  cancel->borderColor = kGreen;
  cancel->borderWidth = 1;
  cancel->cornerRadius = 2;
  cancel->tag = static_cast<int>(kCancel);
  cancel->addTarget(this, &VTShareView::btnclick, ControlEvent::TouchUpInside);
  contentView->addSubview(cancel);
}

void VTShareView::initShareNormalView() {
  addTopLine();
  const double w = contentView->frame().width();
  // Five buttons with six equal gaps, the outer margins included: at width 375 a gap is (375 -
  // 220) / 6, about 25.8, so the second button starts at about 95.7.
  const double gap = (w - 5 * kButtonSize) / 6;
  double x = gap;
  for (const Channel& c : {kWechatChannel, kCircleChannel, kQQChannel, kSinaChannel, kSmsChannel}) {
    addChannel(c.tag, c.image, c.label, x, kButtonTop);
    x += kButtonSize + gap;
  }
  addCancelButton();
}

void VTShareView::initSpecialShareView() {
  addTopLine();
  const double w = contentView->frame().width();
  double top = kButtonTop;
  if (!videoPas.empty()) {
    auto title = std::make_shared<Label>(Rect(12, 0, 150, 60));
    title->setText(kPasswordTitle);
    title->textColor = Color::blackColor();
    title->font = VTFont::systemFontOfSize(15);
    contentView->addSubview(title);

    shareVideoPassSwitch = std::make_shared<Switch>();
    // The new switch's own size is used to put it 12 points from the right edge and in the middle
    // of the 60-point row.
    const Size sw = shareVideoPassSwitch->frame().size;
    shareVideoPassSwitch->setFrame(Rect(screenSize().width - 12 - sw.width, 1 + (60 - sw.height) / 2, sw.width, sw.height));
    // The scale comes after the frame, so the position above is worked out from the unscaled size.
    shareVideoPassSwitch->setTransform(AffineTransform::makeScale(0.9, 0.9));
    shareVideoPassSwitch->onTintColor = kGreen;
    shareVideoPassSwitch->setOn(true);
    contentView->addSubview(shareVideoPassSwitch);

    separateLineImageView = std::make_shared<ImageView>(Rect(12, 60, w - 24, 0.8));
    separateLineImageView->backgroundColor = kSeparatorGrey;
    contentView->addSubview(separateLineImageView);
    // The channels move down from 13 to 60 + 0.8 + 13 = 73.8; the 60 points between the two panel
    // heights make room for this.
    top = separateLineImageView->frame().maxY() + kButtonTop;
  }
  // Here the outer margins are fixed at 17 each, hence the 34, and only the three inner gaps share
  // the rest: at width 320 a gap is (320 - 176 - 34) / 3, about 36.7.
  const double gap = (w - 4 * kButtonSize - 34) / 3;
  double x = 17;
  for (const Channel& c : {kWechatChannel, kCircleChannel, kQQChannel, kSmsChannel}) {
    addChannel(c.tag, c.image, c.label, x, top);
    x += kButtonSize + gap;
  }
  addCancelButton();
}

void VTShareView::setView() {
  const Size s = screenSize();
  // videoPas must still be what it was when the form was built, or the height will not fit the
  // rows. On a 667-point screen the top comes to rest at 522, or at 462 with a password.
  const double h = videoPas.empty() ? kPanelHeight : kPasswordPanelHeight;
  Animator::animate(kSlideSeconds, 0, AnimationCurve::EaseInOut,
                    [this, s, h] { contentView->setFrame(Rect(0, s.height - h, s.width, h)); }, nullptr);
}

// Needs a panel held by a shared_ptr, since shared_from_this() fails without one.
void VTShareView::endView() {
  const Size s = screenSize();
  // Only y changes, so the ordinary panel and the taller password panel each slide down at their
  // own height.
  Rect f = contentView->frame();
  f.origin.y = s.height + 1;
  // The animation's completion holds the panel until it is removed.
  auto self = std::static_pointer_cast<VTShareView>(shared_from_this());
  Animator::animate(kSlideSeconds, 0, AnimationCurve::EaseInOut, [this, f] { contentView->setFrame(f); },
                    [self](bool) { self->removeFromSuperview(); });
}

void VTShareView::btnclick(Button* sender) {
  const long tag = sender->tag;
  if (tag == kCancel) return endView();
  VTShareViewDelegate* d = delegate.get();
  if (!d) return;
  // The switch's existence decides which operation is used. There is no fallback: with the
  // password row, a delegate that answers only to btnClick() is not told of the tap.
  if (shareVideoPassSwitch) {
    if (d->respondsToBtnClickAtIndexSwitch()) d->btnClick_AtIndex_Switch(this, tag, shareVideoPassSwitch.get());
  } else if (d->respondsToBtnClickAtIndex()) {
    d->btnClick(this, tag);
  }
}

// ---- VTSelectView

VTSelectView::VTSelectView(const Rect& frame) : View(frame) {
  const Size s = screenSize();
  // The height is provisional while the sheet is hidden; setView() replaces it with getHight().
  contentView = std::make_shared<View>(Rect(0, s.height + 1, s.width, kHiddenHeight));
  contentView->backgroundColor = kSheetGrey;
  addSubview(contentView);
  auto tap = std::make_shared<TapGestureRecognizer>();
  tap->addTarget(this, &VTSelectView::endView);
  addGestureRecognizer(tap);
}

// Call once, after the texts and heights are set, because each call adds a full set of buttons.
void VTSelectView::initWithBtnArr() {
  const double w = screenSize().width;
  double bottom = 0;
  for (size_t i = 0; i < btnArr.size(); ++i) {
    // The sheet's grey shows through between the options as separator lines. With btnHight 50 and
    // lineHight 1, three options start at 0, 51 and 102.
    auto option = std::make_shared<VTAlertBtn>(Rect(0, i * (btnHight + lineHight), w, btnHight));
    option->backgroundColor = Color::whiteColor();
    // Options count up from 1001, so none of them can be mistaken for cancel, which is 1000.
    option->tag = static_cast<int>(kFirstOption + i);
    option->addTarget(this, &VTSelectView::btnclick, ControlEvent::TouchUpInside);
    // alertArr may be shorter than btnArr; options beyond its end get an empty second text.
    option->setBtnWith(btnArr[i], i < alertArr.size() ? alertArr[i] : "");
    contentView->addSubview(option);
    bottom = option->frame().maxY();
  }
  auto cancel = std::make_shared<Button>(Rect(0, bottom + lineHight + 2, w, btnHight));
  cancel->backgroundColor = Color::whiteColor();
  cancel->setTitle("取消");
  cancel->setTitleColor(kLabelGrey);
  cancel->tag = static_cast<int>(kCancel);
  cancel->addTarget(this, &VTSelectView::btnclick, ControlEvent::TouchUpInside);
  contentView->addSubview(cancel);
}

// Must agree with the layout in initWithBtnArr(). For three options of 50 with lines of 1 it gives
// 4 * 50 + 3 + 2 = 205, and the cancel button there runs from 155 to 205.
double VTSelectView::getHight() const {
  const double n = static_cast<double>(btnArr.size());
  return (n + 1) * btnHight + n * lineHight + 2;
}

void VTSelectView::setView() {
  const Size s = screenSize();
  const double h = getHight();
  Animator::animate(0.3, 0, AnimationCurve::EaseInOut,
                    [this, s, h] { contentView->setFrame(Rect(0, s.height - h, s.width, h)); }, nullptr);
}

void VTSelectView::endView() {
  const Size s = screenSize();
  // Held by the completion, so that the view and its contentView outlive the slide even if the
  // parent lets go earlier.
  auto self = std::static_pointer_cast<VTSelectView>(shared_from_this());
  Animator::animate(0.2, 0, AnimationCurve::EaseInOut,
                    [this, s] { contentView->setFrame(Rect(0, s.height + 1, s.width, kHiddenHeight)); },
                    [self](bool) { self->removeFromSuperview(); });
}

void VTSelectView::btnclick(Button* sender) {
  if (sender->tag == kCancel) return endView();
  // The tag is passed on unchanged, so the option's place in btnArr is the tag minus kFirstOption.
  // The sheet stays open after a choice until endView() is called.
  if (auto* d = delegate.get(); d && d->respondsToBtnClickAtIndex()) d->btnClick(this, sender->tag);
}

}  // namespace app
