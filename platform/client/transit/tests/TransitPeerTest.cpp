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
// starting at the first parameter set.
std::string Depacketise(const std::vector<std::string>& payloads) {
  static const std::string kStart("\0\0\0\1", 4);
  std::string out;
  bool started = false;
  for (const std::string& p : payloads) {
    if (p.size() < 2) continue;
    const uint8_t type = p[0] & 0x1f;
    if (type >= 1 && type <= 23) {
      started |= type == 7;
      if (started) out += kStart + p;
    } else if (type == 24) {
      for (size_t off = 1; off + 2 <= p.size();) {
        const size_t n = static_cast<uint8_t>(p[off]) << 8 | static_cast<uint8_t>(p[off + 1]);
        if (off + 2 + n > p.size()) break;
        started |= (p[off + 2] & 0x1f) == 7;
        if (started) out += kStart + p.substr(off + 2, n);
        off += 2 + n;
      }
    } else if (type == 28 && started) {
      const uint8_t fu = static_cast<uint8_t>(p[1]);
      if (fu & 0x80) out += kStart + std::string(1, static_cast<char>((p[0] & 0xe0) | (fu & 0x1f)));
      out += p.substr(2);
    }
  }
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

  void Start(std::vector<std::string> peerArgs, TransitConfig config = TransitConfig()) {
    peerArgs.insert(peerArgs.end(), {"--lifetime", "90"});
    peer_ = std::make_unique<StandIn>("tools/rtsp_peer/rtsp_peer.py", peerArgs, false, kDebianPython);
    ASSERT_GT(peer_->port(), 0);
    transit_ = dsl::MakeRef<TransitModule>(nullptr, config);
    cms_->transit = transit_.get();
    cms_->url = "rtsp://127.0.0.1:" + std::to_string(peer_->port()) + "/test";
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
    std::snprintf(real::CameraId(*b), kChannelIdLen, "%s", "dev01$1$0$3");
    real::NoCheck(*b) = 1;
    real::StreamType(*b) = 1;
    real::MediaType(*b) = 3;
    real::TransportType(*b) = transport;
    b->m_dataCallback = reinterpret_cast<void*>(&OnRtpPayload);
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
  RtpLog udpLog;
  const int32_t udp = 7202;
  {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_OPEN_VIDEO);
    auto* b = msg->Body<OpenVideoExMsg>();
    b->m_sequence = udp;
    std::snprintf(real::CameraId(*b), kChannelIdLen, "%s", "dev01$1$0$4");
    real::NoCheck(*b) = 1;
    real::TransportType(*b) = 0;
    b->m_dataCallback = reinterpret_cast<void*>(&OnRtpPayload);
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
