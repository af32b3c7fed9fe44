/*
 * Sets up four time exchanges with their operation numbers, field tables and body layouts. Two
 * requests adjust themselves before the base encodes them: the recorder's time is cut to 32 bits,
 * and request 2090 writes its own URL.
 */
#include "platform/protocol/sessions/TimeMessages.h"

#include <cstring>

namespace cfl {

CFL_TABLE_FIELDS(CFLTimeSyncRequest, CFL_TIME_SYNC_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLTimeSyncRequest, CFLTableRequest, 28, checkedForm(kCFLTimeSyncRequestFields, 256, 256))
CFL_TABLE_CONSTRUCTOR(CFLTimeSyncResponse, CFLTableResponse, 28, kEmptyReplyUselessOptional)

CFL_TABLE_FIELDS(CFLSyncTimeRequest, CFL_SYNC_TIME_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLSyncTimeRequest, CFLTableRequest, 137, checkedForm(kCFLSyncTimeRequestFields, 384, 384))
CFL_TABLE_FIELDS(CFLSyncTimeResponse, CFL_SYNC_TIME_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLSyncTimeResponse, CFLTableResponse, 137, elementXmlBody(kCFLSyncTimeResponseFields))

CFL_TABLE_FIELDS(CFLTimingDvrRequest, CFL_TIMING_DVR_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLTimingDvrRequest, CFLTableRequest, 163, checkedForm(kCFLTimingDvrRequestFields, 256, 256))

int32_t CFLTimingDvrRequest::encode() {
  // The peer reads the time as 32 bits: only the low half is sent.
  const uint64_t kept = time;
  // For example, 4294967301, which is 2^32 + 5, goes out as 5.
  time = static_cast<uint32_t>(time);
  int32_t r = CFLTableRequest::encode();
  // Restored whatever the result, so the caller finds its full 64-bit value again after encoding.
  time = kept;
  return r;
}

CFL_TABLE_FIELDS(CFLTimingDvrResponse, CFL_TIMING_DVR_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLTimingDvrResponse, CFLTableResponse, 163, elementXmlBody(kCFLTimingDvrResponseFields))

namespace {
constexpr CFLBodyLayout queryUrlForm(CFLBodyLayout layout) {
  layout.url = CFLUrlStyle::None;  // written by the class, with its "?"
  return layout;
}
}  // namespace
CFL_TABLE_FIELDS(CFLCUSyncTimeRequest, CFL_CU_SYNC_TIME_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSyncTimeRequest, CFLTableRequest, 2090,
                      queryUrlForm(checkedForm(kCFLCUSyncTimeRequestFields, 128, 128, CFL_BODY_TRAILING_AMP)))

int32_t CFLCUSyncTimeRequest::encode() {
  // The URL must be complete before the base encodes, because the layout's style None leaves it to
  // this class.
  formatUrl();
  const size_t n = std::strlen(URL);
  // Both the mark and the closing NUL must fit: in a buffer of 128 bytes, a URL of 126 characters
  // still gets the mark, and one of 127 stays as it is.
  if (n + 1 < sizeof URL) {
    URL[n] = '?';
    URL[n + 1] = '\0';
  }
  return CFLTableRequest::encode();
}

CFL_TABLE_FIELDS(CFLCUSyncTimeResponse, CFL_CU_SYNC_TIME_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUSyncTimeResponse, CFLTableResponse, 2090, elementXmlBody(kCFLCUSyncTimeResponseFields))

}  // namespace cfl
