// The alarm-subscription functions of the interface: the handle's kept
// alarm scheme, sent whole through the Alarm interface of the client core,
// and its cancellation.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/client/ads/AlarmScheme.h"
#include "platform/client/ads/XMLAlarmParser.h"
#include "platform/client/core/VPSDKAlarm.h"
#include "platform/client/vpsdk/PDLLText.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/dsl/DLog.h"

namespace {

// The subscription's scheme id and the cancellation's notice type.
constexpr int64_t kSchemeId = 0;
constexpr int32_t kCancelSubscription = 7;
// The document is written into a buffer of this size first, every section.
constexpr size_t kFirstBuffer = 0x200000;
constexpr int32_t kAllSections = 15;

// Whether rule is the one an item makes: the item's source alone, with its
// channel and its alarm input (none for a negative number), and its alarm
// type alone.
bool MadeFrom(const VPSdk::AlarmEnable& rule, const tagAlarmSingleEnableInfo& item, const std::string& source) {
  if (rule.m_ruleId != 0 || !rule.m_departments.empty() || rule.m_devices.size() != 1) return false;
  const auto& [id, device] = *rule.m_devices.begin();
  if (id != source || device == nullptr) return false;
  const std::vector<int32_t> channels = item.nChannel >= 0 ? std::vector<int32_t>{item.nChannel} : std::vector<int32_t>{};
  const std::vector<int32_t> inputs = item.nInput >= 0 ? std::vector<int32_t>{item.nInput} : std::vector<int32_t>{};
  return device->Channels() == channels && device->Inputs() == inputs && rule.m_alarmTypes.size() == 1 &&
         rule.m_alarmTypes.count(item.nAlarmType) == 1;
}

}  // namespace

namespace VPSdk {

int32_t CPDLLVpsdk::AddAlarmItems(const tagAlarmEnableInfo& info, std::string* document) {
  dsl::DAutoLock<dsl::DMutex> lock(m_alarmLock);
  if (!m_alarmScheme) m_alarmScheme = std::make_unique<AlarmScheme>();
  bool added = false;
  for (uint32_t i = 0; i < info.count && info.items != nullptr; ++i) {
    const tagAlarmSingleEnableInfo& item = info.items[i];
    const std::string source = pdll::TextOf(item.szSourceId);
    // A subscription the scheme holds already (an earlier call's, or this
    // one's twice) is not made again: the server would report each of its
    // alarms once per copy.
    const auto& rules = m_alarmScheme->m_enables;
    if (std::any_of(rules.begin(), rules.end(), [&](const auto& rule) { return MadeFrom(*rule, item, source); }))
      continue;
    dsl::DRef<AlarmEnable> rule = m_alarmScheme->AddAlarmEnable(kSchemeId);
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
  if (added || m_alarmScheme->m_periods.empty()) {
    AlarmTimeRecord& allDay = m_alarmScheme->AddAlarmPeriod(kSchemeId)->AddTime();
    allDay = AlarmTimeRecord{0, 0, 0, 0, 23, 59, 59, 1};
  }
  return WriteAlarmDocument(document);
}

int32_t CPDLLVpsdk::WriteAlarmDocument(std::string* document) {
  XMLAlarmParser writer(m_alarmScheme.get());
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

void CPDLLVpsdk::ForgetAlarmScheme() {
  dsl::DAutoLock<dsl::DMutex> lock(m_alarmLock);
  m_alarmScheme.reset();
  m_alarmSubscribed = false;
}

void CPDLLVpsdk::AlarmSubscriptionAnswered(int32_t result) {
  dsl::DAutoLock<dsl::DMutex> lock(m_alarmLock);
  if (result == VPSDK_RET_SUCCESS && m_alarmScheme) m_alarmSubscribed = true;
}

void CPDLLVpsdk::EndAlarmSubscription() {
  dsl::DAutoLock<dsl::DMutex> lock(m_alarmLock);
  m_alarmSubscribed = false;
}

void CPDLLVpsdk::RestoreAlarmSubscription() {
  // Posted under the lock: a cancellation (or a logout) that comes meanwhile
  // posts after it, so that the server ends up holding what the user left.
  dsl::DAutoLock<dsl::DMutex> lock(m_alarmLock);
  if (!m_alarmSubscribed || !m_alarmScheme) return;
  auto* alarm = dynamic_cast<IVPSDKAlarm*>(Interface(VPSDK_INTERFACE_ALARM));
  std::string document;
  if (alarm == nullptr || WriteAlarmDocument(&document) != 0) return;
  // Nobody waits for its answer: the user's subscription was answered when
  // it was made.
  if (alarm->SetAlarmEnable(document.data(), static_cast<uint32_t>(document.size())) < 0)
    DSL_LOG_WARN("[PSDK] the alarm subscription could not be made again");
}

}  // namespace VPSdk

int VPSDK_EnableAlarm(int handle, const tagAlarmEnableInfo* info, int timeoutMs) {
  auto client = VPSdk::LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (info == nullptr) return VPSDK_RET_INVALID_PARAM;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  auto* alarm = dynamic_cast<VPSdk::IVPSDKAlarm*>(client->Interface(VPSdk::VPSDK_INTERFACE_ALARM));
  auto queue = client->Queue();
  if (alarm == nullptr || !queue) return VPSDK_RET_NOT_READY;
  std::string document;
  const int32_t built = client->AddAlarmItems(*info, &document);
  if (built != 0) return built;
  const int32_t seq = alarm->SetAlarmEnable(document.data(), static_cast<uint32_t>(document.size()));
  if (seq < 0) return VPSDK_RET_SEND_FAILED;
  const int result = queue->WaitForReply(timeoutMs, seq);
  client->AlarmSubscriptionAnswered(result);
  return result;
}

int VPSDK_DisableAlarm(int handle, int timeoutMs) {
  auto client = VPSdk::LookupHandle(handle);
  if (!client) return VPSDK_RET_INVALID_HANDLE;
  if (!VPSdk::pdll::MayWaitHere()) return VPSDK_RET_SEND_FAILED;
  std::shared_lock<std::shared_mutex> use(client->UseLock());
  auto* alarm = dynamic_cast<VPSdk::IVPSDKAlarm*>(client->Interface(VPSdk::VPSDK_INTERFACE_ALARM));
  auto queue = client->Queue();
  if (alarm == nullptr || !queue) return VPSDK_RET_NOT_READY;
  client->ForgetAlarmScheme();
  const int32_t seq = alarm->NotifySchemeInvalidate(kSchemeId, kCancelSubscription);
  if (seq < 0) return VPSDK_RET_SEND_FAILED;
  return queue->WaitForReply(timeoutMs, seq);
}
