#include "tests/e2e/sweep/FaultWalk.h"
#include "tests/e2e/WalkReport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

#include "kit/net/HttpSession.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Animator.h"
#include "kit/ui/ProgressOverlay.h"

namespace e2e::sweep {

using namespace kit::ui;

namespace {

// The steps (virtual) in which a screen's time moves on while it is watched.
constexpr std::chrono::milliseconds kStep{100};
// How long (virtual) a held request stays out before it is let go, before
// the client's time-out; how long a screen runs after the answer, and after
// each press of its back.
constexpr std::chrono::milliseconds kHeld{2000}, kAfterAnswer{3000}, kAfterPress{2000};
// How long (real) a reply over loopback may take, beyond any time-out.
constexpr std::chrono::seconds kRealBound{20};
// Questions answered in a row, and presses of a back, at most.
constexpr int kMaxQuestions = 4, kPresses = 3;
// Refusals are drawn by an index the stand-in counts round its own list.
constexpr int kRefusalIndices = 1000;
// The faults the seeds take in turn on the backs and the controls that ask.
// The world is one for all seeds, in order: what the world then still holds
// (a cart not given up keeps its rooms, so that its screen is not reached
// again by its way) comes after what it does not.
constexpr Fault kPlannedFaults[] = {Fault::AnswerLost, Fault::LateAfterTimeOut, Fault::LateBeforeTimeOut,
                                    Fault::Refusal, Fault::NoAnswer};

std::string wayOf(const ScreenCrawler::Sender& s) {
  std::string out = s.root;
  for (const auto& step : s.way) out += " > " + step.target.label;
  return out;
}

bool inChain(Window* window, const std::weak_ptr<Responder>& screen) {
  auto held = screen.lock();
  if (!held) return false;
  for (auto* vc : screenChain(window))
    if (vc == held.get()) return true;
  return false;
}

}  // namespace

const char* faultName(Fault fault) {
  switch (fault) {
    case Fault::Refusal: return "refused";
    case Fault::LateBeforeTimeOut: return "late, before the time-out";
    case Fault::LateAfterTimeOut: return "late, after the time-out";
    case Fault::NoAnswer: return "no answer (not done)";
    case Fault::AnswerLost: return "no answer (done, its answer lost)";
  }
  return "(unknown fault)";
}

FaultWalk::FaultWalk(ScreenCrawler* crawler, Window* window, FaultWalkHooks hooks)
    : crawler_(crawler), window_(window), hooks_(std::move(hooks)) {}

void FaultWalk::look() {
  std::vector<View*> views{window_};
  for (size_t i = 0; i < views.size(); ++i) {
    if (views[i]->hidden) continue;
    if (auto text = views[i]->displayedText(); !text.empty()) shown_.insert(text);
    for (const auto& v : views[i]->subviews()) views.push_back(v.get());
  }
  for (const auto& a : AlertView::visibleAlerts()) {
    shown_.insert(a->title);
    shown_.insert(a->message);
  }
}

void FaultWalk::answerQuestions(bool leaving) {
  for (int i = 0; i < kMaxQuestions; ++i) {
    auto alerts = AlertView::visibleAlerts();
    if (alerts.empty()) return;
    auto alert = alerts.back();
    look();
    const long buttons = alert->numberOfButtons();
    long pick = 0;
    const long goOn = buttons > 1 && alert->firstOtherButtonIndex() >= 0 ? alert->firstOtherButtonIndex() : 0;
    const long stop = alert->cancelButtonIndex() >= 0 ? alert->cancelButtonIndex() : 0;
    if (leaving)
      pick = goOn;
    else if (planned_ && buttons > 1)
      pick = *planned_ ? goOn : stop;
    else if (buttons > 1)
      pick = std::uniform_int_distribution<long>(0, buttons - 1)(rng_);
    planned_.reset();
    say("  asked \"" + alert->title + (alert->title.empty() ? "" : " ") + alert->message + "\": " +
        (buttons > 0 ? alert->buttonTitleAtIndex(pick) : std::string("(no button)")));
    alert->tapButtonAtIndex(pick);
    hooks_.advance(std::chrono::milliseconds(0));
  }
}

void FaultWalk::settle(std::chrono::milliseconds span, bool leaving) {
  for (auto t = std::chrono::milliseconds(0); t < span; t += kStep) {
    pollUntil(networkIdle, kRealBound);
    answerQuestions(leaving);
    hooks_.advance(kStep);
    look();
  }
  pollUntil(networkIdle, kRealBound);
  Animator::finishAll();
  hooks_.advance(std::chrono::milliseconds(0));
  answerQuestions(leaving);
}

bool FaultWalk::leave(const std::string& after, bool panel) {
  for (int press = 0; press < kPresses; ++press) {
    // An action sheet offers; it does not keep: put away as a user would.
    for (auto& sheet : ActionSheet::visibleSheets())
      sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    answerQuestions(true);
    hooks_.advance(std::chrono::milliseconds(0));
    if (hooks_.atRoot()) return true;
    auto chain = screenChain(window_);
    if (chain.empty()) return true;
    const std::string kind = chain.back()->className();
    const std::weak_ptr<Responder> top = chain.back()->weak_from_this();
    if (!crawler_->backShown()) {
      // A panel the step's choice came from may still lie over the back: a
      // user puts it away first, by means the walk does not know.
      if (press == 0 && panel) {
        say("  a panel covers the back of " + kind + ": its way off is not judged");
        return true;
      }
      fault("no back shown on " + kind + " " + after);
      return false;
    }
    say("  Escape on " + kind);
    crawler_->escape();
    hooks_.advance(std::chrono::milliseconds(0));
    settle(kAfterPress, true);
    if (!inChain(window_, top)) return true;
  }
  fault("kept on " + crawler_->screenKind() + " " + after + " (" + std::to_string(kPresses) +
        " presses of its back, its questions answered the way that leaves)");
  return false;
}

void FaultWalk::moneyMovedOnce(const std::string& after) {
  if (!hooks_.wallet) return;
  const kit::Value state = hooks_.wallet();
  std::map<std::string, int> paid;
  if (state["orders"].isObject())
    for (const auto& [id, order] : state["orders"].members())
      if (order["state"].textOr("") == "paid") ++paid[order["merchantOrderNo"].textOr("(none)")];
  for (const auto& [merchant, times] : paid)
    if (times > 1) fault("the world's order " + merchant + " paid " + std::to_string(times) + " times " + after);
}

void FaultWalk::step(const ScreenCrawler::Sender& s, const Plan* plan) {
  const Fault random = kFaults[std::uniform_int_distribution<size_t>(0, std::size(kFaults) - 1)(rng_)];
  const Fault drawn = plan ? plan->fault : random;
  const int index = std::uniform_int_distribution<int>(0, kRefusalIndices - 1)(rng_);
  const bool late = drawn == Fault::LateBeforeTimeOut || drawn == Fault::LateAfterTimeOut;
  // A click, or a double click whose answer lands as drawn (a late answer
  // lands after both clicks: the world holds it).
  const size_t how = std::uniform_int_distribution<size_t>(0, std::size(kLandings))(clicks_);
  const std::optional<Landing> landing =
      how == 0 ? std::nullopt : std::optional<Landing>(late ? Landing::AfterBothClicks : kLandings[how - 1]);
  const std::string control = s.back ? std::string("its back") : "\"" + s.target.label + "\"";
  say("on " + s.screen + " (by " + wayOf(s) + "), " + control + (s.opener ? " (on the panel of \"" + s.opener->label + "\")" : "") +
      (landing ? std::string(" double-clicked, ") + landingName(*landing) : std::string()) + ": " + faultName(drawn) +
      (drawn == Fault::Refusal ? " #" + std::to_string(index) : ""));
  hooks_.rules(kit::Value::array());
  if (!crawler_->reach(s)) {
    say("  its screen was not reached again by its way");
    return;
  }
  if (s.opener) {
    if (!crawler_->tap(*s.opener)) {
      say("  the control that shows it is out of reach");
      return;
    }
    pollUntil(networkIdle, kRealBound);
    Animator::finishAll();
    hooks_.advance(std::chrono::milliseconds(0));
  }
  kit::Value rule = kit::Value::object({{"with_action", true}, {"times", 1}});
  switch (drawn) {
    case Fault::Refusal:
      rule.set("mode", "refusal");
      rule.set("index", index);
      break;
    case Fault::LateBeforeTimeOut:
    case Fault::LateAfterTimeOut: rule.set("hold", true); break;
    case Fault::NoAnswer: rule.set("mode", "drop"); break;
    case Fault::AnswerLost: rule.set("mode", "lose"); break;
  }
  // After both clicks: held by the world until the second is in.
  const bool heldForTheClicks = landing == Landing::AfterBothClicks && !late;
  if (heldForTheClicks) rule.set("hold", true);
  // What was shown before the tap is not what the tap told.
  shown_.clear();
  look();
  const std::set<std::string> before = shown_;
  shown_.clear();
  const size_t from = hooks_.journal().size();
  const size_t wholeFrom = hooks_.record ? hooks_.record().size() : 0;
  const size_t changesFrom = hooks_.worldChanges ? hooks_.worldChanges().size() : 0;
  if (!hooks_.rules(kit::Value::array({rule}))) {
    fault("the world did not take its rule");
    return;
  }
  auto back = s.back ? crawler_->backShown() : nullptr;
  // Between the clicks (or well before the second): every answer so far
  // handled and the screen's own time run on.
  auto answersFirst = [&] {
    pollUntil(networkIdle, kRealBound);
    hooks_.advance(std::chrono::milliseconds(0));
  };
  std::function<void()> between;
  if (landing && *landing != Landing::AfterBothClicks) between = answersFirst;
  const auto gap = landing == Landing::WellBeforeTheSecond ? crawler_->doubleClickWindow() - kStep / 2 : kDoubleClickGap;
  bool reached = false;
  if (!landing) reached = s.back ? back && crawler_->tapView(*back) : crawler_->tap(s.target);
  else reached = s.back ? back && crawler_->doubleClickView(*back, between, gap) : crawler_->doubleClick(s.target, between, gap);
  if (!reached) {
    say("  out of reach");
    hooks_.rules(kit::Value::array());
    return;
  }
  // What the world held for the clicks is let go (a hold met by nothing
  // holds nothing later).
  if (heldForTheClicks && !hooks_.release()) fault("the world did not let its held request go");
  hooks_.advance(std::chrono::milliseconds(0));
  look();
  if (plan) planned_ = plan->goOn;
  answerQuestions(false);
  planned_.reset();
  auto sentSince = [&] {
    auto all = hooks_.journal();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  };
  // The request the fault met: the first one with an action since the tap,
  // once it reached the world (or nothing is on its way).
  pollUntil([&] { return hooks_.journal().size() > from || kit::net::HttpSession::outstanding() == 0; }, kRealBound);
  auto firstSent = [&] {
    const auto sent = sentSince();
    return sent.empty() ? std::string() : sent.front();
  };
  std::string met = firstSent();
  // A hold met by nothing now is taken away: a later request must not wait on it.
  if (late && met.empty()) hooks_.rules(kit::Value::array());
  if (!met.empty() && late) {
    if (drawn == Fault::LateBeforeTimeOut) {
      // The screen's own time runs while the world holds the answer.
      for (auto t = std::chrono::milliseconds(0); t < kHeld; t += kStep) {
        hooks_.advance(kStep);
        look();
      }
    } else {
      // Let go only once the client gave up on it.
      pollUntil([] { return kit::net::HttpSession::outstanding() == 0; }, hooks_.clientTimeOut + kRealBound);
      hooks_.advance(std::chrono::milliseconds(0));
      look();
    }
    if (!hooks_.release()) fault("the world did not let its held request go");
  }
  settle(kAfterAnswer, false);
  hooks_.rules(kit::Value::array());
  if (met.empty()) met = firstSent();
  for (const auto& text : before) shown_.erase(text);
  const std::string after = "after " + control + " met " + (met.empty() ? "nothing sent" : met + " " + faultName(drawn));
  if (met.empty()) {
    say("  it sent nothing");
  } else {
    const auto sent = sentSince();
    // The same request (all its fields) more than once for the intent.
    long times = std::count(sent.begin(), sent.end(), met) > 0 ? 1 : 0;
    if (hooks_.record) {
      const auto whole = hooks_.record();
      std::map<std::string, long> seen;
      for (size_t i = std::min(wholeFrom, whole.size()); i < whole.size(); ++i)
        if (whole[i].rfind(met + " ", 0) == 0) times = std::max(times, ++seen[whole[i]]);
    } else {
      times = std::count(sent.begin(), sent.end(), met);
    }
    say("  it sent " + met + (times > 1 ? " " + std::to_string(times) + " times" : ""));
    if (times > 1) fault(met + " sent " + std::to_string(times) + " times for one intent of " + control + " on " + s.screen);
    // Where the world did not do it, none of the world's words for its success is told.
    const kit::Value& own = std::as_const(hooks_.refusals)[met];
    const bool refusedByItsOwn = drawn == Fault::Refusal && own["refusals"].isArray() && own["refusals"].size() > 0;
    if (refusedByItsOwn || drawn == Fault::NoAnswer)
      for (const auto& msg : own["success"].isArray() ? own["success"].items() : kit::Value::Array{})
        if (shown_.count(msg.textOr(""))) fault("told \"" + msg.textOr("") + "\" " + after + ", which the world did not do");
  }
  // The world's own record: its state changed once per intent.
  if (hooks_.worldChanges)
    for (const auto& part : changedTwice(hooks_.worldChanges(), changesFrom))
      fault("the world's " + part + " changed twice for one intent of " + control + " on " + s.screen + " " + after);
  leave(after, s.opener.has_value());
  moneyMovedOnce(after);
}

std::string FaultWalk::walk(uint64_t seed, int steps) {
  rng_.seed(seed);
  clicks_.seed(seed ^ 0x9e3779b97f4a7c15ULL);
  story_.clear();
  faults_.clear();
  // Three strata: the backs (they ask first), the other controls that ask,
  // and those that only send. A seed takes the next of the first two in
  // turn (the s-th, counted round), so that the table's seeds walk each of
  // them, and draws the rest of its steps from the third.
  std::vector<const ScreenCrawler::Sender*> strata[3];
  for (const auto& s : crawler_->senders()) strata[s.back ? 0 : !s.asked.empty() ? 1 : 2].push_back(&s);
  if (crawler_->senders().empty()) fault("the crawl found no control that sends or asks");
  if (std::getenv("VT_SWEEP_FAULT_STORIES") && seed == 0)
    for (const auto* stratum : {&strata[0], &strata[1], &strata[2]})
      for (const auto* s : *stratum)
        std::fprintf(stderr, "fault walk: sender on %s: %s%s\n", s->screen.c_str(),
                     s->back ? "its back" : ("\"" + s->target.label + "\"").c_str(),
                     s->asked.empty() ? "" : (" asks " + s->asked).c_str());
  for (int i = 0; i < steps; ++i) {
    if (i < 2 && !strata[i].empty()) {
      // The seeds take the faults in turn, their first question answered the
      // way that goes on, then (the next five) the way that stops.
      const Plan plan{kPlannedFaults[seed % std::size(kPlannedFaults)], (seed / std::size(kPlannedFaults)) % 2 == 0};
      step(*strata[i][seed % strata[i].size()], &plan);
      continue;
    }
    for (const int k : {2, 1, 0})
      if (!strata[k].empty()) {
        step(*strata[k][std::uniform_int_distribution<size_t>(0, strata[k].size() - 1)(rng_)]);
        break;
      }
  }
  hooks_.rules(kit::Value::array());
  return WalkReport("VT_SWEEP_FAULT_STORIES", "fault walk seed", seed, story_, faults_);
}

}  // namespace e2e::sweep
