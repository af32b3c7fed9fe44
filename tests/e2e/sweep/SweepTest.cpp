// Every control of the demo, tapped as a new user taps it: the application
// launched against the demo world (the API stand-in with its users and the
// wallet gateway's stand-in), drawn by the renderer the desktop window uses,
// with the desktop's hand-over of addresses. From the root of each of the
// four tabs, logged in as the demo user and logged out, the crawler taps
// every distinct control, row, header, tap area and page link of every
// screen it reaches, types into every field and turns every picker wheel, and
// each must change the drawn frame (animations run on the virtual clock) or
// open a screen; every screen it opens must offer a way back. What does
// nothing a user could see is named with its screen, its text and the way
// there, unless it is one of the few exceptions below, each with its reason;
// so is every control of a screen reached that no action tapped (kNotTapped
// lists those it leaves, each with its reason). The figures of each crawl
// (kinds of screen, explorations, actions and their outcomes, controls not
// tapped, run time) are printed as "sweep figures". On every kind of screen it
// meets the desktop's Escape must tap the back the screen shows, and pressed
// twice must do what one tap on that back does (the same screen, the same
// question, the same requests journalled by the API stand-in), and nothing
// where no back shows; pressed under an alert or a waiting overlay, nothing.
// Every tap that sent something is clicked again as a double click's second
// click, the world's answer landing in turn after both clicks, between them
// and well before the second: the world records the request once and no
// part of its state changed twice (its own record of what each request
// changed). After the demo user's crawl, a seeded fault walk (FaultWalk.h)
// clicks or double-clicks again every control the crawl found sending
// (wherever it led) or asking, and the backs that asked, while the world
// refuses, answers late or not at all, answering every question with a
// drawn button, judged by the world's records: each seed of kFaultSeeds draws kFaultSteps
// steps; VT_SWEEP_FAULT_SEEDS runs that many more by hand, and
// VT_SWEEP_FAULT_STORIES=1 prints every seed's steps.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QRectF>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/account/VTLoginViewController.h"
#include "app/account/VTMyselfViewController.h"
#include "app/account/VTPersonResetViewController.h"
#include "app/account/VTPersonalCenterViewController.h"
#include "app/account/VTRegisterViewController.h"
#include "app/account/VTResetViewController.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/VTTools.h"
#include "kit/device/MessageComposer.h"
#include "kit/foundation/ChildProcess.h"
#include "kit/foundation/Dates.h"
#include "kit/net/HttpSession.h"
#include "kit/render/Fonts.h"
#include "kit/render/Gui.h"
#include "kit/render/HtmlPageLoader.h"
#include "kit/render/Pictures.h"
#include "kit/render/Renderer.h"
#include "kit/render/UrlHandOver.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/ProgressOverlay.h"
#include "tests/e2e/app/DemoWorldStage.h"
#include "tests/e2e/sweep/CrawlerViews.h"
#include "tests/e2e/sweep/FaultWalk.h"
#include "tests/e2e/sweep/ScreenCrawler.h"
#include "wallet/core/QvoPaySDK.h"
#include "wallet/core/tests/GatewayProcess.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using sweep::Finding;
using sweep::Outcome;
using sweep::ScreenCrawler;
using sweep::Target;

constexpr size_t kHomeTab = 0, kCourseTab = 1, kTeacherTab = 2, kMineTab = 3;
// The bar's row below the status bar, where a screen shows its back.
constexpr double kBarRowTop = 20, kBarRowBottom = 64;
// The root tab bar's tabs, crawled in this order.
const std::pair<size_t, const char*> kTabs[] = {
    {kHomeTab, "home"}, {kCourseTab, "courses"}, {kTeacherTab, "teachers"}, {kMineTab, "centre"}};

// The application's time-out for a request in the sweep: short, as the
// fault walk waits it out for every answer it draws after the time-out.
constexpr int kClientTimeOutSeconds = 4;
// The fault walk's seeds (each that once failed stays here) and the steps
// each draws.
const uint64_t kFaultSeeds[] = {0, 1, 2, 3, 4, 5, 6, 7};
constexpr int kFaultSteps = 4;

// 2026-12-15 10:00 in Shanghai: the world prices and lists by the date (a
// week day's prices, the dates a course runs on), so the sweep runs on one
// calendar and meets the same screens whatever day it runs.
constexpr double kTuesdayMorning = 1797300000;

// What the crawler may find doing nothing a user sees, and why. A row names
// the kind of screen ("" for any), the control's text as the crawler reads it
// ("" for any) and a part of its place in the tree ("" for anywhere).
struct Exception {
  const char* screen;
  const char* label;
  const char* where;
  const char* reason;
};
const char* const kTabShown = "the tab bar's button of the tab shown: tapping the selected tab changes nothing";
const Exception kExceptions[] = {
    {"VTHomeViewController", "[home_green]", "", kTabShown},
    {"VTCourseMainViewController", "[companion_green]", "", kTabShown},
    {"VTTeacherMainViewController", "[teacher_green]", "", kTabShown},
    {"VTPersonalCenterViewController", "[mine_green]", "", kTabShown},
    {"", "[stepper_minus_disabled]", "",
     "a stepper's minus at its least count, drawn disabled: there is nothing less to choose"},
    {"VTReserveViewController", "", "TableView#0/@3.0",
     "the room type's description under the form: a text to read; selecting the row only deselects it"},
    {"VTReserveViewController", "", "TableView#0/@1.0",
     "the room count row, without an arrow: its count is set by the stepper on it, whose buttons are tried on their own"},
    {"CheckAccountViewController", "可用余额", "",
     "the balance screen's tab of the balance it shows already; its other tab (冻结余额) answers"},
    {"VTAddMemberViewController", "", "/View#0/StackView#0/View#0",
     "the form's background, whose tap puts the keyboard away: with no keyboard up it has nothing to do"},
    {"", "即将开放预订", "",
     "a room of a venue not yet open for booking: its grey button says so, and its tap does nothing"},
    {"VTHomeViewController", "", "TopCollectionView#0/",
     "the title of the venue whose page is shown (a title of another venue turns the page to it)"},
    {"VTPersonDetailViewController", "", "TableView#0/@1.1/View#0/Button#0",
     "the order's amount in the price row: a figure to read; the refund amount under it opens the refund's breakdown"},
    {"VTLayoutTypeViewController", "(Button)", "ScrollView#0/Button#0",
     "the tab of the usage group the page opens on: its usages are listed and it is underlined already"},
    {"AccountDetailViewController", "全部", "View#1/Button#0",
     "the filter already chosen, as its check mark shows: choosing it again changes nothing and the panel stays open"},
    {"ChoosePayModeViewController", "余额支付", "ScrollView#0/Button#0",
     "the cashier's balance row, chosen as it opens (the balance covers the order), as its check mark shows: "
     "choosing it again changes nothing; the other choices move the mark"},
    {"VTDateChooseViewController", "", "HLCalendarView#0",
     "a day before a first day chosen alone becomes the first day; the calendar marks only a range's two ends, so "
     "only the last days a range may end on move with it, in months past those in view"},
    {"VTMyAttentionViewController", "", "MultiSectionSwitchView#0/View#0/Button#0",
     "the section switch's title of the page shown: a tap on the current title neither scrolls nor tells anyone"},
    {"VTMyAttentionViewController", "该老师资料已隐藏", "",
     "a followed teacher whose profile is hidden, as the row says: the teacher page ignores a tap on it"},
    {"VTPersonGetNewNumViewController", "更换手机号码", "",
     "the confirm button after the code field was left with fewer than four characters: its touches are off and "
     "its title dim"},
};

// Controls of screens the sweep reached that it does not tap, and why: each
// row names the kind of screen, the control's text ("" for any) and a part of
// its place ("" for anywhere), as kExceptions does.
const std::vector<Exception> kNotTapped = {
    {"VTReleaseResultViewController", "", "",
     "the result of publishing a course, reached once (the way there publishes it): its way back is tried first, "
     "and after it the screen is not there to go back to"},
};

bool notTappedExcepted(const sweep::Untapped& u, std::string* reason = nullptr) {
  if (u.target.kind == sweep::TargetKind::Cell && !u.target.looksTappable) {
    if (reason) *reason = "a row that neither highlights nor shows a disclosure mark: it promises nothing";
    return true;
  }
  for (const auto& e : kNotTapped) {
    if (*e.screen && u.screen != e.screen) continue;
    if (*e.label && u.target.label != e.label) continue;
    if (*e.where && u.target.locator.find(e.where) == std::string::npos) continue;
    if (reason) *reason = e.reason;
    return true;
  }
  return false;
}

// Screens the sweep reaches but leaves by no control it found, and why.
struct LeftOtherwise {
  const char* screen;
  const char* reason;
};
const LeftOtherwise kLeftOtherwise[] = {
    {"VTOrderConfirmationViewController",
     "its back arrow first asks 确定放弃该订单吗？, and the sweep answers every question with its cancel button"},
    {"ChoosePayModeViewController",
     "the cashier of a payment: its back button reports the payment as failed and the order screen opens the failure "
     "page over it, whose way back the sweep tries"},
};

// Screens whose way cannot be taken twice, and why: the sweep tries their
// first control only.
const LeftOtherwise kReachedOnce[] = {
    {"VTReleaseResultViewController",
     "the result of publishing a course: the way there publishes it, and a published course is not published again"},
};

// The back a screen shows, as a user reads it: a control in the bar's row below
// the status bar showing a back arrow, or the bar's "‹" back; where the bar
// shows no arrow, a modal screen's "取消" or "关闭" there, or "返回" anywhere.
bool inTheBarsRow(kit::ui::View& v) {
  const kit::ui::Rect r = v.convertRectTo(v.bounds(), nullptr);
  return r.midY() >= kBarRowTop && r.midY() <= kBarRowBottom;
}
bool backArrow(kit::ui::View& v) {
  if (!dynamic_cast<kit::ui::Control*>(&v) || !inTheBarsRow(v)) return false;
  return sweep::views::ownPicture(v).find("back") != std::string::npos ||
         sweep::views::firstText(v).rfind("‹", 0) == 0;
}
bool looksLikeABack(kit::ui::View& v) {
  if (backArrow(v)) return true;
  if (!dynamic_cast<kit::ui::Control*>(&v)) return false;
  const std::string text = sweep::views::firstText(v);
  // "返回" says what it does wherever it stands (a wallet failure page's way back).
  if (text != "返回" && !inTheBarsRow(v)) return false;
  if (text != "取消" && text != "关闭" && text != "返回") return false;
  // Beside a back arrow of its screen's bar, such a button is another way
  // out (a search's "取消" to the tab's root), not the back.
  const kit::ui::View* bar = v.superview();
  if (!bar) return true;
  for (const auto& sibling : bar->subviews())
    if (sibling.get() != &v && !sibling->hidden && sibling->alpha > 0.01 && backArrow(*sibling)) return false;
  return true;
}

bool reachedOnce(const std::string& entry) {
  for (const auto& l : kReachedOnce)
    if (entry.rfind(std::string(l.screen) + " ", 0) == 0) return true;
  return false;
}

bool leftOtherwise(const std::string& entry) {
  for (const auto& l : kLeftOtherwise)
    if (entry.rfind(std::string(l.screen) + " ", 0) == 0) return true;
  return false;
}

bool excepted(const Finding& f, std::string* reason = nullptr) {
  if (f.target.kind == sweep::TargetKind::Cell && !f.target.looksTappable) {
    if (reason) *reason = "a row that neither highlights nor shows a disclosure mark: it promises nothing";
    return true;
  }
  for (const auto& e : kExceptions) {
    if (*e.screen && f.screen != e.screen) continue;
    if (*e.label && f.target.label != e.label) continue;
    if (*e.where && f.target.locator.find(e.where) == std::string::npos) continue;
    if (reason) *reason = e.reason;
    return true;
  }
  return false;
}

class SweepTest : public DemoWorldTest {
 protected:
  void SetUp() override {
    DemoWorldTest::SetUp();
    // Drawn as the desktop draws: real fonts and the application's pictures.
    kit::render::ensureGui();
    kit::render::installTextMeasurer();
    kit::render::Pictures::shared().setAssetsFolder(fs::path(VT_SOURCE_DIR) / "assets");
    kit::render::Pictures::shared().installCatalog();
    kit::ui::testing::failOnUnknownPictures();
    pages = kit::render::HtmlPageLoader::install();
    // Addresses handed to the system get the desktop's hand-over; the
    // browser opener is one of ours that only notes what it was given.
    bin = dataRoot / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / kit::render::UrlHandOver::kBrowserOpener)
        << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/opened\"\n";
    fs::permissions(bin / kit::render::UrlHandOver::kBrowserOpener, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    kit::render::UrlHandOver::install();

    ASSERT_NE(gateway.port(), 0) << "the gateway stand-in did not start";
    clock.clock().setWallNow(kit::Dates::fromUnixSeconds(kTuesdayMorning));
    ASSERT_TRUE(api->control(kit::Value::object(
        {{"start", static_cast<int64_t>(kit::Dates::unixSeconds(kit::Clock::wallClockNow()))}})));
    // The gateway keeps the world's time: it closes a merged order when the
    // world's order is closed, which the machine's own clock would put days
    // away (a second cashier for an unpaid order was met closed and empty).
    gateway.pinClock(kTuesdayMorning);
    ASSERT_NO_FATAL_FAILURE(useSettings(*api, nullptr, api->root()));
    const auto overlay = dataRoot / "sweep-settings.json";
    std::ofstream(overlay) << kit::Value::object(
                                  {{"wallet", kit::Value::object({{"gateway_base", gateway.base()}})},
                                   {"device", kit::Value::object({{"can_send_mail", true}})},
                                   {"app", kit::Value::object({{"hotline", "400-000-0000"}})},
                                   {"api", kit::Value::object({{"timeout_s", kClientTimeOutSeconds}})}})
                                  .toJson();
    ASSERT_EQ(settings->overlay(overlay.string()), "");
    guideSeenAtAnEarlierLaunch();
  }
  void TearDown() override {
    wallet::QvoPaySDK::defaultService().logout();
    kit::ChildProcess::waitForAll(kWait);
    DemoWorldTest::TearDown();
    kit::ui::WebPageLoader::install(nullptr);
    kit::ui::TextMeasurer::install(nullptr);
    kit::ui::ImageCatalog::shared().reset();
    ::setenv("PATH", oldPath.c_str(), 1);
  }

  void launchForTheSweep() {
    ASSERT_NO_FATAL_FAILURE(launchToTabs());
    kit::device::ComposeService::shared().canSendMail = true;
    ASSERT_NO_FATAL_FAILURE(dismissUpdatePrompt());
  }

  bool busy() {
    std::vector<kit::ui::View*> views{delegate->window.get()};
    for (size_t i = 0; i < views.size(); ++i) {
      if (auto* o = dynamic_cast<kit::ui::ProgressOverlay*>(views[i]);
          o && o->isShowing() && o->isVisibleInTree() && o->mode != kit::ui::ProgressOverlayMode::Text)
        return true;
      for (const auto& v : views[i]->subviews()) views.push_back(v.get());
    }
    return false;
  }

  // Back to a tab's root: no modal screen, sheet or alert, the stack popped.
  void toRoot(size_t tab) {
    kit::ui::AlertView::dismissAllWithoutReport();
    for (auto& sheet : kit::ui::ActionSheet::visibleSheets())
      sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    // The first screen of the chain that presents another takes it (and all
    // it presents) away.
    for (kit::ui::ViewController* vc = delegate->window->rootViewController(); vc;) {
      if (vc->presentedViewController()) {
        vc->dismissViewControllerAnimated(false);
        break;
      }
      auto children = vc->appearanceChildren();
      vc = children.empty() ? nullptr : children.back();
    }
    driver.finishAnimations();
    for (size_t i = 0; tabs() && i < tabs()->viewControllers().size(); ++i)
      if (auto* nav = stack(i); nav && nav->viewControllers().size() > 1) nav->popToRootViewControllerAnimated(false);
    driver.finishAnimations();
    if (tabs() && tabs()->selectedIndex() != tab) selectTab(tab);
    driver.finishAnimations();
  }

  ScreenCrawler::Hooks hooksFor(const std::string& shotPrefix) {
    ScreenCrawler::Hooks h;
    h.advance = [this](std::chrono::milliseconds d) {
      clock.advance(d);
      driver.runPending();
    };
    h.busy = [this] { return busy(); };
    h.isTab = [this](kit::ui::View& v) {
      auto* t = tabs();
      return t && t->tabbarView && v.isDescendantOfView(t->tabbarView.get());
    };
    h.reached = [this, shotPrefix](const std::string& screen, const std::string& way) {
      std::string name = shotPrefix + "_" + std::to_string(++shots) + "_" + screen.substr(0, 40);
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
      kit::render::Renderer::saveScreenshot(*delegate->window, screenshotPath(name).string());
    };
    h.isBack = looksLikeABack;
    h.peerRequests = [this] { return peerRequests(); };
    h.peerRecord = [this] {
      peerRequests();
      return journalledWhole;
    };
    h.reachedOnce = [](const std::string& screen) { return reachedOnce(screen + " "); };
    h.worldChanges = [this] { return worldChanges(); };
    return h;
  }
  // The API world's own record of what each request changed.
  std::vector<sweep::WorldChange> worldChanges() {
    std::vector<sweep::WorldChange> out;
    const kit::Value record = api->changes();
    for (const auto& c : record.isArray() ? record.items() : kit::Value::Array{}) {
      sweep::WorldChange change{c["path"].textOr("") + " " + c["action"].textOr(""), {}};
      for (const auto& part : c["what"].isArray() ? c["what"].items() : kit::Value::Array{})
        change.parts.push_back(part.textOr(""));
      out.push_back(std::move(change));
    }
    return out;
  }
  // The API stand-in's journal: "path action" for each request of an action
  // (pictures and pages left out), read on from where the last look ended.
  std::vector<std::string> peerRequests() {
    std::ifstream in(api->journalPath());
    in.seekg(journalRead);
    for (std::string line; std::getline(in, line);) {
      if (in.eof()) break;  // a line still being written: read again next time
      journalRead = in.tellg();
      auto entry = kit::Value::parseJson(line);
      if (!entry.ok()) continue;
      const std::string action = entry.value()["action"].textOr("");
      if (action.empty()) continue;
      journalled.push_back(entry.value()["path"].textOr("") + " " + action);
      journalledWhole.push_back(journalled.back() + " " + entry.value()["form"].toJson());
    }
    return journalled;
  }
  static fs::path screenshotPath(const std::string& name) {
    auto dir = fs::path(VT_BINARY_DIR) / "screenshots" / "sweep";
    fs::create_directories(dir);
    return dir / (name + ".png");
  }

  // Crawls from the root of every tab (each kind of screen explored once over
  // all of them) and keeps the findings.
  void crawlEveryTab(const std::string& shotPrefix) {
    crawlerHeld = std::make_unique<ScreenCrawler>(delegate->window.get(), hooksFor(shotPrefix));
    ScreenCrawler& crawler = *crawlerHeld;
    const auto began = std::chrono::steady_clock::now();
    for (const auto& [tab, name] : kTabs) crawler.crawl(name, [this, tab = tab] { toRoot(tab); });
    runTime = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began);
    findings = crawler.findings();
    untapped = crawler.untapped();
    screens = crawler.screens();
    variants = crawler.variants();
    withoutWayBack = crawler.withoutWayBack();
    escapeFindings = crawler.escapeFindings();
    sentTwice = crawler.sentTwice();
    secondTaps = crawler.secondTaps();
    secondTapsBy = crawler.secondTapsBy();
    escapeChecks = crawler.escapeChecks();
    escapeBacks = crawler.escapeBacks();
    escapesUnderCover = crawler.escapesUnderCover();
    lost = crawler.lost();
    actions = crawler.actions();
    repeatsLeft = crawler.repeatsLeft();
  }

  // Every finding that did nothing and is not excepted, one a line.
  std::string silentControls() const {
    std::string out;
    for (const auto& f : findings)
      if (f.outcome == Outcome::Nothing && !excepted(f))
        out += "  on " + f.screen + " (by " + f.way + "): " + sweep::kindName(f.target.kind) + " \"" +
               f.target.label + "\" at " + f.target.locator + "\n";
    return out;
  }
  // Every control of a screen reached that no action tapped and no row of
  // kNotTapped excepts, one a line.
  std::string untappedControls() const {
    std::string out;
    for (const auto& u : untapped)
      if (!notTappedExcepted(u))
        out += "  on " + u.screen + " (by " + u.way + "): " + sweep::kindName(u.target.kind) + " \"" +
               u.target.label + "\" at " + u.target.locator + ": " + u.why + "\n";
    return out;
  }
  std::string summary() const {
    std::map<Outcome, int> by;
    int fields = 0;
    for (const auto& f : findings) {
      ++by[f.outcome];
      if (f.target.kind == sweep::TargetKind::Field) ++fields;
    }
    size_t explorations = 0;
    for (const auto& [kind, ways] : variants) explorations += ways.size();
    size_t excused = 0;
    for (const auto& u : untapped) excused += notTappedExcepted(u) ? 1 : 0;
    std::string out = "sweep figures: screen kinds " + std::to_string(screens.size()) + ", explorations " +
                      std::to_string(explorations) + ", actions " + std::to_string(actions) + ", fields typed " +
                      std::to_string(fields) + ", changed " + std::to_string(by[Outcome::Changed]) + ", opened " +
                      std::to_string(by[Outcome::Navigated]) + ", nothing " + std::to_string(by[Outcome::Nothing]) +
                      ", covered " + std::to_string(by[Outcome::Unreachable]) + ", gone " +
                      std::to_string(by[Outcome::Vanished]) + ", not tapped " + std::to_string(untapped.size()) +
                      " (excepted " + std::to_string(excused) + "), run time " + std::to_string(runTime.count()) +
                      " s\n";
    out += "rows left as repeats of their kind " + std::to_string(repeatsLeft) + "\n";
    out += "taps that sent to a peer, clicked again as a double click " + std::to_string(secondTaps) + " (";
    for (const auto landing : sweep::kLandings)
      out += std::string(landing == sweep::kLandings[0] ? "" : ", ") + sweep::landingName(landing) + " " +
             std::to_string(secondTapsBy.count(landing) ? secondTapsBy.at(landing) : 0);
    out += ")\n";
    out += "Escape tried on " + std::to_string(escapeChecks) + " kinds of screen (compared with the back of " +
           std::to_string(escapeBacks) + "), pressed under " + std::to_string(escapesUnderCover) + " covers\n";
    for (const auto& [kind, ways] : variants)
      for (const auto& way : ways) out += "  screen " + kind + " by " + way + "\n";
    const char* names[] = {"changed", "navigated", "NOTHING", "unreachable", "vanished"};
    for (const auto& f : findings) {
      std::string reason;
      out += std::string("  ") + names[static_cast<int>(f.outcome)] + " on " + f.screen + ": " +
             sweep::kindName(f.target.kind) + " \"" + f.target.label + "\"" +
             (f.alert.empty() ? std::string() : " said " + f.alert) +
             (f.outcome == Outcome::Nothing && excepted(f, &reason) ? " (excepted: " + reason + ")" : "") + "\n";
    }
    for (const auto& u : untapped) {
      std::string reason;
      out += "  NOT TAPPED on " + u.screen + ": " + sweep::kindName(u.target.kind) + " \"" + u.target.label +
             "\" (" + u.why + ")" + (notTappedExcepted(u, &reason) ? " (excepted: " + reason + ")" : "") + "\n";
    }
    return out;
  }
  void expectEverythingAnswered() {
    std::printf("%s", summary().c_str());
    EXPECT_EQ(silentControls(), "") << "controls that change nothing a user sees";
    const std::string untappedText = untappedControls();
    EXPECT_TRUE(untappedText.empty()) << "controls of screens reached that the sweep never tapped:\n" << untappedText;
    std::string noWay;
    for (const auto& s : withoutWayBack)
      if (!leftOtherwise(s)) noWay += "  " + s + "\n";
    EXPECT_EQ(noWay, "") << "screens no control of theirs leaves";
    std::string lostText;
    for (const auto& s : lost)
      if (!reachedOnce(s)) lostText += "  " + s + "\n";
    EXPECT_EQ(lostText, "") << "screens the sweep could not reach again by their way";
    std::string escapeText;
    for (const auto& e : escapeFindings) escapeText += "  on " + e.screen + " (by " + e.way + "): " + e.what + "\n";
    EXPECT_EQ(escapeText, "") << "screens where Escape is not their back";
    std::string twiceText;
    for (const auto& t : sentTwice)
      twiceText += "  on " + t.screen + " (by " + t.way + "): \"" + t.label + "\" double-clicked, " + t.landing +
                   ": " + (t.request.rfind("changed ", 0) == 0 ? t.request : "sent " + t.request + " twice") + "\n";
    EXPECT_EQ(twiceText, "") << "controls that acted twice for one intent when double-clicked";
  }

  // Whether the screen on top is a tab's root (no back leads off it).
  bool atATabsRoot() {
    if (!kit::ui::ActionSheet::visibleSheets().empty()) return false;
    auto chain = sweep::screenChain(delegate->window.get());
    for (size_t i = 0; !chain.empty() && tabs() && i < tabs()->viewControllers().size(); ++i)
      if (auto* nav = stack(i); nav && !nav->viewControllers().empty() && nav->viewControllers().front().get() == chain.back())
        return true;
    return false;
  }

  // The fault walk over what the crawl found, seed by seed.
  void walkTheFaults() {
    ASSERT_TRUE(crawlerHeld) << "no crawl to walk again";
    sweep::FaultWalkHooks h;
    h.rules = [this](const kit::Value& rules) { return api->control(kit::Value::object({{"rules", rules}})); };
    h.release = [this] { return api->control(kit::Value::object({{"release", true}})); };
    h.journal = [this] { return peerRequests(); };
    h.record = [this] {
      peerRequests();
      return journalledWhole;
    };
    h.advance = [this](std::chrono::milliseconds d) {
      clock.advance(d);
      driver.runPending();
    };
    h.atRoot = [this] { return atATabsRoot(); };
    h.wallet = [this] { return gateway.state(); };
    h.worldChanges = [this] { return worldChanges(); };
    h.refusals = api->refusals();
    h.clientTimeOut = std::chrono::seconds(kClientTimeOutSeconds);
    ASSERT_TRUE(h.refusals.isObject() && h.refusals.size() > 0) << "the world listed none of its refusals";
    sweep::FaultWalk walk(crawlerHeld.get(), delegate->window.get(), std::move(h));
    std::vector<uint64_t> seeds(std::begin(kFaultSeeds), std::end(kFaultSeeds));
    if (const char* more = std::getenv("VT_SWEEP_FAULT_SEEDS"))
      for (uint64_t s = 1000, n = std::strtoull(more, nullptr, 10); n > 0; --n, ++s) seeds.push_back(s);
    std::printf("fault walk: %zu controls that send or ask, %zu seeds of %d steps\n",
                crawlerHeld->senders().size(), seeds.size(), kFaultSteps);
    const auto began = std::chrono::steady_clock::now();
    std::string failures;
    for (const uint64_t seed : seeds) failures += walk.walk(seed, kFaultSteps);
    std::printf("fault walk run time %lld s\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::steady_clock::now() - began).count()));
    EXPECT_EQ(failures, "") << "seeds whose walk kept the user, acted twice for one intent or told a refusal as success";
  }

  std::unique_ptr<ScreenCrawler> crawlerHeld;
  wallet::testing::GatewayProcess gateway;
  std::shared_ptr<kit::render::HtmlPageLoader> pages;
  fs::path bin;
  std::string oldPath;
  int shots = 0;
  std::vector<Finding> findings;
  std::vector<sweep::Untapped> untapped;
  std::chrono::seconds runTime{0};
  std::map<std::string, std::string> screens;
  std::map<std::string, std::vector<std::string>> variants;
  std::vector<std::string> withoutWayBack, lost;
  int actions = 0, repeatsLeft = 0;
  std::vector<sweep::EscapeFinding> escapeFindings;
  std::vector<sweep::SentTwice> sentTwice;
  int secondTaps = 0;
  std::map<sweep::Landing, int> secondTapsBy;
  int escapeChecks = 0, escapeBacks = 0, escapesUnderCover = 0;
  std::streampos journalRead = 0;
  std::vector<std::string> journalled, journalledWhole;
};

// The refusals of the login gate (the login, the code screens, the new
// password) and of the personal information's field editors, each brought
// about as a user would and looked for on the drawn frame: half a second after
// it came, the place where it lies differs from the frame once it has gone.
class FailureSweepTest : public SweepTest {
 protected:
  // How long (virtual) a message may take to come, looked for in steps;
  // how long (real) a look for a reply lasts.
  static constexpr std::chrono::milliseconds kMessageWait{5000}, kMessageStep{50}, kPollSlice{10};
  // Every view of the window's tree showing the text (whatever its alpha:
  // the model holds a fading message's end state at once), with alerts and
  // notices.
  std::shared_ptr<kit::ui::View> showing(const std::string& text) {
    for (auto& alert : kit::ui::AlertView::visibleAlerts())
      if (alert->message == text || alert->title == text) return alert;
    std::vector<std::shared_ptr<kit::ui::View>> views{delegate->window};
    for (size_t i = 0; i < views.size(); ++i) {
      if (auto* o = dynamic_cast<kit::ui::ProgressOverlay*>(views[i].get()); o && o->labelText == text)
        return views[i];
      if (views[i]->displayedText() == text) return views[i];
      for (const auto& v : views[i]->subviews()) views.push_back(v);
    }
    return nullptr;
  }
  // What was drawn of the message: "" when it was drawn for a user to read,
  // else what went wrong.
  std::string drawnMessage(const std::string& text) {
    // Replies are waited for in real time (one handed to the network's
    // thread wakes nobody here), and otherwise the screen's own time moves
    // on (a tip shown half a second after its reply).
    std::shared_ptr<kit::ui::View> message;
    const auto end = std::chrono::steady_clock::now() + kWait;
    auto waited = std::chrono::milliseconds(0);
    while (!(message = showing(text)) && std::chrono::steady_clock::now() < end && waited < kMessageWait) {
      if (kit::net::HttpSession::outstanding() > 0) {
        kit::RunLoop::main().runUntil([] { return kit::net::HttpSession::outstanding() == 0; }, kPollSlice);
        driver.runPending();
        continue;
      }
      clock.advance(kMessageStep);
      waited += kMessageStep;
      driver.runPending();
    }
    if (!message) return "never shown";
    const kit::ui::Rect r = message->convertRectTo(message->bounds(), nullptr);
    clock.advance(std::chrono::milliseconds(500));
    driver.runPending();
    const QImage shown = kit::render::Renderer::render(*delegate->window, 1, Qt::black);
    kit::ui::AlertView::dismissAllWithoutReport();
    clock.advance(std::chrono::seconds(4));
    driver.finishAnimations();
    const QImage gone = kit::render::Renderer::render(*delegate->window, 1, Qt::black);
    int n = 0;
    const QRect px = QRectF(r.x(), r.y(), r.width(), r.height()).toAlignedRect().intersected(shown.rect());
    for (int y = px.top(); y <= px.bottom(); ++y)
      for (int x = px.left(); x <= px.right(); ++x)
        if (shown.pixel(x, y) != gone.pixel(x, y)) ++n;
    if (n < std::max(40, px.width() * px.height() / 10))
      return "not drawn (" + std::to_string(n) + " of " + std::to_string(px.width() * px.height()) + " pixels)";
    return "";
  }
  // The screen on top of the login gate.
  template <class Screen>
  std::shared_ptr<Screen> gateTop() {
    auto* centre = topOf<app::VTPersonalCenterViewController>(kMineTab).get();
    auto* gate = centre ? dynamic_cast<kit::ui::NavigationController*>(centre->presentedViewController()) : nullptr;
    return gate && gate->topViewController() ? gate->topViewController()->template sharedAs<Screen>() : nullptr;
  }
  // The login gate opened from the personal centre's header.
  std::shared_ptr<app::VTRegisterViewController> openGate() {
    toRoot(kMineTab);
    auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
    EXPECT_TRUE(centre && driver.tap(centre->selfBtn)) << tree();
    driver.finishAnimations();
    return gateTop<app::VTRegisterViewController>();
  }

  // The part of the drawn window where the view lies.
  QImage drawnAt(kit::ui::View& view) {
    delegate->window->layoutIfNeeded();
    const kit::ui::Rect r = view.convertRectTo(view.bounds(), nullptr);
    return kit::render::Renderer::render(*delegate->window, 1, Qt::black)
        .copy(QRectF(r.x(), r.y(), r.width(), r.height()).toAlignedRect());
  }

  // The API stand-in's misbehaviour for one action of the user service
  // ("drop": no answer; "refuse": a reply with code "0"), or none.
  void misbehave(const std::string& action, const std::string& how) {
    kit::Value rules = kit::Value::array();
    if (how == "drop")
      rules = kit::Value::array(
          {kit::Value::object({{"path", "/api_v6/user_api.php"}, {"action", action}, {"mode", "drop"}})});
    else if (how == "refuse")
      rules = kit::Value::array({kit::Value::object(
          {{"path", "/api_v6/user_api.php"}, {"action", action}, {"mode", "status"}, {"status", 200},
           {"body", R"({"code":"0","msg":"请先验证手机号码","data":[]})"}})});
    ASSERT_TRUE(api->control(kit::Value::object({{"rules", rules}})));
  }
};

// The code the phone received in its next text for the number ("" when none came).
std::string textedCode(StandIn& phone, const std::string& mobile) {
  const auto text = phone.nextLine();
  if (!text || text->rfind("短信 " + mobile + ": ", 0) != 0) return "";
  const auto at = text->find("验证码");
  std::string code;
  for (size_t i = at == std::string::npos ? text->size() : at + std::string("验证码").size();
       i < text->size() && std::isdigit(static_cast<unsigned char>((*text)[i])); ++i)
    code += (*text)[i];
  return code;
}

const std::string kDemoPhone = "13800000000", kDemoPassword = "demo1234";

TEST_F(FailureSweepTest, EveryRefusalOfTheCodeScreensIsDrawn) {
  ASSERT_NO_FATAL_FAILURE(launchForTheSweep());
  int checked = 0;
  // Registration and the forgotten password: asking for a code, and going on
  // with a code the server refuses or without one.
  enum class Act { AskForCode, GoOn };
  struct CodeCase {
    bool forgotten;
    std::string phone, code;
    Act act;
    std::string said;
  };
  for (const CodeCase& c : {
           CodeCase{false, "1380", "", Act::AskForCode, app::VTLoginViewController::kBadPhoneTip},
           CodeCase{false, "13800000000", "", Act::AskForCode, "该手机号已注册"},
           CodeCase{false, "13900000009", "0000", Act::GoOn, app::VTLoginViewController::kCodeRefusedTip},
           CodeCase{true, "13900000009", "", Act::AskForCode, "该手机号尚未注册"},
           CodeCase{true, "13800000000", "0000", Act::GoOn, app::VTLoginViewController::kCodeRefusedTip},
       }) {
    SCOPED_TRACE(c.said);
    auto login = openGate();
    ASSERT_TRUE(login) << tree();
    ASSERT_TRUE(driver.tap(c.forgotten ? login->forgetLink : login->registerLink)) << tree();
    driver.finishAnimations();
    auto codes = gateTop<app::VTLoginViewController>();
    ASSERT_TRUE(codes) << tree();
    ASSERT_TRUE(driver.type(codes->phoneNumTextField.get(), c.phone));
    if (!c.code.empty()) ASSERT_TRUE(driver.type(codes->yanZhenTextField.get(), c.code));
    driver.finishAnimations();
    const QImage next = drawnAt(*codes->nextButton);
    ASSERT_TRUE(driver.tap(c.act == Act::AskForCode ? codes->getYanZenButton : codes->nextButton)) << tree();
    if (c.act == Act::GoOn) {
      // The button turns into its spinner while the code is checked.
      clock.advance(std::chrono::milliseconds(200));
      driver.runPending();
      EXPECT_GT(ScreenCrawler::differing(next, drawnAt(*codes->nextButton)), next.width() * next.height() / 50)
          << "no spinner drawn while the code is checked\n" << tree();
    }
    EXPECT_EQ(drawnMessage(c.said), "") << tree();
    ++checked;
  }
  std::printf("failures checked on the drawn frame: %d\n", checked);
}

// The login's refusals and the forgotten password's second step, reached
// with the code the phone received, each looked for on the drawn frame.
TEST_F(FailureSweepTest, EveryRefusalOfTheLoginAndTheNewPasswordIsDrawn) {
  StandIn phone{"sms_standin/sms_standin.py", {"--quiet"}};
  ASSERT_NE(phone.port(), 0) << "the SMS stand-in did not start";
  ASSERT_TRUE(api->control(kit::Value::object({{"sms_url", phone.root() + "sms"}})));
  ASSERT_NO_FATAL_FAILURE(launchForTheSweep());
  int checked = 0;

  // The login: a wrong password, a number spoilt after the password enabled
  // the button, and no answer.
  struct LoginCase {
    std::string phone, password, phoneAfter, misbehaviour, said;
  };
  for (const LoginCase& c : {
           LoginCase{kDemoPhone, "wrong-password", "", "", "用户名或密码错误"},
           LoginCase{kDemoPhone, "abc", "1380", "", app::VTRegisterViewController::kBadPhoneTip},
           LoginCase{kDemoPhone, kDemoPassword, "", "drop", app::VTRegisterViewController::kNetworkErrorTip},
       }) {
    SCOPED_TRACE(c.said);
    ASSERT_NO_FATAL_FAILURE(misbehave("login", c.misbehaviour));
    auto login = openGate();
    ASSERT_TRUE(login) << tree();
    ASSERT_TRUE(driver.type(login->phoneField.get(), c.phone));
    ASSERT_TRUE(driver.type(login->passFiled.get(), c.password));
    if (!c.phoneAfter.empty()) {
      driver.clearText(login->phoneField.get());
      ASSERT_TRUE(driver.type(login->phoneField.get(), c.phoneAfter));
    }
    ASSERT_TRUE(driver.tap(login->loginButton)) << tree();
    EXPECT_EQ(drawnMessage(c.said), "") << tree();
    ++checked;
  }
  ASSERT_NO_FATAL_FAILURE(misbehave("login", ""));

  // The forgotten password: the code asked for and typed as texted.
  auto login = openGate();
  ASSERT_TRUE(login) << tree();
  ASSERT_TRUE(driver.tap(login->forgetLink)) << tree();
  driver.finishAnimations();
  auto codes = gateTop<app::VTLoginViewController>();
  ASSERT_TRUE(codes) << tree();
  ASSERT_TRUE(driver.type(codes->phoneNumTextField.get(), kDemoPhone));
  ASSERT_TRUE(driver.tap(codes->getYanZenButton)) << tree();
  ASSERT_TRUE(waitFor([&] { return codes->flag; }, "the code sent"));
  const std::string code = textedCode(phone, kDemoPhone);
  ASSERT_FALSE(code.empty()) << "no code on the phone";
  ASSERT_TRUE(driver.type(codes->yanZhenTextField.get(), code));
  ASSERT_TRUE(driver.tap(codes->nextButton)) << tree();
  ASSERT_TRUE(waitFor([&] { return gateTop<app::VTResetViewController>() != nullptr; }, "the new password's step"));
  auto step = gateTop<app::VTResetViewController>();

  // Five characters: the button stays dim, and a tap on it says why and
  // springs back to its dim title (nothing is sent).
  ASSERT_TRUE(driver.type(step->myPassTextField.get(), "12345"));
  driver.finishAnimations();
  const QImage dim = drawnAt(*step->loginButton);
  ASSERT_TRUE(driver.tap(step->loginButton)) << tree();
  EXPECT_EQ(drawnMessage(app::VTResetViewController::kBadPasswordTip), "") << tree();
  EXPECT_EQ(ScreenCrawler::differing(dim, drawnAt(*step->loginButton)), 0)
      << "a password of five characters is taken\n" << tree();
  ASSERT_TRUE(driver.type(step->myPassTextField.get(), "6"));
  driver.finishAnimations();
  const QImage lit = drawnAt(*step->loginButton);
  EXPECT_GT(ScreenCrawler::differing(dim, lit), dim.width() * dim.height() / 50)
      << "the button is drawn the same for five characters as for six";
  EXPECT_TRUE(api->requests("/api_v6/user_api.php", "modify_phone_password").empty());
  ++checked;

  // The reset refused: nothing is said, and the button springs back from its
  // spinner to its title after a second.
  ASSERT_NO_FATAL_FAILURE(misbehave("modify_phone_password", "refuse"));
  ASSERT_TRUE(driver.tap(step->loginButton)) << tree();
  clock.advance(std::chrono::milliseconds(300));
  driver.runPending();
  const QImage spinning = drawnAt(*step->loginButton);
  ASSERT_TRUE(waitFor([&] { return !api->requests("/api_v6/user_api.php", "modify_phone_password").empty(); },
                      "the reset sent"));
  kit::RunLoop::main().runUntil([] { return kit::net::HttpSession::outstanding() == 0; }, kWait);
  driver.runPending();
  clock.advance(std::chrono::seconds(2));
  driver.finishAnimations();
  const QImage back = drawnAt(*step->loginButton);
  EXPECT_GT(ScreenCrawler::differing(spinning, lit), lit.width() * lit.height() / 50)
      << "no spinner drawn while the reset is asked for";
  EXPECT_LT(ScreenCrawler::differing(back, lit), lit.width() * lit.height() / 50)
      << "the button did not spring back to its title after the refusal\n" << tree();
  EXPECT_EQ(gateTop<app::VTResetViewController>(), step) << "the step was left after a refusal\n" << tree();
  ++checked;

  // No answer: the network's tip.
  ASSERT_NO_FATAL_FAILURE(misbehave("modify_phone_password", "drop"));
  ASSERT_TRUE(driver.tap(step->loginButton)) << tree();
  EXPECT_EQ(drawnMessage(app::VTRegisterViewController::kNetworkErrorTip), "") << tree();
  ++checked;
  ASSERT_NO_FATAL_FAILURE(misbehave("modify_phone_password", ""));
  std::printf("failures checked on the drawn frame: %d\n", checked);
}

// The personal information's field editors (nickname, e-mail, login
// password): each check's refusal and the server's, on the drawn frame.
TEST_F(FailureSweepTest, EveryRefusalOfTheFieldEditorsIsDrawn) {
  app::VTTools::setSingletonObject(kit::Value(kDemoWorldUser), app::keys::VTUID);
  ASSERT_NO_FATAL_FAILURE(launchForTheSweep());
  using Editor = app::VTPersonResetViewController;
  struct EditorCase {
    long section, row;
    std::vector<std::string> typed;  // the editor's fields, in order
    std::string said;
  };
  int checked = 0;
  for (const EditorCase& c : {
           EditorCase{0, 1, {"ab"}, "请输入正确格式的昵称"},
           EditorCase{0, 1, {"_abcd"}, "请输入正确格式的昵称"},
           EditorCase{3, 1, {"abc@"}, "请输入正确的邮箱格式"},
           EditorCase{2, 0, {"", "", ""}, "请将选项填写完整"},
           EditorCase{2, 0, {kDemoPassword, "abcdef", "abcdeg"}, "新密码两次输入不一致"},
           EditorCase{2, 0, {kDemoPassword, "abc", "abc"}, "密码格式不正确，长度应该为6-18位"},
           EditorCase{2, 0, {kDemoPassword, kDemoPassword, kDemoPassword}, "请修改为不一样的密码"},
           EditorCase{2, 0, {"not-the-password", "abcdef", "abcdef"}, "原密码错误"},
       }) {
    SCOPED_TRACE(c.said);
    toRoot(kMineTab);
    auto centre = topOf<app::VTPersonalCenterViewController>(kMineTab);
    ASSERT_TRUE(centre && driver.tap(centre->selfBtn)) << tree();
    driver.finishAnimations();
    auto info = topOf<app::VTMyselfViewController>(kMineTab);
    ASSERT_TRUE(info) << tree();
    ASSERT_TRUE(waitFor([&] { return info->tableView && info->tableView->numberOfSections() == 4; }, "the profile"));
    ASSERT_TRUE(driver.tapRow(info->tableView.get(), kit::ui::IndexPath::indexPathForRow(c.row, c.section))) << tree();
    driver.finishAnimations();
    auto editor = topOf<Editor>(kMineTab);
    ASSERT_TRUE(editor) << tree();
    const bool password = editor->typeNum == Editor::kPassword;
    std::vector<kit::ui::TextField*> fields{editor->nameTextField.get()};
    if (password)
      fields = {editor->nowPassTextField.get(), editor->nPassTextField.get(), editor->sureNewPassTextField.get()};
    ASSERT_EQ(fields.size(), c.typed.size());
    for (size_t i = 0; i < fields.size(); ++i)
      if (!c.typed[i].empty()) ASSERT_TRUE(driver.type(fields[i], c.typed[i])) << tree();
    ASSERT_TRUE(driver.tap(password ? editor->sureButton : editor->rightCustomButton)) << tree();
    EXPECT_EQ(drawnMessage(c.said), "") << tree();
    EXPECT_EQ(topOf<Editor>(kMineTab), editor) << "the editor was left after a refusal\n" << tree();
    ++checked;
  }
  std::printf("failures checked on the drawn frame: %d\n", checked);
}

TEST_F(SweepTest, EveryControlAnswersTheDemoUser) {
  // Signed in as the login screen signs in: the wallet's keys come only to
  // the user's own session.
  ASSERT_TRUE(signIn(*api, kDemoWorldPhone, kDemoWorldPassword));
  app::VTTools::setSingletonObject(kit::Value(kDemoWorldUser), app::keys::VTUID);
  ASSERT_NO_FATAL_FAILURE(launchForTheSweep());
  crawlEveryTab("user");
  expectEverythingAnswered();
  walkTheFaults();
}

TEST_F(SweepTest, EveryControlAnswersAVisitor) {
  ASSERT_NO_FATAL_FAILURE(launchForTheSweep());
  crawlEveryTab("visitor");
  expectEverythingAnswered();
}

}  // namespace
}  // namespace e2e
