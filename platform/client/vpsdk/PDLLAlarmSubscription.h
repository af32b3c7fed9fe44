#pragma once
// `PDLLAlarmSubscription`: the one owner of a handle's alarm subscription.
// It keeps the alarm scheme the enables add up to (kept whatever their
// answers, until a cancellation), and, for each alarm server, what that
// server holds or may hold after every answer in order; it reads each
// server's answer once (`OutcomeOf`), tells the caller what they add up to,
// and says what each server's alarm login sends again.
//
// A subscription goes to every alarm server; the server manager answers it
// once with every server's answer (`AlarmServerAnswer`), which the result
// thread hands here (`ServersAnswered`) before the caller's wait ends. The
// caller hears accepted when any server accepted, "not connected" only when
// no server could take it, otherwise an unknown outcome before a refusal.
// Per server: an accepted document, or one left without an answer (its
// connection closed first), stands there and goes again with that server's
// next alarm login; a refusal leaves what the server held; a server that
// could not take it holds nothing of it. A cancellation is unsure at every
// server until that server answered it; an unsure one goes again with the
// server's next login. A subscription whose answers never come (the caller's
// wait ran out) may stand anywhere: it goes again with every alarm login
// until its answers come, a cancellation or a logout.
//
// An alarm login clears what its server held (its empty scheme): what was
// answered for requests sent before the login no longer says what the server
// holds, and the login sends again the latest document that stood or was in
// flight there, unless a document posted after the login is in flight (it
// reached the new session after the empty scheme, and its answer decides: a
// refusal then leaves nothing standing there). An unsure cancellation goes
// again when no document does.
//
// Owned by the handle's client object. Threads: the callers of the
// interface and the client core's result thread (answers, alarm logins); one
// recursive lock guards everything. The taps and the re-sends post under it,
// so every request's sequence is known before an answer or a login's notice
// is read.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/ads/AlarmScheme.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/vpsdk/PDLLAlarmOutcome.h"
#include "platform/dsl/DMutex.h"

struct tagAlarmEnableInfo;

namespace VPSdk {

class IVPSDKAlarm;
class VPSDKAlarm;

class PDLLAlarmSubscription {
 public:
  // Tells the requests apart in the order they were made: of two documents
  // a server carried out, the later one's is what it holds, whichever answer
  // comes first.
  using Ticket = uint64_t;
  // The subscription's scheme id and the cancellation's notice type.
  static constexpr int64_t kSchemeId = 0;
  static constexpr int32_t kCancelSubscription = 7;

  // Adds the items (those the scheme lacks) and, when any is new or the
  // scheme has none yet, one all-day period, and posts the whole scheme
  // through alarm to every alarm server; 0 (the request's sequence in
  // *sequence), VPSDK_RET_BUILD_XML_FAILED or VPSDK_RET_SEND_FAILED.
  int32_t Subscribe(const tagAlarmEnableInfo& info, IVPSDKAlarm& alarm, int32_t* sequence);

  // Forgets the scheme and posts the cancellation through alarm (its
  // sequence, negative when it could not be posted, in *sequence): nothing
  // stands any more, and the cancellation is unsure everywhere until its
  // servers' answers come.
  void Cancel(IVPSDKAlarm& alarm, int32_t* sequence);

  // Servers' answers to a subscription or a cancellation (cmd 460 or 463),
  // as the server manager hands them on (result thread): each server's
  // answer as it comes (a notice), and the request's own answer with every
  // answer so far; toCome servers have not answered yet. Each server's
  // state follows its answer (an answer read twice changes nothing more).
  // Returns what the caller hears from these answers (result itself when
  // none came with it).
  int32_t ServersAnswered(int32_t cmd, uint32_t sequence, const std::vector<AlarmServerAnswer>& answers,
                          int32_t toCome, int32_t result);

  // The login ended: its alarm sessions go, and the next login's start
  // without a subscription. The scheme stays until a cancellation.
  void End();

  // The alarm server's session logged in (again), which cleared what the
  // server held before its empty scheme (result thread): what stands or is in
  // flight for it, or else an unsure cancellation, goes again to that server
  // alone, through alarm, as the class comment says; no caller waits for it,
  // and its answer is read as any other. loginSequence: the notice's, taken
  // before the empty scheme.
  void Restore(VPSDKAlarm* alarm, const std::string& serverId, uint32_t loginSequence);

  // Observers (tests).
  bool Stands();  // at any server: accepted there, or left without an answer
  bool CancellationUnsure();
  // Drops the scheme and every state (benchmarks).
  void Reset();

 private:
  // A document sent, its request's sequence, and the server it went to
  // (empty: every alarm server).
  struct Sent {
    std::string document;
    uint32_t sequence = 0;
    std::string server;
    std::vector<std::string> answeredBy;  // the servers whose answers came
  };
  // What one alarm server holds or may hold.
  struct Server {
    std::optional<Sent> standing;  // the latest document it took or may have taken since its login
    Ticket standingTicket = 0;
    bool cancelUnsure = false;           // a cancellation it may not have carried out
    std::optional<uint32_t> lastLogin;   // the sequence of its last login's notice
  };
  // A cancellation whose servers' answers have not come, and its sequence
  // (none when it could not be posted).
  struct Cancellation {
    uint32_t sequence = 0;
    bool posted = false;
    std::vector<std::string> answeredBy;  // the servers whose answers came
  };

  // The kept scheme as a document (lock held); 0 or VPSDK_RET_BUILD_XML_FAILED.
  int32_t WriteDocument(std::string* document);
  // Whether a request numbered sequence went before server's last login
  // (then its answer says nothing of what the server holds now).
  static bool Before(uint32_t sequence, uint32_t login);
  static void MarkAnswered(std::vector<std::string>& answeredBy, const std::string& serverId);
  bool Superseded(const Server& server, uint32_t sequence) const;
  void SubscriptionAnsweredBy(Ticket ticket, const std::vector<AlarmServerAnswer>& answers, bool last);
  void CancellationAnsweredBy(uint32_t sequence, const std::vector<AlarmServerAnswer>& answers, bool last);

  dsl::DMutex m_lock;
  std::unique_ptr<AlarmScheme> m_scheme;  // null until the first enable, and after a cancellation
  Ticket m_lastTicket = 0;                // the latest request's
  // The subscriptions sent (the taps, and the logins' restores to one
  // server) whose servers' answers have not come, by ticket, since the last
  // cancellation or logout.
  std::map<Ticket, Sent> m_inFlight;
  std::map<std::string, Server> m_servers;  // by alarm server id
  // The cancellation of the caller, until its answers come; and the logins'
  // restores of one, by sequence, with their server.
  std::optional<Cancellation> m_cancellation;
  std::map<uint32_t, std::string> m_restoredCancellations;
};

}  // namespace VPSdk
