// The transit module against GStreamer's RTSP server (tools/rtsp_peer): a
// real RTSP peer that takes SETUP without DESCRIBE. The platform side hands
// out the peer's aggregate URL with token -1, so the URL goes out unchanged
// (the peer answers 404 to a URL with a query). The payloads are
// depacketised as H.264 and decoded by ffmpeg.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/transit/tests/StandIn.h"
#include "platform/client/transit/tests/TransitTestSupport.h"

namespace VPSdk {
namespace {

using namespace transit_support;
using transit_test::StandIn;

constexpr const char* kDebianPython = "/usr/bin/python3";
constexpr size_t kPacketsWanted = 400;  // more than the 200 of the UDP reorder window
// The veth pair of the multicast test: link-local addresses inside network
// namespaces the test makes, never on the host's own network.
constexpr const char* kNamespaceClient = "169.254.77.1";
constexpr const char* kNamespacePeer = "169.254.77.2";

// Payloads with their RTP sequence numbers (read from the packet header in
// front of the payload, which the receive path hands on without a copy).
struct RtpLog {
  std::mutex mutex;
  std::vector<uint16_t> sequences;
  std::vector<std::string> payloads;
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return payloads.size();
  }
};

int OnRtpPayload(int32_t, int32_t, const char*, int32_t, const uint8_t* data, int32_t len, void* user) {
  auto* log = static_cast<RtpLog*>(user);
  std::lock_guard<std::mutex> lock(log->mutex);
  log->sequences.push_back(static_cast<uint16_t>(data[-12 + 2] << 8 | data[-12 + 3]));
  log->payloads.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  return 0;
}

// H.264 RTP payloads (single NAL units, STAP-A, FU-A) to an Annex B stream,
// starting at the first parameter set and ending after the last whole picture:
// the collection stops wherever the stream is, so a fragmented picture may lack
// its end, and the delimiter and parameter sets before it belong to nothing.
std::string Depacketise(const std::vector<std::string>& payloads) {
  static const std::string kStart("\0\0\0\1", 4);
  std::string out, fragment;
  size_t wholePictures = 0;  // out's length after the last whole picture
  bool started = false;
  auto add = [&](const std::string& nal) {
    const uint8_t type = nal[0] & 0x1f;
    started |= type == 7;
    if (!started) return;
    out += kStart + nal;
    if (type == 1 || type == 5) wholePictures = out.size();
  };
  for (const std::string& p : payloads) {
    if (p.size() < 2) continue;
    const uint8_t type = p[0] & 0x1f;
    if (type >= 1 && type <= 23) {
      add(p);
    } else if (type == 24) {
      for (size_t off = 1; off + 2 <= p.size();) {
        const size_t n = static_cast<uint8_t>(p[off]) << 8 | static_cast<uint8_t>(p[off + 1]);
        if (n == 0 || off + 2 + n > p.size()) break;
        add(p.substr(off + 2, n));
        off += 2 + n;
      }
    } else if (type == 28) {
      const uint8_t fu = static_cast<uint8_t>(p[1]);
      if (fu & 0x80) fragment.assign(1, static_cast<char>((p[0] & 0xe0) | (fu & 0x1f)));
      if (fragment.empty()) continue;  // a picture whose start came before the collection
      fragment += p.substr(2);
      if (fu & 0x40) {
        add(fragment);
        fragment.clear();
      }
    }
  }
  out.resize(wholePictures);
  return out;
}

class TransitPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kDebianPython, X_OK) != 0) GTEST_SKIP() << "Debian's python3 is missing";
  }
  void TearDown() override {
    if (transit_) transit_->Stop();
    cms_->Stop();
    collector_->Stop();
    peer_.reset();
  }

  // host: where the peer listens (loopback, or its end of a veth pair).
  void Start(std::vector<std::string> peerArgs, TransitConfig config = TransitConfig(),
             const std::string& host = "127.0.0.1") {
    peerArgs.insert(peerArgs.end(), {"--lifetime", "90"});
    if (host == "127.0.0.1") {
      peer_ = std::make_unique<StandIn>("tools/rtsp_peer/rtsp_peer.py", peerArgs, false, kDebianPython);
    } else {
      peerArgs.insert(peerArgs.begin(), {kNamespaceClient, host});
      peer_ = std::make_unique<StandIn>("tools/rtsp_peer/peer_in_netns.sh", peerArgs, false, "/bin/sh");
    }
    ASSERT_GT(peer_->port(), 0);
    transit_ = dsl::MakeRef<TransitModule>(nullptr, config);
    cms_->transit = transit_.get();
    cms_->url = "rtsp://" + host + ":" + std::to_string(peer_->port()) + "/test";
    cms_->token = -1;
    transit_->SetCmsTarget(cms_.get());
    transit_->SetCallbackTarget(collector_.get());
    cms_->Start();
    collector_->Start();
    transit_->Start();
  }

  int32_t Open(int32_t transport, int32_t sequence) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_OPEN_VIDEO);
    auto* b = msg->Body<OpenVideoExMsg>();
    b->m_sequence = sequence;
    std::snprintf(b->m_cameraId, kChannelIdLen, "%s", "dev01$1$0$3");
    b->m_noCheck = 1;
    b->m_streamType = 1;
    b->m_mediaType = 3;
    b->m_transportType = transport;
    b->m_mediaCallback = &OnRtpPayload;
    b->m_userData = &log_;
    msg->Post(transit_.get(), collector_.get(), 0);
    return sequence;
  }

  // Sequence numbers run without a gap; the stream decodes to 352x288.
  void ExpectWholeDecodableStream() {
    std::vector<std::string> payloads;
    {
      std::lock_guard<std::mutex> lock(log_.mutex);
      for (size_t i = 1; i < log_.sequences.size(); ++i)
        ASSERT_EQ(static_cast<uint16_t>(log_.sequences[i - 1] + 1), log_.sequences[i]) << "gap after packet " << i;
      payloads = log_.payloads;
    }
    const std::string annexB = Depacketise(payloads);
    ASSERT_GT(annexB.size(), 1000u);
    const std::string path = transit_test::TempPath("transit_peer") + ".h264";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(annexB.data(), 1, annexB.size(), f);
    std::fclose(f);
    int status = 0;
    const std::string size = transit_test::RunCapture(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " + path, &status);
    EXPECT_EQ(size.substr(0, 7), "352,288") << size;
    const std::string errors =
        transit_test::RunCapture("ffmpeg -v error -f h264 -i " + path + " -f null - 2>&1", &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(errors.empty()) << errors;
    unlink(path.c_str());
  }

  dsl::DRef<FakeCms> cms_ = dsl::MakeRef<FakeCms>();
  dsl::DRef<Collector> collector_ = dsl::MakeRef<Collector>();
  dsl::DRef<TransitModule> transit_;
  std::unique_ptr<StandIn> peer_;
  RtpLog log_;
  RtpLog secondLog_;    // a second stream's payloads
  MediaSink datagrams_;  // whole multicast datagrams
};

TEST_F(TransitPeer, InterleavedStreamDecodes) {
  Start({});
  const int32_t seq = Open(1, 7001);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, seq), 0);
  ASSERT_TRUE(collector_->waitFor([&] { return log_.size() >= kPacketsWanted; }));
  ExpectWholeDecodableStream();
}

TEST_F(TransitPeer, UdpStreamDecodes) {
  ResetRtpPortForTest();
  Start({});
  const int32_t seq = Open(0, 7101);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, seq), 0);
  ASSERT_TRUE(collector_->waitFor([&] { return log_.size() >= kPacketsWanted; }));
  ExpectWholeDecodableStream();
}

// Past the peer's session time-out (3 s) with a keep-alive of 1 s: the stream
// keeps flowing on both transports.
TEST_F(TransitPeer, StreamsOutliveTheSessionTimeout) {
  TransitConfig config;
  config.rtspKeepAliveMs = 1000;
  Start({"--session-timeout", "3"}, config);
  const int32_t tcp = Open(1, 7201);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, tcp), 0);
  ResetRtpPortForTest();
  RtpLog& udpLog = secondLog_;
  const int32_t udp = 7202;
  {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_OPEN_VIDEO);
    auto* b = msg->Body<OpenVideoExMsg>();
    b->m_sequence = udp;
    std::snprintf(b->m_cameraId, kChannelIdLen, "%s", "dev01$1$0$4");
    b->m_noCheck = 1;
    b->m_transportType = 0;
    b->m_mediaCallback = &OnRtpPayload;
    b->m_userData = &udpLog;
    msg->Post(transit_.get(), collector_.get(), 0);
  }
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, udp), 0);
  std::this_thread::sleep_for(std::chrono::seconds(9));
  const size_t tcpBefore = log_.size(), udpBefore = udpLog.size();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_GT(log_.size(), tcpBefore);
  EXPECT_GT(udpLog.size(), udpBefore);
  EXPECT_EQ(collector_->count(VPSDK_CMD_VIDEO_RTSP_DISCONNECT, VPSDK_MSG_NOTIFY), 0);
  transit_->Stop();
}

}  // namespace
}  // namespace VPSdk

namespace VPSdk {
namespace {

// Multicast needs networks of its own: the test runs itself again inside a
// new network namespace (unshare -n, as root) and starts the peer in a
// second one joined by a veth pair (tools/rtsp_peer/peer_in_netns.sh), then
// opens a multicast stream from the peer. Whole datagrams reach the callback
// (RTP headers included), and only from the peer's address.
constexpr const char* kInsideNamespace = "VT_TRANSIT_IN_NETNS";

TEST_F(TransitPeer, MulticastInANetworkNamespace) {
  if (std::getenv(kInsideNamespace) == nullptr) {
    if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "needs root and unshare";
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const std::string cmd = std::string("env ") + kInsideNamespace + "=1 /usr/bin/unshare -n " + self +
                            " --gtest_filter=TransitPeer.MulticastInANetworkNamespace 2>&1";
    int status = 0;
    const std::string out = transit_test::RunCapture(cmd, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return;
  }
  int status = 0;
  transit_test::RunCapture("ip link set lo up", &status);
  ASSERT_EQ(status, 0);
  // The peer runs in a namespace of its own: it binds the multicast ports itself.
  Start({"--multicast"}, TransitConfig(), kNamespacePeer);
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_OPEN_VIDEO);
  auto* b = msg->Body<OpenVideoExMsg>();
  b->m_sequence = 7301;
  std::snprintf(b->m_cameraId, kChannelIdLen, "%s", "dev01$1$0$3");
  b->m_noCheck = 1;
  b->m_transportType = 0;
  b->m_multicast = 1;
  b->m_mediaCallback = &OnMedia;
  MediaSink& datagrams = datagrams_;
  b->m_userData = &datagrams;
  msg->Post(transit_.get(), collector_.get(), 0);
  ASSERT_EQ(collector_->answerOf(VPSDK_CMD_OPEN_VIDEO, 7301), 0);
  ASSERT_TRUE(collector_->waitFor([&] { return datagrams.blockCount() >= 200; }));
  EXPECT_EQ(static_cast<uint8_t>(datagrams.snapshot()[0]) >> 6, 2);  // an RTP header, not a payload
}

}  // namespace
}  // namespace VPSdk
