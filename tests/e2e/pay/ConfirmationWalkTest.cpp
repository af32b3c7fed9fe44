// A seeded walk of the order confirmation's paying and leaving roads, in the
// launched application against the demo world and the wallet gateway's
// stand-in. Each seed draws what the user does (立即支付 or the back, clicked
// once or double-clicked through the desktop's input router, 80 ms apart,
// the world's answer to the first click landing between the two clicks or
// after both; the question answered either way) and how the
// world answers each request those send (commit_cart, create_order,
// cart_cancel and the questions asked after it, order_list and show_cart):
// as asked, late before and after the client's time-out, refused with each
// code the stand-in gives, 500, not JSON, no answer, or done with its answer
// lost. The world's own record is the judge:
// - one commit_cart per tap of 立即支付 and one cart_cancel per "去意已决",
//   however fast the control was tapped;
// - "确定放弃该订单吗？" is never asked while the world holds the cart as an
//   order (it could not say yes); the notice that the order waits in 我的订单
//   is given only when it does;
// - "删除成功" is said only of a cart the world no longer holds;
// - after "去意已决" or the notice, the screen is left, whatever the world
//   answered; with the world behaving again, the back leads off the screen.
// A failing seed prints its steps; it then joins the fixed seeds.
// VT_CONFIRMATION_WALK_SEEDS runs that many more seeds by hand;
// VT_CONFIRMATION_WALK_STORIES=1 prints the steps of every seed.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "kit/render/InputRouter.h"
#include "tests/e2e/WalkReport.h"
#include "tests/e2e/pay/PayWalkStage.h"

namespace e2e {
namespace {

const std::string kSchedule = "/api_v6/schedule_api.php", kOrder = "/api_v6/order_api.php",
                  kPay = "/api_v6/pay_api.php";
const std::string kQuestion = "确定放弃该订单吗？";
constexpr double kTimeoutSeconds = 1;
constexpr int kSteps = 6;

// How the world answers one request.
struct Answer {
  const char* name;
  const char* mode;  // "" as asked
  int delayMs = 0;
  const char* body = "";
  int status = 200;
};
const Answer kAnswers[] = {
    {"as asked", ""},
    {"late before the time-out", "delay", 400},
    {"late after the time-out", "delay", 1600},
    {"refused 0", "status", 0, R"({"code":"0","msg":"删除失败"})"},
    {"refused 40001", "status", 0, R"({"code":"40001","msg":"系统繁忙"})"},
    {"500", "status", 0, "oops", 500},
    {"not JSON", "nonjson"},
    {"no answer", "drop"},
    {"done, answer lost", "lose"},
};
constexpr size_t kAnswerCount = sizeof kAnswers / sizeof kAnswers[0];
// create_order never starts the wallet in this walk (the cashier is walked elsewhere).
constexpr size_t kFirstWalletlessAnswer = 2;

// Where the world's answer to a double click's first click lands.
enum class Landing { BetweenTheClicks, AfterBothClicks };

class ConfirmationWalkTest : public PayWalkStage {
 protected:
  // One request's drawn answer as a stand-in rule (held until both clicks of
  // a double click are in, when so drawn).
  kit::Value rule(const std::string& path, const std::string& action, const Answer& a, bool held = false) {
    auto r = kit::Value::object({{"path", path}, {"action", action}, {"times", 1}});
    if (held) r.set("hold", true);
    r.set("mode", a.mode);
    if (a.delayMs) r.set("delay_ms", a.delayMs);
    if (std::string(a.mode) == "status") {
      r.set("status", a.status);
      r.set("body", a.body);
    }
    return r;
  }
  const Answer& draw(size_t from = 0) {
    return kAnswers[from + std::uniform_int_distribution<size_t>(0, kAnswerCount - 1 - from)(rng_)];
  }
  bool coin() { return std::uniform_int_distribution<int>(0, 1)(rng_) == 1; }
  // Where a double click's answer lands, drawn apart from the rest so that a
  // seed's other draws stay what they were before double clicks were drawn.
  Landing landing() {
    return std::uniform_int_distribution<int>(0, 1)(landings_) == 1 ? Landing::AfterBothClicks
                                                                     : Landing::BetweenTheClicks;
  }
  static const char* nameOf(Landing l) {
    return l == Landing::BetweenTheClicks ? "the answer between the clicks" : "the answer after both clicks";
  }
  void say(const std::string& line) { story_.push_back(line); }
  void fault(const std::string& what) { faults_.push_back(what); }

  // The world's own record, asked directly (no rules in force).
  bool worldHoldsAnOrder() {
    const auto list = worldAnswer("order_api.php", {{"action", "order_list"}, {"uid", kDemoWorldUser},
                                                    {"limit", "0,100"}, {"status", "0"}});
    for (const auto& order : list["data"].isArray() ? list["data"].items() : kit::Value::Array{})
      for (const auto& entry : order["order2"].isArray() ? order["order2"].items() : kit::Value::Array{})
        if (entry["id"].textOr("") == cartId_) return true;
    return false;
  }
  bool worldHoldsTheCart() {
    return worldAnswer("schedule_api.php",
                       {{"action", "show_cart"}, {"uid", kDemoWorldUser}, {"order2_id", cartId_}})["code"]
               .textOr("") == "1";
  }
  void rules(kit::Value list) { ASSERT_TRUE(api->control(kit::Value::object({{"rules", std::move(list)}}))); }
  // Lets every answer come, late ones too (past the client's time-out).
  void allAnswered() {
    for (int i = 0; i < 3; ++i) {
      kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(700));
      answered();
    }
    driver.finishAnimations();
  }
  bool onTheScreen() { return topOf<app::VTOrderConfirmationViewController>(0) == confirmation; }
  // A click of the desktop's mouse on the control, or a double click (80 ms
  // apart on the clock): with the answer drawn between the clicks, every
  // request the first sent is answered first; after both, the world holds it
  // (its rule) until both clicks are in.
  void clickOnceOr(kit::ui::View& control, bool twice, Landing landing) {
    delegate->window->layoutIfNeeded();
    const kit::ui::Point at = control.convertPointTo(control.bounds().center(), nullptr);
    router_->pointerDown(at);
    router_->pointerUp(at);
    driver.runPending();
    if (!twice) return;
    if (landing == Landing::BetweenTheClicks) {
      for (int i = 0; i < 3; ++i) {
        kit::RunLoop::main().runUntil([] { return kit::net::HttpSession::outstanding() == 0; }, kWait);
        driver.runPending();
      }
    }
    clock.advance(80ms);
    driver.runPending();
    router_->pointerDown(at);
    router_->pointerUp(at);
    driver.runPending();
    // What the world held is let go (a hold met by nothing holds nothing later).
    if (landing == Landing::AfterBothClicks) api->control(kit::Value::object({{"release", true}}));
  }
  std::string told() {
    for (const std::string& text : {std::string("删除成功"), std::string("删除失败"),
                                    app::VTOrderConfirmationViewController::kUnconfirmedText,
                                    app::VTOrderConfirmationViewController::kCommitUnconfirmedText})
      if (driver.findContainingText(text)) return text;
    return "";
  }

  void payStep() {
    const bool twice = coin();
    const Answer& commit = draw();
    const Answer& create = draw(kFirstWalletlessAnswer);
    const Landing lands = landing();
    say(std::string("立即支付") + (twice ? std::string(" double-clicked, ") + nameOf(lands) : "") + ": commit_cart " +
        commit.name + ", create_order " + create.name);
    rules(kit::Value::array({rule(kOrder, "commit_cart", commit, twice && lands == Landing::AfterBothClicks),
                             rule(kPay, "create_order", create)}));
    const size_t commits = api->requests(kOrder, "commit_cart").size();
    clickOnceOr(*confirmation->toPayButton, twice, lands);
    allAnswered();
    if (api->requests(kOrder, "commit_cart").size() > commits + 1) fault("立即支付 committed the cart twice for one tap");
    if (!kit::ui::AlertView::visibleAlerts().empty()) fault("立即支付 asked \"" + driver.alertMessage() + "\"");
    clock.advance(2s);
    driver.finishAnimations();
  }

  // Answers the question or the notice; true when the walk on this screen ends.
  bool answerWhatIsAsked(bool leave) {
    const std::string message = driver.alertMessage();
    if (message == kQuestion) {
      rules(kit::Value::array());
      if (worldHoldsAnOrder()) fault("asked \"" + kQuestion + "\" of a cart the world holds as an order");
      if (!leave) {
        say("  asked: 我再想想");
        const size_t cancels = api->requests(kSchedule, "cart_cancel").size();
        driver.tapAlertButton("我再想想");
        allAnswered();
        if (api->requests(kSchedule, "cart_cancel").size() != cancels) fault("我再想想 cancelled the cart");
        if (!onTheScreen()) fault("我再想想 left the screen");
        return false;
      }
      const Answer &cancel = draw(), &list = draw(), &cart = draw();
      say(std::string("  asked: 去意已决; cart_cancel ") + cancel.name + ", order_list " + list.name + ", show_cart " +
          cart.name);
      rules(kit::Value::array({rule(kSchedule, "cart_cancel", cancel), rule(kOrder, "order_list", list),
                               rule(kSchedule, "show_cart", cart)}));
      const size_t cancels = api->requests(kSchedule, "cart_cancel").size();
      driver.tapAlertButton("去意已决");
      allAnswered();
      const std::string said = told();
      say("  told \"" + said + "\"");
      if (api->requests(kSchedule, "cart_cancel").size() != cancels + 1) fault("去意已决 sent other than one cart_cancel");
      clock.advance(1100ms);
      driver.finishAnimations();
      if (onTheScreen()) fault("kept on the screen after 去意已决");
      rules(kit::Value::array());
      kit::RunLoop::main().runUntil([] { return false; }, std::chrono::milliseconds(1700));  // late work done
      if (said == "删除成功" && worldHoldsTheCart()) fault("said 删除成功 of a cart the world still holds");
      if (said == "删除失败" && !worldHoldsTheCart()) fault("said 删除失败 of a cart the world no longer holds");
      if (said.empty()) fault("not told what became of the cart");
      return !onTheScreen();
    }
    if (message == app::VTOrderConfirmationViewController::kCommittedText) {
      say("  told the order waits in 我的订单");
      rules(kit::Value::array());
      if (!worldHoldsAnOrder()) fault("said the order waits in 我的订单 of a cart the world holds as no order");
      driver.tapAlertButton("确定");
      driver.finishAnimations();
      if (onTheScreen()) fault("kept on the screen after the notice");
      return !onTheScreen();
    }
    // Told without a question (what the world said of a commit in doubt).
    const std::string said = told();
    if (said.empty()) return !onTheScreen();
    say("  told \"" + said + "\" without a question");
    clock.advance(1100ms);
    driver.finishAnimations();
    if (onTheScreen()) fault("kept on the screen after \"" + said + "\"");
    rules(kit::Value::array());
    if (said == "删除成功" && worldHoldsTheCart()) fault("said 删除成功 of a cart the world still holds");
    return !onTheScreen();
  }

  bool backStep(bool leave, bool worldBehaves) {
    const bool twice = coin();
    const Landing lands = landing();
    const std::string how = twice ? std::string(" double-clicked, ") + nameOf(lands) : std::string();
    const bool held = twice && lands == Landing::AfterBothClicks;
    if (worldBehaves) {
      say("back" + how + ", the world behaving");
      rules(held ? kit::Value::array({rule(kOrder, "order_list", kAnswers[0], true)}) : kit::Value::array());
    } else {
      const Answer &list = draw(), &cart = draw();
      say("back" + how + ": order_list " + list.name + ", show_cart " + cart.name);
      rules(kit::Value::array({rule(kOrder, "order_list", list, held), rule(kSchedule, "show_cart", cart)}));
    }
    clickOnceOr(*confirmation->backButton, twice, lands);
    allAnswered();
    if (kit::ui::AlertView::visibleAlerts().size() > 1) fault("asked more than once for one back");
    return answerWhatIsAsked(leave || worldBehaves);
  }

  // Walks one seed; empty when every check held, else its steps and faults.
  std::string walk(uint64_t seed) {
    rng_.seed(seed);
    landings_.seed(seed ^ 0x9e3779b97f4a7c15ULL);
    router_ = std::make_unique<kit::render::InputRouter>(delegate->window.get());
    story_.clear();
    faults_.clear();
    cartId_ = confirmation->order2Id;
    bool ended = false;
    for (int step = 0; step < kSteps && !ended && !HasFatalFailure(); ++step) {
      if (coin()) payStep();
      else ended = backStep(coin(), false);
    }
    // The world behaving again: the back leads off the screen.
    for (int tries = 0; tries < 2 && !ended && !HasFatalFailure(); ++tries) ended = backStep(true, true);
    if (!ended) fault("no way off the screen with the world behaving");
    return e2e::WalkReport("VT_CONFIRMATION_WALK_STORIES", "seed", seed, story_, faults_);
  }

  std::mt19937_64 rng_, landings_;
  std::unique_ptr<kit::render::InputRouter> router_;  // the desktop's clicks, on the launched window
  std::vector<std::string> story_, faults_;
  std::string cartId_;
};

// Seeds 1 to 8 and every seed that once failed: 1023, 1027 and 1035 met a
// refused second commit that cleared the doubt of an unanswered first one,
// and were asked to give up a cart the world held as an order.
const uint64_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 1023, 1027, 1035};

TEST_F(ConfirmationWalkTest, NoSeedKeepsTheUserOrSendsTwiceForOneIntent) {
  std::vector<uint64_t> seeds(std::begin(kSeeds), std::end(kSeeds));
  // One seed alone, walked by hand (a flake looked at again and again).
  if (const char* only = std::getenv("VT_CONFIRMATION_WALK_ONLY")) seeds = {std::strtoull(only, nullptr, 10)};
  if (const char* more = std::getenv("VT_CONFIRMATION_WALK_SEEDS"))
    for (uint64_t s = 1000, n = std::strtoull(more, nullptr, 10); n > 0; --n, ++s) seeds.push_back(s);
  std::string failures;
  bool first = true;
  for (const uint64_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    aNewWorldFor(first);
    first = false;
    ASSERT_NO_FATAL_FAILURE(
        launchWithWallet(kit::Value::object({{"api", kit::Value::object({{"timeout_s", kTimeoutSeconds}})}})));
    ASSERT_NO_FATAL_FAILURE(bookToTheConfirmation());
    failures += walk(seed);
  }
  EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace
}  // namespace e2e
