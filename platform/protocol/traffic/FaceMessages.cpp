/*
 * Builds the requests for a device's face library, its paged search and face extraction, and reads
 * the replies and the pushed alarm. Requests are set up from tables of pairs, and those with a
 * payload also name its key in an attached layout. Search pages and extracted faces share one
 * reader, CFLFaceDataResponse, while the alarm is split by eachPair. In both, parseBody fills the
 * buffers first, and payload() or json() then limits the view to the stated count or the bytes
 * held, whichever is smaller.
 */
#include "platform/protocol/traffic/FaceMessages.h"

#include <algorithm>
#include <iterator>

#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {
constexpr CFLBodyLayout kFaceRequestBody = attachedDataBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM);
constexpr CFLBodyLayout kWholeRawReply = withCheck(rawBody(), CFLCompleteness::WholeBody);
constexpr int kAlarmCuts = 9;  // the pairs before the last, which keeps its "&"

// One table of pairs for each request with a payload. The attached layout adds the payload's key,
// which is "data" for the library and the search but "picData" for the picture.
const CFLField kRegPairs[] = {CFL_DESCRIBE_FIELDS(CFL_FACE_REG_FIELDS, CFLCUFaceCongnitionRegRequest)};
const CFLAttachedLayout kRegAttached{kRegPairs, std::size(kRegPairs), "data"};
const CFLField kStartPairs[] = {CFL_DESCRIBE_FIELDS(CFL_START_FIND_FACE_FIELDS, CFLCUStartFindFaceRequest)};
const CFLAttachedLayout kStartAttached{kStartPairs, std::size(kStartPairs), "data"};
const CFLField kDetectPairs[] = {CFL_DESCRIBE_FIELDS(CFL_DETECT_FACE_FIELDS, CFLCUDetectFaceRequest)};
const CFLAttachedLayout kDetectAttached{kDetectPairs, std::size(kDetectPairs), "picData"};

// Splits a received body into at most `cuts` + 1 pairs: each of the first
// `cuts` ends before the next "&" (the rest is the last when there is none,
// or it stands first); the last is the whole rest. Keys are trimmed, values
// are not; pairs without "=" are skipped.
template <class Each>
void eachPair(std::string_view text, int cuts, Each each) {
  // With `cuts` 1, "a=1&b=2&c" gives a with "1", then b with "2&c": piece 1 is the last and takes
  // the rest. A closing "&" leaves pos at the end of the text, so no empty pair follows.
  size_t pos = 0;
  for (int piece = 0; pos < text.size(); ++piece) {
    const size_t amp = text.find('&', pos);
    const bool last = piece == cuts || amp == std::string_view::npos || amp == pos;
    const size_t end = last ? text.size() : amp;
    const std::string_view pair = text.substr(pos, end - pos);
    // The first "=" divides the pair, so further ones, such as Base64 padding, stay in the value.
    const size_t eq = pair.find('=');
    if (eq != std::string_view::npos) {
      std::string_view key = pair.substr(0, eq);
      while (!key.empty() && isBlank(static_cast<unsigned char>(key.front()))) key.remove_prefix(1);
      while (!key.empty() && isBlank(static_cast<unsigned char>(key.back()))) key.remove_suffix(1);
      each(key, pair.substr(eq + 1));
    }
    if (last) break;
    pos = amp + 1;
  }
}
}  // namespace

CFLCUFaceCongnitionRegRequest::CFLCUFaceCongnitionRegRequest()
    : CFLAttachedDataRequest(2128, kFaceRequestBody, kRegAttached) {}
CFL_TABLE_CONSTRUCTOR(CFLCUFaceCongnitionRegResponse, CFLTableResponse, 2128, kWholeRawReply)

CFLCUStartFindFaceRequest::CFLCUStartFindFaceRequest()
    : CFLAttachedDataRequest(2129, kFaceRequestBody, kStartAttached) {}
CFL_TABLE_FIELDS(CFLCUStartFindFaceReponese, CFL_START_FIND_FACE_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStartFindFaceReponese, CFLTableResponse, 2129,
                      checkedForm(kCFLCUStartFindFaceReponeseFields, 128, 128))

CFL_TABLE_FIELDS(CFLCUDoFindFaceRequest, CFL_DO_FIND_FACE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUDoFindFaceRequest, CFLTableRequest, 2130,
                      shortBodyCheck(checkedForm(kCFLCUDoFindFaceRequestFields, 128, 128)))

int32_t CFLFaceDataResponse::parseBody(const char* body, int32_t length) {
  // A null body returns before the reset, so an earlier page stays readable. Any other body drops
  // it first.
  if (body == nullptr) return -1;
  count = 0;
  data_.clear();
  // The whole body, NULs and all: a picture's bytes are data.
  const std::string_view text(body, length > 0 ? static_cast<size_t>(length) : 0);
  return readCountData(text, &count, &data_) ? 0 : -1;
}

// A count of 100 with 80 bytes held gives 80. The view points into data_, so it must not be used
// after the next parseBody or after the message is gone.
std::string_view CFLFaceDataResponse::payload() const {
  return std::string_view(data_).substr(0, std::min<size_t>(count, data_.size()));
}

CFLCUDoFindFaceResponse::CFLCUDoFindFaceResponse() : CFLFaceDataResponse(2130, kRawReply) {}

CFL_TABLE_FIELDS(CFLCUStopFindFaceRequest, CFL_STOP_FIND_FACE_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLCUStopFindFaceRequest, CFLTableRequest, 2131,
                      shortBodyCheck(checkedForm(kCFLCUStopFindFaceRequestFields, 128, 128)))
CFL_TABLE_CONSTRUCTOR(CFLCUStopFindFaceResponse, CFLTableResponse, 2131, kWholeRawReply)

CFLCUDetectFaceRequest::CFLCUDetectFaceRequest() : CFLAttachedDataRequest(2132, kFaceRequestBody, kDetectAttached) {}

// The length handed on is that of the text, not of the picture: Base64 makes 4 characters of every
// 3 bytes.
void CFLCUDetectFaceRequest::setPicData(const void* bytes, uint32_t length) {
  if (bytes == nullptr || length == 0) {
    setData(nullptr, 0);
    return;
  }
  const std::string text = base64Encode(bytes, length);
  setData(text.data(), static_cast<int32_t>(text.size()));
}

CFLCUDetectFaceResponse::CFLCUDetectFaceResponse() : CFLFaceDataResponse(2132, kRawReply) {}

CFLCUFaceRecognitionAlarmRequest::CFLCUFaceRecognitionAlarmRequest() : CFLTableRequest(2258, kRawOctetRequest) {}

// Only jsonLen and the JSON are reset here; the other fields keep their old value when their pair
// is missing. A refused jsonLen does not stop the walk: the remaining pairs are still stored, and
// -1 is returned at the end.
int32_t CFLCUFaceRecognitionAlarmRequest::parseBody(const char* body, int32_t length) {
  if (body == nullptr) return -1;
  const std::string_view text(body, length > 0 ? static_cast<size_t>(length) : 0);
  jsonLen = 0;
  jsonData_.clear();
  // Once set it stays set, so a later good "jsonLen" pair does not make up for a refused one.
  bool refused = false;  // a stated length no body can have
  eachPair(text, kAlarmCuts, [&](std::string_view key, std::string_view value) {
    auto number = [&] { return static_cast<uint32_t>(readUnsigned(value)); };
    // The size goes along because the value is a view into the body: no NUL ends it, and the next
    // pair may follow.
    if (key == "id") boundedCopy(id, sizeof id, value.data(), value.size());
    if (key == "ptsIp") boundedCopy(ptsIp, sizeof ptsIp, value.data(), value.size());
    if (key == "ptsIpy") boundedCopy(ptsIpy, sizeof ptsIpy, value.data(), value.size());
    if (key == "picPort") picPort = number();
    if (key == "picPorty") picPorty = number();
    if (key == "type") type = number();
    if (key == "channelno") channelno = number();
    if (key == "status") status = static_cast<uint8_t>(number());
    if (key == "jsonLen") {
      // The limit is the largest uint32_t, so the cast below loses nothing of an accepted length.
      const PeerLength stated = readPeerLength(value, UINT32_MAX);
      refused = refused || !stated.ok();
      jsonLen = static_cast<uint32_t>(stated.value);
    }
    if (key == "jsonData") jsonData_.assign(value);
  });
  return refused ? -1 : 0;
}

// Without a "jsonLen" pair the length is 0 and the view is empty, even when JSON text arrived.
std::string_view CFLCUFaceRecognitionAlarmRequest::json() const {
  return std::string_view(jsonData_).substr(0, std::min<size_t>(jsonLen, jsonData_.size()));
}

CFL_TABLE_CONSTRUCTOR(CFLCUFaceRecognitionAlarmResponse, CFLTableResponse, 2258, kEmptyReplyUselessRequired)

}  // namespace cfl
