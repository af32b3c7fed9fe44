// The crawler's second half: acting on what a screen offers as a finger
// would, watching the drawn frame, and exploring the screens it opens.
#include "tests/e2e/sweep/ScreenCrawler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/foundation/Dispatch.h"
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
#include "tests/e2e/sweep/CrawlerViews.h"

namespace e2e::sweep {

using namespace kit::ui;
using namespace views;

namespace {

// What is typed into a field: a digit, which every field takes (phone
// numbers, codes, amounts and names alike).
const std::string kTyped = "1";
// How far a wheel is dragged, in rows.
constexpr double kWheelRows = 2;
// A generous bound on the posted work one step runs.
constexpr int kMaxPendingRounds = 2000;
// Controls an action brings into sight that are tried at once (a guide put
// away shows a whole calendar; a stepper's plus lights its minus among the
// form's rows).
constexpr int kMaxRevealed = 40;
// How many rounds of replies that ask for more a screen may go through.
constexpr int kMaxReplyRounds = 8;

void runPending() {
  auto& loop = kit::RunLoop::main();
  for (int i = 0; i < kMaxPendingRounds; ++i) {
    loop.runOnce();
    if (!loop.hasPendingWork()) return;
  }
}

// How often a wait looks again at what it waits for.
constexpr std::chrono::milliseconds kPollSlice{10};

// The requests the peer recorded more than once since `from` (one entry each).
std::vector<std::string> twiceIn(const std::vector<std::string>& record, size_t from) {
  std::map<std::string, int> seen;
  std::vector<std::string> twice;
  for (size_t i = from; i < record.size(); ++i)
    if (++seen[record[i]] == 2) twice.push_back(record[i]);
  return twice;
}

std::shared_ptr<ActionSheet> sheetOnTop() {
  auto sheets = ActionSheet::visibleSheets();
  return sheets.empty() ? nullptr : sheets.back();
}

}  // namespace

bool networkIdle() {
  return kit::net::HttpSession::outstanding() == 0 && !kit::RunLoop::main().hasPendingWork();
}

// A reply handed to another thread's queue counts down there, waking nobody
// here: the wait looks again every slice.
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (kit::RunLoop::main().runUntil(done, kPollSlice)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
}

// Followed down from the window's root through modal screens and the
// containers' shown children.
std::vector<ViewController*> screenChain(Window* window) {
  std::vector<ViewController*> chain;
  ViewController* top = window->rootViewController();
  while (top) {
    chain.push_back(top);
    if (auto* shown = top->presentedViewController()) {
      top = shown;
      continue;
    }
    auto children = top->appearanceChildren();
    top = children.empty() ? nullptr : children.back();
  }
  return chain;
}

void ScreenCrawler::escape() {
  router_.escape();
  lastTap_ = kit::Clock::steadyNow();
}

void ScreenCrawler::noteSender(Sender sender) {
  // A way that cannot be taken twice is not taken again for a fault.
  if (hooks_.reachedOnce) {
    if (hooks_.reachedOnce(sender.screen)) return;
    for (const auto& step : sender.way)
      if (hooks_.reachedOnce(step.kindAfter)) return;
  }
  const std::string key = sender.screen + "|" + (sender.back ? "back" : offerOf(sender.target)) + "|" +
                          (sender.opener ? offerOf(*sender.opener) : "");
  if (senderKeys_.insert(key).second) senders_.push_back(std::move(sender));
}

ScreenCrawler::ScreenCrawler(Window* window, Hooks hooks, CrawlLimits limits)
    : window_(window), hooks_(std::move(hooks)), limits_(limits), router_(window) {}

// Frames and screens --------------------------------------------------------------------

QImage ScreenCrawler::frame() const {
  window_->layoutIfNeeded();
  return kit::render::Renderer::render(*window_, 1, Qt::black);
}

int ScreenCrawler::differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return a.width() * a.height();
  const auto rowBytes = static_cast<size_t>(a.width()) * sizeof(QRgb);
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    if (std::memcmp(pa, pb, rowBytes) == 0) continue;  // most rows of two frames are alike
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = pa[x], q = pb[x];
      if (p == q) continue;
      const int d = std::abs(static_cast<int>((p >> 16) & 0xff) - static_cast<int>((q >> 16) & 0xff)) +
                    std::abs(static_cast<int>((p >> 8) & 0xff) - static_cast<int>((q >> 8) & 0xff)) +
                    std::abs(static_cast<int>(p & 0xff) - static_cast<int>(q & 0xff));
      if (d > 24) ++n;
    }
  }
  return n;
}

std::string ScreenCrawler::screenKind() const {
  if (auto sheet = sheetOnTop()) {
    std::string titles;
    for (long i = 0; i < sheet->numberOfButtons(); ++i) titles += (i ? "|" : "") + sheet->buttonTitleAtIndex(i);
    return "sheet:" + titles;
  }
  auto chain = screenChain(window_);
  return chain.empty() ? std::string("(none)") : chain.back()->className();
}

std::string ScreenCrawler::serialOf(kit::ui::Responder& r) const {
  // Not the address: a screen opened anew may take the place of one that is
  // gone, and must not pass for it.
  auto& [alive, serial] = serials_[&r];
  if (alive.expired() || alive.lock().get() != static_cast<void*>(&r)) {
    alive = std::weak_ptr<void>(r.weak_from_this());
    serial = ++lastSerial_;
  }
  return std::to_string(serial);
}

std::string ScreenCrawler::screenIdentity() const {
  std::string id;
  for (auto* vc : screenChain(window_)) id += vc->className() + "@" + serialOf(*vc) + ">";
  if (auto sheet = sheetOnTop()) id += "sheet@" + serialOf(*sheet);
  return id;
}

// Acting and watching --------------------------------------------------------------------

QImage ScreenCrawler::pageFromTop(const Target& link) {
  auto scroll = std::dynamic_pointer_cast<ScrollView>(locate(link.locator));
  if (!scroll) return frame();
  scroll->setContentOffset({scroll->contentOffset().x, scroll->minimumContentOffset().y}, false);
  return frame();
}

Outcome ScreenCrawler::act(Target& target, std::string& alert) {
  // Every action meets a screen that has had every reply so far (a list
  // going back reloads, and its rows act on what the reply brings).
  pollUntil(networkIdle, kStepWait);
  runPending();
  // Every action starts from the top of the screen, and only what it needs
  // is scrolled into sight: how far earlier actions left a page scrolled
  // decides which of two stacked controls takes a tap (bars fade in as a
  // page scrolls).
  scrollAllToTop();
  std::shared_ptr<View> view;
  Point at;
  const bool inReach = aim(target, view, at);
  if (!view) return Outcome::Vanished;
  // Named by what it says when it is tapped: an earlier action may have
  // changed it (another venue's page in the same place).
  if (target.labelIsOwn) target.label = labelOf(*view);
  if (!inReach) {
    // Drawn where it was found but under something that now takes the
    // finger: a user taps what they see and meets what lies over it.
    const Rect part = visiblePart(*view, *window_);
    if (target.kind != TargetKind::Control || part.width() < 1 || part.height() < 1 ||
        (Keyboard::isVisible() && Keyboard::frame().contains(at)))
      return Outcome::Unreachable;
  }
  // As a user's finger: a tap right after one at the same place would be the
  // second tap of a double tap, which the window gives to the view the first
  // one hit or to none.
  if (const auto since = kit::Clock::steadyNow() - lastTap_; since <= kit::render::InputRouter::kMultiTapWindow)
    advance(std::chrono::duration_cast<std::chrono::milliseconds>(kit::render::InputRouter::kMultiTapWindow - since) +
            kWatchStep);
  const QImage pageBefore = target.kind == TargetKind::Link ? pageFromTop(target) : QImage();
  if (target.kind == TargetKind::Link) aim(target, view, at);
  const QImage before = frame();
  const std::string identity = screenIdentity();
  const std::string kindBefore = screenKind();
  listsBeforeAct_ = lists();
  const size_t recordBefore = hooks_.peerRecord ? hooks_.peerRecord().size() : 0;
  const size_t sentBefore = hooks_.peerRequests ? hooks_.peerRequests().size() : 0;
  bool doubled = false;
  ++actions_;
  lastQuestion_ = false;
  lastWasBack_ = hooks_.isBack && hooks_.isBack(*view);
  switch (target.kind) {
    case TargetKind::Wheel: {
      // A finger turning the wheel by two rows, held still before it lets go
      // (so nothing is thrown and the wheel rests where it was pulled).
      double row = 32;
      if (auto* picker = enclosing<PickerView>(*view))
        for (long c = 0; c < picker->numberOfComponents(); ++c)
          if (picker->wheelOfComponent(c) == view) row = picker->rowHeightOfComponent(c);
      router_.pointerDown(at);
      for (int i = 1; i <= 4; ++i) router_.pointerMoved({at.x, at.y - kWheelRows * row * i / 4});
      hooks_.advance(std::chrono::milliseconds(200));
      router_.pointerUp({at.x, at.y - kWheelRows * row});
      break;
    }
    case TargetKind::Field:
      router_.pointerDown(at);
      router_.pointerUp(at);
      runPending();
      router_.typeText(kTyped);
      break;
    default: {
      const size_t out = kit::net::HttpSession::outstanding();
      router_.pointerDown(at);
      router_.pointerUp(at);
      // A walk that doubles every tap (limits_.doubleTaps) taps again at once;
      // otherwise a control whose tap sent something to a peer is tapped again,
      // as a user's quick second tap would, before the world answers.
      const bool tapped = target.kind == TargetKind::Control || target.kind == TargetKind::Cell ||
                          target.kind == TargetKind::Gesture;
      if (limits_.doubleTaps) {
        router_.pointerDown(at);
        router_.pointerUp(at);
      } else if (tapped && !target.isSwitch && hooks_.peerRecord &&
                 kit::net::HttpSession::outstanding() > out && screenIdentity() == identity) {
        tapAgainBeforeAnyAnswer(at);
        doubled = true;
      }
      break;
    }
  }
  lastTap_ = kit::Clock::steadyNow();
  runPending();
  Outcome outcome = watch(before, identity, alert);
  lastSent_ = hooks_.peerRequests ? hooks_.peerRequests().size() - sentBefore : 0;
  if (doubled)
    for (const auto& request : twiceIn(hooks_.peerRecord(), recordBefore))
      sentTwice_.push_back({kindBefore, wayNow_, target.label, request});
  // A link that shows its own page again (scrolled back to its top) did
  // nothing a user could use: the page is compared from its top.
  if (target.kind == TargetKind::Link && outcome == Outcome::Changed && screenIdentity() == identity &&
      differing(pageFromTop(target), pageBefore) <= kChangedPixels)
    outcome = Outcome::Nothing;
  if (target.kind == TargetKind::Field && screenIdentity() == identity) {
    // The field as it was found, and the keyboard away.
    if (router_.focusedView() == view.get()) router_.backspace();
    if (auto* focused = router_.focusedView()) focused->resignFirstResponder();
    runPending();
  }
  if (std::getenv("VT_SWEEP_TRACE"))
    std::fprintf(stderr, "sweep: on %s, %s \"%s\" at %s: %d, now %s%s [%s]\n", kindBefore.c_str(),
                 kindName(target.kind), target.label.c_str(), target.locator.c_str(), static_cast<int>(outcome),
                 screenKind().c_str(), alert.empty() ? "" : (", said " + alert).c_str(), target.what.c_str());
  return outcome;
}

// A user's quick second tap of a control whose tap sent something: in the same
// turn of the run loop, so no answer can have been handled between the two
// taps whatever the machine's speed (what the second tap meets is decided by
// the client's rule, not by how soon the world answered).
void ScreenCrawler::tapAgainBeforeAnyAnswer(Point at) {
  router_.pointerDown(at);
  router_.pointerUp(at);
  ++secondTaps_;
}

Outcome ScreenCrawler::watch(const QImage& before, const std::string& identity, std::string& alert) {
  auto changed = [&] {
    if (screenIdentity() != identity) return true;
    return differing(frame(), before) > kChangedPixels;
  };
  bool seen = false;
  for (auto t = std::chrono::milliseconds(0); t <= kWatch; t += kWatchStep) {
    runPending();
    if ((seen = changed())) break;
    advance(kWatchStep);
  }
  // A waiting overlay over the back takes its taps, and so Escape's.
  if (hooks_.isBack && hooks_.busy() && !backInReach()) escapeUnderCover("a waiting overlay", screenKind());
  // A reply from a peer may be on its way: it is waited for (bounded, in
  // real time, as it comes over loopback) and handled before the outcome is
  // read, also after a change (a spinner while it comes), so that the screen
  // it opens counts whichever comes first.
  pollUntil(networkIdle, kReplyWait);
  runPending();
  waitWhileBusy(kBusyWait);
  seen = seen || changed();
  if (!seen) return Outcome::Nothing;
  if (screenIdentity() != identity) return Outcome::Navigated;
  if (hooks_.isBack && !AlertView::visibleAlerts().empty()) escapeUnderCover("an alert", screenKind());
  closeAlerts(alert);
  return screenIdentity() != identity ? Outcome::Navigated : Outcome::Changed;
}

void ScreenCrawler::closeAlerts(std::string& said) {
  for (int i = 0; i < 4; ++i) {
    auto alerts = AlertView::visibleAlerts();
    if (alerts.empty()) return;
    auto alert = alerts.back();
    if (!said.empty()) said += " / ";
    said += alert->title + (alert->title.empty() || alert->message.empty() ? "" : " ") + alert->message;
    if (alert->numberOfButtons() > 1) lastQuestion_ = true;
    alert->tapButtonAtIndex(alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0);
    runPending();
  }
}

void ScreenCrawler::advance(std::chrono::milliseconds by) {
  // Replies take no virtual time: the clock moves on only once every reply
  // so far has been handled, so what a screen does with a reply never races
  // its timers (a countdown's tick, a notice's fade) from run to run.
  pollUntil(networkIdle, kStepWait);
  hooks_.advance(by);
  runPending();
}

bool ScreenCrawler::settle(const std::function<bool()>& done, std::chrono::milliseconds virtualLimit,
                           std::chrono::milliseconds realLimit) {
  // Replies come over loopback in real time and are waited for as they are;
  // with none on its way, time moves on the virtual clock (a spinner fades,
  // a push animates).
  const auto end = std::chrono::steady_clock::now() + realLimit;
  auto spent = std::chrono::milliseconds(0);
  auto lastMoved = std::chrono::steady_clock::now();  // a reply in flight, or the clock moved
  for (;;) {
    runPending();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    if (!networkIdle()) {
      pollUntil(networkIdle, kPollSlice);
      lastMoved = std::chrono::steady_clock::now();
      continue;
    }
    // Work on other threads (a text fetched in the background) is given a
    // slice of real time before the clock moves, and once the virtual bound
    // is spent, limits_.quietWait of real time with nothing at all on its
    // way: a screen that has not come by then is not coming (a way the world
    // now refuses took the rest of the real bound, 18 s, each time). Work
    // still running on the shared workers is on its way, however slow a
    // loaded machine makes it: a slow screen is no lost one.
    if (kit::RunLoop::main().runUntil(done, kPollSlice)) return true;
    if (spent >= virtualLimit) {
      // (The workers first: what one of them posts as it ends is on the
      // main loop by the time it reads idle.)
      const bool workersIdle = kit::waitForGlobalWork(std::chrono::milliseconds(0));
      if (!workersIdle || !networkIdle()) lastMoved = std::chrono::steady_clock::now();
      if (std::chrono::steady_clock::now() - lastMoved >= limits_.quietWait) return false;
      continue;
    }
    hooks_.advance(kWatchStep);
    spent += kWatchStep;
    lastMoved = std::chrono::steady_clock::now();
  }
}

void ScreenCrawler::waitWhileBusy(std::chrono::milliseconds limit) {
  settle([&] { return !hooks_.busy(); }, limit, limit);
}

void ScreenCrawler::rest() {
  waitWhileBusy(kBusyWait);
  constexpr auto kRestStep = std::chrono::milliseconds(750);
  for (auto t = std::chrono::milliseconds(0); t < kRest; t += kRestStep) advance(kRestStep);
  Animator::finishAll();
  runPending();
  std::string ignored;
  closeAlerts(ignored);
  // Data a screen asked for may still arrive, and its reply may ask for
  // more: each round waits (bounded, in real time) until every request has
  // had its reply handled, then lets the screen draw it. The frame itself is
  // no sign of rest: countdowns keep redrawing.
  for (int round = 0; round < kMaxReplyRounds; ++round) {
    if (!pollUntil(networkIdle, kStepWait)) break;
    waitWhileBusy(kBusyWait);
    Animator::finishAll();
    runPending();
    closeAlerts(ignored);
    if (networkIdle()) break;
  }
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

void ScreenCrawler::crawl(const std::string& rootName, std::function<void()> toRoot) {
  rootName_ = rootName;
  toRoot_ = std::move(toRoot);
  roots_[rootName] = toRoot_;
  toRoot_();
  rest();
  std::vector<Step> way;
  explore(way);
}

bool ScreenCrawler::mayExplore(const std::string& kind, int depth) const {
  auto it = explored_.find(kind);
  if (it == explored_.end() || static_cast<int>(it->second.size()) < limits_.maxVariants) return true;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const Offer& o) { return !o.cut.empty() && depth < o.depth; });
}

void ScreenCrawler::explore(std::vector<Step>& way) {
  const std::string kind = screenKind();
  const int depth = static_cast<int>(way.size());
  if (!mayExplore(kind, depth)) return;
  // The way of this screen names what Escape does here, until its
  // exploration ends (the screens it opens name their own).
  struct WayNow {
    std::string& now;
    std::string saved;
    ~WayNow() { now = saved; }
  } wayScope{wayNow_, wayNow_};
  wayNow_ = wayText(way);
  if (hooks_.isBack && !explored_.count(kind) && !escapeChecked_.count(kind)) {
    escapeChecked_.insert(kind);
    std::string here = screenIdentity();
    if (!checkEscape(way, kind, here)) {
      lost_.push_back(kind + " (by " + wayText(way) + ", after Escape)");
      return;
    }
  }
  // From the top, as the screen opened: headers shrink as their table scrolls.
  scrollAllToTop();
  std::vector<Target> targets = targetsOnTop();
  if (targets.empty()) {
    // Still loading under its overlay: once more when it has come to rest.
    rest();
    targets = targetsOnTop();
  }
  // A kind explored before is explored again only where it offers other
  // controls (another way there may lead elsewhere), or where the ways on
  // from it, cut short by the depth before, are in reach now (the login gate
  // met deep in a venue's page first, and then from the personal centre).
  // Everything found is offered by this kind of screen, tried or not.
  offer(kind, wayText(way), targets, "not tried");
  offer(kind, wayText(way), lastBeyond_, "beyond the bound of the controls tried on one screen");
  std::set<std::string> offered;
  for (const auto& t : targets) offered.insert(offerOf(t));
  auto& offers = explored_[kind];
  auto same = std::find_if(offers.begin(), offers.end(), [&](const Offer& o) { return o.targets == offered; });
  // Explored again for its ways on: only what led to a screen left
  // unexplored for the depth is tried.
  const bool onwardOnly = same != offers.end();
  // Explored again as it offers other controls: the controls no time before
  // offered are tried; a screen that offers only fewer is tried whole, as it
  // was set up for another purpose (the code screen of a forgotten password).
  std::set<std::string> fresh = offered;
  for (const auto& o : offers)
    for (const auto& t : o.targets) fresh.erase(t);
  const bool freshOnly = !onwardOnly && !offers.empty() && !fresh.empty();
  std::set<std::string> cutBefore;
  if (onwardOnly) {
    if (same->cut.empty() || depth >= same->depth) return;
    same->depth = depth;
    cutBefore.swap(same->cut);
  } else {
    if (static_cast<int>(offers.size()) >= limits_.maxVariants) {
      for (auto& [key, o] : offered_[kind])
        if (o.why == "not tried" && !tapped_[kind].count(key))
          o.why = "offered only after its kind of screen was explored as often as the crawl allows";
      return;
    }
    offers.push_back({offered, depth, {}});
    same = offers.end() - 1;
  }
  // (By index: exploring on may add offers of this kind.)
  const auto offerIndex = static_cast<size_t>(same - offers.begin());
  auto cut = [&]() -> std::set<std::string>& { return explored_[kind][offerIndex].cut; };
  repeatsLeft_ += lastRepeats_;
  screens_.try_emplace(kind, wayText(way));
  auto& times = variantWays_[kind];
  times.push_back(wayText(way));
  if (hooks_.reached) hooks_.reached(times.size() > 1 ? kind + " " + std::to_string(times.size()) : kind, times.back());
  if (std::getenv("VT_SWEEP_TRACE"))
    std::fprintf(stderr, "sweep: exploring %s (time %zu), %zu targets, by %s\n", kind.c_str(), times.size(),
                 targets.size(), times.back().c_str());
  // The kinds of the screens on the way here: going to one of them is going back.
  std::set<std::string> behind;
  if (!way.empty()) {
    behind.insert(rootKind_);
    for (size_t i = 0; i + 1 < way.size(); ++i) behind.insert(way[i].kindAfter);
  } else {
    rootKind_ = kind;
  }
  bool wayBack = way.empty();
  std::string identity = screenIdentity();
  std::set<std::string> known, revealedKnown;
  // Switches last: turning one off shuts the rows that depend on it (a
  // reminder's settings), which are tried first, as they open.
  std::stable_partition(targets.begin(), targets.end(), [](const Target& t) { return !t.isSwitch; });
  // Known by place and what it is: a control that turned into another where
  // it lies (a stepper's minus lit by its plus, a choice marked) is another.
  for (const auto& t : targets) known.insert(t.locator + "|" + t.what);
  // Everything the screen offers as it opened, past the bound of what is tried.
  const std::set<std::string> onScreen = lastFound_;
  // This screen itself: a tap after which it is gone (popped, dismissed, a
  // sheet put away) left it, wherever that led.
  std::weak_ptr<void> selfSheet;
  std::weak_ptr<Responder> selfScreen;
  // Taken again each time the screen is opened anew by its way.
  auto captureSelf = [&] {
    selfSheet.reset();
    if (auto sheet = sheetOnTop()) selfSheet = std::weak_ptr<void>(sheet->weak_from_this());
    selfScreen.reset();
    if (auto chain = screenChain(window_); !chain.empty()) selfScreen = chain.back()->weak_from_this();
  };
  captureSelf();
  auto gone = [&] {
    if (kind.rfind("sheet:", 0) == 0) {
      auto sheet = selfSheet.lock();
      if (!sheet) return true;
      for (const auto& s : ActionSheet::visibleSheets())
        if (s.get() == sheet.get()) return false;
      return true;
    }
    auto held = selfScreen.lock();
    if (!held) return true;
    // Every screen the window still holds: children of containers and
    // what they present.
    std::vector<ViewController*> open{window_->rootViewController()};
    for (size_t i = 0; i < open.size(); ++i) {
      if (!open[i]) continue;
      if (open[i] == held.get()) return false;
      for (const auto& c : open[i]->childViewControllers()) open.push_back(c.get());
      for (auto* c : open[i]->appearanceChildren()) open.push_back(c);
      if (auto* shown = open[i]->presentedViewController(); shown && !shown->isBeingDismissed()) open.push_back(shown);
      if (open.size() > 4096) break;
    }
    return true;
  };
  // Back on this screen before an action (by its way, opened anew if need
  // be); false when it cannot be reached again.
  // What this screen offered and no action tapped, when the crawl of it ends early.
  auto leftUntried = [&](const std::string& why) {
    for (auto& [key, o] : offered_[kind])
      if (o.why == "not tried" && !tapped_[kind].count(key)) o.why = why;
  };
  auto backHere = [&] {
    if (screenIdentity() == identity) return true;
    if (!returnTo(way, identity)) {
      lost_.push_back(kind + " (by " + wayText(way) + ")");
      leftUntried("its screen could not be reached again by its way");
      return false;
    }
    identity = screenIdentity();
    captureSelf();
    return true;
  };
  // Opened anew by its way (its page loaded again).
  auto reopen = [&] {
    if (!replay(way)) {
      lost_.push_back(kind + " (by " + wayText(way) + ")");
      leftUntried("its screen could not be reached again by its way");
      return false;
    }
    identity = screenIdentity();
    captureSelf();
    return true;
  };
  // The tab strips of the screen (controls side by side whose taps change
  // what a list shows), each as its tabs.
  std::vector<std::vector<Target>> strips;
  // Ready for an action on the target: back on this screen; the page of a
  // link loaded again when the web view has followed another link since; a
  // target on another page of a pager turned to by its tab, as a user does.
  auto ready = [&](const Target& t) {
    if (!backHere()) return false;
    if (linkGone(t) && !reopen()) return false;
    std::shared_ptr<View> v;
    Point at;
    if (strips.empty() || aim(t, v, at) || !v || !pagerShowingAnother(*v)) return true;
    for (const auto& strip : strips)
      for (const auto& tab : strip) {
        std::shared_ptr<View> tabView;
        Point tabAt;
        if (!aim(tab, tabView, tabAt)) continue;
        router_.pointerDown(tabAt);
        router_.pointerUp(tabAt);
        runPending();
        rest();
        if (aim(t, v, at)) return true;
      }
    return true;  // not in reach: the action says so
  };
  // Where the rows of each kind led (the kind of screen opened, or what
  // the tap did there): a row like the ones before it is tried until two
  // of them in a row led to the same.
  std::map<std::string, std::vector<std::string>> ledTo;
  auto leadsLikeTheRest = [&](const Target& t) {
    if (t.ordinal == 0) return false;
    const auto& led = ledTo[t.alike];
    return led.size() >= 2 && led[led.size() - 1] == led[led.size() - 2];
  };
  auto note = [&](const Target& t, Outcome outcome) {
    if (!t.alike.empty())
      ledTo[t.alike].push_back(screenIdentity() != identity ? screenKind() : std::to_string(static_cast<int>(outcome)));
  };
  // Whether the last action sent a request while staying here (or going
  // back), or asked a question: a control the fault walk tries again.
  // (A back tapped as a control sends only what the screen below asks for.)
  auto sentOrAsked = [&] {
    return lastQuestion_ || (lastSent_ > 0 && !lastWasBack_ && (screenIdentity() == identity || gone()));
  };
  // Everything tried on this screen, by place and kind.
  std::set<std::string> tried;
  for (const auto& t : targets) tried.insert(t.locator + "|" + t.what);
  for (const auto& target : targets) {
    if (actions_ >= limits_.maxActions) {
      leftUntried("past the crawl's bound of actions");
      break;
    }
    if (hooks_.skip && hooks_.skip(kind, target)) continue;
    const std::string key = target.locator + "|" + target.what;
    if (onwardOnly && !cutBefore.count(key)) continue;
    if (freshOnly && !fresh.count(offerOf(target))) continue;
    if (leadsLikeTheRest(target)) {
      ++repeatsLeft_;
      continue;
    }
    if (!ready(target)) return;
    // A back tapped twice at once leaves one screen: the one below it shows
    // again, the same screen as it was, not the one below that nor a new one.
    const auto back = limits_.doubleTaps ? backInReach() : nullptr;
    const bool doubledBack = back && locatorOf(*back) == target.locator;
    const std::vector<std::string> heldBefore = doubledBack ? screensHeld() : std::vector<std::string>();
    const auto chain = doubledBack ? screenChain(window_) : std::vector<ViewController*>();
    const std::string self = chain.empty() ? std::string() : chain.back()->className() + "@" + serialOf(*chain.back());
    Finding finding{kind, wayText(way), target, Outcome::Nothing, {}};
    finding.outcome = act(finding.target, finding.alert);
    if (doubledBack) {
      rest();
      std::vector<std::string> left = heldBefore;
      left.erase(std::remove(left.begin(), left.end(), self), left.end());
      const std::vector<std::string> heldAfter = screensHeld();
      auto joined = [](const std::vector<std::string>& list) {
        std::string text;
        for (const auto& s : list) text += s + " ";
        return text;
      };
      if (heldAfter != heldBefore && heldAfter != left)
        backsTwice_.push_back(kind + " (by " + wayText(way) + "): its back \"" + target.label + "\" tapped twice left " +
                              joined(heldAfter) + "instead of " + joined(left));
    }
    if (finding.outcome == Outcome::Vanished || finding.outcome == Outcome::Unreachable) {
      // Not reached where it was found: found again where the screen has it
      // now (a list an earlier action changed moved it), else on the screen
      // opened anew by its way (an earlier action left it covered by a
      // panel, or emptied), and tapped there.
      noteTapped(kind, finding.target, finding.outcome);
      std::optional<Target> again;
      if (finding.outcome == Outcome::Vanished) again = findAgain(target);
      bool reopened = false;
      if (!again && (reopened = reopen())) again = findAgain(target);
      if (std::getenv("VT_SWEEP_TRACE"))
        std::fprintf(stderr, "sweep: %s \"%s\" not reached; %s, %s\n", kindName(target.kind), target.label.c_str(),
                     reopened ? "its screen opened anew" : "not opened anew", again ? "found again" : "not found");
      if (again) {
        finding.target = *again;
        finding.alert.clear();
        finding.outcome = act(finding.target, finding.alert);
        if (finding.outcome != Outcome::Vanished && finding.outcome != Outcome::Unreachable)
          missed_[kind].erase(target.locator + "|" + target.what);
      }
    }
    noteTapped(kind, finding.target, finding.outcome);
    if (sentOrAsked())
      noteSender({rootName_, kind, way, std::nullopt, finding.target, false, lastQuestion_ ? finding.alert : ""});
    bool revealed = false;
    if (finding.outcome == Outcome::Changed && screenIdentity() == identity) {
      // What the change brought into sight on the same screen (a sheet with
      // a wheel, a panel of choices, a row that unfolded) is tried at once.
      std::string said;
      closeAlerts(said);
      Animator::finishAll();
      runPending();
      // A tab: the tap changed what a list of the screen shows (another page
      // of a pager, other rows). What the tab shows is looked over whole,
      // its rows included, and tried as the screen's own; its strip is
      // kept for the targets on its other pages.
      bool tab = false;
      for (const auto& [list, shows] : lists())
        if (auto was = listsBeforeAct_.find(list); was != listsBeforeAct_.end() && was->second != shows) tab = true;
      if (tab && target.kind == TargetKind::Control)
        if (auto v = locate(target.locator); v && v->superview()) {
          std::vector<Target> strip;
          for (const auto& sibling : v->superview()->subviews())
            if (auto* c = dynamic_cast<Control*>(sibling.get());
                c && c->enabled() && sibling->className() == v->className() && !sibling->hidden)
              strip.emplace_back(TargetKind::Control, locatorOf(*sibling), labelOf(*sibling));
          const bool knownStrip = std::any_of(strips.begin(), strips.end(), [&](const std::vector<Target>& s) {
            return s.front().locator == strip.front().locator;
          });
          if (strip.size() > 1 && !knownStrip) strips.push_back(strip);
        }
      int triedHere = 0;
      // A panel's choices are looked for where they are (scrolling a table
      // would put a sheet away); a tab's page is looked over whole. Wheels
      // and fields first, then the buttons, and last the area around them,
      // whose tap puts the whole away.
      std::vector<Target> inSight = targetsOnTop(tab);
      // What the panel or the tab's page shows is offered by this screen too.
      offer(kind, wayText(way) + " > " + finding.target.label, inSight,
            tab ? "beyond the bound of the controls tried on one screen"
                : "beyond the bound of the controls tried on a panel");
      std::stable_sort(inSight.begin(), inSight.end(), [](const Target& a, const Target& b) {
        auto rank = [](TargetKind k) {
          return k == TargetKind::Wheel ? 0 : k == TargetKind::Field ? 1 : k == TargetKind::Gesture ? 3 : 2;
        };
        return rank(a.kind) < rank(b.kind);
      });
      for (const auto& shownTarget : inSight) {
        if (shownTarget.kind == TargetKind::Tab) continue;
        if (tab) {
          // What a tab shows is tried once, whichever tab shows it.
          if (!tried.insert(shownTarget.locator + "|" + shownTarget.what).second) continue;
        } else {
          // A panel that two controls bring up is tried for each: its
          // choices go to the one that brought it up (a photo for the
          // avatar, another for a gallery). What the screen showed already
          // is tried once.
          const std::string shownKey = shownTarget.locator + "|" + shownTarget.what;
          if (known.count(shownKey)) continue;
          if (onScreen.count(shownTarget.locator) ? !known.insert(shownKey).second
                                                  : !revealedKnown.insert(finding.target.locator + " > " +
                                                                          shownTarget.locator).second)
            continue;
        }
        if (leadsLikeTheRest(shownTarget)) {
          ++repeatsLeft_;
          continue;
        }
        if (++triedHere > (tab ? limits_.maxTargetsPerScreen : kMaxRevealed) || actions_ >= limits_.maxActions) break;
        if (hooks_.skip && hooks_.skip(kind, shownTarget)) continue;
        if (revealed) {
          // An earlier choice may have put the panel away or opened a
          // screen: back here, and the panel brought up again.
          if (!ready(shownTarget)) return;
          std::shared_ptr<View> v;
          Point at;
          if (!aim(shownTarget, v, at)) {
            Target again = finding.target;
            std::string ignored;
            act(again, ignored);
            closeAlerts(ignored);
            Animator::finishAll();
            runPending();
          }
        }
        revealed = true;
        Finding shown{kind, wayText(way) + " > " + finding.target.label, shownTarget, Outcome::Nothing, {}};
        shown.outcome = act(shown.target, shown.alert);
        noteTapped(kind, shown.target, shown.outcome);
        if (sentOrAsked())
          noteSender({rootName_, kind, way, finding.target, shown.target, false, lastQuestion_ ? shown.alert : ""});
        rest();
        note(shownTarget, shown.outcome);
        const std::string after = screenKind();
        if (screenIdentity() != identity && (behind.count(after) || (way.empty() && after == kind) || gone())) {
          wayBack = true;
        } else if (screenIdentity() != identity && after != kind &&
                   mayExplore(after, static_cast<int>(way.size()) + 2)) {
          if (shown.outcome == Outcome::Changed) shown.outcome = Outcome::Navigated;
          if (static_cast<int>(way.size()) + 1 >= limits_.maxDepth) {
            cut().insert(key);  // the screen it opened waits for a shorter way there
          } else {
            way.push_back({finding.target, kind});
            way.push_back({shown.target, after});
            explore(way);
            way.pop_back();
            way.pop_back();
          }
        }
        findings_.push_back(shown);
      }
    }
    if (revealed) {
      // The target itself stayed on this screen; where its panel led is told above.
      if (!target.alike.empty()) ledTo[target.alike].push_back("a panel");
      findings_.push_back(finding);
      continue;
    }
    rest();
    note(target, finding.outcome);
    const std::string now = screenKind();
    if (finding.outcome == Outcome::Changed && screenIdentity() != identity) finding.outcome = Outcome::Navigated;
    if (finding.outcome == Outcome::Navigated || screenIdentity() != identity) {
      if (behind.count(now) || (way.empty() && now == kind) || gone()) {
        wayBack = true;
      } else if (target.kind != TargetKind::Tab && now != kind && mayExplore(now, static_cast<int>(way.size()) + 1)) {
        if (static_cast<int>(way.size()) >= limits_.maxDepth) {
          cut().insert(key);  // the screen it opened waits for a shorter way there
        } else {
          way.push_back({finding.target, now});
          explore(way);
          way.pop_back();
        }
      }
    }
    findings_.push_back(finding);
  }
  // (A way back is looked for when the screen is tried whole.)
  if (!wayBack && !onwardOnly && !freshOnly) withoutWayBack_.push_back(kind + " (by " + wayText(way) + ")");
}

}  // namespace e2e::sweep
