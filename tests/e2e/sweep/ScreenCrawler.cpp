// The crawler's exploring: from a root, every screen a tap opens explored in
// turn (bounded), each of its targets acted on once as the crawl's rules say,
// and the controls that send or ask noted for the fault walk.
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

namespace {

// Controls an action brings into sight that are tried at once (a guide put
// away shows a whole calendar; a stepper's plus lights its minus among the
// form's rows).
constexpr int kMaxRevealed = 40;

}  // namespace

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
  // Whether the last action sent a request (wherever it led: here, back, or
  // to a screen it opened), or asked a question: a control the fault walk
  // tries again. (A back tapped as a control sends only what the screen
  // below asks for.)
  auto sentOrAsked = [&] { return lastQuestion_ || (lastSent_ > 0 && !lastWasBack_); };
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
