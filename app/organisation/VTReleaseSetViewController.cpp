/*
 * Edits one value of a course, with the title set by the opener deciding which fields exist. The
 * first appearance builds the panel; from then on the field pointers, not the title, tell the save
 * handler which check to run. A value that passes goes to the delegate with the index path, and
 * the screen pops. The title must be set before the view loads, since it also names the bar.
 */
#include "app/organisation/VTReleaseSetViewController.h"

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTFont.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/OrgViews.h"
#include "kit/ui/NavigationController.h"

namespace app {

using namespace kit::ui;
using namespace organisation;

void VTReleaseSetViewController::viewDidLoad() {
  standardBar(*this, titleIdentfierStr, "保存");
  VTBaseViewController::viewDidLoad();
  view()->backgroundColor = kPageGrey;
}

void VTReleaseSetViewController::viewWillAppear(bool animated) {
  VTBaseViewController::viewWillAppear(animated);
  if (titleIdentfierStr != kName && titleIdentfierStr != kPrice && titleIdentfierStr != kSeats) return;
  Common::recordPagepathWithTitle("发布课程第二步-" + titleIdentfierStr);
  // Appearances can repeat, for example when a covering screen goes away. An existing field means
  // the panel is there, and a second one would hide the text already typed.
  if (!nickField && !priceField && !peopleNumField) buildPanel();
}

std::shared_ptr<TextField> VTReleaseSetViewController::field(const Rect& frame, const std::string& placeholder,
                                                             const std::string& text) {
  auto f = make<TextField>(frame);
  f->font = VTFont::systemFontOfSize(16);
  f->textColor = Color::white(0.2);
  f->placeholder = placeholder;
  if (orginValueStr) f->setText(text);
  return f;
}

void VTReleaseSetViewController::buildPanel() {
  const double w = screenWidth();
  const bool seats = titleIdentfierStr == kSeats;
  // Two rows of 48 and the 1-point line between them make 97, which is why the second row starts
  // at 49.
  auto panel = band(Rect(0, kPanelTop, w, seats ? 2 * kRowHeight + 1 : kRowHeight), Color::white(1));
  view()->addSubview(panel);
  const std::string value = orginValueStr.value_or("");
  if (titleIdentfierStr == kName) {
    nickField = field(Rect(12, 0, w - 100, kRowHeight), "请输入课程名称", value);
    panel->addSubview(nickField);
    nickField->becomeFirstResponder();
  } else if (titleIdentfierStr == kPrice) {
    panel->addSubview(label(Rect(12, 0, 16, kRowHeight), "￥", 16, Color::white(0.2)));
    priceField = field(Rect(28, 0, w - 100, kRowHeight), "请输入价格", value);
    priceField->keyboardType = KeyboardType::DecimalPad;
    panel->addSubview(priceField);
    panel->addSubview(label(Rect(w - 60, 0, 40, kRowHeight), "/小时", 16, Color::white(0.2)));
    priceField->becomeFirstResponder();
  } else {
    // Seats travel as one text, remaining before total: "5/20" fills the fields with 5 and 20,
    // while "5" without a slash fills the first and leaves the total empty.
    const auto at = value.find('/');
    const std::string left = at == std::string::npos ? value : value.substr(0, at);
    const std::string all = at == std::string::npos ? "" : value.substr(at + 1);
    panel->addSubview(label(Rect(12, 0, 100, kRowHeight), "招生剩余人数", 16, Color::white(0.2)));
    peopleNumField = field(Rect(w - 112, 0, 100, kRowHeight), "不超过999人", left);
    panel->addSubview(band(Rect(12, 49 - 1, w - 12, 1), kPageGrey));
    panel->addSubview(label(Rect(12, 49, 100, kRowHeight), "该班课总人数", 16, Color::white(0.2)));
    totalNumField = field(Rect(w - 112, 49, 100, kRowHeight), "不超过999人", all);
    for (auto& f : {peopleNumField, totalNumField}) {
      f->textAlignment = TextAlignment::Right;
      f->keyboardType = KeyboardType::NumberPad;
      panel->addSubview(f);
    }
    peopleNumField->becomeFirstResponder();
  }
}

// buildPanel creates the fields of one kind, so at most one branch applies, and the total field
// exists whenever the remaining one does. With a title that has no panel, saving does nothing.
void VTReleaseSetViewController::rightCustomButtonClick(Button*) {
  Checked checked;
  if (nickField) checked = checkCourseName(nickField->text());
  else if (priceField) checked = checkCoursePrice(priceField->text());
  else if (peopleNumField) checked = checkCourseSeats(peopleNumField->text(), totalNumField->text());
  else return;
  if (!checked.ok()) return tip(*checked.refusal);
  // A trailing point is completed in the field itself, as the user sees it.
  if (priceField) priceField->setText(checked.value);
  // The value is handed over before the pop; if the delegate is gone, the screen still closes.
  if (auto* d = delegate.get()) d->getDetialContent(checked.value, indexPath);
  if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace app
