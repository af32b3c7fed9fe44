#pragma once
// ScreenCrawler: a finger that tries everything the window offers, as a new
// user would, and says which control did nothing.
//
// From a root screen it finds the controls of the screen on top generically
// (enabled controls, table and collection cells, views with a tap recogniser,
// text fields and views, picker wheels), taps each through the desktop's own
// input router where a finger would land (a covered control is not tapped),
// types into each field, drags each wheel, and compares the frames the
// renderer draws before and after, letting animations run on the virtual
// clock: a control must change what is drawn or navigate. A screen a tap
// opened is explored in turn (once per kind of screen, bounded in depth and
// count), must offer a way back, and is left again by going back to the root
// and replaying the taps that led there. Alerts a tap brings up count as drawn
// changes and are answered with their cancel button; action sheets are
// screens of their own. Holds the window through a plain pointer (the test's
// application owns it and outlives the crawl); main thread only; everything
// it waits for is bounded.
#include <QImage>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/render/InputRouter.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/Window.h"

namespace e2e::sweep {

enum class TargetKind { Control, Cell, Gesture, Field, Wheel, Tab };

const char* kindName(TargetKind kind);

// One thing on a screen a user can act on, found again by its locator (a path
// of steps from the window: a subview by class and rank, or a cell by index
// path, scrolled into view on the way).
struct Target {
  TargetKind kind = TargetKind::Control;
  std::string locator;
  std::string label;  // what a user reads on it (its text, else its picture's name, else its class)
  // False for a table row that neither highlights nor shows a disclosure
  // mark: it promises nothing to a finger.
  bool looksTappable = true;
  // False when the label is another view's: a control drawn under the one
  // that takes the finger keeps the name the user reads on it.
  bool labelIsOwn = true;
  bool isSwitch = false;  // an on/off switch
};

enum class Outcome { Changed, Navigated, Nothing, Unreachable, Vanished };

// What one action did, with the screen it was taken on and the way there.
struct Finding {
  std::string screen;  // the kind of the screen ("VTMyselfViewController", "sheet:…")
  std::string way;     // the labels of the taps from the root, " > " between
  Target target;
  Outcome outcome = Outcome::Nothing;
  std::string alert;  // an alert's title and message the action brought up
};

struct CrawlLimits {
  int maxDepth = 5;              // screens below a root
  int maxTargetsPerScreen = 40;  // actions tried on one screen
  int maxRowsPerSection = 3;     // rows of a table section (more rows repeat their kind)
  int maxActions = 800;          // actions in one crawl
};

class ScreenCrawler {
 public:
  struct Hooks {
    // Moves the virtual clock forward and runs what became due.
    std::function<void(std::chrono::milliseconds)> advance;
    // Everything back to the root screen of the crawl (no modal screen, the
    // root's tab selected, its stack at its root).
    std::function<void()> toRoot;
    // Whether a screen is busy (a progress overlay that takes the touches).
    std::function<bool()> busy;
    // Whether a control switches the root's tabs (tapped, never followed).
    std::function<bool(kit::ui::View&)> isTab;
    // Targets not to try (their reason is the caller's): screen kind, label.
    std::function<bool(const std::string& screen, const Target&)> skip;
    // Called once on each kind of screen reached (screenshots, extra checks).
    std::function<void(const std::string& screen, const std::string& way)> reached;
  };

  // A frame differs when more pixels than this differ.
  static constexpr int kChangedPixels = 24;
  // How long (virtual) and in which steps the frames are watched after an action.
  static constexpr std::chrono::milliseconds kWatchStep{50}, kWatch{600};
  // How long (real) the replies to an action may take over loopback.
  static constexpr std::chrono::milliseconds kReplyWait{1500};
  // How long (virtual) a screen may stay busy, and how long (real) a step of
  // a way back or a busy screen's replies may take.
  static constexpr std::chrono::seconds kBusyWait{3}, kStepWait{20};
  // How long (virtual) a step of a way back may take to open its screen.
  static constexpr std::chrono::seconds kStepVirtual{10};
  // How long (virtual) the screen is left to come to rest after a change
  // (notices fade, screens that close after a tip close).
  static constexpr std::chrono::milliseconds kRest{3000};

  ScreenCrawler(kit::ui::Window* window, Hooks hooks, CrawlLimits limits = {});

  // Explores everything reachable from the screen now on top, which is the root.
  void crawl(const std::string& rootName);

  const std::vector<Finding>& findings() const { return findings_; }
  // Screens (kinds) reached, with the way to each.
  const std::map<std::string, std::string>& screens() const { return screens_; }
  // Screens reached that no control of theirs left.
  const std::vector<std::string>& withoutWayBack() const { return withoutWayBack_; }
  // Screens that could not be reached again by replaying their way.
  const std::vector<std::string>& lost() const { return lost_; }
  int actions() const { return actions_; }

  // The frame the user sees now (the window, as the desktop draws it).
  QImage frame() const;
  static int differing(const QImage& a, const QImage& b);
  // The screen on top: its kind (for "once per kind") and its identity (for
  // "did this tap navigate").
  std::string screenKind() const;
  std::string screenIdentity() const;

 private:
  struct Step {
    Target target;
    std::string kindAfter;  // the kind of screen the tap opened
  };
  void explore(std::vector<Step>& way);
  // throughTables: the rows of tables and grids are scrolled into sight
  // (bounded) to find their controls; else only what is in sight counts.
  std::vector<Target> targetsOnTop(bool throughTables = true);
  std::shared_ptr<kit::ui::View> locate(const std::string& locator);
  bool bringIntoView(kit::ui::View& view, kit::ui::Point& at);
  void scrollAllToTop();
  Outcome act(Target& target, std::string& alert);
  Outcome watch(const QImage& before, const std::string& identityBefore, std::string& alert);
  void rest();
  // Runs what the screen does until done() holds: replies waited for in
  // real time, else the virtual clock moved on, each bounded.
  bool settle(const std::function<bool()>& done, std::chrono::milliseconds virtualLimit,
              std::chrono::milliseconds realLimit);
  void waitWhileBusy(std::chrono::milliseconds limit);
  // Moves the virtual clock on once every reply so far has been handled.
  void advance(std::chrono::milliseconds by);
  void closeAlerts(std::string& said);
  bool returnTo(const std::vector<Step>& way, const std::string& identity);
  std::string wayText(const std::vector<Step>& way) const;
  std::string locatorOf(kit::ui::View& view) const;
  // A number for each screen object, never given again to another.
  std::string serialOf(kit::ui::Responder& r) const;
  std::string labelOf(kit::ui::View& view) const;

  kit::ui::Window* window_;  // owned by the test's application; outlives the crawler
  Hooks hooks_;
  CrawlLimits limits_;
  kit::render::InputRouter router_;
  std::vector<Finding> findings_;
  std::map<std::string, std::string> screens_;
  std::set<std::string> explored_;
  std::string rootName_, rootKind_;
  std::vector<std::string> withoutWayBack_, lost_;
  int actions_ = 0;
  mutable std::map<const void*, std::pair<std::weak_ptr<void>, int>> serials_;
  mutable int lastSerial_ = 0;
  std::set<std::string> lastFound_;  // every target the last search found, past the bound
};

}  // namespace e2e::sweep
