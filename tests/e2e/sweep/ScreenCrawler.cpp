#include "tests/e2e/sweep/ScreenCrawler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpSession.h"
#include "kit/render/Renderer.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/Image.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/PickerView.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"

namespace e2e::sweep {

using namespace kit::ui;

namespace {

// What is typed into a field: a digit, which every field takes (phone
// numbers, codes, amounts and names alike).
const std::string kTyped = "1";
// How far a wheel is dragged, in rows.
constexpr double kWheelRows = 2;
// A generous bound on the posted work one step runs.
constexpr int kMaxPendingRounds = 2000;
// Controls an action brings into sight that are tried at once.
constexpr int kMaxRevealed = 8;
// How many rounds of replies that ask for more a screen may go through.
constexpr int kMaxReplyRounds = 8;

void runPending() {
  auto& loop = kit::RunLoop::main();
  for (int i = 0; i < kMaxPendingRounds; ++i) {
    loop.runOnce();
    if (!loop.hasPendingWork()) return;
  }
}

// Whether every request the application sent has had its reply handled.
bool networkIdle() {
  return kit::net::HttpSession::outstanding() == 0 && !kit::RunLoop::main().hasPendingWork();
}

// How often a wait looks again at what it waits for.
constexpr std::chrono::milliseconds kPollSlice{10};

// Runs the main loop until done() or the real limit, looking again every
// slice: not everything waited for wakes the main loop (a reply handed to
// another thread's queue counts down there).
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (kit::RunLoop::main().runUntil(done, kPollSlice)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
}

// The screen the user sees on top, followed down from the window's root
// through modal screens and the containers' shown children.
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

std::shared_ptr<ActionSheet> sheetOnTop() {
  auto sheets = ActionSheet::visibleSheets();
  return sheets.empty() ? nullptr : sheets.back();
}

// The nearest ancestor of a type.
template <class T>
T* enclosing(View& view) {
  for (View* v = view.superview(); v; v = v->superview())
    if (auto* t = dynamic_cast<T*>(v)) return t;
  return nullptr;
}

bool hasTapRecogniser(const View& view) {
  for (const auto& r : view.gestureRecognizers())
    if (auto* tap = dynamic_cast<const TapGestureRecognizer*>(r.get()); tap && r->enabled && tap->numberOfTapsRequired == 1)
      return true;
  return false;
}

// The first text shown in the view's subtree.
std::string firstText(const View& view) {
  if (view.hidden || view.alpha <= 0) return {};
  if (!view.displayedText().empty()) return view.displayedText();
  for (const auto& s : view.subviews())
    if (auto t = firstText(*s); !t.empty()) return t;
  return {};
}

std::string firstPicture(const View& view) {
  if (view.hidden || view.alpha <= 0) return {};
  if (auto* b = dynamic_cast<const Button*>(&view)) {
    if (auto i = b->currentImage(); i && !i->name().empty()) return i->name();
    if (auto i = b->currentBackgroundImage(); i && !i->name().empty()) return i->name();
  }
  if (auto* i = dynamic_cast<const ImageView*>(&view); i && i->image && !i->image->name().empty())
    return i->image->name();
  for (const auto& s : view.subviews())
    if (auto t = firstPicture(*s); !t.empty()) return t;
  return {};
}

Rect intersect(const Rect& a, const Rect& b) {
  double x0 = std::max(a.x(), b.x()), y0 = std::max(a.y(), b.y());
  double x1 = std::min(a.x() + a.width(), b.x() + b.width()), y1 = std::min(a.y() + a.height(), b.y() + b.height());
  if (x1 <= x0 || y1 <= y0) return Rect(0, 0, 0, 0);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

// The part of the view a finger can see: its window rectangle cut by the
// window and by every ancestor that clips (scroll views clip their content).
Rect visiblePart(View& view, Window& window) {
  Rect r = intersect(view.convertRectTo(view.bounds(), nullptr), window.bounds());
  for (View* v = view.superview(); v && r.width() > 0; v = v->superview())
    if (v->clipsToBounds || dynamic_cast<ScrollView*>(v)) r = intersect(r, v->convertRectTo(v->bounds(), nullptr));
  return r;
}

// Whether a tap at the point reaches the view (or something inside it, or,
// when the view lets touches through, the view it sits in).
bool reaches(Window& window, View& view, Point at) {
  if (Keyboard::isVisible() && Keyboard::frame().contains(at)) return false;
  auto hit = window.hitTest(window.convertPointFrom(at, nullptr));
  if (!hit) return false;
  if (hit->isDescendantOfView(&view)) return true;
  if (view.isDescendantOfView(hit.get()))
    for (View* v = &view; v && v != hit.get(); v = v->superview())
      if (!v->userInteractionEnabled) return true;
  return false;
}

}  // namespace

const char* kindName(TargetKind kind) {
  switch (kind) {
    case TargetKind::Control: return "control";
    case TargetKind::Cell: return "cell";
    case TargetKind::Gesture: return "tap area";
    case TargetKind::Field: return "field";
    case TargetKind::Wheel: return "wheel";
    case TargetKind::Tab: return "tab";
  }
  return "?";
}

ScreenCrawler::ScreenCrawler(Window* window, Hooks hooks, CrawlLimits limits)
    : window_(window), hooks_(std::move(hooks)), limits_(limits), router_(window) {}

// Frames and screens --------------------------------------------------------------------

QImage ScreenCrawler::frame() const {
  window_->layoutIfNeeded();
  return kit::render::Renderer::render(*window_, 1, Qt::black);
}

int ScreenCrawler::differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int n = 0;
  for (int y = 0; y < a.height(); ++y) {
    auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      if (std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x])) +
              std::abs(qBlue(pa[x]) - qBlue(pb[x])) >
          24)
        ++n;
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

// Finding the controls -------------------------------------------------------------------

std::string ScreenCrawler::locatorOf(View& view) const {
  std::vector<std::string> steps;
  View* v = &view;
  while (v && v != window_) {
    if (auto* cell = dynamic_cast<TableViewCell*>(v)) {
      if (auto* table = enclosing<TableView>(*cell))
        if (auto ip = table->indexPathForCell(cell)) {
          steps.push_back("@" + std::to_string(ip->section) + "." + std::to_string(ip->row));
          v = table;
          continue;
        }
    }
    if (auto* cell = dynamic_cast<CollectionViewCell*>(v)) {
      if (auto* grid = enclosing<CollectionView>(*cell))
        if (auto ip = grid->indexPathForCell(cell)) {
          steps.push_back("@" + std::to_string(ip->section) + "." + std::to_string(ip->row));
          v = grid;
          continue;
        }
    }
    View* parent = v->superview();
    if (!parent) return {};
    const std::string name = v->className();
    int rank = 0;
    for (const auto& s : parent->subviews()) {
      if (s.get() == v) break;
      if (s->className() == name) ++rank;
    }
    steps.push_back(name + "#" + std::to_string(rank));
    v = parent;
  }
  std::string out;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out += "/" + *it;
  return out;
}

std::shared_ptr<View> ScreenCrawler::locate(const std::string& locator) {
  window_->layoutIfNeeded();
  std::shared_ptr<View> at = window_->sharedView();
  std::stringstream in(locator);
  std::string step;
  std::getline(in, step, '/');  // the empty part before the first '/'
  while (at && std::getline(in, step, '/')) {
    if (step.rfind('@', 0) == 0) {
      const auto dot = step.find('.');
      const IndexPath ip = IndexPath::indexPathForRow(std::atol(step.substr(dot + 1).c_str()),
                                                      std::atol(step.substr(1, dot - 1).c_str()));
      if (auto* table = dynamic_cast<TableView*>(at.get())) {
        if (ip.section >= table->numberOfSections() || ip.row >= table->numberOfRowsInSection(ip.section))
          return nullptr;
        table->scrollToRowAtIndexPath(ip, TableViewScrollPosition::None, false);
        table->layoutIfNeeded();
        at = table->cellForRowAtIndexPath(ip);
      } else if (auto* grid = dynamic_cast<CollectionView*>(at.get())) {
        if (ip.section >= grid->numberOfSections() || ip.row >= grid->numberOfItemsInSection(ip.section))
          return nullptr;
        grid->scrollToItemAtIndexPath(ip, CollectionViewScrollPosition::None, false);
        grid->layoutIfNeeded();
        at = grid->cellForItemAtIndexPath(ip);
      } else {
        return nullptr;
      }
      continue;
    }
    const auto hash = step.rfind('#');
    const std::string name = step.substr(0, hash);
    int rank = std::atoi(step.substr(hash + 1).c_str());
    std::shared_ptr<View> next;
    for (const auto& s : at->subviews())
      if (s->className() == name && rank-- == 0) {
        next = s;
        break;
      }
    at = next;
  }
  return at;
}

std::string ScreenCrawler::labelOf(View& view) const {
  if (auto* field = dynamic_cast<TextField*>(&view))
    return field->placeholder.empty() ? "(field)" : field->placeholder;
  if (auto* picker = enclosing<PickerView>(view)) {
    for (long c = 0; c < picker->numberOfComponents(); ++c)
      if (picker->wheelOfComponent(c).get() == &view)
        return "wheel " + std::to_string(c) + " at " + picker->titleForRow(picker->selectedRowInComponent(c), c);
  }
  if (auto t = firstText(view); !t.empty()) return t;
  if (auto p = firstPicture(view); !p.empty()) return "[" + p + "]";
  return "(" + view.className() + ")";
}

std::vector<Target> ScreenCrawler::targetsOnTop(bool throughTables) {
  window_->layoutIfNeeded();
  std::vector<Target> out;
  std::set<std::string> seen;
  auto add = [&](View& v, TargetKind kind) {
    Target t{kind, locatorOf(v), labelOf(v)};
    t.isSwitch = dynamic_cast<Switch*>(&v) != nullptr;
    if (auto* cell = dynamic_cast<TableViewCell*>(&v))
      t.looksTappable = cell->selectionStyle != TableViewCellSelectionStyle::None ||
                        cell->accessoryType != TableViewCellAccessoryType::None || cell->accessoryView;
    if (hooks_.isTab && hooks_.isTab(v)) t.kind = TargetKind::Tab;
    if (!t.locator.empty() && seen.insert(t.locator).second) out.push_back(t);
  };
  std::function<void(const std::shared_ptr<View>&)> walk = [&](const std::shared_ptr<View>& view) {
    View& v = *view;
    if (v.hidden || v.alpha <= 0 || !v.userInteractionEnabled) return;
    if (auto* picker = dynamic_cast<PickerView*>(&v)) {
      for (long c = 0; c < picker->numberOfComponents(); ++c)
        if (auto wheel = picker->wheelOfComponent(c); wheel && picker->numberOfRowsInComponent(c) > 1)
          add(*wheel, TargetKind::Wheel);
      return;
    }
    if (dynamic_cast<TextField*>(&v) || dynamic_cast<TextView*>(&v)) {
      auto* control = dynamic_cast<Control*>(&v);
      if (!control || control->enabled()) add(v, TargetKind::Field);
      return;
    }
    if (auto* control = dynamic_cast<Control*>(&v)) {
      if (control->enabled()) add(v, TargetKind::Control);
      return;
    }
    if (auto* table = dynamic_cast<TableView*>(&v); table && throughTables) {
      // Rows beyond the first few of a section repeat their kind. The table
      // is put back where it was (screens fade their bars by its offset).
      const Point was = table->contentOffset();
      for (long s = 0; s < table->numberOfSections(); ++s)
        for (long r = 0; r < std::min<long>(table->numberOfRowsInSection(s), limits_.maxRowsPerSection); ++r) {
          auto ip = IndexPath::indexPathForRow(r, s);
          table->scrollToRowAtIndexPath(ip, TableViewScrollPosition::None, false);
          table->layoutIfNeeded();
          auto cell = table->cellForRowAtIndexPath(ip);
          if (!cell || cell->hidden) continue;
          if (table->allowsSelection) add(*cell, TargetKind::Cell);
          for (const auto& s2 : cell->subviews()) walk(s2);
        }
      table->setContentOffset(was, false);
      // Headers, footers and the table's own views.
      for (const auto& s : v.subviews())
        if (!dynamic_cast<TableViewCell*>(s.get())) walk(s);
      return;
    }
    if (auto* grid = dynamic_cast<CollectionView*>(&v); grid && throughTables) {
      const Point was = grid->contentOffset();
      for (long s = 0; s < grid->numberOfSections(); ++s)
        for (long r = 0; r < std::min<long>(grid->numberOfItemsInSection(s), limits_.maxRowsPerSection); ++r) {
          auto ip = IndexPath::indexPathForRow(r, s);
          grid->scrollToItemAtIndexPath(ip, CollectionViewScrollPosition::None, false);
          grid->layoutIfNeeded();
          auto cell = grid->cellForItemAtIndexPath(ip);
          if (!cell || cell->hidden) continue;
          add(*cell, TargetKind::Cell);
          for (const auto& s2 : cell->subviews()) walk(s2);
        }
      grid->setContentOffset(was, false);
      for (const auto& s : v.subviews())
        if (!dynamic_cast<CollectionViewCell*>(s.get())) walk(s);
      return;
    }
    if (hasTapRecogniser(v)) add(v, TargetKind::Gesture);
    auto children = v.subviews();  // a copy: layout may change them
    for (const auto& s : children) walk(s);
  };
  walk(window_->sharedView());
  // Only what a finger can reach on the screen on top (not covered by a
  // modal screen, a sheet or an overlay): looked up once more after scrolling.
  std::vector<Target> reachable;
  for (const auto& t : out) {
    auto v = locate(t.locator);
    Point at;
    if (v && bringIntoView(*v, at)) {
      reachable.push_back(t);
      continue;
    }
    // A control drawn under another that takes the finger (a clear button
    // over a drawn one): a tap there presses that one, so that one is tried,
    // under the name the user reads.
    if (!v) continue;
    Rect part = visiblePart(*v, *window_);
    if (part.width() < 1 || part.height() < 1) continue;
    auto hit = window_->hitTest(part.center());
    for (View* h = hit.get(); h; h = h->superview())
      if (auto* control = dynamic_cast<Control*>(h); control && control->enabled() && control != v.get()) {
        Target pressed{t.kind, locatorOf(*control), t.label};
        pressed.labelIsOwn = false;
        if (!pressed.locator.empty() && seen.insert(pressed.locator).second) reachable.push_back(pressed);
        break;
      }
  }
  lastFound_.clear();
  for (const auto& t : reachable) lastFound_.insert(t.locator);
  if (static_cast<int>(reachable.size()) > limits_.maxTargetsPerScreen) reachable.resize(limits_.maxTargetsPerScreen);
  return reachable;
}

bool ScreenCrawler::bringIntoView(View& view, Point& at) {
  window_->layoutIfNeeded();
  Rect part = visiblePart(view, *window_);
  if (part.width() < 1 || part.height() < 1) {
    // Scroll the plain scroll views around it (cells were scrolled to already).
    for (View* v = view.superview(); v; v = v->superview()) {
      auto* scroll = dynamic_cast<ScrollView*>(v);
      if (!scroll || dynamic_cast<TableView*>(v) || dynamic_cast<CollectionView*>(v)) continue;
      // A pager rests on whole pages: a user turns to another page by a
      // swipe, never shows a sliver of it, and its screen acts on the page it
      // rests on. What lies on the other pages is not in reach.
      if (scroll->pagingEnabled) return false;
      Rect r = view.convertRectTo(view.bounds(), scroll);
      Point lo = scroll->minimumContentOffset(), hi = scroll->maximumContentOffset();
      Point offset{std::clamp(r.x() - 8, lo.x, std::max(lo.x, hi.x)), std::clamp(r.y() - 8, lo.y, std::max(lo.y, hi.y))};
      scroll->setContentOffset(offset, false);
    }
    window_->layoutIfNeeded();
    part = visiblePart(view, *window_);
    if (part.width() < 1 || part.height() < 1) return false;
  }
  at = part.center();
  return reaches(*window_, view, at);
}

void ScreenCrawler::scrollAllToTop() {
  std::function<void(View&)> walk = [&](View& v) {
    // Only up: a paging carousel scrolled sideways would show another page
    // than the one its screen acts on.
    if (auto* scroll = dynamic_cast<ScrollView*>(&v); scroll && !dynamic_cast<TextView*>(&v))
      scroll->setContentOffset({scroll->contentOffset().x, scroll->minimumContentOffset().y}, false);
    auto children = v.subviews();
    for (const auto& s : children) walk(*s);
  };
  walk(*window_);
  window_->layoutIfNeeded();
}

// Acting and watching --------------------------------------------------------------------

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
  auto view = locate(target.locator);
  if (!view) return Outcome::Vanished;
  // Named by what it says when it is tapped: an earlier action may have
  // changed it (another venue's page in the same place).
  if (target.labelIsOwn) target.label = labelOf(*view);
  Point at;
  if (!bringIntoView(*view, at)) {
    // Drawn where it was found but under something that now takes the
    // finger: a user taps what they see and meets what lies over it.
    const Rect part = visiblePart(*view, *window_);
    if (target.kind != TargetKind::Control || part.width() < 1 || part.height() < 1 ||
        (Keyboard::isVisible() && Keyboard::frame().contains(at)))
      return Outcome::Unreachable;
  }
  const QImage before = frame();
  const std::string identity = screenIdentity();
  const std::string kindBefore = screenKind();
  ++actions_;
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
    default:
      router_.pointerDown(at);
      router_.pointerUp(at);
      break;
  }
  runPending();
  Outcome outcome = watch(before, identity, alert);
  if (target.kind == TargetKind::Field && screenIdentity() == identity) {
    // The field as it was found, and the keyboard away.
    if (router_.focusedView() == view.get()) router_.backspace();
    if (auto* focused = router_.focusedView()) focused->resignFirstResponder();
    runPending();
  }
  if (std::getenv("VT_SWEEP_TRACE"))
    std::fprintf(stderr, "sweep: on %s, %s \"%s\" at %s: %d, now %s%s\n", kindBefore.c_str(), kindName(target.kind),
                 target.label.c_str(), target.locator.c_str(), static_cast<int>(outcome), screenKind().c_str(),
                 alert.empty() ? "" : (", said " + alert).c_str());
  return outcome;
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
  for (;;) {
    runPending();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    if (!networkIdle()) {
      pollUntil(networkIdle, kPollSlice);
      continue;
    }
    // Work on other threads (a text fetched in the background) is given a
    // slice of real time before the clock moves, and the rest of the real
    // bound once the virtual one is spent.
    if (kit::RunLoop::main().runUntil(done, kPollSlice)) return true;
    if (spent >= virtualLimit) continue;
    hooks_.advance(kWatchStep);
    spent += kWatchStep;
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
  // Back as a user goes back (a sheet's cancel, the desktop's Escape: the
  // stack's back or the modal screen's dismissal) while that leads there.
  for (size_t i = 0; i <= way.size() + 2 && screenIdentity() != identity; ++i) {
    if (auto sheet = sheetOnTop())
      sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    else
      router_.escape();
    Animator::finishAll();
    runPending();
  }
  if (screenIdentity() == identity) {
    // The screen gone back to may ask for its data again.
    rest();
    return true;
  }
  // Else from the root again, by the taps that led here.
  hooks_.toRoot();
  rest();
  for (const auto& step : way) {
    waitWhileBusy(kStepWait);
    auto view = locate(step.target.locator);
    Point at;
    if (!view || !bringIntoView(*view, at)) return false;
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

void ScreenCrawler::crawl(const std::string& rootName) {
  rootName_ = rootName;
  rest();
  std::vector<Step> way;
  explore(way);
}

void ScreenCrawler::explore(std::vector<Step>& way) {
  const std::string kind = screenKind();
  if (!explored_.insert(kind).second) return;
  screens_[kind] = wayText(way);
  if (hooks_.reached) hooks_.reached(kind, wayText(way));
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
  // From the top, as the screen opened: headers shrink as their table scrolls.
  scrollAllToTop();
  std::vector<Target> targets = targetsOnTop();
  if (targets.empty()) {
    // Still loading under its overlay: once more when it has come to rest.
    rest();
    targets = targetsOnTop();
  }
  // Switches last: turning one off shuts the rows that depend on it (a
  // reminder's settings), which are tried first, as they open.
  std::stable_partition(targets.begin(), targets.end(), [](const Target& t) { return !t.isSwitch; });
  for (const auto& t : targets) known.insert(t.locator);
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
  auto backHere = [&] {
    if (screenIdentity() == identity) return true;
    if (!returnTo(way, identity)) {
      lost_.push_back(kind + " (by " + wayText(way) + ")");
      return false;
    }
    identity = screenIdentity();
    captureSelf();
    return true;
  };
  for (const auto& target : targets) {
    if (actions_ >= limits_.maxActions) break;
    if (hooks_.skip && hooks_.skip(kind, target)) continue;
    if (!backHere()) return;
    Finding finding{kind, wayText(way), target, Outcome::Nothing, {}};
    finding.outcome = act(finding.target, finding.alert);
    bool revealed = false;
    if (finding.outcome == Outcome::Changed && screenIdentity() == identity) {
      // What the change brought into sight on the same screen (a sheet with
      // a wheel, a panel of choices, a row that unfolded) is tried at once.
      std::string said;
      closeAlerts(said);
      Animator::finishAll();
      runPending();
      int tried = 0;
      // Looked for where they are: scrolling a table would put a sheet away.
      // Wheels and fields first, then the buttons, and last the area around
      // them, whose tap puts the whole away.
      std::vector<Target> inSight = targetsOnTop(false);
      std::stable_sort(inSight.begin(), inSight.end(), [](const Target& a, const Target& b) {
        auto rank = [](TargetKind k) {
          return k == TargetKind::Wheel ? 0 : k == TargetKind::Field ? 1 : k == TargetKind::Gesture ? 3 : 2;
        };
        return rank(a.kind) < rank(b.kind);
      });
      for (const auto& shownTarget : inSight) {
        // A panel that two controls bring up is tried for each: its choices
        // go to the one that brought it up (a photo for the avatar, another
        // for a gallery). What the screen showed already is tried once.
        if (shownTarget.kind == TargetKind::Tab || known.count(shownTarget.locator)) continue;
        if (onScreen.count(shownTarget.locator) ? !known.insert(shownTarget.locator).second
                                                : !revealedKnown.insert(finding.target.locator + " > " +
                                                                        shownTarget.locator).second)
          continue;
        if (++tried > kMaxRevealed || actions_ >= limits_.maxActions) break;
        if (hooks_.skip && hooks_.skip(kind, shownTarget)) continue;
        if (revealed) {
          // An earlier choice may have put the panel away or opened a
          // screen: back here, and the panel brought up again.
          if (!backHere()) return;
          Point at;
          if (auto v = locate(shownTarget.locator); !v || !bringIntoView(*v, at)) {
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
        rest();
        const std::string after = screenKind();
        if (screenIdentity() != identity && (behind.count(after) || (way.empty() && after == kind) || gone())) {
          wayBack = true;
        } else if (screenIdentity() != identity && after != kind && !explored_.count(after) &&
                   static_cast<int>(way.size()) + 1 < limits_.maxDepth) {
          if (shown.outcome == Outcome::Changed) shown.outcome = Outcome::Navigated;
          way.push_back({finding.target, kind});
          way.push_back({shown.target, after});
          explore(way);
          way.pop_back();
          way.pop_back();
        }
        findings_.push_back(shown);
      }
    }
    if (revealed) {
      // The target itself stayed on this screen; where its panel led is told above.
      findings_.push_back(finding);
      continue;
    }
    rest();
    const std::string now = screenKind();
    if (finding.outcome == Outcome::Changed && screenIdentity() != identity) finding.outcome = Outcome::Navigated;
    if (finding.outcome == Outcome::Navigated || screenIdentity() != identity) {
      if (behind.count(now) || (way.empty() && now == kind) || gone()) {
        wayBack = true;
      } else if (target.kind != TargetKind::Tab && static_cast<int>(way.size()) < limits_.maxDepth &&
                 !explored_.count(now) && now != kind) {
        way.push_back({finding.target, now});
        explore(way);
        way.pop_back();
      }
    }
    findings_.push_back(finding);
  }
  if (!wayBack) withoutWayBack_.push_back(kind + " (by " + wayText(way) + ")");
}

}  // namespace e2e::sweep
