#pragma once
// `PDLLKeptResults`: the last answers of platform requests that a client
// handle keeps, so that they can be read after the event that announces
// them. The message translation writes them on the client core's callback
// thread, before it posts the event of the same message (the server info
// after it), so a caller woken by that event finds them kept.
//
// Owner: the handle's event queue (CPDLLMessageQueue), for its whole life.
// Threads: any; every kept result has a mutex of its own and no two are ever
// held together.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/EquipmentBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/vpsdk/PDLLEvents.h"
#include "platform/client/vpsdk/PDLLGroupStore.h"
#include "platform/client/vpsdk/PDLLTvWallLayout.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "platform/dsl/DMutex.h"

namespace VPSdk::pdll {

// The texts of any length a handle keeps, one slot each:
//   PDLL_KEPT_TEXT(slot, setter) — the setter is the documented name.
#define PDLL_KEPT_TEXTS(PDLL_KEPT_TEXT)        \
  PDLL_KEPT_TEXT(kUserOrgInfo, SetUserOrgInfo)   \
  PDLL_KEPT_TEXT(kGeneralJson, SetGeneralJson)   \
  PDLL_KEPT_TEXT(kPtzTimeTask, SetPtzTimeTask)   \
  PDLL_KEPT_TEXT(kLastGpsStatus, SetLastGpsStatus) \
  PDLL_KEPT_TEXT(kOwnLineInfo, SetOwnLineInfo)   \
  PDLL_KEPT_TEXT(kBusSchedule, SetBusSchedule)   \
  PDLL_KEPT_TEXT(kLastStations, SetLastStations)

enum class KeptText : int {
#define PDLL_KEPT_SLOT(slot, setter) slot,
  PDLL_KEPT_TEXTS(PDLL_KEPT_SLOT)
#undef PDLL_KEPT_SLOT
  kCount
};

// An address-like answer: a text of 46 and a number (configuration and
// server info).
struct PDLLAddressInfo {
  char text[46] = {};
  int32_t value = 0;
};

// The picture list of a picture query, as its event carries it.
struct PDLLFtpPicList {
  std::vector<PDLLFtpPicEntry> entries;
  int32_t count = 0;
};

// A kept list of entries, each converted from a record of a reply, behind a
// mutex of its own.
template <class Entry>
class PDLLKeptList {
 public:
  // The first count records, each through convert, replace the list (a count
  // of 0, or below, keeps none). Null records with a count above 0: 1009 and
  // nothing changes.
  template <class Record, class Convert>
  int32_t Replace(const Record* records, int32_t count, Convert convert) {
    if (records == nullptr && count > 0) return VPSDK_RET_INVALID_PARAM;
    std::vector<Entry> entries;
    for (int32_t i = 0; i < count; ++i) entries.push_back(convert(records[i]));
    dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
    m_entries = std::move(entries);
    return 0;
  }
  // *count becomes the number kept; up to the caller's *count of them are
  // copied, in order, into list when it is not null. Null count: 1009.
  int32_t Copy(int32_t* count, Entry* list) {
    if (count == nullptr) return VPSDK_RET_INVALID_PARAM;
    dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
    const auto size = static_cast<int32_t>(m_entries.size());
    if (list != nullptr) std::copy_n(m_entries.begin(), std::clamp(*count, 0, size), list);
    *count = size;
    return 0;
  }

 private:
  dsl::DMutex m_mutex;
  std::vector<Entry> m_entries;  // guarded by m_mutex
};

// One value kept behind a mutex of its own: a write replaces it.
template <class T>
class PDLLKeptValue {
 public:
  void Set(T value) {
    dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
    m_value = std::move(value);
  }
  T Get() {
    dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
    return m_value;
  }
  // Exchanges the kept value with the caller's.
  void Swap(T& other) {
    dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
    std::swap(m_value, other);
  }

 private:
  dsl::DMutex m_mutex;
  T m_value{};  // guarded by m_mutex
};

// Values kept by id behind a mutex of their own: a write inserts or
// overwrites the id's value (an owned list replaces, and so frees, the old).
template <class T>
class PDLLKeptMap {
 public:
  void Set(const std::string& id, T value) {
    dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
    m_values[id] = std::move(value);
  }
  // The id's value; false when none is kept.
  bool Get(const std::string& id, T* out) {
    dsl::DAutoLock<dsl::DMutex> lock(m_mutex);
    auto it = m_values.find(id);
    if (it == m_values.end()) return false;
    *out = it->second;
    return true;
  }

 private:
  dsl::DMutex m_mutex;
  std::map<std::string, T> m_values;  // guarded by m_mutex
};

// The PTZ position a query answered: X, Y and zoom, the rest zero.
struct PDLLPtzSitInfo {
  int32_t x = 0;
  int32_t y = 0;
  int32_t zoom = 0;
  uint8_t rest[68] = {};
};
static_assert(sizeof(PDLLPtzSitInfo) == 80, "the kept position record");

// A scheme file kept whole: its id, status, name, template, description and
// its data.
struct PDLLSchemeFile {
  int32_t schemeId = 0;
  int32_t status = 0;
  char schemeName[256] = {};
  int32_t templateId = 0;
  char desc[512] = {};
  std::string data;
};

// One alarm of a kept alarm list, as the client reads it from the record:
// the two leading numbers, the 64-byte text after them, the number at 72,
// the time at 80 and the number near the record's end.
struct PDLLAlarmSummary {
  int32_t first = 0;
  int32_t second = 0;
  char text[64] = {};
  int32_t third = 0;
  int64_t time = 0;
  int64_t last = 0;
};

// One defence zone of a kept defence list: its name, two numbers, two flags.
using PDLLDefenceEntry = DefenceRecord;

// The phone subscription a request left: the request's record, in order.
using PDLLPhoneSubscribe = SetPhoneSubscribeMsg::Subscription;

// One TV wall of the kept list: its id, its state and its name.
struct PDLLTvWallEntry {
  int32_t id;
  int32_t state;
  char name[256];
};

// The traffic-violation record a write or a query leaves behind.
using PDLLTrafficViolation = TrafficViolationRecord;

class PDLLKeptResults {
 public:
  // Preset lists by channel: a new list for a channel replaces the old one.
  // Null channel or list: 1009 and nothing changes.
  int32_t SetPtzPointList(const char* channelId, std::vector<PtzPointEntry>* list);
  int32_t SetTimePtzPointList(const char* channelId, std::vector<TimePtzPointEntry>* list);
  std::vector<PtzPointEntry> PtzPointList(const std::string& channelId);
  std::vector<TimePtzPointEntry> TimePtzPointList(const std::string& channelId);

  // Copied whole; null: 1009.
  int32_t SetTrafficViolation(const PDLLTrafficViolation* record);
  PDLLTrafficViolation TrafficViolation();

  // The TV walls of the last list answered: emptied, then one entry per
  // record of the first count (a count of 0, or below, keeps none). Null
  // records with a count above 0: 1009 and nothing changes.
  int32_t SetTvWallList(const TvWallRecord* records, int32_t count);
  // *count becomes the number of walls kept; up to the caller's *count of
  // them are copied, in the platform's order, into list when it is not null.
  // Null count: 1009.
  int32_t CopyTvWallList(int32_t* count, PDLLTvWallEntry* list);

  // A wall's layout document (a NUL-terminated text, PDLLTvWallLayout.h):
  // the screens and the split windows kept for its wall are replaced by the
  // document's, in document order; other walls keep theirs. A document that
  // does not parse or holds no wall (null too): kTvWallLayoutUnreadable and
  // nothing changes.
  int32_t SetTvWallInfo(const char* document);
  // Copies the screens and windows kept for the wall: 0, or 1014 when none
  // are kept for it. Null screens or windows: 1009.
  int32_t CopyTvWallInfo(int32_t wallId, std::vector<PDLLTvWallPane>* screens, std::vector<PDLLTvWallPane>* windows);

  // ---- Kept by the PTZ, alarm, defence, area and subscription replies ----
  // A position by channel id (inserted or overwritten); null id: 1009.
  int32_t SetPtzSitInfo(const char* id, const PDLLPtzSitInfo& info);
  bool PtzSitInfo(const std::string& id, PDLLPtzSitInfo* out) { return m_ptzSit.Get(id, out); }
  int32_t SetPtzSitSubscribe(int32_t flag);
  int32_t PtzSitSubscribe() { return m_ptzSitSubscribe.Get(); }
  // Emptied, then one entry per scheme; null is ignored.
  void SetSchemeList(const std::vector<AlarmSchemeEntry>* list);
  std::vector<AlarmSchemeEntry> SchemeList() { return m_schemes.Get(); }
  // The old file is dropped and a copy of this one kept; null is ignored.
  void SetSchemeFile(const PDLLSchemeFile* file);
  PDLLSchemeFile SchemeFile() { return m_schemeFile.Get(); }
  // Emptied, then one entry per template; null is ignored.
  void SetTimeTemplates(const std::vector<TimeTemplateEntry>* list);
  std::vector<TimeTemplateEntry> TimeTemplates() { return m_timeTemplates.Get(); }
  // An alarm count by query id; null id: 1009.
  int32_t SetAlarmCount(const char* id, int32_t count);
  bool AlarmCount(const std::string& id, int32_t* out) { return m_alarmCounts.Get(id, out); }
  // An alarm list by query id (the one kept under it goes); null: 1009.
  int32_t SetAlarmList(const char* id, std::vector<PDLLAlarmSummary>* list);
  bool AlarmList(const std::string& id, std::vector<PDLLAlarmSummary>* out) { return m_alarmLists.Get(id, out); }
  // Exchanges the kept defence list with the caller's, which then holds the
  // old one.
  int32_t SwapDefenceList(std::vector<PDLLDefenceEntry>& list);
  std::vector<PDLLDefenceEntry> DefenceList() { return m_defences.Get(); }
  // A counted byte string; null bytes keep an empty one.
  int32_t SetAreaInfo(const char* bytes, int32_t length);
  std::string AreaInfo() { return m_areaInfo.Get(); }
  int32_t SetPhoneSubscribe(const PDLLPhoneSubscribe& record);
  PDLLPhoneSubscribe PhoneSubscribe() { return m_phoneSubscribe.Get(); }

  // Organisation groups, persons and name pairs (locks of their own).
  PDLLGroupStore& Groups() { return m_groups; }

  // Texts. The setters of the documented names replace their slot; a null
  // text is refused with -1 and changes nothing.
#define PDLL_KEPT_SETTER(slot, setter) \
  int32_t setter(const char* text) { return SetText(KeptText::slot, text); }
  PDLL_KEPT_TEXTS(PDLL_KEPT_SETTER)
#undef PDLL_KEPT_SETTER
  int32_t SetText(KeptText slot, const char* text);
  std::string Text(KeptText slot);

  // Replace; texts longer than their field are cut.
  int32_t SetConfigInfo(const char* text, int32_t value);
  PDLLAddressInfo ConfigInfo();
  int32_t SetServerInfo(const char* text, int32_t value);
  PDLLAddressInfo ServerInfo();

  // The owner file's text: at most length - 1 characters of it. Null or a
  // length below 1 keeps an empty file.
  int32_t SetOwnerFile(const char* text, int32_t length);
  std::string OwnerFile();

  // The first count entries (cut to the 256 an event holds).
  int32_t SetFtpPicList(const PDLLFtpPicEntry* entries, int32_t count);
  PDLLFtpPicList FtpPicList();

 private:
  struct TextSlot {
    dsl::DMutex mutex;
    std::string text;  // guarded by mutex
  };
  struct AddressSlot {
    dsl::DMutex mutex;
    PDLLAddressInfo info;  // guarded by mutex
  };
  static int32_t Store(AddressSlot& slot, const char* text, int32_t value);
  static PDLLAddressInfo Load(AddressSlot& slot);

  std::array<TextSlot, static_cast<size_t>(KeptText::kCount)> m_texts;
  AddressSlot m_configInfo;
  AddressSlot m_serverInfo;
  TextSlot m_ownerFile;
  dsl::DMutex m_ftpMutex;
  PDLLFtpPicList m_ftpPics;  // guarded by m_ftpMutex
  dsl::DMutex m_presetMutex;
  std::map<std::string, std::vector<PtzPointEntry>> m_presets;          // guarded by m_presetMutex
  dsl::DMutex m_timePresetMutex;
  std::map<std::string, std::vector<TimePtzPointEntry>> m_timePresets;  // guarded by m_timePresetMutex
  PDLLKeptList<PDLLTvWallEntry> m_tvWalls;
  dsl::DMutex m_tvWallInfoMutex;
  std::map<int32_t, std::vector<PDLLTvWallPane>> m_wallScreens;  // wall id -> screens; guarded by m_tvWallInfoMutex
  std::map<int32_t, std::vector<PDLLTvWallPane>> m_wallWindows;  // wall id -> split windows; guarded by m_tvWallInfoMutex
  dsl::DMutex m_violationMutex;
  PDLLTrafficViolation m_violation{};  // guarded by m_violationMutex
  PDLLGroupStore m_groups;
  PDLLKeptMap<PDLLPtzSitInfo> m_ptzSit;
  PDLLKeptValue<int32_t> m_ptzSitSubscribe;
  PDLLKeptValue<std::vector<AlarmSchemeEntry>> m_schemes;
  PDLLKeptValue<PDLLSchemeFile> m_schemeFile;
  PDLLKeptValue<std::vector<TimeTemplateEntry>> m_timeTemplates;
  PDLLKeptMap<int32_t> m_alarmCounts;
  PDLLKeptMap<std::vector<PDLLAlarmSummary>> m_alarmLists;
  PDLLKeptValue<std::vector<PDLLDefenceEntry>> m_defences;
  PDLLKeptValue<std::string> m_areaInfo;
  PDLLKeptValue<PDLLPhoneSubscribe> m_phoneSubscribe;
};

}  // namespace VPSdk::pdll
