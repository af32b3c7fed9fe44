// The server manager against scripted CMS, DMS, ADS and PES modules: parking
// and forwarding by device, the ADS rows, server lists, device-server query
// answers, refusals and time-outs, and the stop.
#include <gtest/gtest.h>

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/bodies/PtzBodies.h"
#include "platform/client/core/bodies/TalkBodies.h"
#include "platform/client/core/tests/CoreTestSupport.h"
#include "platform/dsl/DClock.h"

using namespace VPSdk;
using coretest::Eventually;
using coretest::RecordingModule;

namespace {

// Answers device-server queries from a table; ids it does not know stay
// unanswered, ids mapped to "!" are refused.
class FakeServerListCms : public RecordingModule {
 public:
  // Messages are kept so that a test can read a query later and answer it by hand.
  explicit FakeServerListCms(VPSDKEntityImpl* e) : RecordingModule(VPSDK_MODULE_KIND_CMS, e) { keepMessages = true; }
  // The worker is stopped here, while this class is still whole: its DealWithOneRequest touches
  // queries, which is gone by the time the base destructor runs.
  ~FakeServerListCms() override { Stop(); }
  // Static because the entity makes the module itself through the registered maker, so a test has
  // to fill the table before an instance exists. No lock guards it: change it only while no query
  // is on its way.
  static std::map<std::string, std::string>& servers() {
    static std::map<std::string, std::string> s;
    return s;
  }
  std::atomic<int> queries{0};

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override {
    auto* q = msg->Body<QueryDevServerMsg>();
    if (q == nullptr) return VPSDK_RET_NOT_SUPPORTED;
    // Recorded before the counter goes up: a test that waits for queries and then reads kept()
    // finds the message there.
    Record(msg);
    ++queries;
    auto it = servers().find(q->m_deviceId);
    // With neither a reply nor an error the query stays open, so the manager keeps the requests
    // parked. dev2, which has no row, ends here.
    if (it == servers().end()) return 0;  // silent
    if (it->second == "!") return 423;    // refused: no server id
    // The answer travels in the query's own body: the server id is filled in first, then the same
    // message goes back to the manager.
    BoundedCopy(q->m_serverId, it->second.c_str());
    msg->Reply(0);
    return 0;
  }
};

// The modules the makers handed out, in the order of their making. The references keep a module
// readable after the manager has let go of it, and the mutex is there because a maker need not run
// on the test's thread.
struct Made {
  std::mutex mutex;
  std::vector<std::pair<int32_t, dsl::DRef<RecordingModule>>> modules;
  // Returns a copy of the references, so the caller can walk and wait on the modules without
  // holding the lock that a maker needs.
  std::vector<dsl::DRef<RecordingModule>> ofKind(int32_t kind) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<dsl::DRef<RecordingModule>> v;
    for (auto& [k, m] : modules) {
      if (k == kind) v.push_back(m);
    }
    return v;
  }
};

// What the callers of the manager heard. Callbacks write here while the test polls, hence the lock
// in each method; four plain values are copied out of each body, so no pointer to it is kept.
struct ServerAnswers {
  std::mutex mutex;
  std::vector<coretest::Seen> seen;
  void Add(VPSDKCBMessage* b) {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back({b->m_msgKind, b->m_cmd, b->m_sequence, b->m_retVal});
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.size();
  }
  // Throws when i is past the end, so a test waits for size() before it reads an entry.
  coretest::Seen at(size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.at(i);
  }
};

// The user pointer is the ServerAnswers given at AddCallbackInfo; it must outlive the entity,
// whose callback module holds it.
int32_t OnServerAnswer(int32_t, VPSDKCBMessage* body, void* user) {
  static_cast<ServerAnswers*>(user)->Add(body);
  return 0;
}

// Runs a real entity and server manager with recording modules around it. Requests go in through
// Request(), server lists through ServerList(); results are read from made (what was forwarded),
// cms (what was queried) and answers (what the caller heard).
class ServerMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // cam1 and cam1b share dev1, which shows what is kept per camera and what per device. With the
    // table below, dev1 is answered with dmsA, dev3 is refused and dev2 is met with silence.
    coretest::ScriptedTree::channels() = {{"cam1", {"dev1", 1, 1}}, {"cam1b", {"dev1", 1, 1}},
                                          {"cam2", {"dev2", 1, 1}}, {"cam3", {"dev3", 1, 1}},
                                          {"pec1", {"pdev1", 1, 1}}};
    FakeServerListCms::servers() = {{"dev1", "dmsA"}, {"dev3", "!"}, {"pdev1", "pesA"}};
    // Tree and module makers go in before the entity is initialised, because the entity takes its
    // tree and its CMS module from them.
    SetDeviceTreeMaker([] { return std::make_unique<coretest::ScriptedTree>(); });
    RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, [](VPSDKEntityImpl* e, dsl::DNetEngine*, int32_t) {
      return VPSDKModulePtr(new FakeServerListCms(e));
    });
    for (int32_t kind : {VPSDK_MODULE_KIND_DMS, VPSDK_MODULE_KIND_ADS, VPSDK_MODULE_KIND_PES}) {
      // The maker captures the fixture, so TearDown has to take it out again before the fixture is
      // gone.
      RegisterModuleMaker(kind, [this, kind](VPSDKEntityImpl* e, dsl::DNetEngine*, int32_t) {
        auto m = dsl::MakeRef<RecordingModule>(kind, e);
        m->keepMessages = true;
        std::lock_guard<std::mutex> lock(made.mutex);
        made.modules.emplace_back(kind, m);
        return VPSDKModulePtr(m);
      });
    }
    entity = std::make_unique<VPSDKEntityImpl>();
    ASSERT_EQ(0, entity->Init());
    mgr = entity->GetServerMgrMdl();
    cms = dynamic_cast<FakeServerListCms*>(entity->GetCMSClientMdl());
    // A neutral partner for the manager: it receives what the test wants the manager to be
    // answered about, and the manager's own replies to markers.
    helper = dsl::MakeRef<RecordingModule>();
    helper->keepMessages = true;
    helper->Start();
    // All four interfaces report into the one list, so a test can count answers without regard to
    // the kind of request.
    for (int32_t n : {VPSDK_INTERFACE_PTZ, VPSDK_INTERFACE_ALARM, VPSDK_INTERFACE_PEC, VPSDK_INTERFACE_GENERAL}) {
      entity->GetMsgCallbackModule()->AddCallbackInfo(n, OnServerAnswer, &answers);
    }
  }
  void TearDown() override {
    // The entity goes while the makers, made and answers still exist, since its modules and
    // callbacks refer to them. Only then are the makers cleared, so that no later entity calls
    // into this fixture.
    helper->Stop();
    entity.reset();
    for (int32_t kind : {VPSDK_MODULE_KIND_CMS, VPSDK_MODULE_KIND_DMS, VPSDK_MODULE_KIND_ADS, VPSDK_MODULE_KIND_PES}) {
      RegisterModuleMaker(kind, nullptr);
    }
    SetDeviceTreeMaker(nullptr);
  }

  // Hands the manager a server list as the CMS module would answer it.
  void ServerList(int64_t type, std::vector<std::string> ids) {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_GET_SERVER_LIST);
    auto* list = msg->Body<GetServerListMsg>();
    list->m_serverType = type;
    for (auto& id : ids) list->m_addresses[id].push_back(ServerAddress{"127.0.0.1", 9000});
    const size_t before = helper->count();
    // Posted with the manager as sender, so that the Reply below carries the list to the manager
    // as the answer to a request of its own. The wait makes sure the helper has taken the message
    // before it is turned round.
    ASSERT_EQ(0, msg->Post(helper.get(), mgr, 0));
    ASSERT_TRUE(Eventually([&] { return helper->count() == before + 1; }));
    msg->Reply(0);
    Idle();
  }
  // Waits until the manager has handled everything posted to it so far.
  void Idle() {
    // An empty queue is not enough, as the last message may still be in work. The marker is queued
    // behind it, so once its answer is back at the helper, the earlier message has been dealt
    // with.
    ASSERT_TRUE(Eventually([&] { return mgr->GetMessageCount() == 0; }));
    VPSDKMessagePtr marker = NewMessage(VPSDK_CMD_CMS_CLOSE);
    const size_t before = helper->count();
    ASSERT_EQ(0, marker->Post(mgr, helper.get(), 0));  // answered 50 at once
    ASSERT_TRUE(Eventually([&] { return helper->count() == before + 1; }));
  }
  // Returns the result of the post only; the outcome of the request arrives later in answers or at
  // a module.
  int32_t Request(uint32_t type, const char* camera, int32_t seq) {
    VPSDKMessagePtr msg = NewMessage(type);
    // Body<T>() gives null when the body is of another type, so only the branches that fit the
    // request write the camera id.
    if (auto* s = msg->Body<ServerBaseMsg>()) BoundedCopy(s->m_channelId, camera);
    if (auto* p = msg->Body<PesBaseMsg>()) BoundedCopy(p->m_channelId, camera);
    if (auto* q = msg->Body<PtzPointQueryMsg>()) BoundedCopy(q->m_channelId, camera);
    msg->GetInnerMsg()->m_sequence = seq;
    return msg->Post(mgr, entity->GetMsgCallbackModule(), 0);
  }

  Made made;
  ServerAnswers answers;
  std::unique_ptr<VPSDKEntityImpl> entity;
  ServerMgrMdl* mgr = nullptr;
  FakeServerListCms* cms = nullptr;
  dsl::DRef<RecordingModule> helper;
};

TEST_F(ServerMgrTest, RequestsOfAnUnknownDeviceAreParkedThenForwardedInOrder) {
  ServerList(VPSDK_SERVER_TYPE_DMS, {"dmsA", "dmsB"});
  ASSERT_EQ(2u, made.ofKind(VPSDK_MODULE_KIND_DMS).size());
  FakeServerListCms::servers().erase("dev1");  // hold the answer back
  ASSERT_EQ(0, Request(VPSDK_CMD_PTZ_DIRECTION, "cam1", 11));
  ASSERT_EQ(0, Request(VPSDK_CMD_PTZ_CAMERA_OPERATION, "cam1", 12));
  ASSERT_EQ(0, Request(VPSDK_CMD_PTZ_SIT, "cam1b", 13));  // another camera of the device: its own list
  Idle();
  // Parking goes by camera id, not by device: cam1 holds 11 and 12, cam1b holds 13, although both
  // are on dev1.
  EXPECT_EQ(2u, mgr->ParkedCount("cam1"));
  EXPECT_EQ(1u, mgr->ParkedCount("cam1b"));
  // Three requests but two queries: the second request for cam1 joins the query already under way.
  ASSERT_TRUE(Eventually([&] { return cms->queries.load() == 2; }));

  // The answer for cam1 arrives: both go to dmsA's module, in order.
  std::vector<VPSDKMessagePtr> queries;
  for (auto& m : cms->kept()) queries.push_back(m);
  ASSERT_EQ(2u, queries.size());
  // cam1 was asked for first, so its query is the first one kept. The test now plays the CMS
  // module and answers it from outside.
  auto* q = queries[0]->Body<QueryDevServerMsg>();
  EXPECT_STREQ("cam1", q->m_queryId);
  EXPECT_STREQ("dev1", q->m_deviceId);
  EXPECT_EQ(VPSDK_SERVER_TYPE_DMS, q->m_serverType);
  BoundedCopy(q->m_serverId, "dmsA");
  queries[0]->Reply(0);
  Idle();
  auto dms = made.ofKind(VPSDK_MODULE_KIND_DMS);
  RecordingModule* dmsA = dms[0].get();
  ASSERT_TRUE(Eventually([&] { return dmsA->count() >= 3; }));  // server change + two requests
  auto kept = dmsA->kept();
  ASSERT_EQ(3u, kept.size());
  // A new module is first told its server's addresses, which is why forwarded requests start at
  // index 1 here and in the tests below.
  EXPECT_EQ(VPSDK_CMD_SEVER_CHANGE_NOTIFY, kept[0]->GetInnerMsg()->m_cmd);
  EXPECT_EQ(11, kept[1]->GetInnerMsg()->m_sequence);
  EXPECT_EQ(12, kept[2]->GetInnerMsg()->m_sequence);
  EXPECT_STREQ("dmsA", kept[1]->Body<ServerBaseMsg>()->m_serverId);
  // The callback module is the only entry left on the return stack, so the DMS module's answer
  // goes to the caller directly and not through the manager.
  EXPECT_EQ(entity->GetMsgCallbackModule(), kept[2]->ReturnStackTop());
  EXPECT_EQ(1u, kept[2]->ReturnStackDepth());
  EXPECT_EQ(0u, mgr->ParkedCount("cam1"));

  // Known now: a further request goes straight through.
  ASSERT_EQ(0, Request(VPSDK_CMD_PTZ_DIRECTION, "cam1", 14));
  Idle();
  ASSERT_TRUE(Eventually([&] { return dmsA->count() == 4; }));
  // Still the two queries from before: request 14 used the stored answer for dev1.
  EXPECT_EQ(2, cms->queries.load());

  // A new DMS list forgets every device-to-server answer.
  EXPECT_TRUE(mgr->KnowsDevice("dev1"));
  ServerList(VPSDK_SERVER_TYPE_DMS, {"dmsA", "dmsB"});
  EXPECT_FALSE(mgr->KnowsDevice("dev1"));
  EXPECT_EQ(2u, made.ofKind(VPSDK_MODULE_KIND_DMS).size());  // known servers make no module
}

TEST_F(ServerMgrTest, AlarmRowsWithoutAndWithAlarmModules) {
  // No alarm server is listed yet. Alarm requests belong to no device, so this one is answered at
  // once instead of being parked.
  ASSERT_EQ(0, Request(VPSDK_CMD_QUERY_ALARM, "", 21));
  ASSERT_TRUE(Eventually([&] { return answers.size() == 1; }));
  EXPECT_EQ(VPSDK_RET_NO_ADS_MODULE, answers.at(0).retVal);

  ServerList(VPSDK_SERVER_TYPE_ADS, {"ads1", "ads2", "ads3"});
  VPSDKMessagePtr enable = NewMessage(VPSDK_CMD_SET_ALARM_ENABLE);
  enable->Body<SetAlarmEnableMsg>()->m_alarmXml.Assign("<Scheme/>", 9);
  enable->GetInnerMsg()->m_sequence = 22;
  ASSERT_EQ(0, enable->Post(mgr, entity->GetMsgCallbackModule(), 0));
  Idle();
  auto ads = made.ofKind(VPSDK_MODULE_KIND_ADS);
  ASSERT_EQ(3u, ads.size());
  for (auto& m : ads) {
    ASSERT_TRUE(Eventually([&] { return m->count() == 2; }));  // server change + its copy
    auto copy = m->kept()[1];
    // Each module must get a message of its own, since one message cannot be answered by three
    // modules. The sequence stays 22 in each copy, which ties the answers to the one request.
    EXPECT_NE(enable, copy);
    EXPECT_EQ(22, copy->GetInnerMsg()->m_sequence);
    EXPECT_STREQ("<Scheme/>", copy->Body<SetAlarmEnableMsg>()->m_alarmXml.c_str());
  }
  // A talk-device request alarm goes to the first alarm module.
  VPSDKMessagePtr talk = NewMessage(VPSDK_CMD_REQUEST_ALARM);
  BoundedCopy(talk->Body<RequestAlarmMsg>()->m_message, "DEV_IPTALKDEVCALLIN");
  ASSERT_EQ(0, talk->Post(mgr, entity->GetMsgCallbackModule(), 0));
  Idle();
  // The third message of this module, after the server change and its copy of the scheme.
  ASSERT_TRUE(Eventually([&] { return ads[0]->count() == 3; }));
  EXPECT_EQ(VPSDK_CMD_REQUEST_ALARM, ads[0]->kept()[2]->GetInnerMsg()->m_cmd);
}

TEST_F(ServerMgrTest, BroadcastRequestsReachEveryDmsModuleAsTheirOwnCopy) {
  ServerList(VPSDK_SERVER_TYPE_DMS, {"dmsA", "dmsB"});
  // The camera id is set but must not steer these types: both modules get them, whichever server
  // cam1 is on.
  for (uint32_t type : {VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO, VPSDK_CMD_QUERY_NVR_CHNL_STATUS_INFO_EX,
                        VPSDK_CMD_QUERY_DEVICE_VIEW_INFO}) {
    VPSDKMessagePtr msg = NewMessage(type);
    BoundedCopy(msg->Body<ServerBaseMsg>()->m_channelId, "cam1");
    if (auto* nvr = msg->Body<QueryNVRChnlStatusInfoMsg>()) BoundedCopy(nvr->m_nvrDeviceId, "nvr7");
    msg->GetInnerMsg()->m_sequence = 81;
    ASSERT_EQ(0, msg->Post(mgr, entity->GetMsgCallbackModule(), 0));
    Idle();
    for (auto& dms : made.ofKind(VPSDK_MODULE_KIND_DMS)) {
      // Searched by type, because the kept list grows with each round: the first type is at index
      // 1, the second at 2, the third at 3.
      ASSERT_TRUE(Eventually([&] {
        for (auto& k : dms->kept()) {
          if (k->GetId() == static_cast<int32_t>(type)) return true;
        }
        return false;
      })) << type;
      VPSDKMessagePtr got;
      for (auto& k : dms->kept()) {
        if (k->GetId() == static_cast<int32_t>(type)) got = k;
      }
      EXPECT_NE(msg, got);
      EXPECT_EQ(81, got->GetInnerMsg()->m_sequence);
      EXPECT_EQ(VPSDK_MSG_REQUEST, got->GetInnerMsg()->m_msgKind) << "answered to the server manager";
      EXPECT_STREQ("cam1", got->Body<ServerBaseMsg>()->m_channelId);
      if (auto* nvr = got->Body<QueryNVRChnlStatusInfoMsg>()) { EXPECT_STREQ("nvr7", nvr->m_nvrDeviceId); }
    }
  }
  // The recording modules have not answered, and the manager must not answer the caller in their
  // place.
  EXPECT_EQ(0u, answers.size());
}

TEST_F(ServerMgrTest, ServerListAddressesThatAreNotHostsAreDropped) {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_GET_SERVER_LIST);
  auto* list = msg->Body<GetServerListMsg>();
  list->m_serverType = VPSDK_SERVER_TYPE_DMS;
  // Two of the four entries carry characters no host name has, a line break in one and a path in
  // the other. The two good ones must come through in their old order.
  list->m_addresses["dmsX"] = {ServerAddress{"10.0.0.1\r\nX: y", 1}, ServerAddress{"10.0.0.2", 2},
                               ServerAddress{"evil/path?", 3}, ServerAddress{"cms.example.net", 4}};
  ASSERT_EQ(0, msg->Post(helper.get(), mgr, 0));
  ASSERT_TRUE(Eventually([&] { return helper->count() == 1; }));
  msg->Reply(0);
  Idle();
  auto dms = made.ofKind(VPSDK_MODULE_KIND_DMS);
  ASSERT_EQ(1u, dms.size());
  ASSERT_TRUE(Eventually([&] { return dms[0]->count() == 1; }));
  auto* change = dms[0]->kept()[0]->Body<SeverChangeNotifyMsg>();
  ASSERT_TRUE(change);
  ASSERT_EQ(2u, change->m_addresses.size());
  EXPECT_STREQ("10.0.0.2", change->m_addresses.front().addr);
  EXPECT_STREQ("cms.example.net", change->m_addresses.back().addr);
  EXPECT_STREQ("dmsX", change->m_serverId);
}

TEST_F(ServerMgrTest, PresetQueriesAreRoutedByTheirOwnChannelField) {
  ServerList(VPSDK_SERVER_TYPE_DMS, {"dmsA"});
  ASSERT_EQ(0, Request(VPSDK_CMD_PTZ_POINT_QUERY, "cam1", 91));
  Idle();
  auto dms = made.ofKind(VPSDK_MODULE_KIND_DMS);
  // The server change and the query. Its body has a channel field apart from the one in
  // ServerBaseMsg, so a manager that read only the common base would find no camera to route by.
  ASSERT_TRUE(Eventually([&] { return dms[0]->count() == 2; }));
  auto got = dms[0]->kept()[1];
  EXPECT_EQ(91, got->GetInnerMsg()->m_sequence);
  EXPECT_STREQ("dmsA", got->Body<PtzPointQueryMsg>()->m_serverId);
}

// Rows addressed by a device id (HD device, GB28181, JSON to a DMS) query
// and file the answer under that id, so the next request goes straight on.
TEST_F(ServerMgrTest, DeviceAddressedRequestsAreQueriedUnderTheirDeviceId) {
  ServerList(VPSDK_SERVER_TYPE_DMS, {"dmsA"});
  VPSDKMessagePtr hd = NewMessage(VPSDK_CMD_HD_DEV_INFO);
  // A device id, not a camera: dev1 is no key of the channel table, so it has to reach the query
  // as it stands.
  BoundedCopy(hd->Body<HDDevInfoMsg>()->m_deviceId, "dev1");
  ASSERT_EQ(0, hd->Post(mgr, entity->GetMsgCallbackModule(), 0));
  Idle();
  ASSERT_TRUE(Eventually([&] { return cms->queries.load() == 1; }));
  EXPECT_STREQ("dev1", cms->kept()[0]->Body<QueryDevServerMsg>()->m_deviceId);
  auto dms = made.ofKind(VPSDK_MODULE_KIND_DMS);
  ASSERT_TRUE(Eventually([&] { return dms[0]->count() == 2; }));
  EXPECT_STREQ("dmsA", dms[0]->kept()[1]->Body<HDDevInfoMsg>()->m_serverId);
  EXPECT_TRUE(mgr->KnowsDevice("dev1"));

  VPSDKMessagePtr json = NewMessage(VPSDK_CMD_GENERAL_JSON_TRANSPORT);
  auto* body = json->Body<GeneralJsonTransportMsg>();
  // The module kind in the body picks the DMS route, and the device is taken from DevID inside the
  // JSON parameters.
  body->m_mdlType = VPSDK_MODULE_KIND_DMS;
  body->m_transferType = 0;
  body->m_jsonReq["method"] = "dev.reboot";
  body->m_jsonReq["params"]["DevID"] = "dev1";
  ASSERT_EQ(0, json->Post(mgr, entity->GetMsgCallbackModule(), 0));
  Idle();
  EXPECT_EQ(1, cms->queries.load());  // known: no second query
  ASSERT_TRUE(Eventually([&] { return dms[0]->count() == 3; }));
  EXPECT_STREQ("dmsA", dms[0]->kept()[2]->Body<GeneralJsonTransportMsg>()->m_serverId);
}

TEST_F(ServerMgrTest, UnroutedTypesAreAnswered50) {
  // Sent without any server list: the type alone decides, so nothing is parked or queried, and the
  // answer keeps sequence 31.
  ASSERT_EQ(0, Request(VPSDK_CMD_CHNL_STATUS_NOTIFY, "cam1", 31));
  ASSERT_TRUE(Eventually([&] { return answers.size() == 1; }));
  EXPECT_EQ(VPSDK_RET_UNKNOWN_TYPE, answers.at(0).retVal);
  EXPECT_EQ(31, answers.at(0).sequence);
}

TEST_F(ServerMgrTest, RefusedQueryFailsTheParkedRequests) {
  ServerList(VPSDK_SERVER_TYPE_DMS, {"dmsA"});
  ASSERT_EQ(0, Request(VPSDK_CMD_PTZ_DIRECTION, "cam3", 41));
  ASSERT_TRUE(Eventually([&] { return answers.size() == 1; }));
  EXPECT_EQ(VPSDK_RET_NO_DMS_MODULE, answers.at(0).retVal);
  EXPECT_EQ(41, answers.at(0).sequence);
  Idle();
  EXPECT_EQ(0u, mgr->ParkedCount("cam3"));
}

TEST_F(ServerMgrTest, PecRequestsGoToThePowerEnvironmentModule) {
  ServerList(VPSDK_SERVER_TYPE_PES, {"pesA"});
  ASSERT_EQ(0, Request(VPSDK_CMD_SET_DOOR_CMD, "pec1", 51));
  Idle();
  auto pes = made.ofKind(VPSDK_MODULE_KIND_PES);
  ASSERT_EQ(1u, pes.size());
  ASSERT_TRUE(Eventually([&] { return pes[0]->count() == 2; }));
  ASSERT_FALSE(cms->kept().empty());
  EXPECT_EQ(51, pes[0]->kept()[1]->GetInnerMsg()->m_sequence);
  // The query must name the PES type, or the CMS would look for a device server instead. The path
  // is pec1, pdev1, pesA.
  EXPECT_EQ(VPSDK_SERVER_TYPE_PES, cms->kept()[0]->Body<QueryDevServerMsg>()->m_serverType);
}

// A stop (the central connection went, or a logout) leaves nothing parked
// for a server query that can no longer be answered: each parked request
// hears at once that it was not sent.
TEST_F(ServerMgrTest, StopAnswersParkedRequestsAsNotSent) {
  ServerList(VPSDK_SERVER_TYPE_DMS, {"dmsA"});
  // dev2 has no row in the table, so its query stays open and the request is still parked when the
  // stop comes.
  ASSERT_EQ(0, Request(VPSDK_CMD_PTZ_DIRECTION, "cam2", 61));
  Idle();
  EXPECT_EQ(1u, mgr->ParkedCount("cam2"));
  EXPECT_EQ(0, mgr->StopMdlMgr());
  EXPECT_EQ(0u, mgr->ParkedCount("cam2"));
  EXPECT_EQ(0u, mgr->DmsModuleCount());
  ASSERT_TRUE(Eventually([&] { return answers.size() == 1; }));
  EXPECT_EQ(61, answers.at(0).sequence);
  EXPECT_EQ(VPSDK_RET_NOT_SENT, answers.at(0).retVal);
}

// A query the CMS module never answers no longer parks its requests for
// ever: after the time limit they fail with 19.
TEST(ServerMgrTimeout, UnansweredQueryFailsItsRequestsAfterTheLimit) {
  // The virtual clock is in place before the entity exists, so that the manager's query times and
  // checks run on it, and it outlives the entity.
  dsl::VirtualClock clock;
  dsl::ScopedClock scoped(&clock);
  coretest::ScriptedTree::channels() = {{"cam2", {"dev2", 1, 1}}};
  // The table is static and may still hold rows of an earlier test; empty, it leaves each query
  // unanswered.
  FakeServerListCms::servers().clear();
  SetDeviceTreeMaker([] { return std::make_unique<coretest::ScriptedTree>(); });
  RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, [](VPSDKEntityImpl* e, dsl::DNetEngine*, int32_t) {
    return VPSDKModulePtr(new FakeServerListCms(e));
  });
  {
    // Declared before the entity so that it is destroyed after it. The block ends the entity
    // before the makers are cleared below.
    ServerAnswers answers;
    VPSDKEntityImpl entity;
    entity.Init();
    entity.GetMsgCallbackModule()->AddCallbackInfo(VPSDK_INTERFACE_PTZ, OnServerAnswer, &answers);
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_PTZ_DIRECTION);
    BoundedCopy(msg->Body<ServerBaseMsg>()->m_channelId, "cam2");
    msg->GetInnerMsg()->m_sequence = 71;
    ASSERT_EQ(0, msg->Post(entity.GetServerMgrMdl(), entity.GetMsgCallbackModule(), 0));
    // The clock may move only once the request is parked; otherwise the query could start after
    // the jump and its limit would be counted from there.
    ASSERT_TRUE(Eventually([&] { return entity.GetServerMgrMdl()->ParkedCount("cam2") == 1; }));
    // Stops one check period short of the limit, where the request must still be waiting.
    clock.advance(ServerMgrMdl::kDevServerQueryTimeoutMs - ServerMgrMdl::kQueryCheckPeriodMs);
    EXPECT_FALSE(Eventually([&] { return answers.size() > 0; }, std::chrono::milliseconds(100)));
    // The first step reaches the limit, but expiry is noticed only at a periodic check, whose beat
    // need not match the start of the query. Up to two further periods are therefore allowed, each
    // with real time for the threads to act.
    for (int i = 0; i < 3 && answers.size() == 0; ++i) {
      clock.advance(ServerMgrMdl::kQueryCheckPeriodMs);
      Eventually([&] { return answers.size() > 0; }, std::chrono::milliseconds(500));
    }
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(71, answers.at(0).sequence);
    // The same code as after a refusal: a caller cannot tell silence from a refused query.
    EXPECT_EQ(VPSDK_RET_NO_DMS_MODULE, answers.at(0).retVal);
    EXPECT_EQ(0u, entity.GetServerMgrMdl()->ParkedCount("cam2"));
  }
  RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, nullptr);
  SetDeviceTreeMaker(nullptr);
}

}  // namespace
