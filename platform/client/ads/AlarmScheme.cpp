/*
 * Creates and looks up the items of an alarm scheme; the four Add operations share one helper, and
 * numbers are found by linear scan, devices by map key.
 */
#include "platform/client/ads/AlarmScheme.h"

#include <algorithm>

namespace VPSdk {

bool AlarmDevice::HasChannel(int32_t number) const {
  return std::find(m_channels.begin(), m_channels.end(), number) != m_channels.end();
}

bool AlarmDevice::HasInput(int32_t number) const {
  return std::find(m_inputs.begin(), m_inputs.end(), number) != m_inputs.end();
}

AlarmDevice* AlarmEnable::FindDevice(const std::string& id) {
  auto it = m_devices.find(id);
  return it == m_devices.end() ? nullptr : it->second.get();
}

AlarmDevice* AlarmEnable::AddDevice(const std::string& id) {
  // Indexing the map makes an empty slot for a new id, which is then filled; an id already present
  // keeps its device with its channels and inputs.
  std::unique_ptr<AlarmDevice>& slot = m_devices[id];
  if (!slot) slot = std::make_unique<AlarmDevice>(id);
  return slot.get();
}

namespace {
// The list and the caller share one item, so what the caller fills in later shows up in the
// scheme.
template <class Item>
dsl::DRef<Item> Append(std::vector<dsl::DRef<Item>>& list, uint64_t schemeId) {
  dsl::DRef<Item> item = dsl::MakeRef<Item>(schemeId);
  list.push_back(item);
  return item;
}
}  // namespace

dsl::DRef<AlarmPeriod> AlarmScheme::AddAlarmPeriod(uint64_t schemeId) { return Append(m_periods, schemeId); }
dsl::DRef<AlarmEnable> AlarmScheme::AddAlarmEnable(uint64_t schemeId) { return Append(m_enables, schemeId); }
dsl::DRef<AlarmLink> AlarmScheme::AddAlarmLink(uint64_t schemeId) { return Append(m_links, schemeId); }
dsl::DRef<AlarmMetadata> AlarmScheme::AddAlarmMetadata(uint64_t schemeId) { return Append(m_metadata, schemeId); }

}  // namespace VPSdk
