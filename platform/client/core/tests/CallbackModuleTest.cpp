// The callback module: interface numbers and categories, registration rules,
// delivery by body type (82 and 83 by media type), removal during delivery,
// and the device-tree updates of device-status and organisation notices.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/tests/CoreTestSupport.h"

using namespace VPSdk;
using coretest::Eventually;

namespace {

// Callbacks append here while the test body polls, so each access takes the mutex. get() returns a
// copy, which lets callers loop over the calls without holding the lock.
struct Calls {
  std::mutex mutex;
  std::vector<std::pair<std::string, int32_t>> calls;  // (who, body type)
  void Add(const std::string& who, int32_t type) {
    std::lock_guard<std::mutex> lock(mutex);
    calls.emplace_back(who, type);
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
  }
  std::vector<std::pair<std::string, int32_t>> get() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
};

// The user pointer handed to a registration. Tests keep these on their own stack, so deliveries
// must be over before the test body returns; Deliver's wait for the marker sees to that.
struct User {
  Calls* calls;
  std::string name;
  MsgCallbackModule* module = nullptr;
  std::function<void()> during{};
};

// The call is logged before `during` runs, so a callback that removes itself still shows up in the
// record.
int32_t Record(int32_t, VPSDKCBMessage* body, void* u) {
  auto* user = static_cast<User*>(u);
  user->calls->Add(user->name, body->m_cmd);
  if (user->during) user->during();
  return 0;
}
// Same behaviour under a second function address, so a registration can differ from Record's in
// the function as well as in the user.
int32_t Other(int32_t r, VPSDKCBMessage* body, void* u) { return Record(r, body, u); }

class CallbackModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Built without an entity, so these tests cover registration and delivery only; the tree test
    // below makes a full entity instead.
    module = dsl::MakeRef<MsgCallbackModule>(nullptr);
    ASSERT_EQ(0, module->Start());
    marker = User{&calls, "marker"};
    ASSERT_EQ(0, module->AddCallbackInfo(VPSDK_INTERFACE_CALL, Record, &marker));
  }
  // Stop comes before the members go. They are destroyed in reverse order, so marker and calls
  // disappear before the module, which still holds a pointer to marker.
  void TearDown() override { module->Stop(); }
  // Posts a notification and then a marker (category 23), and waits for the
  // marker: everything before it has been delivered or dropped.
  void Deliver(VPSDKMessage* msg) {
    ASSERT_EQ(0, msg->Post(module.get(), nullptr, 0));
    // Sampled before the marker is posted. Taken later, the count might already include the new
    // marker call, and the wait below would then never see it grow.
    const size_t before = markerCount();
    ASSERT_EQ(0, NewMessage(VPSDK_CMD_SCS_LOGIN)->Post(module.get(), nullptr, 0));
    ASSERT_TRUE(Eventually([&] { return markerCount() > before; }));
  }
  size_t markerCount() {
    size_t n = 0;
    for (auto& c : calls.get()) n += c.first == "marker";
    return n;
  }
  // Keeps delivery order and covers the whole test so far, not just the last Deliver, which is why
  // the case loop below looks at back().
  std::vector<std::string> callsFor(int32_t type) {
    std::vector<std::string> who;
    for (auto& c : calls.get()) {
      if (c.second == type) who.push_back(c.first);
    }
    return who;
  }

  dsl::DRef<MsgCallbackModule> module;
  Calls calls;
  User marker;
};

TEST_F(CallbackModuleTest, InterfaceNumbersOutsideTheTableAreRefused) {
  User u{&calls, "u"};
  for (int32_t n : {18, 20, 30, 34, 49, 0, 51, -1}) {
    EXPECT_EQ(-1, module->AddCallbackInfo(n, Record, &u)) << n;
    EXPECT_EQ(-1, module->DelCallbackInfo(n, Record, &u)) << n;
  }
  // The second removal must fail because the first took the pair out. It also shows that no
  // registration of the local `u` is left behind in the module.
  for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 31, 32, 33}) {
    EXPECT_EQ(0, module->AddCallbackInfo(n, Record, &u)) << n;
    EXPECT_EQ(0, module->DelCallbackInfo(n, Record, &u)) << n;
    EXPECT_EQ(-1, module->DelCallbackInfo(n, Record, &u)) << n;
  }
}

TEST_F(CallbackModuleTest, DuplicatePairsAreRefusedAndDistinctUsersBothCalled) {
  User a{&calls, "a"}, b{&calls, "b"};
  EXPECT_EQ(0, module->AddCallbackInfo(VPSDK_INTERFACE_GENERAL, Record, &a));
  // The key is function plus user: the same function with `a` again is refused, while the next
  // line's `b` makes a new pair.
  EXPECT_EQ(-1, module->AddCallbackInfo(VPSDK_INTERFACE_GENERAL, Record, &a));
  EXPECT_EQ(0, module->AddCallbackInfo(VPSDK_INTERFACE_GENERAL, Record, &b));
  Deliver(NewMessage(VPSDK_CMD_GET_GROUP).get());
  // Exactly two entries in registration order, so the refused duplicate added no second call for
  // `a`.
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), callsFor(VPSDK_CMD_GET_GROUP));
}

// The category map is not the identity: talk (interface 5) is category 2,
// real-time (interface 2) category 1, alarms (interface 7) category 5.
TEST_F(CallbackModuleTest, BodiesReachTheCategoryOfTheirType) {
  User real{&calls, "real"}, talk{&calls, "talk"}, alarm{&calls, "alarm"}, playback{&calls, "playback"};
  module->AddCallbackInfo(VPSDK_INTERFACE_REAL, Record, &real);
  module->AddCallbackInfo(VPSDK_INTERFACE_TALK, Record, &talk);
  module->AddCallbackInfo(VPSDK_INTERFACE_ALARM, Record, &alarm);
  module->AddCallbackInfo(VPSDK_INTERFACE_PLAYBACK, Record, &playback);
  struct Case {
    uint32_t type;
    int32_t mediaType;
    const char* who;  // null: dropped
  };
  // The first-data type appears twice: media type 6 leads to talk, while 5 has no receiver and the
  // body is dropped.
  const Case cases[] = {
      {VPSDK_CMD_START_TALK, 0, "talk"},   {VPSDK_CMD_OPEN_VIDEO, 0, "real"},   {VPSDK_CMD_EXTRACT_FACE_PIC, 0, "alarm"},
      {VPSDK_CMD_VIDEO_RECEIVE_FIRST_DATA, 6, "talk"}, {VPSDK_CMD_VIDEO_RTSP_DISCONNECT, 2, "playback"},
      {VPSDK_CMD_VIDEO_RECEIVE_FIRST_DATA, 5, nullptr}, {1, 0, nullptr}, {VPSDK_CMD_NET_PDU, 0, nullptr},
  };
  for (const Case& c : cases) {
    VPSDKMessagePtr msg = NewMessage(c.type);
    if (!msg->GetInnerMsg()) {  // type 1 has no body: build one by hand
      // Called directly on this thread instead of being posted, so that the return code can be
      // checked.
      EXPECT_EQ(-1, module->DealWithOneMsg(msg.get()));
      continue;
    }
    // Only bodies of this class have a media type to set; for the other cases the pointer is null
    // and the line is skipped.
    if (auto* s = msg->Body<SessionNotfiyMsg>()) s->m_mediaType = c.mediaType;
    const size_t before = calls.size();
    Deliver(msg.get());
    // Looks up the body's own type, not c.type, because a shared body class can carry the number
    // of another message type.
    const auto who = callsFor(msg->GetInnerMsg()->m_cmd);
    if (c.who) {
      ASSERT_FALSE(who.empty()) << c.type;
      EXPECT_EQ(c.who, who.back()) << c.type;
    } else {
      EXPECT_EQ(before + 1, calls.size()) << c.type;  // only the marker
    }
  }
}

TEST_F(CallbackModuleTest, RemovalDuringDeliveryStopsLaterCalls) {
  User first{&calls, "first"}, second{&calls, "second"}, self{&calls, "self"};
  // Both removals run inside a callback, so DelCallbackInfo has to work while a delivery is in
  // progress.
  first.during = [&] { module->DelCallbackInfo(VPSDK_INTERFACE_GENERAL, Record, &second); };
  self.during = [&] { module->DelCallbackInfo(VPSDK_INTERFACE_GENERAL, Other, &self); };
  module->AddCallbackInfo(VPSDK_INTERFACE_GENERAL, Record, &first);
  module->AddCallbackInfo(VPSDK_INTERFACE_GENERAL, Record, &second);
  module->AddCallbackInfo(VPSDK_INTERFACE_GENERAL, Other, &self);
  Deliver(NewMessage(VPSDK_CMD_GET_GROUP).get());
  Deliver(NewMessage(VPSDK_CMD_GET_GROUP).get());
  // First delivery: "first" removes "second" before its turn, then "self" is called and removes
  // itself. Second delivery: only "first" is left, and its repeated removal finds nothing.
  EXPECT_EQ((std::vector<std::string>{"first", "self", "first"}), callsFor(VPSDK_CMD_GET_GROUP));
}

TEST(CallbackModuleTree, StatusAndOrganisationNoticesUpdateTheTree) {
  // The maker must be in place before the entity is built. ScriptedTree names itself from a
  // process-wide counter modulo 4, so "aux" and "main" fit only if the trees made earlier number a
  // multiple of four.
  SetDeviceTreeMaker([] { return std::make_unique<coretest::ScriptedTree>(); });
  {
    VPSDKEntityImpl entity;
    MsgCallbackModule* cb = entity.GetMsgCallbackModule();
    ASSERT_EQ(0, cb->Start());
    // Throws away whatever construction and start logged, so that the comparison begins with the
    // first notice.
    coretest::ScriptedTree::takeLog();

    VPSDKMessagePtr status = NewMessage(VPSDK_CMD_DEV_STATUS_NOTIFY);
    BoundedCopy(status->Body<DevStatusNotifyMsg>()->m_deviceId, "dev9");
    status->Body<DevStatusNotifyMsg>()->m_status = 1;
    ASSERT_EQ(0, status->Post(cb, nullptr, 0));  // no PTZ callback registered

    for (int32_t kind : {2, 3}) {
      VPSDKMessagePtr change = NewMessage(VPSDK_CMD_ORG_CHANGE);
      change->Body<OrgChangeMsg>()->m_changeType = kind;
      // Each item is a device id, a '$' and an organisation coding. "devA$001001" gives
      // removeChild with 001001 and then removeDevice devA; "broken" has no '$' and leaves no
      // trace in the log.
      BoundedCopy(change->Body<OrgChangeMsg>()->m_notice, "devA$001001,devB$001002,broken");
      ASSERT_EQ(0, change->Post(cb, nullptr, 0));
    }
    const std::vector<std::string> expected = {"main: status dev9 1",       "aux: clear",
                                               "main: removeChild 001001 1 devA", "main: removeDevice devA",
                                               "main: removeChild 001002 1 devB", "main: removeDevice devB"};
    std::vector<std::string> got;
    ASSERT_TRUE(Eventually([&] {
      // takeLog empties the log, so entries from successive polls are gathered in `got`; a fresh
      // list per poll could miss the total.
      for (auto& l : coretest::ScriptedTree::takeLog()) got.push_back(l);
      return got.size() >= expected.size();
    }));
    EXPECT_EQ(expected, got);
    entity.UnInit();
  }
  // The maker is global. It is reset after the inner scope has destroyed the entity, so later
  // tests do not get scripted trees.
  SetDeviceTreeMaker(nullptr);
}

}  // namespace
