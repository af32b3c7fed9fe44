/*
 * Prepares the fixed-size reply records and turns raw reply bytes into them. A record is zeroed,
 * given marker words for some types, and then overwritten by the reply. SplitRecords copies a full
 * record, so prepared values outlast the copy only in PartRecordOf, when a part is short. Record
 * lists take another path: cfl::readRecordList decodes the body and each decoded entry is
 * converted into a RecordFileInfo.
 */
#include "platform/client/core/bodies/ReplyRecords.h"

#include <algorithm>
#include <cstdlib>

#include "platform/protocol/live/PlaybackMessages.h"

namespace VPSdk {

namespace {

// The two words every full alarm record starts with and the pair the
// server's own code expects near the end (at tailOffset).
template <class Record>
Record* PrepareWithMarkers(Record* record, size_t tailOffset) {
  std::memset(record->bytes, 0, Record::kSize);
  WriteLE32(record->bytes + 4, 1);
  // Nothing checks the offset: tailOffset + 8 must lie within the record. With 4448 the words land
  // at 4448 and 4452.
  WriteLE32(record->bytes + tailOffset, 1);
  WriteLE32(record->bytes + tailOffset + 4, 16);
  return record;
}

}  // namespace

AlarmRecord* PrepareAlarmRecord(AlarmRecord* record) { return PrepareWithMarkers(record, 4448); }

ShortAlarmRecord* PrepareShortAlarmRecord(ShortAlarmRecord* record) {
  std::memset(record->bytes, 0, ShortAlarmRecord::kSize);
  return record;
}

PartAlarmRecord* PreparePartAlarmRecord(PartAlarmRecord* record) { return PrepareWithMarkers(record, 4448); }

ExtraWordAlarmRecord* PrepareExtraWordAlarmRecord(ExtraWordAlarmRecord* record) {
  return PrepareWithMarkers(record, 4456);
}

DutyAlarmRecord* PrepareDutyAlarmRecord(DutyAlarmRecord* record) {
  std::memset(record->bytes, 0, DutyAlarmRecord::kSize);
  return record;
}

StructVideoAlarmRecord* PrepareStructVideoAlarmRecord(StructVideoAlarmRecord* record) {
  std::memset(record->bytes, 0, StructVideoAlarmRecord::kSize);
  return record;
}

uint8_t* PrepareAlarmSubRecord(uint8_t* record) {
  std::memset(record, 0, kAlarmSubRecordSize);
  const uint32_t words[] = {16, 1, 0, 1, 0, 0};
  // The six words fill bytes 80 to 103, so byte 104 keeps its zero from the memset.
  for (size_t i = 0; i < 6; ++i) WriteLE32(record + 80 + 4 * i, words[i]);
  return record;
}

PartAlarmRecord PartRecordOf(const uint8_t* data, size_t length) {
  PartAlarmRecord record;
  PreparePartAlarmRecord(&record);
  // If only 4452 bytes arrive, the int at 4452 keeps its prepared 16. Null data leaves the record
  // just as prepared.
  if (data) std::memcpy(record.bytes, data, std::min(length, PartAlarmRecord::kSize));
  return record;
}

RecordFileInfo* InitRecordFileInfo(RecordFileInfo* entry) {
  *entry = RecordFileInfo();
  return entry;
}

namespace {

void CopyText(char* to, size_t width, const std::string& from) {
  // One byte is kept for the NUL, so a 64-byte field takes at most 63 characters. A width of 0
  // would wrap the subtraction.
  const size_t n = std::min(from.size(), width - 1);
  std::memcpy(to, from.data(), n);
  to[n] = 0;
}

}  // namespace

std::vector<RecordFileInfo> ReadRecordList(const uint8_t* data, size_t length, bool longFormat) {
  std::vector<RecordFileInfo> out;
  for (const cfl::RecordFileEntry& w : cfl::readRecordList(data, length, longFormat ? 1 : 0)) {
    RecordFileInfo e;
    e.recordSource = w.source;
    e.recordType = static_cast<int32_t>(w.number4);
    e.beginTime = w.beginTime;
    e.endTime = w.endTime;
    CopyText(e.fileName, sizeof e.fileName, w.fileName);
    e.length = w.number84;
    e.value = static_cast<int64_t>(w.number88);
    e.ssId = static_cast<int32_t>(w.ssId);
    CopyText(e.diskId, sizeof e.diskId, w.diskId);
    e.handle = static_cast<int32_t>(w.handle);
    CopyText(e.text, sizeof e.text, w.text168);
    e.extra = static_cast<int32_t>(w.number232);
    e.number = w.number236;
    e.flag = w.mark ? 1 : 0;
    out.push_back(e);
  }
  return out;
}

}  // namespace VPSdk
