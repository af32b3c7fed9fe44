// The crawler's books and ways: what each kind of screen offered and what was
// tapped there, a target found again where it lies now, and the ways back to
// a screen (as a user goes back, else from the root by the taps that led there).
#include "tests/e2e/sweep/ScreenCrawler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpSession.h"
#include "kit/render/InputRouter.h"
#include "kit/render/Renderer.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PickerView.h"
#include "kit/ui/WebView.h"
#include "tests/e2e/sweep/CrawlerRun.h"
#include "tests/e2e/sweep/CrawlerViews.h"

namespace e2e::sweep {

using namespace kit::ui;
using namespace views;

// What was offered and what was tapped ---------------------------------------------------

void ScreenCrawler::offer(const std::string& kind, const std::string& way, const std::vector<Target>& targets,
                          const std::string& why) {
  auto& offered = offered_[kind];
  for (const auto& t : targets) offered.try_emplace(offerOf(t), Offered{t, way, why});
}

void ScreenCrawler::noteTapped(const std::string& kind, const Target& target, Outcome outcome) {
  const std::string key = offerOf(target);
  const std::string place = target.locator + "|" + target.what;
  auto& offered = offered_[kind];
  auto it = offered.try_emplace(key, Offered{target, {}, {}}).first;
  switch (outcome) {
    case Outcome::Changed:
    case Outcome::Navigated:
    case Outcome::Nothing:
      tapped_[kind].insert(key);
      if (!target.alike.empty()) tappedAlike_[kind].insert(target.alike);
      missed_[kind].erase(place);
      break;
    case Outcome::Unreachable:
      it->second.why = "covered: a finger there lands on another view";
      missed_[kind][place] = Offered{target, it->second.way, it->second.why};
      break;
    case Outcome::Vanished:
      it->second.why = "gone when it was to be tapped";
      missed_[kind][place] = Offered{target, it->second.way, it->second.why};
      break;
  }
}

std::vector<Untapped> ScreenCrawler::untapped() const {
  std::vector<Untapped> out;
  for (const auto& [kind, offered] : offered_) {
    const auto tapped = tapped_.find(kind);
    const auto alike = tappedAlike_.find(kind);
    std::set<std::string> named;
    for (const auto& [key, o] : offered) {
      if (tapped != tapped_.end() && tapped->second.count(key)) continue;
      // A row of a kind whose rows were tapped (and led alike): answered by them.
      if (!o.target.alike.empty() && alike != tappedAlike_.end() && alike->second.count(o.target.alike)) continue;
      out.push_back({kind, o.way, o.target, o.why});
      named.insert(o.target.locator);
    }
    // A control of a kind tapped elsewhere on the screen that an action was
    // meant for and did not reach.
    if (auto missed = missed_.find(kind); missed != missed_.end())
      for (const auto& [place, o] : missed->second)
        if (!named.count(o.target.locator)) out.push_back({kind, o.way, o.target, o.why});
  }
  return out;
}

std::optional<Target> ScreenCrawler::findAgain(const Target& target) {
  std::vector<Target> found = targetsOnTop();
  found.insert(found.end(), lastBeyond_.begin(), lastBeyond_.end());
  for (const auto& f : found)
    if (f.locator == target.locator && f.what == target.what) return f;
  for (const auto& f : found)
    if (f.kind == target.kind && offerOf(f) == offerOf(target)) return f;
  return std::nullopt;
}

// Ways ----------------------------------------------------------------------------------

std::string ScreenCrawler::wayText(const std::vector<Step>& way) const {
  std::string out = rootName_;
  for (const auto& s : way) out += " > " + s.target.label;
  return out;
}

bool ScreenCrawler::returnTo(const std::vector<Step>& way, const std::string& identity) {
  std::string ignored;
  closeAlerts(ignored);
  if (auto* focused = router_.focusedView()) focused->resignFirstResponder();
  // Back as a user goes back (a sheet's cancel, the desktop's Escape: a tap
  // on the screen's own back) while that leads there.
  for (size_t i = 0; i <= way.size() + 2 && screenIdentity() != identity; ++i) {
    if (auto sheet = sheetOnTop())
      sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    else
      router_.escape();
    Animator::finishAll();
    runPending();
    // A back that asks first (leaving an order) is answered as every
    // question is: the screen stays, and the way is taken again.
    closeAlerts(ignored);
  }
  if (screenIdentity() == identity) {
    // The screen gone back to may ask for its data again.
    rest();
    return true;
  }
  // Else from the root again, by the taps that led here.
  return replay(way);
}

bool ScreenCrawler::replay(const std::vector<Step>& way) {
  toRoot_();
  rest();
  for (const auto& step : way) {
    waitWhileBusy(kStepWait);
    std::shared_ptr<View> view;
    Point at;
    if (!aim(step.target, view, at)) return false;
    router_.pointerDown(at);
    router_.pointerUp(at);
    runPending();
    // Navigation may wait for a reply and an animation.
    settle([&] { return screenKind() == step.kindAfter; }, kStepVirtual, kStepWait);
    rest();
    if (screenKind() != step.kindAfter) return false;
  }
  return true;
}

bool ScreenCrawler::reach(const Sender& sender) {
  auto root = roots_.find(sender.root);
  if (root == roots_.end()) return false;
  rootName_ = sender.root;
  toRoot_ = root->second;
  return replay(sender.way);
}

}  // namespace e2e::sweep
