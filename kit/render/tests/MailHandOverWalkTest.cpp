// A seeded walk over the mail composer and the desktop's hand-over, judged by
// the mail program's own record. The user taps "发送" (the desktop then has a
// mail program that starts and holds the mail in the opener's foreground, one
// that runs already and takes it, or none, which the opener finds out late)
// and "取消" (or presses the desktop's Escape, once or twice, which is a tap
// on "取消" where a finger reaches it), answers the send-again question and
// the question of 取消 with the mail written (drop it, keep it as a draft,
// write on); the mail programs exit (their
// user sent or closed the mail, or they failed after they had it: the opener
// then says "the action failed"), the searching openers fail, a mail program
// exits as 取消 is tapped (before the application hears), the clock jumps
// (short of the opener's limit, to just before it, past it) and the
// application ends in order, as the desktop ends it (its window closed,
// SIGTERM, or SIGHUP from its terminal: the desktop host runs over the
// composer's window and is ended so, then the application's end is told),
// in an order drawn from the seed. After each step a small
// model says what must hold: the mail program was given the mail exactly as
// often as openers were started, and never again without the user's say
// after a wait nobody could see the end of (no answer, or 取消); nothing the
// desktop runs was ended by the application, whose exit leaves it all
// running; the composer waits exactly while the model does; the mail stays as
// written until a program took it or the user dropped it, and a kept draft
// holds it with what is known of it; each outcome is said as what it was. A
// mail whose end nobody knows as the application ends (it waits for the
// program, or nobody could tell) outlives it as a draft marked as possibly
// sent, and the next composer of it (the next launch) opens with it and asks
// before it goes again; no other ending keeps one. A failing seed prints its
// steps. VT_MAIL_WALK_SEEDS walks more seeds.
#include <gtest/gtest.h>
#include <signal.h>

#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kit/device/MessageComposer.h"
#include "kit/foundation/AppState.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/tests/ProcessProbe.h"
#include "kit/render/DesktopHost.h"
#include "kit/render/InputRouter.h"
#include "kit/render/UrlHandOver.h"
#include "kit/render/tests/RecordingBrowserOpener.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ProgressOverlay.h"

namespace kit::render {
namespace {

using namespace kit::ui;
using namespace kit::device;
namespace fs = std::filesystem;
using Answer = testing::RecordingBrowserOpener::Answer;

// Seeds walked in CI (VT_MAIL_WALK_SEEDS: more by hand), and the steps of each walk.
constexpr unsigned kSeeds = 120;
constexpr int kSteps = 12;

const std::string kWritten = "琴房很好";
const std::string kNotSent = "无法打开电脑的邮件程序，邮件未发出";
const std::string kCannotTell = "邮件程序没有应答，无法确定是否已收到";
const std::string kTaken = "邮件已交给电脑的邮件程序";
const std::string kProgramFailed = "无法确定邮件程序是否已收到这封邮件";

class Finisher : public Responder, public MailComposeViewControllerDelegate {
 public:
  void didFinishWithResult(MailComposeViewController*, MailComposeResult result,
                           const std::optional<std::string>&) override {
    results.push_back(result);
  }
  std::vector<MailComposeResult> results;
};

enum class Step {
  SendToNewProgram, SendToRunningProgram, SendFindingNone, Cancel, ProgramsExit, OpenersFail, ShortJump,
  ToTheLimit, PastTheLimit, Confirm, Decline, CloseWindow, ProgramExitsAsCancelled, ProgramsFail,
  Escape, EscapeTwice, DropDraft, KeepDraft, WriteOn, Terminate, HangUp
};
constexpr int kStepKinds = 21;
const char* name(Step s) {
  static const char* const kNames[kStepKinds] = {
      "tap 发送 (a mail program starts and holds the mail)",
      "tap 发送 (the mail program runs already and takes the mail)",
      "tap 发送 (the opener looks for a mail program)",
      "tap 取消",
      "the mail programs exit 0 (their user sent or closed the mail)",
      "the searching openers find none and exit 3",
      "the clock +2 s",
      "the clock to just before the limit",
      "the clock past the limit",
      "tap 再次发送",
      "tap the question's 取消",
      "the window is closed (the application ends)",
      "the mail programs exit 0 and 取消 is tapped before the application hears",
      "the mail programs exit 1 (they failed after they had the mail)",
      "press Escape",
      "press Escape twice",
      "tap 删除草稿",
      "tap 存储草稿",
      "tap the draft question's 取消",
      "SIGTERM (the application ends)",
      "SIGHUP from its terminal (the application ends)"};
  return kNames[static_cast<int>(s)];
}

// What the desktop does with a mail, as a step of the walk names it.
Answer desktopFor(Step send) {
  switch (send) {
    case Step::SendToRunningProgram: return Answer::Taken;
    case Step::SendFindingNone: return Answer::Searching;
    default: return Answer::Held;
  }
}

// What must hold, as the user and the desktop see it.
struct Model {
  // One opener started, and what of it runs.
  struct Opener {
    Answer desktop;
    bool runs;         // the opener itself
    bool programRuns;  // the mail program it handed the mail to
  };
  std::vector<Opener> openers;
  std::optional<size_t> waiting;  // the opener whose answer the composer waits for
  double waited = 0;              // seconds of the clock since it was handed over
  bool unsure = false;            // nobody can tell whether the mail program has the mail
  bool asking = false;            // the send-again question is up
  bool drafting = false;          // the question of 取消 with the mail written is up
  Answer asked = Answer::Held;    // the desktop at the 发送 that asked
  int given = 0;                  // times the mail programs were given the mail
  int confirmed = 0;              // times the user said 再次发送
  bool sent = false;              // a program took the mail, as the composer heard
  bool cancelled = false;         // the composer was closed by 取消, the mail dropped
  bool saved = false;             // the composer was closed by 取消, the mail kept as a draft
  bool exited = false;
  bool keptAtExit = false;        // the application ended with the mail's end unknown
  std::string notice;             // what the last step said (empty: nothing new)
  bool done() const { return sent || cancelled || saved || exited; }
  // Processes of the openers and their programs that must run.
  int running() const {
    int n = 0;
    for (const auto& o : openers) n += (o.runs ? 1 : 0) + (o.programRuns ? 1 : 0);
    return n;
  }
  // Openers still running (the children of the application).
  size_t openersRunning() const {
    return static_cast<size_t>(std::count_if(openers.begin(), openers.end(), [](const Opener& o) { return o.runs; }));
  }
};

class MailHandOverWalkTest : public testing::RenderTest {
 protected:
  MailHandOverWalkTest() {
    std::string pattern = (fs::temp_directory_path() / "vt-mail-walk-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    kit::Paths::setDataRoot(dir / "data");
  }
  ~MailHandOverWalkTest() override {
    kit::Paths::setDataRoot({});
    fs::remove_all(dir);
  }

  // One walk of the steps next() gives (none: the walk ends); the steps
  // taken, and the first thing that did not hold (empty when all held).
  std::string walk(const std::function<std::optional<Step>()>& next, std::vector<std::string>& taken) {
    fs::remove(ComposeService::mailDraftsFile());  // no walk's draft opens the next one's composer
    ComposeService::shared().reset();
    ComposeService::shared().canSendMail = true;
    const fs::path bin = dir / ("bin" + std::to_string(++walks));
    testing::RecordingBrowserOpener desktop(bin, Answer::Held);
    auto host = std::make_shared<ViewController>();
    window->setRootViewController(host);
    auto finisher = std::make_shared<Finisher>();
    auto mail = std::make_shared<MailComposeViewController>();
    mail->setToRecipients({"feedback@example.test"});
    mail->mailComposeDelegate = finisher.get();
    host->presentViewController(mail, false);
    driver.finishAnimations();
    if (!driver.type(mail->bodyTextView.get(), kWritten)) return "the body takes no writing";
    const double limit = std::chrono::duration<double>(UrlHandOver::kOpenerLimit).count();

    Model model;
    std::string failed;
    // An opener starts for the mail, as the desktop answers it: it has been
    // given the mail (or is looking) once this returns.
    auto start = [&](Answer how) {
      model.openers.push_back({how, how != Answer::Taken, how != Answer::Searching});
      if (how != Answer::Searching) ++model.given;
      if (how == Answer::Taken) {
        // It took the mail and exited: that is the answer.
        if (!UrlHandOver::waitForAnswers(std::chrono::seconds(20))) failed = "the opener's answer never came";
        model.sent = true;
        model.notice = kTaken;
        return;
      }
      model.waiting = model.openers.size() - 1;
      model.waited = 0;
    };
    // The held programs (or the searching openers) end with status; the
    // openers that end with them are reaped, unheard.
    auto release = [&](bool programs, int status) {
      for (auto& o : model.openers) {
        if (programs && o.programRuns) {
          o.programRuns = false;
          if (o.desktop == Answer::Held) o.runs = false;  // it ran the program in its foreground
        }
        if (!programs && o.desktop == Answer::Searching) o.runs = false;
      }
      programs ? desktop.releasePrograms(status) : desktop.releaseOpeners(status);
      if (!desktop.waitUntilEndedUnheard(model.openersRunning())) failed = "the released openers did not exit";
    };
    // What the composer hears of the opener it waits for, if it has ended
    // (programStatus: how the mail programs ended).
    auto heard = [&](int programStatus) {
      if (!kit::testing::pollUntil([&] { return UrlHandOver::runningOpeners() == model.openersRunning(); }))
        failed = "an opener's end never came";
      if (!model.waiting || model.openers[*model.waiting].runs) return;
      const bool held = model.openers[*model.waiting].desktop != Answer::Searching;
      model.waiting.reset();
      if (!held) {
        model.notice = kNotSent;
      } else if (programStatus == 0) {
        model.sent = true;
        model.notice = kTaken;
      } else {
        // The mail program had the mail before it failed: nobody can tell.
        model.unsure = true;
        model.notice = kProgramFailed;
      }
    };

    // 取消 pressed (reached: a finger there lands on it): the wait stops, or,
    // the mail written, the question of what becomes of it comes up; under
    // a question nothing is reached.
    auto cancelPressed = [&](bool reached, const char* how) {
      if (model.asking || model.drafting) {
        if (reached) failed = std::string(how) + " reached 取消 under a question";
        return;
      }
      if (!reached) {
        failed = std::string(how) + " did not reach 取消";
        return;
      }
      if (model.waiting) {
        // The wait stops; the opener and its program run on with the mail.
        model.waiting.reset();
        model.unsure = true;
        model.notice = MailComposeViewController::kWaitStopped;
      } else {
        model.drafting = true;
      }
    };
    // Whether a finger at 取消's middle lands on it now.
    auto cancelInReach = [&] {
      window->layoutIfNeeded();
      const auto at = mail->cancelButton->convertPointTo(mail->cancelButton->bounds().center(), nullptr);
      for (auto v = window->hitTest(at); v; v = v->superview() ? v->superview()->sharedView() : nullptr)
        if (v == mail->cancelButton) return true;
      return false;
    };
    kit::render::InputRouter router(window.get());
    // The application ends as the desktop ends it; what the composer held
    // then decides what outlives it: a mail it had finished with (sent,
    // dropped, kept by the user) is the user's business already.
    auto end = [&](Step how) {
      const bool open = !model.done();
      if (!quit(how)) failed = "the desktop host did not end";
      model.keptAtExit = open && (model.waiting.has_value() || model.unsure);
      model.exited = true;
    };

    while (!model.done() && failed.empty()) {
      const auto drawn = next();
      if (!drawn) break;
      const Step step = *drawn;
      taken.push_back(name(step));
      model.notice.clear();
      ProgressOverlay::hideAllOn(window.get(), false);
      for (auto& o : ProgressOverlay::overlaysOn(mail->view().get()))
        if (o->mode == ProgressOverlayMode::Text) o->hide(false);
      driver.runPending();
      switch (step) {
        case Step::SendToNewProgram:
        case Step::SendToRunningProgram:
        case Step::SendFindingNone: {
          desktop.answerWith(desktopFor(step));
          const bool tapped = driver.tap(mail->sendButton);
          if (model.asking || model.drafting) {
            if (tapped) failed = "发送 was tapped under a question";
          } else if (model.waiting) {
            // 发送 rests while the mail waits: the tap changes nothing.
          } else if (model.unsure) {
            model.asking = true;
            model.asked = desktopFor(step);
          } else {
            start(desktopFor(step));
          }
          driver.finishAnimations();
          break;
        }
        case Step::Confirm:
        case Step::Decline: {
          if (!model.asking) {
            if (!AlertView::visibleAlerts().empty()) failed = "a question nobody asked for";
            break;
          }
          auto alerts = AlertView::visibleAlerts();
          if (alerts.empty()) {
            failed = "the send-again question is not up";
            break;
          }
          const std::string title = step == Step::Confirm ? MailComposeViewController::kSendAgainConfirm
                                                          : MailComposeViewController::kSendAgainCancel;
          desktop.answerWith(model.asked);  // the desktop as it was at the 发送 that asked
          if (!driver.tap(driver.findByText(title, alerts.back().get()))) failed = "the question's button is not there";
          driver.finishAnimations();
          model.asking = false;
          if (step == Step::Confirm) {
            model.unsure = false;
            ++model.confirmed;
            start(model.asked);
          }
          break;
        }
        case Step::Cancel: {
          cancelPressed(driver.tap(mail->cancelButton), "a tap");
          driver.finishAnimations();
          break;
        }
        case Step::Escape:
        case Step::EscapeTwice: {
          // Pressed twice, the second press meets what the first left.
          for (int press = 0; press < (step == Step::Escape ? 1 : 2) && failed.empty(); ++press) {
            const bool reachable = cancelInReach();
            router.escape();
            driver.runPending();
            cancelPressed(reachable, "Escape");
          }
          driver.finishAnimations();
          break;
        }
        case Step::DropDraft:
        case Step::KeepDraft:
        case Step::WriteOn: {
          auto sheets = kit::ui::ActionSheet::visibleSheets();
          if (!model.drafting) {
            if (!sheets.empty()) failed = "a question nobody asked for";
            break;
          }
          if (sheets.empty()) {
            failed = "the question of 取消 is not up";
            break;
          }
          const std::string title = step == Step::DropDraft  ? MailComposeViewController::kDeleteDraft
                                    : step == Step::KeepDraft ? MailComposeViewController::kSaveDraft
                                                              : MailComposeViewController::kKeepWriting;
          if (!driver.tap(driver.findByText(title, sheets.back().get()))) failed = "the question's button is not there";
          driver.finishAnimations();
          model.drafting = false;
          if (step == Step::DropDraft) model.cancelled = true;
          if (step == Step::KeepDraft) model.saved = true;
          break;
        }
        case Step::ProgramsExit:
        case Step::ProgramsFail:
        case Step::OpenersFail: {
          const int status = step == Step::ProgramsExit ? 0 : step == Step::ProgramsFail ? 1 : 3;
          release(step != Step::OpenersFail, status);
          heard(status);
          driver.finishAnimations();
          break;
        }
        case Step::ProgramExitsAsCancelled: {
          release(true, 0);
          // Exited and reaped; the tap comes before the application hears.
          const bool tapped = driver.tap(mail->cancelButton);
          if (model.asking || model.drafting) {
            if (tapped) failed = "取消 was tapped under a question";
          } else if (model.waiting && model.openers[*model.waiting].runs) {
            // Still looking for a program: the wait stops.
            model.waiting.reset();
            model.unsure = true;
            model.notice = MailComposeViewController::kWaitStopped;
          } else if (!model.waiting) {
            model.drafting = true;
          }
          // Else the mail program's answer stands, heard next.
          heard(0);
          driver.finishAnimations();
          break;
        }
        case Step::ShortJump:
        case Step::ToTheLimit:
        case Step::PastTheLimit: {
          double by = 2;
          if (step != Step::ShortJump) {
            const double toLimit = model.waiting ? limit - model.waited : limit;
            by = step == Step::ToTheLimit ? std::max(0.0, toLimit - 0.5) : toLimit + 0.5;
          }
          driver.advance(by);
          if (model.waiting) {
            model.waited += by;
            if (model.waited >= limit) {
              // The wait ends; nothing else does.
              model.waiting.reset();
              model.unsure = true;
              model.notice = kCannotTell;
            }
          }
          driver.finishAnimations();
          break;
        }
        case Step::CloseWindow:
        case Step::Terminate:
        case Step::HangUp:
          end(step);
          break;
      }
      if (!failed.empty()) break;
      failed = check(model, *mail, *finisher, desktop);
    }
    if (failed.empty() && !model.exited) {
      // The walk ends with the application's end, its window closed: also
      // after the composer finished, which lives on while its delegate
      // takes it away.
      taken.push_back(name(Step::CloseWindow));
      end(Step::CloseWindow);
      if (failed.empty()) failed = check(model, *mail, *finisher, desktop);
    }
    AlertView::dismissAllWithoutReport();
    for (const auto& sheet : kit::ui::ActionSheet::visibleSheets())
      sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    window->setRootViewController(nullptr);
    driver.finishAnimations();
    return failed;
  }

  // The first thing that does not hold, or nothing.
  std::string check(const Model& model, MailComposeViewController& mail, const Finisher& finisher,
                    const testing::RecordingBrowserOpener& desktop) {
    // The desktop's side, by the mail program's own record: nothing of it
    // was ended, it had the mail as often as it was handed over, and never
    // more than once without the user's say.
    if (!desktop.waitUntilAlive(model.running()))
      return "processes of the openers and mail programs running: " + std::to_string(desktop.alive()) +
             ", expected " + std::to_string(model.running());
    if (desktop.signalled() != 0) return std::to_string(desktop.signalled()) + " of them ended by a signal";
    if (!kit::testing::pollUntil([&] { return desktop.given() >= model.given; }, std::chrono::seconds(20)) ||
        desktop.given() != model.given)
      return "the mail programs had the mail " + std::to_string(desktop.given()) + " times, expected " +
             std::to_string(model.given);
    if (desktop.given() > 1 + model.confirmed)
      return "the mail programs had the mail " + std::to_string(desktop.given()) + " times, the user said so " +
             std::to_string(model.confirmed) + " times";
    if (model.exited) return checkAfterExit(model);
    if (mail.isSending() != model.waiting.has_value())
      return std::string("the composer ") + (mail.isSending() ? "waits" : "does not wait");
    if (AlertView::visibleAlerts().empty() == model.asking) return "the send-again question is not as expected";
    if (kit::ui::ActionSheet::visibleSheets().empty() == model.drafting)
      return model.drafting ? "取消 closed the composer with the mail written, unasked" : "a question nobody asked for";
    if (model.cancelled && finisher.results != std::vector<MailComposeResult>{MailComposeResult::Cancelled})
      return "删除草稿 did not close the composer as cancelled";
    if (model.saved && finisher.results != std::vector<MailComposeResult>{MailComposeResult::Saved})
      return "存储草稿 did not close the composer as saved";
    if (!model.cancelled && !model.saved &&
        finisher.results != (model.sent ? std::vector<MailComposeResult>{MailComposeResult::Sent}
                                         : std::vector<MailComposeResult>{}))
      return "reported " + std::to_string(finisher.results.size()) + " results, sent: " + std::to_string(model.sent);
    // The draft kept is the mail as written, with what is known of it; none
    // is kept otherwise.
    const auto draft = ComposeService::shared().mailDraft({"feedback@example.test"}, "");
    if (model.saved && (!draft || draft->body != kWritten || draft->unsure != model.unsure))
      return "the kept draft is not the mail as written and known";
    if (!model.saved && draft) return "a draft was kept unasked";
    if (mail.messageBody() != kWritten) return "the mail's text is lost: \"" + mail.messageBody() + "\"";
    if (!model.notice.empty()) {
      std::vector<std::string> said;
      for (View* on : {static_cast<View*>(window.get()), mail.view().get()})
        for (const auto& o : ProgressOverlay::overlaysOn(on))
          if (o->mode == ProgressOverlayMode::Text) said.push_back(o->labelText);
      if (std::find(said.begin(), said.end(), model.notice) == said.end()) {
        std::string all;
        for (const auto& s : said) all += " \"" + s + "\"";
        return "not said: \"" + model.notice + "\"; said:" + all;
      }
    }
    return {};
  }

  // The application ends as the desktop ends it: the desktop host runs over
  // the window until it is closed or signalled, goes (leaving the openers to
  // the desktop), and the application's end is told, as its entry point
  // does; false when the run did not end so (a close with 0, a signal with
  // 128 + its number).
  bool quit(Step how) {
    const int signal = how == Step::Terminate ? SIGTERM : how == Step::HangUp ? SIGHUP : 0;
    const auto status = testing::runHostUntilEnded(window, [how, signal](DesktopHost& host) {
      if (how == Step::CloseWindow) static_cast<QWindow*>(host.nativeWindow())->close();
      if (signal) ::raise(signal);
    });
    kit::NotificationCenter::defaultCenter().post(kit::AppState::kWillTerminate);
    return status == (signal ? 128 + signal : 0);
  }

  // After the application's end: a mail whose end was unknown is kept as
  // written, marked as possibly sent, and the next launch's composer of it
  // opens with it and asks before anything goes; no other end keeps one.
  std::string checkAfterExit(const Model& model) {
    ComposeService::shared().reset();  // as a new launch finds it
    ComposeService::shared().canSendMail = true;
    const auto draft = ComposeService::shared().mailDraft({"feedback@example.test"}, "");
    if (model.saved)  // the user's draft, as the user kept it
      return draft && draft->body == kWritten && draft->unsure == model.unsure
                 ? ""
                 : "the draft the user kept was changed at the application's end";
    if (model.cancelled && draft) return "the mail dropped by 删除草稿 came back at the application's end";
    if (!model.keptAtExit) return draft ? "a draft was kept of a mail whose end was known" : "";
    if (!draft) return "the mail's text was lost at the application's end";
    if (draft->body != kWritten || !draft->unsure)
      return "the draft kept at the end is not the mail as written, possibly sent";
    auto host = std::make_shared<ViewController>();
    window->setRootViewController(host);
    auto next = std::make_shared<MailComposeViewController>();
    next->setToRecipients({"feedback@example.test"});
    host->presentViewController(next, false);
    driver.finishAnimations();
    if (next->messageBody() != kWritten) return "the next composer does not open with the kept mail";
    const size_t awaited = UrlHandOver::awaitedOpeners();
    driver.tap(next->sendButton);
    driver.finishAnimations();
    if (next->isSending() || UrlHandOver::awaitedOpeners() != awaited)
      return "the kept mail went again unasked";
    if (AlertView::visibleAlerts().empty()) return "the next 发送 of the kept mail does not ask first";
    return {};
  }

  static std::string listed(const std::vector<std::string>& steps) {
    std::ostringstream said;
    for (size_t i = 0; i < steps.size(); ++i) said << "\n  " << i + 1 << ". " << steps[i];
    return said.str();
  }

  // Walks the rows given; each failure names its row and prints its steps.
  void walkRows(const std::vector<std::vector<Step>>& rows) {
    for (size_t r = 0; r < rows.size(); ++r) {
      size_t at = 0;
      std::vector<std::string> steps;
      const std::string failed = walk(
          [&]() -> std::optional<Step> {
            if (at == rows[r].size()) return std::nullopt;
            return rows[r][at++];
          },
          steps);
      EXPECT_EQ(failed, "") << "row " << r + 1 << "\nsteps:" << listed(steps);
    }
  }

  fs::path dir;
  int walks = 0;
};

TEST_F(MailHandOverWalkTest, SeededWalksNeverEndTheMailProgramNorGiveItTheMailTwiceUnasked) {
  unsigned seeds = kSeeds;
  if (const char* more = std::getenv("VT_MAIL_WALK_SEEDS")) seeds = static_cast<unsigned>(std::max(1, std::atoi(more)));
  for (unsigned seed = 1; seed <= seeds; ++seed) {
    std::mt19937 draw(seed);
    int drawn = 0;
    std::vector<std::string> steps;
    const std::string failed = walk(
        [&]() -> std::optional<Step> {
          if (drawn++ == kSteps) return std::nullopt;
          return static_cast<Step>(std::uniform_int_distribution<int>(0, kStepKinds - 1)(draw));
        },
        steps);
    if (failed.empty()) continue;
    ADD_FAILURE() << "seed " << seed << ": " << failed << "\nsteps:" << listed(steps);
    break;
  }
}

// Walks that went wrong: an opener left running at exit, 取消 that did not
// end the wait, the mail sent again unasked, 取消 as the mail program took
// the mail said as a stop; and, once the hand-over ended what it had
// started, a mail program that held the mail ended at the limit, at 取消 and
// at exit, and the mail given again without asking after 取消 or after the
// mail program failed with it.
TEST_F(MailHandOverWalkTest, FixedRowsOfWalksThatWentWrong) {
  using S = Step;
  walkRows({
      {S::SendToNewProgram, S::CloseWindow},
      {S::SendFindingNone, S::OpenersFail, S::ToTheLimit, S::ShortJump, S::ShortJump, S::SendToNewProgram, S::Cancel},
      {S::SendToNewProgram, S::PastTheLimit, S::SendToNewProgram, S::Confirm, S::ToTheLimit, S::ProgramsExit},
      {S::SendToNewProgram, S::ToTheLimit, S::Cancel, S::PastTheLimit, S::SendFindingNone, S::ShortJump,
       S::OpenersFail, S::SendToNewProgram, S::CloseWindow},
      {S::SendToNewProgram, S::PastTheLimit, S::SendToNewProgram, S::Decline, S::Cancel},
      {S::ShortJump, S::ProgramsExit, S::SendToNewProgram, S::ProgramExitsAsCancelled},
      {S::SendToNewProgram, S::Cancel, S::SendToNewProgram, S::Confirm, S::ProgramsExit},
      {S::SendFindingNone, S::ProgramExitsAsCancelled, S::SendToRunningProgram, S::Confirm},
      {S::SendToNewProgram, S::PastTheLimit, S::ProgramsExit, S::SendFindingNone, S::Confirm, S::OpenersFail,
       S::SendToRunningProgram},
      // Seed 2: a searching opener ended by a 取消 that came as nothing else had ended.
      {S::OpenersFail, S::SendFindingNone, S::SendToNewProgram, S::ProgramExitsAsCancelled},
      // As seed 24 went: a mail program that failed after it had the mail was said
      // not to have it, and the next 发送 gave it the mail again unasked.
      {S::SendToNewProgram, S::ProgramsFail, S::SendToNewProgram, S::ProgramsExit},
  });
}

// Escape is 取消 where a finger reaches it, and nothing under a question: it
// stops the wait, then asks about the mail written (twice in a row: both);
// kept, the draft remembers that nobody could tell whether the program had
// it; dropped, nothing is kept; written on, the composer stays as it was.
TEST_F(MailHandOverWalkTest, EscapeIsCancelAndTheMailWrittenGoesOnlyAsTheUserSays) {
  using S = Step;
  walkRows({
      {S::SendToNewProgram, S::Escape, S::Escape, S::KeepDraft},
      {S::SendToNewProgram, S::EscapeTwice, S::DropDraft},
      {S::EscapeTwice, S::WriteOn, S::Escape, S::DropDraft},
      {S::SendToNewProgram, S::PastTheLimit, S::SendToNewProgram, S::Escape, S::Decline, S::EscapeTwice,
       S::SendToRunningProgram, S::KeepDraft},
      {S::Cancel, S::Escape, S::WriteOn, S::SendToRunningProgram},
      {S::SendFindingNone, S::ProgramExitsAsCancelled, S::Escape, S::KeepDraft},
  });
}

// The application ended in order (window closed, SIGTERM, SIGHUP) while the
// mail waits for the mail program, after 取消 stopped the wait, after the
// limit passed, after the program failed with the mail, and after a resend
// the user asked for: the mail outlives the end as a draft marked as possibly
// sent, and the next launch's composer asks before it goes. Ended with the
// mail handed to nothing, or not handed over at all: nothing is kept. Ended
// after the composer finished (the mail taken, dropped by 删除草稿 or kept by
// 存储草稿 while nobody knew where it was): the end changes nothing of that.
TEST_F(MailHandOverWalkTest, AnEndWhileNobodyKnowsWhereTheMailIsKeepsItAsPossiblySent) {
  using S = Step;
  walkRows({
      {S::SendToNewProgram, S::Cancel, S::Cancel, S::DropDraft},
      {S::SendToNewProgram, S::PastTheLimit, S::Cancel, S::KeepDraft},
      {S::SendToNewProgram, S::ProgramsExit},
      {S::SendToNewProgram, S::CloseWindow},
      {S::SendToNewProgram, S::Terminate},
      {S::SendToNewProgram, S::HangUp},
      {S::SendFindingNone, S::Terminate},
      {S::SendToNewProgram, S::Cancel, S::HangUp},
      {S::SendToNewProgram, S::PastTheLimit, S::CloseWindow},
      {S::SendToNewProgram, S::ProgramsFail, S::Terminate},
      {S::SendToNewProgram, S::PastTheLimit, S::SendToNewProgram, S::Confirm, S::HangUp},
      {S::SendFindingNone, S::OpenersFail, S::Terminate},
      {S::ShortJump, S::HangUp},
  });
}

}  // namespace
}  // namespace kit::render
