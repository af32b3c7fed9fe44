// One live stream over a Real interface of the test's own, which answers as
// each case tells it: inside the post (before the stream could register),
// later from another thread, never, with a refusal or a broken session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKReal.h"
#include "platform/client/core/bodies/BodyBases.h"
#include "platform/client/vpsdk/PDLLMessageQueue.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/vpsdk/PDLLVpsdk_fun.h"
#include "platform/client/vpsdk/RealStream/CRealStream.h"
#include "platform/dsl/DClock.h"

namespace VPSdk {
namespace {

// Tests CRealStream's open, data and close paths against a fake Real interface, with waits
// measured on a virtual clock. A test sets the fake's answer fields, calls the stream, then
// injects replies, broken sessions or media blocks and compares what the fake and the data
// callback recorded. The number the fake returns from an open is both the sequence its reply
// carries and the session that blocks and closes name. Most tests build the stream directly; the
// final one goes through VPSDK_Create and the exported stream functions, where the entity owns the
// fake.
constexpr int32_t kHandle = 3;

// What the fake answers to an open or close.
enum class Answer { kInsidePost, kNever, kRefusePost };

class FakeReal final : public IVPSDKReal {
 public:
  // IVPSDKFuncBase
  int32_t GetInterfaceNumber() override { return VPSDK_INTERFACE_REAL; }
  int32_t SetCallback(VPSDKCallback cb, void* user) override {
    std::lock_guard<std::mutex> lock(mutex);
    callbacks.push_back({cb, user});
    return 0;
  }
  int32_t RemoveCallback(VPSDKCallback cb, void* user) override {
    std::lock_guard<std::mutex> lock(mutex);
    // Both the function and the user pointer must match, so streams that register the same
    // function with different user pointers remove only their own entry.
    std::erase_if(callbacks, [&](const auto& c) { return c.first == cb && c.second == user; });
    return 0;
  }

  // IVPSDKReal: the two the stream uses.
  int32_t OpenVideo(const char* cameraId, int32_t, int32_t, int32_t, VPSDKMediaCallback callback, void* user,
                    int32_t rightFlag, const char*) override {
    // A refusal returns before a number is taken or a callback stored, so there is no session for
    // the stream to undo afterwards.
    if (openAnswer == Answer::kRefusePost) return -1;
    lastRightFlag = rightFlag;
    media = callback;
    mediaUser = user;
    const int32_t seq = nextSeq++;
    streams[seq] = {callback, user};
    // The reply runs before the caller has the returned number, so the stream must be able to
    // match a result to a sequence it learns only later.
    if (openAnswer == Answer::kInsidePost) Reply(VPSDK_CMD_OPEN_VIDEO, seq, openResult);
    return seq;
  }
  int32_t CloseVideo(int32_t sessionId) override {
    // Kept apart from closes, so a test can tell the undoing of a failed open from an ordinary
    // close.
    undone.push_back(sessionId);
    return nextSeq++;
  }
  int32_t CloseVideoWithSequence(int32_t sessionId, int32_t sequence) override {
    // Recorded before the answer is chosen, so refused closes are listed as well.
    closes.push_back(sessionId);
    if (closeLog) closeLog->push_back(sessionId);
    if (closeAnswer == Answer::kRefusePost) return -1;
    if (closeAnswer == Answer::kInsidePost) Reply(VPSDK_CMD_CLOSE_VIDEO, sequence, closeResult);
    return 0;
  }
  // Not used by a stream.
  int32_t OpenVideoEx(const char*, int32_t, int32_t, int32_t, const char*, int32_t, const char*, int32_t,
                      const char*) override { return -1; }
  int32_t OpenVideoByChannel(const char*, int32_t, int32_t, int32_t, int32_t, VPSDKMediaCallback, void*,
                             int32_t) override { return -1; }
  int32_t OpenMulticastVideo(const char*, int32_t, int32_t, VPSDKMediaCallback, void*, int32_t) override { return -1; }
  int32_t OpenMulticastVideoByChannel(const char*, int32_t, int32_t, int32_t, VPSDKMediaCallback, void*,
                                      int32_t) override { return -1; }
  int32_t PauseVideo(int32_t) override { return -1; }
  int32_t ResumeVideo(int32_t) override { return -1; }
  int32_t GetStreamUrl(const char*, int32_t, int32_t, int32_t) override { return -1; }
  int32_t CloseStreamUrl(int32_t) override { return -1; }
  int32_t LockVideo(const char*, int32_t) override { return -1; }
  int32_t GetExternalStreamUrl(const VPSDKExternalStreamParam*) override { return -1; }
  int32_t OpenVideoMgw(const char*, int32_t, VPSDKMediaCallback, void*, int32_t, VPSDKWordPair,
                       VPSDKWordPair) override { return -1; }
  int32_t VideoRecord(int32_t, const char*, int32_t) override { return -1; }

  // Delivers a result to every registered callback, as the callback module does.
  void Reply(int32_t cmd, int32_t seq, int32_t result) {
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(cmd));
    msg->GetInnerMsg()->m_cmd = cmd;
    msg->GetInnerMsg()->m_sequence = seq;
    msg->GetInnerMsg()->m_retVal = result;
    Deliver(msg->GetInnerMsg());
  }
  void BrokenSession(int32_t session) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_VIDEO_RTSP_DISCONNECT);
    msg->GetInnerMsg()->m_cmd = VPSDK_CMD_VIDEO_RTSP_DISCONNECT;
    msg->Body<SessionNotfiyMsg>()->m_session = session;
    Deliver(msg->GetInnerMsg());
  }
  void Deliver(VPSDKCBMessage* body) {
    // Callbacks run on the calling thread with the mutex held. A callback must not register or
    // remove one from here, because std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [cb, user] : callbacks) cb(0, body, user);
  }
  void Block(int32_t session, const std::string& bytes) {
    // Entries stay in the map after a close, which lets a test send a late block to a closed
    // stream. A session that was never opened makes at() throw.
    const auto [callback, user] = streams.at(session);
    callback(session, 1, "dev01$1$0$3", 1, reinterpret_cast<const uint8_t*>(bytes.data()),
          static_cast<int32_t>(bytes.size()), user);
  }

  std::mutex mutex;  // guards callbacks
  std::vector<std::pair<VPSDKCallback, void*>> callbacks;
  Answer openAnswer = Answer::kInsidePost;
  // Used only when openAnswer is kInsidePost; the other answers send no result by themselves.
  int32_t openResult = 0;
  Answer closeAnswer = Answer::kInsidePost;
  int32_t closeResult = 0;
  std::atomic<int32_t> nextSeq{100};
  int32_t lastRightFlag = -1;
  VPSDKMediaCallback media = nullptr;
  void* mediaUser = nullptr;
  std::map<int32_t, std::pair<VPSDKMediaCallback, void*>> streams;  // by session
  std::vector<int32_t> undone;
  std::vector<int32_t> closes;
  // Outlives the fake (which dies with its entity).
  static inline std::vector<int32_t>* closeLog = nullptr;
};

struct Blocks {
  std::vector<std::string> seen;  // "handle/seq:bytes"
  // Starts true, so a test that expects false passes only if the callback really ran and found
  // waiting forbidden.
  bool mayWait = true;
};

int OnBlock(int handle, int seq, int, const char*, int, char* data, int length, void* user) {
  auto* blocks = static_cast<Blocks*>(user);
  blocks->seen.push_back(std::to_string(handle) + "/" + std::to_string(seq) + ":" + std::string(data, length));
  blocks->mayWait = pdll::MayWaitHere();
  return 0;
}

class RealStreamTest : public ::testing::Test {
 protected:
  std::unique_ptr<CRealStream> MakeStream() {
    // The stream is given a pointer to real_ and a lambda over this fixture, so it must be
    // destroyed before the fixture. Numbers drawn here start at 5000, well clear of the fake's
    // sessions from 100.
    return std::make_unique<CRealStream>(kHandle, &real_, [this] { return sequences_++; });
  }
  VPSDKRealInfo Info() const {
    VPSDKRealInfo info{};
    snprintf(info.channelId, sizeof info.channelId, "dev01$1$0$3");
    // Set to 1 on purpose: the fake must still receive 0, which shows that the stream does not
    // pass the caller's flag through.
    info.rightFlag = 1;
    info.streamType = 1;
    info.mediaType = 3;
    info.transType = 1;
    return info;
  }

  dsl::VirtualClock clock_;
  // Declared after clock_ so that it is destroyed first, while the clock it points to still
  // exists.
  dsl::ScopedClock scope_{&clock_};
  FakeReal real_;
  std::atomic<int32_t> sequences_{5000};
  Blocks blocks_;
};

TEST_F(RealStreamTest, AReplyInsideThePostStillOpensTheStream) {
  auto stream = MakeStream();
  int32_t seq = 0;
  ASSERT_EQ(0, stream->Open(Info(), &OnBlock, &blocks_, 5000, &seq));
  EXPECT_EQ(100, seq);
  EXPECT_EQ(0, real_.lastRightFlag) << "the channel check stays on whatever the caller's flag";
  real_.Block(seq, "abc");
  EXPECT_EQ((std::vector<std::string>{"3/100:abc"}), blocks_.seen);
  EXPECT_FALSE(blocks_.mayWait) << "a data callback must not wait";
  ASSERT_EQ(0, stream->Close(5000));
  EXPECT_EQ((std::vector<int32_t>{100}), real_.closes);
  // The fake still holds the callback and calls it directly, so it is the stream that has to drop
  // this block.
  real_.Block(seq, "late");
  EXPECT_EQ(1u, blocks_.seen.size()) << "nothing after the close returned";
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, stream->Close(5000)) << "closed twice";
}

TEST_F(RealStreamTest, FailedOpensAreUndone) {
  struct Case {
    const char* name;
    Answer answer;
    int32_t result;
    int32_t expected;
    bool undone;
  };
  // Positive results reach the caller unchanged, as 7 and 9 do, while a negative reply becomes
  // VPSDK_RET_SEND_FAILED. An undo is expected wherever the post was accepted.
  const Case cases[] = {
      {"no right", Answer::kInsidePost, 7, 7, true},
      {"not in the tree", Answer::kInsidePost, 9, 9, true},
      {"negative reply", Answer::kInsidePost, -1, VPSDK_RET_SEND_FAILED, true},
      {"refused post", Answer::kRefusePost, 0, VPSDK_RET_SEND_FAILED, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    real_.openAnswer = c.answer;
    real_.openResult = c.result;
    // The cases share one fake, so an undo left from the previous case would spoil the count.
    real_.undone.clear();
    auto stream = MakeStream();
    int32_t seq = 0;
    EXPECT_EQ(c.expected, stream->Open(Info(), &OnBlock, &blocks_, 5000, &seq));
    EXPECT_EQ(c.undone ? 1u : 0u, real_.undone.size());
    EXPECT_EQ(-1, stream->StreamSequence());
    EXPECT_FALSE(stream->IsOpen());
  }
}

TEST_F(RealStreamTest, ASilentPlatformTimesOutAndItsLateReplyIsIgnored) {
  real_.openAnswer = Answer::kNever;
  auto stream = MakeStream();
  // A marker outside the results expected here; the loop below reads it as "Open has not
  // returned".
  std::atomic<int32_t> got{-99};
  int32_t seq = 0;
  std::thread caller([&] { got = stream->Open(Info(), &OnBlock, &blocks_, 5000, &seq); });
  while (got.load() == -99) {
    // One big step could pass before the caller starts to wait and be lost. Steps of 1000 repeat
    // until Open returns, so the 5000 wait runs out whenever it began.
    clock_.advance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // seq is a plain int written by the caller's thread, so it may be read only after the join.
  caller.join();
  EXPECT_EQ(VPSDK_RET_TIMEOUT, got.load());
  EXPECT_EQ((std::vector<int32_t>{seq}), real_.undone);
  real_.Reply(VPSDK_CMD_OPEN_VIDEO, seq, 0);
  EXPECT_FALSE(stream->IsOpen());
}

TEST_F(RealStreamTest, ABrokenSessionEndsTheOpensWaitWithSeventy) {
  real_.openAnswer = Answer::kNever;
  auto stream = MakeStream();
  std::atomic<int32_t> got{-99};
  std::thread caller([&] {
    int32_t seq = 0;
    // The wait has no limit and the clock is never moved, so only the broken session can end it.
    got = stream->Open(Info(), &OnBlock, &blocks_, kVPSDKWaitForever, &seq);
  });
  while (stream->StreamSequence() < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  real_.BrokenSession(stream->StreamSequence() + 1);  // another session: nothing
  real_.BrokenSession(stream->StreamSequence());
  caller.join();
  EXPECT_EQ(70, got.load());
}

TEST_F(RealStreamTest, ARefusedCloseKeepsTheStreamOpen) {
  auto stream = MakeStream();
  int32_t seq = 0;
  ASSERT_EQ(0, stream->Open(Info(), &OnBlock, &blocks_, 5000, &seq));
  real_.closeResult = 9;
  // The platform's own refusal code comes back as it is, whereas the refused post below gives
  // VPSDK_RET_SEND_FAILED.
  EXPECT_EQ(9, stream->Close(5000));
  real_.closeAnswer = Answer::kRefusePost;
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, stream->Close(5000));
  EXPECT_TRUE(stream->IsOpen());
  // Shows that a failed close has not cut off the data either: the block must still reach the
  // callback.
  real_.Block(seq, "still");
  EXPECT_EQ(1u, blocks_.seen.size());
  real_.closeAnswer = Answer::kInsidePost;
  real_.closeResult = 0;
  EXPECT_EQ(0, stream->Close(5000));
  stream.reset();
  EXPECT_TRUE(real_.callbacks.empty()) << "the reply callback goes with the stream";
}

// A handle whose entity serves the fake as its Real interface.
TEST_F(RealStreamTest, DestroyClosesEveryOpenStreamAndEachSeesItsOwnBlocks) {
  int warm = 0;
  ASSERT_EQ(0, VPSDK_Create(kVPSDKClientType, &warm));  // the client's own makers are in
  ASSERT_EQ(0, VPSDK_Destroy(warm));
  FakeReal* fake = nullptr;
  // Registered after the warm-up create, so that the client's own registration cannot replace it.
  // The entity owns the fake, so the raw pointer is good only until VPSDK_Destroy.
  RegisterFacadeMaker(VPSDK_INTERFACE_REAL, [&fake](VPSDKEntityImpl*) {
    auto made = std::make_unique<FakeReal>();
    fake = made.get();
    return std::unique_ptr<IVPSDKFuncBase>(std::move(made));
  });
  int handle = 0;
  const int created = VPSDK_Create(kVPSDKClientType, &handle);
  // Restores the real maker before any assertion can leave the test, since the lambda above refers
  // to a local variable and would otherwise stay registered for later tests.
  RegisterRealFacade();
  ASSERT_EQ(0, created);
  ASSERT_NE(nullptr, fake);
  Blocks first, second;
  int seq1 = 0, seq2 = 0;
  const VPSDKRealInfo info = Info();
  ASSERT_EQ(0, VPSDK_StartRealStream(handle, &seq1, &info, &OnBlock, &first, 5000));
  ASSERT_EQ(0, VPSDK_StartRealStream(handle, &seq2, &info, &OnBlock, &second, 5000));
  EXPECT_EQ(2u, LookupHandle(handle)->RealStreamCount());
  // Sent in the reverse of the opening order, so blocks routed by order instead of by session
  // would land in the wrong record.
  fake->Block(seq2, "b");
  fake->Block(seq1, "a");
  const std::string h = std::to_string(handle);
  EXPECT_EQ((std::vector<std::string>{h + "/" + std::to_string(seq1) + ":a"}), first.seen);
  EXPECT_EQ((std::vector<std::string>{h + "/" + std::to_string(seq2) + ":b"}), second.seen);
  std::vector<int32_t> closes;
  FakeReal::closeLog = &closes;
  // The new fake numbers from 100, so seq1 is 100 and seq2 is 101. This close logs 100, and the
  // destroy must add only 101.
  EXPECT_EQ(0, VPSDK_CloseRealStream(handle, seq1, 5000));
  EXPECT_EQ((std::vector<int32_t>{seq1}), closes);
  EXPECT_EQ(1u, LookupHandle(handle)->RealStreamCount());
  EXPECT_EQ(VPSDK_RET_SEND_FAILED, VPSDK_CloseRealStream(handle, seq1, 5000)) << "closed twice";
  EXPECT_EQ(0, VPSDK_Destroy(handle));
  // The log is a local vector, so the static pointer must be cleared before the vector goes out of
  // scope.
  FakeReal::closeLog = nullptr;
  EXPECT_EQ((std::vector<int32_t>{seq1, seq2}), closes) << "the destroy closed the stream still open";
}

}  // namespace
}  // namespace VPSdk
