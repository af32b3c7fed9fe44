// Fuzzes the reading rule of the platform's replies over every body form: the
// key/value replies (picture-in-picture state, a channel's SCS state), the
// form replies (the face and intelligent-alarm search starts, the platform
// flow), the helper XML reply (today's alarm count), the element XML replies
// (focus values, video, talk) and the cruise route. The first byte picks the
// class, the rest is the received PDU.
//
// Two properties hold, else the target aborts:
//   - a reply that reads, printed again, reads again into a fresh object of
//     its class (what the client takes whole, it also writes readable);
//   - a number the peer reader takes is decimal digits with an optional sign
//     and blanks around, the value the C library reads, inside its field's
//     range; the rest of the input is fed to it as text for every width, and
//     a value read as written into a signed 32-bit field is that number.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/live_common/LiveFuzz.h"
#include "platform/protocol/alarm/AlarmFamilyMessages.h"
#include "platform/protocol/framework/PeerNumber.h"
#include "platform/protocol/recording/RecordingMessages.h"
#include "platform/protocol/site/SiteMessages.h"
#include "platform/protocol/traffic/TrafficMessages.h"

namespace {
using livefuzz::make;
const livefuzz::Make kClasses[] = {
    make<cfl::CFLSanLianPicInPicResponse>(),      make<cfl::CFLCUGetSCSChnStateResponse>(),
    make<cfl::CFLCUStartFindFaceReponese>(),      make<cfl::CFLCUStartFindIvsfAlarmResponse>(),
    make<cfl::CFLQueryPlatformFlowResponse>(),    make<cfl::CFLCUQueryAllAlarmCountResponse>(),
    make<cfl::CFLCUGetFocuseControlValueResponse>(), make<cfl::CFLCULoadCruiseResponse>(),
    make<cfl::CFLCUVideoResponse>(),              make<cfl::CFLCUStartTalkResponse>(),
};

[[noreturn]] void fail(const char* what, size_t pick) {
  std::fprintf(stderr, "reply reading: %s (class %zu)\n", what, pick);
  std::abort();
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text as the reader may take it: blanks around decimal digits with an
// optional sign, nothing else.
bool looksWhole(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  if (b < e && (text[b] == '+' || text[b] == '-')) ++b;
  if (b == e) return false;
  for (size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

void checkNumbers(std::string_view text) {
  if (text.size() > 64) text = text.substr(0, 64);
  const std::string copy(text);  // NUL-ended for the C library's reading
  for (unsigned bits : {8u, 16u, 32u, 64u}) {
    uint64_t v = 0;
    if (!cfl::readPeerWhole(text, bits, &v)) continue;
    if (!looksWhole(text)) fail("a number read from text that is no number", bits);
    // The same value as the C library reads it, inside the field's range (a
    // narrower field also takes its negative values printed as 32-bit ones).
    errno = 0;
    if (copy.find('-') != std::string::npos) {
      const long long s = std::strtoll(copy.c_str(), nullptr, 10);
      if (errno != 0 || static_cast<uint64_t>(s) != v) fail("a negative number read wrong", bits);
      if (bits < 64 && s < -(1LL << (bits - 1))) fail("a negative number beyond its width", bits);
    } else {
      const unsigned long long u = std::strtoull(copy.c_str(), nullptr, 10);
      if (errno != 0 || u != v) fail("a number read wrong", bits);
      const uint64_t top = bits >= 64 ? UINT64_MAX : bits < 32 ? UINT32_MAX : (uint64_t{1} << bits) - 1;
      if (u > top) fail("a number beyond its width", bits);
    }
  }
  // A value read as written into a signed field is the number the text
  // writes, one the field holds (never 2^31 and above as a negative one).
  int32_t value = 0;
  if (cfl::readPeerValue(text, &value)) {
    errno = 0;
    const long long s = std::strtoll(copy.c_str(), nullptr, 10);
    if (errno != 0 || s != value || !looksWhole(text)) fail("a value read other than as it is written", 32);
  }
  double d = 0;
  if (cfl::readPeerFraction(text, &d) && !(d - d == 0)) fail("a fraction that is not finite", 0);
}

void checkReadsAgain(cfl::CFLMessage& m, size_t pick) {
  if (m.encode() != 0) return;
  cfl::HTTPCommon& p = m.pdu();
  const std::string wire(p.getStream(), static_cast<size_t>(p.getStreamLength()));
  std::unique_ptr<cfl::CFLMessage> again(kClasses[pick]());
  if (again->decode(wire.c_str(), static_cast<int32_t>(wire.size())) <= 0) {
    fail("a reply that read does not read again once printed", pick);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  checkNumbers(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  const size_t pick = data[0] % std::size(kClasses);
  return livefuzz::DecodePicked(kClasses, data, size, [pick](cfl::CFLMessage& m) { checkReadsAgain(m, pick); });
}
