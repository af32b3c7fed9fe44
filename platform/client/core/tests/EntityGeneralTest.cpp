// The SDK entity (sequence numbers, facades, channel rights, configuration,
// timers, module start-up with the stand-ins) and the general facade's
// requests as they reach the CMS module and the callback.
#include <gtest/gtest.h>

#include <thread>

#include "platform/client/core/CMSClientInterface.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/ServerMgrMdl.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/VPSDKGeneral.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/tests/CoreTestSupport.h"
#include "platform/dsl/DClock.h"

using namespace VPSdk;
using coretest::Eventually;
using coretest::FakeCmsClient;
using coretest::RecordingModule;

namespace {

// Collects what the callback hands over. The mutex covers every access to the vector, so a test
// can poll size() while answers are still being added.
struct EntityAnswers {
  std::mutex mutex;
  std::vector<coretest::Seen> seen;
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.size();
  }
  coretest::Seen at(size_t i) {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.at(i);
  }
};

int32_t OnEntityAnswer(int32_t, VPSDKCBMessage* b, void* user) {
  auto* a = static_cast<EntityAnswers*>(user);
  std::lock_guard<std::mutex> lock(a->mutex);
  a->seen.push_back({b->m_msgKind, b->m_cmd, b->m_sequence, b->m_retVal});
  return 0;
}

class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last number is a set of right bits: 0x5 holds 1 and 4 but not 2, which ChannelRights
    // relies on. The second channel is listed too, yet has to count as not in the tree.
    coretest::ScriptedTree::channels() = {{"dev1$1$0$1", {"dev1", 1, 0x5}}, {"dev1$10$0$1", {"dev1", 10, 0x1}}};
    SetDeviceTreeMaker([] { return std::make_unique<coretest::ScriptedTree>(); });
    // The makers have to be in place before CreateSDKEntity: the CMS module is fetched right after
    // it, without Init, and must already be the fake one.
    RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, [](VPSDKEntityImpl* e, dsl::DNetEngine*, int32_t) {
      return VPSDKModulePtr(new FakeCmsClient(e));
    });
    entity.reset(static_cast<VPSDKEntityImpl*>(CreateSDKEntity()));
    cms = dynamic_cast<FakeCmsClient*>(entity->GetCMSClientMdl());
    general = dynamic_cast<VPSDKGeneral*>(entity->GetInterface(VPSDK_INTERFACE_GENERAL));
    ASSERT_TRUE(cms && general);
  }
  void TearDown() override {
    // release() empties the pointer and hands the entity to the SDK's own release function. The
    // makers are global, so they are cleared afterwards to keep the fakes out of later tests.
    ReleaseSDKEntity(entity.release());
    RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, nullptr);
    SetDeviceTreeMaker(nullptr);
  }
  // The request the CMS module received last.
  VPSDKMessagePtr LastAtCms(size_t expectedCount) {
    // Waits for exactly this many messages since the fixture was built, notices included. A test
    // therefore has to count every earlier message; an extra one can make the wait fail just as a
    // missing one does.
    EXPECT_TRUE(Eventually([&] { return cms->count() == expectedCount; }));
    auto kept = cms->kept();
    return kept.empty() ? nullptr : kept.back();
  }

  // Deletes nothing, since ReleaseSDKEntity is what ends the entity in TearDown; the unique_ptr
  // just holds the pointer.
  struct Deleter {
    void operator()(VPSDKEntityImpl*) const {}
  };
  std::unique_ptr<VPSDKEntityImpl, Deleter> entity;
  FakeCmsClient* cms = nullptr;
  VPSDKGeneral* general = nullptr;
};

TEST_F(EntityTest, SequencesStartAtOneAndWrap) {
  EXPECT_EQ(1u, entity->GetSequence());
  EXPECT_EQ(2u, entity->GetSequence());
  // The value set counts as the last one handed out, so the next call gives 0xFFFFFFFF and the one
  // after wraps to 0, not to the starting 1.
  entity->SetSequenceForTest(0xFFFFFFFEu);
  EXPECT_EQ(0xFFFFFFFFu, entity->GetSequence());
  EXPECT_EQ(0u, entity->GetSequence());
}

TEST_F(EntityTest, FacadesByInterfaceNumber) {
  for (int32_t n : {0, 18, 20, 49, 51, -1}) EXPECT_EQ(nullptr, entity->GetInterface(n)) << n;
  IVPSDKFuncBase* bay = entity->GetInterface(VPSDK_INTERFACE_BAY);
  ASSERT_NE(nullptr, bay);
  EXPECT_EQ(bay, entity->GetInterface(VPSDK_INTERFACE_BAY));
  EXPECT_EQ(VPSDK_INTERFACE_BAY, bay->GetInterfaceNumber());
  IVPSDKFuncBase* seen[2] = {};
  // Two threads ask at once for a facade this test has not fetched yet, and both must get the same
  // object. Each writes its own array element, read after both joins.
  std::thread a([&] { seen[0] = entity->GetInterface(VPSDK_INTERFACE_ALARM_BUSINESS); });
  std::thread b([&] { seen[1] = entity->GetInterface(VPSDK_INTERFACE_ALARM_BUSINESS); });
  a.join();
  b.join();
  EXPECT_NE(nullptr, seen[0]);
  EXPECT_EQ(seen[0], seen[1]);
}

TEST_F(EntityTest, ChannelRights) {
  EXPECT_EQ(VPSDK_RET_EMPTY_CHANNEL, entity->CheckChannelRight("", 1));
  EXPECT_EQ(VPSDK_RET_EMPTY_CHANNEL, entity->CheckChannelRight(nullptr, 1));
  // Right -1 asks for no particular bit: it passes below for a channel that holds just 0x5, so
  // these two refusals come from the tree lookup alone.
  EXPECT_EQ(VPSDK_RET_NOT_IN_TREE, entity->CheckChannelRight("dev1$10$0$1", -1));
  EXPECT_EQ(VPSDK_RET_NOT_IN_TREE, entity->CheckChannelRight("other$1$0$1", -1));
  EXPECT_EQ(VPSDK_RET_OK, entity->CheckChannelRight("dev1$1$0$1", -1));
  EXPECT_EQ(VPSDK_RET_OK, entity->CheckChannelRight("dev1$1$0$1", 4));
  EXPECT_EQ(VPSDK_RET_NO_RIGHT, entity->CheckChannelRight("dev1$1$0$1", 2));
}

TEST_F(EntityTest, ConfigurationReachesTreesAndTheCmsModule) {
  coretest::ScriptedTree::takeLog();
  EXPECT_EQ(0, entity->SetConfig(1, 0, 0, 0));
  EXPECT_EQ((std::vector<std::string>{"main: merge 0", "aux: merge 0"}), coretest::ScriptedTree::takeLog());
  EXPECT_EQ(0, entity->SetConfig(0, 1, 1, 1));
  EXPECT_EQ((std::vector<std::string>{"-ads", "+dms"}), cms->edits);
  EXPECT_EQ(1, entity->GetDmsListSwitch());
  EXPECT_EQ(1, entity->GetNoCheck());
}

TEST_F(EntityTest, TimerOfPeriodZeroIsCreatedButIdle) {
  dsl::VirtualClock clock;
  struct Ticks : dsl::DTimerHandler {
    std::atomic<int> n{0};
    void OnTimer(int) override { ++n; }
  } ticks;
  EXPECT_EQ(-1, entity->SetTimer(static_cast<dsl::DTimerHandler*>(nullptr), 10));
  EXPECT_EQ(-1, entity->SetTimer(&ticks, -1));
  const int id = entity->SetTimer(&ticks, 0);
  EXPECT_GE(id, 0);
  EXPECT_EQ(0, entity->StartTimer(id, 1000000));
  EXPECT_EQ(0, entity->KillTimer(id));
  EXPECT_EQ(0, ticks.n.load());
}

TEST_F(EntityTest, InitStartsTheModulesAndStandInsAnswerNotSupported) {
  ASSERT_EQ(0, entity->Init());
  EXPECT_EQ("msgCallBack", entity->GetMsgCallbackModule()->GetName());
  EXPECT_EQ("serverMgr", entity->GetServerMgrMdl()->GetName());
  EXPECT_EQ("pcsClient", entity->GetPCSClientMdl()->GetName());
  EXPECT_EQ("cmsForSnvd", entity->GetSnvdClientMdl()->GetName());
  EXPECT_EQ("scsmdl", entity->GetSCSClientMdl()->GetName());
  EntityAnswers answers;
  ASSERT_EQ(0, entity->GetInterface(VPSDK_INTERFACE_TVWALL)->SetCallback(OnEntityAnswer, &answers));
  EXPECT_EQ(-1, entity->GetInterface(VPSDK_INTERFACE_TVWALL)->SetCallback(OnEntityAnswer, &answers));
  // The request goes straight to the module instead of through the facade, so the test sets the
  // sequence itself. The callback module is named as sender: the answer returns to it, and it
  // calls the function registered for the TV wall.
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_GET_TV_WALL_LIST);
  msg->GetInnerMsg()->m_sequence = 5;
  ASSERT_EQ(0, msg->Post(entity->GetPCSClientMdl(), entity->GetMsgCallbackModule(), 0));
  ASSERT_TRUE(Eventually([&] { return answers.size() == 1; }));
  EXPECT_EQ(VPSDK_RET_NOT_SUPPORTED, answers.at(0).retVal);
  EXPECT_EQ(5, answers.at(0).sequence);
  EXPECT_EQ(0, entity->GetInterface(VPSDK_INTERFACE_TVWALL)->RemoveCallback(OnEntityAnswer, &answers));
  EXPECT_EQ(0, entity->UnInit());
  EXPECT_EQ(-1, NewMessage(VPSDK_CMD_LOGOUT)->Post(entity->GetPCSClientMdl(), nullptr, 0));
}

TEST_F(EntityTest, LoginAndLogoutRequests) {
  ASSERT_EQ(0, entity->Init());
  EntityAnswers answers;
  ASSERT_EQ(0, general->SetCallback(OnEntityAnswer, &answers));
  EXPECT_EQ(-1, general->Login("127.0.0.1", 80, "u", nullptr, 1));
  EXPECT_EQ(VPSDK_RET_RESOLVE_FAILED, general->Login("bad host\r\n", 80, "u", "p", 1));
  // Both refusals happen before anything is posted: a null password gives -1, and a host name that
  // cannot be resolved gives its own code.
  EXPECT_EQ(0u, cms->count());
  const int32_t seq = general->Login("127.0.0.1", 9000, "admin", "secret", 2);
  EXPECT_GT(seq, 0);
  VPSDKMessagePtr login = LastAtCms(1);
  ASSERT_TRUE(login);
  auto* body = login->Body<LoginMsg>();
  EXPECT_EQ(VPSDK_CMD_LOGIN, body->m_cmd);
  EXPECT_EQ(seq, body->m_sequence);
  EXPECT_STREQ("127.0.0.1", body->m_cmsAddr);
  EXPECT_EQ(9000, body->m_port);
  EXPECT_STREQ("admin", body->m_userName);
  EXPECT_EQ(2, body->m_loginType);
  EXPECT_EQ(entity->GetMsgCallbackModule(), login->ReturnStackTop());

  // Not logged in: the logout is answered at once, and the module hears of
  // it as a notice all the same (a reconnection it runs must end).
  EXPECT_EQ(0, general->Logout(7));
  EXPECT_EQ(0, general->Logout());
  ASSERT_TRUE(Eventually([&] { return answers.size() == 2; }));
  // Both calls return 0, but the answers differ: Logout(7) reports 0 under its own sequence, while
  // Logout() reports sequence 0 and the not-logged-in code.
  EXPECT_EQ(7, answers.at(0).sequence);
  EXPECT_EQ(0, answers.at(0).retVal);
  EXPECT_EQ(0, answers.at(1).sequence);
  EXPECT_EQ(VPSDK_RET_NOT_LOGGED_IN, answers.at(1).retVal);
  // Three messages: the login and one notice for each of the two logouts. Index 0 below is the
  // login, so the loop looks at 1 and 2.
  ASSERT_TRUE(LastAtCms(3));
  const auto atCms = cms->kept();
  for (size_t n : {1u, 2u}) {
    const VPSDKMessagePtr& ended = atCms.at(n);
    EXPECT_EQ(VPSDK_CMD_LOGOUT, ended->GetInnerMsg()->m_cmd);
    EXPECT_EQ(VPSDK_MSG_NOTIFY, ended->GetInnerMsg()->m_msgKind);
    EXPECT_EQ(nullptr, ended->ReturnStackTop()) << "nobody waits for it";
  }
  EXPECT_EQ(-1, general->GetGroup("001", 0, -1));
  // From here on the logout travels as a request instead of a notice. The GetGroup refused just
  // above posted nothing, so this logout is the fourth message and the next GetGroup the fifth.
  cms->loggedIn = true;
  EXPECT_EQ(0, general->Logout(8));
  EXPECT_EQ(VPSDK_CMD_LOGOUT, LastAtCms(4)->GetInnerMsg()->m_cmd);
  EXPECT_EQ(VPSDK_MSG_REQUEST, LastAtCms(4)->GetInnerMsg()->m_msgKind);
  EXPECT_GT(general->GetGroup("001", 0, -1), 0);
  EXPECT_STREQ("001", LastAtCms(5)->Body<GetGroupMsg>()->m_coding);
  EXPECT_EQ(-1, LastAtCms(5)->Body<GetGroupMsg>()->m_subType);
}

TEST_F(EntityTest, GeneralRequestArguments) {
  ASSERT_EQ(0, entity->Init());
  cms->loggedIn = true;
  // Counts the accepted requests. A refused call leaves it alone, so a refusal that posted
  // something after all would upset the next LastAtCms.
  size_t n = 0;

  Json::Value value;
  value["method"] = "user.list";
  EXPECT_EQ(-1, general->GeneralJsonTransport(value, 6, 0));
  EXPECT_EQ(-1, general->GeneralJsonTransport(value, 13, 0));
  EXPECT_EQ(-1, general->GeneralJsonTransport(value, 1, 3));
  EXPECT_EQ(-1, general->GeneralJsonTransport(Json::Value(Json::objectValue), 1, 0));
  const int32_t seq = general->GeneralJsonTransport(value, VPSDK_MODULE_KIND_CMS, 0);
  // The sequence is written as id into the message's own copy of the JSON, leaving the caller's
  // value as it was. An id the caller did set, 99 below, is kept.
  EXPECT_FALSE(value.isMember("id"));
  EXPECT_EQ(seq, LastAtCms(++n)->Body<GeneralJsonTransportMsg>()->m_jsonReq["id"].asInt());
  value["id"] = 99;
  general->GeneralJsonTransport(value, VPSDK_MODULE_KIND_CMS, 0);
  EXPECT_EQ(99, LastAtCms(++n)->Body<GeneralJsonTransportMsg>()->m_jsonReq["id"].asInt());

  char ids[33][64] = {};
  // 32 ids are the most a picture query takes: 33 are refused outright. The delete below treats
  // excess differently and cuts 300 paths to 256.
  EXPECT_EQ(-1, general->QueryFtpPic(ids, 33, 0, 0));
  EXPECT_GT(general->QueryFtpPic(ids, 32, 0, 0), 0);
  EXPECT_EQ(32, LastAtCms(++n)->Body<QueryRequFtpPicMsg>()->m_count);
  static char paths[300][256] = {};
  EXPECT_GT(general->DeleteFtpPic(paths, 300), 0);
  auto del = LastAtCms(++n);
  EXPECT_EQ(256, del->Body<QueryRequFtpPicMsg>()->m_count);
  EXPECT_EQ(1, del->Body<QueryRequFtpPicMsg>()->m_delete);

  EXPECT_EQ(-1, general->SendDataToMdl("", VPSDK_MODULE_KIND_CMS, 0, ""));
  EXPECT_EQ(-1, general->SendDataToMdl("x", 13, 0, ""));

  EXPECT_GT(general->SaveOwnerFile("plan.xml", "abc", 10, 1, 2, 3, "d", 4, 5), 0);
  auto save = LastAtCms(++n);
  EXPECT_STREQ("abc", save->Body<SaveOwnerFileMsg>()->m_data.c_str());
  // The length is the one the caller stated, not the text's own: 10 is kept although the string
  // ends after 3 characters.
  EXPECT_EQ(10, save->Body<SaveOwnerFileMsg>()->m_data.length);

  EXPECT_EQ(-1, general->SaveUploadFileInfo("{"));
  EXPECT_GT(general->SaveUploadFileInfo("{\"a\":2}"), 0);
  EXPECT_EQ(2, LastAtCms(++n)->Body<SaveUploadFileInfoMsg>()->m_json["a"].asInt());

  char buf[8];
  general->GetLocalAddress(buf, sizeof buf);
  EXPECT_STREQ("10.1.2.", buf);
  general->GetCallNumber(buf, sizeof buf);
  EXPECT_STREQ("8001", buf);
  std::list<std::string> addresses;
  EXPECT_EQ(0, general->TakeServerAddresses(addresses));
  EXPECT_EQ(1u, addresses.size());
  EXPECT_EQ(0, general->Reserved1(0));
  EXPECT_EQ(-1, general->Reserved1(3));

  // Device-scoped requests go to the server manager.
  EXPECT_EQ(-1, general->GetHDDevInfo(nullptr));
  EXPECT_GT(general->GetHDDevInfo("dev1"), 0);
  // The server manager holds the request under its device id, so the test looks at the parked
  // count for dev1 instead of at the CMS module.
  EXPECT_TRUE(Eventually([&] { return entity->GetServerMgrMdl()->ParkedCount("dev1") == 1; }));
}

}  // namespace
