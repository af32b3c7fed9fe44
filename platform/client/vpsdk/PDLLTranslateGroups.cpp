// The organisation and person rows of the message translation: the typed
// list reply keeps the lists, the group-change notice edits them and reports
// what changed, the organisation-change and data-change notices are passed
// on. Records arrive as the platform's fixed-size records, one wire string
// each; only whole records are read, and only as many as the body counts.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/vpsdk/PDLLGroupStore.h"
#include "platform/client/vpsdk/PDLLKept.h"
#include "platform/client/vpsdk/PDLLText.h"
#include "platform/client/vpsdk/PDLLTranslateRows.h"
#include "platform/protocol/traffic/InformationMessages.h"

namespace VPSdk::pdll::rows {

namespace {

// The root the typed lists are kept under.
constexpr const char* kRootCoding = "001";
// List types of the typed list reply.
constexpr uint32_t kLastGroupListType = 4;
constexpr uint32_t kPersonListType = 5;
constexpr uint32_t kNamePairListType = 7;
// Change kinds of the group-change notice.
enum GroupChange : int32_t {
  // The organisation kinds 1 to 3 go out unchanged as the change type of the organisation event.
  // The person kinds 4 to 6 are replaced by the two person event numbers below.
  kOrgsAdded = 1,
  kOrgsModified = 2,
  kOrgsDeleted = 3,
  kPersonsAdded = 4,
  kPersonsModified = 5,
  kPersonsDeleted = 6,
};
// What the person events report for additions and modifications, and for
// deletions.
constexpr int32_t kPersonEventChanged = 4;
// These two are numbers of the person event, not GroupChange values, though the ranges overlap: a
// notice of kind 5 is reported as 4 and one of kind 6 as 3.
constexpr int32_t kPersonEventDeleted = 3;
// Organisation-change types that carry their code text, and the last type.
constexpr int32_t kLastTextChange = 3;
constexpr int32_t kLastOrgChange = 6;


// The records of one layout in the body's wire strings, at most `count`.
cfl::InformationRecords ReadRecords(cfl::InformationLayout layout, const std::vector<std::string>& texts,
                                    int32_t count) {
  // Callers pair the layout with the vector of the same letter: A with a, B with b, C with c.
  cfl::InformationRecords all;
  // A negative count becomes 0 before the cast; cast directly, -1 would turn into a huge limit and
  // lift the bound altogether.
  const size_t limit = static_cast<size_t>(std::max(count, 0));
  for (const std::string& text : texts) {
    if (all.size() >= limit) break;
    // Each string may use only what the earlier ones left over: with a count of 5 and 3 records
    // from the first string, the second is read for at most 2. The check above keeps the
    // subtraction from wrapping below zero.
    cfl::InformationRecords one = cfl::readInformationRecords(layout, text.data(), text.size(), limit - all.size());
    all.a.insert(all.a.end(), one.a.begin(), one.a.end());
    all.b.insert(all.b.end(), one.b.begin(), one.b.end());
    all.c.insert(all.c.end(), one.c.begin(), one.c.end());
  }
  return all;
}

std::vector<PDLLGroupRecord> GroupsOf(const std::vector<cfl::InformationRecordA>& records) {
  std::vector<PDLLGroupRecord> out(records.size(), PDLLGroupRecord{});
  for (size_t i = 0; i < records.size(); ++i) {
    const cfl::InformationRecordA& r = records[i];
    PDLLGroupRecord& g = out[i];
    // The numbered names on the two sides do not line up. Code and name take the first two wire
    // texts, so text1 here comes from r.text3, and type sits between text2 and text3 as the fifth.
    // A swapped line still compiles.
    CopyText(g.code, r.text1);
    CopyText(g.name, r.text2);
    CopyText(g.text1, r.text3);
    CopyText(g.text2, r.text4);
    CopyText(g.type, r.text5);
    CopyText(g.text3, r.text6);
    CopyText(g.text4, r.text7);
    CopyText(g.desc, r.text8);
    g.value1 = r.number1;
    g.value2 = r.number2;
  }
  return out;
}

std::vector<PDLLPersonRecord> PersonsOf(const std::vector<cfl::InformationRecordB>& records) {
  std::vector<PDLLPersonRecord> out(records.size(), PDLLPersonRecord{});
  for (size_t i = 0; i < records.size(); ++i) {
    const cfl::InformationRecordB& r = records[i];
    PDLLPersonRecord& p = out[i];
    // The person layout has its own order: shortText is the fourth wire text, and the two tags are
    // the sixth and the tenth.
    CopyText(p.code, r.text1);
    CopyText(p.name, r.text2);
    CopyText(p.text1, r.text3);
    CopyText(p.shortText, r.text4);
    CopyText(p.text2, r.text5);
    CopyText(p.tag1, r.text6);
    CopyText(p.text3, r.text7);
    CopyText(p.text4, r.text8);
    CopyText(p.text5, r.text9);
    CopyText(p.tag2, r.text10);
  }
  return out;
}

std::vector<PDLLNamePair> PairsOf(const std::vector<cfl::InformationRecordC>& records) {
  std::vector<PDLLNamePair> out(records.size(), PDLLNamePair{});
  for (size_t i = 0; i < records.size(); ++i) {
    CopyText(out[i].first, records[i].text1);
    CopyText(out[i].second, records[i].text2);
  }
  return out;
}

// Records whose codes are the comma-separated pieces of text (an empty piece
// gives an empty code; n commas give n + 1 records).
template <class Record>
std::vector<Record> SplitCodes(const char* text) {
  // For "12,,7" the loop finds commas at 2 and 3 and yields the codes "12", "" and "7". The piece
  // is stored before the end test, so the last one, which has no comma after it, is not lost, and
  // an empty text still gives one record.
  std::vector<Record> out;
  const std::string all(text);
  size_t start = 0;
  while (true) {
    const size_t comma = all.find(',', start);
    const std::string piece = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    Record record{};
    BoundedCopy(record.code, piece.c_str());
    out.push_back(record);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The code of a record is not carried into the event. Everything else is read from the records at
// the time of the call, so callers choose whether to build the event before or after the store has
// worked on them.
dsl::DRef<PDLLOrgChangeInfo> OrgEvent(int32_t changeType, const std::vector<PDLLGroupRecord>& records) {
  auto e = dsl::MakeRef<PDLLOrgChangeInfo>();
  e->m_nChangeType = changeType;
  e->m_nCount = static_cast<int32_t>(records.size());
  e->m_records.resize(records.size(), PDLLOrgRecord{});
  for (size_t i = 0; i < records.size(); ++i) {
    const PDLLGroupRecord& g = records[i];
    PDLLOrgRecord& o = e->m_records[i];
    CopyText(o.name, g.name);
    CopyText(o.text1, g.text1);
    CopyText(o.text2, g.text2);
    CopyText(o.type, g.type);
    CopyText(o.text3, g.text3);
    CopyText(o.text4, g.text4);
    CopyText(o.desc, g.desc);
    o.value1 = g.value1;
    o.value2 = g.value2;
  }
  return e;
}

// Takes the person event numbers, not a GroupChange value. As with organisations, the code is left
// out.
dsl::DRef<PDLLPersonChangeInfo> PersonEvent(int32_t changeType, const std::vector<PDLLPersonRecord>& records) {
  auto e = dsl::MakeRef<PDLLPersonChangeInfo>();
  e->m_nChangeType = changeType;
  e->m_nCount = static_cast<int32_t>(records.size());
  e->m_records.resize(records.size(), PDLLPersonInfo{});
  for (size_t i = 0; i < records.size(); ++i) {
    const PDLLPersonRecord& p = records[i];
    PDLLPersonInfo& o = e->m_records[i];
    CopyText(o.name, p.name);
    CopyText(o.text1, p.text1);
    CopyText(o.shortText, p.shortText);
    CopyText(o.text2, p.text2);
    CopyText(o.tag1, p.tag1);
    CopyText(o.text3, p.text3);
    CopyText(o.text4, p.text4);
    CopyText(o.text5, p.text5);
    CopyText(o.tag2, p.tag2);
  }
  return e;
}

void KeepTypedList(const GetGroupByTypeMsg& reply, PDLLGroupStore& store) {
  // As an unsigned number a negative type becomes very large and matches no branch, so the first
  // test needs no lower bound. Types 6 and above 7 also keep nothing.
  const uint32_t type = static_cast<uint32_t>(reply.m_type);
  if (type <= kLastGroupListType) {
    int32_t kept = 0;
    // Asked without a destination, for the number of kept records alone.
    store.CopyGroupList(kRootCoding, static_cast<int32_t>(type), &kept, nullptr);
    // The old list must go before the new one is added; clearing afterwards would drop the records
    // just received.
    if (kept > 0) store.ClearGroupList(static_cast<int32_t>(type));
    std::vector<PDLLGroupRecord> list =
        GroupsOf(ReadRecords(cfl::InformationLayout::A, reply.m_reply1, reply.m_replyCount).a);
    store.AddGroupList(static_cast<int32_t>(type), &list);  // a refused list dies here
  } else if (type == kPersonListType) {
    // There is no clearing step here, unlike for the group lists. The persons-added notice uses
    // the same store call.
    std::vector<PDLLPersonRecord> list =
        PersonsOf(ReadRecords(cfl::InformationLayout::B, reply.m_reply3, reply.m_replyCount).b);
    store.AddPersonList(&list);
  } else if (type == kNamePairListType) {
    const std::vector<PDLLNamePair> pairs =
        PairsOf(ReadRecords(cfl::InformationLayout::C, reply.m_reply2, reply.m_replyCount).c);
    store.SetNamePairs(static_cast<int32_t>(pairs.size()), pairs.data());
  }
}

// The list type of an addition: the first record's type text as a number.
int32_t ListTypeOf(const std::vector<PDLLGroupRecord>& records) {
  // Only the first record decides, so one notice is kept under one type. A type text of "3" gives
  // 3; one that does not begin with a number gives 0, the same as no records.
  return records.empty() ? 0 : std::atoi(records.front().type);
}

// 0, or the store's refusal of a person deletion (then nothing is posted).
int32_t ApplyChange(const VSSTGroupChangedMsg& notice, IPDLLEventSink& sink) {
  PDLLGroupStore& store = sink.Kept().Groups();
  // Bounds the additions and modifications only; the deletions take their number of records from
  // the commas in m_text.
  const int32_t count = notice.m_recordCount;
  switch (notice.m_changeType) {
    case kOrgsAdded: {
      std::vector<PDLLGroupRecord> added =
          GroupsOf(ReadRecords(cfl::InformationLayout::A, notice.m_records1, count).a);
      // Built before the store call, because the store receives the vector itself by pointer and
      // may empty it. The post still comes last, so whoever it wakes finds the store already
      // updated.
      auto e = OrgEvent(kOrgsAdded, added);
      // An addition without records names no list type: nothing is kept.
      if (!added.empty()) store.AddGroupList(ListTypeOf(added), &added);
      sink.Post(e.get());
      return 0;
    }
    case kOrgsModified: {
      const std::vector<PDLLGroupRecord> changed =
          GroupsOf(ReadRecords(cfl::InformationLayout::A, notice.m_records1, count).a);
      store.UpdateGroupRecords(static_cast<int32_t>(changed.size()), changed.data());
      sink.Post(OrgEvent(kOrgsModified, changed).get());
      return 0;
    }
    case kOrgsDeleted: {
      std::vector<PDLLGroupRecord> gone = SplitCodes<PDLLGroupRecord>(notice.m_text);
      // SplitCodes sets nothing but the code, and OrgEvent does not copy the code. What the event
      // tells of a deleted organisation therefore has to be written into gone by this call, so the
      // event is built after it.
      store.TakeGroupRecords(static_cast<int32_t>(gone.size()), gone.data());
      sink.Post(OrgEvent(kOrgsDeleted, gone).get());
      return 0;
    }
    case kPersonsAdded: {
      std::vector<PDLLPersonRecord> added =
          PersonsOf(ReadRecords(cfl::InformationLayout::B, notice.m_records3, count).b);
      // Same order as for added organisations: event first, then the store call that gets the
      // vector, then the post.
      auto e = PersonEvent(kPersonEventChanged, added);
      store.AddPersonList(&added);
      sink.Post(e.get());
      return 0;
    }
    case kPersonsModified: {
      std::vector<PDLLPersonRecord> changed =
          PersonsOf(ReadRecords(cfl::InformationLayout::B, notice.m_records3, count).b);
      // The records are handed over writable and the event is built afterwards, so it reports them
      // as the store leaves them. The answer is not used, and the event is posted either way.
      store.AccessPersonRecords(kPersonUpdate, static_cast<int32_t>(changed.size()), changed.data());
      sink.Post(PersonEvent(kPersonEventChanged, changed).get());
      return 0;
    }
    case kPersonsDeleted: {
      std::vector<PDLLPersonRecord> gone = SplitCodes<PDLLPersonRecord>(notice.m_text);
      // The store has to fill in the records here too, since only their codes are known. Unlike
      // the organisation deletion, its answer decides whether an event follows.
      const int32_t answer =
          store.AccessPersonRecords(kPersonTakeRemove, static_cast<int32_t>(gone.size()), gone.data());
      if (answer != 0) return answer;
      sink.Post(PersonEvent(kPersonEventDeleted, gone).get());
      return 0;
    }
    default:
      // An unknown kind changes nothing in the store and posts nothing.
      return 0;
  }
}

}  // namespace

void GroupsByType(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto event = PlainEventOf(body);
  const auto* reply = dynamic_cast<const GetGroupByTypeMsg*>(&body);
  // A failed reply leaves the kept lists as they were. The event is posted in every case, and
  // after the lists are stored, so a caller it wakes can read them at once.
  if (reply != nullptr && body.m_retVal == 0) KeepTypedList(*reply, sink.Kept().Groups());
  sink.Post(event.get());
}

void GroupChanged(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  // A refused deletion shows only in the missing event; the answer itself goes no further.
  if (const auto* notice = dynamic_cast<const VSSTGroupChangedMsg*>(&body)) (void)ApplyChange(*notice, sink);
}

void OrgChange(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  const auto* notice = dynamic_cast<const OrgChangeMsg*>(&body);
  if (notice == nullptr || notice->m_changeType < 1 || notice->m_changeType > kLastOrgChange) return;
  auto e = dsl::MakeRef<PDLLDeviceChangeInfo>();
  e->m_nChangeType = notice->m_changeType;
  // Types 4 to 6 are posted too, but with the text left as the new event has it.
  if (notice->m_changeType <= kLastTextChange) CopyText(e->m_szChange, notice->m_notice);
  sink.Post(e.get());
}

void DataChange(const VPSDKCBMessage& body, IPDLLEventSink& sink) {
  auto e = dsl::MakeRef<PDLLDataChangeInfo>();
  // These three come from the base message, so the event is posted with them even when the body is
  // of another class and the values and blocks below stay unfilled.
  e->m_nSeq = body.m_sequence;
  e->m_nResult = body.m_retVal;
  e->m_nCmd = body.m_cmd;
  if (const auto* notice = dynamic_cast<const UserDateChangeMsg*>(&body)) {
    e->m_llValues[0] = notice->m_param1;
    e->m_llValues[1] = notice->m_param2;
    // The copies below take their length from the event's side. Changing the size of a block on
    // one side alone stops the build instead of reading past the notice.
    static_assert(sizeof e->m_block1 == sizeof notice->m_msg1 && sizeof e->m_block2 == sizeof notice->m_msg2);
    // Copied as raw bytes, not as text: zeros inside a block survive and no terminator is added.
    std::memcpy(e->m_block1, notice->m_msg1, sizeof e->m_block1);
    std::memcpy(e->m_block2, notice->m_msg2, sizeof e->m_block2);
  }
  sink.Post(e.get());
}

}  // namespace VPSdk::pdll::rows
