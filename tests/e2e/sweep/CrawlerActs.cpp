// The crawler's acts: a finger's tap, a field typed into, a wheel turned
// (and a control that sent, clicked again as a double click), the drawn frame
// watched after each, and the application let run until it rests.
#include "tests/e2e/sweep/ScreenCrawler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>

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
#include "tests/e2e/sweep/CrawlerRun.h"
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
// How many rounds of replies that ask for more a screen may go through.
constexpr int kMaxReplyRounds = 8;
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

}  // namespace

const char* landingName(Landing landing) {
  switch (landing) {
    case Landing::AfterBothClicks: return "the answer after both clicks";
    case Landing::BetweenTheClicks: return "the answer between the clicks";
    case Landing::WellBeforeTheSecond: return "the answer well before the second click";
  }
  return "(unknown landing)";
}

std::vector<std::string> changedTwice(const std::vector<WorldChange>& changes, size_t from) {
  std::map<std::string, std::vector<std::string>> by;
  for (size_t i = from; i < changes.size(); ++i)
    for (const auto& part : changes[i].parts) by[part].push_back(changes[i].request);
  std::vector<std::string> twice;
  for (const auto& [part, requests] : by) {
    if (requests.size() < 2) continue;
    std::string text = part + " (by";
    for (const auto& r : requests) text += " " + r + ",";
    text.back() = ')';
    twice.push_back(text);
  }
  return twice;
}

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
  const size_t changesBefore = hooks_.worldChanges ? hooks_.worldChanges().size() : 0;
  const size_t sentBefore = hooks_.peerRequests ? hooks_.peerRequests().size() : 0;
  std::optional<Landing> doubled;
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
      // otherwise a control whose tap sent something to a peer is clicked
      // again as a double click's second click, wherever that tap led, the
      // world's answer landing in turn after both clicks, between them and
      // well before the second.
      const bool tapped = target.kind == TargetKind::Control || target.kind == TargetKind::Cell ||
                          target.kind == TargetKind::Gesture;
      if (limits_.doubleTaps) {
        router_.pointerDown(at);
        router_.pointerUp(at);
      } else if (tapped && !target.isSwitch && hooks_.peerRecord && kit::net::HttpSession::outstanding() > out) {
        doubled = kLandings[static_cast<size_t>(secondTaps_) % std::size(kLandings)];
        clickAgain(at, *doubled);
      }
      break;
    }
  }
  lastTap_ = kit::Clock::steadyNow();
  runPending();
  Outcome outcome = watch(before, identity, alert);
  lastSent_ = hooks_.peerRequests ? hooks_.peerRequests().size() - sentBefore : 0;
  if (doubled) {
    for (const auto& request : twiceIn(hooks_.peerRecord(), recordBefore))
      sentTwice_.push_back({kindBefore, wayNow_, target.label, request, landingName(*doubled)});
    // Once per intent in the world's own record too: no part of its state
    // changed twice (a follow undone by the second click sends two requests
    // that differ, and leaves the world as it was).
    if (hooks_.worldChanges)
      for (const auto& part : changedTwice(hooks_.worldChanges(), changesBefore))
        sentTwice_.push_back({kindBefore, wayNow_, target.label, "changed " + part, landingName(*doubled)});
  }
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

// A double click's second click where the first landed. After both clicks:
// in the same turn of the run loop, so no answer can have been handled
// between them whatever the machine's speed. Between them, or well before
// the second: every reply so far handled (in real time, as they come over
// loopback) and the screen's own time run on, then the click, still within
// the double-click interval. What the second click meets is decided by the
// client's rule, never by how soon the world answered.
void ScreenCrawler::clickAgain(Point at, Landing landing) {
  if (landing != Landing::AfterBothClicks) {
    pollUntil(networkIdle, kReplyWait);
    runPending();
    const auto gap = landing == Landing::BetweenTheClicks ? kDoubleClickGap : doubleClickWindow() - kWatchStep;
    hooks_.advance(gap);
    runPending();
  }
  router_.pointerDown(at);
  router_.pointerUp(at);
  ++secondTaps_;
  ++secondTapsBy_[landing];
}

bool ScreenCrawler::doubleClick(const Target& target, const std::function<void()>& between,
                                std::chrono::milliseconds gap) {
  scrollAllToTop();
  std::shared_ptr<View> view;
  Point at;
  if (!aim(target, view, at)) return false;
  doubleClickAt(at, between, gap);
  return true;
}

bool ScreenCrawler::doubleClickView(View& view, const std::function<void()>& between, std::chrono::milliseconds gap) {
  const Point at = visiblePart(view, *window_).center();
  if (!reaches(*window_, view, at)) return false;
  doubleClickAt(at, between, gap);
  return true;
}

void ScreenCrawler::doubleClickAt(Point at, const std::function<void()>& between, std::chrono::milliseconds gap) {
  router_.pointerDown(at);
  router_.pointerUp(at);
  if (between) between();
  hooks_.advance(gap);
  router_.pointerDown(at);
  router_.pointerUp(at);
  lastTap_ = kit::Clock::steadyNow();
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

}  // namespace e2e::sweep
