#pragma once
// `PDLLAlarmSubscription`: the one owner of a handle's alarm subscription.
// It keeps the alarm scheme the enables add up to (kept whatever their
// answers, until a cancellation), what the alarm server holds or may hold,
// and a cancellation the server may not have carried out; it reads each
// answer once (`OutcomeOf`) and says what an alarm login sends again.
//
// An answer that never came (the caller's wait ran out, or the connection
// closed first) leaves the outcome unknown: the server may hold the scheme,
// so it stands and goes again with every alarm login until a cancellation
// or a logout; an unknown cancellation goes again too, so that the server
// never keeps reporting what the user stopped. A refusal changes nothing at
// the server: what stood before still stands.
//
// Owned by the handle's client object. Threads: the callers of the
// interface and the client core's result thread (an alarm login); one
// recursive lock guards everything. The taps and the re-sends post under it,
// so a cancellation or a logout that comes meanwhile posts after them, and
// every request's sequence is known before an alarm login's notice is read.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/client/ads/AlarmScheme.h"
#include "platform/client/vpsdk/PDLLAlarmOutcome.h"
#include "platform/dsl/DMutex.h"

struct tagAlarmEnableInfo;

namespace VPSdk {

class IVPSDKAlarm;

class PDLLAlarmSubscription {
 public:
  // Tells which request an answer belongs to: a cancellation or a logout
  // makes the answers of the subscriptions sent before it stale, and of two
  // subscriptions carried out the later one's document is what the server
  // holds, whichever answer comes first.
  using Ticket = uint64_t;
  // The subscription's scheme id and the cancellation's notice type.
  static constexpr int64_t kSchemeId = 0;
  static constexpr int32_t kCancelSubscription = 7;

  // Adds the items (those the scheme lacks) and, when any is new or the
  // scheme has none yet, one all-day period, and posts the whole scheme
  // through alarm; 0 (the request's sequence in *sequence),
  // VPSDK_RET_BUILD_XML_FAILED or VPSDK_RET_SEND_FAILED. The document is in
  // flight from here: the notice of an alarm login that came before it,
  // read before its answer, sends it again.
  int32_t Subscribe(const tagAlarmEnableInfo& info, IVPSDKAlarm& alarm, int32_t* sequence, Ticket* ticket);
  void SubscriptionAnswered(Ticket ticket, int32_t result);

  // Forgets the scheme and posts the cancellation through alarm (its
  // sequence, negative when it could not be posted, in *sequence): nothing
  // stands any more, and the cancellation is in flight until it is answered.
  Ticket Cancel(IVPSDKAlarm& alarm, int32_t* sequence);
  void CancellationAnswered(Ticket ticket, int32_t result);

  // The login ended: its alarm sessions go, and the next login's start
  // without a subscription. The scheme stays until a cancellation.
  void End();

  // An alarm server's session logged in (again), which cleared whatever that
  // server held before its empty scheme: the cancellation of unknown outcome
  // goes again, then the scheme that stands or is in flight; no answer
  // awaited. What was posted after the login (its notice's sequence, taken
  // before the empty scheme went) reached the new session after that scheme
  // and is not sent again: the notice may be read after a tap, on a loaded
  // machine.
  void Restore(IVPSDKAlarm* alarm, uint32_t loginSequence);

  // Observers (tests).
  bool Stands();
  bool CancellationUnsure();
  // Drops the scheme and every state (benchmarks).
  void Reset();

 private:
  // A document sent, and its request's sequence.
  struct Sent {
    std::string document;
    uint32_t sequence = 0;
  };

  // The kept scheme as a document (lock held); 0 or VPSDK_RET_BUILD_XML_FAILED.
  int32_t WriteDocument(std::string* document);

  dsl::DMutex m_lock;
  std::unique_ptr<AlarmScheme> m_scheme;  // null until the first enable, and after a cancellation
  Ticket m_lastTicket = 0;                // the latest request's
  // The subscriptions sent and not answered yet, by their tickets (callers
  // on several threads may wait at once), since the last cancellation or
  // logout.
  std::map<Ticket, Sent> m_inFlight;
  // What the server holds or may hold: the latest document accepted or left
  // without an answer, since the last cancellation or logout, and its ticket.
  std::optional<Sent> m_standing;
  Ticket m_standingTicket = 0;
  // A cancellation not known to have reached the server, by its ticket, and
  // its request's sequence (none when it could not be posted).
  std::optional<Ticket> m_cancellation;
  std::optional<uint32_t> m_cancellationSequence;
};

}  // namespace VPSdk
