// The real-time facade: what each operation posts, to which module, with
// which body; the login rule; the session status set before the close is
// posted; the answers reaching the callbacks of interface 2.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/client/core/CMSClientInterface.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKReal.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/core/tests/CoreTestSupport.h"

using namespace VPSdk;
using coretest::Eventually;
using coretest::RecordingModule;
using FakeCms = coretest::FakeCmsClient;

namespace {

// A transit module that keeps what it is sent and holds a status per known
// session, logging every status change with the number of messages it had
// received at that moment.
class FakeTransit : public RecordingModule, public IRealSessionControl {
 public:
  // The tests take raw body pointers from the temporary message Nth returns, so the module has to
  // keep its messages or those pointers would dangle.
  explicit FakeTransit(VPSDKEntityImpl* e) : RecordingModule(VPSDK_MODULE_KIND_TRANSIT, e) { keepMessages = true; }
  // Stops the module while this class's own members still exist; by the time a base destructor
  // runs, the mutex, the map and the log are already destroyed.
  ~FakeTransit() override { Stop(); }
  // A session the test has not put into statuses yields false and leaves no log entry. The facade
  // posts its control message even then, as the tests that close an unseeded session show.
  bool SetRealSessionStatus(int32_t sessionId, int32_t status) override {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = statuses.find(sessionId);
    if (it == statuses.end()) return false;
    it->second = status;
    // An entry such as "7:2 after 2" says that session 7 went to status 2 when two messages had
    // been received, which lets a test compare the status change with the arrival of the message.
    changes.push_back(std::to_string(sessionId) + ":" + std::to_string(status) + " after " +
                      std::to_string(count()));
    return true;
  }
  // Guards statuses and changes; tests take it too when they seed a session or read the log.
  std::mutex mutex;
  std::map<int32_t, int32_t> statuses;
  std::vector<std::string> changes;
};

// Never needs to do anything: the tests check that its address arrives in the request body.
int Media(int32_t, int32_t, const char*, int32_t, const uint8_t*, int32_t, void*) { return 0; }

// Collects answers delivered through the callback while the test polls size(), hence the lock
// around both.
struct RealAnswers {
  std::mutex mutex;
  std::vector<coretest::Seen> seen;
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.size();
  }
};

// Copies four values out of the body instead of keeping the pointer, so nothing here depends on
// how long the message lives.
int32_t OnRealAnswer(int32_t, VPSDKCBMessage* b, void* user) {
  auto* a = static_cast<RealAnswers*>(user);
  std::lock_guard<std::mutex> lock(a->mutex);
  a->seen.push_back({b->m_msgKind, b->m_cmd, b->m_sequence, b->m_retVal});
  return 0;
}

// Runs the real facade inside a real entity whose CMS and transit modules are replaced by
// recording fakes. The entity owns what the three raw pointers refer to, so they must not be used
// after ReleaseSDKEntity.
class RealFacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The makers are registered before the entity is created and initialised, so that the module
    // lookups below find the fakes.
    RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, [](VPSDKEntityImpl* e, dsl::DNetEngine*, int32_t) {
      return VPSDKModulePtr(new FakeCms(e));
    });
    RegisterModuleMaker(VPSDK_MODULE_KIND_TRANSIT, [](VPSDKEntityImpl* e, dsl::DNetEngine*, int32_t) {
      return VPSDKModulePtr(new FakeTransit(e));
    });
    RegisterRealFacade();
    entity = static_cast<VPSDKEntityImpl*>(CreateSDKEntity());
    ASSERT_EQ(0, entity->Init());
    // Each dynamic_cast gives null if the entity holds something other than the expected type; the
    // assertion at the end of SetUp then keeps the test body from running on a null pointer.
    cms = dynamic_cast<FakeCms*>(entity->GetCMSClientMdl());
    transit = dynamic_cast<FakeTransit*>(entity->GetTransitModule());
    real = dynamic_cast<IVPSDKReal*>(entity->GetInterface(VPSDK_INTERFACE_REAL));
    ASSERT_TRUE(cms && transit && real);
  }
  void TearDown() override {
    // The entity goes first, then the registrations are overwritten with null, so that the fakes
    // do not stay registered for tests that run later.
    ReleaseSDKEntity(entity);
    RegisterFacadeMaker(VPSDK_INTERFACE_REAL, nullptr);
    RegisterModuleMaker(VPSDK_MODULE_KIND_TRANSIT, nullptr);
    RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, nullptr);
  }
  // The n-th message (from 1) a module received.
  static VPSDKMessagePtr Nth(RecordingModule* m, size_t n) {
    // Posting is asynchronous, so this waits for the message to arrive. A time-out is recorded as
    // a failure and null is returned, because a fatal gtest assertion cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(Eventually([&] { return m->count() >= n; }));
    auto kept = m->kept();
    return kept.size() >= n ? kept[n - 1] : nullptr;
  }

  VPSDKEntityImpl* entity = nullptr;
  FakeCms* cms = nullptr;
  FakeTransit* transit = nullptr;
  IVPSDKReal* real = nullptr;
};

TEST_F(RealFacadeTest, InterfaceTwoIsTheRealFacade) {
  EXPECT_EQ(VPSDK_INTERFACE_REAL, real->GetInterfaceNumber());
  EXPECT_NE(nullptr, dynamic_cast<VPSDKReal*>(real));
}

TEST_F(RealFacadeTest, OpenVideoFillsTheOpenBody) {
  // Without this the open would return -1 and post nothing.
  cms->loggedIn = true;
  int user = 0;
  const int32_t seq = real->OpenVideo("dev01$1$0$3", 1, 3, 1, Media, &user, 1, "track-a");
  ASSERT_GT(seq, 0);
  VPSDKMessagePtr msg = Nth(transit, 1);
  ASSERT_TRUE(msg);
  auto* b = msg->Body<OpenVideoExMsg>();
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(VPSDK_CMD_OPEN_VIDEO, b->m_cmd);
  EXPECT_EQ(seq, b->m_sequence);
  EXPECT_EQ(VPSDK_MSG_REQUEST, b->m_msgKind);
  // The callback module is on top of the return stack, so the answer travels back to it and from
  // there to the registered callbacks.
  EXPECT_EQ(entity->GetMsgCallbackModule(), msg->ReturnStackTop());
  EXPECT_STREQ("dev01$1$0$3", b->m_cameraId);
  EXPECT_EQ(1, b->m_noCheck);
  EXPECT_EQ(1, b->m_streamType);
  EXPECT_EQ(3, b->m_mediaType);
  EXPECT_EQ(1, b->m_transportType);
  EXPECT_EQ(&Media, b->m_mediaCallback);
  EXPECT_EQ(&user, b->m_userData);
  EXPECT_EQ("track-a", b->m_trackText);
  // The call passes no track number; 701 is what the facade fills in. The multicast opens take
  // theirs from the caller.
  EXPECT_EQ(701, b->m_trackNumber);
  EXPECT_EQ(0, b->m_multicast);
  EXPECT_EQ(0, b->m_byChannel);
}

TEST_F(RealFacadeTest, NoCheckFlagFollowsRightFlagOrConfiguration) {
  cms->loggedIn = true;
  // A camera id of 70 characters is cut to 63.
  const std::string longId(70, 'c');
  // Right flag 0 under the initial configuration leaves the check on, and a null track text
  // arrives as an empty string.
  real->OpenVideo(longId.c_str(), 0, 0, 1, Media, nullptr, 0, nullptr);
  auto* first = Nth(transit, 1)->Body<OpenVideoExMsg>();
  EXPECT_EQ(0, first->m_noCheck);
  EXPECT_EQ(longId.substr(0, 63), first->m_cameraId);
  EXPECT_EQ("", first->m_trackText);
  // The second configuration value alone now turns m_noCheck to 1, although the next open still
  // passes right flag 0.
  entity->SetConfig(0, 1, 0, 0);
  real->OpenVideo("a$1$0$1", 0, 0, 1, Media, nullptr, 0, nullptr);
  EXPECT_EQ(1, Nth(transit, 2)->Body<OpenVideoExMsg>()->m_noCheck);
  // The multicast opens have no right flag, so m_noCheck follows the configuration: 1 here, 0
  // after it is reset below.
  real->OpenMulticastVideo("a$1$0$1", 2, 3, Media, nullptr, 801);
  auto* multicast = Nth(transit, 3)->Body<OpenVideoExMsg>();
  EXPECT_EQ(1, multicast->m_noCheck);
  EXPECT_EQ(0, multicast->m_transportType);
  EXPECT_EQ(1, multicast->m_multicast);
  EXPECT_EQ(801, multicast->m_trackNumber);
  // With the configuration back to 0, the last open in this test can get m_noCheck 1 from its
  // right flag alone.
  entity->SetConfig(0, 0, 0, 0);
  real->OpenMulticastVideoByChannel("dev9", 2, 3, 5, Media, nullptr, 702);
  auto* byChannel = Nth(transit, 4)->Body<OpenVideoExMsg>();
  EXPECT_EQ(0, byChannel->m_noCheck);
  EXPECT_EQ(1, byChannel->m_byChannel);
  EXPECT_EQ(5, byChannel->m_channelNo);
  EXPECT_EQ(1, byChannel->m_multicast);
  real->OpenVideoByChannel("dev9", 1, 3, 0, 6, Media, nullptr, 1);
  auto* channel = Nth(transit, 5)->Body<OpenVideoExMsg>();
  EXPECT_EQ(1, channel->m_noCheck);
  EXPECT_EQ(1, channel->m_byChannel);
  EXPECT_EQ(6, channel->m_channelNo);
  EXPECT_EQ(0, channel->m_transportType);
  EXPECT_EQ(0, channel->m_multicast);
}

TEST_F(RealFacadeTest, OtherRequestsReachTheirModules) {
  cms->loggedIn = true;
  // A null destination address is refused before anything is posted, so the next open is still
  // message 1 at the transit.
  EXPECT_EQ(-1, real->OpenVideoEx("a$1$0$1", 1, 3, 1, nullptr, 9000, nullptr, 2, nullptr));
  EXPECT_GT(real->OpenVideoEx("a$1$0$1", 1, 3, 0, "10.0.0.5", 9000, nullptr, 2, nullptr), 0);
  auto* ex = Nth(transit, 1)->Body<OpenVideoExMsgEx>();
  ASSERT_NE(nullptr, ex);
  EXPECT_EQ(1, ex->m_destFlag);
  EXPECT_EQ("10.0.0.5", ex->m_destAddr);
  EXPECT_EQ(9000, ex->m_destPort);
  EXPECT_EQ(2, ex->m_destKind);
  EXPECT_EQ(0, ex->m_noCheck);
  EXPECT_EQ("", ex->m_domainId);

  EXPECT_GT(real->GetStreamUrl("a$1$0$1", 1, 3, 0), 0);
  auto* url = Nth(transit, 2)->Body<GetStreamUrlMsg>();
  EXPECT_EQ(VPSDK_CMD_GET_STREAM_URL, url->m_cmd);
  EXPECT_EQ(0, url->m_transportType);
  EXPECT_EQ(0, url->m_tokenMode);
  EXPECT_GT(real->CloseStreamUrl(12), 0);
  EXPECT_EQ(12, Nth(transit, 3)->Body<CloseStreamUrlMsg>()->m_sessionId);

  VPSDKExternalStreamParam param;
  BoundedCopy(param.cameraId, "a$1$0$1");
  param.usedvcs = 1;
  param.resolution = 4;
  param.vcsbps = 2048;
  // A null parameter is refused without a post as well; otherwise the external request below would
  // not be message 4.
  EXPECT_EQ(-1, real->GetExternalStreamUrl(nullptr));
  EXPECT_GT(real->GetExternalStreamUrl(&param), 0);
  auto* external = Nth(transit, 4)->Body<GetExternalStreamUrlMsg>();
  EXPECT_STREQ("a$1$0$1", external->m_cameraId);
  EXPECT_EQ(701, external->m_trackID);
  EXPECT_EQ(1, external->m_usedvcs);
  EXPECT_EQ(4, external->m_resolution);
  EXPECT_EQ(2048, external->m_vcsbps);

  EXPECT_GT(real->OpenVideoMgw("a$1$0$1", 2, Media, nullptr, 7, {1, 2}, {3, 4}), 0);
  auto* mgw = Nth(transit, 5)->Body<OpenVideoExMgw>();
  ASSERT_NE(nullptr, mgw);
  EXPECT_EQ(7, mgw->m_mgwValue);
  EXPECT_EQ(2, mgw->m_pair1[1]);
  EXPECT_EQ(4, mgw->m_pair2[1]);
  EXPECT_EQ(1, mgw->m_transportType);  // keeps its initial value

  // Lock and recording go to the CMS module; their camera id may be null.
  EXPECT_GT(real->LockVideo(nullptr, 0), 0);
  // The CMS fake counts its own messages, so numbering starts again at 1.
  auto* lock = Nth(cms, 1)->Body<LockVideoMsg>();
  EXPECT_STREQ("", lock->m_cameraId);
  EXPECT_EQ(0, lock->m_opratorType);
  EXPECT_GT(real->VideoRecord(0, "a$1$0$1", 1), 0);
  auto* record = Nth(cms, 2)->Body<VideoRecordMsg>();
  EXPECT_EQ(0, record->m_recordFlag);
  EXPECT_EQ(1, record->m_subStream);
  // Five messages were already at the transit before the lock and the recording request, so
  // neither of them went there.
  EXPECT_EQ(5u, transit->count());
}

TEST_F(RealFacadeTest, BeforeLoginOnlySessionControlsPost) {
  VPSDKExternalStreamParam param;
  // The arguments are ones the operations accept after login, with a real address and a non-null
  // param, so -1 comes from the login rule and not from an argument check.
  const int32_t refused[] = {
      real->OpenVideo("a$1$0$1", 1, 3, 1, Media, nullptr, 1, nullptr),
      real->OpenVideoEx("a$1$0$1", 1, 3, 1, "10.0.0.5", 1, nullptr, 1, nullptr),
      real->OpenVideoByChannel("a", 1, 3, 1, 1, Media, nullptr, 1),
      real->OpenMulticastVideo("a$1$0$1", 1, 3, Media, nullptr, 701),
      real->OpenMulticastVideoByChannel("a", 1, 3, 1, Media, nullptr, 701),
      real->GetStreamUrl("a$1$0$1", 1, 3, 1),
      real->CloseStreamUrl(3),
      real->LockVideo("a$1$0$1", 1),
      real->GetExternalStreamUrl(&param),
      real->OpenVideoMgw("a$1$0$1", 1, Media, nullptr, 0, {}, {}),
      real->VideoRecord(1, "a$1$0$1", 0),
  };
  for (size_t i = 0; i < std::size(refused); ++i) EXPECT_EQ(-1, refused[i]) << "operation " << i;
  EXPECT_GT(real->CloseVideo(3), 0);
  EXPECT_GT(real->PauseVideo(3), 0);
  EXPECT_GT(real->ResumeVideo(3), 0);
  // Returns 0 for success rather than a sequence, since the caller already chose 40.
  EXPECT_EQ(0, real->CloseVideoWithSequence(3, 40));
  // A refused operation that had posted anyway would show up here or upset the order of types
  // compared below.
  ASSERT_TRUE(Eventually([&] { return transit->count() == 4; }));
  EXPECT_EQ(0u, cms->count());
  const int32_t types[] = {VPSDK_CMD_CLOSE_VIDEO, VPSDK_CMD_PAUSE_VIDEO, VPSDK_CMD_RESUME_VIDEO,
                           VPSDK_CMD_CLOSE_VIDEO};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(types[i], transit->seen()[i].type) << i;
  EXPECT_EQ(3, Nth(transit, 2)->Body<PauseVideoMsg>()->m_sessionId);
  EXPECT_EQ(3, Nth(transit, 3)->Body<ResumeVideoMsg>()->m_sessionId);
}

TEST_F(RealFacadeTest, SessionControlsSetTheStatusBeforePosting) {
  {
    std::lock_guard<std::mutex> lock(transit->mutex);
    // The session must be known to the fake, or its status calls would return false and changes
    // would stay empty.
    transit->statuses[7] = MEDIA_SESS_STATUS_ACTIVE;
  }
  real->PauseVideo(7);
  // Waiting for each message before the next call fixes the counts in the log; otherwise "after 1"
  // might read "after 0".
  ASSERT_TRUE(Eventually([&] { return transit->count() == 1; }));
  real->ResumeVideo(7);
  ASSERT_TRUE(Eventually([&] { return transit->count() == 2; }));
  const int32_t seq = real->CloseVideo(7);
  // The close is not yet handled, but the session already closes.
  {
    std::lock_guard<std::mutex> lock(transit->mutex);
    EXPECT_EQ(MEDIA_SESS_STATUS_CLOSING, transit->statuses[7]);
  }
  auto* close = Nth(transit, 3)->Body<CloseVideoExMsg>();
  EXPECT_EQ(7, close->m_sessionId);
  EXPECT_EQ(seq, close->m_sequence);
  std::lock_guard<std::mutex> lock(transit->mutex);
  // Pause sets 1, resume 0 and close 2. The counts 0, 1 and 2 do not yet include the operation's
  // own message; a status set after posting could be logged with a higher count.
  EXPECT_EQ((std::vector<std::string>{"7:1 after 0", "7:0 after 1", "7:2 after 2"}), transit->changes);
}

TEST_F(RealFacadeTest, CloseWithSequenceIsAnsweredUnderTheCallersSequence) {
  RealAnswers answers;
  ASSERT_EQ(0, real->SetCallback(OnRealAnswer, &answers));
  // This value comes back as the m_retVal of the answer, checked below as 16.
  transit->requestAnswer = 16;  // the transit answers at once
  EXPECT_EQ(0, real->CloseVideoWithSequence(7, 40));
  ASSERT_TRUE(Eventually([&] { return answers.size() == 1; }));
  EXPECT_EQ(40, answers.seen[0].sequence);
  EXPECT_EQ(VPSDK_CMD_CLOSE_VIDEO, answers.seen[0].type);
  EXPECT_EQ(16, answers.seen[0].retVal);
  // answers is a local while the entity lives until TearDown, so the callback must be removed
  // before the test returns.
  EXPECT_EQ(0, real->RemoveCallback(OnRealAnswer, &answers));
}

}  // namespace
