// A request that waits for its reply when its connection closes hears so at
// once (VPSDK_RET_CONNECTION_CLOSED), in every module that keeps a server
// session: the central, device-management, alarm and power-environment
// modules, each against its stand-in on loopback. The domain is the
// reading table's rows of each session (every request type the module sends
// a reply is read for): each is asked with the stand-in taking every request
// in and answering none, then the stand-in drops its client. The virtual
// clock never moves: no waiting time-out answers anything. A module that
// stops answers what waited on its sessions the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/cms/CMSClientMdl.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/ads/tests/ReplyReadingTable.h"
#include "platform/client/dms/DMSClientMdl.h"
#include "platform/client/dms/PESClientMdl.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"

namespace VPSdk::server_test {
namespace {

constexpr const char* kClosedPassword = "pw-closed";

class ClosedConnectionTest : public ServerModuleTest {
 protected:
  static void SetUpTestSuite() {
    RegisterADSClientModule();
    RegisterDMSClientModule();
    RegisterPESClientModule();
  }

  VPSDKModule* Start(Stage stage) {
    switch (stage) {
      case Stage::kCentral:
      case Stage::kCentralSignedOut:
        return StartCentral(kClosedPassword, {{"dev1", 1, 1, 2}});
      case Stage::kDms:
        return StartListed("tools/dms_server/dms_server.py", {"--control"}, {{"dev1", 1, 1, 2, 2}},
                           VPSDK_MODULE_KIND_DMS,
                           [](VPSDKModule* m) { return static_cast<DMSClientMdl*>(m)->IsConfirmed("srv1"); });
      case Stage::kAds:
        return StartListed("tools/ads_server/ads_server.py", {"--control"}, {{"dev1", 1, 1, 2}},
                           VPSDK_MODULE_KIND_ADS,
                           [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
      case Stage::kPes:
        return StartListed("tools/pes_server/pes_server.py",
                           {"--control", "--users", std::to_string(kClientId), "--devices", "host1:2"},
                           {{"host1", 1, 1, 1, 0, 2}}, VPSDK_MODULE_KIND_PES,
                           [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
    }
    return nullptr;
  }

  // Posts every row's request (a login's own steps are its machine's) with
  // the recorder as sender; their sequences.
  std::vector<int32_t> AskEvery(VPSDKModule* module, const std::vector<ReplyClass>& rows) {
    std::vector<int32_t> asked;
    for (const ReplyClass& row : rows) {
      if (row.signedOut) continue;
      const int32_t seq = static_cast<int32_t>(entity_->NextSequence());
      VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(row.type));
      VPSDKCBMessage* body = msg->GetInnerMsg();
      if (body == nullptr) continue;
      body->m_cmd = row.type;
      body->m_sequence = seq;
      row.fill(*body);
      EXPECT_EQ(0, msg->Post(module, recorder_.get(), 0)) << row.name;
      asked.push_back(seq);
    }
    return asked;
  }
  size_t AnsweredOf(const std::vector<int32_t>& asked) {
    size_t n = 0;
    for (int32_t seq : asked) n += recorder_->Answered(seq) ? 1 : 0;
    return n;
  }
  // Every request has either been answered (one that could not go out) or
  // waits for its reply, and the module's queue is empty.
  bool Settled(VPSDKModule* module, const std::vector<int32_t>& asked) {
    return server_->waitFor([&] {
      return module->GetMessageCount() == 0 && AnsweredOf(asked) + module->WaitingCount() >= asked.size();
    });
  }

  // The stage's every request waits (the stand-in answers nothing), then the
  // stand-in drops its client: each request still waiting hears that the
  // connection closed, and no other answer.
  void ExpectEveryWaitingAnsweredAtTheClose(Stage stage, const std::vector<ReplyClass>& rows, const char* close) {
    VPSDKModule* module = Start(stage);
    ASSERT_NE(nullptr, module) << "the stage came up";
    ASSERT_TRUE(server_->command("fault *:silent"));
    const std::vector<int32_t> asked = AskEvery(module, rows);
    ASSERT_TRUE(Settled(module, asked)) << AnsweredOf(asked) << " answered, " << module->WaitingCount() << " waiting";
    std::vector<int32_t> waiting;
    for (int32_t seq : asked) {
      if (!recorder_->Answered(seq)) waiting.push_back(seq);
    }
    ASSERT_GT(waiting.size(), rows.size() / 2) << "most of the rows' requests went out and wait";
    ASSERT_TRUE(server_->command(close));
    for (int32_t seq : waiting) {
      const VPSDKMessagePtr answer = recorder_->WaitAnswer(seq);
      ASSERT_TRUE(answer) << "sequence " << seq << " not answered without the clock moving";
      EXPECT_EQ(VPSDK_RET_CONNECTION_CLOSED, answer->GetInnerMsg()->m_retVal)
          << "type " << answer->GetInnerMsg()->m_cmd;
    }
    EXPECT_TRUE(server_->waitFor([&] { return module->WaitingCount() == 0; })) << "nothing left for the purge";
  }
};

// The central module: a tree load, a record query, a stream's open and every
// other request it reads a reply for, when the central server drops it or
// goes away.
TEST_F(ClosedConnectionTest, EveryRequestWaitingOnTheCentralConnectionHearsItClose) {
  ExpectEveryWaitingAnsweredAtTheClose(Stage::kCentral, CentralRows(), "drop");
}

TEST_F(ClosedConnectionTest, EveryRequestWaitingOnTheCentralServerThatWentHearsItClose) {
  ExpectEveryWaitingAnsweredAtTheClose(Stage::kCentral, CentralRows(), "down");
}

TEST_F(ClosedConnectionTest, EveryRequestWaitingOnADeviceManagementConnectionHearsItClose) {
  ExpectEveryWaitingAnsweredAtTheClose(Stage::kDms, DeviceManagementRows(), "drop");
}

TEST_F(ClosedConnectionTest, EveryRequestWaitingOnAnAlarmConnectionHearsItClose) {
  ExpectEveryWaitingAnsweredAtTheClose(Stage::kAds, AlarmRows(), "drop");
}

TEST_F(ClosedConnectionTest, EveryRequestWaitingOnAPowerEnvironmentConnectionHearsItClose) {
  ExpectEveryWaitingAnsweredAtTheClose(Stage::kPes, PowerEnvironmentRows(), "drop");
}

// A module that stops (its login's central connection went, or the client
// logs out) closes its sessions: what waited on them hears so at once.
TEST_F(ClosedConnectionTest, AStoppedModuleAnswersWhatWaitedOnItsSessions) {
  struct Row {
    const char* name;
    Stage stage;
    std::vector<ReplyClass> (*rows)();
  };
  for (const Row& row : {Row{"device management", Stage::kDms, &DeviceManagementRows},
                         Row{"alarm", Stage::kAds, &AlarmRows},
                         Row{"power environment", Stage::kPes, &PowerEnvironmentRows}}) {
    SCOPED_TRACE(row.name);
    TearDown();
    ClearEvents();
    VPSDKModule* module = Start(row.stage);
    ASSERT_NE(nullptr, module) << "the stage came up";
    ASSERT_TRUE(server_->command("fault *:silent"));
    const std::vector<int32_t> asked = AskEvery(module, row.rows());
    ASSERT_TRUE(Settled(module, asked));
    const size_t waiting = module->WaitingCount();
    ASSERT_GT(waiting, 0u);
    const size_t before = AnsweredOf(asked);
    module->StopMdl();
    size_t closed = 0;
    for (int32_t seq : asked) {
      const VPSDKMessagePtr answer = recorder_->WaitAnswer(seq);
      EXPECT_TRUE(answer) << "sequence " << seq << " answered";
      if (answer && answer->GetInnerMsg()->m_retVal == VPSDK_RET_CONNECTION_CLOSED) ++closed;
    }
    EXPECT_EQ(asked.size() - before, closed) << "those that waited, as closed";
    EXPECT_EQ(0u, module->WaitingCount());
  }
}

// A JSON document (and raw data the caller waits for) goes out on the
// module's serving session like any request: when that connection closes
// it hears so at once; when there is no serving session to go out on (the
// connection closed before, the server never answered its login) it is
// answered at once that nothing was sent, instead of waiting unsent for the
// purge. The clock never moves.
TEST_F(ClosedConnectionTest, AJsonDocumentHearsAtOnceWhetherItsConnectionClosedUnderItOrBefore) {
  struct Row {
    const char* name;
    Stage stage;
    int32_t unsent;  // the answer when no session serves
    std::function<bool(VPSDKModule*)> serving;
  };
  const Row rows[] = {
      {"central", Stage::kCentral, VPSDK_RET_NOT_SENT,
       [](VPSDKModule* m) { return static_cast<CMSClientMdl*>(m)->IsConnected(); }},
      {"device management", Stage::kDms, DMSClientMdl::kNoServer,
       [](VPSDKModule* m) { return static_cast<DMSClientMdl*>(m)->IsConfirmed("srv1"); }},
      {"alarm", Stage::kAds, ADSClientMdl::kNotLoggedIn,
       [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); }},
      {"power environment", Stage::kPes, VPSDK_RET_NO_MODULE,
       [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); }},
  };
  const auto json = [](VPSDKCBMessage& b) {
    auto& body = static_cast<GeneralJsonTransportMsg&>(b);
    body.m_transferType = 0;
    body.m_jsonReq["method"] = "closed.probe";
    BoundedCopy(body.m_serverId, "srv1");
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    ClearEvents();
    VPSDKModule* module = Start(row.stage);
    ASSERT_NE(nullptr, module) << "the stage came up";
    ASSERT_TRUE(server_->command("fault *:silent"));
    const int32_t seq = static_cast<int32_t>(entity_->NextSequence());
    VPSDKMessagePtr msg = NewMessage(VPSDK_CMD_GENERAL_JSON_TRANSPORT);
    msg->GetInnerMsg()->m_sequence = seq;
    json(*msg->GetInnerMsg());
    ASSERT_EQ(0, msg->Post(module, recorder_.get(), 0));
    ASSERT_TRUE(server_->waitFor([&] { return !server_->linesOf("generalJsonTransport").empty(); }))
        << "the document went out";
    ASSERT_TRUE(server_->command("drop"));
    VPSDKMessagePtr answer = recorder_->WaitAnswer(seq);
    ASSERT_TRUE(answer) << "answered at the close";
    EXPECT_EQ(VPSDK_RET_CONNECTION_CLOSED, answer->GetInnerMsg()->m_retVal);
    ASSERT_TRUE(server_->waitFor([&] { return !row.serving(module); })) << "the session went";
    answer = AskModule(module, VPSDK_CMD_GENERAL_JSON_TRANSPORT, json);
    ASSERT_TRUE(answer) << "a document with no session to go out on answered at once";
    EXPECT_EQ(row.unsent, answer->GetInnerMsg()->m_retVal);
    EXPECT_EQ(0u, module->WaitingCount()) << "nothing left for the purge";
  }
}

// Raw data the caller waits for (its wait flag set), for a device-management
// server that no session serves: answered at once that no server serves it.
TEST_F(ClosedConnectionTest, RawDataForAnUnservedDeviceServerIsAnsweredAtOnce) {
  VPSDKModule* module = Start(Stage::kDms);
  ASSERT_NE(nullptr, module) << "the stage came up";
  const VPSDKMessagePtr answer = AskModule(module, VPSDK_CMD_SEND_DATA_TO_MDL, [](VPSDKCBMessage& b) {
    auto& body = static_cast<SendDataToMdlMsg&>(b);
    body.m_data = "raw";
    body.m_value = 1;
    BoundedCopy(body.m_serverId, "srv-unknown");
  });
  ASSERT_TRUE(answer) << "answered without the clock moving";
  EXPECT_EQ(DMSClientMdl::kNoServer, answer->GetInnerMsg()->m_retVal);
  EXPECT_EQ(0u, module->WaitingCount());
}

}  // namespace
}  // namespace VPSdk::server_test
