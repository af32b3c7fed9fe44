/*
 * Edits a copy of orignStr in one text view and gives the result back only through the delegate on
 * saving, so leaving in another way drops the changes. Both the opening and each change take the
 * counter from descriptionLeft, but only a change also cuts the text.
 */
#include "app/organisation/VTReleaseInfoViewController.h"

#include <algorithm>

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTFont.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "kit/foundation/Utf16.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

void VTReleaseInfoViewController::viewDidLoad() {
  standardBar(*this, "课程描述", "保存");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kPageGrey;
  const double w = screenWidth();
  auto panel = band(Rect(0, 76, w, 220), Color::white(1));
  view()->addSubview(panel);
  textView = make<TextView>(Rect(12, 8, w - 24, 180));
  textView->font = VTFont::systemFontOfSize(15);
  textView->textColor = kDark;
  textView->delegate = static_cast<TextViewDelegate*>(this);
  panel->addSubview(textView);
  const std::string text = orignStr.value_or("");
  textView->setText(text);
  numLabel = label(Rect(w - 112, 192, 100, 20), "", 13, kPale, TextAlignment::Right);
  // Opening with more than 1000 characters shows 0 rather than a count below zero.
  numLabel->setText(std::to_string(std::max(0L, descriptionLeft(text))));
  // Opening with 950 units shows 50 in red; deleting one makes textViewDidChange turn it pale, as
  // 51 are left.
  if (kit::utf16::length(text) >= kOpenWarnAt) numLabel->textColor = kRed;
  panel->addSubview(numLabel);
  textView->becomeFirstResponder();
}

void VTReleaseInfoViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  NoConnection(nullptr, nullptr);
  Common::recordPagepathWithTitle("发布课程第二步-课程描述编辑");
}

void VTReleaseInfoViewController::textViewDidChange(TextView* view) {
  long left = descriptionLeft(view->text());
  // A text of exactly 1000 units also takes this path. After the cut the count is set to 0 without
  // measuring again.
  if (left <= 0) {
    view->setText(cutDescription(view->text()));
    left = 0;
  }
  numLabel->setText(std::to_string(left));
  numLabel->textColor = left > static_cast<long>(kDescriptionWarnAt) ? kPale : kRed;
}

void VTReleaseInfoViewController::rightCustomButtonClick(Button*) {
  const std::string text = textView->text();
  if (text.empty()) return tip("输入内容不能为空");
  // If the delegate is gone the text is dropped, but the screen still closes.
  if (auto* d = delegate.get()) d->getInfoContent(Common::filterEmoji(text));
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
