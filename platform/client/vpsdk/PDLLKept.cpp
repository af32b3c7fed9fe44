/*
 * Keeps results of platform messages so that they can be read later, long after the message itself
 * is gone. The setters check their arguments, build the new value where that takes work, and then
 * replace the old one; the readers shown hand out copies, so a caller never holds a reference into
 * kept data. Values that belong together, such as a text with its number or a wall's screens with
 * its windows, are written and read under one mutex so that they match.
 */
#include "platform/client/vpsdk/PDLLKept.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/client/core/bodies/BodyBases.h"
#include "platform/client/vpsdk/PDLLText.h"

namespace VPSdk::pdll {

namespace {

// Taken from the event's own array, so the cap on kept pictures follows that array's size.
constexpr int32_t kPicturesMax = static_cast<int32_t>(std::extent_v<decltype(PDLLFtpPicInfo::m_entries)>);

}  // namespace

int32_t PDLLKeptResults::SetPtzSitInfo(const char* id, const PDLLPtzSitInfo& info) {
  if (id == nullptr) return VPSDK_RET_INVALID_PARAM;
  m_ptzSit.Set(id, info);
  return 0;
}

int32_t PDLLKeptResults::SetPtzSitSubscribe(int32_t flag) {
  m_ptzSitSubscribe.Set(flag);
  return 0;
}

void PDLLKeptResults::SetSchemeList(const std::vector<AlarmSchemeEntry>* list) {
  // A null list leaves the schemes kept before in place, whereas an empty list is stored like any
  // other.
  if (list != nullptr) m_schemes.Set(*list);
}

void PDLLKeptResults::SetSchemeFile(const PDLLSchemeFile* file) {
  if (file != nullptr) m_schemeFile.Set(*file);
}

void PDLLKeptResults::SetTimeTemplates(const std::vector<TimeTemplateEntry>* list) {
  if (list != nullptr) m_timeTemplates.Set(*list);
}

int32_t PDLLKeptResults::SetAlarmCount(const char* id, int32_t count) {
  if (id == nullptr) return VPSDK_RET_INVALID_PARAM;
  m_alarmCounts.Set(id, count);
  return 0;
}

int32_t PDLLKeptResults::SetAlarmList(const char* id, std::vector<PDLLAlarmSummary>* list) {
  if (id == nullptr || list == nullptr) return VPSDK_RET_INVALID_PARAM;
  // The list is handed over as an rvalue and not cleared here, so the caller must not count on its
  // contents afterwards.
  m_alarmLists.Set(id, std::move(*list));
  return 0;
}

int32_t PDLLKeptResults::SwapDefenceList(std::vector<PDLLDefenceEntry>& list) {
  m_defences.Swap(list);
  return 0;
}

int32_t PDLLKeptResults::SetAreaInfo(const char* bytes, int32_t length) {
  // Null bytes or a length of 0 or less store an empty text and still return 0. Otherwise exactly
  // length bytes are kept, including zero bytes among them.
  m_areaInfo.Set(bytes != nullptr && length > 0 ? std::string(bytes, static_cast<size_t>(length)) : std::string());
  return 0;
}

int32_t PDLLKeptResults::SetPhoneSubscribe(const PDLLPhoneSubscribe& record) {
  m_phoneSubscribe.Set(record);
  return 0;
}

int32_t PDLLKeptResults::SetText(KeptText slot, const char* text) {
  // The slot is checked before it serves as an index into m_texts. The failure here is -1, not
  // VPSDK_RET_INVALID_PARAM as in the neighbouring setters.
  if (text == nullptr || slot >= KeptText::kCount) return -1;
  TextSlot& kept = m_texts[static_cast<size_t>(slot)];
  dsl::DAutoLock<dsl::DMutex> lock(kept.mutex);
  kept.text = text;
  return 0;
}

std::string PDLLKeptResults::Text(KeptText slot) {
  if (slot >= KeptText::kCount) return {};
  TextSlot& kept = m_texts[static_cast<size_t>(slot)];
  dsl::DAutoLock<dsl::DMutex> lock(kept.mutex);
  return kept.text;
}

// A null text is stored as an empty one and the value is still replaced. Both change under one
// lock, so Load cannot pair an old text with a new value.
int32_t PDLLKeptResults::Store(AddressSlot& slot, const char* text, int32_t value) {
  dsl::DAutoLock<dsl::DMutex> lock(slot.mutex);
  BoundedCopy(slot.info.text, text ? text : "");
  slot.info.value = value;
  return 0;
}

PDLLAddressInfo PDLLKeptResults::Load(AddressSlot& slot) {
  dsl::DAutoLock<dsl::DMutex> lock(slot.mutex);
  return slot.info;
}

int32_t PDLLKeptResults::SetConfigInfo(const char* text, int32_t value) { return Store(m_configInfo, text, value); }
PDLLAddressInfo PDLLKeptResults::ConfigInfo() { return Load(m_configInfo); }
int32_t PDLLKeptResults::SetServerInfo(const char* text, int32_t value) { return Store(m_serverInfo, text, value); }
PDLLAddressInfo PDLLKeptResults::ServerInfo() { return Load(m_serverInfo); }

int32_t PDLLKeptResults::SetOwnerFile(const char* text, int32_t length) {
  std::string file;
  // The last of the length bytes is never read: length 5 over "abcdef" keeps "abcd", and an
  // earlier zero ends the text sooner. Null or a length of 1 or less stores an empty text,
  // replacing the previous one.
  if (text != nullptr && length > 1) file.assign(text, strnlen(text, static_cast<size_t>(length - 1)));
  dsl::DAutoLock<dsl::DMutex> lock(m_ownerFile.mutex);
  m_ownerFile.text = std::move(file);
  return 0;
}

std::string PDLLKeptResults::OwnerFile() {
  dsl::DAutoLock<dsl::DMutex> lock(m_ownerFile.mutex);
  return m_ownerFile.text;
}

int32_t PDLLKeptResults::SetFtpPicList(const PDLLFtpPicEntry* entries, int32_t count) {
  if (entries == nullptr) return VPSDK_RET_INVALID_PARAM;
  // A count of -1 becomes 0 and empties the kept list; one above kPicturesMax keeps the first
  // kPicturesMax entries. The stored count is the clamped one, so it matches the entries.
  const int32_t kept = std::clamp<int32_t>(count, 0, kPicturesMax);
  PDLLFtpPicList list;
  list.entries.assign(entries, entries + kept);
  list.count = kept;
  dsl::DAutoLock<dsl::DMutex> lock(m_ftpMutex);
  m_ftpPics = std::move(list);
  return 0;
}

PDLLFtpPicList PDLLKeptResults::FtpPicList() {
  dsl::DAutoLock<dsl::DMutex> lock(m_ftpMutex);
  return m_ftpPics;
}

namespace {

// Gives both preset setters the same behaviour: the channel's whole list is replaced, not merged,
// and the caller's list ends empty. An empty list is kept as the channel's entry. Null arguments
// are refused before the list is touched.
template <class Entry>
int32_t Replace(dsl::DMutex& mutex, std::map<std::string, std::vector<Entry>>& kept, const char* channelId,
                std::vector<Entry>* list) {
  if (channelId == nullptr || list == nullptr) return VPSDK_RET_INVALID_PARAM;
  std::vector<Entry> taken = std::move(*list);
  list->clear();
  dsl::DAutoLock<dsl::DMutex> lock(mutex);
  kept[channelId] = std::move(taken);
  return 0;
}

template <class Entry>
std::vector<Entry> Find(dsl::DMutex& mutex, std::map<std::string, std::vector<Entry>>& kept, const std::string& id) {
  dsl::DAutoLock<dsl::DMutex> lock(mutex);
  auto it = kept.find(id);
  // Looking up with find rather than operator[] keeps reads from adding channels. An unknown
  // channel and one with an empty list look the same to the caller.
  return it == kept.end() ? std::vector<Entry>{} : it->second;
}

}  // namespace

int32_t PDLLKeptResults::SetPtzPointList(const char* channelId, std::vector<PtzPointEntry>* list) {
  return Replace(m_presetMutex, m_presets, channelId, list);
}
int32_t PDLLKeptResults::SetTimePtzPointList(const char* channelId, std::vector<TimePtzPointEntry>* list) {
  return Replace(m_timePresetMutex, m_timePresets, channelId, list);
}
std::vector<PtzPointEntry> PDLLKeptResults::PtzPointList(const std::string& channelId) {
  return Find(m_presetMutex, m_presets, channelId);
}
std::vector<TimePtzPointEntry> PDLLKeptResults::TimePtzPointList(const std::string& channelId) {
  return Find(m_timePresetMutex, m_timePresets, channelId);
}

int32_t PDLLKeptResults::SetTrafficViolation(const PDLLTrafficViolation* record) {
  if (record == nullptr) return VPSDK_RET_INVALID_PARAM;
  dsl::DAutoLock<dsl::DMutex> lock(m_violationMutex);
  m_violation = *record;
  return 0;
}

PDLLTrafficViolation PDLLKeptResults::TrafficViolation() {
  dsl::DAutoLock<dsl::DMutex> lock(m_violationMutex);
  return m_violation;
}

int32_t PDLLKeptResults::SetTvWallList(const TvWallRecord* records, int32_t count) {
  return m_tvWalls.Replace(records, count, [](const TvWallRecord& record) {
    // Starting from a value-initialised entry keeps indeterminate bytes out of members not set
    // here. The id is narrowed to 32 bits, so it must fit in them.
    PDLLTvWallEntry entry{};
    entry.id = static_cast<int32_t>(record.dbid);
    entry.state = record.stat;
    CopyText(entry.name, record.name);
    return entry;
  });
}

int32_t PDLLKeptResults::CopyTvWallList(int32_t* count, PDLLTvWallEntry* list) { return m_tvWalls.Copy(count, list); }

int32_t PDLLKeptResults::SetTvWallInfo(const char* document) {
  PDLLTvWallLayout layout;
  // The document is parsed before the lock is taken, and a failed read returns before either map
  // changes, so the wall's earlier layout survives. A null document is passed with length 0
  // because strlen must not see it.
  const int32_t read = ReadTvWallLayout(document, document ? std::strlen(document) : 0, &layout);
  if (read != 0) return read;
  dsl::DAutoLock<dsl::DMutex> lock(m_tvWallInfoMutex);
  // Both maps get the same wall id under one lock; CopyTvWallInfo relies on this pairing.
  m_wallScreens[layout.wallId] = std::move(layout.screens);
  m_wallWindows[layout.wallId] = std::move(layout.windows);
  return 0;
}

int32_t PDLLKeptResults::CopyTvWallInfo(int32_t wallId, std::vector<PDLLTvWallPane>* screens,
                                        std::vector<PDLLTvWallPane>* windows) {
  if (screens == nullptr || windows == nullptr) return VPSDK_RET_INVALID_PARAM;
  dsl::DAutoLock<dsl::DMutex> lock(m_tvWallInfoMutex);
  // Searching the screens alone is enough, since SetTvWallInfo writes both maps together. For an
  // unknown wall the caller's vectors stay as they were.
  const auto kept = m_wallScreens.find(wallId);
  if (kept == m_wallScreens.end()) return VPSDK_RET_NOT_FOUND;
  *screens = kept->second;
  *windows = m_wallWindows[wallId];
  return 0;
}

}  // namespace VPSdk::pdll
