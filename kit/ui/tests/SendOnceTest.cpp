// The one rule by which whatever a finger acts through sends once per intent
// (SendOnce over kit::Intent): controls, rows, grid items and tap
// recognisers alike, the screens a tap opens, which load as themselves and
// always open, a double click, the steps an act carries on, and the entries a
// list's controls act for.
#include <functional>
#include <memory>
#include <vector>

#include "kit/foundation/Intent.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/Button.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/TableView.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

// The requests "out": each holds the act that was current when it was sent,
// as kit/net's POSTs do, until its answer (cleared by the test).
struct Peer {
  std::vector<std::shared_ptr<kit::Intent>> outstanding;
  // Sends on behalf of whatever act is current (none: nothing held).
  void send() {
    if (auto act = kit::Intent::current()) {
      act->markSent();
      outstanding.push_back(act);
    }
  }
  void answerAll() { outstanding.clear(); }
};

// Whatever a finger acts through (a control's tap, a list's row, a tap
// recogniser) sends once per intent: while what its act sent to a peer is
// unanswered (the request holds the act, as kit/net's POSTs do), a second
// tap is the same intent and acts not; once the answer came, the next tap
// acts again. A tap that sent nothing, another surface, and a control's
// events other than the tap are not held back.
class SendOnceTest : public UiTest {};

class OneRow : public TableViewDataSource, public TableViewDelegate {
 public:
  std::function<void()> selected;
  long rows = 1;
  long numberOfRowsInSection(TableView*, long) override { return rows; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView*, const IndexPath&) override {
    return std::make_shared<TableViewCell>();
  }
  void didSelectRowAtIndexPath(TableView* table, const IndexPath& ip) override {
    table->deselectRowAtIndexPath(ip, false);
    selected();
  }
};

class OneItem : public CollectionViewDataSource, public CollectionViewDelegate {
 public:
  std::function<void()> selected;
  long items = 1;
  long numberOfItemsInSection(CollectionView*, long) override { return items; }
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView* cv, const IndexPath& ip) override {
    return cv->dequeueReusableCellWithReuseIdentifier("item", ip);
  }
  void didSelectItemAtIndexPath(CollectionView* cv, const IndexPath& ip) override {
    cv->deselectItemAtIndexPath(ip, false);
    selected();
  }
};

// The surfaces a finger acts through, each put in the window with `act` as
// what a tap does and answering the view to tap: a control, a list's row and
// a grid's item (what a click lands on).
struct Surface {
  const char* name;
  std::function<std::shared_ptr<View>(Window&, std::function<void()>)> make;
};
std::vector<Surface> ClickedSurfaces(std::shared_ptr<OneRow> rows, std::shared_ptr<OneItem> items) {
  return {
    {"a control", [](Window& w, std::function<void()> act) -> std::shared_ptr<View> {
       auto b = make<Button>(Rect(0, 0, 100, 40));
       b->addAction([act](Control&) { act(); }, ControlEvent::TouchUpInside);
       w.addSubview(b);
       return b;
     }},
    {"a list's row", [rows](Window& w, std::function<void()> act) -> std::shared_ptr<View> {
       auto t = make<TableView>(Rect(0, 0, 100, 200), TableViewStyle::Plain);
       rows->selected = act;
       t->dataSource = static_cast<TableViewDataSource*>(rows.get());
       t->delegate = static_cast<TableViewDelegate*>(rows.get());
       w.addSubview(t);
       t->reloadData();
       t->layoutIfNeeded();
       return t->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0));
     }},
    {"a grid's item", [items](Window& w, std::function<void()> act) -> std::shared_ptr<View> {
       auto layout = std::make_shared<CollectionViewFlowLayout>();
       layout->itemSize = {100, 40};
       auto cv = make<CollectionView>(Rect(0, 0, 100, 200), layout);
       cv->registerClass<CollectionViewCell>("item");
       items->selected = act;
       cv->dataSource = static_cast<CollectionViewDataSource*>(items.get());
       cv->delegate = static_cast<CollectionViewDelegate*>(items.get());
       w.addSubview(cv);
       cv->reloadData();
       cv->layoutIfNeeded();
       auto cells = cv->visibleCells();
       return cells.empty() ? nullptr : cells.front();
     }},
  };
}

TEST_F(SendOnceTest, EverySurfaceAFingerActsThroughSendsOncePerIntent) {
  auto surfaces = ClickedSurfaces(std::make_shared<OneRow>(), std::make_shared<OneItem>());
  surfaces.push_back(
      {"a tap recogniser", [](Window& w, std::function<void()> act) -> std::shared_ptr<View> {
         auto v = make<View>(Rect(0, 0, 100, 40));
         v->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([act](GestureRecognizer&) { act(); }));
         w.addSubview(v);
         return v;
       }});
  struct Case {
    const char* name;
    bool sends;            // the act sends a request (holds the act)
    bool answeredBetween;  // the world answered between the two taps
    int acts;              // how often the act ran for the two taps
  };
  const Case cases[] = {
      {"double tap, sending", true, false, 1},
      {"second tap after the answer", true, true, 2},
      {"double tap, sending nothing", false, false, 2},
  };
  for (const auto& surface : surfaces)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(surface.name) + ": " + c.name);
      Peer peer;
      int acts = 0, otherActs = 0;
      auto view = surface.make(*window, [&] {
        ++acts;
        if (c.sends) peer.send();
      });
      ASSERT_NE(view, nullptr);
      auto other = make<Button>(Rect(0, 300, 100, 40));
      other->addAction([&](Control&) { ++otherActs; }, ControlEvent::TouchUpInside);
      window->addSubview(other);
      EXPECT_TRUE(driver.tap(view.get()));
      EXPECT_TRUE(driver.tap(other.get()));
      EXPECT_EQ(otherActs, 1) << "another control was held back by this one's request";
      if (c.answeredBetween) peer.answerAll();
      driver.advance(1);  // not a double tap to the window: two taps
      EXPECT_TRUE(driver.tap(view.get()));
      EXPECT_EQ(acts, c.acts);
      peer.answerAll();
      driver.advance(1);
      EXPECT_TRUE(driver.tap(view.get()));
      EXPECT_EQ(acts, c.acts + 1) << "the answer came: the next tap acts";
      peer.answerAll();
      for (View* v : {view.get(), static_cast<View*>(other.get())}) {
        View* top = v;
        while (top->superview() && top->superview() != window.get()) top = top->superview();
        top->removeFromSuperview();
      }
    }
}

// A list's rows and a grid's items are each one surface: while the first
// row's request is out, another row of the same list takes its tap (another
// intent), and the first row again does not.
TEST_F(SendOnceTest, AnotherRowOrItemOfTheSameListIsAnotherIntent) {
  Peer peer;
  int acts = 0;
  auto act = [&] {
    ++acts;
    peer.send();
  };
  auto rows = std::make_shared<OneRow>();
  rows->rows = 2;
  rows->selected = act;
  auto t = make<TableView>(Rect(0, 0, 100, 200), TableViewStyle::Plain);
  t->dataSource = static_cast<TableViewDataSource*>(rows.get());
  t->delegate = static_cast<TableViewDelegate*>(rows.get());
  auto items = std::make_shared<OneItem>();
  items->items = 2;
  items->selected = act;
  auto layout = std::make_shared<CollectionViewFlowLayout>();
  layout->itemSize = {100, 40};
  auto cv = make<CollectionView>(Rect(0, 300, 100, 200), layout);
  cv->registerClass<CollectionViewCell>("item");
  cv->dataSource = static_cast<CollectionViewDataSource*>(items.get());
  cv->delegate = static_cast<CollectionViewDelegate*>(items.get());
  for (View* v : {static_cast<View*>(t.get()), static_cast<View*>(cv.get())}) window->addSubview(v->sharedView());
  t->reloadData();
  cv->reloadData();
  window->layoutIfNeeded();
  const struct {
    const char* name;
    std::shared_ptr<View> first, second;
  } lists[] = {
      {"a list", t->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)),
       t->cellForRowAtIndexPath(IndexPath::indexPathForRow(1, 0))},
      {"a grid", cv->cellForItemAtIndexPath(IndexPath::indexPathForItem(0, 0)),
       cv->cellForItemAtIndexPath(IndexPath::indexPathForItem(1, 0))},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.name);
    ASSERT_TRUE(list.first && list.second);
    acts = 0;
    EXPECT_TRUE(driver.tap(list.first.get()));
    driver.advance(1);
    EXPECT_TRUE(driver.tap(list.second.get()));
    EXPECT_EQ(acts, 2) << "another row was held back by the first one's request";
    driver.advance(1);
    EXPECT_TRUE(driver.tap(list.first.get()));
    EXPECT_EQ(acts, 2) << "the first row acted again while its request was out";
    peer.answerAll();
    driver.advance(1);
    EXPECT_TRUE(driver.tap(list.first.get()));
    EXPECT_EQ(acts, 3);
    peer.answerAll();
    driver.advance(1);
  }
}

// A pan that ends while the last pan's request is out is the same intent: its
// actions, which saw it begin, see it cancelled (they put back what they moved
// and send nothing), never left in the middle of a gesture.
TEST_F(SendOnceTest, APanHeldBackEndsAsCancelledForItsActions) {
  Peer peer;
  auto v = make<View>(Rect(0, 0, 375, 100));
  window->addSubview(v);
  std::vector<GestureState> seen;
  int sent = 0;
  auto pan = std::make_shared<PanGestureRecognizer>();
  pan->addAction([&](GestureRecognizer& g) {
    seen.push_back(g.state());
    if (g.state() == GestureState::Ended) {
      ++sent;
      peer.send();
    }
  });
  v->addGestureRecognizer(pan);
  const struct {
    const char* name;
    bool answeredBefore;  // the first pan's request was answered before this pan
    GestureState last;    // the last state this pan's actions saw
    int sent;             // requests sent so far
  } rows[] = {
      {"first pan", false, GestureState::Ended, 1},
      {"second pan, the first's request out", false, GestureState::Cancelled, 1},
      {"third pan, after the answer", true, GestureState::Ended, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.answeredBefore) peer.answerAll();
    seen.clear();
    driver.advance(1);
    EXPECT_TRUE(driver.swipe(v.get(), 60, 0));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), GestureState::Began);
    EXPECT_EQ(seen.back(), row.last) << "the pan's actions were left in the middle of the gesture";
    EXPECT_EQ(sent, row.sent);
  }
  peer.answerAll();
}

// A control's events other than the tap are never held back.
TEST_F(SendOnceTest, AControlsOtherEventsAreNotHeldBackByItsTap) {
  auto b = make<Button>(Rect(0, 0, 100, 40));
  window->addSubview(b);
  Peer peer;
  int taps = 0, downs = 0;
  b->addAction(
      [&](Control&) {
        ++taps;
        peer.send();
      },
      ControlEvent::TouchUpInside);
  b->addAction([&](Control&) { ++downs; }, ControlEvent::TouchDown);
  EXPECT_TRUE(driver.tap(b.get()));
  EXPECT_TRUE(b->sending());
  driver.advance(1);
  EXPECT_TRUE(driver.tap(b.get()));
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(downs, 2);
  peer.answerAll();
  EXPECT_FALSE(b->sending());
}


// A screen that sends as it loads, appears and goes (its list, a count).
class LoadingScreen : public ViewController {
 public:
  explicit LoadingScreen(Peer* peer) : peer_(peer) {}
  void viewDidLoad() override { peer_->send(); }
  void viewWillAppear(bool) override { peer_->send(); }
  void viewDidAppear(bool) override { peer_->send(); }
  void viewWillDisappear(bool) override { peer_->send(); }

 private:
  Peer* peer_;  // the test's, outlives the screen
};

// A tap that opens a screen (pushed or presented, at once or on its own
// request's answer) ends with its own requests: the opened screen loads as
// itself, so the opener's control takes its next tap while that loading is
// out, once the user is back, and the opened screen's sending is never
// charged to it.
TEST_F(SendOnceTest, AScreenATapOpensLoadsOutsideTheTapsIntent) {
  struct Case {
    const char* name;
    bool presents;       // presented, not pushed
    bool sendsFirst;     // the tap sends, and its answer opens the screen
  };
  const Case cases[] = {
      {"pushed at once", false, false},
      {"presented at once", true, false},
      {"pushed on the tap's answer", false, true},
      {"presented on the tap's answer", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer;
    auto root = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(root);
    window->setRootViewController(nav);
    driver.finishAnimations();
    auto open = make<Button>(Rect(0, 100, 100, 40));
    root->view()->addSubview(open);
    int acts = 0;
    std::shared_ptr<kit::Intent> tapsRequest;  // the tap's own request, until answered
    auto show = [&] {
      auto screen = std::make_shared<LoadingScreen>(&peer);
      if (c.presents) root->presentViewController(screen, true);
      else nav->pushViewController(screen, true);
    };
    open->addAction(
        [&](Control&) {
          ++acts;
          if (!c.sendsFirst) return show();
          peer.send();
          tapsRequest = kit::Intent::current();
        },
        ControlEvent::TouchUpInside);
    ASSERT_TRUE(driver.tap(open.get())) << tree();
    if (c.sendsFirst) {
      // The answer runs within the tap's act (as kit/net runs a POST's
      // completion) and opens the screen; then the request is done.
      ASSERT_TRUE(tapsRequest);
      {
        kit::Intent::Scope within(tapsRequest);
        show();
      }
      tapsRequest.reset();
      peer.outstanding.erase(peer.outstanding.begin());
    }
    driver.finishAnimations();
    EXPECT_TRUE(peer.outstanding.empty()) << "the opened screen's loading was charged to the tap";
    // Back on the opener, the screen's loading still out: the next tap acts.
    if (c.presents) root->dismissViewControllerAnimated(true);
    else nav->popViewControllerAnimated(true);
    driver.finishAnimations();
    EXPECT_FALSE(open->sending());
    ASSERT_TRUE(driver.tap(open.get())) << tree();
    EXPECT_EQ(acts, 2);
    driver.finishAnimations();
    root->dismissViewControllerAnimated(false);  // what the second tap presented
    window->setRootViewController(nullptr);
  }
}

// The point of the window at the middle of a view, where a click lands.
Point middleOf(View& v) { return v.convertPointTo(v.bounds().center(), nullptr); }

// A double click (the input's tap count: 2 for the later click) is one
// intent on the surface it lands on, however fast the world answered between
// its two clicks: a control, a list's row or a grid's item whose first click
// sent takes no second act; one that sent nothing acts on both clicks (a
// stepper's plus counts twice). A click after the double click is a new intent.
TEST_F(SendOnceTest, ALaterClickOfADoubleClickAfterOneThatSentIsTheSameIntent) {
  const auto surfaces = ClickedSurfaces(std::make_shared<OneRow>(), std::make_shared<OneItem>());
  enum class Answer { BetweenTheClicks, AfterBoth, NothingSent };
  const struct {
    const char* name;
    Answer answer;
    int acts;  // how often the act ran for the two clicks
  } cases[] = {
      {"the answer between the clicks", Answer::BetweenTheClicks, 1},
      {"the answer after both clicks", Answer::AfterBoth, 1},
      {"sending nothing", Answer::NothingSent, 2},
  };
  for (const auto& surface : surfaces)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(surface.name) + ", " + c.name);
      Peer peer;
      int acts = 0;
      auto view = surface.make(*window, [&] {
        ++acts;
        if (c.answer != Answer::NothingSent) peer.send();
      });
      ASSERT_NE(view, nullptr);
      window->layoutIfNeeded();
      const Point at = middleOf(*view);
      window->sendTap(at, 1);
      driver.runPending();
      if (c.answer == Answer::BetweenTheClicks) peer.answerAll();
      window->sendTap(at, 2);
      driver.runPending();
      EXPECT_EQ(acts, c.acts);
      peer.answerAll();
      driver.advance(1);
      window->sendTap(at, 1);
      driver.runPending();
      EXPECT_EQ(acts, c.acts + 1) << "a click after the double click is a new intent";
      peer.answerAll();
      View* top = view.get();
      while (top->superview() && top->superview() != window.get()) top = top->superview();
      top->removeFromSuperview();
    }
}

// A step the act carries on (a screen that goes back a second after its save
// succeeded) holds the act's control until it has run: a tap after the
// answer and before the step is the same intent; once the step ran, or was
// dropped unrun, the next tap acts. A step posted without being carried
// holds nothing.
TEST_F(SendOnceTest, AStepTheActCarriesOnHoldsItsControlUntilItHasRun) {
  const struct {
    const char* name;
    bool carried;
    bool dropped;  // the step's timer is cancelled before it runs
    int actsBeforeTheStep;
  } cases[] = {
      {"carried", true, false, 1},
      {"carried, then dropped unrun", true, true, 2},
      {"posted, not carried", false, false, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Peer peer;
    auto b = make<Button>(Rect(0, 0, 100, 40));
    window->addSubview(b);
    int acts = 0, steps = 0;
    kit::TimerId timer = 0;
    std::shared_ptr<kit::Intent> request;
    b->addAction(
        [&](Control&) {
          ++acts;
          peer.send();
          request = kit::Intent::current();
        },
        ControlEvent::TouchUpInside);
    ASSERT_TRUE(driver.tap(b.get()));
    {
      // The answer, within the act (as kit/net runs a POST's completion):
      // the save succeeded, the screen goes back in a second.
      kit::Intent::Scope within(request);
      std::function<void()> step = [&] { ++steps; };
      timer = kit::RunLoop::main().postAfter(std::chrono::seconds(1), c.carried ? kit::Intent::carry(step) : step);
    }
    request.reset();
    peer.answerAll();
    if (c.dropped) kit::RunLoop::main().cancel(timer);
    driver.advance(0.5);
    ASSERT_TRUE(driver.tap(b.get()));
    EXPECT_EQ(acts, c.actsBeforeTheStep);
    peer.answerAll();
    request.reset();
    driver.advance(1);
    EXPECT_EQ(steps, c.dropped ? 0 : 1);
    const int before = acts;
    ASSERT_TRUE(driver.tap(b.get()));
    EXPECT_EQ(acts, before + 1) << "the step has run: the next tap is a new intent";
    peer.answerAll();
    request.reset();
    b->removeFromSuperview();
  }
}

// A tap that opens a screen always opens it: its act holds nothing back once
// the screen opened (at once or on its answer), also while the request it
// sent beside (a message read) is out. Back on the opener, the same row or
// control opens the screen again, sending its side request again as a new
// intent.
TEST_F(SendOnceTest, ATapThatOpensAScreenAlwaysOpensIt) {
  auto root = std::make_shared<ViewController>();
  auto nav = std::make_shared<NavigationController>(root);
  window->setRootViewController(nav);
  driver.finishAnimations();
  // Every way a tap opens a screen, and how the test goes back from it.
  struct Way {
    const char* name;
    std::function<void()> open, back;
    std::function<bool()> isOpen;
  };
  const Way ways[] = {
      {"pushed", [&] { nav->pushViewController(std::make_shared<ViewController>(), false); },
       [&] { nav->popViewControllerAnimated(false); }, [&] { return nav->viewControllers().size() == 2u; }},
      {"presented", [&] { nav->presentViewController(std::make_shared<ViewController>(), false); },
       [&] { nav->dismissViewControllerAnimated(false); }, [&] { return nav->presentedViewController() != nullptr; }},
      {"set as the stack's top",
       [&] { nav->setViewControllers({root, std::make_shared<ViewController>()}, false); },
       [&] { nav->setViewControllers({root}, false); }, [&] { return nav->viewControllers().size() == 2u; }},
  };
  Peer peer;
  int opened = 0;
  const Way* way = &ways[0];
  auto open = [&] {
    peer.send();  // the side request
    ++opened;
    way->open();
  };
  auto rows = std::make_shared<OneRow>();
  rows->selected = open;
  auto t = make<TableView>(Rect(0, 100, 375, 200), TableViewStyle::Plain);
  t->dataSource = static_cast<TableViewDataSource*>(rows.get());
  t->delegate = static_cast<TableViewDelegate*>(rows.get());
  root->view()->addSubview(t);
  auto b = make<Button>(Rect(0, 400, 100, 40));
  b->addAction([&](Control&) { open(); }, ControlEvent::TouchUpInside);
  root->view()->addSubview(b);
  t->reloadData();
  window->layoutIfNeeded();
  for (const Way& w : ways) {
    way = &w;
    for (View* surface : {static_cast<View*>(t->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)).get()),
                          static_cast<View*>(b.get())}) {
      opened = 0;
      for (int time = 1; time <= 2; ++time) {
        SCOPED_TRACE(std::string(surface == b.get() ? "a control" : "a list's row") + ", " + w.name + ", time " +
                     std::to_string(time));
        ASSERT_TRUE(driver.tap(surface)) << tree();
        EXPECT_EQ(opened, time) << "the tap did not open its screen";
        EXPECT_TRUE(w.isOpen());
        w.back();
        driver.finishAnimations();
      }
      EXPECT_EQ(peer.outstanding.size(), 2u) << "each intent sent its side request once";
      peer.answerAll();
    }
  }
  window->setRootViewController(nullptr);
}

// A control acts for an entry: the one its cell tells it (actsFor), else the
// row of the list cell it lies in. While its request for one entry is out, a
// tap for another entry is another intent and acts, even on the same control
// of a reused cell; a tap for the entry whose request is out does not.
TEST_F(SendOnceTest, AControlInAListActsForItsRowsEntry) {
  Peer peer;
  std::vector<std::string> sentFor;
  auto b = make<Button>(Rect(0, 0, 100, 40));
  window->addSubview(b);
  b->addAction(
      [&](Control& c) {
        sentFor.push_back(c.actsFor);
        peer.send();
      },
      ControlEvent::TouchUpInside);
  b->actsFor = "teacher 501";
  ASSERT_TRUE(driver.tap(b.get()));
  b->actsFor = "teacher 505";  // the cell shows another teacher now
  driver.advance(1);
  ASSERT_TRUE(driver.tap(b.get()));
  b->actsFor = "teacher 501";
  driver.advance(1);
  ASSERT_TRUE(driver.tap(b.get()));
  EXPECT_EQ(sentFor, (std::vector<std::string>{"teacher 501", "teacher 505"}))
      << "another entry held back, or the same entry sent twice";
  EXPECT_TRUE(b->sending());
  peer.answerAll();
  EXPECT_FALSE(b->sending());
  b->removeFromSuperview();

  // Without an entry told, the row of the cell: a reused cell's button is a
  // surface of its own for each row it shows.
  class ButtonRows : public TableViewDataSource {
   public:
    std::function<void(long)> tapped;
    long numberOfRowsInSection(TableView*, long) override { return 2; }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView* table, const IndexPath& ip) override {
      auto cell = table->dequeueReusableCellWithIdentifier("buttons");
      if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "buttons");
        auto button = make<Button>(Rect(0, 0, 100, 40));
        button->tag = 1;
        cell->contentView()->addSubview(button);
      }
      auto* button = static_cast<Button*>(cell->contentView()->subviews().front().get());
      button->removeAllTargets();
      const long row = ip.row;
      button->addAction([this, row](Control&) { tapped(row); }, ControlEvent::TouchUpInside);
      return cell;
    }
  } rows;
  std::vector<long> rowsSent;
  rows.tapped = [&](long row) {
    rowsSent.push_back(row);
    peer.send();
  };
  auto t = make<TableView>(Rect(0, 0, 375, 300), TableViewStyle::Plain);
  t->dataSource = &rows;
  window->addSubview(t);
  t->reloadData();
  window->layoutIfNeeded();
  auto buttonOf = [&](long row) {
    auto cell = t->cellForRowAtIndexPath(IndexPath::indexPathForRow(static_cast<int>(row), 0));
    return cell ? cell->contentView()->subviews().front() : nullptr;
  };
  auto first = buttonOf(0);
  ASSERT_TRUE(first && driver.tap(first.get()));
  t->reloadData();  // the cells change rows
  window->layoutIfNeeded();
  ASSERT_EQ(buttonOf(1), first) << "the first row's cell was not reused for the second";
  driver.advance(1);
  ASSERT_TRUE(driver.tap(buttonOf(1).get()));
  driver.advance(1);
  ASSERT_TRUE(driver.tap(buttonOf(0).get()));
  EXPECT_EQ(rowsSent, (std::vector<long>{0, 1})) << "the second row held back by the first's request, or the first sent twice";
  peer.answerAll();

  // An action that taps another row's control of the same list (in code)
  // acts for both, each once, and holds each row's own.
  rowsSent.clear();
  rows.tapped = [&](long row) {
    rowsSent.push_back(row);
    if (row == 0) static_cast<Control*>(buttonOf(1).get())->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    peer.send();
  };
  t->reloadData();
  window->layoutIfNeeded();
  driver.advance(1);
  ASSERT_TRUE(driver.tap(buttonOf(0).get()));
  driver.advance(1);
  ASSERT_TRUE(driver.tap(buttonOf(1).get()));
  driver.advance(1);
  ASSERT_TRUE(driver.tap(buttonOf(0).get()));
  EXPECT_EQ(rowsSent, (std::vector<long>{0, 1})) << "a row acted again while its request was out";
  peer.answerAll();
}

}  // namespace
}  // namespace kit::ui::testing
