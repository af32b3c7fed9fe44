#pragma once
// ScreenCrawler: a finger that tries everything the window offers, as a new
// user would, and says which control did nothing.
//
// From a root screen it finds the controls of the screen on top generically
// (enabled controls, table and collection cells, the headers and footers of
// their sections, views with a tap recogniser, text fields and views, picker
// wheels, and the links a web page draws as text), taps each through the
// desktop's own input router where a finger would land (a covered control is
// not tapped), types into each field, drags each wheel, and compares the
// frames the renderer draws before and after, letting animations run on the
// virtual clock: a control must change what is drawn or navigate.
//
// Controls are told apart by what they are and where they lead, not by their
// place. A row is known by its kind (its class, pictures and buttons, not the
// texts of its data): the first row of each kind in a list is tried, and the
// next rows of that kind while they lead elsewhere than the rows before them
// (the personal information's rows each open their own editor; a list of
// courses stops after two rows open the course detail). Links are tried once
// for each kind of place they lead to. A tap that changes what a list of the
// same screen shows is a tab: what it shows is tried whole, rows included,
// and its strip turns a pager back to the page of a later target.
//
// A screen a tap opened is explored in turn (bounded in depth and count),
// must offer a way back, and is left again by going back to the root and
// replaying the taps that led there. A kind of screen is explored again when
// a way reaches it offering other controls than before: the new ones are
// tried, or all of them when it offers only fewer (the forgotten password's
// code screen, which lacks the registration's agreement), a few times at
// most; and when it was first met so deep that the screens it opens were
// left, from a shorter way, for those. A control not reached where it was
// found (an earlier tap moved it in its list, emptied the screen or left a
// panel over it) is looked for again, on the screen as it is and else on the
// screen opened anew by its way, and tapped there. Every control a screen
// reached offered (rows by section and kind, links by where they lead) that
// no action tapped is kept with why, for the caller to name. Alerts a tap
// brings up count as drawn changes and are answered with their cancel
// button; action sheets are screens of their own. One crawler may explore
// several roots (the tabs), each kind of screen over all of them.
//
// The desktop's Escape is tried on every kind of screen as it is first met:
// the control it taps must be the back the screen shows, and pressed twice
// in a row it must do what one tap on that back does (the same screen
// reached, the same question asked, the same requests sent to the peer), and
// nothing where no back shows or a finger could not reach it. Which control
// is the back is the caller's reading of the screen (by its look and place),
// not the product's. Escape
// is pressed, too, while an alert an action brought up or a waiting overlay
// covers the back: nothing may change. Holds the window through a plain
// pointer (the test's application owns it and outlives the crawl); main
// thread only; everything it waits for is bounded.
#include <QImage>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/foundation/Clock.h"
#include "kit/render/InputRouter.h"
#include "kit/ui/View.h"
#include "kit/ui/ViewController.h"
#include "kit/ui/WebView.h"
#include "kit/ui/Window.h"

namespace e2e::sweep {

enum class TargetKind { Control, Cell, Gesture, Field, Wheel, Tab, Link };

const char* kindName(TargetKind kind);

// One thing on a screen a user can act on, found again by its locator (a path
// of steps from the window: a subview by class and rank, a cell by index path
// or a section's header or footer, scrolled into view on the way; a link adds
// the point of the page where it is drawn).
struct Target {
  Target() = default;
  Target(TargetKind k, std::string at, std::string reads) : kind(k), locator(std::move(at)), label(std::move(reads)) {}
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
  // A link: the point of the page (its scroll view's content) where it is drawn.
  kit::ui::Point inPage;
  // What it is, for telling kinds apart: a row's kind, a control's title
  // (figures aside) or picture, where a link leads.
  std::string what;
  // A link: the address of the page it was found on.
  std::string page;
  // A row: its list and kind, and how many rows of that kind came before it
  // there.
  std::string alike;
  int ordinal = 0;
};

enum class Outcome { Changed, Navigated, Nothing, Unreachable, Vanished };

// A control a reached screen offered that no action of the crawl tapped
// (with a reason the crawl knows): the sweep names each, unless excepted.
struct Untapped {
  std::string screen;  // the kind of screen
  std::string way;     // the way it was first offered on
  Target target;
  std::string why;
};

// What one action did, with the screen it was taken on and the way there.
struct Finding {
  std::string screen;  // the kind of the screen ("VTMyselfViewController", "sheet:…")
  std::string way;     // the labels of the taps from the root, " > " between
  Target target;
  Outcome outcome = Outcome::Nothing;
  std::string alert;  // an alert's title and message the action brought up
};

// Where Escape did otherwise than the screen's back, or acted where it must not.
struct EscapeFinding {
  std::string screen;  // the kind of screen
  std::string way;
  std::string what;
};

// Where the world's answer to what a double click's first click sent lands:
// after both clicks (the second in the same turn, before any answer can be
// handled), between them (every answer handled, the second click 80 ms
// later on the clock), or well before the second (every answer handled and
// the screen's own time run on to the end of the double-click interval).
enum class Landing { AfterBothClicks, BetweenTheClicks, WellBeforeTheSecond };
inline constexpr Landing kLandings[] = {Landing::AfterBothClicks, Landing::BetweenTheClicks,
                                        Landing::WellBeforeTheSecond};
const char* landingName(Landing landing);
// The two clicks of a double click between which the answer lands, on the clock.
inline constexpr std::chrono::milliseconds kDoubleClickGap{80};

// A request after which the world's state differed (its own record), with
// the parts it changed.
struct WorldChange {
  std::string request;             // "path action"
  std::vector<std::string> parts;  // "discovery.follows", "booking.carts", ...
};
// The parts of the world that changed more than once in the changes given,
// each with the requests that changed it ("part: a, b").
std::vector<std::string> changedTwice(const std::vector<WorldChange>& changes, size_t from);

// A control whose double click acted twice for one intent: the peer's record
// holds its request twice, or the world's record a part of its state changed
// twice (a follow and its undoing).
struct SentTwice {
  std::string screen;  // the kind of screen
  std::string way;
  std::string label;    // what the control reads
  std::string request;  // as the peer recorded it, or the part changed twice
  std::string landing;  // where the answer landed
};

// Runs the main loop until done() or the real limit, looking again every
// few milliseconds (not everything waited for wakes the main loop).
bool pollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
// Whether every request the application sent has had its reply handled.
bool networkIdle();
// The screens the user sees, from the window's root down to the one on top.
std::vector<kit::ui::ViewController*> screenChain(kit::ui::Window* window);

struct CrawlLimits {
  int maxDepth = 5;              // screens below a root
  int maxTargetsPerScreen = 40;  // targets of kinds of their own tried on one screen
  // Rows of a section looked at for their kinds (a bound on a long list,
  // far beyond what the demo's sections hold).
  int maxRowsLookedAt = 200;
  int maxVariants = 3;    // times one kind of screen is explored offering other controls
  int maxActions = 2000;  // actions in one crawl
  // Every tap on a control comes twice, nothing run between the two (an
  // impatient user's double tap); wheels and fields as ever.
  bool doubleTaps = false;
  // Otherwise every tap that sent something is clicked again as the second
  // click of a double click, the answer landing in turn after both clicks,
  // between them and well before the second (kLandings).
  // How long (real) a wait whose virtual bound is spent goes on once nothing
  // at all is on its way: no reply, no posted work, no work on the shared
  // worker threads (a slow one is waited for, up to the real bound).
  std::chrono::milliseconds quietWait{2000};
};

class ScreenCrawler {
 public:
  // A tap of a way from the root, and the kind of screen it opened.
  struct Step {
    Target target;
    std::string kindAfter;
  };
  // A control whose tap sent a request to the peer (wherever it led: the
  // screen kept, left, or another opened), or asked a question first, or a
  // screen's back that asked: the fault walk taps it again while the world
  // misbehaves.
  struct Sender {
    std::string root;    // the root the way starts from (as crawl() named it)
    std::string screen;  // the kind of screen
    std::vector<Step> way;
    std::optional<Target> opener;  // the control whose panel shows it, tapped first
    Target target;                 // (none for a back: the back shown then)
    bool back = false;
    std::string asked;  // the question it brought up, if any
  };
  struct Hooks {
    // Moves the virtual clock forward and runs what became due.
    std::function<void(std::chrono::milliseconds)> advance;
    // Whether a screen is busy (a progress overlay that takes the touches).
    std::function<bool()> busy;
    // Whether a control switches the root's tabs (tapped, never followed).
    std::function<bool(kit::ui::View&)> isTab;
    // Targets not to try (their reason is the caller's): screen kind, label.
    std::function<bool(const std::string& screen, const Target&)> skip;
    // Called each time a kind of screen is explored (screenshots, extra checks).
    std::function<void(const std::string& screen, const std::string& way)> reached;
    // Whether a view is the back a screen shows, by its look and place.
    std::function<bool(kit::ui::View&)> isBack;
    // The peer's record so far, one entry a request ("path action"), oldest first.
    std::function<std::vector<std::string>()> peerRequests;
    // The same with each request whole ("path action fields"): a control's
    // quick second tap is judged by it.
    std::function<std::vector<std::string>()> peerRecord;
    // Kinds of screen whose way cannot be taken twice: Escape is not
    // compared there (leaving them once is all the crawl may do).
    std::function<bool(const std::string& screen)> reachedOnce;
    // The world's record of its state so far (what each request changed),
    // oldest first: a double click is judged by it too.
    std::function<std::vector<WorldChange>()> worldChanges;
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

  // Explores everything reachable from the screen now on top, which is the
  // root: toRoot brings it back (no modal screen, its tab selected, its stack
  // at its root). Kinds of screen explored from an earlier root are explored
  // again only as a new way there calls for (see above).
  void crawl(const std::string& rootName, std::function<void()> toRoot);

  const std::vector<Finding>& findings() const { return findings_; }
  const std::vector<EscapeFinding>& escapeFindings() const { return escapeFindings_; }
  // Controls that acted twice for a double click (each control whose tap
  // sends is clicked again as a double click's second click, the answer
  // landing in turn after both clicks, between them and well before the
  // second), by the peer's record and the world's.
  const std::vector<SentTwice>& sentTwice() const { return sentTwice_; }
  // How many taps were so clicked twice, by where the answer landed.
  int secondTaps() const { return secondTaps_; }
  const std::map<Landing, int>& secondTapsBy() const { return secondTapsBy_; }
  // Kinds of screen on which Escape was compared, and presses under a cover.
  int escapeChecks() const { return escapeChecks_; }
  // Of those, the kinds whose back was found and tapped to compare.
  int escapeBacks() const { return escapeBacks_; }
  int escapesUnderCover() const { return escapesUnderCover_; }
  // Every control of a screen reached (of every kind of control on it: rows
  // by their section and kind, links by where they lead) that no action
  // tapped, with why: beyond the bound of a screen or a panel, covered, gone,
  // on a screen that could not be reached again, or past the crawl's bound.
  std::vector<Untapped> untapped() const;
  // Screens (kinds) reached, with the way to each (the first, when a kind
  // was explored again).
  const std::map<std::string, std::string>& screens() const { return screens_; }
  // Every way a kind of screen was explored by (more than one when it
  // offered other controls there, or was met again by a shorter way).
  const std::map<std::string, std::vector<std::string>>& variants() const { return variantWays_; }
  // Rows not tried because earlier rows of their kind were (and led alike).
  int repeatsLeft() const { return repeatsLeft_; }
  // Screens reached that no control of theirs left.
  const std::vector<std::string>& withoutWayBack() const { return withoutWayBack_; }
  // Screens that could not be reached again by replaying their way.
  const std::vector<std::string>& lost() const { return lost_; }
  // With doubled taps: screens whose back, tapped twice at once, left more
  // than the screen (or showed the one below anew).
  const std::vector<std::string>& backsTwice() const { return backsTwice_; }
  int actions() const { return actions_; }
  // Every control (by screen, place and kind) whose tap sent or asked, in
  // the order the crawl met them, and the backs that did.
  const std::vector<Sender>& senders() const { return senders_; }

  // The fault walk's hands (FaultWalk.h): the screen of a way opened anew
  // from its root; a tap where a finger lands on a target or a view (false
  // when none reaches it); the back shown on top (nullptr when none is in
  // reach); the desktop's Escape.
  bool reach(const Sender& sender);
  bool tap(const Target& target);
  bool tapView(kit::ui::View& view);
  // A double click on the target (false when no finger reaches it): the
  // first click, then `between` (what the world and the screen do before
  // the second), then the second click, gap after the first on the clock.
  bool doubleClick(const Target& target, const std::function<void()>& between,
                   std::chrono::milliseconds gap = kDoubleClickGap);
  // The same on a view (the back shown).
  bool doubleClickView(kit::ui::View& view, const std::function<void()>& between,
                       std::chrono::milliseconds gap = kDoubleClickGap);
  // How soon a click after the last one is a double click's second (the
  // crawler's router counts taps as the phone does).
  static constexpr std::chrono::milliseconds doubleClickWindow() { return kit::render::InputRouter::kMultiTapWindow; }
  std::shared_ptr<kit::ui::View> backShown() { return backInReach(); }
  void escape();

  // The frame the user sees now (the window, as the desktop draws it).
  QImage frame() const;
  static int differing(const QImage& a, const QImage& b);
  // The screen on top: its kind (for "once per kind") and its identity (for
  // "did this tap navigate").
  std::string screenKind() const;
  std::string screenIdentity() const;

 private:
  void explore(std::vector<Step>& way);
  // Whether a kind of screen may be explored (again: when it offers other
  // controls than every time before, a few times at most).
  bool mayExplore(const std::string& kind, int depth) const;
  // A target by where it is (rows by section) and what it is, not by its
  // data: what a screen offers is the set of these.
  static std::string offerOf(const Target& target);
  // Where the target is drawn, brought into sight: the view and the point a
  // finger lands on; false when no finger reaches it.
  bool aim(const Target& target, std::shared_ptr<kit::ui::View>& view, kit::ui::Point& at);
  // A row's kind: what it is made of (class, pictures, buttons), not its data.
  std::string rowKind(kit::ui::View& cell) const;
  // throughTables: the rows of tables and grids are scrolled into sight
  // (bounded) to find their controls; else only what is in sight counts.
  std::vector<Target> targetsOnTop(bool throughTables = true);
  // The links a page draws, one for each kind of place they lead to.
  void addLinks(kit::ui::WebView& web, std::vector<Target>& out, std::set<std::string>& seen);
  std::shared_ptr<kit::ui::View> locate(const std::string& locator);
  bool bringIntoView(kit::ui::View& view, kit::ui::Point& at);
  void scrollAllToTop();
  Outcome act(Target& target, std::string& alert);
  Outcome watch(const QImage& before, const std::string& identityBefore, std::string& alert);
  // Clicks again where the last click landed, as a double click's second,
  // the answer to what the first sent landing as said.
  void clickAgain(kit::ui::Point at, Landing landing);
  void doubleClickAt(kit::ui::Point at, const std::function<void()>& between, std::chrono::milliseconds gap);
  void rest();
  // Runs what the screen does until done() holds: replies waited for in
  // real time, else the virtual clock moved on, each bounded; once the
  // virtual bound is spent, limits_.quietWait with nothing on its way ends it.
  bool settle(const std::function<bool()>& done, std::chrono::milliseconds virtualLimit,
              std::chrono::milliseconds realLimit);
  void waitWhileBusy(std::chrono::milliseconds limit);
  // Moves the virtual clock on once every reply so far has been handled.
  void advance(std::chrono::milliseconds by);
  void closeAlerts(std::string& said);
  bool returnTo(const std::vector<Step>& way, const std::string& identity);
  // From the root again by the taps of the way: the screen opened anew.
  bool replay(const std::vector<Step>& way);
  // Every list of the window (tables and grids) by locator, with what it
  // shows: a tap that changes what a list shows on the same screen is a tab.
  std::map<std::string, std::string> lists();
  // A link found on a page its web view no longer shows.
  bool linkGone(const Target& target);
  // The frame with the link's page scrolled to its top.
  QImage pageFromTop(const Target& link);
  std::string wayText(const std::vector<Step>& way) const;
  std::string locatorOf(kit::ui::View& view) const;
  // A number for each screen object, never given again to another.
  std::string serialOf(kit::ui::Responder& r) const;
  // Every screen the window holds (each container's stack, what each
  // presents), by kind and serial, in order.
  std::vector<std::string> screensHeld() const;
  std::string labelOf(kit::ui::View& view) const;

  // What a press did, as far as Escape and its back are compared.
  struct Effect {
    bool left = false;  // another screen on top (or the screen gone)
    std::string now;    // the kinds of the screens shown after, outermost first
    std::string alert;  // an alert's title and message brought up
    std::string sheet;  // an action sheet's titles brought up
    std::set<std::string> asked;  // the peer's requests meanwhile
    bool nothing() const { return !left && alert.empty() && sheet.empty() && asked.empty(); }
    std::string text() const;
  };
  Effect pressAndWatch(const std::function<void()>& press);
  // The back the screen on top shows, by the caller's reading, where a
  // finger lands on it; nullptr where none shows or it is covered.
  std::shared_ptr<kit::ui::View> backInReach();
  // Compares Escape with the screen's back on a screen met for the first
  // time; false when the screen could not be reached again after.
  bool checkEscape(std::vector<Step>& way, const std::string& kind, std::string& identity);
  // Back on the screen after a press that may have left it: its questions
  // answered with their cancel, else reopened from the screen before it by
  // the way's last tap, else by the whole way.
  bool backOnScreen(const std::vector<Step>& way, const std::string& kind, std::string& identity);
  // Escape pressed while something covers the back (an alert, a waiting
  // overlay): nothing may change.
  void escapeUnderCover(const std::string& cover, const std::string& kind);
  void noteEscape(const std::string& kind, const std::string& what);
  std::string chainKinds() const;
  std::string chainIdentity() const;

  kit::ui::Window* window_;  // owned by the test's application; outlives the crawler
  Hooks hooks_;
  std::function<void()> toRoot_;  // back to the root of the crawl under way
  std::map<std::string, std::function<void()>> roots_;  // every root crawled, by name
  CrawlLimits limits_;
  kit::render::InputRouter router_;
  std::vector<Finding> findings_;
  std::vector<EscapeFinding> escapeFindings_;
  std::vector<SentTwice> sentTwice_;
  int secondTaps_ = 0;
  std::map<Landing, int> secondTapsBy_;
  std::vector<Sender> senders_;
  std::set<std::string> senderKeys_;  // screen and offerOf of each sender noted
  size_t lastSent_ = 0;               // requests the last action's tap sent
  bool lastQuestion_ = false;         // the last action asked a question (an alert of two buttons or more)
  bool lastWasBack_ = false;          // the last action tapped a back
  // Notes a sender, once per screen kind and control.
  void noteSender(Sender sender);
  int escapeChecks_ = 0, escapeBacks_ = 0, escapesUnderCover_ = 0;
  std::string wayNow_;  // the way of the screen under exploration, for findings
  std::set<std::string> escapeChecked_;  // kinds of screen Escape was tried on
  std::map<std::string, std::string> screens_;
  // What a kind of screen offered one time it was explored.
  struct Offer {
    std::set<std::string> targets;
    int depth = 0;  // of the way it was explored by
    // Targets (place and kind) that led to a screen left unexplored there
    // for the depth.
    std::set<std::string> cut;
  };
  std::map<std::string, std::vector<Offer>> explored_;  // by kind of screen
  // What each kind of screen offered (every control found on it and on the
  // panels its controls brought up, by offerOf), and what was tapped there.
  struct Offered {
    Target target;
    std::string way;
    std::string why = "not tried";  // why it was not tapped, when it was not
  };
  std::map<std::string, std::map<std::string, Offered>> offered_;
  std::map<std::string, std::set<std::string>> tapped_;
  // Rows tapped by their list and kind ("alike"): the rows of a kind left as
  // repeats are answered by them.
  std::map<std::string, std::set<std::string>> tappedAlike_;
  // Targets an action was meant for but did not reach (covered, gone), by
  // place and kind, until a later action taps them.
  std::map<std::string, std::map<std::string, Offered>> missed_;
  // Notes the targets a screen offers; why: what keeps them from a tap so far.
  void offer(const std::string& kind, const std::string& way, const std::vector<Target>& targets,
             const std::string& why);
  // Notes an action's outcome on a target of the screen kind.
  void noteTapped(const std::string& kind, const Target& target, Outcome outcome);
  // The target found again on the screen as it is now: where it was, else
  // the control of its kind in its place (a row of its kind in its section)
  // that a change of the list moved.
  std::optional<Target> findAgain(const Target& target);
  std::map<std::string, std::vector<std::string>> variantWays_;
  int repeatsLeft_ = 0;
  std::string rootName_, rootKind_;
  std::vector<std::string> withoutWayBack_, lost_, backsTwice_;
  int actions_ = 0;
  mutable std::map<const void*, std::pair<std::weak_ptr<void>, int>> serials_;
  mutable int lastSerial_ = 0;
  std::set<std::string> lastFound_;  // every target the last search found, past the bound
  std::vector<Target> lastBeyond_;    // the targets the last search found past the bound
  int lastRepeats_ = 0;              // rows the last search left as repeats of their kind
  std::map<std::string, std::string> listsBeforeAct_;  // what the lists showed before the last action
  kit::Clock::TimePoint lastTap_{};                     // when the last action's finger let go
  struct PageLink {
    std::string where, address;
    kit::ui::Point at;
  };
  // The links of each page looked over (by address and laid-out size).
  std::map<std::string, std::vector<PageLink>> pageLinks_;
};

}  // namespace e2e::sweep
