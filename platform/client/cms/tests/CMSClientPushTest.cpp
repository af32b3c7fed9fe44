// What the stand-in central management server pushes, and the trees it
// hands out, as the CMS module inside a real SDK entity turns them into
// notices, tree loads and transit work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/cms/CMSHelpers.h"
#include "platform/client/cms/tests/CmsClientFixture.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/protocol/framework/Base64.h"

namespace VPSdk::cms_test {
namespace {

using ::cms_test::JournalField;

TEST_F(CmsClientTest, PushedChannelRightsLoadTheTreeThenBecomeOneNotice) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  const std::string rights =
      "<?xml version=\"1.0\"?><Organization><ChannelRight>"
      "<Channel id=\"d1$1$0$1\" right=\"11\"/><Channel id=\"d1$1$0$2\"/><Channel id=\"d2$1$0$1\" right=\"1\"/>"
      "</ChannelRight></Organization>";
  ASSERT_TRUE(server_->command("pushb64 notify " + cfl::base64Encode(rights.data(), rights.size())));
  const std::optional<Event> e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_ORG_CHANGE; });
  ASSERT_TRUE(e);
  EXPECT_EQ(703, e->value);
  EXPECT_EQ("d1$1$0$1=11;d1$1$0$2=;d2$1$0$1=1;", e->text);

  // Rights that do not load as a tree give no notice.
  const std::string broken = "<Organization><ChannelRight><Channel id=\"x\"";
  ASSERT_TRUE(server_->command("pushb64 notify " + cfl::base64Encode(broken.data(), broken.size())));
  ASSERT_TRUE(server_->command("push cuFunMessage code=86&fromtype=0&totype=0&param1=0&param2=0&msg1=&msg2="));
  ASSERT_TRUE(WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_NOTIFY_RELATION_CHANGE; }));
  EXPECT_EQ(1u, CountEvents([](const Event& x) { return x.type == VPSDK_CMD_ORG_CHANGE; }));
}

TEST_F(CmsClientTest, PushedOrganisationChangesReloadTheirPartOfTheTree) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "3"}));
  ASSERT_EQ(0, LoginResult());
  const int32_t seq = general_->GetGroup("001", 0, -1);
  ASSERT_TRUE(Answer(seq));
  const std::string form = "&fromtype=0&totype=0&param1=0&param2=0";
  // Builds a filter that also asks for the response kind, so that a plain notice of the same type
  // does not pass for the answer to a reload.
  auto isAnswer = [](int32_t type) {
    return [type](const Event& e) { return e.type == type && e.kind == VPSDK_MSG_RESPONSE; };
  };

  // 901: the whole tree again from "001", answered to the callback module.
  ASSERT_TRUE(server_->command("push cuFunMessage code=901" + form + "&msg1=&msg2="));
  // Two, because the answer to the GetGroup call above has the same type and is still among the
  // recorded events.
  ASSERT_TRUE(WaitCount(isAnswer(VPSDK_CMD_GET_GROUP), 2));
  EXPECT_EQ(2u, server_->linesOf("cuGetOrgTree").size());

  // 5: a device added to a department of the main tree (change kind 1).
  ASSERT_TRUE(server_->command("push cuFunMessage code=5" + form + "&msg1=1000009$001&msg2="));
  const std::optional<Event> added = WaitEvent(isAnswer(VPSDK_CMD_ORG_CHANGE));
  ASSERT_TRUE(added);
  EXPECT_EQ(0, added->retVal);
  // The three devices the server started with and the one just added. The last device request
  // counts four as well, so the reload covers more than the new device.
  EXPECT_EQ(4, ParserOf(entity_->GetMainTree())->GetListedDeviceCount());
  EXPECT_EQ("4", JournalField(server_->linesOf("cuGetDevTree").back(), "count"));

  // With tree changes ignored only the user's organisation notice remains.
  entity_->SetIgnoreTreeChange(true);
  ASSERT_TRUE(server_->command("push cuFunMessage code=9" + form + "&msg1=001002&msg2=East"));
  // This push is a marker: once its area notice has arrived, the code 9 push before it has been
  // handled and the counts below can be trusted to be final.
  ASSERT_TRUE(server_->command("push cuFunMessage code=84" + form + "&msg1=&msg2="));
  ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_NOTIFY_AREA_CHANGE; }));
  EXPECT_EQ(1u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_USER_ORG_CHANGED_NOTIFY; }));
  // The one event counted is the answer to the code 5 push above. Waiting for an event does not
  // remove it, so the count covers the whole test, and a second one would mean that code 9 had
  // still reloaded the tree.
  EXPECT_EQ(1u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_ORG_CHANGE; }));
}

TEST_F(CmsClientTest, PushedIssueInformationKeepsAtMost1024Records) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  struct Case {
    int items;
    int records;
  };
  // The sizes lie above the limit, exactly on it, at zero and well below it.
  for (const Case c : {Case{1500, 1024}, Case{1024, 1024}, Case{0, 0}, Case{2, 2}}) {
    SCOPED_TRACE(c.items);
    std::string params;
    for (int i = 0; i < c.items; ++i) {
      // The comma goes before each item but the first, which keeps the list valid JSON and leaves
      // it empty for zero items.
      params += std::string(i ? "," : "") + "{\"StatName\":\"s" + std::to_string(i) + "\",\"AllowJob\":\"j" +
                std::to_string(i) + "\"}";
    }
    // As it is, and packed when long (the 1,500 and 1,024 items).
    for (const char* push : {"push generalJsonTransport ", "pushjson "}) {
      SCOPED_TRACE(push);
      // Without this the wait below would be met at once by the notice of the round before.
      ClearEvents();
      ASSERT_TRUE(server_->command(push + std::string("{\"method\":\"userCMS.notifyIssueInfo\",\"params\":[") +
                                   params + "]}"));
      const std::optional<Event> e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_ISSUE_INFO; });
      ASSERT_TRUE(e);
      // An empty list still gives a notice, with the value 0.
      EXPECT_EQ(c.records, e->value);
      if (c.records > 0) {
        // The text joins the first record's name and the last record's job. For 1500 items it is
        // "s0|j1023", so the first 1024 are kept and the rest dropped; for two items it is
        // "s0|j1".
        EXPECT_EQ("s0|j" + std::to_string(c.records - 1), e->text);
      }
    }
  }
}

TEST_F(CmsClientTest, DeviceTreesLoadInBatchesOfThreeHundred) {
  struct Case {
    int devices;
    int compress;
    std::vector<std::string> counts;
  };
  // A batch shorter than 300 ends the load: 650 devices take 300, 300 and 50. With 600 the second
  // batch is full and does not show that the list has ended, so a third request follows and counts
  // 0.
  const Case cases[] = {
      {650, 0, {"300", "300", "50"}},
      {600, 0, {"300", "300", "0"}},
      {650, 1, {"300", "300", "50"}},  // packed organisation tree
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devices);
    ASSERT_NO_FATAL_FAILURE(Start({"--devices", std::to_string(c.devices)}));
    // The setting must be made before the tree is requested, since the request carries it as
    // compresstype.
    entity_->SetTreeCompress(c.compress);
    ASSERT_EQ(0, LoginResult());
    const int32_t seq = general_->GetGroup("001", 0, -1);
    ASSERT_GT(seq, 0);
    const std::optional<Event> answer = Answer(seq);
    ASSERT_TRUE(answer);
    EXPECT_EQ(0, answer->retVal);
    // The load gives one notice besides its response, and both carry the sequence that GetGroup
    // returned.
    EXPECT_EQ(1u, CountEvents([seq](const Event& e) { return e.sequence == seq && e.kind == VPSDK_MSG_NOTIFY; }));
    std::vector<std::string> counts;
    for (const std::string& line : server_->linesOf("cuGetDevTree")) counts.push_back(JournalField(line, "count"));
    EXPECT_EQ(c.counts, counts);
    EXPECT_EQ(c.compress == 1 ? "1" : "0", JournalField(server_->linesOf("cuGetOrgTree").at(0), "compresstype"));
    DGP::DGroupParser* tree = ParserOf(entity_->GetMainTree());
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ(c.devices, tree->GetListedDeviceCount());
    EXPECT_TRUE(tree->IsNodeExist("1000001$1$0$1", false));
    // Rebuilds the id of the last device: a 1, then the number padded with zeros to six digits.
    // For 650 that is "1" + "000" + "650" = "1000650". Finding the first and last devices shows
    // that both ends of the batches are in the tree.
    EXPECT_TRUE(tree->IsNodeExist(("1" + std::string(6 - std::to_string(c.devices).size(), '0') +
                                   std::to_string(c.devices) + "$1$0$1").c_str(),
                                  false));
    // The lists asked for after the first tree: DMS and ADS.
    EXPECT_TRUE(server_->waitFor([&] { return server_->linesOf("cuGetServerList").size() >= 6; }));
    // Ends this case's session by hand so that the next Start begins afresh. The framework calls
    // TearDown once more after the test, so it has to bear being run twice in a row.
    TearDown();
    // The next case counts events again, and those of this one must not be among them.
    ClearEvents();
  }
}

TEST_F(CmsClientTest, OneRequestFormGetsThePackedTreeOfAllDevices) {
  ASSERT_NO_FATAL_FAILURE(Start({"--devices", "5"}));
  entity_->SetTreeCompress(1);
  entity_->SetConfig(1, 0, 0, 0);
  ASSERT_EQ(0, LoginResult());
  const int32_t seq = general_->GetGroup("001", 0, -1);
  const std::optional<Event> answer = Answer(seq);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->retVal);
  // One cuGetDevTreeEx request takes the place of the batches, and the fifth and last device in
  // the tree shows that it brought the whole list.
  EXPECT_EQ(1u, server_->linesOf("cuGetDevTreeEx").size());
  EXPECT_TRUE(server_->linesOf("cuGetDevTree").empty());
  EXPECT_TRUE(ParserOf(entity_->GetMainTree())->IsNodeExist("1000005$1$0$1", false));
}

TEST_F(CmsClientTest, PushedFunctionMessagesBecomeNotices) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  const std::optional<Event> login = Login();
  ASSERT_TRUE(login);
  ASSERT_EQ(0, login->retVal);
  // The login event's value is the user id; the code 1 pushes below need it to address this user
  // and a different one.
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
  // The two texts are joined with nothing between them: "ab" and "cd" give "abcd".
  EXPECT_EQ("abcd", e->text);
  EXPECT_EQ(0, e->retVal);

  ASSERT_TRUE(server_->command("push cuFunMessage code=76" + form + "&param1=0&param2=257&msg1=dec1&msg2="));
  e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_DEV_STATUS_NOTIFY; });
  ASSERT_TRUE(e);
  EXPECT_EQ("dec1", e->text);
  // The 257 sent as param2 (256 + 1) comes out as 1, so the notice does not carry the number as it
  // was pushed.
  EXPECT_EQ(1, e->value);

  // Code 1: the leader notice always, the messaging-user notice only for us.
  for (int64_t param2 : {userId + 1, userId}) {
    // The push for the other user goes first. When the notice for our own id has arrived, the
    // other push has already been handled, so the count of one below would include a wrong notice.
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
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  const std::string form = "&fromtype=0&totype=0";
  // A case holds the push, the type of the notice, its value and its text. The value often packs
  // several fields into one number: wall 3, lock status 1 and client 5 give 315, and param1 4 with
  // param2 5 give 45. For relations and domains it is the kind times 100 plus the number of
  // entries: flag 3 with three users gives 303, code 26 with three ids 103, code 27 with two ids
  // 302.
  const NoticeCase cases[] = {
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
      // A recording uploaded: camera, times, the number msg2 holds and both results.
      {"push CFL_CU_TRAFFICMSG code=-3&fromtype=0&totype=0&param1=1700000000&param2=1700000600&param3=9"
       "&msg2=17&msg1=cam-4",
       VPSDK_CMD_DEVICE_RECORD_UPLOAD_RESULT, 17, "cam-4|1700000000|1700000600|9|-3"},
      // Changed relations: the flag is the kind, each listed user an entry.
      {"push CU_NotifyRelation _flag=3&_userId=1001,1002,1003&_domainId=7", VPSDK_CMD_NOTIFY_RELATION, 303,
       "1001;1002;1003;"},
      // Domain changes: the kind of each code and the ids msg1 lists.
      {"push cuFunMessage code=26" + form + "&param1=0&param2=0&msg1=3,7,12&msg2=", VPSDK_CMD_NOTIFY_ALL_DOMAIN_INFO,
       103, "3;7;12;"},
      {"push cuFunMessage code=28" + form + "&param1=0&param2=0&msg1=41&msg2=", VPSDK_CMD_NOTIFY_ALL_DOMAIN_INFO, 201,
       "41;"},
      {"push cuFunMessage code=27" + form + "&param1=0&param2=0&msg1=5,6&msg2=", VPSDK_CMD_NOTIFY_ALL_DOMAIN_INFO, 302,
       "5;6;"},
      {"push cuFunMessage code=537" + form + "&param1=0&param2=0&msg1=45&msg2=", VPSDK_CMD_GET_ALARM_RE_DEAL_TIME, 45,
       ""},
  };
  for (const NoticeCase& c : cases) ExpectNotice(c);
  // The tree entries of code 10 must go out under their own notice type, and no other push of the
  // table may cause an organisation change either.
  EXPECT_EQ(0u, CountEvents([](const Event& x) { return x.type == VPSDK_CMD_ORG_CHANGE; }));
}

TEST_F(CmsClientTest, PushedOptionCommandsBecomeNotices) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  // The lists hold two entries where it matters: the expected text ends in c2, the id of the
  // second video device, which shows that the list is read to its end.
  const std::string alarmXml =
      "<?xml version=\"1.0\"?><Root><Action><Variable>v1</Variable><AlarmType>theft</AlarmType>"
      "<BeginTime>08:00</BeginTime><Detail><Reporter>Li</Reporter><ReportTel>555-1</ReportTel>"
      "<CallPoliceClass>3</CallPoliceClass><HasVideo>1</HasVideo><HasPicture>0</HasPicture>"
      "<PictureList><P><Type>jpg</Type><URL>u1</URL></P><P><Type>png</Type></P></PictureList>"
      "<VideoList><V><DeviceID>d1</DeviceID><BeginTime>1</BeginTime><EndTime>2</EndTime></V></VideoList>"
      "<VideoDeviceList><D><DeviceID>c1</DeviceID></D><D><DeviceID>c2</DeviceID></D></VideoDeviceList>"
      "</Detail></Action></Root>";
  // Parameters and XML end up in one notice: the receipt id, domain and status come from the
  // option parameters, the alarm type and telephone from the decoded DATA. In the broadcast case,
  // case number 12 and status 1 are packed as 121.
  const NoticeCase cases[] = {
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
  // Option notices carry no sequence.
  for (const NoticeCase& c : cases) ExpectNotice(c, true);
  // An unknown command posts nothing and, like every push, gets no answer;
  // nor does an alarm-type list without its list (never an empty list).
  ClearEvents();
  ASSERT_TRUE(server_->command(OptionPush("NoSuchCommand", {{"a", "b"}})));
  ASSERT_TRUE(server_->command(OptionPush("CustomAlarmType", {{"Other", "1"}})));
  // Here the parameter is absent, which gives no notice. In the table above the same command has
  // the parameter with an empty text, and that does give one.
  ASSERT_TRUE(server_->command(OptionPush("ShowLevelAlarmType", {})));
  // Serves as the marker: its notice arrives after the three pushes before it have been handled.
  ASSERT_TRUE(server_->command(OptionPush("SystemAlarmType", {{"AlarmTypeInfo", "9"}})));
  ASSERT_TRUE(WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_SYSTEM_ALARM_TYPE; }));
  // Counts events of every type, which is why the list was cleared before these pushes: the
  // marker's notice must be the only one.
  EXPECT_EQ(1u, CountEvents([](const Event&) { return true; }));
}

// Stands in for the transit module: keeps the stream exceptions it is sent.
class ExceptionRecorder : public VPSDKModule {
 public:
  explicit ExceptionRecorder(VPSDKEntityImpl* entity) : VPSDKModule(VPSDK_MODULE_KIND_TRANSIT, entity) {
    SetName("transitMdl");
  }
  // The module is stopped here and not left to the base class: by the time the base destructor
  // runs, the mutex and the list that DealWithOneNotify uses are already destroyed.
  ~ExceptionRecorder() override { Stop(); }

  // "type:code:session:text" of every notice, in arrival order; waits at most
  // kGuard of real time for n of them.
  std::vector<std::string> Wait(size_t n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is checked before waiting, so notices that came earlier count, and again after
    // each wake-up. On a timeout the caller gets what has arrived, and its comparison then shows
    // what is lacking.
    m_cv.wait_for(lock, kGuard, [&] { return m_seen.size() >= n; });
    return m_seen;
  }

 protected:
  // Turns a notice into one line by finding the type of its body. A body of another type leaves
  // the line empty but is still recorded, so an unexpected notice makes the comparison in the test
  // fail.
  int32_t DealWithOneNotify(VPSDKMessage* msg) override {
    std::string line;
    VPSDKCBMessage* body = msg->GetInnerMsg();
    if (auto* b = dynamic_cast<VideoExpctionMsg*>(body)) {
      line = "video:" + std::to_string(b->m_noticeKind) + ":" + std::to_string(b->m_sessionId) + ":" + b->m_urlList;
    } else if (auto* b = dynamic_cast<TalkExpctionMsg*>(body)) {
      line = "talk:" + std::to_string(b->m_noticeKind) + ":" + std::to_string(b->m_sessionId) + ":" + b->m_urlList;
    } else if (auto* b = dynamic_cast<SSExpctionMsg*>(body)) {
      // Only the text is taken from this body; the two zeros are fixed and merely keep the form of
      // the other lines.
      line = std::string("storage:0:0:") + b->m_urlList;
    }
    // The line is built before the lock is taken, so the lock covers only the shared list.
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
  // The maker has to be registered before Start, because the entity creates its modules from the
  // registered makers.
  RegisterModuleMaker(VPSDK_MODULE_KIND_TRANSIT, [](VPSDKEntityImpl* entity, dsl::DNetEngine*, int32_t) {
    return VPSDKModulePtr(new ExceptionRecorder(entity));
  });
  ASSERT_NO_FATAL_FAILURE(Start({}));
  // Undone as soon as the entity has its module, so that entities started later do not get the
  // recorder.
  RegisterModuleMaker(VPSDK_MODULE_KIND_TRANSIT, nullptr);
  // The cast gives null if the entity holds some other transit module, and the check below stops
  // the test before it is used.
  auto* transit = dynamic_cast<ExceptionRecorder*>(entity_->GetTransitModule());
  ASSERT_NE(nullptr, transit);
  ASSERT_EQ(0, LoginResult());
  const std::string form = "&fromtype=0&totype=0";
  const std::string longText(1500, 'u');
  for (const std::string& push : {"code=72" + form + "&param1=0&param2=0&msg1=" + longText + "&msg2=",
                                  "code=171" + form + "&param1=31&param2=0&msg1=x&msg2=",
                                  "code=73" + form + "&param1=0&param2=0&msg1=rtsp://ss/1&msg2=",
                                  "code=173" + form + "&param1=32&param2=0&msg1=x&msg2="}) {
    ASSERT_TRUE(server_->command("push cuFunMessage " + push));
  }
  // Codes 72 and 73 carry msg1 as their text, cut from 1500 to 1023 characters in the first case.
  // Codes 171 and 173 give kind 1 and take the session from param1, 31 and 32; their msg1 "x" is
  // not passed on.
  const std::vector<std::string> expected = {"video:0:0:" + longText.substr(0, 1023), "video:1:31:",
                                             "storage:0:0:rtsp://ss/1", "talk:1:32:"};
  // Comparing the whole list checks the order too. The count below relies on this wait, as all
  // four pushes must have been handled by then.
  EXPECT_EQ(expected, transit->Wait(expected.size()));
  // None of them reaches the application's callbacks.
  EXPECT_EQ(0u, CountEvents([](const Event& x) {
              return x.type == VPSDK_CMD_VIDEO_EXPECTION || x.type == VPSDK_CMD_SS_EXPECTION ||
                     x.type == VPSDK_CMD_TALK_EXPECTION;
            }));
}

TEST_F(CmsClientTest, PushedSharedVideosBecomeOneNotice) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ASSERT_EQ(0, LoginResult());
  // The body has a second top-level element, userId, after the Video element, and must be read all
  // the same. The plan id 9000000000 does not fit in 32 bits, so a narrower field would change it.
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
  // The value is the number of videos times 1000 plus the sender: two videos from 42 give 2042,
  // none gives 42. The second video has no child elements, so its plan id and playback time read
  // as 0.
  const Case cases[] = {
      {twoVideos, 2042, "look at this|operator|cam-1:2:1:1:9000000000:1700000000|cam-2:1:0:0:0:0"},
      {noVideos, 42, "none|op"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Both cases wait for the same type of notice, so the first one's must be gone before the
    // second begins.
    ClearEvents();
    // A body that is not a video document is dropped before it.
    ASSERT_TRUE(server_->command("pushfrom 42 funShareVideo " + cfl::base64Encode("<Other/>", 8)));
    ASSERT_TRUE(server_->command("pushfrom 42 funShareVideo " + cfl::base64Encode(c.body.data(), c.body.size())));
    const std::optional<Event> e = WaitEvent([](const Event& x) { return x.type == VPSDK_CMD_SHARE_VIDEO_NOTIFY; });
    ASSERT_TRUE(e);
    EXPECT_EQ(VPSDK_MSG_NOTIFY, e->kind);
    // Unlike the option notices, this one must carry a sequence.
    EXPECT_NE(0, e->sequence);
    EXPECT_EQ(c.value, e->value);
    EXPECT_EQ(c.text, e->text);
    // A single notice shows that the foreign document pushed just before gave none.
    EXPECT_EQ(1u, CountEvents([](const Event& x) { return x.type == VPSDK_CMD_SHARE_VIDEO_NOTIFY; }));
  }
}

}  // namespace
}  // namespace VPSdk::cms_test
