#include "platform/client/vpsdk/PDLLAlarmSubscription.h"

#include <algorithm>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/ads/XMLAlarmParser.h"
#include "platform/client/core/VPSDKAlarm.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/vpsdk/PDLLText.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/dsl/DLog.h"

namespace VPSdk {

namespace {

// The document is written into a buffer of this size first, every section.
constexpr size_t kFirstBuffer = 0x200000;
constexpr int32_t kAllSections = 15;
// The alarm module tells a refusal as its base plus the server's status.
constexpr int32_t kLowestStatus = 100;
constexpr int32_t kHighestStatus = 999;

// Whether rule is the one an item makes: the item's source alone, with its
// channel and its alarm input (none for a negative number), and its alarm
// type alone.
bool MadeFrom(const AlarmEnable& rule, const tagAlarmSingleEnableInfo& item, const std::string& source) {
  if (rule.m_ruleId != 0 || !rule.m_departments.empty() || rule.m_devices.size() != 1) return false;
  const auto& [id, device] = *rule.m_devices.begin();
  if (id != source || device == nullptr) return false;
  const std::vector<int32_t> channels = item.nChannel >= 0 ? std::vector<int32_t>{item.nChannel} : std::vector<int32_t>{};
  const std::vector<int32_t> inputs = item.nInput >= 0 ? std::vector<int32_t>{item.nInput} : std::vector<int32_t>{};
  return device->Channels() == channels && device->Inputs() == inputs && rule.m_alarmTypes.size() == 1 &&
         rule.m_alarmTypes.count(item.nAlarmType) == 1;
}

}  // namespace

AlarmOutcome OutcomeOf(int32_t result) {
  if (result == VPSDK_RET_SUCCESS) return AlarmOutcome::kAccepted;
  if (result >= ADSClientMdl::kRefusedBase + kLowestStatus && result <= ADSClientMdl::kRefusedBase + kHighestStatus)
    return AlarmOutcome::kRefused;
  switch (result) {
    case ADSClientMdl::kNotLoggedIn:      // no alarm session logged in
    case ADSClientMdl::kFirstNotFlagged:  // the first one not flagged so
    case VPSDK_RET_NOT_SENT:              // its connection took nothing
    case VPSDK_RET_ENCODE_FAILED:
    case VPSDK_RET_SEND_FAILED:  // the client is not logged in to the platform
    case VPSDK_RET_NOT_READY:
      return AlarmOutcome::kNotSent;
    case VPSDK_RET_CONNECTION_CLOSED:  // it went, and its connection closed before the answer
      return AlarmOutcome::kUnknown;
    default:
      // The wait ran out (the connection may have closed first), or an
      // answer this reading does not know: the server may hold it.
      return AlarmOutcome::kUnknown;
  }
}

int32_t PDLLAlarmSubscription::Subscribe(const tagAlarmEnableInfo& info, IVPSDKAlarm& alarm, int32_t* sequence) {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  if (!m_scheme) m_scheme = std::make_unique<AlarmScheme>();
  bool added = false;
  for (uint32_t i = 0; i < info.count && info.items != nullptr; ++i) {
    const tagAlarmSingleEnableInfo& item = info.items[i];
    const std::string source = pdll::TextOf(item.szSourceId);
    // A subscription the scheme holds already (an earlier call's, or this
    // one's twice) is not made again: the server would report each of its
    // alarms once per copy.
    const auto& rules = m_scheme->m_enables;
    if (std::any_of(rules.begin(), rules.end(), [&](const auto& rule) { return MadeFrom(*rule, item, source); }))
      continue;
    dsl::DRef<AlarmEnable> rule = m_scheme->AddAlarmEnable(kSchemeId);
    rule->m_ruleId = 0;
    AlarmDevice* device = rule->FindDevice(source);
    if (device == nullptr) device = rule->AddDevice(source);
    if (item.nChannel >= 0 && !device->HasChannel(item.nChannel)) device->AddChannel(item.nChannel);
    if (item.nInput >= 0 && !device->HasInput(item.nInput)) device->AddInput(item.nInput);
    rule->SetAlarmType(item.nAlarmType, "");
    added = true;
  }
  // One all-day period per call that subscribes to something new (or the
  // scheme's first): a repeated subscription sends the scheme as it stands.
  if (added || m_scheme->m_periods.empty()) {
    AlarmTimeRecord& allDay = m_scheme->AddAlarmPeriod(kSchemeId)->AddTime();
    allDay = AlarmTimeRecord{0, 0, 0, 0, 23, 59, 59, 1};
  }
  Sent sent;
  const int32_t written = WriteDocument(&sent.document);
  if (written != 0) return written;
  *sequence = alarm.SetAlarmEnable(sent.document.data(), static_cast<uint32_t>(sent.document.size()));
  if (*sequence < 0) return VPSDK_RET_SEND_FAILED;  // nothing went: the servers hold what they held
  sent.sequence = static_cast<uint32_t>(*sequence);
  m_inFlight.emplace(++m_lastTicket, std::move(sent));
  return 0;
}

void PDLLAlarmSubscription::Cancel(IVPSDKAlarm& alarm, int32_t* sequence) {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  m_scheme.reset();
  m_inFlight.clear();  // their answers, still to come, are stale
  m_restoredCancellations.clear();
  for (auto& [id, server] : m_servers) {
    server.standing.reset();
    server.cancelUnsure = false;  // the cancellation in flight says for every server
  }
  ++m_lastTicket;
  *sequence = alarm.NotifySchemeInvalidate(kSchemeId, kCancelSubscription);
  m_cancellation = Cancellation{};
  if (*sequence >= 0) m_cancellation = Cancellation{static_cast<uint32_t>(*sequence), true};
}

void PDLLAlarmSubscription::MarkAnswered(std::vector<std::string>& answeredBy, const std::string& serverId) {
  if (std::find(answeredBy.begin(), answeredBy.end(), serverId) == answeredBy.end()) answeredBy.push_back(serverId);
}

bool PDLLAlarmSubscription::Before(uint32_t sequence, uint32_t login) {
  return static_cast<int32_t>(sequence - login) < 0;  // sequences wrap
}

bool PDLLAlarmSubscription::Superseded(const Server& server, uint32_t sequence) const {
  return server.lastLogin && Before(sequence, *server.lastLogin);
}

int32_t PDLLAlarmSubscription::ServersAnswered(int32_t cmd, uint32_t sequence,
                                               const std::vector<AlarmServerAnswer>& answers, int32_t toCome,
                                               int32_t result) {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  const bool cancellation = cmd == VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE;
  if (cancellation) {
    // Answered with no server's answer (no alarm module to ask): it reached
    // none, and goes with every alarm login.
    const AlarmOutcome outcome = OutcomeOf(result);
    const bool reachedNone =
        answers.empty() && (outcome == AlarmOutcome::kNotSent || outcome == AlarmOutcome::kUnknown);
    CancellationAnsweredBy(sequence, answers, toCome <= 0 && !reachedNone);
  } else {
    auto sent = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                             [&](const auto& entry) { return entry.second.sequence == sequence; });
    // None: a cancellation or a logout came since, which made it stale.
    if (sent != m_inFlight.end()) SubscriptionAnsweredBy(sent->first, answers, toCome <= 0);
  }
  if (answers.empty()) return result;
  // What the caller hears. A subscription: accepted when any server took
  // it; else unknown, where a server may have; else the first refusal; else
  // not sent. A cancellation: unknown where a server may not have carried
  // it out; else the first refusal; else accepted when any did.
  const AlarmOutcome order[] = {cancellation ? AlarmOutcome::kUnknown : AlarmOutcome::kAccepted,
                                cancellation ? AlarmOutcome::kRefused : AlarmOutcome::kUnknown,
                                cancellation ? AlarmOutcome::kAccepted : AlarmOutcome::kRefused,
                                AlarmOutcome::kNotSent};
  for (AlarmOutcome outcome : order) {
    for (const AlarmServerAnswer& answer : answers) {
      if (OutcomeOf(answer.result) == outcome) return answer.result;
    }
  }
  return result;
}

void PDLLAlarmSubscription::SubscriptionAnsweredBy(Ticket ticket, const std::vector<AlarmServerAnswer>& answers,
                                                   bool last) {
  Sent& sent = m_inFlight.at(ticket);
  for (const AlarmServerAnswer& answer : answers) {
    MarkAnswered(sent.answeredBy, answer.serverId);
    Server& server = m_servers[answer.serverId];
    // Sent before the server's last login: that login cleared whatever it
    // did, and sent again what stood.
    if (Superseded(server, sent.sequence)) continue;
    switch (OutcomeOf(answer.result)) {
      case AlarmOutcome::kAccepted:
      case AlarmOutcome::kUnknown:
        // What the server held, an unsure cancellation's too, gives way to
        // this document, which its alarm logins send from now on; unless a
        // later one already stands, which the server got after it.
        if (!server.standing || ticket > server.standingTicket) {
          server.standing = sent;
          server.standingTicket = ticket;
        }
        server.cancelUnsure = false;
        // The cancellation still in flight before it says nothing more of
        // this server: the later document replaced whatever it cleared.
        if (m_cancellation) MarkAnswered(m_cancellation->answeredBy, answer.serverId);
        break;
      case AlarmOutcome::kRefused:
      case AlarmOutcome::kNotSent:
        break;  // the server holds what it held
    }
  }
  if (last) m_inFlight.erase(ticket);
}

void PDLLAlarmSubscription::CancellationAnsweredBy(uint32_t sequence, const std::vector<AlarmServerAnswer>& answers,
                                                   bool last) {
  const bool theCallers = m_cancellation && m_cancellation->posted && m_cancellation->sequence == sequence;
  auto restored = m_restoredCancellations.find(sequence);
  if (!theCallers && restored == m_restoredCancellations.end()) return;  // stale
  for (const AlarmServerAnswer& answer : answers) {
    if (theCallers) MarkAnswered(m_cancellation->answeredBy, answer.serverId);
    Server& server = m_servers[answer.serverId];
    if (Superseded(server, sequence)) continue;
    switch (OutcomeOf(answer.result)) {
      case AlarmOutcome::kAccepted:
      case AlarmOutcome::kRefused:  // sending it again would be refused again
        server.cancelUnsure = false;
        break;
      case AlarmOutcome::kNotSent:
      case AlarmOutcome::kUnknown:
        server.cancelUnsure = true;  // goes again with the server's next alarm login
        break;
    }
  }
  if (!last) return;
  if (theCallers) m_cancellation.reset();
  if (restored != m_restoredCancellations.end()) m_restoredCancellations.erase(restored);
}

void PDLLAlarmSubscription::End() {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  m_inFlight.clear();
  m_servers.clear();
  m_cancellation.reset();
  m_restoredCancellations.clear();
  ++m_lastTicket;  // answers still to come belong to the login that ended
}

void PDLLAlarmSubscription::Restore(VPSDKAlarm* alarm, const std::string& serverId, uint32_t loginSequence) {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  if (alarm == nullptr) return;
  Server& server = m_servers[serverId];
  // The latest document the server may hold: the one that stood there, or
  // one in flight to every server or to it.
  const Sent* latest = server.standing ? &*server.standing : nullptr;
  Ticket latestTicket = server.standing ? server.standingTicket : 0;
  for (const auto& [ticket, sent] : m_inFlight) {
    const bool answered =
        std::find(sent.answeredBy.begin(), sent.answeredBy.end(), serverId) != sent.answeredBy.end();
    if ((sent.server.empty() || sent.server == serverId) && !answered && ticket > latestTicket) {
      latest = &sent;
      latestTicket = ticket;
    }
  }
  std::optional<Sent> resend;
  if (latest != nullptr) resend = *latest;
  // What went before the login is settled for this server by the login
  // (its empty scheme cleared it) and by what goes again now: their answers
  // from it, still to come, say nothing more.
  for (auto& [ticket, sent] : m_inFlight) {
    if (Before(sent.sequence, loginSequence)) MarkAnswered(sent.answeredBy, serverId);
  }
  // The login's empty scheme cleared the server: what stands there from now
  // on is what went after it and was answered.
  server.standing.reset();
  server.standingTicket = 0;
  server.lastLogin = loginSequence;
  // One posted after the login went on the new session after the empty
  // scheme: its answer says what the server holds, and the cancellation sent
  // again now would reach the server after it and clear it.
  const bool latestAfterLogin = resend && !Before(resend->sequence, loginSequence);
  // The caller's cancellation whose answer from this server has not come,
  // sent before this login.
  const bool cancellationBefore =
      m_cancellation && (!m_cancellation->posted || Before(m_cancellation->sequence, loginSequence)) &&
      std::find(m_cancellation->answeredBy.begin(), m_cancellation->answeredBy.end(), serverId) ==
          m_cancellation->answeredBy.end();
  if (cancellationBefore) MarkAnswered(m_cancellation->answeredBy, serverId);
  // The login's empty scheme cleared the server: an unsure cancellation goes
  // again when no document goes after it (one that does takes its place).
  if ((cancellationBefore || server.cancelUnsure) && !resend) {
    const int32_t sequence = alarm->NotifySchemeInvalidateOn(serverId.c_str(), kSchemeId, kCancelSubscription);
    if (sequence < 0) {
      DSL_LOG_WARN("[PSDK] the alarm cancellation could not be sent again");
    } else {
      m_restoredCancellations[static_cast<uint32_t>(sequence)] = serverId;
    }
  }
  server.cancelUnsure = false;
  if (!resend || latestAfterLogin) return;
  const std::string& document = resend->document;
  const int32_t sequence =
      alarm->SetAlarmEnableOn(serverId.c_str(), document.data(), static_cast<uint32_t>(document.size()));
  if (sequence < 0) {
    DSL_LOG_WARN("[PSDK] the alarm subscription could not be made again");
    return;
  }
  resend->sequence = static_cast<uint32_t>(sequence);
  resend->server = serverId;
  resend->answeredBy.clear();
  m_inFlight.emplace(++m_lastTicket, std::move(*resend));
}

bool PDLLAlarmSubscription::Stands() {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  return std::any_of(m_servers.begin(), m_servers.end(), [](const auto& s) { return s.second.standing.has_value(); });
}

bool PDLLAlarmSubscription::CancellationUnsure() {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  return m_cancellation.has_value() ||
         std::any_of(m_servers.begin(), m_servers.end(), [](const auto& s) { return s.second.cancelUnsure; });
}

void PDLLAlarmSubscription::Reset() {
  End();
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  m_scheme.reset();
}

int32_t PDLLAlarmSubscription::WriteDocument(std::string* document) {
  XMLAlarmParser writer(m_scheme.get());
  std::vector<char> buffer(kFirstBuffer, 0);
  size_t length = 0;
  if (writer.SaveToBuffer(buffer.data(), buffer.size(), &length, kAllSections) != 0 || length < 1) {
    buffer.assign(length + 1, 0);
    if (writer.SaveToBuffer(buffer.data(), buffer.size(), &length, kAllSections) != 0) {
      return VPSDK_RET_BUILD_XML_FAILED;
    }
  }
  document->assign(buffer.data(), length);
  return 0;
}

}  // namespace VPSdk
