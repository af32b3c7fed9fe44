// Read -> parse -> dispatch of sync replies of 1, 100 and 1,000 records, next
// to bare ParseFromArray of the same bytes; and the CPU a connected, idle
// client costs per second of real time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "kit/foundation/Settings.h"
#include "kit/net/tests/ServerProcess.h"
#include "messaging/transport/Credentials.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/KWHttpConnection.h"
#include "messaging/wire/Frame.h"
#include "messaging/wire/Message.h"
#include "messaging/wire/PacketMakers.h"

namespace {

using namespace messaging;

// Two benchmarks take the same bytes from syncFrame: a SyncResp serialised into the content of a
// KWDormaPacket, which is then framed. One pushes them through FrameReader into Dispatch in
// socket-sized pieces, the other calls protobuf directly on the body, so the gap between them is
// the cost of reading and dispatching. The idle benchmark is separate: it starts a local gateway
// process, signs a real connection in with IdleSession as its listener, then samples the process's
// CPU time around sleeps.
std::string syncFrame(int records) {
  wire::SyncResp r;
  r.set_nextkey("p" + std::to_string(records));
  r.set_folderid("10086-conv-bob");
  r.set_hasnext(true);
  for (int i = 0; i < records; ++i) {
    auto* m = r.add_serverchanges();
    m->set_index("10086-conv-bob-" + std::to_string(i));
    m->set_type(std::string(1, '\x01'));
    m->set_from("bob");
    m->set_to("10086");
    m->set_time(1700000000 + i);
    m->set_content("a message of an ordinary length, some forty bytes");
  }
  wire::KWDormaPacket p;
  p.set_sort(257);
  // Dispatch parses the content only when this id equals wire::KWCallbackId::Sync; with another id
  // the reply would be skipped and no records counted.
  p.set_callbackid("07");
  p.set_content(*wire::toBytes(r));
  return wire::frame(*wire::toBytes(p));
}

// What the connection does per frame: envelope, then the sync reply by callback id.
struct Dispatch : wire::FrameReader::Sink {
  size_t records = 0;
  // Both messages are members, reused from frame to frame, so protobuf can keep the memory it has
  // already allocated. The bare benchmark reuses its messages too, which keeps the two comparable.
  wire::KWDormaPacket packet;
  wire::SyncResp sync;
  void onFrame(std::string_view body) override {
    // A truthy result from parseInto means failure, so an envelope that does not parse is dropped
    // without being counted.
    if (wire::parseInto(packet, body)) return;
    if (packet.callbackid() == wire::KWCallbackId::Sync && !wire::parseInto(sync, packet.content()))
      records += static_cast<size_t>(sync.serverchanges_size());
  }
  // The input is built here, so a bad header means the setup is broken and the run stops instead
  // of reporting a figure.
  void onBadHeader(const wire::KWMessageHeader&) override { std::abort(); }
};

void BM_ReadParseDispatch(benchmark::State& state) {
  const std::string frame = syncFrame(static_cast<int>(state.range(0)));
  std::string stream;
  constexpr int kFrames = 16;
  // With whole frames end to end, a chunk can hold several small frames or just part of a large
  // one, and each pass over the stream ends on a frame border, ready for the next.
  for (int i = 0; i < kFrames; ++i) stream += frame;
  wire::FrameReader reader;
  Dispatch d;
  for (auto _ : state) {
    // Socket-sized reads, as the connection gets them.
    for (size_t at = 0; at < stream.size(); at += transport::AsyncSocket::kReadChunk)
      reader.feed(std::string_view(stream).substr(at, transport::AsyncSocket::kReadChunk), d);
  }
  benchmark::DoNotOptimize(d.records);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadParseDispatch)->Arg(1)->Arg(100)->Arg(1000);

void BM_BareParseFromArray(benchmark::State& state) {
  const std::string frame = syncFrame(static_cast<int>(state.range(0)));
  // The view skips the frame header and points into frame, which must outlive it.
  const std::string_view body = std::string_view(frame).substr(wire::kFrameHeaderSize);
  constexpr int kFrames = 16;
  wire::KWDormaPacket packet;
  wire::SyncResp sync;
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) {
      packet.ParseFromArray(body.data(), static_cast<int>(body.size()));
      // The inner bytes belong to packet and are valid only until its next parse, so sync has to
      // be read before the loop comes round.
      sync.ParseFromArray(packet.content().data(), static_cast<int>(packet.content().size()));
      benchmark::DoNotOptimize(sync.serverchanges_size());
    }
  }
  // Counts the header too, although it is not parsed here: 16 times frame.size() equals the stream
  // size in BM_ReadParseDispatch, so bytes per second compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrames * static_cast<int64_t>(frame.size()));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareParseFromArray)->Arg(1)->Arg(100)->Arg(1000);

// A session that only keeps the connection's state.
struct IdleSession : transport::KWSessionEvents {
  // Atomic because the connection's callbacks may set it from another thread while the benchmark
  // polls it.
  std::atomic<bool> signedIn{false};
  std::atomic<int> current{1};
  void changeState(int s) override { current = s; }
  int state() const override { return current; }
  bool isReceived() const override { return false; }
  void setIsRetry(bool) override {}
  void setRetryConnectTimes(int) override {}
  void doAuthWithError(const std::optional<transport::KChatError>&) override {}
  void doDisconnection(const transport::KChatError&) override {}
  void setIsConnected(bool) override {}
  void cancelReconnect() override {}
  void sendLeave(bool, double) override {}
  void joinLeave(bool) override {}
  void endLeave(bool, const transport::KChatError&) override {}
  void reportLoss(const transport::KChatError&) override {}
  void setUserInfo(const std::string&) override {}
  void doConnected() override { signedIn = true; }
  void processUnreadMsgAfterLogin() override {}
  void onReceiveSocketWriteTag(int64_t) override {}
  void doWriteTimeoutCallback(int64_t) override {}
  void doKeepAlive() override {}
  void doPreClose() override {}
  void doClose() override {}
  void doLogout() override {}
  void onReceiveNotice(std::string_view) override {}
  void doNoticeCallback(std::string_view) override {}
  void onUnreadNoticeCallback(std::string_view) override {}
  void onReceiveConfeneceCallback(std::string_view) override {}
  void processFolderCreateResp(const std::string&) override {}
  void addSyncKey(const std::string&, const std::string&) override {}
  void doSyncContentFlow(const wire::SyncResp&) override {}
  void onProcessSendFileData(const wire::FileData&) override {}
  void onProcessGetFileData(const wire::FileData&) override {}
  void onProcessNotice(const wire::GetItemUnreadResp&) override {}
  void doCreateGroup(std::string_view, const std::string&) override {}
  void doManageGroup(std::string_view, const std::string&) override {}
  void conferenceExpiredRoomID(const std::string&, const std::string&) override {}
  void doCallbackApp(const std::string&, std::string_view) override {}
  void processUnreadMsg(const std::string&) override {}
  void onRecvUnreadNumber(const transport::UnreadMap&, const transport::UnreadMap&) override {}
  void onRecvUnreadNumberWithBlockGroup(const transport::UnreadMap&) override {}
};

// User plus system time of all threads in this process. RUSAGE_SELF leaves out child processes, so
// the gateway's own work is not charged to the client.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_IdleConnectedClientCpu(benchmark::State& state) {
  // The process id keeps runs at the same time from sharing a folder.
  const auto dir = std::filesystem::temp_directory_path() / ("kw-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string d = dir.string();
  const std::string keys = "cd '" + d + "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -out c.pem "
                           "-days 2 -subj /CN=gw 2>/dev/null && openssl x509 -in c.pem -outform DER -out c.der";
  if (std::system(keys.c_str()) != 0) {
    state.SkipWithError("openssl failed");
    return;
  }
  kit::net::testing::ServerProcess gateway({"/usr/bin/python3",
                                            std::string(VT_SOURCE_DIR) + "/tools/messaging_gateway/messaging_gateway.py",
                                            "--key", d + "/k.pem", "--user", "u:p", "--lifetime", "120"});
  // The ports stay 0 if the gateway prints no line within 20 seconds; only primary goes into the
  // settings.
  int primary = 0, wifi = 0, fallback = 0, http = 0;
  if (auto line = gateway.readLine(false, std::chrono::seconds(20))) std::istringstream(*line) >> primary >> wifi >> fallback >> http;
  kit::Settings::shared().loadText(R"({"messaging": {"production": {"host": "127.0.0.1"}, "ports": {"primary": )" +
                                   std::to_string(primary) + "}}}");
  transport::Security::sharedSecurity().setCertificatePath(d + "/c.der");
  // Declared before the connection that refers to them, session and queue are destroyed after it.
  IdleSession session;
  transport::SerialQueue queue("syncHttpConnection");
  transport::KWHttpConnection connection(session, queue);
  connection.startWithUsername("u", "p", false, 10);
  // Waits up to 400 x 25 ms = 10 seconds for doConnected.
  for (int i = 0; i < 400 && !session.signedIn; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  if (!session.signedIn) {
    state.SkipWithError("no sign-in");
    return;
  }
  constexpr auto kIdle = std::chrono::seconds(2);
  double cpu = 0;
  for (auto _ : state) {
    const double before = cpuSeconds();
    std::this_thread::sleep_for(kIdle);
    cpu += cpuSeconds() - before;
  }
  // The 2.0 is kIdle in seconds and must change with it. For example, 0.03 CPU seconds over 3
  // iterations gives 30 / 6 = 5 ms per second.
  state.counters["cpu_ms_per_s"] = cpu * 1000 / (static_cast<double>(state.iterations()) * 2.0);
  std::filesystem::remove_all(dir);
}
// The count is fixed because a sleeping loop uses almost no CPU time, and the library would
// otherwise keep raising the iterations to reach its minimum time.
BENCHMARK(BM_IdleConnectedClientCpu)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
