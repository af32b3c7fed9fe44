// Costs of the media transit's receive path:
//  - '$'-frame reassembly of an RTSP connection on input split at odd places,
//    against a plain memcpy of the same bytes in the same pieces (MB/s);
//  - packets a UDP receiver thread drains per second for 1 and 64 streams;
//  - CPU of receiving one 8 Mb/s stream from GStreamer's RTSP server over TCP,
//    side by side with "ffmpeg -rtsp_transport tcp -i URL -c copy -f null -"
//    on the same source (percent of one core, as counters).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/transit/RTPServerBase.h"
#include "platform/client/transit/RTPSession.h"
#include "platform/client/transit/RTSPClient.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/client/transit/tests/TransitTestSupport.h"

// Drives the client's receive classes from memory or over loopback, with listener stubs counting
// what comes out. The parse and memcpy benchmarks take the same input in the same pieces, so their
// MB/s can be set side by side. The UDP benchmark sends each burst with the clock paused and times
// only the server passes that drain it. The CPU benchmark opens a stream through the transit
// module with a fake CMS, then runs ffmpeg as a child against the same peer; its result is in the
// counters, not in the time per iteration.
extern char** environ;

namespace {

constexpr int kRtpPayload = 1400;
constexpr int kPiece = 1357;  // split input never lines up with frames

struct NullRtsp : IRTSPListener {
  int onDisconnect(int, int) override { return 0; }
  int onResponse(int, int, CRTSPPdu*) override { return 0; }
};
struct NullMedia : ITPListener {
  int64_t bytes = 0;
  int onData(int, int, const char*, int len) override {
    bytes += len;
    return 0;
  }
  int onClose(int, int) override { return 0; }
  int onConnect(int, int, const char*, int) override { return 0; }
  int onSendProgress(int, int, int, int) override { return 0; }
};

// Each frame is '$', channel 0, a two-byte length and a 1,412-byte RTP packet, 1,416 bytes in all.
// For 2,000 frames that makes 2,832,000 bytes, plus two 28-byte responses.
std::string InterleavedStream(size_t frames) {
  std::string s;
  std::string rtp(12 + kRtpPayload, 'v');
  rtp[0] = static_cast<char>(0x80);
  for (size_t i = 0; i < frames; ++i) {
    s += '$';
    s += '\0';
    // The length goes out high byte first: 1,412 is 5 * 256 + 132, so the bytes are 5 and 132.
    s += static_cast<char>(rtp.size() >> 8);
    s += static_cast<char>(rtp.size() & 0xff);
    s += rtp;
    // After frames 999 and 1999 the parser has to leave binary framing, take a text response and,
    // the first time, find the next '$' behind it.
    if (i % 1000 == 999) s += "RTSP/1.0 200 OK\r\nCSeq: 9\r\n\r\n";
  }
  return s;
}

// One client serves all iterations. The input ends on a complete response, so no partial frame is
// carried from one round into the next.
void BM_InterleavedParse(benchmark::State& state) {
  const std::string input = InterleavedStream(2000);
  NullRtsp rtsp;
  NullMedia media;
  CRTSPStdClient client(&rtsp, 0);
  client.setRtpListener(&media);
  for (auto _ : state) {
    for (size_t off = 0; off < input.size(); off += kPiece) {
      const int n = static_cast<int>(std::min<size_t>(kPiece, input.size() - off));
      client.feed(input.data() + off, n);
    }
  }
  benchmark::DoNotOptimize(media.bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_InterleavedParse);

void BM_MemcpySameBytes(benchmark::State& state) {
  const std::string input = InterleavedStream(2000);
  std::vector<char> window(512000);
  for (auto _ : state) {
    size_t at = 0;
    for (size_t off = 0; off < input.size(); off += kPiece) {
      const size_t n = std::min<size_t>(kPiece, input.size() - off);
      // Restarts at the front when a piece would not fit: after 377 full pieces, 511,589 bytes,
      // the next would pass 512,000.
      if (at + n > window.size()) at = 0;
      std::memcpy(window.data() + at, input.data() + off, n);
      at += n;
    }
    benchmark::DoNotOptimize(window.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_MemcpySameBytes);

struct CountingUnit : IRTPListener {
  int64_t packets = 0;
  int onRTPPacket(int, int, CRTPPacket*) override {
    ++packets;
    return 0;
  }
};

// Port 0 in the zeroed address lets the kernel choose; getsockname reads the choice back. The
// caller owns the descriptor.
int BoundUdp(int* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// Packets one UDP receiver pass drains per second, with `streams` sessions.
void BM_UdpReceiverPackets(benchmark::State& state) {
  const int streams = static_cast<int>(state.range(0));
  constexpr int kBurst = 64;  // packets per stream between passes
  CRTPServerBase server(new CThreadMutex(), CRTPServerBase::kUdp);
  CountingUnit unit;
  int senderPort = 0;
  const int sender = BoundUdp(&senderPort);
  std::vector<std::unique_ptr<CRTPSession>> sessions;
  std::vector<sockaddr_in> targets;
  // A port that cannot be listened on is skipped: i moves only on success. Steps of two keep the
  // RTP port even, the usual layout with RTCP on the odd port above.
  for (int i = 0, port = 47000; i < streams; port += 2) {
    auto s = std::make_unique<CRTPSession>(i, kRtcpReceiver, nullptr, kRtpKindUdp);
    s->setBufferSize(2, 716800);
    if (s->listen("127.0.0.1", port) != 0) continue;
    s->connect("127.0.0.1", senderPort);
    s->setRtpListener(&unit);
    server.addSession(s.get());
    sockaddr_in t{};
    t.sin_family = AF_INET;
    t.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    t.sin_port = htons(static_cast<uint16_t>(port));
    targets.push_back(t);
    sessions.push_back(std::move(s));
    ++i;
  }
  std::string rtp(12 + kRtpPayload, 'u');
  rtp[0] = static_cast<char>(0x80);
  uint16_t seq = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int k = 0; k < kBurst; ++k)
      for (const sockaddr_in& t : targets) {
        // Bytes 2 and 3 are the RTP sequence number, high byte first; the 16-bit counter wraps
        // from 65,535 to 0.
        rtp[2] = static_cast<char>(seq >> 8);
        rtp[3] = static_cast<char>(seq++);
        sendto(sender, rtp.data(), rtp.size(), 0, reinterpret_cast<const sockaddr*>(&t), sizeof t);
      }
    // The goal starts from the packets counted so far, so a datagram lost in one round does not
    // raise the next goal. With 64 streams a round asks for 64 * 64 = 4,096 more.
    const int64_t want = unit.packets + static_cast<int64_t>(kBurst) * static_cast<int64_t>(targets.size());
    state.ResumeTiming();
    // UDP may drop datagrams even on loopback, so the wait for the full count is bounded at 10,000
    // passes.
    for (int guard = 0; unit.packets < want && guard < 10000; ++guard) server.process();
  }
  state.SetItemsProcessed(unit.packets);
  close(sender);
}
BENCHMARK(BM_UdpReceiverPackets)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

// ---- CPU of one 8 Mb/s stream, ours against FFmpeg's

constexpr int kSeconds = 10;

double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_ReceiveCpuAgainstFfmpeg(benchmark::State& state) {
  using namespace VPSdk;
  using namespace VPSdk::transit_support;
  transit_test::StandIn peer("tools/rtsp_peer/rtsp_peer.py", {"--bitrate", "8000", "--pattern", "snow", "--lifetime", "120"}, false,
                             "/usr/bin/python3");
  if (peer.port() <= 0) {
    state.SkipWithError("the GStreamer peer did not start");
    return;
  }
  const std::string url = "rtsp://127.0.0.1:" + std::to_string(peer.port()) + "/test";
  for (auto _ : state) {
    auto cms = dsl::MakeRef<FakeCms>();
    auto collector = dsl::MakeRef<Collector>();
    auto transit = dsl::MakeRef<TransitModule>(nullptr);
    cms->transit = transit.get();
    cms->url = url;
    cms->token = -1;
    transit->SetCmsTarget(cms.get());
    transit->SetCallbackTarget(collector.get());
    cms->Start();
    collector->Start();
    transit->Start();
    // The open message carries this object's address as the callback's user data, so
    // transit->Stop() has to come before the iteration ends.
    MediaSink sink;
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_OPEN_VIDEO);
    auto* b = msg->Body<OpenVideoExMsg>();
    b->m_sequence = 9001;
    std::snprintf(real::CameraId(*b), kChannelIdLen, "%s", "dev$1$0$1");
    real::NoCheck(*b) = 1;
    real::TransportType(*b) = 1;
    b->m_dataCallback = reinterpret_cast<void*>(&OnMedia);
    b->m_userData = &sink;
    msg->Post(transit.get(), collector.get(), 0);
    collector->answerOf(VPSDK_CMD_OPEN_VIDEO, 9001);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const size_t bytesBefore = sink.snapshot().size();
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    getrusage(RUSAGE_SELF, &after);
    const double ours = (CpuSeconds(after) - CpuSeconds(before)) / kSeconds * 100.0;
    // Shows whether the stream ran at the rate asked of the peer: 10,000,000 bytes in 10 s are 8
    // Mbit/s.
    const double mbits = static_cast<double>(sink.snapshot().size() - bytesBefore) * 8 / 1e6 / kSeconds;
    transit->Stop();
    cms->Stop();
    collector->Stop();

    std::vector<std::string> argv = {"ffmpeg", "-v", "quiet", "-rtsp_transport", "tcp", "-i", url, "-t",
                                     std::to_string(kSeconds + 2), "-c", "copy", "-f", "null", "-"};
    // cargv points into the strings of argv, so argv must stay unchanged until the spawn; the null
    // pointer ends the list.
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, cargv.data(), environ);
    int status = 0;
    rusage ff{};
    // wait4 reports the usage of this one child over its whole life, start-up and stream open
    // included, unlike the window above.
    wait4(pid, &status, 0, &ff);
    // The divisor has to match the 12 s given to -t.
    const double theirs = CpuSeconds(ff) / (kSeconds + 2) * 100.0;
    state.counters["ours_cpu_pct"] = ours;
    state.counters["ffmpeg_cpu_pct"] = theirs;
    state.counters["ours_mbit_s"] = mbits;
  }
}
BENCHMARK(BM_ReceiveCpuAgainstFfmpeg)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
