// Two clients on one gateway stand-in, each with sipp as its media engine on
// loopback: this process is user 10086, a second process (messaging_sip_peer)
// user 20002. A call placed by one sipp reaches the other sipp through both
// relays and the gateway and completes, in both directions; an invitation
// filed while the callee was away is a missed call once it is older than the
// miss time-out, and is handed to the engine while it is not. Every sipp run
// has its own time-out and every wait here a limit; without sipp the tests
// skip, saying so.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "messaging/api/tests/FacadeFixture.h"
#include "messaging/sip/SIPManager.h"
#include "messaging/sip/tests/SipTestSupport.h"

namespace messaging::api {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCaller = "10086";
constexpr const char* kCallee = "20002";
constexpr const char* kCalleeDevice = "udid-2";
constexpr const char* kProbeUser = "30003";
constexpr auto kSippTimeout = 20s;      // sipp's own limit on one run
constexpr auto kWaitLimit = 30s;        // ours, a little above it
constexpr int64_t kMissTimeout = 25;    // what the gateway stand-in configures

std::string scenario(const char* name) { return std::string(VT_FIXTURES_DIR) + "/sipp/" + name; }

bool haveSipp() { return std::system("command -v sipp >/dev/null 2>&1") == 0; }

// A loopback UDP port nobody holds now.
int freeUdpPort() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

bool udpPortTaken(int port) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool taken = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  close(fd);
  return taken;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// One sipp run: one call (-m 1) under sipp's own time-out, its screen and
// errors in a log file, its messages traced to another. Killed if still
// running when it goes.
class Sipp {
 public:
  struct Call {
    std::string file;     // the scenario
    int localPort;        // the engine's port
    std::string service;  // the called user
    std::string caller;   // the calling user (for placed calls)
    std::optional<int> relayPort;  // where a placed call goes: the client's relay
    std::chrono::seconds timeout = kSippTimeout;
  };

  Sipp(const std::filesystem::path& dir, const std::string& name, const Call& c)
      : log_(dir / (name + ".log")), messages_(dir / (name + "-messages.log")) {
    std::vector<std::string> args{"sipp", "-sf", c.file, "-i", "127.0.0.1", "-p", std::to_string(c.localPort),
                                  "-m", "1", "-timeout", std::to_string(c.timeout.count()) + "s", "-nostdin",
                                  "-s", c.service, "-key", "domain", sip::testing::kDomain, "-trace_msg",
                                  "-message_file", messages_.string()};
    if (!c.caller.empty()) args.insert(args.end(), {"-key", "caller", c.caller});
    if (c.relayPort) args.push_back("127.0.0.1:" + std::to_string(*c.relayPort));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out, 1);
      dup2(out, 2);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out);
  }
  ~Sipp() {
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Sipp(const Sipp&) = delete;
  Sipp& operator=(const Sipp&) = delete;

  bool running() {
    if (pid_ <= 0 || exit_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
  }
  std::optional<int> exitCode() {
    running();
    return exit_;
  }
  std::string messages() const { return readFile(messages_); }
  std::string report() const { return readFile(log_) + "\n--- messages\n" + messages(); }

 private:
  std::filesystem::path log_, messages_;
  pid_t pid_ = -1;
  std::optional<int> exit_;
};

class SippCallTest : public testing::FacadeFixture {
 protected:
  void SetUp() override {
    if (!haveSipp()) GTEST_SKIP() << "sipp (Debian's sip-tester) is not installed";
    FacadeFixture::SetUp();
    // The callee's device signs in as the callee.
    gateway_.reset();
    gateway_ = std::make_unique<testing::GatewayStandIn>(dir_ / "gateway", *keys_,
                                                std::vector<std::string>{"--device-uid", std::string(kCalleeDevice) + ":" + kCallee});
    gateway_->applySettings(*keys_);
    std::ofstream(dir_ / "gateway-settings.json") << gateway_->settingsJson();
    std::ofstream(dir_ / "sip-settings.json") << R"({"messaging": {"sip": {"first_port": )" << sip::testing::freeBase()
                                              << R"(, "domain": ")" << sip::testing::kDomain << R"("}}})";
    kit::Settings::shared().overlay((dir_ / "sip-settings.json").string());
    sip::SIPManager::purgeSharedInstance();
  }
  void TearDown() override {
    peer_.reset();
    FacadeFixture::TearDown();
    sip::SIPManager::purgeSharedInstance();
  }

  // The callee's client in its own process, its engine on `mediaPort`; answers its relay's port.
  int startCallee(int mediaPort) {
    peer_ = std::make_unique<kit::net::testing::ServerProcess>(std::vector<std::string>{
        VT_SIP_PEER, "--settings", (dir_ / "gateway-settings.json").string(), "--sip-settings",
        (dir_ / "sip-settings.json").string(), "--cert", keys_->certificate.string(), "--data",
        (dir_ / "callee").string(), "--udid", kCalleeDevice, "--media-port", std::to_string(mediaPort),
        "--lifetime", "120"});
    const auto line = peer_->readLine(false, kWaitLimit);
    const int port = line ? std::atoi(line->c_str()) : 0;
    if (port <= 0) {
      std::string errors;
      while (auto e = peer_->readLine(true, 1s)) errors += *e + "\n";
      ADD_FAILURE() << "the callee did not sign in: " << line.value_or("(nothing)") << "\n" << errors << dump();
    }
    return port;
  }

  // Runs this client's main loop (its relay hands engine text over there) until `done`.
  static bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      kit::RunLoop::main().runUntil([] { return false; }, 20ms);
    }
    return true;
  }

  // Starts an answering engine and waits until it holds its port.
  std::unique_ptr<Sipp> answering(const std::string& name, int port, const std::string& user,
                                  const char* file = "answer.xml", std::chrono::seconds timeout = kSippTimeout) {
    auto sipp = std::make_unique<Sipp>(dir_, name, Sipp::Call{scenario(file), port, user, "", std::nullopt, timeout});
    EXPECT_TRUE(pumpUntil([&] { return udpPortTaken(port) || !sipp->running(); })) << name << " did not start";
    return sipp;
  }

  std::vector<std::pair<std::string, std::string>> invitesRelayed() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : gateway_->journal("sip"))
      if (e["isInvite"].textOr("") == "1") out.emplace_back(e["sender"].textOr(""), e["to"].textOr(""));
    return out;
  }

  std::unique_ptr<kit::net::testing::ServerProcess> peer_;
};

TEST_F(SippCallTest, ACallCompletesBothWaysThroughBothRelays) {
  registered();
  const int callerRelay = static_cast<int>(KChatSDK::getkchatPort());
  ASSERT_GT(callerRelay, 0);
  const int callerEngine = freeUdpPort(), calleeEngine = freeUdpPort();
  KChatSDK::setSipMediaPort(callerEngine);
  const int calleeRelay = startCallee(calleeEngine);
  ASSERT_GT(calleeRelay, 0);

  struct Direction {
    const char* name;
    std::string from, to;
    int fromEngine, fromRelay, toEngine;
  };
  const Direction directions[] = {
      {"caller to callee", kCaller, kCallee, callerEngine, callerRelay, calleeEngine},
      {"callee to caller", kCallee, kCaller, calleeEngine, calleeRelay, callerEngine},
  };
  for (const auto& d : directions) {
    auto answer = answering(std::string(d.name) + "-answer", d.toEngine, d.to);
    Sipp call(dir_, std::string(d.name) + "-call",
              Sipp::Call{scenario("call.xml"), d.fromEngine, d.to, d.from, d.fromRelay});
    ASSERT_TRUE(pumpUntil([&] { return !call.running() && !answer->running(); })) << d.name;
    EXPECT_EQ(call.exitCode(), 0) << d.name << "\n" << call.report() << gateway_->journalText();
    EXPECT_EQ(answer->exitCode(), 0) << d.name << "\n" << answer->report();
  }
  // Each invitation went through the gateway, sent by the client of its caller.
  EXPECT_EQ(invitesRelayed(), (std::vector<std::pair<std::string, std::string>>{{kCaller, kCallee}, {kCallee, kCaller}}))
      << gateway_->journalText();
}

// An invitation filed for a callee who is away, found by the callee's next
// sync after the gateway's clock moved on by `age` seconds.
struct Away {
  const char* name;
  int64_t age;
  bool missed;
};

void PrintTo(const Away& a, std::ostream* out) { *out << a.name; }

class SippAwayTest : public SippCallTest, public ::testing::WithParamInterface<Away> {};

TEST_P(SippAwayTest, AnOldInvitationIsAMissedCallAndAFreshOneRings) {
  const Away& c = GetParam();
  registered();
  const int callerEngine = freeUdpPort(), calleeEngine = freeUdpPort();
  KChatSDK::setSipMediaPort(callerEngine);
  Sipp invite(dir_, "invite",
              Sipp::Call{scenario("invite.xml"), callerEngine, kCallee, kCaller, static_cast<int>(KChatSDK::getkchatPort())});
  ASSERT_TRUE(pumpUntil([&] { return !gateway_->journal("sip_filed").empty(); })) << invite.report() << dump();
  const int64_t filedAt = gateway_->journal("sip_filed")[0]["time"].intOr(0);
  gateway_->control(kit::Value::object({{"command", "advance_clock"}, {"seconds", c.age}}).toJson());

  auto engine = answering("callee-engine", calleeEngine, kCallee, "ring.xml");
  ASSERT_GT(startCallee(calleeEngine), 0);
  const std::string fromCaller = "From: <sip:" + std::string(kCaller) + "@";
  if (c.missed) {
    EXPECT_EQ(peer_->readLine(false, kWaitLimit), "missCall:" + std::string(kCaller) + ":" + std::to_string(filedAt))
        << c.name << "\n" << gateway_->journalText();
    // The relay decided before it told: had it handed the text on, the engine
    // (which takes one INVITE) would have taken it before this one.
    sip::testing::Engine probe;
    probe.sendTo(calleeEngine, sip::testing::sipText("INVITE", kCallee, kProbeUser, kCallee));
  }
  ASSERT_TRUE(pumpUntil([&] { return !engine->running(); }));
  EXPECT_EQ(engine->exitCode(), 0) << c.name << "\n" << engine->report() << gateway_->journalText();
  const std::string heard = engine->messages();
  if (c.missed) {
    EXPECT_EQ(heard.find(fromCaller), std::string::npos) << c.name << ": a missed call is not handed on\n" << heard;
    EXPECT_NE(heard.find("From: <sip:" + std::string(kProbeUser) + "@"), std::string::npos) << heard;
  } else {
    EXPECT_NE(heard.find(fromCaller), std::string::npos) << c.name << "\n" << heard;
    // A notice would have come before the text was handed on.
    EXPECT_EQ(peer_->readLine(false, 500ms), std::nullopt) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Ages, SippAwayTest,
                         ::testing::Values(Away{"older than the miss time-out", kMissTimeout + 35, true},
                                           Away{"exactly the miss time-out", kMissTimeout, true},
                                           Away{"younger than the miss time-out", kMissTimeout - 20, false}),
                         [](const auto& info) { return std::to_string(info.param.age) + "s"; });

}  // namespace
}  // namespace messaging::api
