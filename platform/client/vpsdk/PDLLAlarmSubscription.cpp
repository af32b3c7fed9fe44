#include "platform/client/vpsdk/PDLLAlarmSubscription.h"

#include <algorithm>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/ads/XMLAlarmParser.h"
#include "platform/client/core/VPSDKAlarm.h"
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
    default:
      // The wait ran out (the connection may have closed first), or an
      // answer this reading does not know: the server may hold it.
      return AlarmOutcome::kUnknown;
  }
}

int32_t PDLLAlarmSubscription::Subscribe(const tagAlarmEnableInfo& info, IVPSDKAlarm& alarm, int32_t* sequence,
                                         Ticket* ticket) {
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
  if (*sequence < 0) return VPSDK_RET_SEND_FAILED;  // nothing went: the server holds what it held
  sent.sequence = static_cast<uint32_t>(*sequence);
  *ticket = ++m_lastTicket;
  m_inFlight.emplace(*ticket, std::move(sent));
  return 0;
}

void PDLLAlarmSubscription::SubscriptionAnswered(Ticket ticket, int32_t result) {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  auto sent = m_inFlight.find(ticket);
  if (sent == m_inFlight.end()) return;  // a cancellation or a logout came since
  switch (OutcomeOf(result)) {
    case AlarmOutcome::kAccepted:
    case AlarmOutcome::kUnknown:
      // What the server held, an unsure cancellation's too, gives way to
      // this document, which every alarm login sends from now on; unless a
      // later one already stands, which the server got after it.
      if (!m_standing || ticket > m_standingTicket) {
        m_standing = std::move(sent->second);
        m_standingTicket = ticket;
      }
      m_cancellation.reset();
      break;
    case AlarmOutcome::kRefused:
    case AlarmOutcome::kNotSent:
      break;  // the server holds what it held
  }
  m_inFlight.erase(sent);
}

PDLLAlarmSubscription::Ticket PDLLAlarmSubscription::Cancel(IVPSDKAlarm& alarm, int32_t* sequence) {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  m_scheme.reset();
  m_inFlight.clear();
  m_standing.reset();
  m_cancellation = ++m_lastTicket;
  *sequence = alarm.NotifySchemeInvalidate(kSchemeId, kCancelSubscription);
  m_cancellationSequence.reset();
  if (*sequence >= 0) m_cancellationSequence = static_cast<uint32_t>(*sequence);
  return *m_cancellation;
}

void PDLLAlarmSubscription::CancellationAnswered(Ticket ticket, int32_t result) {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  if (m_cancellation != ticket) return;
  switch (OutcomeOf(result)) {
    case AlarmOutcome::kAccepted:
    case AlarmOutcome::kRefused:  // sending it again would be refused again
      m_cancellation.reset();
      break;
    case AlarmOutcome::kNotSent:
    case AlarmOutcome::kUnknown:
      break;  // goes again with the next alarm login
  }
}

void PDLLAlarmSubscription::End() {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  m_inFlight.clear();
  m_standing.reset();
  m_cancellation.reset();
  ++m_lastTicket;  // answers still to come belong to the login that ended
}

void PDLLAlarmSubscription::Restore(IVPSDKAlarm* alarm, uint32_t loginSequence) {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  if (alarm == nullptr) return;
  // Whether a request went before the login's empty scheme (sequences wrap).
  const auto before = [&](uint32_t sequence) { return static_cast<int32_t>(sequence - loginSequence) < 0; };
  // The latest document the server may hold: the last one sent, unless a
  // later one already stands.
  const bool latestInFlight = !m_inFlight.empty() && (!m_standing || m_inFlight.rbegin()->first > m_standingTicket);
  const Sent* latest = latestInFlight ? &m_inFlight.rbegin()->second : m_standing ? &*m_standing : nullptr;
  // One posted after the login went on its session after the empty scheme:
  // the cancellation sent again now would reach the server after it and
  // clear it.
  const bool latestAfterLogin = latest != nullptr && !before(latest->sequence);
  if (m_cancellation && (!m_cancellationSequence || before(*m_cancellationSequence))) {
    if (!latestAfterLogin && alarm->NotifySchemeInvalidate(kSchemeId, kCancelSubscription) < 0)
      DSL_LOG_WARN("[PSDK] the alarm cancellation could not be sent again");
    // The login's empty scheme cleared the server, and this one says so.
    m_cancellation.reset();
  }
  if (latest == nullptr || latestAfterLogin) return;
  const std::string& document = latest->document;
  if (alarm->SetAlarmEnable(document.data(), static_cast<uint32_t>(document.size())) < 0)
    DSL_LOG_WARN("[PSDK] the alarm subscription could not be made again");
}

bool PDLLAlarmSubscription::Stands() {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  return m_standing.has_value();
}

bool PDLLAlarmSubscription::CancellationUnsure() {
  dsl::DAutoLock<dsl::DMutex> lock(m_lock);
  return m_cancellation.has_value();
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
