// A shared RTSP address end to end through the real modules of one handle:
// the central stand-in pushes it, the central client hands it to the
// callback module, the caller plays it through the transit module (which
// streams it from the media stand-in) and ends it; the central client
// answers the push each time, and the caller hears what that answer was:
// success only when it went out, the refusal of an address no push named,
// and the failure of an answer that could not be sent (the stream ends).
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/core/CMSClientInterface.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/transit/TransitModule.h"
#include "platform/client/transit/tests/StandIn.h"
#include "tests/e2e/vpsdk/PeripheryStage.h"

namespace periphery {
namespace {

using namespace VPSdk;

constexpr int kAddressMediaToken = 81;
constexpr int32_t kSenderSession = 55;
constexpr int32_t kUnknownShare = 16;  // the central client's refusal of a play id no push named
constexpr int kPlayIdWord = 1;

// A pushed address's notice, as delivered.
struct ShareNotice {
  int32_t ids[2];
  std::string url;
  int32_t token;
};

// What the shared-address category delivered: the pushes' notices and the
// answers of plays and teardowns.
struct Deliveries {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<ShareNotice> notices;
  std::vector<std::pair<int32_t, int32_t>> answers;  // sequence, result

  template <class Pred>
  bool Wait(Pred pred) {
    std::unique_lock<std::mutex> lock(mutex);
    return cv.wait_for(lock, kGuard, pred);
  }
  std::optional<int32_t> AnswerOf(int32_t sequence) {
    std::optional<int32_t> result;
    Wait([&] {
      for (auto& [seq, r] : answers) {
        if (seq == sequence) result = r;
      }
      return result.has_value();
    });
    return result;
  }
};

int32_t OnDelivery(int32_t, VPSDKCBMessage* body, void* user) {
  auto* d = static_cast<Deliveries*>(user);
  std::lock_guard<std::mutex> lock(d->mutex);
  if (auto* n = dynamic_cast<NotifyRtspUrlMsg*>(body)) {
    d->notices.push_back({{n->m_ids[0], n->m_ids[1]}, n->m_url, n->m_value});
  } else if (body->m_msgKind == VPSDK_MSG_RESPONSE) {
    d->answers.emplace_back(body->m_sequence, body->m_retVal);
  }
  d->cv.notify_all();
  return 0;
}

struct Blocks {
  std::mutex mutex;
  size_t bytes = 0;
  size_t total() {
    std::lock_guard<std::mutex> lock(mutex);
    return bytes;
  }
};

int OnBlock(int32_t, int32_t, const char*, int32_t, const uint8_t*, int32_t length, void* user) {
  auto* b = static_cast<Blocks*>(user);
  std::lock_guard<std::mutex> lock(b->mutex);
  b->bytes += static_cast<size_t>(length);
  return 0;
}

class PlayedAddress : public Stage {
 protected:
  void SetUp() override {
    clip_ = transit_test::MakeClip(1);
    ASSERT_FALSE(clip_.empty()) << "ffmpeg could not make the clip";
    media_ = std::make_unique<transit_test::StandIn>(
        "tools/media_server/media_server.py",
        std::vector<std::string>{"--h264", clip_, "--token", std::to_string(kAddressMediaToken), "--pace", "25", "--loop",
                                 "--lifetime", "120"});
    ASSERT_GT(media_->port(), 0);
    ASSERT_NO_FATAL_FAILURE(StartCms({"--control"}));
    ASSERT_NO_FATAL_FAILURE(LogIn());
    client_ = LookupHandle(handle_);
    ASSERT_TRUE(client_);
    entity_ = client_->Entity();
    ASSERT_EQ(0, entity_->GetMsgCallbackModule()->AddCallbackInfo(VPSDK_INTERFACE_EXTRA_A, &OnDelivery, &got_));
  }
  void TearDown() override {
    if (entity_) entity_->GetMsgCallbackModule()->DelCallbackInfo(VPSDK_INTERFACE_EXTRA_A, &OnDelivery, &got_);
    Stage::TearDown();
    media_.reset();
    if (!clip_.empty()) unlink(clip_.c_str());
  }

  std::string MediaUrl() const { return "rtsp://127.0.0.1:" + std::to_string(media_->port()) + "/live/1"; }

  // The platform shares the media stand-in's address; the notice's play id.
  int32_t Share() {
    const size_t before = NoticeCount();
    const std::string form = "_operateCode=1&_fromCameraID=1000002$1$0$1&_toCameraID=1000001$1$0$1&_rtspUrl=" +
                             MediaUrl() + "&_shareCameraID=1000002$1$0$1&_token=" + std::to_string(kAddressMediaToken) +
                             "&_grade=1&_sessionId=" + std::to_string(kSenderSession);
    EXPECT_TRUE(cms_->command("push ShareRtspUrl " + form));
    if (!got_.Wait([&] { return got_.notices.size() > before; })) return -1;
    std::lock_guard<std::mutex> lock(got_.mutex);
    const ShareNotice& n = got_.notices.back();
    EXPECT_EQ(MediaUrl(), n.url);
    EXPECT_EQ(kAddressMediaToken, n.token);
    EXPECT_EQ(kSenderSession, n.ids[0]);
    return n.ids[kPlayIdWord];
  }
  size_t NoticeCount() {
    std::lock_guard<std::mutex> lock(got_.mutex);
    return got_.notices.size();
  }

  // Posts a play or a teardown of the play id to the transit, as a facade
  // does; its sequence.
  int32_t Play(int32_t playId) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_PLAY_RTSP_URL);
    auto* b = msg->Body<PlayRtspUrlMsg>();
    b->m_ids[0] = kSenderSession;
    b->m_ids[kPlayIdWord] = playId;
    BoundedCopy(b->m_url, MediaUrl().c_str());
    b->m_token = kAddressMediaToken;
    b->m_mediaCallback = &OnBlock;
    b->m_userData = &blocks_;
    return PostToTransit(msg);
  }
  int32_t Teardown(int32_t playId) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_TEARDOWN_RTSP_URL);
    msg->Body<TeardownRtspUrlMsg>()->m_ids[kPlayIdWord] = playId;
    return PostToTransit(msg);
  }
  int32_t PostToTransit(const VPSDKMessagePtr& msg) {
    const auto seq = static_cast<int32_t>(entity_->GetSequence());
    msg->GetInnerMsg()->m_sequence = seq;
    msg->Post(entity_->GetTransitModule(), entity_->GetMsgCallbackModule(), 0);
    return seq;
  }
  // The central client's answers to the pushes, as the stand-in journaled them.
  std::vector<std::string> ShareAnswers() const { return cms_->linesOf("ShareRtspUrl"); }
  // A top-level value of a journal line ("" when absent).
  static std::string LineValue(const std::string& line, const char* key) {
    Json::Value value;
    std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    if (!reader->parse(line.data(), line.data() + line.size(), &value, nullptr) || !value[key].isString()) return "";
    return value[key].asString();
  }
  TransitModule* Transit() { return dynamic_cast<TransitModule*>(entity_->GetTransitModule()); }

  std::string clip_;
  std::unique_ptr<transit_test::StandIn> media_;
  VPSDKEntityImpl* entity_ = nullptr;
  Deliveries got_;
  Blocks blocks_;
};

TEST_F(PlayedAddress, APushedAddressPlaysAndEndsAndEachStepAnswersThePush) {
  const int32_t playId = Share();
  ASSERT_GT(playId, 0);
  const int32_t play = Play(playId);
  ASSERT_EQ(std::optional<int32_t>(0), got_.AnswerOf(play));
  ASSERT_TRUE(Eventually([&] { return blocks_.total() > 0; })) << "nothing streamed";
  ASSERT_TRUE(cms_->waitFor([&] { return ShareAnswers().size() == 1; }));
  const std::string playing = ShareAnswers().at(0);
  EXPECT_EQ("1", FormField(playing, "_operateCode"));
  EXPECT_EQ(std::to_string(play), FormField(playing, "_sessionId")) << "the stream's session";
  EXPECT_EQ("1000002$1$0$1", FormField(playing, "_fromCameraID"));
  EXPECT_EQ(std::to_string(playId), LineValue(playing, "sequence")) << "the push it answers";
  EXPECT_EQ("reply", LineValue(playing, "note"));

  const int32_t down = Teardown(playId);
  ASSERT_EQ(std::optional<int32_t>(0), got_.AnswerOf(down));
  ASSERT_TRUE(cms_->waitFor([&] { return ShareAnswers().size() == 2; }));
  EXPECT_EQ("2", FormField(ShareAnswers().at(1), "_operateCode"));
  EXPECT_EQ("reply", LineValue(ShareAnswers().at(1), "note"));
  EXPECT_EQ(0u, Transit()->RealSessionCount());

  // Ended, the address is no longer the platform's: a second teardown is refused.
  EXPECT_EQ(std::optional<int32_t>(kUnknownShare), got_.AnswerOf(Teardown(playId)));
  EXPECT_EQ(2u, ShareAnswers().size());
}

TEST_F(PlayedAddress, APlayNoPushNamedIsRefusedAndItsStreamEnds) {
  const int32_t play = Play(4242);
  EXPECT_EQ(std::optional<int32_t>(kUnknownShare), got_.AnswerOf(play));
  EXPECT_EQ(0u, Transit()->RealSessionCount()) << "the stream outlived its refusal";
  EXPECT_TRUE(ShareAnswers().empty());
}

TEST_F(PlayedAddress, AnAnswerThatCannotGoOutFailsThePlay) {
  const int32_t playId = Share();
  ASSERT_GT(playId, 0);
  // The platform goes away before the address is played.
  ASSERT_TRUE(cms_->command("down"));
  ASSERT_TRUE(cms_->command("drop"));
  ASSERT_TRUE(Eventually([&] { return !dynamic_cast<ICMSClient*>(entity_->GetCMSClientMdl())->IsLoggedIn(); }));
  const int32_t play = Play(playId);
  const std::optional<int32_t> answer = got_.AnswerOf(play);
  ASSERT_TRUE(answer);
  EXPECT_NE(0, *answer) << "a success that did not happen";
  EXPECT_EQ(0u, Transit()->RealSessionCount());
}

}  // namespace
}  // namespace periphery
