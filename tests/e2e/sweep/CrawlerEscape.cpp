// The crawler's look at the desktop's Escape: on each kind of screen as it is
// first met, the key must tap the back the screen shows, do pressed twice what
// one tap on that back does, and nothing where no back shows or something
// covers it.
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

void ScreenCrawler::escape() {
  router_.escape();
  lastTap_ = kit::Clock::steadyNow();
}

// Escape -----------------------------------------------------------------------------------

std::string ScreenCrawler::Effect::text() const {
  if (nothing()) return "nothing";
  std::string out = left ? "shows " + now : "stays";
  if (!alert.empty()) out += ", asks \"" + alert + "\"";
  if (!sheet.empty()) out += ", offers " + sheet;
  for (const auto& a : asked) out += ", sends " + a;
  return out;
}

std::string ScreenCrawler::chainKinds() const {
  std::string out;
  for (auto* vc : screenChain(window_)) out += (out.empty() ? "" : " > ") + vc->className();
  return out;
}

std::string ScreenCrawler::chainIdentity() const {
  std::string id;
  for (auto* vc : screenChain(window_)) id += vc->className() + "@" + serialOf(*vc) + ">";
  return id;
}

std::vector<std::string> ScreenCrawler::screensHeld() const {
  std::vector<std::string> held;
  std::function<void(ViewController*)> walk = [&](ViewController* vc) {
    held.push_back(vc->className() + "@" + serialOf(*vc));
    for (const auto& child : vc->childViewControllers()) walk(child.get());
    if (auto* shown = vc->presentedViewController()) walk(shown);
  };
  if (auto* root = window_->rootViewController()) walk(root);
  return held;
}

std::shared_ptr<View> ScreenCrawler::backInReach() {
  if (!hooks_.isBack) return nullptr;
  window_->layoutIfNeeded();
  // The front-most back drawn (a screen over another draws over its back);
  // a finger must land on it where it shows.
  std::shared_ptr<View> front;
  std::function<void(const std::shared_ptr<View>&)> walk = [&](const std::shared_ptr<View>& v) {
    if (v->hidden || v->alpha <= 0.01) return;
    if (auto* c = dynamic_cast<Control*>(v.get()); c && c->enabled() && hooks_.isBack(*v)) front = v;
    for (const auto& s : v->subviews()) walk(s);
  };
  walk(window_->sharedView());
  if (!front) return nullptr;
  const Rect part = visiblePart(*front, *window_);
  if (part.width() < 1 || part.height() < 1 || !reaches(*window_, *front, part.center())) return nullptr;
  return front;
}

ScreenCrawler::Effect ScreenCrawler::pressAndWatch(const std::function<void()>& press) {
  // Not the second press of a double tap of whatever was tapped before.
  if (const auto since = kit::Clock::steadyNow() - lastTap_; since <= kit::render::InputRouter::kMultiTapWindow)
    advance(std::chrono::duration_cast<std::chrono::milliseconds>(kit::render::InputRouter::kMultiTapWindow - since) +
            kWatchStep);
  const std::string before = chainIdentity();
  const size_t askedBefore = hooks_.peerRequests ? hooks_.peerRequests().size() : 0;
  // What was up before counts only where the press changed it.
  const auto sheetBefore = sheetOnTop();
  const auto alertsBefore = AlertView::visibleAlerts();
  press();
  lastTap_ = kit::Clock::steadyNow();
  runPending();
  for (auto t = std::chrono::milliseconds(0); t <= kWatch; t += kWatchStep) advance(kWatchStep);
  pollUntil(networkIdle, kReplyWait);
  runPending();
  waitWhileBusy(kBusyWait);
  Effect e;
  e.left = chainIdentity() != before;
  e.now = chainKinds();
  for (const auto& a : AlertView::visibleAlerts())
    if (std::find(alertsBefore.begin(), alertsBefore.end(), a) == alertsBefore.end())
      e.alert += (e.alert.empty() ? "" : " / ") + a->title + (a->title.empty() ? "" : " ") + a->message;
  if (alertsBefore.size() > AlertView::visibleAlerts().size()) e.alert += "(an alert answered)";
  if (auto sheet = sheetOnTop(); sheet != sheetBefore) {
    if (!sheet) e.sheet = "(the sheet put away)";
    for (long i = 0; sheet && i < sheet->numberOfButtons(); ++i)
      e.sheet += (i ? "|" : "") + sheet->buttonTitleAtIndex(i);
  }
  if (hooks_.peerRequests) {
    const auto all = hooks_.peerRequests();
    for (size_t i = askedBefore; i < all.size(); ++i) e.asked.insert(all[i]);
  }
  return e;
}

bool ScreenCrawler::backOnScreen(const std::vector<Step>& way, const std::string& kind, std::string& identity) {
  // The questions a press brought up, answered as the crawl answers them.
  std::string said;
  closeAlerts(said);
  if (kind.rfind("sheet:", 0) != 0)
    if (auto sheet = sheetOnTop()) sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
  Animator::finishAll();
  runPending();
  if (screenIdentity() == identity) return true;
  // Left for the screen before it: the way's last tap there opens it anew
  // (a whole way again would book, pay or publish again).
  const std::string before = way.size() >= 2 ? way[way.size() - 2].kindAfter : rootKind_;
  if (!way.empty() && screenKind() == before && sheetOnTop() == nullptr) {
    rest();
    std::shared_ptr<View> view;
    Point at;
    if (aim(way.back().target, view, at)) {
      router_.pointerDown(at);
      router_.pointerUp(at);
      lastTap_ = kit::Clock::steadyNow();
      runPending();
      settle([&] { return screenKind() == kind; }, kStepVirtual, kStepWait);
      rest();
      if (screenKind() == kind) {
        identity = screenIdentity();
        return true;
      }
    }
  }
  if (!replay(way)) return false;
  identity = screenIdentity();
  return true;
}

void ScreenCrawler::noteEscape(const std::string& kind, const std::string& what) {
  escapeFindings_.push_back({kind, wayNow_, what});
  if (std::getenv("VT_SWEEP_TRACE")) std::fprintf(stderr, "sweep: ESCAPE on %s: %s\n", kind.c_str(), what.c_str());
}

bool ScreenCrawler::checkEscape(std::vector<Step>& way, const std::string& kind, std::string& identity) {
  if (hooks_.reachedOnce && hooks_.reachedOnce(kind)) return true;
  ++escapeChecks_;
  rest();
  identity = screenIdentity();
  auto back = backInReach();
  const std::string backName = back ? labelOf(*back) : std::string();
  // The control a press of the key taps is the back the user reads here, or
  // none where none shows. With that, a press is that tap (the key taps the
  // control where a finger would), and each screen is left only twice more:
  // by the key pressed twice in a row and by the back tapped once.
  auto keyed = window_->reachableBackControl();
  if (static_cast<View*>(keyed.get()) != back.get()) {
    noteEscape(kind, !keyed ? "Escape reaches nothing; its back \"" + backName + "\" shows"
                     : back ? "Escape taps \"" + labelOf(*keyed) + "\", not its back \"" + backName + "\""
                            : "Escape taps \"" + labelOf(*keyed) + "\" where no back shows or a finger reaches it");
  }
  const Effect twice = pressAndWatch([&] {
    router_.escape();
    router_.escape();
  });
  if (!backOnScreen(way, kind, identity)) return false;
  if (!back) {
    if (!twice.nothing()) noteEscape(kind, "Escape acted where no back shows or a finger reaches it: " + twice.text());
    return true;
  }
  // The back itself, tapped where a finger lands on it.
  back = backInReach();
  if (!back) {
    noteEscape(kind, "its back \"" + backName + "\" is gone after the screen was opened anew");
    return true;
  }
  const Point at = visiblePart(*back, *window_).center();
  const Effect tapped = pressAndWatch([&] {
    router_.pointerDown(at);
    router_.pointerUp(at);
  });
  if (!backOnScreen(way, kind, identity)) return false;
  ++escapeBacks_;
  // (A back whose only request is the screen below asking for its data
  // again sends nothing of its own.)
  if (!tapped.alert.empty()) noteSender({rootName_, kind, way, std::nullopt, {}, true, tapped.alert});
  if (tapped.nothing())
    noteEscape(kind, "its back \"" + backName + "\" does nothing (the crawl names it too)");
  auto same = [](const Effect& a, const Effect& b) {
    return a.left == b.left && a.now == b.now && a.alert == b.alert && a.sheet == b.sheet && a.asked == b.asked;
  };
  if (!same(twice, tapped))
    noteEscape(kind, "Escape twice " + twice.text() + "; its back \"" + backName + "\" once " + tapped.text());
  return true;
}

void ScreenCrawler::escapeUnderCover(const std::string& cover, const std::string& kind) {
  ++escapesUnderCover_;
  const std::string before = screenIdentity();
  const size_t alerts = AlertView::visibleAlerts().size();
  // Read at once: a tap acts at once (a pop, a dismissal, a question), and
  // work the screen had posted before is not Escape's.
  router_.escape();
  if (screenIdentity() != before || AlertView::visibleAlerts().size() != alerts)
    noteEscape(kind, "Escape went past " + cover + ": now " + chainKinds());
  runPending();
}

}  // namespace e2e::sweep
