#include "platform/client/core/bodies/ReplyRecords.h"

#include <algorithm>
#include <cstdlib>

namespace VPSdk {

namespace {

// The two words every full alarm record starts with and the pair the
// server's own code expects near the end (at tailOffset).
template <class Record>
Record* PrepareWithMarkers(Record* record, size_t tailOffset) {
  std::memset(record->bytes, 0, Record::kSize);
  WriteLE32(record->bytes + 4, 1);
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

uint8_t* PrepareAlarmSubRecord(uint8_t* record) {
  std::memset(record, 0, kAlarmSubRecordSize);
  const uint32_t words[] = {16, 1, 0, 1, 0, 0};
  for (size_t i = 0; i < 6; ++i) WriteLE32(record + 80 + 4 * i, words[i]);
  return record;
}

PartAlarmRecord PartRecordOf(const uint8_t* data, size_t length) {
  PartAlarmRecord record;
  PreparePartAlarmRecord(&record);
  if (data) std::memcpy(record.bytes, data, std::min(length, PartAlarmRecord::kSize));
  return record;
}

RecordFileInfo* InitRecordFileInfo(RecordFileInfo* entry) {
  *entry = RecordFileInfo();
  return entry;
}

namespace {

void CopyText(char* to, size_t width, const uint8_t* from) {
  const std::string text = ReadText(from, width - 1);
  std::memcpy(to, text.data(), text.size());
  to[text.size()] = 0;
}

// The plain form: the entry's number is a decimal text in the last word.
RecordFileInfo ReadPlainRecord(const uint8_t* r) {
  RecordFileInfo e;
  e.recordSource = r[0];
  e.recordType = static_cast<int32_t>(ReadLE32(r + 4));
  e.beginTime = ReadLE32(r + 12);
  e.endTime = ReadLE32(r + 16);
  CopyText(e.fileName, sizeof e.fileName, r + 20);
  e.length = ReadLE32(r + 84);
  e.value = static_cast<int64_t>(ReadLE64(r + 88));
  e.ssId = static_cast<int32_t>(ReadLE32(r + 96));
  CopyText(e.diskId, sizeof e.diskId, r + 100);
  e.handle = static_cast<int32_t>(ReadLE32(r + 164));
  CopyText(e.text, sizeof e.text, r + 168);
  e.extra = static_cast<int32_t>(ReadLE32(r + 232));
  e.number = std::atoi(ReadText(r + 236, 4).c_str());
  e.flag = 0;
  return e;
}

// The long form: the last word says whether the entry is flagged.
RecordFileInfo ReadLongRecord(const uint8_t* r) {
  RecordFileInfo e;
  e.recordSource = r[4];
  e.recordType = static_cast<int32_t>(ReadLE32(r + 8));
  e.beginTime = ReadLE32(r + 12);
  e.endTime = ReadLE32(r + 16);
  e.length = ReadLE32(r + 20);
  CopyText(e.fileName, sizeof e.fileName, r + 24);
  e.value = static_cast<int64_t>(ReadLE64(r + 88));
  e.ssId = static_cast<int32_t>(ReadLE32(r + 96));
  e.handle = static_cast<int32_t>(ReadLE32(r + 100));
  CopyText(e.diskId, sizeof e.diskId, r + 104);
  CopyText(e.text, sizeof e.text, r + 168);
  e.extra = static_cast<int32_t>(ReadLE32(r + 232));
  e.flag = ReadLE32(r + 236) == 1 ? 1 : 0;
  return e;
}

}  // namespace

std::vector<RecordFileInfo> ReadRecordList(const uint8_t* data, size_t length, bool longFormat) {
  const size_t size = longFormat ? kLongRecordWireSize : kRecordWireSize;
  std::vector<RecordFileInfo> out;
  if (data == nullptr) return out;
  out.reserve(length / size);
  for (size_t at = 0; at + size <= length; at += size) {
    out.push_back(longFormat ? ReadLongRecord(data + at) : ReadPlainRecord(data + at));
  }
  return out;
}

}  // namespace VPSdk
