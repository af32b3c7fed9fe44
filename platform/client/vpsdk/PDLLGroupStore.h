#pragma once
// `PDLLGroupStore`: the platform's organisation groups and persons as a
// client handle keeps them between the typed list replies and the change
// notices that edit them (the message translation writes, reads back and
// reports the changes). Groups are kept per list type 1 to 4, each type a map
// from the group's code to its record; persons in one map from code to
// record; name pairs (list type 7) as the last list received.
//
// Owner: the handle's event queue, for its whole life. Threads: any; the
// groups, the persons and the pairs each have their own recursive mutex,
// taken for one operation and released on every path, and never two at once.
// A null argument is refused before any mutex is taken.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dsl/DMutex.h"

namespace VPSdk::pdll {

// One group (organisation) record: the unit of the typed lists.
struct PDLLGroupRecord {
  char code[32];
  char name[128];
  char text1[256];
  char text2[256];
  char type[16];  // the list type as a decimal text
  char text3[64];
  char text4[64];
  char desc[1024];
  int32_t value1;
  int32_t value2;
};
static_assert(sizeof(PDLLGroupRecord) == 1848, "a group record is 1,848 bytes");

// One person record.
struct PDLLPersonRecord {
  char code[32];
  char name[256];
  char text1[256];
  char shortText[128];
  char text2[256];
  char tag1[16];
  char text3[256];
  char text4[64];
  char text5[64];
  char tag2[16];
};
static_assert(sizeof(PDLLPersonRecord) == 1344, "a person record is 1,344 bytes");

// One name pair of list type 7.
struct PDLLNamePair {
  char first[128];
  char second[128];
};
static_assert(sizeof(PDLLNamePair) == 256, "a name pair is two texts of 128");

// Modes of AccessPersonRecords.
enum PDLLPersonAccess : int32_t {
  kPersonUpdate = 5,      // the caller's fields into the kept records
  kPersonTakeRemove = 6,  // the kept fields into the caller's records, then forgotten
};

class PDLLGroupStore {
 public:
  static constexpr int32_t kFirstGroupType = 1;
  static constexpr int32_t kLastGroupType = 4;
  static constexpr int32_t kLastListType = 7;

  // Types 1 to 4 keep the list's records under their codes (a code kept
  // before is overwritten); 5 to 7 are accepted and keep nothing. Another
  // type or a null list: 1009, and the caller keeps the list. On 0 the list
  // has been taken (emptied).
  int32_t AddGroupList(int32_t type, std::vector<PDLLGroupRecord>* list);
  // Overwrites the kept record of each code (types searched 1, 2, 4, 3);
  // codes not kept are skipped. Null records: 1009.
  int32_t UpdateGroupRecords(int32_t count, const PDLLGroupRecord* records);
  // Fills each of the caller's records from the kept one of its code, which
  // is then forgotten; codes not kept are left as they are. Null: 1009.
  int32_t TakeGroupRecords(int32_t count, PDLLGroupRecord* records);
  // Types 1 to 4: *count becomes the number kept; up to the caller's *count
  // of them are copied, in code order, into list when it is not null.
  // Another type: 1013. Null rootCoding or count: 1009.
  int32_t CopyGroupList(const char* rootCoding, int32_t type, int32_t* count, PDLLGroupRecord* list);
  // Type 0: every type; 1 to 4: that type; 1014 when nothing (or nothing of
  // that type) is kept; other types: 0 and nothing changes.
  int32_t ClearGroupList(int32_t type);

  // Keeps the persons under their codes (overwriting). Null: 1009.
  int32_t AddPersonList(std::vector<PDLLPersonRecord>* list);
  // kPersonUpdate or kPersonTakeRemove over the caller's records; taking
  // from an empty store: 1019. Other modes: 0. Null records: 1009.
  int32_t AccessPersonRecords(int32_t mode, int32_t count, PDLLPersonRecord* records);
  size_t PersonCount();

  // Replaces the pairs with a copy of the first count. Null: 1009.
  int32_t SetNamePairs(int32_t count, const PDLLNamePair* pairs);
  std::vector<PDLLNamePair> NamePairs();

 private:
  using GroupMap = std::map<std::string, PDLLGroupRecord>;
  // The kept record of a code and the map that holds it, searching the
  // types in the order 1, 2, 4, 3; null when none. Under m_groupLock.
  PDLLGroupRecord* FindGroup(const std::string& code, GroupMap** owner);

  dsl::DMutex m_groupLock;
  GroupMap m_groups[kLastGroupType + 1];  // by type; index 0 unused; guarded by m_groupLock
  dsl::DMutex m_personLock;
  std::map<std::string, PDLLPersonRecord> m_persons;  // guarded by m_personLock
  dsl::DMutex m_pairLock;
  std::vector<PDLLNamePair> m_pairs;  // guarded by m_pairLock
};

}  // namespace VPSdk::pdll
