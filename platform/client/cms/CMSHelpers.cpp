/*
 * Picks apart the texts the client exchanges, namely stream URLs, transport strings, dotted
 * addresses and "$"-separated camera ids, and keeps the offset between the local clock and the
 * platform's time. The parsers hold nothing between calls and report failure by a negative code or
 * false. The transport parsers all fetch their values through TransportValue, and the device id is
 * found by stripping segments off the camera id. The one shared state is the atomic clock offset,
 * adjusted by SetClockOffset and added to each reading in PlatformNowSeconds.
 */
#include "platform/client/cms/CMSHelpers.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/dsl/DClock.h"

namespace VPSdk {

namespace {

// In seconds and shared by the whole process; atomic because it may be adjusted while another
// thread reads the time.
std::atomic<int32_t> gClockOffset{0};

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The value after `key` and the first "=" behind it, up to ";" or the end,
// trimmed and cut to kTransportValueMax. -1 no key, -2 no "=".
int32_t TransportValue(const std::string& text, const char* key, std::string* value) {
  // The key matches as a plain substring, so it is also found inside a longer name.
  const size_t at = text.find(key);
  if (at == std::string::npos) return -1;
  const size_t eq = text.find('=', at);
  if (eq == std::string::npos) return -2;
  size_t end = text.find(';', eq + 1);
  if (end == std::string::npos) end = text.size();
  std::string raw = text.substr(eq + 1, end - eq - 1);
  // The cut comes before the trimming, so leading blanks count towards the limit.
  if (raw.size() > static_cast<size_t>(kTransportValueMax)) raw.resize(kTransportValueMax);
  *value = Trim(raw);
  return 0;
}

// Cuts the text to capacity - 1 characters, so the closing zero always fits; a null target is
// skipped.
void CopyText(char* out, int32_t capacity, const std::string& text) {
  if (out == nullptr || capacity < 1) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

int32_t ParseUrlHostPort(const char* url, char* host, int32_t* port) {
  if (url == nullptr || host == nullptr || port == nullptr) return -1;
  const char* slashes = std::strstr(url, "//");
  if (slashes == nullptr) return -1;
  const char* hostPart = slashes + 2;
  const char* at = std::strchr(hostPart, '@');
  const char* firstSlash = std::strchr(hostPart, '/');
  // An "@" counts as the end of the login only when it stands before the first slash; one in the
  // path is left alone. Skipping the login also keeps its colon from being taken for the port's.
  if (at != nullptr && firstSlash != nullptr && firstSlash > at) hostPart = at + 1;

  const char* colon = nullptr;
  bool ipv6 = std::strstr(url, "::") != nullptr;
  if (!ipv6) {
    colon = std::strchr(hostPart, ':');
    if (colon == nullptr) return -2;
    int further = 0;
    for (const char* p = colon + 1; *p != '\0'; ++p) further += (*p == ':');
    // Two or more colons after the first mean an IPv6 address; its port then follows the last
    // colon.
    ipv6 = further > 1;
  }
  if (ipv6) {
    colon = std::strrchr(hostPart, ':');
    if (colon == nullptr) return -1;
  }
  const size_t hostLength = static_cast<size_t>(colon - hostPart);
  if (hostLength > static_cast<size_t>(kUrlHostMax)) return -2;
  const char* portEnd = std::strchr(colon + 1, '/');
  if (portEnd == nullptr || portEnd - (colon + 1) > kUrlPortTextMax) return -3;
  std::memcpy(host, hostPart, hostLength);
  host[hostLength] = '\0';
  *port = std::atoi(std::string(colon + 1, portEnd).c_str());
  return ipv6 ? 1 : 0;
}

// Pieces beyond kUrlListPieces are dropped, and buffers past the last piece found keep their old
// content. An empty piece still takes its place: "a||b" fills the second buffer with "".
int32_t SplitUrlList(const char* list, char* urls[kUrlListPieces], int32_t capacity) {
  if (list == nullptr || urls == nullptr) return 0;
  const std::string text(list);
  size_t start = 0;
  for (int i = 0; i < kUrlListPieces; ++i) {
    const size_t bar = text.find('|', start);
    CopyText(urls[i], capacity, text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return 0;
}

// "server_port=5000-5001" gives 5000 and 5001; a single port sets the second to 0. Either output
// may be null.
int32_t ParseServerPort(const char* transport, int32_t* rtpPort, int32_t* rtcpPort) {
  if (transport == nullptr) return -1;
  std::string value;
  const int32_t rc = TransportValue(transport, "server_port", &value);
  if (rc != 0) return rc;
  const size_t dash = value.find('-');
  if (dash != std::string::npos) {
    if (rtpPort) *rtpPort = std::atoi(value.substr(0, dash).c_str());
    if (rtcpPort) *rtcpPort = std::atoi(value.c_str() + dash + 1);
  } else {
    if (rtpPort) *rtpPort = std::atoi(value.c_str());
    if (rtcpPort) *rtcpPort = 0;
  }
  return 0;
}

int32_t ParseServerPortSsrcSource(const char* transport, int32_t* rtpPort, int32_t* rtcpPort, std::string* ssrc,
                                  std::string* source) {
  const int32_t rc = ParseServerPort(transport, rtpPort, rtcpPort);
  if (rc != 0) return rc;
  std::string value;
  // The ports alone are enough for success; without an ssrc the source is not looked up either.
  if (TransportValue(transport, "ssrc", &value) != 0) return 0;
  if (ssrc) *ssrc = value;
  if (TransportValue(transport, "source", &value) == 0 && source) *source = value;
  return 0;
}

int32_t ParseDestinationPort(const char* transport, std::string* destination, int32_t* firstPort,
                             int32_t* secondPort) {
  if (transport == nullptr) return -1;
  const std::string text(transport);
  std::string value;
  const int32_t rc = TransportValue(text, "destination", &value);
  if (rc != 0) return rc;
  if (destination) *destination = value;
  // Searched from the start of the text as a substring, so "client_port=6000-6001" serves as well.
  // Without a port the result is still 0 and both port outputs stay untouched.
  const size_t portAt = text.find("port");
  if (portAt == std::string::npos) return 0;
  const size_t eq = text.find('=', portAt);
  if (eq == std::string::npos) return 0;
  const size_t dash = text.find('-', eq + 1);
  if (dash != std::string::npos) {
    if (firstPort) *firstPort = std::atoi(text.substr(eq + 1, dash - eq - 1).c_str());
    if (secondPort) *secondPort = std::atoi(text.c_str() + dash + 1);
  } else {
    if (firstPort) *firstPort = std::atoi(text.c_str() + eq + 1);
    if (secondPort) *secondPort = 0;
  }
  return 0;
}

int32_t CompareIpSegments(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return -1;
  auto segments = [](const char* text, long out[4]) {
    std::string copy(text, strnlen(text, 63));
    for (int i = 0; i < 4; ++i) out[i] = 0;
    size_t start = 0;
    for (int i = 0; i < 4 && start <= copy.size(); ++i) {
      const size_t dot = i < 3 ? copy.find('.', start) : std::string::npos;
      out[i] = std::atol(copy.substr(start, dot == std::string::npos ? std::string::npos : dot - start).c_str());
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
  };
  long x[4];
  long y[4];
  segments(a, x);
  segments(b, y);
  int32_t mask = 0;
  const int32_t bits[4] = {8, 4, 2, 1};
  for (int i = 0; i < 4; ++i) {
    if (x[i] != y[i]) mask |= bits[i];
  }
  return mask;
}

// Each round cuts the last "$" and what follows it. The final round accepts an id with no "$"
// left, so n = 3 turns both "7$1$0$5" and "7$1$0" into "7", while "7$1" fails.
bool StripCameraIdSegments(const char* id, int32_t n, char* buffer, int32_t* capacity) {
  if (id == nullptr || buffer == nullptr || capacity == nullptr) return false;
  std::string rest(id);
  for (;;) {
    const size_t dollar = rest.rfind('$');
    if (dollar != std::string::npos) rest.resize(dollar);
    if (n <= 1) {
      // Strictly less, to leave room for the closing zero. When it does not fit, capacity receives
      // the length without that zero; with too few segments it stays unchanged, which tells the
      // two failures apart.
      if (static_cast<int64_t>(rest.size()) < *capacity) {
        std::memcpy(buffer, rest.c_str(), rest.size() + 1);
        return true;
      }
      *capacity = static_cast<int32_t>(rest.size());
      return false;
    }
    --n;
    if (dollar == std::string::npos) return false;
  }
}

// On failure the output is still set, to the whole camera id, so callers must check the result to
// know whether it was shortened.
int32_t GetDeviceIdFromCameraId(const std::string& channelId, std::string* deviceId) {
  if (deviceId == nullptr) return -1;
  char buffer[kCameraDeviceIdBuffer] = {};
  int32_t capacity = sizeof buffer;
  if (StripCameraIdSegments(channelId.c_str(), 3, buffer, &capacity)) {
    *deviceId = buffer;
    return 0;
  }
  *deviceId = channelId;
  return -1;
}

// The number after the last "$": "7$1$0$5" gives 5. Text there that is no number reads as 0, not
// -1.
int32_t GetChannelNoFromCameraId(const std::string& channelId) {
  const size_t dollar = channelId.rfind('$');
  if (dollar == std::string::npos) return -1;
  return std::atoi(channelId.c_str() + dollar + 1);
}

// Adds to the current offset instead of replacing it: within the limits, 100 followed by -30
// leaves 70.
int32_t SetClockOffset(int32_t seconds) {
  int32_t current = gClockOffset.load();
  int64_t next;
  do {
    // The sum is taken in 64 bits so it cannot overflow before the clamp. A failed exchange
    // reloads current, so the sum must be recomputed inside the loop or another thread's
    // adjustment would be lost.
    next = std::clamp<int64_t>(static_cast<int64_t>(current) + seconds, -kMaxClockOffsetSeconds,
                               kMaxClockOffsetSeconds);
  } while (!gClockOffset.compare_exchange_weak(current, static_cast<int32_t>(next)));
  return 0;
}

int32_t GetClockOffset() { return gClockOffset.load(); }

int64_t PlatformNowSeconds() { return dsl::NowWallMs() / 1000 + gClockOffset.load(); }

}  // namespace VPSdk
