/*
 * Binds the alarm and surveillance-list messages to their opcodes and body layouts. Most classes
 * are a field table plus a constructor that picks a form, and the shared CFLTableRequest and
 * CFLTableResponse do the encoding and decoding from it. The first two alarms use separate field
 * lists for writing and reading. The batch and police notices carry raw bodies, so they override
 * encode(), and the police notice is read by a separate parseBody() call.
 */
#include "platform/protocol/traffic/VehicleAlarmMessages.h"

#include <array>
#include <cstring>
#include <string_view>

namespace cfl {

namespace {
// "message=" adds 8 characters to those 4,095, so the pair takes 4,103 and still fits.
constexpr uint16_t kAlarmPiece = 4224;   // the longest pair: a 4,095-character message
constexpr uint16_t kSurveyPiece = 1100;  // a 1,023-character source address
constexpr uint16_t kSurveyAddReadPiece = 256;
constexpr uint32_t kPathReadCapacity = 256;

// The fields with the picture paths read to 255 characters.
template <size_t N>
std::array<CFLField, N> pathsRead255(const CFLField (&fields)[N]) {
  // Works on a copy, so the declared table keeps the full capacities for sending and just the read
  // list gets the tighter bound.
  std::array<CFLField, N> out;
  for (size_t i = 0; i < N; ++i) {
    out[i] = fields[i];
    if (out[i].flags & kReads255) out[i] = readBound(out[i], kPathReadCapacity);
  }
  return out;
}
// Both lists must describe the same fields; the shared N makes a list of another length fail to
// compile.
template <size_t N>
CFLBodyLayout alarmForm(const CFLField (&fields)[N], const std::array<CFLField, N>& read) {
  // The form starts with `fields` for both directions; the next line then swaps the read side
  // alone.
  CFLBodyLayout layout = checkedForm(fields, kAlarmPiece, kAlarmPiece);
  layout.readFields = read;
  return layout;
}
}  // namespace

CFL_TABLE_FIELDS(CFLCUDpAlarmRequest, CFL_DP_ALARM_FIELDS)
namespace {
const auto kDpAlarmRead = pathsRead255(kCFLCUDpAlarmRequestFields);
}  // namespace
CFL_TABLE_CONSTRUCTOR(CFLCUDpAlarmRequest, CFLTableRequest, 202, alarmForm(kCFLCUDpAlarmRequestFields, kDpAlarmRead))
CFL_TABLE_CONSTRUCTOR(CFLCUDpAlarmResponse, CFLTableResponse, 202, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUWantedAlarmRequest, CFL_WANTED_ALARM_FIELDS)
namespace {
// The six picture paths carry the flag. oriUrl is also a CFLText<1024> but has no flag, so its
// read bound stays as declared.
const auto kWantedAlarmRead = pathsRead255(kCFLCUWantedAlarmRequestFields);
}  // namespace
CFL_TABLE_CONSTRUCTOR(CFLCUWantedAlarmRequest, CFLTableRequest, 203,
                      alarmForm(kCFLCUWantedAlarmRequestFields, kWantedAlarmRead))
CFL_TABLE_CONSTRUCTOR(CFLCUWantedAlarmResponse, CFLTableResponse, 203, kEmptyReplyUselessRequired)

// The add class reads its pairs through a 256-byte buffer: a longer pair is
// cut to its first 255 characters (248 of a source address).
CFL_TABLE_FIELDS(CFLFUNSingleSurAddRequest, CFL_SURVEY_ADD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFUNSingleSurAddRequest, CFLTableRequest, 209,
                      checkedForm(kCFLFUNSingleSurAddRequestFields, kSurveyPiece, kSurveyAddReadPiece))
CFL_TABLE_CONSTRUCTOR(CFLFUNSingleSurAddResponse, CFLTableResponse, 209, kEmptyReplyUselessRequired)
CFL_TABLE_FIELDS(CFLFUNSingleSurModRequest, CFL_SURVEY_MOD_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFUNSingleSurModRequest, CFLTableRequest, 210,
                      checkedForm(kCFLFUNSingleSurModRequestFields, kSurveyPiece, kSurveyPiece))
CFL_TABLE_CONSTRUCTOR(CFLFUNSingleSurModResponse, CFLTableResponse, 210, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUMfAlarmRequest, CFL_MF_ALARM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUMfAlarmRequest, CFLTableRequest, 218,
                      checkedForm(kCFLCUMfAlarmRequestFields, kAlarmPiece, kAlarmPiece))
CFL_TABLE_CONSTRUCTOR(CFLCUMfAlarmResponse, CFLTableResponse, 218, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLPeccancyAlarmRequest, CFL_PECCANCY_ALARM_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLPeccancyAlarmRequest, CFLTableRequest, 1019,
                      checkedForm(kCFLPeccancyAlarmRequestFields, kAlarmPiece, kAlarmPiece))
CFL_TABLE_CONSTRUCTOR(CFLPeccancyAlarmResponse, CFLTableResponse, 1019, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLFUNSurveyCompleteRequest, CFL_SURVEY_COMPLETE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLFUNSurveyCompleteRequest, CFLTableRequest, 208,
                      checkedForm(kCFLFUNSurveyCompleteRequestFields, 128, 128, CFL_BODY_TRAILING_AMP))
CFL_TABLE_CONSTRUCTOR(CFLFUNSurveyCompleteResponse, CFLTableResponse, 208, kEmptyReplyUselessRequired)

CFL_TABLE_CONSTRUCTOR(CFLFUNBatchSurveyRequest, CFLTableRequest, 207, kRawOctetRequest)
CFL_TABLE_CONSTRUCTOR(CFLFUNBatchSurveyResponse, CFLTableResponse, 207, kEmptyReplyUselessRequired)

namespace {
constexpr CFLBodyLayout kRawOctetOwnUrl = rawBody(CFL_BODY_OCTET_STREAM);
}  // namespace
CFLFUNBatchSurveyBinaryRequest::CFLFUNBatchSurveyBinaryRequest() : CFLTableRequest(2133, kRawOctetOwnUrl) {}
// The URL has to be formed before the base class encodes the message; if that fails, the call
// returns -1 without encoding.
int32_t CFLFUNBatchSurveyBinaryRequest::encode() {
  if (!formatQueryUrl(*this)) return -1;
  return CFLTableRequest::encode();
}
CFL_TABLE_CONSTRUCTOR(CFLFUNBatchSurveyBinaryResponse, CFLTableResponse, 2133, kEmptyReplyUselessRequired)

CFL_NotifyPoliceSurveryRequest::CFL_NotifyPoliceSurveryRequest() : CFLTableRequest(2122, kRawOctetRequest) {}

// Clears the whole body buffer, not just its length, so no bytes of an earlier body stay behind.
// _opreateType and the parsed document are not written out here.
int32_t CFL_NotifyPoliceSurveryRequest::encode() {
  std::memset(getBody(), 0, CFL_MAX_BODY_LEN);
  commitBody(0);
  ContentLength = 0;
  return CFLTableRequest::encode();
}

// `body` must be readable for `length` bytes or up to an earlier NUL. It must not point at this
// message's own document, which is freed before the text is read. A negative length counts as 0.
int32_t CFL_NotifyPoliceSurveryRequest::parseBody(const char* body, int32_t length) {
  if (body == nullptr) return -1;
  const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
  // Replacing the buffer first means a body without "data" leaves an empty document rather than
  // the previous one, while _opreateType keeps its old value. Pointers from an earlier getData()
  // become invalid here.
  data_ = std::make_unique<char[]>(n + 1);  // zeroed; one spare byte for an empty body
  const std::string_view text(body, strnlen(body, n));
  // A piece size of n + 1 leaves room for a pair as long as the whole body plus its terminator, so
  // a long document is not cut.
  walkFormPairs(
      text, n + 1,
      [&](std::string_view key, std::string_view value) {
        if (key == "_opreateType") {
          _opreateType = static_cast<uint32_t>(readUnsigned(value));
        } else if (key == "data") {
          // The bound n is enough, because "data=" has already used 5 of the n characters. In
          // "_opreateType=1&data=<a>&amp;</a>" n is 32 and the value is the last 12 characters.
          boundedCopy(data_.get(), n > 0 ? n : 1, value.data(), value.size());
        }
      },
      "data");
  return 0;
}

CFL_TABLE_CONSTRUCTOR(CFL_NotifyPoliceSurveryResponse, CFLTableResponse, 2122, kRawReply)

CFL_TABLE_CONSTRUCTOR(CFLTyreAlarmRequest, CFLTableRequest, 2250, kRawReply)

}  // namespace cfl
