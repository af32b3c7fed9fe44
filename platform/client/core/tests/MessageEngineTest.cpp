// The message model and the module framework: Post and Reply along the
// return stack, queue results, the admission filter, the dispatch by kind
// and type, the waiting table and its purge, and general JSON PDUs.
#include <gtest/gtest.h>

#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/VPSDKEntity.h"
#include "platform/client/core/bodies/InternalBodies.h"
#include "platform/client/core/tests/CoreTestSupport.h"
#include "platform/dsl/DClock.h"
#include "platform/protocol/framework/CFL_Registry.h"

using namespace VPSdk;
using coretest::Eventually;
using coretest::RecordingModule;

namespace {

dsl::DRef<RecordingModule> Started(int32_t kind = VPSDK_MODULE_KIND_TRANSIT) {
  auto m = dsl::MakeRef<RecordingModule>(kind);
  EXPECT_EQ(0, m->Start());
  return m;
}

// Forwards every request to `next` with itself as sender and answers each
// response it gets back with that response's code plus two.
class ForwardingModule : public RecordingModule {
 public:
  ~ForwardingModule() override { Stop(); }
  VPSDKModule* next = nullptr;
  VPSDKModule* newSender = nullptr;  // set: forward with a cleared stack and this sender

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override {
    Record(msg);
    if (newSender) {
      msg->Post(next, newSender, 1);
    } else {
      msg->Post(next, this, 0);
    }
    return 0;
  }
  int32_t DealWithOneResponse(VPSDKMessage* msg) override {
    Record(msg);
    msg->Reply(msg->GetInnerMsg()->m_retVal + 2);
    return 0;
  }
};

// Answers every request with 7, noting how many modules wait for it.
class AnsweringModule : public RecordingModule {
 public:
  ~AnsweringModule() override { Stop(); }
  std::atomic<int> depthSeen{0};

 protected:
  int32_t DealWithOneRequest(VPSDKMessage* msg) override {
    depthSeen = static_cast<int>(msg->ReturnStackDepth());
    Record(msg);
    return 7;
  }
};

TEST(MessagePost, RequestTravelsForwardAndRepliesComeBackAlongTheStack) {
  auto first = Started();
  auto middle = dsl::MakeRef<ForwardingModule>();
  auto last = dsl::MakeRef<AnsweringModule>();
  middle->next = last.get();
  ASSERT_EQ(0, middle->Start());
  ASSERT_EQ(0, last->Start());

  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_PTZ_DIRECTION);
  ASSERT_TRUE(msg->GetInnerMsg());
  ASSERT_EQ(0, msg->Post(middle.get(), first.get(), 0));
  ASSERT_TRUE(Eventually([&] { return first->count() == 1; }));
  EXPECT_EQ(2, last->depthSeen.load());  // both the first sender and the middle wait
  ASSERT_EQ(2u, middle->count());
  EXPECT_EQ(VPSDK_MSG_RESPONSE, middle->seen()[1].kind);
  EXPECT_EQ(7, middle->seen()[1].retVal);
  EXPECT_EQ(VPSDK_MSG_RESPONSE, first->seen()[0].kind);
  EXPECT_EQ(9, first->seen()[0].retVal);
  EXPECT_EQ(0u, msg->ReturnStackDepth());
  msg->Reply(11);  // nothing left to answer
  EXPECT_EQ(1u, first->count());
}

TEST(MessagePost, ClearStackSendsTheAnswerStraightToTheNewSender) {
  auto facade = Started();
  auto callback = Started();
  auto router = dsl::MakeRef<ForwardingModule>();
  auto server = dsl::MakeRef<AnsweringModule>();
  router->next = server.get();
  router->newSender = callback.get();
  ASSERT_EQ(0, router->Start());
  ASSERT_EQ(0, server->Start());
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_PTZ_DIRECTION);
  ASSERT_EQ(0, msg->Post(router.get(), facade.get(), 0));
  ASSERT_TRUE(Eventually([&] { return callback->count() == 1; }));
  EXPECT_EQ(1, server->depthSeen.load());
  EXPECT_EQ(7, callback->seen()[0].retVal);
  EXPECT_EQ(0u, facade->count());
}

TEST(MessagePost, KindFollowsTheSender) {
  auto target = Started();
  auto sender = Started();
  struct Case {
    uint32_t type;
    bool withSender;
    int32_t kind;
  };
  for (const Case& c : {Case{VPSDK_CMD_PTZ_NOTIFY, true, VPSDK_MSG_REQUEST}, Case{VPSDK_CMD_LOGIN, false, VPSDK_MSG_NOTIFY},
                        Case{VPSDK_CMD_OPEN_VIDEO, false, VPSDK_MSG_NOTIFY}}) {
    VPSDKMessagePtr msg = NewMessage(c.type);
    ASSERT_EQ(0, msg->Post(target.get(), c.withSender ? sender.get() : nullptr, 0));
    EXPECT_EQ(c.kind, msg->GetInnerMsg()->m_msgKind) << c.type;
  }
}

TEST(MessagePost, RefusedPostsLeaveTheStackAsItWas) {
  auto stopped = dsl::MakeRef<RecordingModule>();  // never started
  auto sender = Started();
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_PTZ_DIRECTION);
  EXPECT_EQ(-1, msg->Post(stopped.get(), sender.get(), 0));
  EXPECT_EQ(0u, msg->ReturnStackDepth());
  EXPECT_EQ(-1, msg->Post(nullptr, sender.get(), 0));
  VPSDKMessagePtr bodiless = NewMessage(1000);
  ASSERT_EQ(nullptr, bodiless->GetInnerMsg());
  EXPECT_EQ(-1, bodiless->Post(sender.get(), nullptr, 0));
  ASSERT_EQ(0, stopped->Start());
  EXPECT_EQ(0, msg->Post(stopped.get(), sender.get(), 0));
}

TEST(MessagePost, DestroyingAMessageReleasesItsWaitingModules) {
  auto sender = dsl::MakeRef<RecordingModule>();
  {
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_PTZ_DIRECTION);
    auto target = Started();
    ASSERT_EQ(0, msg->Post(target.get(), sender.get(), 0));
    EXPECT_EQ(2, sender->RefCount());
    target->Stop();
  }
  EXPECT_EQ(1, sender->RefCount());
}

// A full queue gives -2; the alarm flood filter refuses its two alarm
// bodies from 10,000 queued messages while everything else still gets in.
TEST(ModuleQueue, LimitsOfTheQueueAndTheAlarmFilter) {
  auto module = Started();
  module->CloseGate();
  ASSERT_EQ(0, NewMessage(VPSDK_CMD_LOGOUT)->Post(module.get(), nullptr, 0));
  ASSERT_TRUE(Eventually([&] { return module->inHandler(); }));  // worker holds one message

  auto post = [&](uint32_t type) { return NewMessage(type)->Post(module.get(), nullptr, 0); };
  for (int i = 0; i < MsgFiltStrategy::kAlarmFloodLimit - 1; ++i) ASSERT_EQ(0, post(VPSDK_CMD_LOGOUT));
  EXPECT_EQ(9999, module->GetMessageCount());
  EXPECT_EQ(0, post(VPSDK_CMD_ADS_REPORT_ALARM));  // the 10,000th is still admitted
  EXPECT_EQ(-1, post(VPSDK_CMD_ADS_REPORT_ALARM));
  EXPECT_EQ(-1, post(VPSDK_CMD_ADS_PECCANCY_ALARM));
  EXPECT_EQ(0, post(VPSDK_CMD_ADS_TRANSFER_ALARM));  // a subclass has no rule
  while (module->GetMessageCount() < VPSDKModule::kQueueLimit) ASSERT_EQ(0, post(VPSDK_CMD_LOGOUT));
  EXPECT_EQ(-2, post(VPSDK_CMD_LOGOUT));
  EXPECT_EQ(-2, post(VPSDK_CMD_ADS_TRANSFER_ALARM));
  EXPECT_EQ(-1, post(VPSDK_CMD_ADS_REPORT_ALARM));
  module->OpenGate();
  module->Stop();
}

// True once everything posted to the module before the call has been dealt
// with in full: a notice posted behind it reaches the module's one worker
// last. False when the notice did not come within the guard time.
bool Drained(RecordingModule& module, int32_t fenceSequence) {
  VPSDKMessagePtr fence = NewMessage(VPSDK_CMD_CHECK_HB);
  fence->GetInnerMsg()->m_msgKind = VPSDK_MSG_NOTIFY;
  fence->GetInnerMsg()->m_sequence = fenceSequence;
  if (fence->Post(&module, nullptr, 0) != 0) return false;
  return Eventually([&] {
    const std::vector<coretest::Seen> seen = module.seen();
    return !seen.empty() && seen.back().type == VPSDK_CMD_CHECK_HB && seen.back().sequence == fenceSequence;
  });
}

TEST(ModuleDispatch, RequestAnswersFollowTheHandlersCodes) {
  auto sender = Started();
  auto module = Started();
  struct Case {
    uint32_t type;
    int32_t requestAnswer;
    int32_t jsonAnswer;
    int32_t transferKind;
    bool answered;
    int32_t retVal;
    size_t waiting;
  };
  const Case cases[] = {
      {VPSDK_CMD_PTZ_DIRECTION, 20, -1, -1, true, 20, 0},   // refused with a positive code
      {VPSDK_CMD_PTZ_DIRECTION, -3, -1, -1, true, -3, 0},   // and a negative one
      {VPSDK_CMD_PTZ_DIRECTION, 0, -1, -1, false, 0, 0},    // taken: the handler answers later
      {VPSDK_CMD_GENERAL_JSON_TRANSPORT, 0, -5, 0, true, -5, 0},
      {VPSDK_CMD_GENERAL_JSON_TRANSPORT, 0, 0, 0, false, 0, 1},  // sent: waits for the server
      {VPSDK_CMD_GENERAL_JSON_TRANSPORT, 0, 0, 2, false, 0, 0},  // a notice: nothing to wait for
      {VPSDK_CMD_SEND_DATA_TO_MDL, 0, -1, -1, true, -1, 0},      // the base refuses data
  };
  int32_t seq = 100;
  for (const Case& c : cases) {
    module->requestAnswer = c.requestAnswer;
    module->jsonAnswer = c.jsonAnswer;
    const size_t answersBefore = sender->count();
    const size_t waitingBefore = module->WaitingCount();
    const size_t handledBefore = module->count() + (c.type == VPSDK_CMD_SEND_DATA_TO_MDL ? 1 : 0);
    VPSDKMessagePtr msg = NewMessage(c.type);
    msg->GetInnerMsg()->m_sequence = ++seq;
    if (auto* j = msg->Body<GeneralJsonTransportMsg>()) j->m_transferType = c.transferKind;
    ASSERT_EQ(0, msg->Post(module.get(), sender.get(), 0));
    if (c.answered) {
      ASSERT_TRUE(Eventually([&] { return sender->count() == answersBefore + 1; })) << c.type;
      EXPECT_EQ(c.retVal, sender->seen().back().retVal);
      EXPECT_EQ(seq, sender->seen().back().sequence);
    } else {
      ASSERT_TRUE(Eventually([&] { return module->count() == handledBefore + 1; }));
      EXPECT_EQ(answersBefore, sender->count());
    }
    // The waiting entry is made after the handler returns: look once the
    // module is done with the request.
    ASSERT_TRUE(Drained(*module, -seq));
    EXPECT_EQ(waitingBefore + c.waiting, module->WaitingCount());
  }
}

TEST(ModuleWaitingTable, ReplacementTakingAndNegativeKeys) {
  auto module = dsl::MakeRef<RecordingModule>();
  VPSDKMessagePtr first = NewMessage(VPSDK_CMD_LOGOUT);
  VPSDKMessagePtr second = NewMessage(VPSDK_CMD_LOGOUT);
  EXPECT_EQ(0, module->AddWaitingMsg(-4, first.get()));
  EXPECT_EQ(2, first->RefCount());
  EXPECT_EQ(0, module->AddWaitingMsg(-4, second.get()));
  EXPECT_EQ(1, first->RefCount());  // replaced and released, never answered
  VPSDKMessagePtr out;
  EXPECT_EQ(-1, module->TakeWaitingMsg(5, &out));
  EXPECT_FALSE(out);
  EXPECT_EQ(0, module->TakeWaitingMsg(-4, &out));
  EXPECT_EQ(second, out);
  EXPECT_EQ(-1, module->TakeWaitingMsg(-4, &out));
}

TEST(ModuleWaitingTable, DestroyingAModuleReleasesItsWaitingMessages) {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_LOGOUT);
  {
    auto module = dsl::MakeRef<RecordingModule>();
    module->AddWaitingMsg(1, msg.get());
    EXPECT_EQ(2, msg->RefCount());
  }
  EXPECT_EQ(1, msg->RefCount());
}

// Unanswered waiting entries are purged on the module's own timer once they
// are older than the waiting time-out; younger ones stay.
TEST(ModuleWaitingTable, PurgeTimerDropsEntriesOlderThanTheTimeout) {
  dsl::VirtualClock clock;
  dsl::ScopedClock scoped(&clock);
  VPSDKEntityImpl entity;
  auto module = dsl::MakeRef<RecordingModule>(VPSDK_MODULE_KIND_TRANSIT, &entity);
  ASSERT_EQ(0, module->Start());
  VPSDKMessagePtr old = NewMessage(VPSDK_CMD_LOGOUT);
  module->AddWaitingMsg(1, old.get());
  clock.advance(VPSDKModule::kDefaultWaitingTimeoutMs - VPSDKModule::kWaitingPurgePeriodMs);
  VPSDKMessagePtr young = NewMessage(VPSDK_CMD_LOGOUT);
  module->AddWaitingMsg(2, young.get());
  // Ticks until the old entry is past the time-out; the young one is not.
  for (int i = 0; i < 3 && old->RefCount() > 1; ++i) {
    clock.advance(VPSDKModule::kWaitingPurgePeriodMs);
    Eventually([&] { return old->RefCount() == 1; }, std::chrono::milliseconds(500));
  }
  EXPECT_EQ(1, old->RefCount());
  EXPECT_EQ(2, young->RefCount());
  module->Stop();
}

// A general JSON reply completes the waiting request of its sequence; a
// pushed JSON request becomes a type-3 notice for the callback module.
TEST(ModuleGeneralJson, RepliesPairBySequenceAndPushedRequestsBecomeNotices) {
  VPSDKEntityImpl entity;
  entity.GetMsgCallbackModule()->Start();
  std::atomic<int> notices{0};
  Json::Value noticeJson;
  struct Ctx {
    std::atomic<int>* n;
    Json::Value* json;
  } ctx{&notices, &noticeJson};
  auto cb = [](int32_t, VPSDKCBMessage* body, void* user) -> int32_t {
    auto* c = static_cast<Ctx*>(user);
    auto* j = dynamic_cast<GeneralJsonTransportMsg*>(body);
    if (j && j->m_transferType == 2 && body->m_msgKind == VPSDK_MSG_NOTIFY) *c->json = j->m_jsonResp;
    ++*c->n;
    return 0;
  };
  ASSERT_EQ(0, entity.GetMsgCallbackModule()->AddCallbackInfo(VPSDK_INTERFACE_GENERAL, cb, &ctx));

  auto module = dsl::MakeRef<RecordingModule>(VPSDK_MODULE_KIND_CMS, &entity);
  auto sender = Started();
  ASSERT_EQ(0, module->Start());
  module->jsonAnswer = 0;
  VPSDKMessagePtr req = NewMessage(VPSDK_CMD_GENERAL_JSON_TRANSPORT);
  req->Body<GeneralJsonTransportMsg>()->m_transferType = 0;
  req->GetInnerMsg()->m_sequence = 77;
  ASSERT_EQ(0, req->Post(module.get(), sender.get(), 0));
  ASSERT_TRUE(Eventually([&] { return module->WaitingCount() == 1; }));
  module->Stop();  // the test plays the worker from here

  const int32_t row = cfl::findOperationRowByName("generalJsonTransport");
  ASSERT_GE(row, 0);
  dsl::DRef<cfl::CFLMessage> reply(cfl::responseFactoryOfRow(row)());
  reply->sequence = 77;
  reply->operation = cfl::CFLOperationTable[row].opcode;  // a reply names its request's operation
  const char kJson[] = "{\"result\":{\"ok\":1}}";
  reply->pdu().setBody(kJson, sizeof kJson - 1);
  reply->pdu().commitBody(sizeof kJson - 1);
  EXPECT_EQ(0, module->OnGeneralJsonPdu(reply.get(), nullptr));
  ASSERT_TRUE(Eventually([&] { return sender->count() == 1; }));
  EXPECT_EQ(0, sender->seen()[0].retVal);
  EXPECT_EQ(1, req->Body<GeneralJsonTransportMsg>()->m_jsonResp["result"]["ok"].asInt());
  EXPECT_EQ(-1, module->OnGeneralJsonPdu(reply.get(), nullptr));  // nothing waits any more

  dsl::DRef<cfl::CFLMessage> pushed(cfl::requestFactoryOfRow(row)());
  const char kPush[] = "{\"method\":\"alarm.notify\"}";
  pushed->pdu().setBody(kPush, sizeof kPush - 1);
  pushed->pdu().commitBody(sizeof kPush - 1);
  EXPECT_EQ(0, module->OnGeneralJsonPdu(pushed.get(), nullptr));
  ASSERT_TRUE(Eventually([&] { return notices.load() == 1; }));
  EXPECT_EQ("alarm.notify", noticeJson["method"].asString());
  entity.UnInit();
}

TEST(NetPduBody, SetDataCopiesAndTerminates) {
  VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_NET_PDU);
  auto* pdu = msg->Body<NetPduMsg>();
  ASSERT_TRUE(pdu);
  EXPECT_EQ(VPSDK_MSG_NOTIFY, pdu->m_msgKind);
  pdu->SetData("abcde", 5);
  EXPECT_EQ(5, pdu->m_length);
  EXPECT_EQ(0, pdu->m_data[5]);
  EXPECT_STREQ("abcde", pdu->m_data.get());
  pdu->SetData("xy", 0);
  pdu->SetData(nullptr, 3);
  EXPECT_STREQ("abcde", pdu->m_data.get());
}

}  // namespace
