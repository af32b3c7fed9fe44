// A seeded walk over the mail composer and the desktop's hand-over: the user
// taps "发送" and "取消", answers the send-again question, the mail opener (a
// script of ours that starts a program of its own and waits) exits taken or
// failed (or exits taken as 取消 is tapped, before the application hears of
// it), the clock jumps (short of the opener's limit, to just before it,
// past it) and the application exits, in an order drawn from the seed. After
// each step a small model says what must hold: at most one opener runs, and
// none once nothing waits; the composer waits exactly while the model does;
// the mail stays as written until a program took it, goes at most once, and
// only with the user's say after an answer nobody could give; each outcome is
// said as what it was (a no-answer never as "not sent"); at exit nothing is
// left running. A failing seed prints its steps.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kit/device/MessageComposer.h"
#include "kit/foundation/Paths.h"
#include "kit/render/UrlHandOver.h"
#include "kit/render/tests/RecordingBrowserOpener.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/ProgressOverlay.h"

namespace kit::render {
namespace {

using namespace kit::ui;
using namespace kit::device;
namespace fs = std::filesystem;
using Answer = testing::RecordingBrowserOpener::Answer;

// Seeds walked in CI, and the steps of each walk.
constexpr unsigned kSeeds = 200;
constexpr int kSteps = 12;

const std::string kWritten = "琴房很好";
const std::string kNotSent = "无法打开电脑的邮件程序，邮件未发出";
const std::string kCannotTell = "邮件程序没有应答，无法确定是否已收到";
const std::string kTaken = "邮件已交给电脑的邮件程序";

class Finisher : public Responder, public MailComposeViewControllerDelegate {
 public:
  void didFinishWithResult(MailComposeViewController*, MailComposeResult result,
                           const std::optional<std::string>&) override {
    results.push_back(result);
  }
  std::vector<MailComposeResult> results;
};

enum class Step {
  Send, Cancel, Taken, Fails, ShortJump, ToTheLimit, PastTheLimit, Confirm, Decline, Exit, TakenAsCancelled
};
constexpr int kStepKinds = 11;
const char* name(Step s) {
  static const char* const kNames[kStepKinds] = {
      "tap 发送", "tap 取消", "the opener exits 0", "the opener exits 3", "the clock +2 s",
      "the clock to just before the limit", "the clock past the limit", "tap 再次发送", "tap the question's 取消",
      "the application exits", "the opener exits 0 and 取消 is tapped before the application hears"};
  return kNames[static_cast<int>(s)];
}

// What must hold, as the user and the desktop see it.
struct Model {
  bool waiting = false;      // a mail waits for the opener's answer
  double waited = 0;         // seconds of the clock since it was handed over
  bool unsure = false;       // the last answer was that nobody can tell
  bool asking = false;       // the send-again question is up
  int started = 0;           // openers started
  bool sent = false;         // a program took the mail
  bool cancelled = false;    // the composer was closed by 取消
  bool exited = false;
  std::string notice;        // what the last step said (empty: nothing new)
  bool done() const { return sent || cancelled || exited; }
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
    ComposeService::shared().reset();
    ComposeService::shared().canSendMail = true;
    const fs::path bin = dir / ("bin" + std::to_string(++walks));
    testing::RecordingBrowserOpener opener(bin, Answer::Held);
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
        case Step::Send: {
          opener.answerWith(Answer::Held);  // this opener waits for its own release
          const bool tapped = driver.tap(mail->sendButton);
          if (model.asking) {
            if (tapped) failed = "发送 was tapped under the send-again question";
          } else if (model.waiting) {
            // 发送 rests while the mail waits: the tap changes nothing.
          } else if (model.unsure) {
            model.asking = true;
          } else {
            model.waiting = true;
            model.waited = 0;
            ++model.started;
          }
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
          opener.answerWith(Answer::Held);
          const std::string title = step == Step::Confirm ? MailComposeViewController::kSendAgainConfirm
                                                          : MailComposeViewController::kSendAgainCancel;
          if (!driver.tap(driver.findByText(title, alerts.back().get()))) failed = "the question's button is not there";
          driver.finishAnimations();
          model.asking = false;
          if (step == Step::Confirm) {
            model.unsure = false;
            model.waiting = true;
            model.waited = 0;
            ++model.started;
          }
          break;
        }
        case Step::Cancel: {
          const bool tapped = driver.tap(mail->cancelButton);
          if (model.asking) {
            if (tapped) failed = "取消 was tapped under the send-again question";
          } else if (model.waiting) {
            model.waiting = false;
            model.notice = MailComposeViewController::kHandOverStopped;
          } else {
            model.cancelled = true;
          }
          break;
        }
        case Step::Taken:
        case Step::Fails:
        case Step::TakenAsCancelled: {
          opener.release(step == Step::Fails ? 3 : 0);
          bool tapped = false;
          if (step == Step::TakenAsCancelled) {
            // Exited and reaped; the tap comes before the application hears.
            if (!opener.waitUntilEndedUnheard()) failed = "the opener did not exit";
            tapped = driver.tap(mail->cancelButton);
          }
          if (!UrlHandOver::waitForAnswers(std::chrono::seconds(20))) failed = "the opener's end never came";
          driver.finishAnimations();
          if (model.asking && tapped) failed = "取消 was tapped under the send-again question";
          if (!model.waiting) {
            // Nothing waits: the release reaches nobody, and 取消 closes the composer.
            if (step == Step::TakenAsCancelled && !model.asking) model.cancelled = true;
            break;
          }
          // Taken stands, even as 取消 comes.
          model.waiting = false;
          if (step == Step::Fails) {
            model.notice = kNotSent;
          } else {
            model.sent = true;
            model.notice = kTaken;
          }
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
              model.waiting = false;
              model.unsure = true;
              model.notice = kCannotTell;
            }
          }
          // An opener ended at the limit has its end told through the loop.
          if (!model.waiting && !UrlHandOver::waitForAnswers(std::chrono::seconds(20)))
            failed = "an ended opener never ended";
          driver.finishAnimations();
          break;
        }
        case Step::Exit:
          exitTheApplication();
          model.exited = true;
          break;
      }
      if (!failed.empty()) break;
      failed = check(model, *mail, *finisher, opener);
    }
    if (failed.empty() && !model.done()) {
      // The walk ends with the application's exit: nothing is left running.
      taken.push_back(name(Step::Exit));
      exitTheApplication();
      model.exited = true;
      failed = check(model, *mail, *finisher, opener);
    }
    AlertView::dismissAllWithoutReport();
    window->setRootViewController(nullptr);
    driver.finishAnimations();
    return failed;
  }

  // What the application's exit does with the openers.
  static void exitTheApplication() { UrlHandOver::endOpeners(); }

  // The first thing that does not hold, or nothing.
  std::string check(const Model& model, MailComposeViewController& mail, const Finisher& finisher,
                    const testing::RecordingBrowserOpener& opener) {
    // What runs of the openers: theirs and their programs' processes.
    const int running = model.waiting && !model.exited ? 2 : 0;
    if (!opener.waitUntilAlive(running)) return "openers' processes running: " + std::to_string(opener.alive()) +
                                                   ", expected " + std::to_string(running);
    if (model.exited) return {};
    if (mail.isSending() != model.waiting) return std::string("the composer ") + (mail.isSending() ? "waits" : "does not wait");
    if (AlertView::visibleAlerts().empty() == model.asking) return "the send-again question is not as expected";
    if (model.sent != (finisher.results == std::vector<MailComposeResult>{MailComposeResult::Sent}) &&
        !model.cancelled)
      return "reported " + std::to_string(finisher.results.size()) + " results, sent: " + std::to_string(model.sent);
    if (model.cancelled && finisher.results != std::vector<MailComposeResult>{MailComposeResult::Cancelled})
      return "取消 did not close the composer";
    if (ComposeService::shared().outbox.size() != (model.sent ? 1u : 0u))
      return "the mail went " + std::to_string(ComposeService::shared().outbox.size()) + " times";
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

  static std::string listed(const std::vector<std::string>& steps) {
    std::ostringstream said;
    for (size_t i = 0; i < steps.size(); ++i) said << "\n  " << i + 1 << ". " << steps[i];
    return said.str();
  }

  fs::path dir;
  int walks = 0;
};

TEST_F(MailHandOverWalkTest, SeededWalksKeepTheMailAndLeaveNoOpenerRunning) {
  for (unsigned seed = 1; seed <= kSeeds; ++seed) {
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

// Walks that went wrong before the hand-over owned its openers: an opener
// left running at exit, 取消 that did not end the wait, a no-answer left
// running beside the next opener, the mail sent again unasked, and 取消 as
// the mail program took the mail said as a stop.
TEST_F(MailHandOverWalkTest, FixedRowsOfWalksThatWentWrong) {
  using S = Step;
  const std::vector<std::vector<Step>> rows = {
      {S::Send, S::Exit},
      {S::Send, S::Fails, S::ToTheLimit, S::ShortJump, S::ShortJump, S::Send, S::Cancel},
      {S::Send, S::PastTheLimit, S::Send, S::Confirm, S::ToTheLimit, S::Taken},
      {S::Send, S::ToTheLimit, S::Cancel, S::PastTheLimit, S::Send, S::ShortJump, S::Fails, S::Send, S::Exit},
      {S::Send, S::PastTheLimit, S::Send, S::Decline, S::Cancel},
      // Told it stopped though the mail program had the mail.
      {S::ShortJump, S::Taken, S::Send, S::TakenAsCancelled},
  };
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

}  // namespace
}  // namespace kit::render
