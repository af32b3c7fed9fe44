// The fixed binary records of the alarm and recording replies: sizes, the
// prepared values, little-endian reads at their offsets, and replies whose
// length is not a whole number of records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/RecordingBodies.h"
#include "platform/client/core/bodies/ReplyRecords.h"

using namespace VPSdk;

namespace {

std::vector<uint8_t> Bytes(size_t n, uint8_t fill = 0) { return std::vector<uint8_t>(n, fill); }

}  // namespace

TEST(ReplyRecords, AlarmRepliesSplitIntoWholeRecords) {
  // 9,553 bytes: two records of either size and a tail that is dropped.
  std::vector<uint8_t> reply = Bytes(9553, 0xEE);
  // A full record is 4776 bytes, so this writes at offset 72 of the second one. Two records take
  // 9552 bytes, leaving one byte over.
  WriteLE32(reply.data() + 4776 + 72, 0x01020304);
  WriteLE64(reply.data() + 4776 + 80, 0x1122334455667788ull);
  const auto full = SplitRecords<AlarmRecord, PrepareAlarmRecord>(reply.data(), reply.size());
  ASSERT_EQ(2u, full.size());
  EXPECT_EQ(0x01020304, full[1].Int32At(AlarmRecord::kInt72));
  EXPECT_EQ(0x1122334455667788ll, full[1].Int64At(AlarmRecord::kInt64At80));
  const auto shortOnes = SplitRecords<ShortAlarmRecord, PrepareShortAlarmRecord>(reply.data(), reply.size());
  EXPECT_EQ(2u, shortOnes.size());
  // A null buffer gives no records even with a non-zero length, and 4775 bytes are one short of a
  // full record.
  EXPECT_TRUE((SplitRecords<AlarmRecord, PrepareAlarmRecord>(nullptr, 9553).empty()));
  EXPECT_TRUE((SplitRecords<AlarmRecord, PrepareAlarmRecord>(reply.data(), 4775).empty()));
}

TEST(ReplyRecords, PreparedRecordsCarryTheirMarkers) {
  AlarmRecord alarm;
  // Filling with 0xFF first shows that preparing also clears old content: the zero word at offset
  // 0 and the empty text could not come from a fresh buffer.
  std::fill(std::begin(alarm.bytes), std::end(alarm.bytes), 0xFF);
  PrepareAlarmRecord(&alarm);
  EXPECT_EQ(0, alarm.Int32At(0));
  EXPECT_EQ(1, alarm.Int32At(4));
  EXPECT_EQ(1, alarm.Int32At(4448));
  EXPECT_EQ(16, alarm.Int32At(4452));
  EXPECT_EQ("", alarm.TextAt(AlarmRecord::kTextOffset, AlarmRecord::kTextWidth));
  ExtraWordAlarmRecord extra;
  PrepareExtraWordAlarmRecord(&extra);
  // Both markers sit 8 bytes later than in AlarmRecord: 4448 becomes 4456 and 4452 becomes 4460.
  EXPECT_EQ(1, extra.Int32At(4456));
  EXPECT_EQ(16, extra.Int32At(4460));
  // Left uninitialised, so the values checked below have to be written by the prepare call.
  uint8_t sub[kAlarmSubRecordSize];
  PrepareAlarmSubRecord(sub);
  EXPECT_EQ(16u, ReadLE32(sub + 80));
  EXPECT_EQ(1u, ReadLE32(sub + 84));
  EXPECT_EQ(1u, ReadLE32(sub + 92));
  EXPECT_EQ(0, sub[104]);
}

TEST(ReplyRecords, AShortPartKeepsThePreparedTail) {
  // The 100 bytes cover indexes 0 to 99. Index 100 keeps its prepared zero, and the markers near
  // the end survive.
  const std::vector<uint8_t> part = Bytes(100, 0xAB);
  PartAlarmRecord record = PartRecordOf(part.data(), part.size());
  EXPECT_EQ(0xAB, record.bytes[99]);
  EXPECT_EQ(0, record.bytes[100]);
  EXPECT_EQ(1, record.Int32At(4448));
  EXPECT_EQ(16, record.Int32At(4452));
  // A part longer than the record must be cut to fit; the copy still reaches index 5095.
  const std::vector<uint8_t> longPart = Bytes(6000, 0xCD);
  EXPECT_EQ(0xCD, PartRecordOf(longPart.data(), longPart.size()).bytes[5095]);
}

TEST(ReplyRecords, RecordListsInBothWireForms) {
  struct Case {
    bool longFormat;
    size_t length;
    size_t entries;
  };
  // A long entry takes 264 bytes and a plain one 240. So 528 gives two, 500 gives one with 236
  // bytes dropped, 480 gives two, and 239 gives none.
  for (const Case& c : {Case{true, 528, 2}, Case{true, 500, 1}, Case{false, 480, 2}, Case{false, 239, 0}}) {
    std::vector<uint8_t> reply = Bytes(c.length);
    EXPECT_EQ(c.entries, ReadRecordList(reply.data(), reply.size(), c.longFormat).size()) << c.length;
  }
  // One plain record: source byte, times, names, and the number as text.
  std::vector<uint8_t> plain = Bytes(240);
  plain[0] = 3;
  WriteLE32(plain.data() + 12, 1000);
  WriteLE32(plain.data() + 16, 2000);
  // Copied without a terminator; the zero-filled buffer ends the string.
  std::memcpy(plain.data() + 20, "rec0001.dav", 11);
  WriteLE32(plain.data() + 84, 4096);
  WriteLE32(plain.data() + 96, 7);
  std::memcpy(plain.data() + 100, "disk-2", 6);
  WriteLE32(plain.data() + 164, 33);
  // These are the characters '1' and '2', not a binary word, and must be parsed to give 12.
  std::memcpy(plain.data() + 236, "12", 2);
  const RecordFileInfo p = ReadRecordList(plain.data(), plain.size(), false).at(0);
  EXPECT_EQ(3, p.recordSource);
  EXPECT_EQ(1000u, p.beginTime);
  EXPECT_EQ(2000u, p.endTime);
  EXPECT_STREQ("rec0001.dav", p.fileName);
  EXPECT_EQ(4096u, p.length);
  EXPECT_EQ(7, p.ssId);
  EXPECT_STREQ("disk-2", p.diskId);
  EXPECT_EQ(33, p.handle);
  EXPECT_EQ(12, p.number);
  EXPECT_EQ(0, p.flag);
  // The long form: source in the second word, handle before the disk id, flag word.
  std::vector<uint8_t> lng = Bytes(264);
  // Writing the low byte is enough: the word at offset 4 is little-endian and its other bytes are
  // zero, so it reads as 2.
  lng[4] = 2;
  WriteLE32(lng.data() + 20, 512);
  std::memcpy(lng.data() + 24, "long.dav", 8);
  WriteLE32(lng.data() + 100, 44);
  std::memcpy(lng.data() + 104, "disk-9", 6);
  // The same offset holds the number text in the plain form, so reading a reply with the wrong
  // longFormat would mix up the two fields.
  WriteLE32(lng.data() + 236, 1);
  const RecordFileInfo l = ReadRecordList(lng.data(), lng.size(), true).at(0);
  EXPECT_EQ(2, l.recordSource);
  EXPECT_EQ(512u, l.length);
  EXPECT_STREQ("long.dav", l.fileName);
  EXPECT_EQ(44, l.handle);
  EXPECT_STREQ("disk-9", l.diskId);
  // No number text is written for this record; 1 is also the value InitRecordFileInfo sets.
  EXPECT_EQ(1, l.number);
  EXPECT_EQ(1, l.flag);
  // A 64-byte name without a terminator stays inside its field.
  std::vector<uint8_t> full = Bytes(240, 'x');
  EXPECT_EQ(63u, std::strlen(ReadRecordList(full.data(), full.size(), false).at(0).fileName));
}

TEST(ReplyRecords, RequestRecordInitialisers) {
  PlaybackFileInfo info;
  // The fields are first set to something other than the expected result, here 9 before 0, so the
  // checks prove that the initialisers overwrite old values.
  info.ssId = 9;
  InitPlaybackParam(&info);
  EXPECT_EQ(1, info.recordSource);
  EXPECT_EQ(1, info.playMode);
  EXPECT_EQ(0, info.ssId);
  RecordFileInfo entry;
  entry.number = 5;
  // The initialiser returns a pointer to the entry, so the result can be checked in the same
  // expression.
  EXPECT_EQ(1, InitRecordFileInfo(&entry)->number);
  RecordTagInfo tag;
  tag.source = 3;
  EXPECT_EQ(1, InitRecordTagInfo(&tag)->source);
}
