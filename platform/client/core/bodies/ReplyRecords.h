#pragma once
// The fixed-size binary records of the alarm and recording query replies.
//
// The servers send them little-endian, back to back. They are carried as
// byte blocks of their exact size and read field by field with explicit
// widths (never by casting the block to a struct), so the layout does not
// depend on this machine's alignment or byte order. A reply whose length is
// not a multiple of the record size loses its incomplete tail: counts come
// from the bytes actually held, never from a count the peer states.
//
// Plain functions on caller memory; no state, any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace VPSdk {

// ---- Little-endian reads and writes at explicit offsets ---------------------

inline uint32_t ReadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint64_t ReadLE64(const uint8_t* p) {
  return static_cast<uint64_t>(ReadLE32(p)) | static_cast<uint64_t>(ReadLE32(p + 4)) << 32;
}
inline void WriteLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void WriteLE64(uint8_t* p, uint64_t v) {
  WriteLE32(p, static_cast<uint32_t>(v));
  WriteLE32(p + 4, static_cast<uint32_t>(v >> 32));
}
// A text field of width bytes: up to its first NUL, never past the width.
inline std::string ReadText(const uint8_t* p, size_t width) {
  const void* end = std::memchr(p, 0, width);
  return std::string(reinterpret_cast<const char*>(p), end ? static_cast<const uint8_t*>(end) - p : width);
}

// A record of N bytes exactly, read through its accessors.
template <size_t N>
struct FixedRecord {
  static constexpr size_t kSize = N;
  uint8_t bytes[N] = {};
  int32_t Int32At(size_t offset) const { return static_cast<int32_t>(ReadLE32(bytes + offset)); }
  int64_t Int64At(size_t offset) const { return static_cast<int64_t>(ReadLE64(bytes + offset)); }
  std::string TextAt(size_t offset, size_t width) const { return ReadText(bytes + offset, width); }
};

// ---- Alarm query records ---------------------------------------------------

// "cuQueryAlarm" reply record. The client reads the ints at 0, 4, 72 and
// 4,452, the 64-byte text at 8 and the 64-bit value at 80.
struct AlarmRecord : FixedRecord<4776> {
  static constexpr size_t kTextOffset = 8, kTextWidth = 64, kInt72 = 72, kInt64At80 = 80, kInt4452 = 4452;
};
// The record of alarm types 201 to 299: all zero when prepared.
struct ShortAlarmRecord : FixedRecord<4544> {};
// One part of the extended ("cuQueryAlarmEx") reply.
struct PartAlarmRecord : FixedRecord<5096> {};
// The type-1607 query's record, with an extra word.
struct ExtraWordAlarmRecord : FixedRecord<4784> {};
// The duty ("QueryZhAlarm") record.
struct DutyAlarmRecord : FixedRecord<5624> {};
// The type-1621 query's record (the structured form): all zero when prepared.
struct StructVideoAlarmRecord : FixedRecord<4912> {};
static_assert(sizeof(AlarmRecord) == 4776 && sizeof(ShortAlarmRecord) == 4544 && sizeof(PartAlarmRecord) == 5096 &&
                  sizeof(ExtraWordAlarmRecord) == 4784 && sizeof(DutyAlarmRecord) == 5624 &&
                  sizeof(StructVideoAlarmRecord) == 4912,
              "reply records are their wire size");

// The preparation routines: each sets up one record before the reply is
// copied over it, and returns it.
AlarmRecord* PrepareAlarmRecord(AlarmRecord* record);
ShortAlarmRecord* PrepareShortAlarmRecord(ShortAlarmRecord* record);
PartAlarmRecord* PreparePartAlarmRecord(PartAlarmRecord* record);
ExtraWordAlarmRecord* PrepareExtraWordAlarmRecord(ExtraWordAlarmRecord* record);
DutyAlarmRecord* PrepareDutyAlarmRecord(DutyAlarmRecord* record);
StructVideoAlarmRecord* PrepareStructVideoAlarmRecord(StructVideoAlarmRecord* record);
// The 105-byte query sub-record of the types 1607, 1612 and 1621: 80 zero
// bytes, the ints 16, 1, 0, 1, 0, 0 and a zero byte.
constexpr size_t kAlarmSubRecordSize = 105;
uint8_t* PrepareAlarmSubRecord(uint8_t* record);

// Splits a reply into prepared records of the type; the incomplete tail is dropped.
template <class Record, Record* (*Prepare)(Record*)>
std::vector<Record> SplitRecords(const uint8_t* data, size_t length) {
  std::vector<Record> out(data ? length / Record::kSize : 0);
  for (size_t i = 0; i < out.size(); ++i) {
    Prepare(&out[i]);
    std::memcpy(out[i].bytes, data + i * Record::kSize, Record::kSize);
  }
  return out;
}
// One part of a multi-part reply: a longer part is cut, a shorter one keeps
// the prepared tail.
PartAlarmRecord PartRecordOf(const uint8_t* data, size_t length);

// ---- Recording query records -------------------------------------------------

// One recorded file of a record query, as the client keeps it. A new entry
// has every field zero except number, 1.
struct RecordFileInfo {
  uint8_t recordSource = 0;
  int32_t recordType = 0;
  uint32_t beginTime = 0;
  uint32_t endTime = 0;
  char fileName[64] = {};
  uint32_t length = 0;
  int32_t number = 1;
  int64_t value = 0;  // copied unchanged
  int32_t ssId = 0;
  char diskId[64] = {};
  int32_t handle = 0;
  char text[64] = {};  // copied unchanged
  int32_t extra = 0;   // copied unchanged
  uint8_t flag = 0;
};
static_assert(sizeof(RecordFileInfo) == 240, "record-file entry");
RecordFileInfo* InitRecordFileInfo(RecordFileInfo* entry);

// The entries of a record-list reply body, in its plain (240-byte) or long
// (264-byte, asked with query flag 1) wire form; a partial tail is ignored.
std::vector<RecordFileInfo> ReadRecordList(const uint8_t* data, size_t length, bool longFormat);

}  // namespace VPSdk
