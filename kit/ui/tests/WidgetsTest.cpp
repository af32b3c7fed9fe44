// The web view stand-in, pickers, switches, sliders, page controls, spinners
// and layouts built for interface files.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "kit/foundation/Dates.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/DatePicker.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/PageControl.h"
#include "kit/ui/PickerView.h"
#include "kit/ui/Slider.h"
#include "kit/ui/Switch.h"
#include "kit/ui/TableView.h"
#include "kit/ui/WebView.h"
#include "kit/ui/tests/UiTestSupport.h"

namespace kit::ui::testing {
namespace {

using Widgets = UiTest;

// Writes each delegate call to one log, in order, so a test can compare the whole exchange. A
// request is logged before it is answered, so a refused one appears too, without a "start" after
// it.
class PageWatcher : public Responder, public WebViewDelegate {
 public:
  std::vector<std::string> log;
  // The one address this delegate turns down; it is compared whole, fragment included.
  std::string refuse;
  bool shouldStartLoadWithRequest(WebView*, const URLRequest& r, WebViewNavigationType type) override {
    log.push_back("should " + r.url + (type == WebViewNavigationType::LinkClicked ? " link" : ""));
    return r.url != refuse;
  }
  void webViewDidStartLoad(WebView*) override { log.push_back("start"); }
  void webViewDidFinishLoad(WebView* w) override {
    // The title is read through the script call, as application code would do it, so the log also
    // shows that the finished page answers scripts.
    log.push_back("finish " + w->stringByEvaluatingJavaScriptFromString("document.title"));
  }
  void didFailLoadWithError(WebView*, const std::string& e) override { log.push_back("fail " + e); }
};

TEST_F(Widgets, WebViewRecordsLoadsAsksBeforeEachAndGoesBack) {
  // The web view gets a plain pointer to its delegate; this shared pointer is what keeps the
  // watcher alive through the test.
  auto watcher = std::make_shared<PageWatcher>();
  auto web = make<WebView>(Rect(0, 64, 375, 603));
  web->delegate = watcher.get();
  URLRequest first{"http://h/h5_v6/invoiceInfo.html", URLRequestCachePolicy::ReloadIgnoringLocalCacheData};
  web->loadRequest(first);
  // The load stays open until the test ends it with finishLoading or failLoading; the title passed
  // there becomes the page's document.title.
  EXPECT_TRUE(web->isLoading());
  web->finishLoading("增值税专用发票信息采集表");
  // The result says whether the delegate let the load begin: true here, false for the blocked
  // address below.
  EXPECT_TRUE(web->simulateLinkLoad("http://h/page2.html#subject_c=12"));
  web->finishLoading("second");
  watcher->refuse = "http://h/blocked";
  EXPECT_FALSE(web->simulateLinkLoad("http://h/blocked"));
  // The log is compared before going back, since that load would add entries of its own.
  EXPECT_EQ(watcher->log, (std::vector<std::string>{"should http://h/h5_v6/invoiceInfo.html", "start",
                                                    "finish 增值税专用发票信息采集表",
                                                    "should http://h/page2.html#subject_c=12 link", "start",
                                                    "finish second", "should http://h/blocked link"}));
  ASSERT_EQ(web->loads().size(), 2u) << "the refused load is not recorded";
  EXPECT_EQ(web->loads()[0].cachePolicy, URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  // The fragment comes without its "#".
  EXPECT_EQ(web->loads()[1].fragment(), "subject_c=12");
  EXPECT_TRUE(web->canGoBack());
  // Going back is a load as well and needs finishing. Only then is the first page the current one,
  // with nothing behind it and the second page ahead.
  web->goBack();
  web->finishLoading("again");
  EXPECT_EQ(web->request()->url, first.url);
  EXPECT_FALSE(web->canGoBack());
  EXPECT_TRUE(web->canGoForward());
  web->simulateLinkLoad("http://h/x");
  web->failLoading("offline");
  EXPECT_EQ(watcher->log.back(), "fail offline");
  // The current request changes when a load finishes, not when it starts, so the failed address
  // never replaces the first one.
  EXPECT_EQ(web->request()->url, first.url) << "a failed load leaves the page shown";
}

// A page loader that keeps each load until the test answers it.
class HeldPages : public WebPageLoader {
 public:
  // A page with a settable title and address. It takes whatever width it is offered, is 900 high
  // and has no links.
  struct Page : WebPage {
    std::string t, a;
    std::string title() const override { return t; }
    std::string address() const override { return a; }
    Size layout(double width) override { return {width, 900}; }
    std::optional<std::string> linkAt(Point) override { return std::nullopt; }
  };
  // Loads not answered yet, by ticket. An entry leaves when it is answered or cancelled, so each
  // callback runs at most once.
  std::map<Ticket, Done> held;
  std::vector<Ticket> cancelled;
  // Tickets count up from 1 in the order of the loads, which lets a test name a load by its
  // number.
  Ticket next = 1;
  // Nothing is reported from here: the callback is kept, and the load stays in flight until
  // answer() is called.
  Ticket load(const URLRequest&, const std::string*, Done done) override {
    held[next] = std::move(done);
    return next++;
  }
  // Dropping the callback means a cancelled load can no longer be answered; answer() on its ticket
  // would throw from at().
  void cancel(Ticket t) override {
    cancelled.push_back(t);
    held.erase(t);
  }
  // Completes a held load. Passing an address other than the requested one plays a redirect.
  void answer(Ticket t, const std::string& title, const std::string& address) {
    auto page = std::make_shared<Page>();
    page->t = title;
    page->a = address;
    // The callback is moved out and its entry erased before it runs, because it may lead to
    // another load or cancel, which changes the map.
    auto done = std::move(held.at(t));
    held.erase(t);
    done(page, {});
  }
};

TEST_F(Widgets, WebViewShowsTheLoadersPageAndAsksAgainAfterARedirect) {
  auto pages = std::make_shared<HeldPages>();
  WebPageLoader::install(pages);
  auto watcher = std::make_shared<PageWatcher>();
  auto web = make<WebView>(Rect(0, 64, 375, 603));
  web->delegate = watcher.get();
  web->loadRequest({"http://h/a.html"});
  web->loadRequest({"http://h/b.html"});
  // The loads for a, b and c get tickets 1, 2 and 3. Starting b while a is open cancels ticket 1.
  EXPECT_EQ(pages->cancelled, std::vector<WebPageLoader::Ticket>{1}) << "a new load ends the one in flight";
  pages->answer(2, "B", "http://h/b.html");
  // The content size is checked after a layout pass, which lays the page out for the view's width
  // and brings its height of 900.
  web->layoutIfNeeded();
  EXPECT_EQ(watcher->log.back(), "finish B");
  EXPECT_EQ(web->scrollView()->contentSize().height, 900) << "the page's size";

  watcher->refuse = "http://elsewhere/c.html";
  // The requested address itself is allowed. The delegate is asked a second time when the answer
  // carries a different address, and its refusal then turns the load into a failure.
  web->loadRequest({"http://h/c.html"});
  pages->answer(3, "C", "http://elsewhere/c.html");
  EXPECT_EQ(watcher->log.back(), "fail redirected to an address that is not allowed");
  EXPECT_EQ(web->documentTitle(), "B") << "the page shown stays";
  // The loader is installed for the whole program, so it is taken out again before another test
  // makes a web view.
  WebPageLoader::install(nullptr);
}

TEST_F(Widgets, WebViewHandsCallTextAndMailAddressesToTheApplication) {
  // The scheme decides, in upper or lower case. An application scheme outside the call, text and
  // mail ones, such as weixin, is treated like an ordinary load.
  const struct {
    std::string url;
    bool handedOver;
  } cases[] = {{"tel:4008001234", true},          {"TEL:4008001234", true},
               {"telprompt://4008001234", true},  {"sms:10086", true},
               {"mailto:service@example.com", true}, {"http://h/page.html", false},
               {"weixin://pay", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // The application collects attempted addresses, so each case starts from an empty list.
    Application::shared().reset();
    auto watcher = std::make_shared<PageWatcher>();
    auto web = make<WebView>(Rect(0, 0, 0, 0));  // never on screen, as the hotline's view
    web->delegate = watcher.get();
    web->loadRequest({c.url});
    // The address arrives as it was written: "TEL:" is recognised but not turned into lower case.
    EXPECT_EQ(Application::shared().attemptedURLs(),
              c.handedOver ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    EXPECT_EQ(web->loads().size(), c.handedOver ? 0u : 1u) << "a handed-over address is not loaded";
    // Nothing finishes the ordinary loads here, so they still count as loading; an address handed
    // over never starts one.
    EXPECT_EQ(web->isLoading(), !c.handedOver);
  }
  // A delegate that refuses the address keeps it from the application too.
  Application::shared().reset();
  auto watcher = std::make_shared<PageWatcher>();
  watcher->refuse = "tel:110";
  auto web = make<WebView>(Rect(0, 0, 0, 0));
  web->delegate = watcher.get();
  // The delegate is asked before the address is handed over, so a refusal stops it at that point.
  web->loadRequest({"tel:110"});
  EXPECT_TRUE(Application::shared().attemptedURLs().empty());
}

TEST_F(Widgets, UrlRequestSplitsQueryAndFragment) {
  URLRequest r{"http://a/b.html?trapmap=trapmap&x=1#cid=5"};
  // The query lies between "?" and "#", without either mark. An address that has no "?" gives an
  // empty query.
  EXPECT_EQ(r.query(), "trapmap=trapmap&x=1");
  EXPECT_EQ(r.fragment(), "cid=5");
  EXPECT_EQ(URLRequest{"http://a/"}.query(), "");
}

// Serves as data source and delegate in one, over a table of columns. Rows are looked up without a
// range check, so the picker must ask only for rows that exist.
class Wheels : public Responder, public PickerViewDataSource, public PickerViewDelegate {
 public:
  std::vector<std::vector<std::string>> columns{{"北京", "上海"}, {"朝阳", "海淀", "东城"}};
  std::vector<std::string> chosen;
  long numberOfComponentsInPickerView(PickerView*) override { return static_cast<long>(columns.size()); }
  long numberOfRowsInComponent(PickerView*, long c) override { return static_cast<long>(columns[c].size()); }
  std::optional<std::string> titleForRow(PickerView*, long row, long c) override { return columns[c][row]; }
  // Keeps the title and not the row number, so the log stays readable after the columns change.
  void didSelectRow(PickerView*, long row, long c) override { chosen.push_back(columns[c][row]); }
};

TEST_F(Widgets, PickerColumnsSelectAndReportTheUsersChoice) {
  auto wheels = std::make_shared<Wheels>();
  auto picker = make<PickerView>();
  picker->dataSource = wheels.get();
  picker->delegate = wheels.get();
  window->addSubview(picker);
  EXPECT_EQ(picker->numberOfComponents(), 2);
  EXPECT_EQ(picker->selectedRowInComponent(1), 0);
  // The arguments are row, then component: the third row of the second column, without animation.
  picker->selectRow(2, 1, false);
  EXPECT_TRUE(wheels->chosen.empty()) << "code selection reports nothing";
  // Row 9 of three becomes row 2, which code had already selected. The choice is reported all the
  // same, since it came from the user.
  picker->userSelectRow(9, 1);
  EXPECT_EQ(picker->selectedRowInComponent(1), 2) << "clamped to the last row";
  EXPECT_EQ(wheels->chosen, (std::vector<std::string>{"东城"}));
  EXPECT_NE(driver.findByText("东城"), nullptr) << tree();
  // The column shrinks to one row, so the old selection, row 2, no longer exists and the reload
  // falls back to row 0.
  wheels->columns[1] = {"浦东"};
  picker->reloadAllComponents();
  EXPECT_EQ(picker->selectedRowInComponent(1), 0);
  // A component that does not exist has no selection, which is reported as -1.
  EXPECT_EQ(picker->selectedRowInComponent(5), -1);
}

// A screen that closes on a touch outside its controls: the touches that
// come up the responder chain to it.
class TouchedBackdrop : public View {
 public:
  using View::View;
  // Counts the touches that reach the backdrop because nothing below it in the tree kept them.
  int touches = 0;
  void touchesBegan(const Touch&) override { ++touches; }
};

// A tap on a wheel's row turns the wheel and the touch stays with the
// picker; a touch beside it goes on up to the backdrop.
TEST_F(Widgets, PickerKeepsTheTouchesThatTurnItsWheels) {
  auto wheels = std::make_shared<Wheels>();
  auto backdrop = make<TouchedBackdrop>(Rect(0, 0, 375, 667));
  auto picker = make<PickerView>(Rect(0, 451, 375, PickerView::kDefaultHeight));
  picker->dataSource = wheels.get();
  picker->delegate = wheels.get();
  backdrop->addSubview(picker);
  window->addSubview(backdrop);
  // The wheels and their positions are there only after layout, so this comes before a wheel is
  // asked for.
  window->layoutIfNeeded();
  auto wheel = picker->wheelOfComponent(1);
  ASSERT_TRUE(wheel) << tree();
  // The row below the middle band.
  const Point below = wheel->convertPointTo(
      {wheel->bounds().center().x, wheel->bounds().center().y + picker->rowHeightOfComponent(1)}, nullptr);
  // One row height under the wheel's centre is the next row. The point was converted to window
  // coordinates, as the window delivers the tap.
  window->sendTap(below);
  // The wheel turns with an animation; it is run to its end before the selection is read.
  driver.finishAnimations();
  EXPECT_EQ(picker->selectedRowInComponent(1), 1) << tree();
  EXPECT_EQ(backdrop->touches, 0);
  // The picker begins at y = 451, so a touch at y = 100 meets the backdrop alone.
  window->sendTouch({20, 100}, {20, 100}, 1, 0);
  EXPECT_EQ(backdrop->touches, 1);
}

TEST_F(Widgets, DatePickerKeepsWithinItsLimits) {
  using namespace std::chrono;
  auto picker = make<DatePicker>();
  auto base = system_clock::time_point(seconds(1700000000));
  picker->minimumDate = base;
  picker->maximumDate = base + hours(24 * 30);
  int changes = 0;
  picker->addAction([&](Control&) { ++changes; }, ControlEvent::ValueChanged);
  // One hour too early becomes the minimum itself. A date set from code is limited like any other
  // but sends no event.
  picker->setDate(base - hours(1));
  EXPECT_EQ(picker->date(), base);
  EXPECT_EQ(changes, 0);
  // Day 40 is past the limit and becomes day 30. Coming from the user, it sends one ValueChanged.
  picker->userSetDate(base + hours(24 * 40));
  EXPECT_EQ(picker->date(), base + hours(24 * 30));
  EXPECT_EQ(changes, 1);
}

// The date picker draws its wheels: in the device's zone, the day ("今天",
// a day of this year with its weekday, another year's with its year), the
// hour and the minute; a date set from code turns them to it.
TEST_F(Widgets, DatePickerShowsItsDateOnWheels) {
  using namespace std::chrono;
  TimeZone::setDevice(TimeZone::shanghai());
  // 2026-12-15 10:41 in Shanghai, a Tuesday.
  const auto now = system_clock::time_point(seconds(1797302460));
  // The clock is set before the picker is made, so both its first date and the day it calls today
  // come from this moment.
  clock.clock().setWallNow(now);
  auto picker = make<DatePicker>(Rect(0, 0, 280, 176));
  window->addSubview(picker);
  window->layoutIfNeeded();
  auto& wheels = *picker->pickerView();
  ASSERT_EQ(3, wheels.numberOfComponents()) << tree();
  // Joins the titles of the three selected rows, such as "今天|10|41", so one comparison covers all
  // the wheels.
  auto shown = [&] {
    std::string text;
    for (long c = 0; c < 3; ++c) text += (c ? "|" : "") + wheels.titleForRow(wheels.selectedRowInComponent(c), c);
    return text;
  };
  EXPECT_EQ("今天|10|41", shown());
  for (long c = 0; c < 3; ++c) EXPECT_TRUE(wheels.wheelOfComponent(c)) << "a wheel drawn for column " << c;
  struct Case {
    double seconds;
    const char* wheels;
  };
  // The second moment is midnight in Shanghai, 16:00 UTC on the 15th. One minute less is still
  // today, at 23:59, so the day must turn over in the device's zone and not in UTC.
  const Case cases[] = {
      {1797350400 - 60, "今天|23|59"},             // the day's last minute
      {1797350400, "12月16日 周三|00|00"},         // the next day
      {1798732800, "2027年1月1日|00|00"},          // another year
      {1796949300, "12月11日 周五|08|35"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wheels);
    picker->setDate(system_clock::time_point(seconds(static_cast<long>(c.seconds))));
    EXPECT_EQ(c.wheels, shown());
  }
  // The device zone is shared by all tests, so the override is removed at the end.
  TimeZone::setDevice(std::nullopt);
}

// Turning a wheel is a user's choice: the date follows the wheels (kept
// within the limits, the wheels turned back to the date kept), and
// ValueChanged goes out; in date mode the day wheel follows the month.
TEST_F(Widgets, TurningADatePickersWheelChoosesTheDate) {
  using namespace std::chrono;
  TimeZone::setDevice(TimeZone::shanghai());
  const auto now = system_clock::time_point(seconds(1797302460));  // 2026-12-15 10:41
  clock.clock().setWallNow(now);
  auto picker = make<DatePicker>(Rect(0, 0, 280, 176));
  window->addSubview(picker);
  window->layoutIfNeeded();
  int changes = 0;
  picker->addAction([&](Control&) { ++changes; }, ControlEvent::ValueChanged);
  // This reference is used on after the mode changes below, so the picker has to keep the same
  // wheels view and refill it.
  auto& wheels = *picker->pickerView();
  // Reads a Shanghai wall time; value() throws if the text does not parse, so a mistyped date
  // cannot pass unnoticed.
  const auto at = [](const char* text) {
    return parseDate(text, "yyyy-MM-dd HH:mm", TimeZone::shanghai()).value();
  };
  wheels.userSelectRow(wheels.selectedRowInComponent(0) + 1, 0);  // tomorrow
  EXPECT_EQ(at("2026-12-16 10:41"), picker->date());
  // On the hour and minute wheels the row number is the value: row 7 is 07 and row 5 is 05. Each
  // turn changes its own part of the date and leaves the others.
  wheels.userSelectRow(7, 1);
  wheels.userSelectRow(5, 2);
  EXPECT_EQ(at("2026-12-16 07:05"), picker->date());
  EXPECT_EQ(3, changes);

  picker->maximumDate = at("2026-12-16 08:00");
  // The wheels now say 09:05, past the limit of 08:00. The date becomes the limit, and the hour
  // wheel goes back from 9 to 8.
  wheels.userSelectRow(9, 1);
  EXPECT_EQ(at("2026-12-16 08:00"), picker->date()) << "kept within the limit";
  EXPECT_EQ(8, wheels.selectedRowInComponent(1)) << "the wheel turned back to the date kept";

  // The limit must go first, or the 2028 date set below would be held at December 2026.
  picker->maximumDate.reset();
  picker->setDatePickerMode(DatePickerMode::Date);
  picker->setDate(at("2028-01-31 08:00"));
  ASSERT_EQ(3, wheels.numberOfComponents());
  EXPECT_EQ("31日", wheels.titleForRow(wheels.selectedRowInComponent(2), 2));
  // Months count from row 0, so row 1 is February. The 31st does not exist there and becomes the
  // 29th, the day wheel shrinks to 29 rows, and the time of day, 08:00, is kept.
  wheels.userSelectRow(1, 1);  // February of a leap year
  EXPECT_EQ(at("2028-02-29 08:00"), picker->date()) << "the month's last day";
  EXPECT_EQ(29, wheels.numberOfRowsInComponent(2));
  EXPECT_EQ("2028年", wheels.titleForRow(wheels.selectedRowInComponent(0), 0));

  picker->setEnabled(false);
  const int before = changes;
  // Row 2 would be March. The disabled picker turns the wheel back to February and sends no event.
  wheels.userSelectRow(2, 1);
  EXPECT_EQ(at("2028-02-29 08:00"), picker->date()) << "a disabled picker keeps its date";
  EXPECT_EQ(1, wheels.selectedRowInComponent(1));
  EXPECT_EQ(before, changes);
  TimeZone::setDevice(std::nullopt);
}

// Every minute the wheels can show reads back as itself: a date set and the
// date its wheels make are one, across two years of days (month and year
// ends, a leap day) and every hour, in zones east and west of UTC.
TEST_F(Widgets, DatePickerWheelsReadBackEveryDateTheyShow) {
  using namespace std::chrono;
  clock.clock().setWallNow(system_clock::time_point(seconds(1797302460)));
  auto picker = make<DatePicker>(Rect(0, 0, 280, 176));
  window->addSubview(picker);
  window->layoutIfNeeded();
  auto& wheels = *picker->pickerView();
  // One zone is ahead of UTC and one behind it by a number of hours that is not whole, so a slip
  // in sign or in minutes would show.
  for (const TimeZone& zone : {TimeZone::shanghai(), TimeZone::fixed(hours(-5) - minutes(30), "UTC-05:30")}) {
    TimeZone::setDevice(zone);
    for (const DatePickerMode mode : {DatePickerMode::DateAndTime, DatePickerMode::Date, DatePickerMode::Time}) {
      picker->setDatePickerMode(mode);
      int wrong = 0;
      // Steps of 367 minutes, just over six hours, visit each day at least three times. As 367
      // shares no factor with the 1440 minutes of a day, 1440 steps pass through every minute of
      // the day.
      for (long minute = 0; minute < 2 * 366 * 24 * 60; minute += 367) {
        const auto date = system_clock::time_point(seconds(1767225600 + minute * 60));  // from 2026-01-01
        picker->setDate(date);
        // Turning a wheel to the row it shows reads the date back.
        wheels.userSelectRow(wheels.selectedRowInComponent(0), 0);
        // The count goes up only on a mismatch, and three are printed for each zone and mode, so
        // one general error does not flood the output.
        if (picker->date() != date && ++wrong <= 3)
          ADD_FAILURE() << zone.name() << " mode " << static_cast<int>(mode) << ": "
                        << formatDate(date, "yyyy-MM-dd HH:mm", zone).valueOr("?") << " read back as "
                        << formatDate(picker->date(), "yyyy-MM-dd HH:mm", zone).valueOr("?");
      }
    }
  }
  TimeZone::setDevice(std::nullopt);
}

// In a zone whose clocks move (New York's spring forward, 2027-03-14), the
// day wheel between the limits still holds every day, the last one too, and
// each day turned to reads back as itself.
TEST_F(Widgets, DatePickerDayWheelHoldsEveryDayAcrossAClockChange) {
  using namespace std::chrono;
  const char* was = std::getenv("TZ");
  // The value is copied because the pointer from getenv may no longer hold it after setenv. An
  // unset variable is remembered as such, apart from an empty one.
  const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
  ::setenv("TZ", "America/New_York", 1);
  ::tzset();
  // Without an override the device zone follows the system's, which tzset has just read anew from
  // TZ.
  TimeZone::setDevice(std::nullopt);
  const auto local = [](int day, int hour) {
    return Dates::fromComponents(DateComponents{2027, 3, day, hour, 0, 0, 0}, TimeZone::device()).value();
  };
  // Made years before (past the wheel's reach), so that its first date in
  // the limits lays the day wheel out anew within them.
  clock.clock().setWallNow(local(12, 12) - hours(24 * 365 * 15));
  auto picker = make<DatePicker>(Rect(0, 0, 280, 176));
  window->addSubview(picker);
  window->layoutIfNeeded();
  picker->setDatePickerMode(DatePickerMode::DateAndTime);
  picker->minimumDate = local(10, 12);
  picker->maximumDate = local(20, 12);
  auto& wheels = *picker->pickerView();
  for (int day = 10; day <= 20; ++day) {
    // On the 10th, 09:00 is before the minimum of 12:00 and is moved up to it, so the check below
    // compares the day and not the time.
    picker->setDate(local(day, 9));
    // Both end days count, so 10 to 20 March makes 11 rows. The clock change leaves 239 hours
    // between the limits; dividing by 24 would give 9 whole days and lose the last row.
    EXPECT_EQ(wheels.numberOfRowsInComponent(0), 11);
    wheels.userSelectRow(wheels.selectedRowInComponent(0), 0);
    EXPECT_EQ(Dates::components(picker->date(), TimeZone::device()).day, day)
        << formatDate(picker->date(), "yyyy-MM-dd HH:mm", TimeZone::device()).valueOr("?");
  }
  // TZ belongs to the whole process: it gets its old value back, or is removed if there was none,
  // and is read again before the next test.
  if (saved)
    ::setenv("TZ", saved->c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  TimeZone::setDevice(std::nullopt);
}

TEST_F(Widgets, SwitchSliderAndPageControlReportUserChanges) {
  // The size given is zero; the switch brings its own fixed size and keeps only the origin.
  auto sw = make<Switch>(Rect(10, 10, 0, 0));
  auto pages = make<PageControl>(Rect(0, 100, 375, 37));
  window->addSubview(sw);
  window->addSubview(pages);
  std::vector<std::string> events;
  sw->addAction([&](Control&) { events.push_back(sw->isOn() ? "on" : "off"); }, ControlEvent::ValueChanged);
  EXPECT_EQ(sw->frame().size, Switch::kSize);
  driver.tap(sw.get());
  driver.tap(sw.get());
  // A change from code adds no event, so the log holds just the two taps.
  sw->setOn(true);
  EXPECT_EQ(events, (std::vector<std::string>{"on", "off"}));

  auto slider = make<Slider>(Rect(0, 0, 200, 30));
  slider->minimumValue = 1;
  slider->maximumValue = 10;
  int slides = 0;
  slider->addAction([&](Control&) { ++slides; }, ControlEvent::ValueChanged);
  // 20 is limited to 10 and reported once. Setting 10 again changes nothing and stays silent.
  slider->userSetValue(20);
  EXPECT_EQ(slider->value(), 10);
  slider->userSetValue(10);
  EXPECT_EQ(slides, 1) << "no change, no event";

  pages->setNumberOfPages(3);
  int turns = 0;
  pages->addAction([&](Control&) { ++turns; }, ControlEvent::ValueChanged);
  // x = 300 is right of the control's middle at 187.5, which turns one page forward, from 0 to 1,
  // wherever in that half the tap falls.
  window->sendTap({300, 118});
  EXPECT_EQ(pages->currentPage(), 1);
  EXPECT_EQ(turns, 1);
  // Pages count from 0, so with three of them page 7 becomes page 2.
  pages->setCurrentPage(7);
  EXPECT_EQ(pages->currentPage(), 2);
  pages->setNumberOfPages(1);
  pages->hidesForSinglePage = true;
  EXPECT_FALSE(pages->isShown());
}

TEST_F(Widgets, SpinnerHidesWhenStopped) {
  auto spinner = make<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
  // A spinner starts out stopped, and hiding when stopped is the default, so it is hidden before
  // its first start.
  EXPECT_TRUE(spinner->hidden);
  spinner->startAnimating();
  EXPECT_FALSE(spinner->hidden);
  spinner->stopAnimating();
  EXPECT_TRUE(spinner->hidden);
  // The setting acts at once on a spinner that is already stopped and brings it back into view.
  spinner->setHidesWhenStopped(false);
  EXPECT_FALSE(spinner->hidden);
}

// Counts its wake-up calls, to show that loading an interface file wakes the cell once its outlets
// are built.
class AwakeCounter : public TableViewCell {
 public:
  using TableViewCell::TableViewCell;
  std::shared_ptr<Label> titleLabel;  // an outlet
  int awoken = 0;
  void awakeFromNib() override { ++awoken; }
};

TEST_F(Widgets, InterfaceFilesBuildNamedLayoutsWithOutlets) {
  // The builder runs on each load and returns the layout's top-level objects in order: a plain
  // view, then the cell. The cell's label is an outlet and also a subview.
  InterfaceFile::registerBuilder("VTTestCell", [] {
    auto cell = std::make_shared<AwakeCounter>(TableViewCellStyle::Default, "VTTestCell");
    cell->titleLabel = make<Label>(Rect(15, 0, 200, 44));
    cell->contentView()->addSubview(cell->titleLabel);
    return std::vector<std::shared_ptr<Responder>>{make<View>(), cell};
  });
  // The first object of the asked type is meant, not the first in the list: the plain view in
  // front is passed over.
  auto cell = InterfaceFile::loadFirst<AwakeCounter>("VTTestCell");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->awoken, 1);
  EXPECT_NE(cell->titleLabel, nullptr);
  // The cell is a view too and stands last, so asking for the last View gives the cell.
  EXPECT_EQ(InterfaceFile::loadLast<View>("VTTestCell")->className(), "AwakeCounter");
  EXPECT_TRUE(InterfaceFile::loadNibNamed("Missing").empty());

  auto table = make<TableView>(Rect(0, 0, 375, 400));
  table->registerNib("VTTestCell", "row");
  auto made = table->dequeueReusableCellWithIdentifier("row", {0, 0});
  ASSERT_NE(made, nullptr);
  // The builder names its cell "VTTestCell", but a cell made by the table carries the identifier
  // it was registered under, which is what reuse looks for.
  EXPECT_EQ(made->reuseIdentifier(), "row");
}

}  // namespace
}  // namespace kit::ui::testing
