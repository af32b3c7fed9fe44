// Feeds peer bytes to the readers of the binary reply records: the first
// byte picks the reader, the rest is the reply body a server would send.
#include <cstddef>
#include <cstdint>

#include "platform/client/core/bodies/ReplyRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t* body = data + 1;
  const size_t length = size - 1;
  switch (data[0] % 5) {
    case 0:
      VPSdk::ReadRecordList(body, length, false);
      break;
    case 1:
      VPSdk::ReadRecordList(body, length, true);
      break;
    case 2:
      for (const auto& r : VPSdk::SplitRecords<VPSdk::AlarmRecord, VPSdk::PrepareAlarmRecord>(body, length)) {
        (void)r.TextAt(VPSdk::AlarmRecord::kTextOffset, VPSdk::AlarmRecord::kTextWidth);
        (void)r.Int64At(VPSdk::AlarmRecord::kInt64At80);
      }
      break;
    case 3:
      VPSdk::SplitRecords<VPSdk::ShortAlarmRecord, VPSdk::PrepareShortAlarmRecord>(body, length);
      VPSdk::SplitRecords<VPSdk::DutyAlarmRecord, VPSdk::PrepareDutyAlarmRecord>(body, length);
      break;
    default:
      (void)VPSdk::PartRecordOf(body, length);
      break;
  }
  return 0;
}
