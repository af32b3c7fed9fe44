// An RTSP client module whose server goes away mid-stream: the media
// stand-in (tools/media_server), and separately GStreamer's RTSP server
// (tools/rtsp_peer), is killed while it streams to the module's session. The
// module reports the closed connection once, with its id; when the server is
// back on the same address, the next command on the same module connects
// again and the stream flows. The stream goes over UDP to a socket of the
// test, so what flows is seen without a receive unit. Every wait is bounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/transit/RTSPClientCommMdl.h"
#include "platform/client/transit/tests/StandIn.h"
#include "platform/client/transit/tests/TransitTestSupport.h"

namespace VPSdk {
namespace {

using transit_test::Field;
using transit_test::Requests;
using transit_test::StandIn;
using namespace transit_support;

constexpr int32_t kModuleId = 4101;
constexpr size_t kDatagramsWanted = 20;
constexpr const char* kDropPython = "/usr/bin/python3";

// The module's answers (kept whole) and notices.
class Caller : public VPSDKModule {
 public:
  Caller() : VPSDKModule(VPSDK_MODULE_KIND_MSG_CALLBACK, nullptr) { SetName("dropCaller"); }
  // The answer of a sequence, waiting for it; null when none came.
  VPSDKMessagePtr answerOf(int32_t sequence) {
    VPSDKMessagePtr found;
    WaitUntil([&] {
      std::lock_guard<std::mutex> lock(mutex_);
      for (const VPSDKMessagePtr& m : answers_)
        if (m->GetInnerMsg()->m_sequence == sequence) found = m;
      return static_cast<bool>(found);
    });
    return found;
  }
  // The modules named by the disconnect notices, in order.
  std::vector<int32_t> disconnects() {
    std::lock_guard<std::mutex> lock(mutex_);
    return disconnects_;
  }
  // Forgets the answers and notices heard so far.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
    disconnects_.clear();
  }

 protected:
  int32_t DealWithOneResponse(VPSDKMessage* msg) override {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.emplace_back(msg);
    return 0;
  }
  int32_t DealWithOneNotify(VPSDKMessage* msg) override {
    if (msg->GetInnerMsg()->m_cmd != VPSDK_CMD_VIDEO_RTSP_DISCONNECT) return 0;
    auto* notice = msg->Body<VideoRtspDisconnectMsg>();
    std::lock_guard<std::mutex> lock(mutex_);
    disconnects_.push_back(notice ? notice->m_rtspModuleId : -1);
    return 0;
  }

 private:
  std::mutex mutex_;
  std::vector<VPSDKMessagePtr> answers_;
  std::vector<int32_t> disconnects_;
};

class RtspDrop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { clip_ = transit_test::MakeClip(1); }
  static void TearDownTestSuite() { unlink(clip_.c_str()); }

  void TearDown() override {
    if (module_) module_->Stop();
    caller_->Stop();
    server_.reset();
  }

  // The media stand-in, streaming its clip in a loop; on `port` when given;
  // reading control commands when asked.
  void StartMedia(int port = 0, bool control = false) {
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
    std::vector<std::string> args{"--h264", clip_, "--token", std::to_string(kToken), "--loop", "--port",
                                  std::to_string(port), "--lifetime", "120"};
    if (control) args.push_back("--control");
    server_ = std::make_unique<StandIn>("tools/media_server/media_server.py", args);
    ASSERT_GT(server_->port(), 0);
    if (port != 0) ASSERT_EQ(port, server_->port());
    url_ = "rtsp://127.0.0.1:" + std::to_string(server_->port()) + "/live/1";
    token_ = kToken;
  }
  // GStreamer's RTSP server; on `port` when given. It takes no token.
  void StartPeer(int port = 0) {
    server_ = std::make_unique<StandIn>(
        "tools/rtsp_peer/rtsp_peer.py",
        std::vector<std::string>{"--port", std::to_string(port), "--lifetime", "90"}, false, kDropPython);
    ASSERT_GT(server_->port(), 0);
    if (port != 0) ASSERT_EQ(port, server_->port());
    url_ = "rtsp://127.0.0.1:" + std::to_string(server_->port()) + "/test";
    token_ = -1;
  }

  // The module, of the UDP transport unless told, given the server's address.
  void StartModule(int32_t transportType = 0) {
    module_ = dsl::MakeRef<CRTSPClientCommMdl>(kModuleId, nullptr, transportType, 1, 0, kDefaultKeepAliveMs);
    module_->SetNoticeTarget(caller_.get());
    const RtspServerCandidates servers(url_.c_str());
    module_->SetServerAddresses(servers.hosts, servers.ports);
    module_->SetName("dropRtspMdl");
    caller_->Start();
    module_->Start();
  }

  // Posts a command to the module; its answer.
  VPSDKMessagePtr Command(int32_t command, const std::string& session) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_RTST);
    auto* b = msg->Body<RtstMsg>();
    b->m_sequence = ++sequence_;
    b->m_msgKind = VPSDK_MSG_REQUEST;
    b->m_command = command;
    b->m_urlList = url_;
    b->m_token = token_;
    b->m_rtspSession = session;
    b->m_localRtpPort = command == RTSP_CMD_SETUP ? datagrams_.port() : 0;
    msg->Post(module_.get(), caller_.get(), 0);
    return caller_->answerOf(b->m_sequence);
  }

  // SETUP and PLAY on the module; the stream then flows to the socket.
  void Stream() {
    VPSDKMessagePtr setup = Command(RTSP_CMD_SETUP, "");
    ASSERT_TRUE(setup) << "no answer to SETUP";
    ASSERT_EQ(0, setup->GetInnerMsg()->m_retVal);
    const std::string session = setup->Body<RtstMsg>()->m_rtspSession;
    ASSERT_FALSE(session.empty());
    VPSDKMessagePtr play = Command(RTSP_CMD_PLAY, session);
    ASSERT_TRUE(play) << "no answer to PLAY";
    ASSERT_EQ(0, play->GetInnerMsg()->m_retVal);
    ASSERT_TRUE(datagrams_.Arrive(kDatagramsWanted, kWait)) << "the stream did not flow";
  }

  // Kills the server mid-stream: one notice naming the module.
  void KillServerAndExpectOneNotice() {
    server_.reset();
    ASSERT_TRUE(WaitUntil([&] { return !caller_->disconnects().empty(); })) << "no disconnect notice";
    EXPECT_EQ(std::vector<int32_t>{kModuleId}, caller_->disconnects());
  }

  // The stream flows from a server started by start(0); the server is
  // killed (one notice), started again on its port, and the next command on
  // the same module connects and the stream flows again (no second notice).
  void StreamKillAndComeBack(const std::function<void(int)>& start) {
    ASSERT_GT(datagrams_.port(), 0);
    ASSERT_NO_FATAL_FAILURE(start(0));
    const int port = server_->port();
    StartModule();
    ASSERT_NO_FATAL_FAILURE(Stream());
    ASSERT_NO_FATAL_FAILURE(KillServerAndExpectOneNotice());
    ASSERT_NO_FATAL_FAILURE(start(port));
    datagrams_.Drain();
    ASSERT_NO_FATAL_FAILURE(Stream());
    EXPECT_EQ(std::vector<int32_t>{kModuleId}, caller_->disconnects()) << "no second notice";
  }

  static inline std::string clip_;
  dsl::DRef<Caller> caller_ = dsl::MakeRef<Caller>();
  dsl::DRef<CRTSPClientCommMdl> module_;
  std::unique_ptr<StandIn> server_;
  transit_test::DatagramSocket datagrams_;
  std::string url_;
  int32_t token_ = -1;
  int32_t sequence_ = 8000;
};

TEST_F(RtspDrop, KilledMediaStandInIsReportedOnceAndTheNextCommandConnectsAgain) {
  ASSERT_NO_FATAL_FAILURE(StreamKillAndComeBack([this](int port) { StartMedia(port); }));
  EXPECT_EQ(1u, Requests(server_->journal(), "SETUP").size()) << "the same module set the stream up again";
}

TEST_F(RtspDrop, ForgedContentLengthRefusesTheOpenAndTheModuleStopsAtOnce) {
  // A media server answers SETUP with a Content-Length no message can have and
  // no body. The client ends the connection as an impossible frame: the SETUP
  // is answered with the closed connection's refusal (not left to its
  // time-out), the transit module hears one disconnect, the next SETUP on the
  // same module connects again and is answered, and stopping the module
  // returns (its poll thread does not spin holding the module's lock).
  struct Row {
    const char* length;
    int32_t transportType;  // 0: plain RTSP client; 3: the Daver-framed one
  } const rows[] = {
      {"18446744073709551617", 0}, {"99999999999999999999", 0}, {"18446744073709551617", 3},
      {"99999999999999999999", 3}, {"-1", 0},                   {"4294967297", 3},
      {"12abc", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string("Content-Length ") + row.length + ", transport " + std::to_string(row.transportType));
    ASSERT_NO_FATAL_FAILURE(StartMedia(0, true));
    StartModule(row.transportType);
    ASSERT_TRUE(server_->command(std::string("forgelength ") + row.length));
    ASSERT_TRUE(server_->waitFor([&] {
      for (const std::string& line : server_->journal())
        if (Field(line, "note") == "control") return true;
      return false;
    })) << "the stand-in did not take the command";

    VPSDKMessagePtr refused = Command(RTSP_CMD_SETUP, "");
    ASSERT_TRUE(refused) << "the open was never answered";
    EXPECT_EQ(kRtspConnectionClosed, refused->GetInnerMsg()->m_retVal);
    ASSERT_TRUE(WaitUntil([&] { return !caller_->disconnects().empty(); })) << "no disconnect notice";
    EXPECT_EQ(std::vector<int32_t>{kModuleId}, caller_->disconnects());

    VPSDKMessagePtr again = Command(RTSP_CMD_SETUP, "");
    ASSERT_TRUE(again) << "no answer to the next SETUP";
    EXPECT_EQ(0, again->GetInnerMsg()->m_retVal);
    EXPECT_FALSE(again->Body<RtstMsg>()->m_rtspSession.empty());

    // Stop from another thread, with a guard: a module whose poll thread
    // spins would never return, and the test must not hang with it.
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    CRTSPClientCommMdl* module = module_.get();  // module_ keeps it alive while Stop runs
    std::thread([module, stopped] {
      module->Stop();
      stopped->set_value();
    }).detach();
    if (done.wait_for(kWait) != std::future_status::ready) {
      new dsl::DRef<CRTSPClientCommMdl>(module_);  // left running: its stop never returned
      module_.reset();
      FAIL() << "stopping the module blocked";
    }
    module_.reset();
    caller_->Reset();
    server_.reset();
  }
}

TEST_F(RtspDrop, KilledGStreamerPeerIsReportedOnceAndTheNextCommandConnectsAgain) {
  if (access(kDropPython, X_OK) != 0) GTEST_SKIP() << "Debian's python3 is missing";
  ASSERT_NO_FATAL_FAILURE(StreamKillAndComeBack([this](int port) { StartPeer(port); }));
}

}  // namespace
}  // namespace VPSdk
