// The sign-in machine as a table: each row brings a fresh machine to a state
// by a few events, then gives it one more and compares the state it reaches
// and every step it answers. The rows of the faults found before are here,
// each with the step list that would have gone wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "messaging/transport/KWSignInMachine.h"

namespace messaging::transport {
namespace {

using Action = KWSignInAction;
using Credential = KWHandshakeCredential;
using State = KWSignInState;

// The three Alice values share form and name and differ only in the password, so a row that mixes
// them shows whether the machine compares whole credentials or just the user. kBobToken has
// another form and carries a refresh value. They must stand above kSignedIn and
// kSignedInBackground, because globals in one source file are initialised in the order written and
// those lists copy them.
const KWCredentials kAlice{KWCredentials::Form::User, "alice", "pa55", std::nullopt};
const KWCredentials kAliceWrong{KWCredentials::Form::User, "alice", "wrong", std::nullopt};
const KWCredentials kAliceReset{KWCredentials::Form::User, "alice", "reset", std::nullopt};
const KWCredentials kBob{KWCredentials::Form::User, "bob", "b0b", std::nullopt};
const KWCredentials kBobToken{KWCredentials::Form::Token, "token-of-bob", "", std::string("refresh")};

// Each error has its own description, so a step that carries one can be traced to the event that
// brought it in. kRefused and kUnauthorised arrive through refused(), kPeerClosed through
// closed(), and kRegisterFailed through failTurn().
const KChatError kRefused{kKChatErrorDomain, KChatErrorHandshakeRefused, "", "refused"};
const KChatError kUnauthorised{kKChatErrorDomain, KChatErrorAuth, "KChatAuthError", "401 auth error"};
const KChatError kPeerClosed{kSocketErrorDomain, 0, "", "closed by peer"};
const KChatError kRegisterFailed{kKChatErrorDomain, KChatErrorRegister, "RegisterError", "invalid_client"};

// ---- Events

struct Event {
  // Used only in failure messages, never in a comparison. It repeats the arguments that tell
  // similar events apart, such as the turn number or the background flag.
  std::string name;
  // Takes the machine by reference, so the same Event can be applied to a fresh machine in one row
  // after another; an event keeps no state of its own between uses.
  std::function<KWSignInSteps(KWSignInMachine&)> apply;
};

// The lambda captures by value because the Event is stored in lists that outlive this call, so a
// reference to who could dangle. The default of 20 seconds is the number that rows expect back as
// timer(20), and that a later reconnection is expected to reuse for its own handshake.
Event signIn(const KWCredentials& who, bool background, double timeout = 20) {
  return {"signIn(" + who.name + (background ? ", background)" : ")"),
          [=](KWSignInMachine& m) { return m.signIn({who, background, timeout}); }};
}
Event connected() { return {"connected", [](KWSignInMachine& m) { return m.connected(); }}; }
Event accepted() { return {"accepted", [](KWSignInMachine& m) { return m.accepted(); }}; }
// Serves two situations, told apart by the state the machine is in: a refusal of the handshake,
// and an error code on a packet of a session already signed in. The error is captured by value, so
// a temporary may be passed.
Event refused(const KChatError& e) { return {"refused", [=](KWSignInMachine& m) { return m.refused(e); }}; }
// Always passes kPeerClosed, so a row whose last event is closed() and which expects a loss
// expects lost(kPeerClosed, ...).
Event closed() { return {"closed", [](KWSignInMachine& m) { return m.closed(kPeerClosed); }}; }
Event walkOver() { return {"walkOver", [](KWSignInMachine& m) { return m.walkOver(); }}; }
// The expiry of the timer armed by an ArmTimer step. The logout's own time-out is a separate
// event, leaveTimedOut(), and the rows expect different results from the two.
Event timedOut() { return {"timedOut", [](KWSignInMachine& m) { return m.timedOut(); }}; }
Event handshakeAgain() { return {"handshakeAgain", [](KWSignInMachine& m) { return m.handshakeAgain(); }}; }
// The flag separates a logout (true) from a close (false). The 10 seconds given here are what
// sendLeave() expects in the answered step, so the two numbers must change together.
Event leave(bool logout = true) {
  return {logout ? "logout" : "close", [=](KWSignInMachine& m) { return m.leave(logout, 10); }};
}
// The answer to a leave carries its own kind, because a late answer may belong to an earlier
// leave. One row times out a close, waits on a logout, then applies left(false) and expects no
// steps, since that answer is not the logout's.
Event left(bool logout = true) {
  return {logout ? "logout answered" : "close answered", [=](KWSignInMachine& m) { return m.left(logout); }};
}
Event leaveTimedOut() { return {"leaveTimedOut", [](KWSignInMachine& m) { return m.leaveTimedOut(); }}; }
// A tick of the retry schedule, which the rows expect to do nothing after a logout or while a
// sign-in walks. reconnect() is the explicit request, and is expected to connect even after a
// logout has been answered and its socket closed.
Event reconnectionDue() { return {"reconnectionDue", [](KWSignInMachine& m) { return m.reconnectionDue(); }}; }
Event reconnect() { return {"reconnect", [](KWSignInMachine& m) { return m.reconnect(); }}; }
Event networkLost() { return {"networkLost", [](KWSignInMachine& m) { return m.networkLost(); }}; }
Event networkReturned() { return {"networkReturned", [](KWSignInMachine& m) { return m.networkReturned(); }}; }
// The error is built inside the lambda, so the row that expects it in a lost() step spells out the
// same domain, code and text again. Change both together.
Event outOfStep() {
  return {"outOfStep", [](KWSignInMachine& m) { return m.outOfStep({kSocketErrorDomain, 0, "", "out of step"}); }};
}
Event stop() { return {"stop", [](KWSignInMachine& m) { return m.stop(); }}; }
// The turn number is chosen by the test. It is the key that a later fill() or failTurn() must
// repeat to reach the place reserved here.
Event takeTurn(uint64_t turn) {
  return {"takeTurn(" + std::to_string(turn) + ")", [=](KWSignInMachine& m) { return m.takeTurn(turn); }};
}
// Gives a reserved turn its sign-in, fixed as a foreground request of 20 seconds. Once the turn
// comes up, it is therefore expected to produce retry(false) and timer(20), just like a plain
// signIn().
Event fill(uint64_t turn, const KWCredentials& who) {
  return {"fill(" + std::to_string(turn) + ", " + who.name + ")",
          [=](KWSignInMachine& m) { return m.fill(turn, {who, false, 20}); }};
}
Event failTurn(uint64_t turn, const KChatError& e) {
  return {"fail(" + std::to_string(turn) + ")", [=](KWSignInMachine& m) { return m.fail(turn, e); }};
}
// The machine's call is made for its effect alone, so the lambda returns an empty list to fit the
// signature of apply. For that reason it appears only among a row's given events and not as the
// event under test.
Event resetPassword(const std::string& password) {
  return {"resetPassword(" + password + ")", [=](KWSignInMachine& m) {
            m.resetPassword(password);
            return KWSignInSteps{};
          }};
}

// ---- Steps

KWSignInStep step(Action action) { return KWSignInStep::make(action); }
KWSignInStep cancelReconnect() { return step(Action::CancelReconnect); }
// The rows expect true when a background sign-in starts or is answered at once, and false for a
// foreground one. A refusal also expects false, even for a background request, so the same refused
// credentials are not sent again by the schedule.
KWSignInStep retry(bool flag) { return KWSignInStep::make(Action::SetRetry, flag); }
// For a sign-in the timer is armed before the walk, so it covers the search for a host as well as
// the handshake. For a reconnection it is armed only once the socket is up, next to the handshake
// step.
KWSignInStep timer(double seconds) { return KWSignInStep::make(Action::ArmTimer, false, seconds); }
KWSignInStep stopTimer() { return step(Action::StopTimer); }
KWSignInStep walk() { return step(Action::Walk); }
KWSignInStep nextHost() { return step(Action::NextHost); }
KWSignInStep connectPrimary() { return step(Action::ConnectPrimary); }
// The credential names which source goes out. Request belongs to the sign-in under way, Gateway is
// expected on a reconnection after a drop, and Kept is expected for a 901 on a live session or
// where the gateway's credential is absent, as after a logout. The zero seconds only fill the
// place before it.
KWSignInStep handshake(Credential c) { return KWSignInStep::make(Action::Handshake, false, 0, c); }
KWSignInStep dropSocket() { return step(Action::DropSocket); }
KWSignInStep idle() { return step(Action::Idle); }
// The flag says whether a retry is to follow. Rows expect true for losses that came from outside,
// such as a closed peer, a time-out or a refused reconnection. They expect false where the machine
// drops the session itself, which then starts its own connection, and where the network is gone.
// Credential::Request is only a filler to reach the error argument.
KWSignInStep lost(const KChatError& e, bool thenRetry) {
  return KWSignInStep::make(Action::Lost, thenRetry, 0, Credential::Request, e);
}
KWSignInStep signedIn() { return step(Action::SignedIn); }
// Without an error this is the successful outcome, and with one the failure. Since both share the
// action Answer, looking for that action alone finds either outcome.
KWSignInStep answer(const std::optional<KChatError>& e = std::nullopt) {
  return KWSignInStep::make(Action::Answer, false, 0, Credential::Request, e);
}
// The turn is set after make() because the arguments passed to it have no place for one. The
// number ties the failure to the reserved place instead of to the request under way.
KWSignInStep answerTurn(uint64_t turn, const KChatError& e) {
  KWSignInStep s = KWSignInStep::make(Action::AnswerTurn, false, 0, Credential::Request, e);
  s.turn = turn;
  return s;
}
// Tells of an error code on a live session's packet without ending the session. The rows that
// expect it stay in SignedIn or Leaving.
KWSignInStep report(const KChatError& e) { return KWSignInStep::make(Action::Report, false, 0, Credential::Request, e); }
// Named apart from left(), which is already the event; two functions of that name callable without
// arguments would be ambiguous.
KWSignInStep leftStep() { return step(Action::Left); }
// The 10 is the time-out that leave() hands to the machine, expected to come through unchanged.
KWSignInStep sendLeave(bool logout) { return KWSignInStep::make(Action::SendLeave, logout, 10); }
// Expected in place of a second sendLeave() when a leave is already on its way, so that two
// logouts in a row put only one on the socket.
KWSignInStep joinLeave(bool logout) { return KWSignInStep::make(Action::JoinLeave, logout); }
// Ends a leave that has no session to go out on, for example one queued behind a refused sign-in
// or one that stopped a reconnection. It carries an error, unlike leaveAnswered(), which settles a
// leave that did go out.
KWSignInStep endLeave(bool logout, const KChatError& e) {
  return KWSignInStep::make(Action::EndLeave, logout, 0, Credential::Request, e);
}
// Expected before sendLeave(true) but not before sendLeave(false), so a close keeps the credential
// for a later reconnection. It is also expected when a new sign-in replaces a live session, since
// the stored credential belongs to the old one.
KWSignInStep forgetGatewayCredential() { return step(Action::ForgetGatewayCredential); }
// Expected directly after report() when a code arrives while nothing but leaves are waiting. With
// a sign-in waiting behind the logout, the same code is expected as a loss instead, and the logout
// stays open until its own time-out.
KWSignInStep leaveAnswered(bool logout) { return KWSignInStep::make(Action::LeaveAnswered, logout); }

// These three are the reasons the machine is expected to give when it drops a session itself, in
// contrast to kPeerClosed, which the test passes in. Their texts must match the machine's own
// wording.
const KChatError kSignedInAnew{kSocketErrorDomain, 0, "", "signed in anew"};
const KChatError kReconnecting{kSocketErrorDomain, 0, "", "reconnecting"};
const KChatError kNetworkLost{kSocketErrorDomain, 0, "", "network lost"};

// Lays out a step list for a failure message, one step to a line, with the action as its enum
// number. timer(20) ends in "20.000000 s", because std::to_string writes six decimals. The
// credential is printed for handshakes only, since several other steps pass Request merely as a
// filler.
std::string text(const KWSignInSteps& steps) {
  std::string out;
  for (const auto& s : steps) {
    out += "  " + std::to_string(static_cast<int>(s.action));
    if (s.flag) out += " flag";
    if (s.seconds > 0) out += " " + std::to_string(s.seconds) + " s";
    if (s.action == Action::Handshake) out += " credential " + std::to_string(static_cast<int>(s.credential));
    if (s.error) out += " error " + std::to_string(s.error->code) + " " + s.error->description;
    out += "\n";
  }
  return out;
}

// ---- The table

// A foreground sign-in of Alice, signed in; and the same in the background.
const std::vector<Event> kSignedIn{signIn(kAlice, false), connected(), accepted()};
// The background variant is the base for the rows about drops and scheduled reconnections: after
// closed(), reconnectionDue() is expected to connect again. Both lists are constants that rows
// copy before extending.
const std::vector<Event> kSignedInBackground{signIn(kAlice, true), connected(), accepted()};

// One case: given is applied to a new machine, then event, and only the outcome of event is
// compared with state and steps. An empty steps list is a real expectation, namely that the
// machine answers nothing.
struct Row {
  const char* name;
  std::vector<Event> given;
  Event event;
  State state;
  KWSignInSteps steps;
};

// Builds the table when the test runs, so the calls to ConnectionHelper happen then and not during
// static initialisation. The helper then() takes its list by value and appends to that copy, which
// leaves kSignedIn and kSignedInBackground unchanged for the next row.
std::vector<Row> rows() {
  auto then = [](std::vector<Event> events, std::initializer_list<Event> more) {
    events.insert(events.end(), more);
    return events;
  };
  // One event may end a request and start the next, and steps lists both parts in order. Take the
  // row where turn 1 is filled with kBobToken while Alice's handshake is out. accepted() first
  // yields stopTimer, signedIn and answer for Alice. Bob's sign-in then adds dropSocket, the loss
  // as signed in anew, forgetGatewayCredential, cancelReconnect, retry(false), timer(20) and walk,
  // and the state ends as Walking.
  return {
      // A sign-in's road.
      {"a sign-in walks the hosts on a socket of its own, timed", {}, signIn(kAlice, false), State::Walking,
       {cancelReconnect(), retry(false), timer(20), walk()}},
      {"a background sign-in retries its losses", {}, signIn(kAlice, true, 10), State::Walking,
       {cancelReconnect(), retry(true), timer(10), walk()}},
      {"a host that closes moves the walk on", {signIn(kAlice, false)}, closed(), State::Walking, {nextHost()}},
      {"the socket up, the request's own credentials go out", {signIn(kAlice, false)}, connected(),
       State::Handshaking, {handshake(Credential::Request)}},
      {"accepted: signed in, and the request hears it", {signIn(kAlice, false), connected()}, accepted(),
       State::SignedIn, {stopTimer(), signedIn(), answer()}},
      {"901 sends the request's credentials again", {signIn(kAlice, false), connected()}, handshakeAgain(),
       State::Handshaking, {handshake(Credential::Request)}},

      // Each way a request ends, once.
      {"no host: a foreground request hears 31", {signIn(kAlice, false)}, walkOver(), State::Idle,
       {stopTimer(), retry(false), idle(), answer(ConnectionHelper::connectDisconnectedError())}},
      {"no host: a background request waits for its retries", {signIn(kAlice, true)}, walkOver(), State::Idle,
       {retry(true), cancelReconnect(), lost(ConnectionHelper::connectAuthError(), true)}},
      {"its socket lost: a foreground request hears 31", {signIn(kAlice, false), connected()}, closed(),
       State::Idle, {stopTimer(), lost(kPeerClosed, true), answer(ConnectionHelper::connectDisconnectedError())}},
      {"its socket lost: a background request waits for its retries", {signIn(kAlice, true), connected()},
       closed(), State::Idle, {lost(kPeerClosed, true)}},
      {"refused: the request hears it, its socket goes, nothing retries",
       {signIn(kAlice, true), connected()}, refused(kRefused), State::Idle,
       {stopTimer(), dropSocket(), retry(false), idle(), answer(kRefused)}},
      {"timed out: a foreground request hears 32", {signIn(kAlice, false), connected()}, timedOut(), State::Idle,
       {dropSocket(), idle(), answer(ConnectionHelper::timeoutError())}},
      {"timed out: a background request hears 32, then the connection is retried at once",
       {signIn(kAlice, true), connected()}, timedOut(), State::Reconnecting,
       {dropSocket(), idle(), answer(ConnectionHelper::timeoutError()), cancelReconnect(), connectPrimary()}},

      // Answered twice: a refusal is the one outcome; the hang-up after it is nothing.
      {"a refused request's later hang-up tells nothing", {signIn(kAlice, false), connected(), refused(kUnauthorised)},
       closed(), State::Idle, {}},
      {"a refused request's timer tells nothing", {signIn(kAlice, false), connected(), refused(kUnauthorised)},
       timedOut(), State::Idle, {}},

      // Failed many times: a retry's later expiries are losses, never outcomes.
      {"a retry's held handshake is a loss", then({signIn(kAlice, true), connected()}, {timedOut(), connected()}),
       timedOut(), State::Idle, {dropSocket(), lost(ConnectionHelper::timeoutError(), true)}},
      {"a retry's handshake is timed by the last request's time-out",
       {signIn(kAlice, true, 10), connected(), timedOut()}, connected(), State::Handshaking,
       {handshake(Credential::Kept), timer(10)}},
      {"a reconnection due while a foreground request walks does nothing",
       then(kSignedInBackground, {closed(), signIn(kAlice, false)}), reconnectionDue(), State::Walking, {}},
      {"a foreground sign-in after a drop drops the scheduled reconnection and retries nothing",
       then(kSignedInBackground, {closed()}), signIn(kAlice, false), State::Walking,
       {cancelReconnect(), retry(false), timer(20), walk()}},

      // False success: only the session's own credentials are answered at once.
      {"the session's own credentials are answered at once", kSignedIn, signIn(kAlice, true), State::SignedIn,
       {retry(true), answer()}},
      {"a wrong password while signed in goes out", kSignedIn, signIn(kAliceWrong, false), State::Walking,
       {dropSocket(), lost(kSignedInAnew, false), forgetGatewayCredential(), cancelReconnect(), retry(false),
        timer(20), walk()}},
      {"another user while signed in goes out", kSignedIn, signIn(kBobToken, false), State::Walking,
       {dropSocket(), lost(kSignedInAnew, false), forgetGatewayCredential(), cancelReconnect(), retry(false),
        timer(20), walk()}},
      {"a sign-in behind a logout waits for it", then(kSignedIn, {leave()}), signIn(kAlice, false), State::Leaving,
       {}},
      {"the logout answered, the socket closes", then(kSignedIn, {leave(), signIn(kAlice, false)}), left(),
       State::Leaving, {leftStep()}},
      {"then the sign-in goes out on a new socket",
       then(kSignedIn, {leave(), signIn(kAlice, false), left()}), closed(), State::Walking,
       {lost(kPeerClosed, true), cancelReconnect(), retry(false), timer(20), walk()}},
      {"a logout's socket lost unanswered: the sign-in still waits for the logout",
       then(kSignedIn, {leave(), signIn(kAlice, false)}), closed(), State::Idle, {lost(kPeerClosed, true)}},
      {"the logout timed out on a socket still signed in: answered at once",
       then(kSignedIn, {leave(), signIn(kAlice, false)}), leaveTimedOut(), State::SignedIn,
       {retry(false), answer()}},
      {"a close answered after its time-out does not end the logout sent after it",
       then(kSignedIn, {leave(false), leave(true), leaveTimedOut(), signIn(kAlice, false)}), left(false),
       State::Leaving, {}},
      {"its socket closes: the sign-in still waits for the logout's outcome",
       then(kSignedIn, {leave(false), leave(true), leaveTimedOut(), signIn(kAlice, false), left(false)}), closed(),
       State::Idle, {lost(kPeerClosed, true)}},
      {"a logout goes out and forgets the gateway's credential", kSignedIn, leave(true), State::Leaving,
       {cancelReconnect(), forgetGatewayCredential(), sendLeave(true)}},
      {"a close goes out and keeps it", kSignedIn, leave(false), State::Leaving,
       {cancelReconnect(), sendLeave(false)}},
      {"a second logout joins the one under way", then(kSignedIn, {leave()}), leave(), State::Leaving,
       {joinLeave(true)}},
      {"a logout behind a waiting sign-in waits for it too", then(kSignedIn, {leave(), signIn(kAlice, false)}),
       leave(), State::Leaving, {}},
      {"a logout behind a sign-in under way waits for it", {signIn(kAlice, false)}, leave(), State::Walking, {}},
      {"the sign-in signed in, the logout goes out",
       {signIn(kAlice, false), leave(), connected()}, accepted(), State::Leaving,
       {stopTimer(), signedIn(), answer(), cancelReconnect(), forgetGatewayCredential(), sendLeave(true)}},
      {"the sign-in refused, the logout ends at once with 31",
       {signIn(kAlice, false), leave(), connected()}, refused(kRefused), State::Idle,
       {stopTimer(), dropSocket(), retry(false), idle(), answer(kRefused), cancelReconnect(),
        endLeave(true, ConnectionHelper::connectDisconnectedError())}},

      // Signed in as the previous user: after a logout another user's
      // sign-in sends its own credentials, never the gateway's.
      {"after a logout, another user's handshake is theirs",
       then(kSignedIn, {leave(), left(), closed(), signIn(kBob, false)}), connected(), State::Handshaking,
       {handshake(Credential::Request)}},

      // A refused reconnection is a loss, retried on the schedule.
      {"a reconnection after a drop sends the gateway's credential", then(kSignedInBackground, {closed()}),
       reconnectionDue(), State::Reconnecting, {connectPrimary()}},
      {"the gateway's credential with the last time-out",
       then(kSignedInBackground, {closed(), reconnectionDue()}), connected(), State::Handshaking,
       {handshake(Credential::Gateway), timer(20)}},
      {"a refused reconnection goes idle and is retried",
       then(kSignedInBackground, {closed(), reconnectionDue(), connected()}), refused(kRefused), State::Idle,
       {stopTimer(), dropSocket(), lost(kRefused, true)}},
      {"and retried on the next tick", then(kSignedInBackground, {closed(), reconnectionDue(), connected(),
                                                                  refused(kRefused)}),
       reconnectionDue(), State::Reconnecting, {connectPrimary()}},
      {"a reconnection accepted tells nobody of a sign-in",
       then(kSignedInBackground, {closed(), reconnectionDue(), connected()}), accepted(), State::SignedIn,
       {stopTimer(), signedIn()}},

      // What the host wants: nothing comes back after a logout.
      {"after a logout, a reconnection tick does nothing", then(kSignedIn, {leave(), left(), closed()}),
       reconnectionDue(), State::Idle, {}},
      {"a logout while the facade's reconnection connects: it gives way, the logout ends with 31",
       then(kSignedIn, {reconnect()}), leave(), State::Idle,
       {cancelReconnect(), forgetGatewayCredential(), stopTimer(), dropSocket(), idle(),
        endLeave(true, ConnectionHelper::connectDisconnectedError())}},
      {"and its socket's connect then does nothing", then(kSignedIn, {reconnect(), leave()}), connected(),
       State::Idle, {}},
      {"a close while a reconnection handshakes: it gives way too",
       then(kSignedIn, {outOfStep(), connected()}), leave(false), State::Idle,
       {cancelReconnect(), stopTimer(), dropSocket(), idle(),
        endLeave(false, ConnectionHelper::connectDisconnectedError())}},
      {"after a logout, the network's return does nothing", then(kSignedIn, {leave(), left(), closed()}),
       networkReturned(), State::Idle, {}},
      {"the network lost while signed in: told, no schedule", kSignedIn, networkLost(), State::Idle,
       {dropSocket(), lost(kNetworkLost, false)}},
      {"its return reconnects at once", then(kSignedIn, {networkLost()}), networkReturned(), State::Reconnecting,
       {cancelReconnect(), connectPrimary()}},
      {"the facade's reconnection drops the session and reconnects", kSignedIn, reconnect(), State::Reconnecting,
       {dropSocket(), lost(kReconnecting, false), cancelReconnect(), connectPrimary()}},
      {"out of step while signed in: told, then a new socket at once", kSignedIn, outOfStep(), State::Reconnecting,
       {dropSocket(), lost({kSocketErrorDomain, 0, "", "out of step"}, false), connectPrimary()}},

      // A registration's turn: taken when the host registers, answered in it.
      {"a registration's turn holds up the requests made after it", then(kSignedIn, {takeTurn(1)}),
       signIn(kAlice, false), State::SignedIn, {}},
      {"its failure is answered in its turn, then the next goes on",
       then(kSignedIn, {takeTurn(1), signIn(kAlice, false)}), failTurn(1, kRegisterFailed), State::SignedIn,
       {answerTurn(1, kRegisterFailed), retry(false), answer()}},
      {"a turn behind a waiting sign-in: its failure waits for that sign-in's outcome",
       {signIn(kAlice, false), takeTurn(1), connected()}, failTurn(1, kRegisterFailed), State::Handshaking, {}},
      {"then both are answered in order",
       {signIn(kAlice, false), takeTurn(1), connected(), failTurn(1, kRegisterFailed)}, accepted(), State::SignedIn,
       {stopTimer(), signedIn(), answer(), answerTurn(1, kRegisterFailed)}},
      {"filled by its sign-in, it goes out in its turn",
       {signIn(kAlice, false), takeTurn(1), connected(), fill(1, kBobToken)}, accepted(), State::Walking,
       {stopTimer(), signedIn(), answer(), dropSocket(), lost(kSignedInAnew, false), forgetGatewayCredential(),
        cancelReconnect(), retry(false), timer(20), walk()}},
      {"a logout behind a turn waits for it", then(kSignedIn, {takeTurn(1)}), leave(), State::SignedIn, {}},
      {"stopped: a turn filled later answers nothing", then(kSignedIn, {takeTurn(1), stop()}),
       failTurn(1, kRegisterFailed), State::Stopped, {}},

      // A password reset: the session stays signed in by what the gateway
      // took, and the reset credentials go out.
      {"after a reset and a reconnection on the gateway's credential, the reset password goes out",
       then(kSignedInBackground, {resetPassword("reset"), closed(), reconnectionDue(), connected(), accepted()}),
       signIn(kAliceReset, false), State::Walking,
       {dropSocket(), lost(kSignedInAnew, false), forgetGatewayCredential(), cancelReconnect(), retry(false),
        timer(20), walk()}},
      {"while the password the gateway took is answered at once",
       then(kSignedInBackground, {resetPassword("reset"), closed(), reconnectionDue(), connected(), accepted()}),
       signIn(kAlice, false), State::SignedIn, {retry(false), answer()}},
      {"901 after a reset sends the reset credentials", then(kSignedIn, {resetPassword("reset")}), handshakeAgain(),
       State::SignedIn, {handshake(Credential::Kept)}},
      {"once the gateway took them, they are the session's",
       then(kSignedIn, {resetPassword("reset"), handshakeAgain(), accepted()}), signIn(kAliceReset, false),
       State::SignedIn, {retry(false), answer()}},
      {"a reconnection without the gateway's credential sends the kept ones",
       then(kSignedInBackground, {resetPassword("reset"), leave(), left(), closed(), reconnect()}), connected(),
       State::Handshaking, {handshake(Credential::Kept), timer(20)}},

      // Codes on the signed-in session's packets, and the end.
      {"a code on a packet of the session is reported as it comes", kSignedIn, refused(kUnauthorised),
       State::SignedIn, {report(kUnauthorised)}},
      {"while only a logout waits, a code on its session's packet is told, and answers the logout",
       then(kSignedIn, {leave()}), refused(kUnauthorised), State::Leaving,
       {report(kUnauthorised), leaveAnswered(true)}},
      {"and a close the same way", then(kSignedIn, {leave(false)}), refused(kUnauthorised), State::Leaving,
       {report(kUnauthorised), leaveAnswered(false)}},
      {"and a second logout joined to it with it", then(kSignedIn, {leave(), leave()}), refused(kUnauthorised),
       State::Leaving, {report(kUnauthorised), leaveAnswered(true)}},
      {"its socket then closes: a loss, and nothing is left waiting",
       then(kSignedIn, {leave(), refused(kUnauthorised)}), closed(), State::Idle, {lost(kPeerClosed, true)}},
      {"nor does the logout's time-out then find it waiting",
       then(kSignedIn, {leave(), refused(kUnauthorised), closed()}), leaveTimedOut(), State::Idle, {}},
      {"a sign-in after it goes out at once", then(kSignedIn, {leave(), refused(kUnauthorised), closed()}),
       signIn(kAlice, false), State::Walking, {cancelReconnect(), retry(false), timer(20), walk()}},
      {"a logout on a session the facade's reconnection has since replaced: a code there is a loss",
       then(kSignedIn, {leave(), reconnect(), connected(), accepted()}), refused(kUnauthorised), State::Idle,
       {dropSocket(), lost(kUnauthorised, true)}},
      {"nor that of the sign-in behind it, which waits on for the logout's outcome",
       then(kSignedIn, {leave(), signIn(kAlice, false)}), refused(kUnauthorised), State::Idle,
       {dropSocket(), lost(kUnauthorised, true)}},
      {"the logout's time-out then lets the sign-in go out on a new socket",
       then(kSignedIn, {leave(), signIn(kAlice, false), refused(kUnauthorised)}), leaveTimedOut(), State::Walking,
       {cancelReconnect(), retry(false), timer(20), walk()}},
      {"901 on the session's packet sends the kept credentials", kSignedIn, handshakeAgain(), State::SignedIn,
       {handshake(Credential::Kept)}},
      {"stopped: the timer and the schedule go", {signIn(kAlice, false), connected()}, stop(), State::Stopped,
       {stopTimer(), cancelReconnect()}},
      {"stopped: nothing more is answered", {signIn(kAlice, false), connected(), stop()}, accepted(), State::Stopped,
       {}},
      {"stopped: no sign-in starts", {stop()}, signIn(kAlice, false), State::Stopped, {}},
  };
}

// EXPECT rather than ASSERT is used throughout, so a failing row does not hide the ones after it.
TEST(SignInMachineTest, EveryTransitionOfTheTable) {
  for (const Row& row : rows()) {
    // A new machine for each row keeps rows independent, so they can be added, removed or
    // reordered freely.
    KWSignInMachine machine;
    std::string given;
    for (const Event& e : row.given) {
      // The steps answered here are dropped. To check what one of these events answers, it needs a
      // row of its own in which it comes last.
      e.apply(machine);
      given += e.name + ", ";
    }
    // Must run before state() is read below, because the expected state is the one after this
    // event.
    const KWSignInSteps steps = row.event.apply(machine);
    EXPECT_EQ(machine.state(), row.state)
        << row.name << ": " << KWSignInStateName(machine.state()) << " after " << given << row.event.name;
    // The whole list is compared, so an extra, absent or misplaced step fails the row even when
    // the state is right. The message prints both lists through text().
    EXPECT_EQ(steps, row.steps) << row.name << " (after " << given << row.event.name << ")\nanswered:\n"
                                << text(steps) << "expected:\n" << text(row.steps);
  }
}

// Requests queued behind one another are answered in the order they were
// made, each once, and each handshake carries its own request's credentials.
TEST(SignInMachineTest, QueuedRequestsEndOnceEachInOrder) {
  // One machine lives through the whole scenario, so every step below depends on the ones above it
  // and their order cannot change.
  KWSignInMachine m;
  m.signIn({kAlice, false, 20});
  // An empty answer means the request was queued: the first sign-in is still walking, and no
  // second socket may be started beside it.
  EXPECT_TRUE(m.signIn({kAliceWrong, false, 20}).empty());
  EXPECT_TRUE(m.signIn({kAlice, false, 20}).empty());
  // The count covers the waiting requests only. Three were made, one is under way, and two remain.
  EXPECT_EQ(m.queued(), 2u);
  m.connected();
  EXPECT_EQ(m.credentials(Credential::Request), kAlice);
  // Alice signs in; the wrong password goes out next on a socket of its own.
  auto steps = m.accepted();
  // ASSERT stops the test here, since the rest of the scenario makes sense only if the first
  // sign-in has ended.
  ASSERT_FALSE(steps.empty());
  // Counts successful answers only. The list also holds the steps that start the next request, so
  // comparing it with a single step would not do.
  EXPECT_EQ(std::count(steps.begin(), steps.end(), answer()), 1) << text(steps);
  // Walking and not SignedIn: the same accepted() call has already moved on to the wrong password,
  // with no further event needed.
  EXPECT_EQ(m.state(), State::Walking);
  m.connected();
  EXPECT_EQ(m.credentials(Credential::Request), kAliceWrong);
  // Refused; the third, Alice again, goes out anew (the second dropped her session).
  steps = m.refused(kRefused);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), answer(kRefused)), 1) << text(steps);
  EXPECT_EQ(m.state(), State::Walking);
  // Checked before connected(), which shows that the refusal itself moved the request's
  // credentials on to the third sign-in.
  EXPECT_EQ(m.credentials(Credential::Request), kAlice);
  m.connected();
  steps = m.accepted();
  EXPECT_EQ(std::count(steps.begin(), steps.end(), answer()), 1) << text(steps);
  EXPECT_EQ(m.queued(), 0u);
  // The session is still signed in at this point, so active() speaks of a request under way and
  // not of the session.
  EXPECT_FALSE(m.active());
  // Nothing is left to answer, whatever comes.
  for (Event e : {timedOut(), closed(), reconnectionDue(), timedOut()})
    for (const auto& s : e.apply(m)) EXPECT_NE(s.action, Action::Answer) << e.name;
}

// What a kept handshake carries is the last credentials given, as a password
// reset left them; what the session is signed in by is what the gateway took.
TEST(SignInMachineTest, APasswordResetChangesWhatGoesOutNotWhatWasTaken) {
  KWSignInMachine m;
  for (const Event& e : kSignedIn) e.apply(m);
  m.resetPassword("reset");
  // Only the password differs from kAlice. Name, form and the absent refresh value must survive
  // the reset for this comparison to hold.
  EXPECT_EQ(m.credentials(Credential::Kept), kAliceReset);
  // The session has to be lost and rebuilt before the check below, to show that a reconnection
  // does not turn the reset password into the one the session is signed in by.
  m.closed(kPeerClosed);
  m.reconnect();
  m.connected();
  m.accepted();  // on the gateway's credential, issued for the password it took
  auto steps = m.signIn({kAlice, false, 20});
  // Just these two steps, with no drop and no walk, show that the old password still counts as the
  // session's own.
  EXPECT_EQ(steps, KWSignInSteps({retry(false), answer()})) << text(steps);
  steps = m.signIn({kAliceReset, false, 20});
  // The reset password is not what the gateway took, so it must go out to be judged and may not be
  // reported as a success at once.
  EXPECT_EQ(m.state(), State::Walking) << text(steps);
  m.connected();
  EXPECT_EQ(m.credentials(Credential::Request), kAliceReset);
}

}  // namespace
}  // namespace messaging::transport
