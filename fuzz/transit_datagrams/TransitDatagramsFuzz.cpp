// Feeds peer datagrams to a real-time stream's receive side as they arrive:
// RTP and RTCP (compound packets) over UDP from the media server's ports on
// loopback, through the session's own sockets and reader; multicast datagrams
// through the multicast session; and RTP frames cut from the RTSP connection,
// through the interleaved session. Every packet ends in the media session,
// whose reorder window holds or hands on the UDP ones; each delivered block
// must lie inside what was received.
//
// Input: one byte choosing the media session's transport type (0: UDP, with
// the reorder window) and stream type, then records of one kind byte (0 RTP,
// 1 RTCP, 2 multicast, 3 interleaved frame), a 16-bit big-endian length and
// the bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/client/transit/MediaSession.h"
#include "platform/client/transit/Multicast.h"
#include "platform/client/transit/RTPCommUnit.h"
#include "platform/client/transit/RTPSession.h"

namespace {

constexpr size_t kMaxDatagram = 65507;

// A UDP socket on loopback at a given port (0: any).
int BoundSocket(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// Two sockets on consecutive ports: the media server's RTP and RTCP.
struct PortPair {
  int rtp = -1;
  int rtcp = -1;
  int port = 0;
  PortPair() {
    for (int attempt = 0; attempt < 100 && rtcp < 0; ++attempt) {
      if (rtp >= 0) close(rtp);
      rtp = BoundSocket(0);
      port = PortOf(rtp);
      if (port % 2 == 0) rtcp = BoundSocket(port + 1);
    }
    if (rtcp < 0) std::abort();
  }
};

// A free pair of ports for the session's own RTP and RTCP servers.
int FreeLocalPair() {
  PortPair probe;
  const int port = probe.port;
  close(probe.rtp);
  close(probe.rtcp);
  return port;
}

void SendTo(int fd, int port, const uint8_t* data, size_t size) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  sendto(fd, data, size, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

int Delivered(int32_t, int32_t, const char*, int32_t, const uint8_t* data, int32_t length, void*) {
  if (length < 0 || (length > 0 && data == nullptr)) std::abort();
  volatile uint8_t last = length > 0 ? data[length - 1] : 0;
  (void)last;
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const PortPair server;
  static const int local = FreeLocalPair();
  if (size < 1) return 0;
  dsl::DRef<VPSdk::RealSession> session(new VPSdk::RealSession(1));
  session->SetTransType(data[0] & 3);
  session->SetStreamType((data[0] >> 2) & 3);
  session->SetCallback(&Delivered, nullptr);
  VPSdk::CRTPCommUnit* unit = session->Unit();
  unit->createSession(kRtpKindUdp);
  CRTPSession* udp = unit->rtpSession();
  if (udp->listen("127.0.0.1", local) != 0 || udp->connect("127.0.0.1", server.port) < 0) return 0;
  unit->createMulticastSession();
  CRTPSessStdTcp interleaved(2, kRtcpReceiver, nullptr);
  interleaved.setRtpListener(unit);

  size_t at = 1;
  while (at + 3 <= size) {
    const uint8_t kind = data[at] & 3;
    size_t length = static_cast<size_t>(data[at + 1]) << 8 | data[at + 2];
    at += 3;
    if (length > size - at) length = size - at;
    if (length > kMaxDatagram) length = kMaxDatagram;
    const uint8_t* bytes = data + at;
    at += length;
    switch (kind) {
      case 0: SendTo(server.rtp, local, bytes, length); break;
      case 1: SendTo(server.rtcp, local + 1, bytes, length); break;
      case 2: unit->multicastSession()->OnData(reinterpret_cast<const char*>(bytes), static_cast<int>(length)); break;
      default: interleaved.onData(kRtpClientId, 0, reinterpret_cast<const char*>(bytes), static_cast<int>(length)); break;
    }
    // Loopback datagrams are queued at once: one pass reads them.
    if (kind < 2) udp->poll();
  }
  udp->poll();
  return 0;
}
