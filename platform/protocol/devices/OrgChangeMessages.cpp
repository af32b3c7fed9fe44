/*
 * Pairs each organisation and device change message with its operation number and body layout, and
 * converts the organisation query's entry list between a vector and one text field. Only the query
 * adds steps to the base codec: encode fills vrpiText from vrpi before the base prints the fields,
 * and decode lets the base fill vrpiText before vrpi is rebuilt from it. Callers therefore work
 * with vrpi, while vrpiText is overwritten in both directions.
 */
#include "platform/protocol/devices/OrgChangeMessages.h"

#include <charconv>
#include <string_view>

namespace cfl {

namespace {
constexpr int32_t kGenericMessageOpcode = 47;
constexpr CFLBodyLayout kOrgRawNoUrl = rawBody();

// The client unit on a message its constructor made.
template <class T>
T& clientUnit(T& m) {
  // The cast names the base's member, so a field called unit in T could not be stamped by mistake.
  static_cast<CFLMessage&>(m).unit = OP_CLIENT;
  return m;
}
}  // namespace

CFL_TABLE_FIELDS(CFLCUOrgMessageRequest, CFL_ORG_MESSAGE_FIELDS)
const CFLBodyLayout kCFLCUOrgMessageRequestBody = checkedForm(kCFLCUOrgMessageRequestFields, 4224, 4224);
CFLCUOrgMessageRequest::CFLCUOrgMessageRequest() : CFLTableRequest(1028, kCFLCUOrgMessageRequestBody) {
  clientUnit(*this);
}
CFL_TABLE_CONSTRUCTOR(CFLCUOrgMessageResponse, CFLTableResponse, kGenericMessageOpcode, kEmptyReplyUselessRequired)

const CFLBodyLayout kCFLCUDeviceModifyMessageRequestBody = rawBody();
CFLCUDeviceModifyMessageRequest::CFLCUDeviceModifyMessageRequest()
    : CFLTableRequest(1027, kCFLCUDeviceModifyMessageRequestBody) {
  clientUnit(*this);
}
CFL_TABLE_CONSTRUCTOR(CFLCUDeviceModifyMessageResponse, CFLTableResponse, kGenericMessageOpcode,
                      kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLCUGetOrgByIDRequest, CFL_GET_ORG_BY_ID_FIELDS)
const CFLBodyLayout kCFLCUGetOrgByIDRequestBody = checkedForm(kCFLCUGetOrgByIDRequestFields, 384, 384);
CFLCUGetOrgByIDRequest::CFLCUGetOrgByIDRequest() : CFLTableRequest(1030, kCFLCUGetOrgByIDRequestBody) {
  clientUnit(*this);
}

int32_t CFLCUGetOrgByIDRequest::encode() {
  // Must run before the base encodes, which prints vrpiText as an ordinary field. On -1 the base
  // has not run.
  if (!writeOrgEntries(vrpi, vrpiText)) return -1;
  return CFLTableRequest::encode();
}

int32_t CFLCUGetOrgByIDRequest::decode(const char* bytes, int32_t count) {
  // Without this, a reused message whose new body has no "vrpi" pair could rebuild the entries of
  // its previous one.
  vrpiText.clear();
  const int32_t r = CFLTableRequest::decode(bytes, count);
  // At zero or below vrpi keeps what it held.
  if (r > 0) vrpi = readOrgEntries(vrpiText);
  return r;
}

const CFLBodyLayout kCFLCUGetOrgByIDResponseBody = kOrgRawNoUrl;
CFLCUGetOrgByIDResponse::CFLCUGetOrgByIDResponse() : CFLTableResponse(1030, kCFLCUGetOrgByIDResponseBody) {
  clientUnit(*this);
}

bool writeOrgEntries(const std::vector<CFLOrgEntry>& entries, std::string& out) {
  out.clear();
  for (const CFLOrgEntry& e : entries) {
    std::string entry;
    // The third number leads: {1, 2, 3, 4, 5} becomes "3|1|2|4|5|". readOrgEntries undoes this
    // order, so the two must change together.
    for (int32_t v : {e[2], e[0], e[1], e[3], e[4]}) entry += std::to_string(v) + "|";
    entry += ",";
    // Five bars and the comma take 6 of the 31 characters, which leaves 25 for digits and minus
    // signs: five 5-digit numbers just fit.
    if (entry.size() > kOrgEntryTextLen) return false;
    out += entry;
  }
  // Eight entries of 31 characters make 248 and pass; nine make 279 and fail. An empty list gives
  // an empty text and true.
  return out.size() <= kOrgEntryListLen;
}

std::vector<CFLOrgEntry> readOrgEntries(const std::string& text) {
  std::vector<CFLOrgEntry> entries;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    std::string_view entry = rest.substr(0, comma);
    // The npos case needs its own branch: npos + 1 wraps to 0, so the same text would be read
    // forever. A last entry without a comma is still read.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    int32_t v[5] = {};
    size_t n = 0;
    while (n < 5 && !entry.empty()) {
      const size_t bar = entry.find('|');
      if (bar == std::string_view::npos) break;
      auto [ptr, ec] = std::from_chars(entry.data(), entry.data() + bar, v[n]);
      // The number must reach exactly to its bar, so "3x|", an empty number or one outside int32_t
      // ends the entry early.
      if (ec != std::errc() || ptr != entry.data() + bar) break;
      ++n;
      entry.remove_prefix(bar + 1);
    }
    // Text left after the fifth bar, such as a sixth number, also rejects the entry. The text
    // order 3, 1, 2, 4, 5 goes back to 1, 2, 3, 4, 5.
    if (n == 5 && entry.empty()) entries.push_back({v[1], v[2], v[0], v[3], v[4]});
  }
  return entries;
}

}  // namespace cfl
