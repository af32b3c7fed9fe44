/*
 * Builds the calibration and oil-field messages and takes a loaded file's text out of its reply.
 * Macro-made constructors tie a message to its number and body layout, a request and its reply
 * sharing the number; the save request is written by hand because its base takes a second layout.
 * parseBody walks the loaded body piece by piece and stops at "xml", since from there on an
 * ampersand may belong to the text.
 */
#include "platform/protocol/site/CalibrationMessages.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "platform/protocol/framework/HTTP/String.h"
#include "platform/protocol/framework/PeerLength.h"

namespace cfl {

namespace {
constexpr CFLBodyLayout kCalibrationStrictRaw = rawLayout(kContentTypeByFamily, kStrict);
CFL_TABLE_FIELDS(CFLSaveMCaliInfoRequest, CFL_SAVE_MCALI_FIELDS)
const CFLAttachedLayout kSavePairs{kCFLSaveMCaliInfoRequestFields, std::size(kCFLSaveMCaliInfoRequestFields), "data"};
constexpr CFLBodyLayout kAttached = attachedDataBody();

// The trimmed key of a piece "key=value".
std::string keyOf(std::string_view piece) {
  // trim gets a writable, NUL-ended copy; the view promises neither.
  std::string key(piece);
  return trim(key.data());
}
// Empty text counts as no number, though all_of alone would accept it: a final "&size=" without
// digits stays part of the file's text.
bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

CFLSaveMCaliInfoRequest::CFLSaveMCaliInfoRequest() : CFLAttachedDataRequest(2042, kAttached, kSavePairs) {}
CFL_TABLE_CONSTRUCTOR(CFLSaveMCaliInfoResponse, CFLTableResponse, 2042, kSiteEmptyReply)

CFL_TABLE_FIELDS(CFLLoadMCaliInfoRequest, CFL_LOAD_MCALI_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLLoadMCaliInfoRequest, CFLTableRequest, 2043,
                      checkedForm(kCFLLoadMCaliInfoRequestFields, 384, 512))
CFL_TABLE_CONSTRUCTOR(CFLLoadMCaliInfoResponse, CFLTableResponse, 2043, rawLayout(kNoContentType, kLargeBody))

int32_t CFLLoadMCaliInfoResponse::parseBody(const char* body, int32_t length) {
  // Tested before the clear, so a null body leaves the earlier text in place.
  if (body == nullptr) return -1;
  data_.clear();
  // A negative length gives an empty view, and a NUL ends the text early.
  const std::string_view text(body, strnlen(body, length > 0 ? static_cast<size_t>(length) : 0));
  bool sized = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t amp = text.find('&', pos);
    const size_t end = amp == std::string_view::npos ? text.size() : amp;
    const size_t eq = text.find('=', pos);
    // An equals sign past this piece's end belongs to a later one: in "a&size=3" the piece "a" is
    // skipped.
    if (eq != std::string_view::npos && eq < end) {
      const std::string key = keyOf(text.substr(pos, eq - pos));
      if (key == "xml") {
        std::string_view rest = text.substr(eq + 1);
        if (sized) {
          // With "size=5&xml=a&b=c" the text is "a&b=c"; a size of 9 would still give those 5
          // bytes.
          rest = rest.substr(0, std::min<size_t>(size, rest.size()));
        } else if (const size_t last = rest.rfind("&size="); last != std::string_view::npos &&
                                                              allDigits(rest.substr(last + 6))) {
          const PeerLength stated = readPeerLength(rest.substr(last + 6), UINT32_MAX);
          if (!stated.ok()) return -1;  // a size no body can have
          size = static_cast<uint32_t>(stated.value);
          // For "xml=a&b&size=3" the last "&size=" is at 3, which leaves "a&b".
          rest = rest.substr(0, last);
        }
        data_.assign(rest);
        return 0;
      }
      if (key == "size") {
        std::string value(text.substr(eq + 1, end - eq - 1));
        const PeerLength stated = readPeerLength(trim(value.data()), UINT32_MAX);
        if (!stated.ok()) return -1;  // a size no body can have
        size = static_cast<uint32_t>(stated.value);
        sized = true;
      }
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return 0;
}

CFL_URL_FORM(CFLMCaliInfoNotifyRequest, CFLTableRequest, CFL_MCALI_NOTIFY_FIELDS, 2044, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLMCaliInfoNotifyResponse, CFLTableResponse, 2044, kCalibrationStrictRaw)
CFL_URL_FORM(CFLOilFieldInfoRequest, CFLTableRequest, CFL_OIL_FIELD_FIELDS, 2059, kStrict)
CFL_TABLE_CONSTRUCTOR(CFLOilFieldInfoResponse, CFLTableResponse, 2059, kCalibrationStrictRaw)

}  // namespace cfl
