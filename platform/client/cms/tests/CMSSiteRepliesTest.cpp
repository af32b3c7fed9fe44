// Site replies from the stand-in central management server read through
// their own classes: the door in-and-out reply delivered a byte at a time,
// and late, gives one message each and the PDU behind it still decodes; the
// flow figures arrive as the typed reply's fields.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/protocol/framework/CFL_StreamBuffer.h"
#include "platform/protocol/framework/tests/FamilySweep.h"
#include "platform/protocol/live/LiveMessages.h"
#include "platform/protocol/site/SiteMessages.h"

namespace {

constexpr auto kReplyWait = std::chrono::seconds(20);

class Collector : public cfl::ICmdListener {
 public:
  int onMessage(int32_t, int32_t, cfl::CFLMessage* m) override {
    messages.emplace_back(m);
    return 0;
  }
  int onLargeMessage(int32_t, int32_t, cfl::CFLMessage* m, const char*) override { return onMessage(0, 0, m); }
  std::vector<dsl::DRef<cfl::CFLMessage>> messages;
};

// One loopback connection to the stand-in, its bytes fed to a reassembler.
class Peer {
 public:
  explicit Peer(uint16_t port) : buffer_(1, 0, &got) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Peer() {
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return connected_; }
  bool send(cfl::CFLMessageRequest& request, uint32_t sequence) {
    request.sequence = sequence;
    request.unit = cfl::OP_CLIENT;
    if (request.encode() != 0) return false;
    const std::string wire = cfl::testing::wireOf(request);
    return write(fd_, wire.data(), wire.size()) == static_cast<ssize_t>(wire.size());
  }
  // Reads until `count` messages came out (at most kReplyWait); the pieces
  // the stream arrived in are counted.
  bool waitFor(size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + kReplyWait;
    while (got.messages.size() < count) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
      char bytes[4096];
      const ssize_t n = read(fd_, bytes, sizeof bytes);
      if (n <= 0) return false;
      ++reads;
      buffer_.inputData(bytes, static_cast<int32_t>(n));
    }
    return true;
  }

  Collector got;
  int reads = 0;

 private:
  int fd_ = -1;
  bool connected_ = false;
  cfl::CFLStreamBuffer buffer_;
};

}  // namespace

TEST(CmsSiteReplies, DoorCountsSplitAndLateStillGiveOneMessageEach) {
  ASSERT_GT(cfl::registerLiveOperations(), 0);
  ASSERT_GT(cfl::registerSiteOperations(), 0);
  cms_test::CmsStandIn server({"--plain", "--user", "u", "--password", "p", "--fault",
                               "QueryDoorInAndOut#1:split=1", "--fault", "QueryDoorInAndOut#2:delay=0.2"});
  ASSERT_TRUE(server.started());
  Peer peer(server.port());
  ASSERT_TRUE(peer.connected());
  auto login = dsl::MakeRef<cfl::CFLCULoginRequest>();
  std::strcpy(login->username, "u");
  std::strcpy(login->password, "p");
  ASSERT_TRUE(peer.send(*login, 1));
  ASSERT_TRUE(peer.waitFor(1));

  for (uint32_t seq : {2u, 3u}) {
    auto door = dsl::MakeRef<cfl::CFLCUQueryDoorInAndOutRequest>();
    std::strcpy(door->szDepId, "AB");
    ASSERT_TRUE(peer.send(*door, seq));
  }
  auto flow = dsl::MakeRef<cfl::CFLQueryPlatformFlowRequest>();
  std::strcpy(flow->_orgCode, "001");
  ASSERT_TRUE(peer.send(*flow, 4));
  ASSERT_TRUE(peer.waitFor(4)) << peer.got.messages.size();
  EXPECT_GT(peer.reads, 20);  // the first reply came a byte at a time

  for (size_t i : {1u, 2u}) {
    auto* counts = dynamic_cast<cfl::CFLCUQueryDoorInAndOutResponse*>(peer.got.messages[i].get());
    ASSERT_NE(counts, nullptr) << i;
    EXPECT_EQ(counts->inDoorCount, 131u);
    EXPECT_EQ(counts->outDoorCount, 2u);
  }
  auto* figures = dynamic_cast<cfl::CFLQueryPlatformFlowResponse*>(peer.got.messages[3].get());
  ASSERT_NE(figures, nullptr);
  EXPECT_STREQ(figures->_platformName, "stand-in platform");
  EXPECT_STREQ(figures->_usedWB, "250");
}
