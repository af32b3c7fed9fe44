#pragma once
// The test stage of the CMS module: a real SDK entity whose CMS module talks
// to the stand-in central management server on loopback, its timers on the
// virtual clock, and every delivery of the callback module copied into an
// Event the tests wait for (with a time-out of real time).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/ExtraBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/bodies/VideoBodies.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/dsl/DClock.h"

namespace VPSdk::cms_test {

constexpr auto kGuard = std::chrono::seconds(10);
inline const char* const kUser = "alice";
inline const char* const kPassword = "s3cret-pw";

// One delivery of the callback module, copied out of its body.
struct Event {
  int32_t type = 0;
  int32_t kind = 0;
  int32_t sequence = 0;
  int32_t retVal = 0;
  int64_t value = 0;
  std::string text;
};

// Copies what a test looks at out of one body kind into the Event; false
// when the body is of another kind.
using Describer = std::function<bool(VPSDKCBMessage*, Event&)>;

template <class Body, class Fill>
Describer Describe(Fill fill) {
  return [fill](VPSDKCBMessage* body, Event& e) {
    auto* b = dynamic_cast<Body*>(body);
    if (b == nullptr) return false;
    fill(*b, e);
    return true;
  };
}

// Every delivery of an entity's callback module copied into an Event, and
// the waits on them (each at most kGuard of real time). The fixtures of the
// client modules inherit it; the callback module's thread adds, the test's
// thread waits and reads.
class EventLog {
 public:
  // describers: the fixture's rows (static), the first matching row
  // describes a delivery.
  explicit EventLog(const std::vector<Describer>& describers) : describers_(describers) {}

  // Registers the log as the callback of each interface number.
  void ListenTo(VPSDKEntityImpl* entity, const std::vector<int32_t>& interfaces);
  // The first event matching pred, waiting at most kGuard of real time.
  std::optional<Event> WaitEvent(const std::function<bool(const Event&)>& pred);
  // Waits until at least n events match pred (at most kGuard of real time).
  bool WaitCount(const std::function<bool(const Event&)>& pred, size_t n);
  size_t CountEvents(const std::function<bool(const Event&)>& pred);
  // The events matching pred so far, in their order.
  std::vector<Event> EventsWhere(const std::function<bool(const Event&)>& pred);
  void ClearEvents();

 private:
  static int32_t OnCallback(int32_t, VPSDKCBMessage* body, void* user);

  const std::vector<Describer>& describers_;  // static rows of the fixture
  std::mutex mutex_;  // guards events_
  std::condition_variable cv_;
  std::vector<Event> events_;
};

// A push of the stand-in and the notice it must become: its type, and the
// value and text its Event shows.
struct NoticeCase {
  std::string push;
  int32_t type;
  int64_t value;
  std::string text;
};

// A pushed option command as the stand-in's control line.
std::string OptionPush(const std::string& name, const std::vector<std::pair<std::string, std::string>>& params);

// The CMS module's deliveries, described.
const std::vector<Describer>& CmsDescribers();

class CmsClientTest : public ::testing::Test, protected EventLog {
 protected:
  CmsClientTest() : EventLog(CmsDescribers()) {}
  static void SetUpTestSuite() { RegisterCMSClientModule(); }
  void TearDown() override;

  // Starts the stand-in with args (and the test user) and a fresh entity.
  // Tests call it as ASSERT_NO_FATAL_FAILURE(Start(...)): a stand-in that
  // did not come up ends the test.
  void Start(std::vector<std::string> args);
  CMSClientMdl* cms() { return dynamic_cast<CMSClientMdl*>(entity_->GetCMSClientMdl()); }

  // The answer of the request of this sequence.
  std::optional<Event> Answer(int32_t sequence);
  // A login that went through a second step is answered as a notice typed 5
  // or 6: only the sequence pairs it with its request.
  std::optional<Event> Login();
  // The login's answer, -99 when none came.
  int32_t LoginResult();
  bool WaitJournalCount(const std::string& operation, size_t n);
  // Pushes the case's line and expects its notice, with a sequence unless
  // withoutSequence.
  void ExpectNotice(const NoticeCase& c, bool withoutSequence = false);

  dsl::VirtualClock clock_;
  std::unique_ptr<dsl::ScopedClock> scope_;
  std::unique_ptr<::cms_test::CmsStandIn> server_;
  PlatformConfig config_;  // what the next Start gives the entity
  std::unique_ptr<VPSDKEntityImpl> entity_;
  VPSDKGeneral* general_ = nullptr;
};

// Posts a request of the type to the CMS module as the facades do.
template <class Body>
VPSDKMessagePtr Request(int32_t type, int32_t sequence, Body** body) {
  VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
  *body = msg->Body<Body>();
  (*body)->m_cmd = type;
  (*body)->m_sequence = sequence;
  return msg;
}

// A module that only collects the answers to the messages it sent.
class Recorder : public VPSDKModule {
 public:
  Recorder() : VPSDKModule(VPSDK_MODULE_KIND_EXTRA, nullptr) { SetName("recorder"); }
  ~Recorder() override { Stop(); }
  // The answer of that sequence, waiting at most kGuard of real time.
  VPSDKMessagePtr WaitAnswer(int32_t sequence);
  // Whether an answer of that sequence has come (no wait).
  bool Answered(int32_t sequence);

 protected:
  int32_t DealWithOneResponse(VPSDKMessage* msg) override;

 private:
  std::mutex m_mutex;  // guards m_answers
  std::condition_variable m_cv;
  std::vector<VPSDKMessagePtr> m_answers;
};

// The client logged in to the stand-in, with a recorder that posts requests
// as the facades do and collects their answers.
class CmsRequestTest : public CmsClientTest {
 protected:
  // Starts the stand-in with args, logs in and starts the recorder; tests
  // call it as ASSERT_NO_FATAL_FAILURE(StartLoggedIn(...)).
  void StartLoggedIn(std::vector<std::string> args) {
    ASSERT_NO_FATAL_FAILURE(Start(std::move(args)));
    ASSERT_EQ(0, LoginResult());
    recorder_ = dsl::MakeRef<Recorder>();
    ASSERT_EQ(0, recorder_->Start());
  }
  // Loads the stand-in's device tree into the entity.
  void LoadTree() {
    const int32_t seq = general_->GetGroup("001", 0, -1);
    ASSERT_GT(seq, 0);
    const std::optional<Event> answer = Answer(seq);
    ASSERT_TRUE(answer);
    ASSERT_EQ(0, answer->retVal);
  }
  // Posts the request, filled by fill, and waits for its answer.
  template <class Body>
  VPSDKMessagePtr Ask(int32_t type, const std::function<void(Body&)>& fill) {
    Body* body = nullptr;
    const int32_t seq = ++sequence_;
    VPSDKMessagePtr msg = Request(type, seq, &body);
    fill(*body);
    EXPECT_EQ(0, msg->Post(cms(), recorder_.get(), 0));
    return recorder_->WaitAnswer(seq);
  }

  dsl::DRef<Recorder> recorder_;
  int32_t sequence_ = 9000;
};

}  // namespace VPSdk::cms_test
