// Shared videos pushed by the stand-in central management server, read
// through the share class: a share whose document the platform writes (two
// top-level elements, a body long enough to travel apart from the PDU)
// becomes one notice with every video, and a share that does not read whole
// reaches nobody.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/protocol/framework/Base64.h"

namespace VPSdk::cms_test {
namespace {

bool IsShare(const Event& e) { return e.type == VPSDK_CMD_SHARE_VIDEO_NOTIFY; }

// The videos as the stand-in numbers them (see cms_handlers_share.py).
std::string SharedVideos(int count) {
  std::string text;
  for (int64_t i = 1; i <= count; ++i) {
    text += "|cam-" + std::to_string(i) + ":" + std::to_string(i % 3) + ":" + std::to_string(i % 2) + ":0:" +
            std::to_string(i * 1000000007) + ":" + std::to_string(1700000000 + i);
  }
  return text;
}

TEST_F(CmsClientTest, PushedShareOfManyVideosBecomesOneNoticeWithEveryEntry) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  struct Case {
    int count;
    const char* message;
  };
  // 120 videos make a body of some 17,000 bytes, collected apart from the PDU.
  for (const Case& c : {Case{3, "three"}, Case{120, "many"}, Case{0, "none"}}) {
    SCOPED_TRACE(c.count);
    ClearEvents();
    ASSERT_TRUE(server_->command("sharevideos 42 " + std::to_string(c.count) + " " + c.message));
    const std::optional<Event> e = WaitEvent(IsShare);
    ASSERT_TRUE(e);
    EXPECT_EQ(c.count * 1000 + 42, e->value);
    EXPECT_EQ(std::string(c.message) + "|operator" + SharedVideos(c.count), e->text);
    EXPECT_EQ(1u, CountEvents(IsShare));
  }
}

TEST_F(CmsClientTest, PushedShareThatDoesNotReadWholeReachesNobody) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  ClearEvents();
  const std::string broken[] = {
      // The second video lacks its mobile flag: no part of the share is handed on.
      "<Video><Message>m</Message><Name>n</Name><VideoList id=\"a\" type=\"1\" subStream=\"0\" mobile=\"0\"/>"
      "<VideoList id=\"b\" type=\"1\" subStream=\"0\"/></Video>",
      "<Video><Message>m</Message></Video>",  // no sender name
  };
  for (const std::string& body : broken) {
    ASSERT_TRUE(server_->command("pushfrom 42 funShareVideo " + cfl::base64Encode(body.data(), body.size())));
  }
  ASSERT_TRUE(server_->command("sharevideos 43 1 after"));
  const std::optional<Event> e = WaitEvent(IsShare);
  ASSERT_TRUE(e);
  EXPECT_EQ(1043, e->value);
  EXPECT_EQ(1u, CountEvents(IsShare));
}

}  // namespace
}  // namespace VPSdk::cms_test
