/*
 * Holds group, person and name-pair records in memory and lets callers merge, edit, take out or
 * copy them by code. Records arrive as fixed-width structs, and CodeOf turns the code field into
 * the map key in every lookup, so storing and finding agree on the same text. Group edits go
 * through FindGroup, whose results point into the maps and hold only under m_groupLock. Arguments
 * are checked first, then one mutex covers the whole batch, so another thread sees a batch either
 * not begun or finished.
 */
#include "platform/client/vpsdk/PDLLGroupStore.h"

#include <algorithm>
#include <cstring>

#include "platform/client/vpsdk/VPSDKInterface.h"

namespace VPSdk::pdll {

namespace {

// Codes are fixed fields; one without a terminator ends at its width.
template <size_t N>
std::string CodeOf(const char (&code)[N]) {
  // A code that fills all 32 bytes gives a 32-character key; without the bound the read would run
  // on into the name field.
  return std::string(code, strnlen(code, N));
}

// The order in which a code is looked for among the group types.
constexpr int32_t kSearchOrder[] = {1, 2, 4, 3};

}  // namespace

// ---- Groups ---------------------------------------------------------------------

int32_t PDLLGroupStore::AddGroupList(int32_t type, std::vector<PDLLGroupRecord>* list) {
  if (list == nullptr || type < kFirstGroupType || type > kLastListType) return VPSDK_RET_INVALID_PARAM;
  // The list is taken before types 5 to 7 return, so it ends empty for them too.
  std::vector<PDLLGroupRecord> taken = std::move(*list);
  list->clear();
  if (type > kLastGroupType) return 0;
  dsl::DAutoLock<dsl::DMutex> lock(m_groupLock);
  // This merges: codes kept earlier but missing from the list stay, and the later of two equal
  // codes in one list wins.
  for (const PDLLGroupRecord& record : taken) m_groups[type][CodeOf(record.code)] = record;
  return 0;
}

// A code kept under both types 3 and 4 yields type 4's record, since 4 is searched first. When
// nothing is found, *owner is left unwritten.
PDLLGroupRecord* PDLLGroupStore::FindGroup(const std::string& code, GroupMap** owner) {
  for (int32_t type : kSearchOrder) {
    auto it = m_groups[type].find(code);
    if (it != m_groups[type].end()) {
      *owner = &m_groups[type];
      return &it->second;
    }
  }
  return nullptr;
}

int32_t PDLLGroupStore::UpdateGroupRecords(int32_t count, const PDLLGroupRecord* records) {
  if (records == nullptr) return VPSDK_RET_INVALID_PARAM;
  dsl::DAutoLock<dsl::DMutex> lock(m_groupLock);
  for (int32_t i = 0; i < count; ++i) {
    GroupMap* owner = nullptr;
    if (PDLLGroupRecord* kept = FindGroup(CodeOf(records[i].code), &owner)) *kept = records[i];
  }
  return 0;
}

int32_t PDLLGroupStore::TakeGroupRecords(int32_t count, PDLLGroupRecord* records) {
  if (records == nullptr) return VPSDK_RET_INVALID_PARAM;
  dsl::DAutoLock<dsl::DMutex> lock(m_groupLock);
  for (int32_t i = 0; i < count; ++i) {
    const std::string code = CodeOf(records[i].code);
    GroupMap* owner = nullptr;
    if (PDLLGroupRecord* kept = FindGroup(code, &owner)) {
      // The copy must precede the erase, which destroys the record that kept points to.
      records[i] = *kept;
      owner->erase(code);
    }
  }
  return 0;
}

int32_t PDLLGroupStore::CopyGroupList(const char* rootCoding, int32_t type, int32_t* count, PDLLGroupRecord* list) {
  if (rootCoding == nullptr || count == nullptr) return VPSDK_RET_INVALID_PARAM;
  if (type < kFirstGroupType || type > kLastGroupType) return VPSDK_RET_NO_DATA;
  dsl::DAutoLock<dsl::DMutex> lock(m_groupLock);
  const GroupMap& kept = m_groups[type];
  if (list != nullptr) {
    // *count is read here as the room in list and only then overwritten with the total: with room
    // for 2 and 3 kept, two are copied and *count becomes 3.
    int32_t i = 0;
    for (auto it = kept.begin(); it != kept.end() && i < *count; ++it, ++i) list[i] = it->second;
  }
  *count = static_cast<int32_t>(kept.size());
  return 0;
}

int32_t PDLLGroupStore::ClearGroupList(int32_t type) {
  dsl::DAutoLock<dsl::DMutex> lock(m_groupLock);
  // This check comes before the type check, so type 9 gives VPSDK_RET_NOT_FOUND on an empty store
  // but 0 otherwise.
  const bool any = std::any_of(std::begin(m_groups), std::end(m_groups), [](const GroupMap& m) { return !m.empty(); });
  if (!any) return VPSDK_RET_NOT_FOUND;
  if (type == 0) {
    for (GroupMap& m : m_groups) m.clear();
    return 0;
  }
  if (type < kFirstGroupType || type > kLastGroupType) return 0;
  if (m_groups[type].empty()) return VPSDK_RET_NOT_FOUND;
  m_groups[type].clear();
  return 0;
}

// ---- Persons --------------------------------------------------------------------

int32_t PDLLGroupStore::AddPersonList(std::vector<PDLLPersonRecord>* list) {
  if (list == nullptr) return VPSDK_RET_INVALID_PARAM;
  std::vector<PDLLPersonRecord> taken = std::move(*list);
  list->clear();
  dsl::DAutoLock<dsl::DMutex> lock(m_personLock);
  for (const PDLLPersonRecord& record : taken) m_persons[CodeOf(record.code)] = record;
  return 0;
}

int32_t PDLLGroupStore::AccessPersonRecords(int32_t mode, int32_t count, PDLLPersonRecord* records) {
  if (records == nullptr) return VPSDK_RET_INVALID_PARAM;
  dsl::DAutoLock<dsl::DMutex> lock(m_personLock);
  // Only a store empty at the start fails; codes not found later are skipped and the result is
  // still 0.
  if (mode == kPersonTakeRemove && m_persons.empty()) return VPSDK_RET_NO_GROUP_DATA;
  if (mode != kPersonTakeRemove && mode != kPersonUpdate) return 0;
  for (int32_t i = 0; i < count; ++i) {
    auto it = m_persons.find(CodeOf(records[i].code));
    if (it == m_persons.end()) continue;
    if (mode == kPersonUpdate) {
      it->second = records[i];
    } else {
      records[i] = it->second;
      m_persons.erase(it);
    }
  }
  return 0;
}

size_t PDLLGroupStore::PersonCount() {
  dsl::DAutoLock<dsl::DMutex> lock(m_personLock);
  return m_persons.size();
}

// ---- Name pairs -----------------------------------------------------------------

int32_t PDLLGroupStore::SetNamePairs(int32_t count, const PDLLNamePair* pairs) {
  if (pairs == nullptr) return VPSDK_RET_INVALID_PARAM;
  // A negative count would make a reversed range; as 0 it simply empties the kept pairs.
  std::vector<PDLLNamePair> copy(pairs, pairs + std::max(count, 0));
  dsl::DAutoLock<dsl::DMutex> lock(m_pairLock);
  m_pairs = std::move(copy);
  return 0;
}

std::vector<PDLLNamePair> PDLLGroupStore::NamePairs() {
  dsl::DAutoLock<dsl::DMutex> lock(m_pairLock);
  return m_pairs;
}

}  // namespace VPSdk::pdll
