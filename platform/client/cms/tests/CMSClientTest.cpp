// The CMS module inside a real SDK entity against the stand-in central
// management server on loopback; timers run on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/cms/tests/CmsStandIn.h"
#include "platform/client/core/MsgCallbackModule.h"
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
#include "platform/protocol/framework/Base64.h"
#include "platform/protocol/framework/MessageHelper.h"

namespace VPSdk {
namespace {

using cms_test::CmsStandIn;
using cms_test::JournalField;

constexpr auto kGuard = std::chrono::seconds(10);
// Start passes this pair to the server and Login passes it to the client, so both sides agree on
// the account.
const char* const kUser = "alice";
const char* const kPassword = "s3cret-pw";

// One delivery of the callback module, copied out of its body.
struct Event {
  int32_t type = 0;
  // Tells a notice from an answer; Answer relies on it, because both can carry the same sequence.
  int32_t kind = 0;
  int32_t sequence = 0;
  int32_t retVal = 0;
  // Holds one number of the body, or several packed by decimal weight so that one comparison
  // covers them. It stays 0 for a body that OnCallback does not know.
  int64_t value = 0;
  std::string text;
};

// A pushed option command as the stand-in's control line.
std::string OptionPush(const std::string& name, const std::vector<std::pair<std::string, std::string>>& params) {
  cfl::OptionCommand command;
  command.setCommand(name);
  for (const auto& [key, value] : params) command.setParam(key.c_str(), value.c_str());
  // toXml writes into a buffer of fixed size and reports how much it used; only that many bytes
  // are encoded below.
  std::vector<char> xml(65536);
  int length = 0;
  command.toXml(xml.data(), static_cast<int>(xml.size()), &length);
  // Base64 keeps the spaces and line breaks of the XML out of the control line, which is itself
  // split at spaces.
  return "pushb64 cuOption " + cfl::base64Encode(xml.data(), static_cast<size_t>(length));
}

// Owns one server, one clock and one entity at a time. A test may call Start and TearDown several
// times to run its cases from a fresh state, but it must then clear events_ itself, since TearDown
// leaves them.
class CmsClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterCMSClientModule(); }

  // The entity goes first, while the clock it runs on and the event store its callbacks write to
  // still exist. The null check allows for tests that have already called this in a loop, as the
  // framework calls it once more at the end.
  void TearDown() override {
    if (entity_) {
      entity_->UnInit();
      entity_.reset();
    }
    scope_.reset();
    // Settings made for one Start must not leak into the next.
    config_ = PlatformConfig();
  }

  // The order matters: the server must be up before anything connects, and the virtual clock must
  // be installed before the entity is built, so that its timers run on it. The ASSERTs here return
  // only from Start, so a caller goes on unless it checks for a fatal failure.
  void Start(std::vector<std::string> args) {
    args.insert(args.end(), {"--user", kUser, "--password", kPassword});
    server_ = std::make_unique<CmsStandIn>(args);
    ASSERT_TRUE(server_->started());
    scope_ = std::make_unique<dsl::ScopedClock>(&clock_);
    entity_ = std::make_unique<VPSDKEntityImpl>(config_);
    ASSERT_EQ(0, entity_->Init());
    general_ = dynamic_cast<VPSDKGeneral*>(entity_->GetInterface(VPSDK_INTERFACE_GENERAL));
    ASSERT_NE(nullptr, general_);
    // The same handler is added under each of these interface numbers, so a notice is recorded
    // whichever of them it is delivered under.
    for (int32_t number : {VPSDK_INTERFACE_GENERAL, VPSDK_INTERFACE_PTZ, VPSDK_INTERFACE_ALARM, VPSDK_INTERFACE_TVWALL,
                           VPSDK_INTERFACE_EXTRA_M, VPSDK_INTERFACE_PEC, VPSDK_INTERFACE_PRISON, VPSDK_INTERFACE_EXTRA_A,
                           VPSDK_INTERFACE_ALARM_BUSINESS}) {
      entity_->GetMsgCallbackModule()->AddCallbackInfo(number, &CmsClientTest::OnCallback, this);
    }
  }

  // Can be used only between Start and TearDown, because it reads entity_ without a check.
  CMSClientMdl* cms() { return dynamic_cast<CMSClientMdl*>(entity_->GetCMSClientMdl()); }

  // Copies what the tests compare out of the body before it returns, so no Event refers to the
  // message afterwards. The casts are tried in order and the first match wins, so a class derived
  // from another one listed here would have to come before it. A body that matches none still
  // gives an event with its type, kind, sequence and return value.
  static int32_t OnCallback(int32_t, VPSDKCBMessage* body, void* user) {
    Event e{body->m_cmd, body->m_msgKind, body->m_sequence, body->m_retVal, 0, {}};
    if (auto* b = dynamic_cast<UserStateNotifyMsg*>(body)) {
      // User 77 in state 1 becomes 771.
      e.value = b->m_userId * 10 + b->m_state;
    } else if (auto* b = dynamic_cast<VSSTGroupChangedMsg*>(body)) {
      e.value = b->m_changeType;
      e.text = b->m_text;
    } else if (auto* b = dynamic_cast<ParkingLotChangeMsg*>(body)) {
      e.value = b->m_changeType;
      e.text = b->m_text;
    } else if (auto* b = dynamic_cast<DevStatusNotifyMsg*>(body)) {
      e.value = b->m_status;
      e.text = b->m_deviceId;
    } else if (auto* b = dynamic_cast<LoginMsg*>(body)) {
      e.value = b->m_userId;
    } else if (auto* b = dynamic_cast<OrgChangeMsg*>(body)) {
      // The change type takes the hundreds and the number of rights the rest, so type 7 with three
      // channels gives 703.
      e.value = b->m_changeType * 100 + static_cast<int64_t>(b->m_rights.size());
      for (const auto& [channel, right] : b->m_rights) e.text += channel + "=" + right + ";";
    } else if (auto* b = dynamic_cast<GetServerInfoMsg*>(body)) {
      e.text = b->m_answer;
    } else if (auto* b = dynamic_cast<MCaliInfoChangeMsg*>(body)) {
      e.text = b->m_fileName;
    } else if (auto* b = dynamic_cast<HDPlatformFlowMsg*>(body)) {
      e.text = std::string(b->m_platformName) + "|" + b->m_totalBandwidth + "|" + b->m_usedBandwidth + "|" +
               b->m_totalWays + "|" + b->m_resultFlag;
    } else if (auto* b = dynamic_cast<IssueInfoMsg*>(body)) {
      e.value = b->m_count;
      // Takes the name from the first record and the job from the last, so the text shows which
      // end of a list that is too long was cut.
      if (b->m_count > 0) e.text = std::string(b->m_issues[0].statName) + "|" + b->m_issues[b->m_count - 1].allowJob;
    } else if (auto* b = dynamic_cast<ShareVideoNotifyMsg*>(body)) {
      // Two videos from sender 42 become 2042; this stays readable while sender ids are below
      // 1000.
      e.value = b->m_videoCount * 1000 + b->m_senderId;
      e.text = std::string(b->m_message) + "|" + b->m_senderName;
      for (const ShareVideoRecord& v : b->m_videos) {
        e.text += "|" + std::string(v.id) + ":" + std::to_string(v.type) + ":" + std::to_string(v.subStream) + ":" +
                  std::to_string(v.mobile) + ":" + std::to_string(v.planId) + ":" + std::to_string(v.playbackTime);
      }
    } else if (auto* b = dynamic_cast<CustomerInfoNotifyMsg*>(body)) {
      e.text = b->m_customerId;
    } else if (auto* b = dynamic_cast<ServiceTimeOutNotifyMsg*>(body)) {
      // The first two values share the number, 4 and 5 giving 45, and the third goes into the
      // text, where a negative one stays visible.
      e.value = b->m_values[0] * 10 + b->m_values[1];
      e.text = std::string(b->m_msg1) + "|" + b->m_msg2 + "|" + std::to_string(b->m_values[2]);
    } else if (auto* b = dynamic_cast<GetAlarmReDealTimeMsg*>(body)) {
      e.value = b->m_reDealTime;
    } else if (auto* b = dynamic_cast<NotifyLockTvwallMsg*>(body)) {
      // Wall 3, lock status 1 and client 5 become 315.
      e.value = b->m_tvWallId * 100 + b->m_lockStatus * 10 + b->m_clientId;
      e.text = b->m_clientName;
    } else if (auto* b = dynamic_cast<DevAutoCheckInfoMsg*>(body)) {
      e.text = std::string(b->m_deviceId) + "|" + b->m_checkInfo;
    } else if (auto* b = dynamic_cast<NotifyOrgTreeMsg*>(body)) {
      // Hundreds carry the change type and the rest the number of entries: type 2 with two entries
      // gives 202.
      e.value = b->m_changeType * 100 + b->m_length;
      for (int32_t i = 0; i < b->m_length; ++i) e.text += std::string(b->EntryAt(i)) + ";";
    } else if (auto* b = dynamic_cast<LinkResNotifyMsg*>(body)) {
      e.value = b->m_kind;
      e.text = b->m_text;
    } else if (auto* b = dynamic_cast<CMSAlarmNotifyMsg*>(body)) {
      e.value = b->m_notifyKind;
      e.text = std::to_string(b->m_param1) + "|" + std::to_string(b->m_param2) + "|" + std::to_string(b->m_number) +
               "|" + b->m_notifyText;
    } else if (auto* b = dynamic_cast<SocialAlarmMsg*>(body)) {
      e.value = b->m_alarmStatus;
      e.text = b->m_receiptAlarmId + "|" + b->m_domainId + "|" + b->m_alarmType + "|" + b->m_reportTel + "|" +
               std::to_string(b->m_callPoliceClass) + "|" + (b->m_hasVideo ? "video" : "") + "|" +
               std::to_string(b->m_pictures.size()) + "|" + (b->m_videos.empty() ? "" : b->m_videos[0].endTime) +
               "|" + (b->m_videoDevices.empty() ? "" : b->m_videoDevices.back());
    } else if (auto* b = dynamic_cast<TvWallProjRunInfoMsg*>(body)) {
      e.value = b->m_count;
      if (!b->m_records.empty()) {
        e.text = std::to_string(b->m_records[0].tvWallId) + "|" + b->m_records[0].projName + "|" +
                 b->m_records[0].taskId;
      }
    } else if (auto* b = dynamic_cast<ManageBroadcastNotifyMsg*>(body)) {
      // Case number 12 with status 1 becomes 121.
      e.value = b->m_caseNum * 10 + b->m_status;
      e.text = std::string(b->m_caseCode) + "|" + b->m_judge;
    } else if (auto* b = dynamic_cast<AlarmTypeTextMsg*>(body)) {
      // The length is kept apart from the text because they differ: the five characters of "1,2,3"
      // are expected with length 6, an empty text with 0.
      e.value = b->m_typeTextLength;
      e.text = b->m_typeText.c_str();
    } else if (auto* b = dynamic_cast<GeneralJsonTransportMsg*>(body)) {
      // Missing members read as null, which gives 0 and an empty text, so an answer without a
      // document still becomes an event.
      e.value = b->m_jsonResp["result"]["a"].asInt();
      e.text = b->m_jsonResp["method"].asString();
    }
    auto* self = static_cast<CmsClientTest*>(user);
    // The lock is taken only now, after the body has been read, and it guards events_ against the
    // test's own thread, which reads and clears it.
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->events_.push_back(e);
    self->cv_.notify_all();
    return 0;
  }

  // The first event matching pred, waiting at most kGuard of real time.
  std::optional<Event> WaitEvent(const std::function<bool(const Event&)>& pred) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The event is copied out under the lock, since a pointer into events_ would dangle once the
    // vector grows or is cleared.
    std::optional<Event> found;
    // The condition is checked before the first wait, so an event that came earlier counts as
    // well. It runs with mutex_ held, so pred must not call a helper that locks it again.
    cv_.wait_for(lock, kGuard, [&] {
      for (const Event& e : events_) {
        if (pred(e)) {
          found = e;
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // Waits until at least n events match pred (at most kGuard of real time).
  bool WaitCount(const std::function<bool(const Event&)>& pred, size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts afresh on each wake-up, and returns false when the time is over and fewer than n
    // match.
    return cv_.wait_for(lock, kGuard, [&] {
      size_t count = 0;
      for (const Event& e : events_) count += pred(e) ? 1 : 0;
      return count >= n;
    });
  }

  // Does not wait: it counts what has arrived so far. To prove that something did not happen, a
  // test first waits for a later event and then counts.
  size_t CountEvents(const std::function<bool(const Event&)>& pred) {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const Event& e : events_) n += pred(e) ? 1 : 0;
    return n;
  }

  // The answer of the request of this sequence.
  std::optional<Event> Answer(int32_t sequence) {
    // Notices are left out because a request can cause one with its own sequence before its
    // answer, as the tree loading does.
    return WaitEvent([sequence](const Event& e) { return e.sequence == sequence && e.kind != VPSDK_MSG_NOTIFY; });
  }

  // A login that went through a second step is answered as a notice typed 5
  // or 6: only the sequence pairs it with its request.
  std::optional<Event> Login() {
    const int32_t seq = general_->Login("127.0.0.1", server_->port(), kUser, kPassword, 1);
    EXPECT_GT(seq, 0);
    // The type range covers the first login step and both kinds of second step. Answer cannot be
    // used here, as it would skip a login answered by a notice.
    return WaitEvent([seq](const Event& e) {
      return e.sequence == seq && e.type >= VPSDK_CMD_LOGIN && e.type <= VPSDK_CMD_LOGIN_ENCRYPTED;
    });
  }

  // The login's answer, -99 when none came.
  int32_t LoginResult() {
    const std::optional<Event> answer = Login();
    // The value -99 keeps a missing answer apart from the codes the tests expect, so a timeout
    // shows up as such in the failure text.
    return answer ? answer->retVal : -99;
  }

  // Succeeds at n lines or more; a test that needs an exact number compares the size separately.
  bool WaitJournalCount(const std::string& operation, size_t n) {
    return server_->waitFor([&] { return server_->linesOf(operation).size() >= n; });
  }

  // Declared before scope_, which holds its address, so that it is destroyed after it.
  dsl::VirtualClock clock_;
  std::unique_ptr<dsl::ScopedClock> scope_;
  std::unique_ptr<CmsStandIn> server_;
  PlatformConfig config_;  // what the next Start gives the entity
  std::unique_ptr<VPSDKEntityImpl> entity_;
  VPSDKGeneral* general_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cv_;
  // Guarded by mutex_. Events pile up over the whole test, so a test that waits for the same type
  // twice clears them in between or waits for a count.
  std::vector<Event> events_;
};

// Posts a request of the type to the CMS module as the facades do.
template <class Body>
VPSDKMessagePtr Request(int32_t type, int32_t sequence, Body** body) {
  // Builds the message and sets its type and sequence, but leaves the posting to the caller, who
  // first fills in the other fields through *body. That pointer leads into the message, so msg has
  // to be kept while it is used.
  VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
  *body = msg->Body<Body>();
  (*body)->m_cmd = type;
  (*body)->m_sequence = sequence;
  return msg;
}

TEST_F(CmsClientTest, DigestLoginBeatsEveryQuarterOfExpiresAndLogoutCloses) {
  Start({"--expires", "8", "--nonce", "n1"});
  const std::optional<Event> answer = Login();
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->retVal);
  EXPECT_EQ(VPSDK_CMD_LOGIN_ENCRYPTED, answer->type);
  EXPECT_GE(answer->value, 1000);
  EXPECT_TRUE(cms()->IsLoggedIn());
  // A quarter of the 8 seconds the server granted: 8000 / 4 = 2000 ms.
  EXPECT_EQ(2000, cms()->GetHeartbeatPeriodMs());
  // A login on top of a running one is answered with its own code and sends nothing, so the
  // journal below still holds just two logins.
  const std::optional<Event> twice = Login();
  ASSERT_TRUE(twice);
  EXPECT_EQ(VPSDK_RET_ALREADY_LOGGED_IN, twice->retVal);

  const std::vector<std::string> logins = server_->linesOf("cuLogin");
  // One login takes two requests: the first goes without a response and fetches the challenge, the
  // second carries the answer to it and gets status 200.
  ASSERT_EQ(2u, logins.size());
  EXPECT_EQ("duv", JournalField(logins[0], "realm"));
  EXPECT_EQ("", JournalField(logins[0], "response"));
  EXPECT_EQ("duv", JournalField(logins[1], "realm"));
  EXPECT_EQ("200", JournalField(logins[1], "status"));

  // No beat may go out before the first period has passed, and the virtual clock has not moved
  // yet.
  EXPECT_TRUE(server_->linesOf("cuHeartbeat").empty());
  // Each beat is awaited before the clock moves on, so that every step of 2000 ms is matched with
  // one more line.
  for (size_t beats = 1; beats <= 3; ++beats) {
    clock_.advance(2000);
    ASSERT_TRUE(WaitJournalCount("cuHeartbeat", beats)) << beats;
  }
  EXPECT_EQ(3u, server_->linesOf("cuHeartbeat").size());

  // The 77 is handed in by the caller and comes back as the sequence of the answer; the return
  // value itself only says that the request was taken.
  const int32_t bye = general_->Logout(77);
  EXPECT_EQ(0, bye);
  const std::optional<Event> out = Answer(77);
  ASSERT_TRUE(out);
  EXPECT_EQ(0, out->retVal);
  EXPECT_TRUE(WaitJournalCount("cuLogout", 1));
  EXPECT_FALSE(cms()->IsLoggedIn());
  EXPECT_FALSE(cms()->IsConnected());

  // A second login restarts the running heartbeat timer with its period.
  const std::optional<Event> again = Login();
  ASSERT_TRUE(again);
  EXPECT_EQ(0, again->retVal);
  // The three beats of the first login are still in the journal, so the new one is measured
  // against the current count.
  const size_t before = server_->linesOf("cuHeartbeat").size();
  clock_.advance(2000);
  EXPECT_TRUE(WaitJournalCount("cuHeartbeat", before + 1));
}

TEST_F(CmsClientTest, RefusalsMapToAnswerCodes) {
  struct Case {
    // Names the operation, which of its requests is hit and the status it gets:
    // "cuLogin#2:status=423" refuses the second login step with 423.
    const char* fault;
    int32_t answer;
    // Whether the socket is still open after the refusal.
    bool connected;
  };
  // Statuses 423, 424, 426 and 531 come back as 1000000 plus the status and end the connection.
  // Statuses 500 and 400 have codes of their own, 65 and 70, and leave it open. A first step
  // answered with 200 brings no challenge, and the login fails with -1.
  const Case cases[] = {
      {"cuLogin#2:status=423", 1000423, false}, {"cuLogin#2:status=426", 1000426, false},
      {"cuLogin#2:status=531", 1000531, false}, {"cuLogin#2:status=500", 65, true},
      {"cuLogin#2:status=400", 70, true},       {"cuLogin#1:status=200", -1, false},
      {"cuLogin#1:status=424", 1000424, false},  // the plain login is off by default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Start({"--fault", c.fault});
    const std::optional<Event> answer = Login();
    ASSERT_TRUE(answer);
    EXPECT_EQ(c.answer, answer->retVal);
    EXPECT_FALSE(cms()->IsLoggedIn());
    EXPECT_EQ(c.connected, cms()->IsConnected());
    // Every case gets a new server and entity, because the fault counts logins from the server's
    // start.
    TearDown();
    // Cleared after the entity is gone, when no callback can add to it any more, so no lock is
    // taken. An old event left here could match the next case's login by its sequence.
    events_.clear();
  }
}

TEST_F(CmsClientTest, PlainLoginOnlyWhenTheSettingAllowsIt) {
  // Has to be set before Start, which hands config_ to the entity.
  config_.allowPlainLogin = true;
  Start({"--plain"});
  const std::optional<Event> answer = Login();
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->retVal);
  EXPECT_EQ(VPSDK_CMD_LOGIN_PLAIN, answer->type);
  const std::vector<std::string> logins = server_->linesOf("cuLogin");
  ASSERT_EQ(2u, logins.size());
  // The second step goes out with auth 0, and the journal masks the password it carried.
  EXPECT_EQ("0", JournalField(logins[1], "auth"));
  EXPECT_EQ("***", JournalField(logins[1], "password"));
}

TEST_F(CmsClientTest, DroppedSocketGivesOneCloseNoticeThenALoginEveryTenSeconds) {
  Start({"--expires", "60"});
  ASSERT_EQ(0, LoginResult());
  auto isClose = [](const Event& e) { return e.type == VPSDK_CMD_CMS_CLOSE; };
  // A retry has no request of the application behind it, so it is known by its type and by being a
  // notice.
  auto isRetry = [](const Event& e) {
    return (e.type == VPSDK_CMD_LOGIN_ENCRYPTED || e.type == VPSDK_CMD_LOGIN_PLAIN) && e.kind == VPSDK_MSG_NOTIFY;
  };
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();  // the first login's own answer is a notice typed 6 as well
  }
  // The server drops the connection and accepts no new one until "up", so the retries below cannot
  // connect.
  ASSERT_TRUE(server_->command("down"));
  ASSERT_TRUE(WaitEvent(isClose));
  EXPECT_FALSE(cms()->IsLoggedIn());
  EXPECT_TRUE(cms()->ReconnectTimerRunning());

  for (size_t attempt = 1; attempt <= 2; ++attempt) {
    clock_.advance(CMSClientMdl::kReconnectPeriodMs - 1);
    clock_.advance(1);
    ASSERT_TRUE(WaitCount(isRetry, attempt)) << attempt;
    // One period gives exactly one attempt, and the second comes only with the next period.
    EXPECT_EQ(attempt, CountEvents(isRetry));
  }
  // Failed retries do not repeat the close notice; the application hears once per lost connection.
  EXPECT_EQ(1u, CountEvents(isClose));
  // Failed connects leave no sockets behind.
  EXPECT_LE(entity_->GetNetEngine()->SocketCount(), 1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Event& e : events_) {
      if (isRetry(e)) {
        EXPECT_EQ(VPSDK_RET_CONNECT_FAILED, e.retVal);
      }
    }
  }

  ASSERT_TRUE(server_->command("up"));
  // Taken before the clock moves, so that the difference below holds only the logins of the
  // successful retry.
  const size_t logins = server_->linesOf("cuLogin").size();
  clock_.advance(CMSClientMdl::kReconnectPeriodMs);
  // The failed retries are still among the events, so the return value has to be part of the
  // condition.
  ASSERT_TRUE(WaitEvent([&](const Event& e) { return isRetry(e) && e.retVal == 0; }));
  EXPECT_TRUE(cms()->IsLoggedIn());
  EXPECT_FALSE(cms()->ReconnectTimerRunning());
  // A reconnection runs the full two-step login again, hence two more lines.
  EXPECT_EQ(logins + 2, server_->linesOf("cuLogin").size());
  EXPECT_EQ(1u, CountEvents(isClose));
}

TEST_F(CmsClientTest, ReconnectionRepeatsTheStoredLoginTypeAndPhoneFields) {
  // Logins: 1 and 2 the first login, 3 the reconnection's first step (refused
  // with 500), 4 the second step sent at once with the stored challenge.
  Start({"--expires", "60", "--nonce", "n1", "--fault", "cuLogin#3:status=500"});
  VPSDKLoginRecord record;
  BoundedCopy(record.addr, "127.0.0.1");
  record.port = server_->port();
  BoundedCopy(record.userName, kUser);
  BoundedCopy(record.password, kPassword);
  record.loginType = kPhoneLoginType;
  BoundedCopy(record.phoneNumber, "13800000000");
  BoundedCopy(record.phoneMac, "aa:bb");
  const int32_t seq = general_->LoginWithInfo(record);
  // The login has to succeed first, since the reconnection repeats the data of this login.
  ASSERT_TRUE(WaitEvent([seq](const Event& e) { return e.sequence == seq && e.retVal == 0; }));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }
  // Unlike "down", this only closes the connection: the server goes on accepting, and the first
  // retry gets through.
  ASSERT_TRUE(server_->command("drop"));
  ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_CMS_CLOSE; }));
  // One period is enough for both steps. The refused first step does not cost another ten seconds,
  // because the second follows at once.
  clock_.advance(CMSClientMdl::kReconnectPeriodMs);
  const std::optional<Event> relogin = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_LOGIN_ENCRYPTED; });
  ASSERT_TRUE(relogin);
  EXPECT_EQ(0, relogin->retVal);
  EXPECT_TRUE(cms()->IsLoggedIn());
  const std::vector<std::string> logins = server_->linesOf("cuLogin");
  ASSERT_EQ(4u, logins.size());
  // Indexes 2 and 3 are the two requests of the reconnection; both must repeat the login type and
  // phone number from the record.
  for (size_t i : {2u, 3u}) {
    SCOPED_TRACE(i);
    EXPECT_EQ("2", JournalField(logins[i], "loginType"));
    EXPECT_EQ("13800000000", JournalField(logins[i], "userPhone"));
  }
  EXPECT_EQ("aa:bb", JournalField(logins[3], "_macAddr"));
  EXPECT_EQ("200", JournalField(logins[3], "status"));
}

TEST_F(CmsClientTest, ZeroExpiresStillBeatsAtTheFloorPeriod) {
  Start({"--expires", "0"});
  ASSERT_EQ(0, LoginResult());
  // A quarter of 0 seconds would be a period of 0, so the floor is used and the timer still runs.
  EXPECT_EQ(kMinHeartbeatPeriodMs, cms()->GetHeartbeatPeriodMs());
  clock_.advance(kMinHeartbeatPeriodMs);
  EXPECT_TRUE(WaitJournalCount("cuHeartbeat", 1));
}

TEST_F(CmsClientTest, PushedChannelRightsLoadTheTreeThenBecomeOneNotice) {
  Start({});
  ASSERT_EQ(0, LoginResult());
  const std::string rights =
      "<?xml version=\"1.0\"?><Organization><ChannelRight>"
      "<Channel id=\"d1$1$0$1\" right=\"11\"/><Channel id=\"d1$1$0$2\"/><Channel id=\"d2$1$0$1\" right=\"1\"/>"
      "</ChannelRight></Organization>";
  ASSERT_TRUE(server_->command("pushb64 notify " + cfl::base64Encode(rights.data(), rights.size())));
  const std::optional<Event> e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_ORG_CHANGE; });
  ASSERT_TRUE(e);
  // Change type 7 times 100 plus three channels. The second channel has no right attribute and is
  // still listed, with an empty right.
  EXPECT_EQ(703, e->value);
  EXPECT_EQ("d1$1$0$1=11;d1$1$0$2=;d2$1$0$1=1;", e->text);

  // Rights that do not load as a tree give no notice.
  const std::string broken = "<Organization><ChannelRight><Channel id=\"x\"";
  // The XML stops in the middle of an element, so no tree can be built from it.
  ASSERT_TRUE(server_->command("pushb64 notify " + cfl::base64Encode(broken.data(), broken.size())));
  // Serves as a marker: it is pushed after the broken rights, so once its notice is here they have
  // been dealt with, and the count below is final.
  ASSERT_TRUE(server_->command("push cuFunMessage code=86&fromtype=0&totype=0&param1=0&param2=0&msg1=&msg2="));
  ASSERT_TRUE(WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_NOTIFY_RELATION_CHANGE; }));
  EXPECT_EQ(1u, CountEvents([](const Event& x) { return x.type == VPSDK_CMD_ORG_CHANGE; }));
}

// A module that only collects the answers to the messages it sent.
class Recorder : public VPSDKModule {
 public:
  Recorder() : VPSDKModule(VPSDK_MODULE_KIND_EXTRA, nullptr) { SetName("recorder"); }
  // Stops the module while its members still exist, so no answer can reach a mutex or vector that
  // is already destroyed.
  ~Recorder() override { Stop(); }
  // Waits at most kGuard of real time and returns a null pointer when no answer of this sequence
  // came.
  VPSDKMessagePtr WaitAnswer(int32_t sequence) {
    std::unique_lock<std::mutex> lock(m_mutex);
    VPSDKMessagePtr found;
    m_cv.wait_for(lock, kGuard, [&] {
      for (const VPSDKMessagePtr& m : m_answers) {
        if (m->GetInnerMsg()->m_sequence == sequence) found = m;
      }
      return static_cast<bool>(found);
    });
    return found;
  }

 protected:
  int32_t DealWithOneResponse(VPSDKMessage* msg) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Storing a pointer of its own keeps the message beyond this call.
    m_answers.emplace_back(msg);
    m_cv.notify_all();
    return 0;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  // Guarded by m_mutex and never emptied, so body pointers taken from an answer hold as long as
  // the recorder does.
  std::vector<VPSDKMessagePtr> m_answers;
};

TEST_F(CmsClientTest, ServerListsReachTheirConsumersWithPlainHostsOnly) {
  char path[] = "/tmp/cms_client_scriptXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The PCS list names the stand-in's own port (reachable, and listed as
  // loopback) and a port nothing listens on.
  const std::string script = R"({"servers": {
      "12": [{"Id": "pcs1", "TcpListenInfo": "127.0.0.1:{port}|127.0.0.1:1"}],
      "4": [{"Id": "dms1", "TcpListenInfo": "127.0.0.1:9000"}, {"Id": "dms2", "TcpListenInfo": "127.0.0.1:9001|10.0.0.7:9002"}],
      "16": [{"Id": "ads1", "TcpListenInfo": "127.0.0.2:9100|bad\r\nhost:1", "OrgCode": "001"}],
      "103": [{"Id": "mgw1", "TcpListenInfo": "127.0.0.3:7000"}]}})";
  ASSERT_EQ(static_cast<ssize_t>(script.size()), write(fd, script.data(), script.size()));
  close(fd);
  // The script must exist until the server has started; the file is removed right after that.
  Start({"--script", path});
  unlink(path);
  ASSERT_EQ(0, LoginResult());
  ASSERT_TRUE(server_->waitFor([&] { return server_->linesOf("cuGetServerList").size() >= 4; }));
  std::vector<std::string> types;
  for (const std::string& line : server_->linesOf("cuGetServerList")) types.push_back(JournalField(line, "type"));
  EXPECT_EQ((std::vector<std::string>{"16", "12", "11", "28"}), types);

  dsl::DRef<Recorder> recorder(new Recorder());
  ASSERT_EQ(0, recorder->Start());
  // Returns a bare pointer into the answer. It stays usable after the local reference is gone,
  // because the recorder holds every answer it received.
  auto ask = [&](int64_t type, int32_t sequence) {
    GetServerListMsg* body = nullptr;
    VPSDKMessagePtr msg = Request(VPSDK_CMD_GET_SERVER_LIST, sequence, &body);
    body->m_serverType = type;
    EXPECT_EQ(0, msg->Post(cms(), recorder.get(), 0));
    VPSDKMessagePtr answer = recorder->WaitAnswer(sequence);
    return answer ? answer->Body<GetServerListMsg>() : nullptr;
  };
  GetServerListMsg* pcs = ask(12, 8000);
  ASSERT_NE(nullptr, pcs);
  // Of the two scripted addresses only the reachable one is left for this type.
  ASSERT_EQ(1u, pcs->m_addresses.at("pcs1").size());
  EXPECT_STREQ("127.0.0.1", pcs->m_addresses.at("pcs1").front().addr);
  EXPECT_EQ(server_->port(), pcs->m_addresses.at("pcs1").front().port);
  GetServerListMsg* dms = ask(4, 8001);
  ASSERT_NE(nullptr, dms);
  EXPECT_EQ(0, dms->m_retVal);
  ASSERT_EQ(2u, dms->m_addresses.size());
  EXPECT_EQ(2u, dms->m_addresses.at("dms2").size());
  GetServerListMsg* ads = ask(16, 8002);
  ASSERT_NE(nullptr, ads);
  ASSERT_EQ(1u, ads->m_addresses.at("ads1").size());
  EXPECT_STREQ("127.0.0.2", ads->m_addresses.at("ads1").front().addr);
  EXPECT_EQ("001", ads->m_orgs.at("ads1"));
  ASSERT_NE(nullptr, ask(103, 8003));
  char mgw[46] = {};
  cms()->GetMgwIp(mgw, sizeof mgw);
  EXPECT_STREQ("127.0.0.3", mgw);
  EXPECT_EQ(7000, cms()->GetMgwPort());
  std::list<std::string> addresses;
  cms()->TakeServerAddresses(addresses);
  // Each host appears once, in sorted order and without its port. The host with a line break and
  // the type 103 host are missing.
  EXPECT_EQ((std::list<std::string>{"10.0.0.7", "127.0.0.1", "127.0.0.2"}), addresses);

  GetServerInfoMsg* info = nullptr;
  VPSDKMessagePtr infoMsg = Request(VPSDK_CMD_GET_SERVER_INFO, 8004, &info);
  info->m_serverType = 4;
  ASSERT_EQ(0, infoMsg->Post(cms(), entity_->GetMsgCallbackModule(), 0));
  std::optional<Event> e = Answer(8004);
  ASSERT_TRUE(e);
  EXPECT_EQ(0, e->retVal);
  // Three addresses of type 4 are known, and the last one in the list, the second of dms2, is
  // given.
  EXPECT_EQ("10.0.0.7:9002", e->text);
  VPSDKMessagePtr unknownMsg = Request(VPSDK_CMD_GET_SERVER_INFO, 8005, &info);
  info->m_serverType = 13;
  ASSERT_EQ(0, unknownMsg->Post(cms(), entity_->GetMsgCallbackModule(), 0));
  ASSERT_TRUE((e = Answer(8005)));
  EXPECT_EQ(1000524, e->retVal);

  QueryDevServerMsg* query = nullptr;
  VPSDKMessagePtr queryMsg = Request(VPSDK_CMD_QUERY_DEV_SERVER, 8006, &query);
  BoundedCopy(query->m_deviceId, "1000001");
  ASSERT_EQ(0, queryMsg->Post(cms(), recorder.get(), 0));
  VPSDKMessagePtr answer = recorder->WaitAnswer(8006);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
  // The answer joins the server's id with its address from the script, so dms1 comes with port
  // 9000.
  EXPECT_STREQ("dms1", answer->Body<QueryDevServerMsg>()->m_serverId);
  EXPECT_STREQ("127.0.0.1:9000", answer->Body<QueryDevServerMsg>()->m_serverAddr);
  EXPECT_EQ("1000001", JournalField(server_->linesOf("cuGetDevDms").at(0), "devid"));
  recorder->Stop();
}

TEST_F(CmsClientTest, PushedOrganisationChangesReloadTheirPartOfTheTree) {
  Start({"--devices", "3"});
  ASSERT_EQ(0, LoginResult());
  // Loads the tree of three devices first; the pushes below change or reload it and need it to be
  // there.
  const int32_t seq = general_->GetGroup("001", 0, -1);
  ASSERT_TRUE(Answer(seq));
  const std::string form = "&fromtype=0&totype=0&param1=0&param2=0";
  auto isAnswer = [](int32_t type) {
    return [type](const Event& e) { return e.type == type && e.kind == VPSDK_MSG_RESPONSE; };
  };

  // 901: the whole tree again from "001", answered to the callback module.
  ASSERT_TRUE(server_->command("push cuFunMessage code=901" + form + "&msg1=&msg2="));
  // The answer to GetGroup is already one match, so the reload counts as the second.
  ASSERT_TRUE(WaitCount(isAnswer(VPSDK_CMD_GET_GROUP), 2));
  EXPECT_EQ(2u, server_->linesOf("cuGetOrgTree").size());

  // 5: a device added to a department of the main tree (change kind 1).
  ASSERT_TRUE(server_->command("push cuFunMessage code=5" + form + "&msg1=1000009$001&msg2="));
  const std::optional<Event> added = WaitEvent(isAnswer(VPSDK_CMD_ORG_CHANGE));
  ASSERT_TRUE(added);
  EXPECT_EQ(0, added->retVal);
  // Three devices from the start plus the pushed one.
  EXPECT_EQ(4, ParserOf(entity_->GetMainTree())->GetListedDeviceCount());
  EXPECT_EQ("4", JournalField(server_->linesOf("cuGetDevTree").back(), "count"));

  // With tree changes ignored only the user's organisation notice remains.
  entity_->SetIgnoreTreeChange(true);
  ASSERT_TRUE(server_->command("push cuFunMessage code=9" + form + "&msg1=001002&msg2=East"));
  // Pushed after code 9 as a marker: when its notice arrives, the ignored change has been handled
  // and the counts below can be trusted to be complete.
  ASSERT_TRUE(server_->command("push cuFunMessage code=84" + form + "&msg1=&msg2="));
  ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_NOTIFY_AREA_CHANGE; }));
  EXPECT_EQ(1u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_USER_ORG_CHANGED_NOTIFY; }));
  // The one change is the device added before the setting was switched on.
  EXPECT_EQ(1u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_ORG_CHANGE; }));
}

TEST_F(CmsClientTest, PushedTimeSyncMovesOnlyTheClientsOffset) {
  Start({});
  ASSERT_EQ(0, LoginResult());
  const int32_t before = GetClockOffset();
  // The server's clock is taken as ten seconds ahead, and both steps carry this same stamp. With
  // the local time at L the formula below gives (10 + 10) / 2 + 0 / 4 = 10.
  const int64_t server = PlatformNowSeconds() + 10;
  auto replies = [&] {
    std::vector<std::string> steps;
    for (const std::string& line : server_->linesOf("syncTime")) steps.push_back(JournalField(line, "step"));
    return steps;
  };
  const std::string step1 = "push syncTime ip=&level=0&step=1&time=" + std::to_string(server) + "&_devId=";
  const std::string step3 = "push syncTime ip=&level=0&step=3&time=" + std::to_string(server) + "&_devId=";

  // Not allowed yet: refused with step 4, nothing moves.
  ASSERT_TRUE(server_->command(step1));
  ASSERT_TRUE(server_->waitFor([&] { return replies().size() == 1; }));
  EXPECT_EQ(std::vector<std::string>{"4"}, replies());
  EXPECT_EQ(before, GetClockOffset());

  VPSDKMessagePtr allow = NewMessage(VPSDK_CMD_SET_SYNC_TIME);
  allow->GetInnerMsg()->m_cmd = VPSDK_CMD_SET_SYNC_TIME;
  allow->GetInnerMsg()->m_sequence = 4242;
  allow->Body<SetSyncTimeMsg>()->m_enable = true;
  ASSERT_EQ(0, allow->Post(cms(), entity_->GetMsgCallbackModule(), 0));
  // Without this wait the next step 1 could be handled before the permission and be refused again.
  ASSERT_TRUE(Answer(4242));

  ASSERT_TRUE(server_->command(step1));
  ASSERT_TRUE(server_->command(step3));
  ASSERT_TRUE(server_->waitFor([&] { return replies().size() == 3; }));
  // The journal keeps the refusal, so the list starts with its 4; the permitted exchange is
  // answered with 2 and then 4.
  EXPECT_EQ((std::vector<std::string>{"4", "2", "4"}), replies());
  // (T1s + T3s - T3l - T1l) / 2 + (T3s - T1s + T3l - T1l) / 4 with both server
  // stamps 10 s ahead and no time passing between the steps.
  EXPECT_EQ(before + 10, GetClockOffset());
  SetClockOffset(-10);
}

TEST_F(CmsClientTest, PlatformStatusAndJsonRequests) {
  Start({});
  ASSERT_EQ(0, LoginResult());
  MsgCallbackModule* callback = entity_->GetMsgCallbackModule();

  HDPlatformFlowMsg* flow = nullptr;
  VPSDKMessagePtr flowMsg = Request(VPSDK_CMD_HD_PLATFORM_FLOW, 9001, &flow);
  BoundedCopy(flow->m_coding, "001");
  ASSERT_EQ(0, flowMsg->Post(cms(), callback, 0));
  std::optional<Event> e = Answer(9001);
  ASSERT_TRUE(e);
  EXPECT_EQ(0, e->retVal);
  // One text holds five fields, in the order name, total bandwidth, used bandwidth, ways and
  // result flag.
  EXPECT_EQ("stand-in platform|1000|250|64|0", e->text);
  EXPECT_EQ("001", JournalField(server_->linesOf("queryPlatformFlow").at(0), "_orgCode"));

  SetPoliceStatusMsg* police = nullptr;
  VPSDKMessagePtr policeMsg = Request(VPSDK_CMD_SET_POLICE_STATUS, 9002, &police);
  police->m_receiptAlarmId = "R-1";
  police->m_status = 3;
  ASSERT_EQ(0, policeMsg->Post(cms(), callback, 0));
  ASSERT_TRUE((e = Answer(9002)));
  EXPECT_EQ(0, e->retVal);
  // The police status has no operation of its own; it travels as an option command, with its
  // fields as parameters.
  const std::string option = server_->linesOf("cuOption").at(0);
  EXPECT_EQ("R-1", JournalField(option, "ReceiptAlarmID"));
  EXPECT_EQ("3", JournalField(option, "AlarmStatus"));

  // The caller's "id" is replaced by the request's sequence; comments are kept.
  GeneralJsonSendToCMSMsg* json = nullptr;
  VPSDKMessagePtr jsonMsg = Request(VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS, 9003, &json);
  json->m_json = "{\"method\":\"test.echo\",\"id\":5,\"params\":{\"a\":7}} // from the caller";
  ASSERT_EQ(0, jsonMsg->Post(cms(), callback, 0));
  ASSERT_TRUE((e = Answer(9003)));
  EXPECT_EQ(0, e->retVal);
  EXPECT_EQ(7, e->value);
  EXPECT_EQ("test.echo", e->text);
  const std::string sent = server_->linesOf("generalJsonTransport").at(0);
  EXPECT_NE("5", JournalField(sent, "id"));
  EXPECT_EQ(JournalField(sent, "sequence"), JournalField(sent, "id"));

  GeneralJsonSendToCMSMsg* bad = nullptr;
  VPSDKMessagePtr badMsg = Request(VPSDK_CMD_GENERAL_JSON_SEND_TO_CMS, 9004, &bad);
  bad->m_json = "{not json";
  ASSERT_EQ(0, badMsg->Post(cms(), callback, 0));
  ASSERT_TRUE((e = Answer(9004)));
  EXPECT_EQ(73, e->retVal);
  // Only the valid request was sent. The broken text gets its answer, code 73, without reaching
  // the server.
  EXPECT_EQ(1u, server_->linesOf("generalJsonTransport").size());
}

TEST_F(CmsClientTest, ClientStartedTimeSyncAndSleepSettings) {
  Start({});
  ASSERT_EQ(0, LoginResult());
  MsgCallbackModule* callback = entity_->GetMsgCallbackModule();
  SyncTimeToCmsMsg* sync = nullptr;
  VPSDKMessagePtr syncMsg = Request(VPSDK_CMD_SYNC_TIME_TO_CMS, 9101, &sync);
  ASSERT_EQ(0, syncMsg->Post(cms(), callback, 0));
  std::optional<Event> e = Answer(9101);
  ASSERT_TRUE(e);
  EXPECT_EQ(0, e->retVal);
  std::vector<std::string> steps;
  for (const std::string& line : server_->linesOf("syncTime")) steps.push_back(JournalField(line, "step"));
  // The client opens the exchange with step 1 and closes it with step 3.
  EXPECT_EQ((std::vector<std::string>{"1", "3"}), steps);

  SleepMsg* sleep = nullptr;
  VPSDKMessagePtr sleepMsg = Request(VPSDK_CMD_SLEEP, 9102, &sleep);
  sleep->m_first = 5;
  BoundedCopy(sleep->m_name, "night&day");
  ASSERT_EQ(0, sleepMsg->Post(cms(), callback, 0));
  ASSERT_TRUE((e = Answer(9102)));
  EXPECT_EQ(0, e->retVal);
  const std::string line = server_->linesOf("CU_GeneralMessage").at(0);
  EXPECT_EQ("1", JournalField(line, "_subType"));
  EXPECT_EQ("5", JournalField(line, "_iParam1"));
  // The ampersand is removed from the name before it is sent, and the rest stays as it was.
  EXPECT_EQ("nightday", JournalField(line, "_strMsg1"));
}

TEST_F(CmsClientTest, PushedIssueInformationKeepsAtMost1024Records) {
  Start({});
  ASSERT_EQ(0, LoginResult());
  struct Case {
    int items;
    int records;
  };
  // The cases cover a list that is too long, one exactly at the limit, an empty one, which still
  // gives a notice, and a short one.
  for (const Case c : {Case{1500, 1024}, Case{1024, 1024}, Case{0, 0}, Case{2, 2}}) {
    SCOPED_TRACE(c.items);
    std::string params;
    for (int i = 0; i < c.items; ++i) {
      // Each item carries its index in both fields, so the records that were kept can be told by
      // their numbers.
      params += std::string(i ? "," : "") + "{\"StatName\":\"s" + std::to_string(i) + "\",\"AllowJob\":\"j" +
                std::to_string(i) + "\"}";
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Without this the wait below would find the notice of the case before.
      events_.clear();
    }
    ASSERT_TRUE(server_->command("push generalJsonTransport {\"method\":\"userCMS.notifyIssueInfo\",\"params\":[" +
                                 params + "]}"));
    const std::optional<Event> e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_ISSUE_INFO; });
    ASSERT_TRUE(e);
    EXPECT_EQ(c.records, e->value);
    if (c.records > 0) {
      // For 1500 items the text is "s0|j1023": the first 1024 are kept and the end is cut.
      EXPECT_EQ("s0|j" + std::to_string(c.records - 1), e->text);
    }
  }
}

TEST_F(CmsClientTest, DeviceTreesLoadInBatchesOfThreeHundred) {
  struct Case {
    int devices;
    int compress;
    std::vector<std::string> counts;
  };
  // A batch with fewer than 300 devices ends the loading, so 650 takes three requests. With 600
  // the second batch is full, and a third request, answered with 0, is needed to find the end.
  const Case cases[] = {
      {650, 0, {"300", "300", "50"}},
      {600, 0, {"300", "300", "0"}},
      {650, 1, {"300", "300", "50"}},  // packed organisation tree
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devices);
    Start({"--devices", std::to_string(c.devices)});
    // Set before the tree is asked for, because it decides the compresstype that request carries.
    entity_->SetTreeCompress(c.compress);
    ASSERT_EQ(0, LoginResult());
    const int32_t seq = general_->GetGroup("001", 0, -1);
    ASSERT_GT(seq, 0);
    const std::optional<Event> answer = Answer(seq);
    ASSERT_TRUE(answer);
    EXPECT_EQ(0, answer->retVal);
    // The loading also gives one notice under the request's sequence, however many batches it
    // took.
    EXPECT_EQ(1u, CountEvents([seq](const Event& e) { return e.sequence == seq && e.kind == VPSDK_MSG_NOTIFY; }));
    std::vector<std::string> counts;
    for (const std::string& line : server_->linesOf("cuGetDevTree")) counts.push_back(JournalField(line, "count"));
    EXPECT_EQ(c.counts, counts);
    EXPECT_EQ(c.compress == 1 ? "1" : "0", JournalField(server_->linesOf("cuGetOrgTree").at(0), "compresstype"));
    DGP::DGroupParser* tree = ParserOf(entity_->GetMainTree());
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ(c.devices, tree->GetListedDeviceCount());
    EXPECT_TRUE(tree->IsNodeExist("1000001$1$0$1", false));
    // Builds the last device's id by filling the number up to six digits after a leading 1: 650
    // becomes 1000650. Finding it shows that the last batch was added too.
    EXPECT_TRUE(tree->IsNodeExist(("1" + std::string(6 - std::to_string(c.devices).size(), '0') +
                                   std::to_string(c.devices) + "$1$0$1").c_str(),
                                  false));
    // The lists asked for after the first tree: DMS and ADS.
    EXPECT_TRUE(server_->waitFor([&] { return server_->linesOf("cuGetServerList").size() >= 6; }));
    TearDown();
    events_.clear();
  }
}

TEST_F(CmsClientTest, OneRequestFormGetsThePackedTreeOfAllDevices) {
  Start({"--devices", "5"});
  entity_->SetTreeCompress(1);
  // Switches the device tree to the single-request form; the checks below see one cuGetDevTreeEx
  // and no batches.
  entity_->SetConfig(1, 0, 0, 0);
  ASSERT_EQ(0, LoginResult());
  const int32_t seq = general_->GetGroup("001", 0, -1);
  const std::optional<Event> answer = Answer(seq);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->retVal);
  EXPECT_EQ(1u, server_->linesOf("cuGetDevTreeEx").size());
  EXPECT_TRUE(server_->linesOf("cuGetDevTree").empty());
  EXPECT_TRUE(ParserOf(entity_->GetMainTree())->IsNodeExist("1000005$1$0$1", false));
}

TEST_F(CmsClientTest, PushedFunctionMessagesBecomeNotices) {
  Start({});
  const std::optional<Event> login = Login();
  ASSERT_TRUE(login);
  ASSERT_EQ(0, login->retVal);
  // The server gives out this id at login. It is needed below to address one push to this very
  // user and one to another.
  const int64_t userId = login->value;
  const std::string form = "&fromtype=0&totype=0";
  ASSERT_TRUE(server_->command("push cuFunMessage code=400" + form + "&param1=77&param2=0&msg1=&msg2="));
  std::optional<Event> e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_USER_STATE_NOTIFY; });
  ASSERT_TRUE(e);
  EXPECT_EQ(771, e->value);
  EXPECT_EQ(VPSDK_MSG_NOTIFY, e->kind);

  ASSERT_TRUE(server_->command("push cuFunMessage code=161" + form + "&param1=0&param2=0&msg1=grp&msg2="));
  e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_VSST_GROUP_CHANGED; });
  ASSERT_TRUE(e);
  EXPECT_EQ(5, e->value);
  EXPECT_EQ("grp", e->text);

  ASSERT_TRUE(server_->command("push cuFunMessage code=541" + form + "&param1=0&param2=0&msg1=ab&msg2=cd"));
  e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_PARKING_LOT_CHANGE; });
  ASSERT_TRUE(e);
  EXPECT_EQ(2, e->value);
  // Both texts of the message are joined without a separator.
  EXPECT_EQ("abcd", e->text);
  EXPECT_EQ(0, e->retVal);

  ASSERT_TRUE(server_->command("push cuFunMessage code=76" + form + "&param1=0&param2=257&msg1=dec1&msg2="));
  e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_DEV_STATUS_NOTIFY; });
  ASSERT_TRUE(e);
  EXPECT_EQ("dec1", e->text);
  // Of the 257 that was sent, which is 256 + 1, only the 1 is expected as the status.
  EXPECT_EQ(1, e->value);

  // Code 1: the leader notice always, the messaging-user notice only for us.
  for (int64_t param2 : {userId + 1, userId}) {
    ASSERT_TRUE(server_->command("push cuFunMessage code=1" + form + "&param1=0&param2=" + std::to_string(param2) +
                                 "&msg1=&msg2=im"));
  }
  ASSERT_TRUE(WaitCount([](const Event& x) { return x.type == VPSDK_CMD_NOIFY_MODIFY_LEADER; }, 2));
  ASSERT_TRUE(WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_IM_REF_CHANGE_NOTIFY; }));
  EXPECT_EQ(1u, CountEvents([](const Event& x) { return x.type == VPSDK_CMD_IM_REF_CHANGE_NOTIFY; }));

  ASSERT_TRUE(server_->command("push MCaliInfoNotify _filename=cali-7.xml"));
  e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_M_CALI_INFO_CHANGE; });
  ASSERT_TRUE(e);
  EXPECT_EQ("cali-7.xml", e->text);

  // An unknown code is dropped; the pushes were never answered on the wire.
  ASSERT_TRUE(server_->command("push cuFunMessage code=12345" + form + "&param1=0&param2=0&msg1=&msg2="));
  EXPECT_TRUE(server_->linesOf("cuFunMessage").empty());
}

TEST_F(CmsClientTest, PushedJsonAndFunctionNoticesCarryTheirData) {
  Start({});
  ASSERT_EQ(0, LoginResult());
  const std::string form = "&fromtype=0&totype=0";
  struct Case {
    std::string push;
    int32_t type;
    int64_t value;
    std::string text;
  };
  // The expected numbers follow the packing in OnCallback: wall 3, lock 1 and client 5 give 315,
  // change type 2 with two entries gives 202, and time-out values 4 and 5 give 45.
  const Case cases[] = {
      // The client name keeps its percent sign; ids given as text count too.
      {"push generalJsonTransport {\"method\":\"matrix.NotifyLockTvwall\",\"params\":{\"tvwallid\":3,"
       "\"lockstatus\":1,\"clientid\":\"5\",\"clientname\":\"ops 100%s\"}}",
       VPSDK_CMD_NOTIFY_LOCK_TVWALL, 315, "ops 100%s"},
      {"push generalJsonTransport {\"method\":\"matrix.SearchAutoCheckResponse\",\"DevId\":\"dev-9\","
       "\"params\":\"all fine\"}",
       VPSDK_CMD_DEV_AUTO_CHECK_INFO, 0, "dev-9|all fine"},
      // Entries of the second group go out as one organisation-tree notice.
      {"push cuFunMessage code=10" + form + "&param1=0&param2=0&msg1=061001,061002&msg2=", VPSDK_CMD_NOTIFY_ORG_TREE,
       202, "061001;061002;"},
      {"push cuFunMessage code=227" + form + "&param1=0&param2=0&msg1=res-1&msg2=", VPSDK_CMD_LINK_RES_NOTIFY, 2,
       "res-1"},
      {"push cuFunMessage code=235" + form + "&param1=0&param2=0&msg1=ignored&msg2=", VPSDK_CMD_LINK_RES_NOTIFY, 4,
       ""},
      {"push cuFunMessage code=88" + form + "&param1=7&param2=8&msg1=42&msg2=door open", VPSDK_CMD_CMS_ALARM_NOTIFY,
       5, "7|8|42|door open"},
      {"push cuFunMessage code=185" + form + "&param1=7&param2=8&msg1=fire&msg2=x", VPSDK_CMD_CMS_ALARM_NOTIFY, 2,
       "0|0|0|fire"},
      {"push cuFunMessage code=524" + form + "&param1=0&param2=0&msg1=cust-3&msg2=", VPSDK_CMD_CUSTOMER_INFO_NOTIFY, 0,
       "cust-3"},
      // Texts of the time-out notice are cut to 63 characters each.
      {"push cuFunMessage code=531" + form + "&param1=4&param2=5&msg1=" + std::string(70, 'a') + "&msg2=late",
       VPSDK_CMD_SERVICE_TIME_OUT_NOTIFY, 45, std::string(63, 'a') + "|late|-1"},
      {"push cuFunMessage code=537" + form + "&param1=0&param2=0&msg1=45&msg2=", VPSDK_CMD_GET_ALARM_RE_DEAL_TIME, 45,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.push);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.clear();
    }
    ASSERT_TRUE(server_->command(c.push));
    const std::optional<Event> e = WaitEvent([&](const Event& x) { return x.type == c.type; });
    ASSERT_TRUE(e);
    EXPECT_EQ(VPSDK_MSG_NOTIFY, e->kind);
    EXPECT_EQ(c.value, e->value);
    EXPECT_EQ(c.text, e->text);
  }
  EXPECT_EQ(0u, CountEvents([](const Event& x) { return x.type == VPSDK_CMD_ORG_CHANGE; }));
}

TEST_F(CmsClientTest, PushedOptionCommandsBecomeNotices) {
  Start({});
  ASSERT_EQ(0, LoginResult());
  // Holds two pictures, one video that ends at 2 and two video devices, so the counts and the last
  // device in the expected text differ from their defaults.
  const std::string alarmXml =
      "<?xml version=\"1.0\"?><Root><Action><Variable>v1</Variable><AlarmType>theft</AlarmType>"
      "<BeginTime>08:00</BeginTime><Detail><Reporter>Li</Reporter><ReportTel>555-1</ReportTel>"
      "<CallPoliceClass>3</CallPoliceClass><HasVideo>1</HasVideo><HasPicture>0</HasPicture>"
      "<PictureList><P><Type>jpg</Type><URL>u1</URL></P><P><Type>png</Type></P></PictureList>"
      "<VideoList><V><DeviceID>d1</DeviceID><BeginTime>1</BeginTime><EndTime>2</EndTime></V></VideoList>"
      "<VideoDeviceList><D><DeviceID>c1</DeviceID></D><D><DeviceID>c2</DeviceID></D></VideoDeviceList>"
      "</Detail></Action></Root>";
  struct Case {
    std::string push;
    int32_t type;
    int64_t value;
    std::string text;
  };
  // In the first case the text ends with "2|2|c2": two pictures, the end time of the first video
  // and the last device. Where the data cannot be decoded, these places stay 0 or empty and the
  // notice still comes.
  const Case cases[] = {
      {OptionPush("SocietyAlarmNotify", {{"ReceiptAlarmID", "R-1"}, {"AlarmStatus", "4"}, {"DomainId", "dom"},
                                         {"DATA", cfl::base64Encode(alarmXml.data(), alarmXml.size())}}),
       VPSDK_CMD_SOCIAL_ALARM, 4, "R-1|dom|theft|555-1|3|video|2|2|c2"},
      // Data that is not Base64: the parameters only.
      {OptionPush("SocietyAlarmNotify", {{"ReceiptAlarmID", "R-2"}, {"AlarmStatus", "1"}, {"DATA", "!!not base64"}}),
       VPSDK_CMD_SOCIAL_ALARM, 1, "R-2||||0||0||"},
      {OptionPush("TVWallRunInfoNotify", {{"strProjName", "night"}, {"strTaskID", "t-4"}}),
       VPSDK_CMD_TV_WALL_PROJ_RUN_INFO, 1, "0|night|t-4"},
      {OptionPush("ManageBroadcast", {{"caseCode", "C-77"}, {"caseNum", "12"}, {"judge", "Wang"}, {"status", "1"}}),
       VPSDK_CMD_MANAGE_BROADCAST_NOTIFY, 121, "C-77|Wang"},
      {OptionPush("CustomAlarmType", {{"AlarmTypeInfo", "1,2,3"}}), VPSDK_CMD_CUSTOM_ALARM_TYPE, 6, "1,2,3"},
      {OptionPush("ShowLevelAlarmType", {{"AlarmTypeId", ""}}), VPSDK_CMD_SHOW_LEVEL_ALARM_TYPE, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.push);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.clear();
    }
    ASSERT_TRUE(server_->command(c.push));
    const std::optional<Event> e = WaitEvent([&](const Event& x) { return x.type == c.type; });
    ASSERT_TRUE(e);
    EXPECT_EQ(VPSDK_MSG_NOTIFY, e->kind);
    // A pushed option command answers no request, so its notice carries sequence 0.
    EXPECT_EQ(0, e->sequence);
    EXPECT_EQ(c.value, e->value);
    EXPECT_EQ(c.text, e->text);
  }
  // An unknown command posts nothing and, like every push, gets no answer.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }
  ASSERT_TRUE(server_->command(OptionPush("NoSuchCommand", {{"a", "b"}})));
  // A known command sent after the unknown one; when its notice has come, the unknown one has been
  // passed over, and a single event must be in the list.
  ASSERT_TRUE(server_->command(OptionPush("SystemAlarmType", {{"AlarmTypeInfo", "9"}})));
  ASSERT_TRUE(WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_SYSTEM_ALARM_TYPE; }));
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(1u, events_.size());
}

// Stands in for the transit module: keeps the stream exceptions it is sent.
class ExceptionRecorder : public VPSDKModule {
 public:
  explicit ExceptionRecorder(VPSDKEntityImpl* entity) : VPSDKModule(VPSDK_MODULE_KIND_TRANSIT, entity) {
    SetName("transitMdl");
  }
  // Stops the module before its mutex and list are destroyed, so that no late notice is written
  // into them.
  ~ExceptionRecorder() override { Stop(); }

  // "type:code:session:text" of every notice, in arrival order; waits at most
  // kGuard of real time for n of them.
  std::vector<std::string> Wait(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, kGuard, [&] { return m_seen.size() >= n; });
    // Returns everything seen so far, also when fewer than n came, so the comparison in the test
    // shows what was missing.
    return m_seen;
  }

 protected:
  int32_t DealWithOneNotify(VPSDKMessage* msg) override {
    // Stays empty for a body of another class. It is recorded all the same, so an unexpected
    // notice shows up in the comparison.
    std::string line;
    VPSDKCBMessage* body = msg->GetInnerMsg();
    if (auto* b = dynamic_cast<VideoExpctionMsg*>(body)) {
      line = "video:" + std::to_string(b->m_noticeKind) + ":" + std::to_string(b->m_sessionId) + ":" + b->m_urlList;
    } else if (auto* b = dynamic_cast<TalkExpctionMsg*>(body)) {
      line = "talk:" + std::to_string(b->m_noticeKind) + ":" + std::to_string(b->m_sessionId) + ":" + b->m_urlList;
    } else if (auto* b = dynamic_cast<SSExpctionMsg*>(body)) {
      // This body gives no kind or session to the line, so zeros keep the four-part form.
      line = std::string("storage:0:0:") + b->m_urlList;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_seen.push_back(line);
    m_cv.notify_all();
    return 0;
  }

 private:
  std::mutex m_mutex;  // guards m_seen
  std::condition_variable m_cv;
  std::vector<std::string> m_seen;
};

TEST_F(CmsClientTest, PushedStreamExceptionsGoToTheTransitModule) {
  // Registered before Start, so that the entity is built with the recorder as its transit module.
  RegisterModuleMaker(VPSDK_MODULE_KIND_TRANSIT, [](VPSDKEntityImpl* entity, dsl::DNetEngine*, int32_t) {
    return VPSDKModulePtr(new ExceptionRecorder(entity));
  });
  Start({});
  // Taken back as soon as the entity has its module, so that entities of later tests do not get
  // the recorder.
  RegisterModuleMaker(VPSDK_MODULE_KIND_TRANSIT, nullptr);
  auto* transit = dynamic_cast<ExceptionRecorder*>(entity_->GetTransitModule());
  ASSERT_NE(nullptr, transit);
  ASSERT_EQ(0, LoginResult());
  const std::string form = "&fromtype=0&totype=0";
  const std::string longText(1500, 'u');
  // Codes 72 and 73 carry a text and no session; codes 171 and 173 carry a session in param1, and
  // their text "x" is not passed on.
  for (const std::string& push : {"code=72" + form + "&param1=0&param2=0&msg1=" + longText + "&msg2=",
                                  "code=171" + form + "&param1=31&param2=0&msg1=x&msg2=",
                                  "code=73" + form + "&param1=0&param2=0&msg1=rtsp://ss/1&msg2=",
                                  "code=173" + form + "&param1=32&param2=0&msg1=x&msg2="}) {
    ASSERT_TRUE(server_->command("push cuFunMessage " + push));
  }
  // The text of 1500 characters is cut to 1023. The order is that of the pushes.
  const std::vector<std::string> expected = {"video:0:0:" + longText.substr(0, 1023), "video:1:31:",
                                             "storage:0:0:rtsp://ss/1", "talk:1:32:"};
  EXPECT_EQ(expected, transit->Wait(expected.size()));
  // None of them reaches the application's callbacks.
  EXPECT_EQ(0u, CountEvents([](const Event& x) {
              return x.type == VPSDK_CMD_VIDEO_EXPECTION || x.type == VPSDK_CMD_SS_EXPECTION ||
                     x.type == VPSDK_CMD_TALK_EXPECTION;
            }));
}

TEST_F(CmsClientTest, PushedSharedVideosBecomeOneNotice) {
  Start({});
  ASSERT_EQ(0, LoginResult());
  // The first video has a plan id that does not fit into 32 bits, and the second has none, so its
  // numbers stay 0. A second root element follows the video document and must not spoil its
  // reading.
  const std::string twoVideos =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Video>\n  <Message>look at this</Message>\n"
      "  <Name>operator</Name>\n"
      "  <VideoList id=\"cam-1\" type=\"2\" subStream=\"1\" mobile=\"1\">\n"
      "    <planID>9000000000</planID>\n    <playbackTime>1700000000</playbackTime>\n  </VideoList>\n"
      "  <VideoList id=\"cam-2\" type=\"1\" subStream=\"0\" mobile=\"0\" />\n</Video>\n"
      "<userId>\n  <userIdList id=\"7\" />\n</userId>\n";
  const std::string noVideos = "<Video><Message>none</Message><Name>op</Name></Video>";
  struct Case {
    std::string body;
    int64_t value;
    std::string text;
  };
  const Case cases[] = {
      {twoVideos, 2042, "look at this|operator|cam-1:2:1:1:9000000000:1700000000|cam-2:1:0:0:0:0"},
      {noVideos, 42, "none|op"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      events_.clear();
    }
    // A body that is not a video document is dropped before it.
    ASSERT_TRUE(server_->command("pushfrom 42 funShareVideo " + cfl::base64Encode("<Other/>", 8)));
    // The number after the command is the sender's id, which comes back in the notice: two videos
    // from 42 give 2042, none gives 42.
    ASSERT_TRUE(server_->command("pushfrom 42 funShareVideo " + cfl::base64Encode(c.body.data(), c.body.size())));
    const std::optional<Event> e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_SHARE_VIDEO_NOTIFY; });
    ASSERT_TRUE(e);
    EXPECT_EQ(VPSDK_MSG_NOTIFY, e->kind);
    // Unlike the option commands, these notices carry a sequence of their own.
    EXPECT_NE(0, e->sequence);
    EXPECT_EQ(c.value, e->value);
    EXPECT_EQ(c.text, e->text);
    // The foreign document was pushed first, so it has already been handled, and a count of one
    // shows that it gave no notice.
    EXPECT_EQ(1u, CountEvents([](const Event& x) { return x.type == VPSDK_CMD_SHARE_VIDEO_NOTIFY; }));
  }
}

}  // namespace
}  // namespace VPSdk
