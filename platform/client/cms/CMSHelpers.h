#pragma once
// Free helpers of the video-platform client that take apart the texts the
// platform hands out: RTSP URLs and "|"-separated URL lists of media answers,
// the Transport header of SETUP answers, dotted IPv4 addresses, and channel ids
// (device id, unit type, unit index and channel number joined by "$"). One
// more keeps the client's offset to the platform's clock.
//
// None keeps state except the clock offset (an atomic); all work on the
// caller's buffers and may be called from any thread. Failures are reported
// only through the result; output buffers keep their contents on failure
// (except GetDeviceIdFromCameraId, which copies its input).
#include <cstdint>
#include <string>

namespace VPSdk {

constexpr int kUrlHostMax = 46;        // host text of a URL, terminator not counted
constexpr int kUrlPortTextMax = 10;    // port text of a URL
constexpr int kTransportValueMax = 127;
constexpr int kUrlListPieces = 4;
constexpr int kCameraDeviceIdBuffer = 48;

// The host (buffer of at least kUrlHostMax + 1 bytes) and port of a URL: 0, or
// 1 for an IPv6-form host; -1 no "//" (or no ":" in IPv6 form); -2 no ":"
// after the host or a host longer than 46 characters; -3 no "/" after the
// port or a port text longer than 10 characters.
int32_t ParseUrlHostPort(const char* url, char* host, int32_t* port);
// Splits a "|"-separated list into at most four buffers (each `capacity`
// bytes; a longer piece is cut to capacity - 1). Always 0.
int32_t SplitUrlList(const char* list, char* urls[kUrlListPieces], int32_t capacity);
// The server_port of a Transport text: 0; -1 null text or no "server_port";
// -2 no "=" after it.
int32_t ParseServerPort(const char* transport, int32_t* rtpPort, int32_t* rtcpPort);
// As ParseServerPort, and the "ssrc" and "source" values when present.
int32_t ParseServerPortSsrcSource(const char* transport, int32_t* rtpPort, int32_t* rtcpPort, std::string* ssrc,
                                  std::string* source);
// The multicast destination and ports: 0; -1 null text or no "destination";
// -2 no "=" after it.
int32_t ParseDestinationPort(const char* transport, std::string* destination, int32_t* firstPort,
                             int32_t* secondPort);
// -1 when either is null; else the bit mask of differing segments (8 first,
// 4 second, 2 third, 1 fourth).
int32_t CompareIpSegments(const char* a, const char* b);
// Drops the last n "$"-fields of an id into buffer (capacity in; the needed
// length out when it does not fit). True when copied.
bool StripCameraIdSegments(const char* id, int32_t n, char* buffer, int32_t* capacity);
// The device id of a channel id (its last three "$"-fields dropped): 0; -1
// with the channel id copied unchanged.
int32_t GetDeviceIdFromCameraId(const std::string& channelId, std::string* deviceId);
// The number after the last "$", or -1 when there is none.
int32_t GetChannelNoFromCameraId(const std::string& channelId);

// The platform's time synchronisation moves the client's idea of the time,
// never the host's clock: the offset is kept in the process, bounded to
// +/- kMaxClockOffsetSeconds. Always 0.
constexpr int32_t kMaxClockOffsetSeconds = 7 * 24 * 3600;
int32_t SetClockOffset(int32_t seconds);
// The offset in force (seconds).
int32_t GetClockOffset();
// Wall-clock seconds since 1970 with the offset applied.
int64_t PlatformNowSeconds();

}  // namespace VPSdk
