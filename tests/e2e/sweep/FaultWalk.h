#pragma once
// FaultWalk: the controls a crawl found sending (or asking first), tapped
// again while the world misbehaves, as a seed draws it.
//
// The crawler's senders are every control whose tap sent a request (the
// screen kept, left, or another opened), one that asked a question, and a
// screen's back that asked one. A seed's first step takes the s-th back, its second the s-th
// control that asks (each counted round), so that the table's seeds walk
// each of them in turn, the s-th seed meeting the s-th fault (counted round)
// with its question answered the way that goes on (seeds 0-4, 10-14, ...) or
// stops: a drawn answer would leave to chance whether a fault meets the
// request at all; its other steps are drawn from the controls that send. Each step opens its screen anew by its way and draws from the seed
// how the world answers the request the tap (or the answer to its question)
// sends: the world's own refusal (the stand-in answers one of the codes its
// handler gives, by a drawn index), a late answer before the client's
// time-out (held while the screen's own time runs on the virtual clock, then
// let go) or after it (let go once the client gave up), no answer (not done)
// or the answer lost (done). The tap is drawn a click or a double click (80
// ms apart on the clock) whose answer lands after both clicks (the world
// holds it until then), between them, or well before the second (every
// answer handled, the screen's time run on to the end of the double-click
// interval). Every question is answered with a drawn button. The judges are
// the world's own records and the screen:
// - the request the fault met is sent once for the intent (the same request,
//   all its fields, at most once);
// - the world's state changed once per intent: no part of it (its follows,
//   carts, orders, codes sent) changed twice for the tap (the world's record
//   of what each request changed);
// - where the world did not do it and has words for its success, none of
//   them is told;
// - money moves once: no order of the world is paid by two of the wallet
//   gateway's orders (the gateway's own record);
// - afterwards the screen on top is left by its shown back (the desktop's
//   Escape), its questions answered the way that leaves, with the world
//   behaving: no screen keeps the user.
// Whether a late answer came before or after the time-out is decided by the
// world holding the request until the client's completion ran (or not), never
// by how fast the machine is. Main thread only; holds the crawler and the
// window through plain pointers (the test owns both and outlives the walk).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "tests/e2e/sweep/ScreenCrawler.h"

namespace e2e::sweep {

enum class Fault { Refusal, LateBeforeTimeOut, LateAfterTimeOut, NoAnswer, AnswerLost };
inline constexpr Fault kFaults[] = {Fault::Refusal, Fault::LateBeforeTimeOut, Fault::LateAfterTimeOut,
                                    Fault::NoAnswer, Fault::AnswerLost};
const char* faultName(Fault fault);

struct FaultWalkHooks {
  // Puts the world's misbehaviour rules in force (a control document's
  // "rules"; an empty array for none); false when the world did not take them.
  std::function<bool(const kit::Value& rules)> rules;
  // Lets go what the world holds; returns once it acted on it.
  std::function<bool()> release;
  // The world's journal so far: "path action" a request, oldest first.
  std::function<std::vector<std::string>()> journal;
  // The same with each request whole ("path action fields"), in step with
  // the journal: a request sent twice is the same request twice (a screen
  // that loads two lists with one action sends two requests).
  std::function<std::vector<std::string>()> record;
  // Moves the virtual clock and runs what became due (0: only what is due).
  std::function<void(std::chrono::milliseconds)> advance;
  // Whether the screen on top is one a user does not leave by a back (a
  // tab's root).
  std::function<bool()> atRoot;
  // The wallet gateway's own record (its control's state: its orders).
  std::function<kit::Value()> wallet;
  // The API world's record of what each request changed, oldest first.
  std::function<std::vector<WorldChange>()> worldChanges;
  // The world's own list (the stand-in's "refusals"): by "path action", its
  // refusals and the messages of its success.
  kit::Value refusals;
  // The application's time-out for a request (real time).
  std::chrono::milliseconds clientTimeOut{0};
};

class FaultWalk {
 public:
  FaultWalk(ScreenCrawler* crawler, kit::ui::Window* window, FaultWalkHooks hooks);

  // Walks `steps` steps drawn from the seed; "" when every judgement held,
  // else the seed's steps and what failed.
  std::string walk(uint64_t seed, int steps);

 private:
  // A step's fault and first answer fixed by the seed, not drawn.
  struct Plan {
    Fault fault;
    bool goOn;  // the first question answered the way that goes on (else stops)
  };
  void step(const ScreenCrawler::Sender& sender, const Plan* plan = nullptr);
  // Answers the questions up now with drawn buttons (leaving: the button
  // that is not the cancel); notes what was shown.
  void answerQuestions(bool leaving);
  // Lets the screen run (replies handled, its time moved on), answering
  // what it asks, and notes what it shows.
  void settle(std::chrono::milliseconds span, bool leaving);
  void look();
  // Leaves the screen on top by its back: false when it keeps the user.
  // panel: the step's control lay on a panel, which may still cover the back.
  bool leave(const std::string& after, bool panel);
  // Faults any order of the world the wallet gateway holds as paid twice.
  void moneyMovedOnce(const std::string& after);
  void say(const std::string& line) { story_.push_back(line); }
  void fault(const std::string& what) { faults_.push_back(what); }

  ScreenCrawler* crawler_;   // the test's; outlives the walk
  kit::ui::Window* window_;  // the test's application's; outlives the walk
  FaultWalkHooks hooks_;
  std::mt19937_64 rng_;
  std::mt19937_64 clicks_;  // a click or a double click and its landing, drawn apart from the rest
  std::vector<std::string> story_, faults_;
  std::set<std::string> shown_;  // texts shown since the step's tap
  std::optional<bool> planned_;  // the planned answer to the next question, once
};

}  // namespace e2e::sweep
