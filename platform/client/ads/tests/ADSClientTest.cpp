// The alarm module against the stand-in alarm server on loopback: login and
// the empty subscription after it, subscriptions, alarm queries and their
// records, pushed alarm reports and transfers, the general JSON channel
// (packed above 32,768 bytes), two servers taking turns, refusals and
// reconnection on the virtual clock.
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <json/json.h>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/ads/XMLAlarmParser.h"
#include "platform/client/cms/CMSDeviceTree.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/core/VPSDKCmd.h"
#include "platform/client/core/bodies/AlarmBodies.h"
#include "platform/client/core/bodies/GeneralBodies.h"
#include "platform/client/core/bodies/InterrogationBodies.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"
#include "platform/client/tree/DGroupParser.h"

namespace VPSdk::server_test {
namespace {

// Runs the real alarm module against a scripted server process and judges it from three sides: the
// answer message that Ask waits for by sequence number, the notices an event recorder collects,
// and the server's journal of requests. The fixture starts the server, makes the module and tells
// it the address, then waits for login or for a refusal; a test's own requests come after that.
// Login sends a subscription by itself, so counts and indexes of SetAlarmEnable lines start from
// that one. Work finishes on other threads, so tests wait for a visible result before they advance
// the virtual clock or check that something is absent.
constexpr const char* kAdsScript = "tools/ads_server/ads_server.py";
// The channel ids in the tests depend on this tree: "dev1$1$0$2" and "dev1$3$0$2" must resolve,
// while channel 7 of dev1 and the channels of dev7 must stay unknown.
const std::vector<TreeDevice> kDevices = {{"dev1", 1, 1, 2, 2}};

// The document the module is expected to send after a login, made by the same writer instead of a
// literal, so both sides follow a change of format together.
// SubscriptionCarriesTheSchemeDocumentByteForByte pins the format itself.
std::string EmptySchemeXml() {
  AlarmScheme empty;
  XMLAlarmParser writer(&empty);
  // Must stay larger than the whole document: when it does not fit, SaveToBuffer reports the
  // length needed, not the length held, and the string below would be read past the buffer.
  char buffer[128];
  size_t length = 0;
  writer.SaveToBuffer(buffer, sizeof buffer, &length, kAlarmSectionAll);
  return std::string(buffer, length);
}

using Fields = std::vector<std::pair<std::string, std::string>>;

// A request that must go out once, answered 0, with these fields.
struct SentCase {
  std::string name;
  std::function<VPSDKMessagePtr()> send;
  std::string operation;
  // Names and the text expected for them in the journal. A case lists just the fields it cares
  // about, and "<absent>" stands for a field that must not have been sent.
  Fields fields;
};

class ADSClientTest : public ServerModuleTest {
 protected:
  // Registered once for the suite and before the first test body, because MakeStartedModule asks
  // for the module by its kind alone.
  static void SetUpTestSuite() { RegisterADSClientModule(); }

  // The stand-in started with args and the module told of it as "ads1".
  void StartTold(const std::vector<std::string>& args) {
    // An ASSERT that fails inside a helper returns from that helper and no further; this wrapper
    // makes the caller stop too, so nothing below runs on a server that did not start.
    ASSERT_NO_FATAL_FAILURE(StartStage(kAdsScript, args, kDevices));
    module_ = MakeStartedModule(VPSDK_MODULE_KIND_ADS);
    ads_ = dynamic_cast<ADSClientMdl*>(module_.get());
    ASSERT_NE(nullptr, ads_);
    // The 1 adds a server. RequestsWithoutALoggedInServerAnswer20 passes 2 with an empty address
    // list to take the same server away.
    TellServer(ads_, 1, "ads1", {{"127.0.0.1", server_->port()}});
  }
  void StartLoggedIn(const std::vector<std::string>& args = {"--control"}) {
    ASSERT_NO_FATAL_FAILURE(StartTold(args));
    // Login completes after TellServer has returned. A request posted before it would find no
    // logged-in server and be answered kNotLoggedIn.
    ASSERT_TRUE(server_->waitFor([&] { return ads_->IsLoggedIn("ads1"); }));
  }
  // The stand-in refuses the module's first login (args say how): the
  // session waits for the reconnect tick.
  void StartRefused(const std::vector<std::string>& args) {
    ASSERT_NO_FATAL_FAILURE(StartTold(args));
    // The journal line shows that the attempt was made, the running timer that its refusal has
    // been dealt with. Without the second wait a test could advance the virtual clock before there
    // is a timer to fire.
    ASSERT_TRUE(WaitJournalCount("Login", 1));
    ASSERT_TRUE(server_->waitFor([&] { return ads_->ReconnectTimerRunning(); }));
  }

  // Sends one request and waits for its answer. A fresh sequence number goes into the message, the
  // body is filled in place before the post, and the recorder hands back the answer with that same
  // number, so notices arriving meanwhile are not mistaken for it. Callers check the result for
  // null before they read it.
  template <class Body>
  VPSDKMessagePtr Ask(int32_t type, const std::function<void(Body&)>& fill) {
    Body* body = nullptr;
    const int32_t seq = static_cast<int32_t>(entity_->NextSequence());
    VPSDKMessagePtr msg = cms_test::Request<Body>(type, seq, &body);
    fill(*body);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(0, msg->Post(ads_, recorder_.get(), 0));
    return recorder_->WaitAnswer(seq);
  }

  void ExpectEachSentOnce(const std::vector<SentCase>& cases) {
    for (const SentCase& c : cases) {
      // Puts the case's name into the failure text; the loop goes on after a failed EXPECT, so
      // several cases can fail in one run.
      SCOPED_TRACE(c.name);
      ExpectSentOnce(c.operation, c.send, c.fields);
    }
  }

  // Posts a scheme document as a subscription and returns the module's answer. On a server that
  // has logged in once, the journal already holds the login's empty subscription at index 0, so
  // the first one sent from here is found at index 1.
  VPSDKMessagePtr Subscribe(const std::string& xml) {
    return Ask<SetAlarmEnableMsg>(VPSDK_CMD_SET_ALARM_ENABLE, [&](SetAlarmEnableMsg& b) {
      b.m_alarmXml.Assign(xml.data(), static_cast<int32_t>(xml.size()));
      b.m_alarmXmlLength = static_cast<int32_t>(xml.size());
    });
  }

  // Keeps the module alive for the test. ads_ below is the same object seen as its own class and
  // holds no reference, so it must not be used once this is released.
  VPSDKModulePtr module_;
  ADSClientMdl* ads_ = nullptr;
};

TEST_F(ADSClientTest, EveryLoginIsFollowedByTheEmptySubscription) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // The subscription leaves after the login, so being logged in does not yet mean that its journal
  // line is there.
  ASSERT_TRUE(WaitJournalCount("SetAlarmEnable", 1));
  EXPECT_EQ(EmptySchemeXml(), Field("SetAlarmEnable", 0, "xml"));
  // The stated size is the document's byte count without a terminating zero.
  EXPECT_EQ(std::to_string(EmptySchemeXml().size()), Field("SetAlarmEnable", 0, "size"));
  auto status = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_ADS_COMM_STATUS; });
  ASSERT_TRUE(status);
  // The notice's value tells the direction: 1 when the server has logged in, 2 when the connection
  // is lost, as waited for below.
  EXPECT_EQ(1, status->value);
  EXPECT_EQ("ads1", status->text);
  // After a lost connection the next login sends it again.
  ASSERT_TRUE(server_->command("drop"));
  // The loss must have been noticed before the clock moves; otherwise the reconnect period could
  // pass with no session waiting for it.
  ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_ADS_COMM_STATUS && e.value == 2; }));
  clock_.advance(ADSClientMdl::kReconnectPeriodMs);
  ASSERT_TRUE(WaitJournalCount("SetAlarmEnable", 2));
  EXPECT_EQ(EmptySchemeXml(), Field("SetAlarmEnable", 1, "xml"));
  // One login at the start and one after the drop: a single tick makes a single attempt.
  EXPECT_EQ(2u, server_->linesOf("Login").size());
}

// Checks the format in two stages: first the writer's text against a literal, then the text the
// server received against the same literal. A failure therefore tells whether the writer or the
// transport changed the document.
TEST_F(ADSClientTest, SubscriptionCarriesTheSchemeDocumentByteForByte) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // The order of building does not decide the order in the document: the rule is added before the
  // period and the channel before the input, yet AlarmPeriod comes before AlarmEnable and Input
  // before Channel.
  AlarmScheme scheme;
  dsl::DRef<AlarmEnable> rule = scheme.AddAlarmEnable(1);
  AlarmDevice* device = rule->AddDevice("dev1");
  device->AddChannel(1);
  device->AddInput(1);
  rule->SetAlarmType(5, "");
  // Just the end is set. The begin time 00:00:00, the grade 1 and the id 0 in the expected text
  // are what a new time record starts with.
  AlarmTimeRecord& all = scheme.AddAlarmPeriod(1)->AddTime();
  all.endHour = 23;
  all.endMinute = 59;
  all.endSecond = 59;
  std::vector<char> buffer(0x200000);
  size_t length = 0;
  // The temporary parser works on the scheme without owning it, so it may go at the end of this
  // statement while scheme lives on.
  ASSERT_EQ(kAlarmOk, XMLAlarmParser(&scheme).SaveToBuffer(buffer.data(), buffer.size(), &length, kAlarmSectionAll));
  const std::string xml(buffer.data(), length);
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Alarm>\n\t<AlarmPeriod schemeID=\"1\" toDomain=\"\">\n"
      "\t\t<Time id=\"0\">\n\t\t\t<BeginTime>00:00:00</BeginTime>\n\t\t\t<EndTime>23:59:59</EndTime>\n"
      "\t\t\t<AlarmGrade>1</AlarmGrade>\n\t\t</Time>\n\t</AlarmPeriod>\n"
      "\t<AlarmEnable schemeID=\"1\" ruleID=\"0\" toDomain=\"\">\n\t\t<Type>\n"
      "\t\t\t<AlarmType type=\"5\" baseType=\"\" />\n\t\t</Type>\n\t\t<Object>\n\t\t\t<Device id=\"dev1\">\n"
      "\t\t\t\t<Input num=\"1\" />\n\t\t\t\t<Channel num=\"1\" />\n\t\t\t</Device>\n\t\t</Object>\n"
      "\t</AlarmEnable>\n</Alarm>\n";
  // Fatal, because comparing what the server received would say nothing if the text were already
  // wrong here.
  ASSERT_EQ(expected, xml);
  VPSDKMessagePtr answer = Subscribe(xml);
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
  // Two lines: the login's empty subscription, then this one at index 1.
  ASSERT_TRUE(WaitJournalCount("SetAlarmEnable", 2));
  EXPECT_EQ(expected, Field("SetAlarmEnable", 1, "xml"));
  EXPECT_EQ(std::to_string(expected.size()), Field("SetAlarmEnable", 1, "size"));
}

// A pushed report and the two notices it must give (459's text: camera id,
// then the two trailing numbers; 480's: device id, channel, numbers).
struct ReportCase {
  // The part of the pushed form that varies; the test puts the alarm id "a" and the status in
  // front of it.
  std::string form;
  std::string report;
  std::string raw;
};

// Pins how a report's alarm type and channel become a camera id. Type 5 on channel 1 gives
// "dev1$1$0$1", type 2 on channel 2 gives the alarm input "dev1$3$0$2", type 1652 on channel 9
// gives alarm input 1, and channel -1 gives the bare device id. The message's two numbers come out
// in reverse order, so "3-7" ends as "7|3". A number that is missing or unreadable is 1 in the
// camera notice and -1 in the raw one: "4-x" gives "1|4" and "-1|4".
TEST_F(ADSClientTest, PushedReportGivesTheCameraNoticeThenTheRawOne) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const std::vector<ReportCase> cases = {
      {"DeviceID=dev1&Channel=1&Type=5", "dev1$1$0$1|1|1|a", "dev1|1|-1|-1"},
      {"DeviceID=dev1&Channel=-1&Type=5", "dev1|1|1|a", "dev1|-1|-1|-1"},
      {"DeviceID=dev1&Channel=2&Type=2", "dev1$3$0$2|1|1|a", "dev1|2|-1|-1"},
      {"DeviceID=dev1&Channel=9&Type=1652", "dev1$3$0$1|1|1|a", "dev1|1|-1|-1"},
      {"DeviceID=dev1&Channel=0&Type=4701", "dev1$8$0$0|1|1|a", "dev1|0|-1|-1"},
      {"DeviceID=dev1&Channel=1&Type=110&Message=3-7", "dev1$3$0$1|7|3|a", "dev1|1|7|3"},
      {"DeviceID=dev1&Channel=1&Type=113&Message=4-x", "dev1$1$0$1|1|4|a", "dev1|1|-1|4"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.form);
    // The count below must see this report's notices alone, so those of the case before are
    // dropped first.
    ClearEvents();
    ASSERT_TRUE(server_->command("push ReportAlarm AlarmID=a&Status=1&" + c.form));
    // Waits for the raw notice because it comes second; once it is recorded, the camera notice has
    // been recorded too.
    auto raw = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_NEW_ADS_REPORT_ALARM; });
    ASSERT_TRUE(raw);
    EXPECT_EQ(c.raw, raw->text);
    // The reports only: a late login notice may come too.
    const std::vector<Event> seen = EventsWhere([](const Event& e) {
      return e.type == VPSDK_CMD_ADS_REPORT_ALARM || e.type == VPSDK_CMD_NEW_ADS_REPORT_ALARM;
    });
    // Fatal, since the lines below index the list.
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(VPSDK_CMD_ADS_REPORT_ALARM, seen[0].type);
    EXPECT_EQ(c.report, seen[0].text);
    EXPECT_NE(0, seen[0].sequence);
  }
}

// What the two notices of a report carried as a patrol report's reader
// sees them: message, alarm id, then the duty block, "|"-joined.
class DutyReader {
 public:
  // The callback handed to the entity, static because it is registered as a plain function with
  // the reader as its user pointer. The body's class decides which text is replaced; a body of
  // another class changes nothing.
  static int32_t On(int32_t, VPSDKCBMessage* body, void* user) {
    auto* self = static_cast<DutyReader*>(user);
    if (auto* a = dynamic_cast<ADSReportAlarmMsg*>(body)) self->Keep(&self->report_, *a);
    if (auto* n = dynamic_cast<NewADSReportAlarmMsg*>(body)) self->Keep(&self->raw_, *n);
    return 0;
  }
  // Returns a copy made under the lock, so the test can compare it while a callback writes the
  // next one.
  std::string report() {
    std::lock_guard<std::mutex> lock(mutex_);
    return report_;
  }
  std::string raw() {
    std::lock_guard<std::mutex> lock(mutex_);
    return raw_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    report_.clear();
    raw_.clear();
  }

 private:
  // One template serves both notice classes, as they share these member names. Texts left empty
  // show as nothing and numbers left unset as 0, so a report with message M, alarm id A and no
  // duty block reads "M|A||0||0|0|0|".
  template <class Body>
  void Keep(std::string* into, const Body& b) {
    std::lock_guard<std::mutex> lock(mutex_);
    *into = std::string(b.m_message) + "|" + b.m_alarmId + "|" + b.m_lineName + "|" + std::to_string(b.m_watchDate) +
            "|" + b.m_watchTurn + "|" + std::to_string(b.m_planBeginTime) + "|" + std::to_string(b.m_turnTime) + "|" +
            std::to_string(b.m_realTurnTime) + "|" + b.m_chargePerson;
  }
  // Guards both texts: the callback fills them while the test's thread polls and clears them.
  std::mutex mutex_;
  std::string report_;
  std::string raw_;
};

// A patrol duty report (type 2702) carries its patrol block, and its message
// and alarm id under keys of its own; another report's block stays empty
// whatever keys it carries.
TEST_F(ADSClientTest, PatrolReportCarriesItsDutyBlockAndItsOwnMessageAndAlarmId) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  DutyReader reader;
  ASSERT_EQ(0, entity_->GetMsgCallbackModule()->AddCallbackInfo(VPSDK_INTERFACE_ALARM, &DutyReader::On, &reader));
  // The key "alarmID" here and "AlarmID" in the forms below differ by case alone, so keys must be
  // compared with their case. The patrol report takes P-17 from the first, the other report takes
  // A from the second.
  const std::string duty =
      "&alarmID=P-17&detailInfo=巡更超时&lineName=东门线&watchDate=20261215&watchTurn=第二班"
      "&planBeginTime=1797292800&turnTime=1800&RealTurnTime=2100&chargePerson=张三";
  struct Case {
    const char* what;
    std::string form;
    std::string expected;
  };
  // The second case shows that there is no falling back: without detailInfo the patrol report's
  // message stays empty, although the form has Message=M. Its P-18 and 60 still arrive, so a
  // missing key empties its own field and no other.
  const Case cases[] = {
      {"patrol", "DeviceID=dev1&Channel=1&Type=2702&Message=M&AlarmID=A" + duty,
       "巡更超时|P-17|东门线|20261215|第二班|1797292800|1800|2100|张三"},
      {"patrol without its message", "DeviceID=dev1&Channel=1&Type=2702&Message=M&AlarmID=A&alarmID=P-18&turnTime=60",
       "|P-18||0||0|60|0|"},
      {"another alarm", "DeviceID=dev1&Channel=1&Type=5&Message=M&AlarmID=A" + duty, "M|A||0||0|0|0|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before the push: the wait below ends as soon as the raw text is not empty, and the
    // text of the case before would end it at once.
    reader.Clear();
    ASSERT_TRUE(server_->command("push ReportAlarm Status=1&" + c.form));
    // The raw notice follows the camera's.
    ASSERT_TRUE(server_->waitFor([&] { return !reader.raw().empty(); }));
    EXPECT_EQ(c.expected, reader.report());
    EXPECT_EQ(c.expected, reader.raw());
  }
  // The entity holds a plain pointer to reader, a local of this test, so the callback has to be
  // taken out before reader is destroyed.
  entity_->GetMsgCallbackModule()->DelCallbackInfo(VPSDK_INTERFACE_ALARM, &DutyReader::On, &reader);
}

TEST_F(ADSClientTest, ReportOfAnUnknownChannelGivesNoNotice) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ClearEvents();
  // Nothing can be waited for when no notice is due, so a second report with a known channel
  // follows on the same connection. Once its notice is there, the first report has been read as
  // well.
  ASSERT_TRUE(server_->command("push ReportAlarm AlarmID=u&DeviceID=dev1&Channel=7&Type=5"));
  ASSERT_TRUE(server_->command("push ReportAlarm AlarmID=k&DeviceID=dev1&Channel=1&Type=5"));
  ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_NEW_ADS_REPORT_ALARM; }));
  EXPECT_EQ(1u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_ADS_REPORT_ALARM; }));
  // A notice's text carries the alarm id after a "|", so a notice made from the first report would
  // be found by "|u".
  EXPECT_EQ(0u, CountEvents([](const Event& e) { return e.text.find("|u") != std::string::npos; }));
}

TEST_F(ADSClientTest, TransferAnswersTheAlarmIdOrTheRefusal) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // Used again for the refusals below, so that the server's status is the one thing that differs
  // from the transfer that succeeds.
  auto transfer = [&] {
    return Ask<ADSTransferAlarmMsg>(VPSDK_CMD_ADS_TRANSFER_ALARM, [](ADSTransferAlarmMsg& b) {
      BoundedCopy(b.m_cameraId, "dev1$1$0$2");
      BoundedCopy(b.m_transferUserName, "bob");
      BoundedCopy(b.m_alarmId, "A1");
      b.m_dstId = 9;
      b.m_alarmType = 5;
    });
  };
  VPSDKMessagePtr sent = transfer();
  ASSERT_TRUE(sent);
  EXPECT_EQ(0, sent->GetInnerMsg()->m_retVal);
  EXPECT_EQ("A000001", std::string(sent->Body<ADSTransferAlarmMsg>()->m_replyText));
  // Device and channel are taken out of the camera id "dev1$1$0$2". The device name was not given
  // in the request; it comes from the device tree.
  EXPECT_EQ("dev1", Field("cuTransferAlarm", 0, "DeviceID"));
  EXPECT_EQ("2", Field("cuTransferAlarm", 0, "Channel"));
  EXPECT_EQ("Camera dev1", Field("cuTransferAlarm", 0, "DeviceName"));
  // Pairs of the status the server refuses with and the answer the caller must get. The status is
  // translated and not passed on: 436 becomes 1004729, and 500 becomes 72.
  const std::vector<std::pair<int32_t, int32_t>> refusals = {{436, 1004729}, {421, 1004728}, {428, 1004730}, {500, 72}};
  for (const auto& [status, answer] : refusals) {
    SCOPED_TRACE(status);
    // The refusal carries the reply document, as the server sends it.
    ASSERT_TRUE(server_->command("refuse cuTransferAlarm " + std::to_string(status) + " AlarmID="));
    VPSDKMessagePtr refused = transfer();
    ASSERT_TRUE(refused);
    EXPECT_EQ(answer, refused->GetInnerMsg()->m_retVal);
  }
}

// The alarm's data and picture go as the bytes the caller's buffers hold:
// a stated length past them (or below 0) never reads beyond the buffer.
TEST_F(ADSClientTest, TransferCarriesOnlyTheBytesTheCallerHolds) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  VPSDKMessagePtr sent = Ask<ADSTransferAlarmMsg>(VPSDK_CMD_ADS_TRANSFER_ALARM, [](ADSTransferAlarmMsg& b) {
    BoundedCopy(b.m_cameraId, "dev1$1$0$2");
    BoundedCopy(b.m_alarmId, "A1");
    b.m_alarmData.Assign("abc", 3);
    // Claims 1,048,576 bytes while the buffer holds three. The length sent must follow the buffer.
    b.m_alarmDataLength = 1 << 20;
    b.m_picData.Assign("xy", 2);
    // A negative length counts as 0, so no picture is sent although two bytes are held.
    b.m_picDataLength = -5;
  });
  ASSERT_TRUE(sent);
  EXPECT_EQ(0, sent->GetInnerMsg()->m_retVal);
  EXPECT_EQ("4", Field("cuTransferAlarm", 0, "count")) << "the Base64 text of the three bytes held";
  EXPECT_EQ("0", Field("cuTransferAlarm", 0, "picDataLen"));
}

TEST_F(ADSClientTest, TransferWithPairBreakingTextIsRefusedUnsent) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // Each text holds a character with a meaning of its own in the form: "&" starts another pair,
  // "=" ends a key, and CR LF breaks the line.
  for (const char* text : {"a&b", "k=v", "line\r\nbreak"}) {
    SCOPED_TRACE(text);
    VPSDKMessagePtr refused = Ask<ADSTransferAlarmMsg>(VPSDK_CMD_ADS_TRANSFER_ALARM, [text](ADSTransferAlarmMsg& b) {
      BoundedCopy(b.m_cameraId, "dev1$1$0$1");
      BoundedCopy(b.m_message, text);
    });
    ASSERT_TRUE(refused);
    EXPECT_EQ(ADSClientSession::kTransferNotBuilt, refused->GetInnerMsg()->m_retVal);
  }
  // The answer alone would not show that the request stayed here; the journal does.
  EXPECT_TRUE(server_->linesOf("cuTransferAlarm").empty());
}

// A transfer pushed by the server is told to the application as a notice: its value is the alarm
// type and its text the device id, the user and the alarm id.
TEST_F(ADSClientTest, PushedTransferBecomesANotice) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ASSERT_TRUE(server_->command("push cuTransferAlarm srcId=3&username=bob&dstId=7&handle=1&AlarmID=T9&DeviceID=dev1"
                               "&Channel=1&Type=110&Message=5-6&count=0&picDataLen=0"));
  auto notice = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_ADS_TRANSFER_ALARM; });
  ASSERT_TRUE(notice);
  EXPECT_EQ(110, notice->value);
  EXPECT_EQ("dev1|bob|T9", notice->text);
}

TEST_F(ADSClientTest, HandledAlarmNoticeIsReadAsGbk) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // The attributes have distinct values, so that two fields swapped on the way to the notice would
  // show in the text compared below.
  const std::string deal =
      "<DealMessage alarmId=\"A7\" dealWith=\"2\" confTime=\"1700000000\" alarmType=\"110\" "
      "dealMess=\"done\" user=\"\u5f20\u4e09\" memo=\"m\" user2=\"u2\" memo2=\"m2\" dealMess2=\"d2\" "
      "dealSubMess=\"s\" dealSubMess2=\"s2\" />";
  // Another code and a document that does not parse give nothing; the good
  // one after them shows they have been read.
  ASSERT_TRUE(server_->command("push cuFunMessage code=528&msg1=" + deal));
  ASSERT_TRUE(server_->command("push cuFunMessage code=529&msg1=<DealMessage alarmId="));
  ASSERT_TRUE(server_->command("push cuFunMessage code=529&msg1=" + deal));
  auto notice = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_CONFIRM_ALARM; });
  ASSERT_TRUE(notice);
  EXPECT_EQ(VPSDK_MSG_NOTIFY, notice->kind);
  // The value joins two attributes, confTime times ten plus dealWith: 1700000000 and 2 give
  // 17000000002. That no longer fits 32 bits, hence the 64-bit literal.
  EXPECT_EQ(17000000002LL, notice->value);
  // The user's name arrives in GBK.
  EXPECT_EQ("A7|110|done|\xd5\xc5\xc8\xfd|m|u2|m2|d2|s|s2", notice->text);
  // Three messages were pushed and one notice is due: code 528 and the cut-off document gave none.
  EXPECT_EQ(1u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_CONFIRM_ALARM; }));
  // The module takes the push without sending a message of that name back.
  EXPECT_TRUE(server_->linesOf("cuFunMessage").empty());
}

// Sends each kind of request once and compares the form the server journalled with what the body
// held, including fields the caller does not set, such as State 2, clientID 7 and the client
// alarm's status 1.
TEST_F(ADSClientTest, AlarmRequestsCarryTheirFields) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  struct Case {
    std::string name;
    std::function<VPSDKMessagePtr()> send;
    std::string operation;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  const std::vector<Case> cases = {
      {"scheme invalidation", [&] {
         return Ask<NotifySchemeInvalidateMsg>(VPSDK_CMD_NOTIFY_SCHEME_INVALIDATE, [](auto& b) {
           // Larger than 4,294,967,295, so the test fails if the id passes through 32 bits
           // anywhere on its way.
           b.m_schemeId = 5000000000LL;
           b.m_notifyType = 7;
         });
       },
       "NotifyAlarmSchemeChange", {{"SchemeID", "5000000000"}, {"NotifyType", "7"}, {"State", "2"}}},
      {"request alarm", [&] {
         return Ask<RequestAlarmMsg>(VPSDK_CMD_REQUEST_ALARM, [](auto& b) {
           BoundedCopy(b.m_deviceId, "dev9");
           b.m_channelNo = 3;
           b.m_alarmType = 110;
           b.m_alarmStatus = 1;
           b.m_alarmTime = 1700000000;
           BoundedCopy(b.m_message, "DEV_IPTALK");
         });
       },
       "CU_ClientAlarm",
       {{"deviceId", "dev9"}, {"channel", "3"}, {"type", "110"}, {"status", "1"}, {"alarmTime", "1700000000"},
        {"messageData", "DEV_IPTALK"}, {"clientID", "7"}}},
      // The channel id is resolved through the tree's encoder channels.
      {"client alarm", [&] {
         return Ask<ClientAlarmToServerMsg>(VPSDK_CMD_CLIENT_ALARM_TO_SERVER, [](auto& b) {
           // The form has no camera id: "dev1$1$0$2" has to arrive as deviceId dev1 and channel 2.
           BoundedCopy(b.m_channelId, "dev1$1$0$2");
           b.m_alarmType = 5;
           BoundedCopy(b.m_message, "smoke");
         });
       },
       "CU_ClientAlarm", {{"deviceId", "dev1"}, {"channel", "2"}, {"status", "1"}, {"messageData", "smoke"}}},
      {"door counts", [&] {
         return Ask<QueryDoorInAndOutMsg>(VPSDK_CMD_QUERY_DOOR_IN_AND_OUT, [](auto& b) {
           b.m_timeBegin = 1700000000;
           b.m_timeEnd = 1700000719;
         });
       },
       "QueryDoorInAndOut", {{"timeBegin", "1700000000"}, {"timeEnd", "1700000719"}}},
      {"user information", [&] {
         return Ask<QueryAllUserExtInfoMsg>(VPSDK_CMD_QUERY_ALL_USER_EXT_INFO, [](auto&) {});
       },
       "allUserExtInfo", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VPSDKMessagePtr answer;
    // ExpectSentOnce runs the sender itself, so the lambda also stores the answer for the checks
    // that follow.
    ExpectSentOnce(c.operation, [&] { return answer = c.send(); }, c.fields);
    ASSERT_TRUE(answer);
    // Body gives null when the message holds another class, so this block and the next apply to
    // their own case and are skipped for the rest.
    if (auto* door = answer->Body<QueryDoorInAndOutMsg>()) {
      EXPECT_EQ(12, door->m_inDoorCount);
      EXPECT_EQ(5, door->m_outDoorCount);
    }
    if (auto* users = answer->Body<QueryAllUserExtInfoMsg>()) {
      // Built from the stated length, so a wrong length shows as a text that is too short or too
      // long.
      EXPECT_EQ("<Users><User id=\"7\" phone=\"100\" /></Users>",
                std::string(users->m_resultText.data.get(), static_cast<size_t>(users->m_resultTextLength)));
    }
  }
}

TEST_F(ADSClientTest, AlarmRequestsThatCannotGoAreAnsweredAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // Device dev7 is not in the tree, so the channel cannot be turned into a device and number, and
  // the request ends before it is sent.
  VPSDKMessagePtr unknown = Ask<ClientAlarmToServerMsg>(VPSDK_CMD_CLIENT_ALARM_TO_SERVER, [](auto& b) {
    BoundedCopy(b.m_channelId, "dev7$1$0$1");
  });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(VPSDK_RET_NOT_IN_TREE, unknown->GetInnerMsg()->m_retVal);
  // Posted with the alarm text left as the new message has it; with no text there is no body to
  // send.
  VPSDKMessagePtr empty = Ask<SendAppAlarmMsg>(VPSDK_CMD_SEND_APP_ALARM, [](auto&) {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(ADSClientSession::kNoBody, empty->GetInnerMsg()->m_retVal);
  EXPECT_TRUE(server_->linesOf("CU_ClientAlarm").empty());
  EXPECT_TRUE(server_->linesOf("AppAlarm").empty());
  // A refused door count is not a count of zero.
  ASSERT_TRUE(server_->command("refuse QueryDoorInAndOut 500 inDoorCount=0&outDoorCount=0"));
  VPSDKMessagePtr refused = Ask<QueryDoorInAndOutMsg>(VPSDK_CMD_QUERY_DOOR_IN_AND_OUT, [](auto&) {});
  ASSERT_TRUE(refused);
  // The server's status is added to a base, so the caller can still tell which status it was.
  EXPECT_EQ(ADSClientMdl::kRefusedBase + 500, refused->GetInnerMsg()->m_retVal);
}

// Pins how a confirmation names its alarm. A given device id goes out as it is with the channel
// number; otherwise the camera id is taken apart. Type 4702 ignores the device id and sends the
// whole camera id as devid with channel 0. With confirmFlag 1 another operation is used, with the
// keys deviceId and channel, no username, and alarmNewLevel 0 although the record says 6.
TEST_F(ADSClientTest, ConfirmationNamesTheAlarmsChannel) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // Longer than the form lets through: of the 2,000 characters the first 1,023 are expected at the
  // server.
  const std::string longText(2000, 'm');
  struct Case {
    std::string name;
    std::function<void(AlarmConfirmRecord&)> fill;
    std::string operation;
    std::vector<std::pair<std::string, std::string>> fields;
  };
  const std::vector<Case> cases = {
      {"device given", [&](AlarmConfirmRecord& r) {
         BoundedCopy(r.deviceId, "dev9");
         r.channelNo = 4;
         r.alarmType = 5;
         r.status = 1;
         r.alarmLevel = 3;
         BoundedCopy(r.alarmId, "A1");
         // Must not reach the server: the form is expected to carry alice, the name the client
         // logged in with, whatever the record says.
         BoundedCopy(r.userName, "caller");
         // Copies the terminating zero too, 2,001 bytes in all, so the record's message field must
         // be at least that large.
         std::memcpy(r.message, longText.c_str(), longText.size() + 1);
       },
       "cuAlarmUpdate",
       {{"devid", "dev9"}, {"channelno", "4"}, {"type", "5"}, {"status", "1"}, {"alarmLevel", "3"},
        {"username", "alice"}, {"alarmId", "A1"}, {"message", longText.substr(0, 1023)}}},
      {"alarm input by type", [](AlarmConfirmRecord& r) {
         BoundedCopy(r.cameraId, "dev1$3$0$2");
         r.alarmType = 2;
         r.alarmNewLevel = 6;
       },
       "cuAlarmUpdate", {{"devid", "dev1"}, {"channelno", "2"}, {"alarmNewLevel", "6"}}},
      {"device alarm", [](AlarmConfirmRecord& r) {
         BoundedCopy(r.deviceId, "ignored");
         BoundedCopy(r.cameraId, "dev1$8$0$1");
         r.alarmType = 4702;
       },
       "cuAlarmUpdate", {{"devid", "dev1$8$0$1"}, {"channelno", "0"}}},
      {"confirmed", [](AlarmConfirmRecord& r) {
         BoundedCopy(r.cameraId, "dev1$1$0$1");
         r.alarmType = 5;
         r.confirmFlag = 1;
         r.alarmNewLevel = 6;
         BoundedCopy(r.message, "seen");
       },
       "CU_AlarmUpdateConfirm",
       {{"deviceId", "dev1"}, {"channel", "1"}, {"alarmNewLevel", "0"}, {"message", "seen"}, {"username", "<absent>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSentOnce(c.operation, [&] {
      return Ask<ConfirmAlarmMsg>(VPSDK_CMD_CONFIRM_ALARM, [&](auto& b) { c.fill(*b.m_confirmData); });
    }, c.fields);
  }
  // An unknown channel is answered at once; a refusal with 69.
  VPSDKMessagePtr unknown = Ask<ConfirmAlarmMsg>(VPSDK_CMD_CONFIRM_ALARM, [](auto& b) {
    BoundedCopy(b.m_confirmData->cameraId, "dev7$1$0$1");
  });
  ASSERT_TRUE(unknown);
  EXPECT_EQ(VPSDK_RET_NOT_IN_TREE, unknown->GetInnerMsg()->m_retVal);
  ASSERT_TRUE(server_->command("refuse cuAlarmUpdate 500 useless="));
  VPSDKMessagePtr refused = Ask<ConfirmAlarmMsg>(VPSDK_CMD_CONFIRM_ALARM, [](auto& b) {
    // A device id needs no look-up in the tree, so this request does reach the server and can be
    // refused there.
    BoundedCopy(b.m_confirmData->deviceId, "dev1");
  });
  ASSERT_TRUE(refused);
  EXPECT_EQ(ADSClientMdl::kUpdateRefused, refused->GetInnerMsg()->m_retVal);
}

TEST_F(ADSClientTest, ApplicationAlarmTextIsTheBody) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  const std::string text = R"({"alarm": "door", "level": 2})";
  VPSDKMessagePtr answer = Ask<SendAppAlarmMsg>(VPSDK_CMD_SEND_APP_ALARM, [&](auto& b) {
    // Writes into the buffer the message already owns, with the terminating zero. The text must
    // fit that buffer.
    std::memcpy(b.m_appAlarmText.get(), text.c_str(), text.size() + 1);
  });
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
  ASSERT_EQ(1u, server_->linesOf("AppAlarm").size());
  // The server could journal this field only by reading the body as JSON, which shows that the
  // text was not wrapped in a form.
  EXPECT_EQ("door", Field("AppAlarm", 0, "alarm"));
}

TEST_F(ADSClientTest, PushedTrafficViolationBecomesANotice) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ASSERT_TRUE(server_->command("push peccancyAlarm type=3&alarmTime=1700000000&id=V1&driverId=D9&currentSpeed=92"
                               "&limitSpeed=60&latidude=31.2&AlarmID=P7"));
  auto notice = WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_ADS_PECCANCY_ALARM; });
  ASSERT_TRUE(notice);
  EXPECT_EQ(VPSDK_MSG_NOTIFY, notice->kind);
  EXPECT_EQ(1700000000, notice->value);
  // The two speeds are joined as current over limit, 92/60. The id comes first, then the type and
  // the driver.
  EXPECT_EQ("V1|3|D9|92/60|31.2|P7", notice->text);
  EXPECT_TRUE(server_->linesOf("peccancyAlarm").empty());
}

// With two servers logged in, the one with the smaller id serves, and a request goes to that one
// alone. When it goes away the other serves, without a new login of its own.
TEST_F(ADSClientTest, SmallestLoggedInServerServesAndTheOtherTakesOver) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ::cms_test::CmsStandIn second({"--users", std::to_string(kClientId)}, kAdsScript);
  ASSERT_TRUE(second.started());
  TellServer(ads_, 1, "ads2", {{"127.0.0.1", second.port()}});
  ASSERT_TRUE(server_->waitFor([&] { return ads_->IsLoggedIn("ads2"); }));
  EXPECT_EQ("ads1", ads_->ServingServer());
  ASSERT_TRUE(Subscribe(EmptySchemeXml()));
  // The login's subscription and the one just made, both on ads1: logging in the second server did
  // not move the requests to it.
  EXPECT_EQ(2u, server_->linesOf("SetAlarmEnable").size());
  ASSERT_TRUE(server_->command("down"));
  // The loss has to be noticed first; until then ads1 may still count as the serving server.
  ASSERT_TRUE(WaitEvent([](const Event& e) { return e.type == VPSDK_CMD_ADS_COMM_STATUS && e.value == 2; }));
  ASSERT_TRUE(server_->waitFor([&] { return ads_->ServingServer() == "ads2"; }));
  VPSDKMessagePtr answer = Subscribe(EmptySchemeXml());
  ASSERT_TRUE(answer);
  EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
  // One from its own login and one from the request after the change.
  EXPECT_EQ(2u, second.linesOf("SetAlarmEnable").size());
}

TEST_F(ADSClientTest, RefusedLoginIsRetriedOnTheReconnectTick) {
  // The fault names the first login alone, so the second attempt, made by the reconnect tick,
  // succeeds.
  ASSERT_NO_FATAL_FAILURE(StartRefused({"--fault", "Login#1:status=500"}));
  EXPECT_TRUE(ads_->IsWaiting("ads1"));
  clock_.advance(ADSClientMdl::kReconnectPeriodMs);
  ASSERT_TRUE(server_->waitFor([&] { return ads_->IsLoggedIn("ads1"); }));
  EXPECT_EQ(2u, server_->linesOf("Login").size());
  // The next tick finds nothing waiting and ends the reconnect timer.
  clock_.advance(ADSClientMdl::kReconnectPeriodMs);
  // Polled, because the tick that ends the timer may still be at work when the clock call returns.
  EXPECT_TRUE(server_->waitFor([&] { return !ads_->ReconnectTimerRunning(); }));
}

// The platform knows the client by the user id of its requests' header: a
// server whose users it is not among refuses the login, and the module
// keeps the session waiting and answers no request through it.
TEST_F(ADSClientTest, ALoginInTheNameOfAUserTheServerDoesNotKnowIsRefused) {
  // The server knows one user, whose id is one above the client's own, so the login must fail by
  // its id and not by an injected fault.
  ASSERT_NO_FATAL_FAILURE(StartRefused({"--users", std::to_string(kClientId + 1)}));
  EXPECT_TRUE(ads_->IsWaiting("ads1"));
  EXPECT_FALSE(ads_->IsLoggedIn("ads1"));
  VPSDKMessagePtr answer = Subscribe(EmptySchemeXml());
  ASSERT_TRUE(answer);
  // The caller is told at once instead of having the request kept until a later login.
  EXPECT_EQ(ADSClientMdl::kNotLoggedIn, answer->GetInnerMsg()->m_retVal);
  EXPECT_TRUE(server_->linesOf("SetAlarmEnable").empty()) << "nothing reached the server";
}

TEST_F(ADSClientTest, RequestsWithoutALoggedInServerAnswer20) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  TellServer(ads_, 2, "ads1", {});
  // Taking the server away finishes after TellServer has returned, so the request waits until no
  // server is left to serve it.
  ASSERT_TRUE(server_->waitFor([&] { return ads_->ServingServer().empty(); }));
  VPSDKMessagePtr answer = Subscribe(EmptySchemeXml());
  ASSERT_TRUE(answer);
  EXPECT_EQ(ADSClientMdl::kNotLoggedIn, answer->GetInnerMsg()->m_retVal);
}

TEST_F(ADSClientTest, HeartbeatEveryPeriodWhileLoggedIn) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  clock_.advance(ADSClientMdl::kHeartbeatPeriodMs);
  // The first heartbeat must be seen before the clock moves again, so each period is shown to give
  // its own instead of two periods being seen as one.
  ASSERT_TRUE(WaitJournalCount("cuHeartbeat", 1));
  clock_.advance(ADSClientMdl::kHeartbeatPeriodMs);
  ASSERT_TRUE(WaitJournalCount("cuHeartbeat", 2));
}

// Telling the module of an id it already has must replace the session: a second login, one
// connection left at the server, and no notice of loss for the one that was closed.
TEST_F(ADSClientTest, ServerAddedAgainStopsTheSessionItReplaces) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  TellServer(ads_, 1, "ads1", {{"127.0.0.1", server_->port()}});
  ASSERT_TRUE(WaitJournalCount("Login", 2));
  ASSERT_TRUE(server_->waitFor([&] { return ads_->IsLoggedIn("ads1"); }));
  // Asks the server for its number of connections again and again, reading the answer from the
  // newest journal line, because the old connection may close a little after the new login.
  EXPECT_TRUE(server_->waitFor([&] {
    return server_->command("clients") && JournalField(server_->linesOf("").back(), "clients") == "1";
  }));
  // The replaced session's close reports nothing under the id.
  EXPECT_EQ(0u, CountEvents([](const Event& e) { return e.type == VPSDK_CMD_ADS_COMM_STATUS && e.value == 2; }));
}

// ---- Alarm queries -------------------------------------------------------------------------


void FillCondition(AlarmQueryCondition& c, const char* channelId, int32_t type, int32_t level) {
  // Sets the three fields that most query tests vary and leaves the rest of the condition as it
  // is, so a caller may set more fields before or after.
  BoundedCopy(c.cameraId, channelId);
  c.alarmType = type;
  c.alarmLevel = level;
}

TEST_F(ADSClientTest, AlarmQueriesCarryTheirFields) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  auto page = [&](const char* channelId, int32_t type, int32_t level, int32_t extended = 0) {
    // Captured by value: the sender runs after page() has returned, when its parameters are gone.
    // The channel id is a pointer, so it has to point at a literal.
    return [=, this] {
      return Ask<QueryAlarmMsg>(VPSDK_CMD_QUERY_ALARM, [=](QueryAlarmMsg& b) {
        FillCondition(b.m_condition, channelId, type, level);
        b.m_condition.extended = extended;
        b.m_condition.startTime = 5;
        b.m_condition.endTime = 900;
        b.m_condition.source = 2;
        b.m_condition.deviceType = 4;
        b.m_firstNo = 3;
        b.m_count = 10;
        BoundedCopy(b.m_planName, "night");
      });
    };
  };
  // allChannels goes into countByLevel. When it is 1, the channel and the alarm type given here
  // must not limit the query: an empty devid, channel 0 and alarm type -1 go out instead, the last
  // printed as 4294967295.
  auto count = [&](const char* channelId, int32_t type, uint8_t allChannels) {
    return [=, this] {
      return Ask<QueryAlarmCountMsg>(VPSDK_CMD_QUERY_ALARM_COUNT, [=](QueryAlarmCountMsg& b) {
        FillCondition(b.m_condition, channelId, type, 6);
        b.m_condition.countByLevel = allChannels;
        b.m_condition.startTime = 100;
        b.m_condition.endTime = 200;
        b.m_countAlarmType = 3;
      });
    };
  };
  auto today = [&](int32_t type, int32_t structure) {
    return [=, this] {
      VPSDKMessagePtr answer = Ask<TodayVideoAlarmMsg>(type, [=](TodayVideoAlarmMsg& b) {
        b.m_record.beginTime = 7;
        b.m_record.endTime = 99;
        b.m_record.dealStateMask = 5;
        // Bits 0 and 2 are set, and dealState 3 is expected: the position of the highest bit,
        // counted from one.
        b.m_record.type = 1800;
        b.m_record.firstIndex = 20;
        b.m_record.count = 40;
        b.m_alarmLevel = 3;
        b.m_deviceIds = "dev1,dev2";
        b.m_levels = "1,2";
        b.m_orderType = 1;
        // Ask names the base class, but the command decides which class the message is made with.
        // The cast succeeds for the structured command alone, which is why the plain one sends
        // structType 0 although 2 is passed in.
        if (auto* structured = dynamic_cast<TodayVideoAlarmMsgNew*>(&b)) structured->m_structureType = structure;
      });
      // The deal-state mask is spent by the query.
      if (answer) EXPECT_EQ(0, answer->Body<TodayVideoAlarmMsg>()->m_record.dealStateMask);
      return answer;
    };
  };
  // In the queries that name a channel or device, handle follows from the level as the position of
  // its highest bit: 1 gives 1, 2 and 3 give 2, 8 gives 4. Level -1 goes out as alarmLevel 0 with
  // handle -1. The extended query without a channel has its own fixed values: handle 5, user 0,
  // count 0 and channel -1, which unsigned 32-bit printing turns into 4294967295.
  ExpectEachSentOnce({
      {"encoder channel, level 8", page("dev1$1$0$2", 5, 8), "cuQueryAlarm",
       {{"userId", "7"}, {"devid", "dev1"}, {"channelno", "2"}, {"startTime", "5"}, {"endtime", "900"},
        {"alarmLevel", "8"}, {"source", "2"}, {"devtype", "4"}, {"type", "5"}, {"channelAlarmType", "0"},
        {"planname", "night"}, {"firstNo", "3"}, {"count", "10"}, {"handle", "4"}}},
      {"alarm input, level 1", page("dev1$3$0$1", 2, 1), "cuQueryAlarm",
       {{"devid", "dev1"}, {"channelno", "1"}, {"alarmLevel", "1"}, {"handle", "1"}}},
      {"any level", page("dev1$1$0$1", 5, -1), "cuQueryAlarm", {{"alarmLevel", "0"}, {"handle", "-1"}}},
      {"device alarm", page("devX$8$0$1", 4702, 2), "cuQueryAlarm",
       {{"devid", "devX$8$0$1"}, {"channelno", "0"}, {"handle", "2"}}},
      {"unit-8 alarm of a device", page("dev1", 4701, 3), "cuQueryAlarm",
       {{"devid", "dev1"}, {"channelno", "0"}, {"handle", "2"}}},
      {"extended", page("dev1$1$0$1", 5, 2, 1), "cuQueryAlarmEx",
       {{"userId", "7"}, {"devid", "dev1"}, {"channelno", "1"}, {"handle", "2"}, {"handle_user", ""},
        {"handle_date", "0"}, {"planname", "night"}}},
      {"extended without channel", page("", 5, 2, 1), "cuQueryAlarmEx",
       {{"handle", "5"}, {"userId", "0"}, {"devid", ""}, {"channelno", "4294967295"}, {"count", "0"}}},
      {"count of a channel", count("dev1$1$0$1", 5, 0), "cuQueryAlarmCount",
       {{"userId", "7"}, {"devid", "dev1"}, {"channelno", "1"}, {"startTime", "100"}, {"endtime", "200"},
        {"alarmLevel", "6"}, {"alarmtype", "5"}, {"type", "3"}}},
      {"count of every channel", count("dev1$1$0$1", 2, 1), "cuQueryAlarmCount",
       {{"devid", ""}, {"channelno", "0"}, {"alarmtype", "4294967295"}, {"type", "3"}}},
      {"today's alarms", today(VPSDK_CMD_TODAY_VIDEO_ALARM, 2), "CU_QueryAllAlarm",
       {{"userId", "7"}, {"devid", ""}, {"channelno", "4294967295"}, {"startTime", "7"}, {"endtime", "99"},
        {"alarmLevel", "3"}, {"type", "1800"}, {"firstNo", "20"}, {"count", "40"}, {"dealState", "3"},
        {"devId_n", "dev1,dev2"}, {"level_n", "1,2"}, {"orderType", "1"}, {"structType", "0"}}},
      {"today's alarms, structured", today(VPSDK_CMD_TODAY_VIDEO_ALARM_MSG_NEW, 2), "CU_QueryAllAlarm",
       {{"dealState", "3"}, {"structType", "2"}}},
      {"today's count", today(VPSDK_CMD_VIDEO_ALARM_COUNT, 2), "CU_QueryAllAlarmCount",
       {{"userId", "7"}, {"channelno", "4294967295"}, {"startTime", "7"}, {"dealState", "3"},
        {"devId_n", "dev1,dev2"}, {"orderType", "1"}, {"structType", "<absent>"}}},
  });
}

TEST_F(ADSClientTest, AlarmQueriesOfChannelsTheyDoNotServeAreAnsweredAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  struct Case {
    const char* channelId;
    int32_t type;
    int32_t extended;
    int32_t command;
    int32_t answer;
  };
  // Two kinds of refusal: a channel the tree does not have, and a known channel asked for a type
  // that does not belong to it, such as type 2 on an encoder channel or type 5 on an alarm input.
  // The device alarm "devX$8$0$1" is served by the page query in AlarmQueriesCarryTheirFields, but
  // here by neither the extended query nor the count.
  const Case cases[] = {
      {"dev1$1$0$1", 2, 0, VPSDK_CMD_QUERY_ALARM, ADSClientSession::kWrongAlarmType},
      {"dev7$1$0$1", 5, 0, VPSDK_CMD_QUERY_ALARM, VPSDK_RET_NOT_IN_TREE},
      {"dev1$5$0$1", 5, 0, VPSDK_CMD_QUERY_ALARM, VPSDK_RET_NOT_IN_TREE},
      {"dev1$3$0$1", 5, 0, VPSDK_CMD_QUERY_ALARM, ADSClientSession::kWrongAlarmType},
      // The page query takes alarm-input type 85, the extended one does not.
      {"dev1$3$0$1", 85, 1, VPSDK_CMD_QUERY_ALARM, ADSClientSession::kWrongAlarmType},
      {"", 5, 0, VPSDK_CMD_QUERY_ALARM, VPSDK_RET_NOT_IN_TREE},
      {"devX$8$0$1", 4702, 1, VPSDK_CMD_QUERY_ALARM, VPSDK_RET_NOT_IN_TREE},
      {"devX$8$0$1", 4702, 0, VPSDK_CMD_QUERY_ALARM_COUNT, VPSDK_RET_NOT_IN_TREE},
      {"dev1$3$0$1", 109, 0, VPSDK_CMD_QUERY_ALARM_COUNT, ADSClientSession::kWrongAlarmType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.channelId) + " type " + std::to_string(c.type));
    // The body class has to match the command, so the command picks which of the two Ask calls is
    // made.
    VPSDKMessagePtr answer =
        c.command == VPSDK_CMD_QUERY_ALARM
            ? Ask<QueryAlarmMsg>(c.command, [&](QueryAlarmMsg& b) {
                FillCondition(b.m_condition, c.channelId, c.type, 1);
                b.m_condition.extended = c.extended;
              })
            : Ask<QueryAlarmCountMsg>(c.command, [&](QueryAlarmCountMsg& b) {
                FillCondition(b.m_condition, c.channelId, c.type, 1);
              });
    ASSERT_TRUE(answer);
    EXPECT_EQ(c.answer, answer->GetInnerMsg()->m_retVal);
  }
  // Checked once after the loop: none of the cases may have reached the server under any of the
  // three operations.
  for (const char* operation : {"cuQueryAlarm", "cuQueryAlarmEx", "cuQueryAlarmCount"}) {
    EXPECT_TRUE(server_->linesOf(operation).empty()) << operation;
  }
}

// A text holding "&", "=", CR or LF would add or break the form's pairs: the
// query is not sent, and the caller hears that it could not be encoded.
TEST_F(ADSClientTest, AlarmQueryTextsThatWouldBreakTheFormAreNotSent) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  for (const char* text : {"a&b", "k=v", "line\r\nbreak"}) {
    SCOPED_TRACE(text);
    // Two queries with a caller's text in different fields, the plan's name here and the handling
    // users below, so both ways of building a form are covered.
    VPSDKMessagePtr page = Ask<QueryAlarmMsg>(VPSDK_CMD_QUERY_ALARM, [=](QueryAlarmMsg& b) {
      FillCondition(b.m_condition, "dev1$1$0$1", 5, 1);
      BoundedCopy(b.m_planName, text);
    });
    VPSDKMessagePtr today = Ask<TodayVideoAlarmMsg>(VPSDK_CMD_TODAY_VIDEO_ALARM, [=](TodayVideoAlarmMsg& b) {
      b.m_handlingUsers = text;
    });
    for (const VPSDKMessagePtr& answer : {page, today}) {
      ASSERT_TRUE(answer);
      EXPECT_EQ(VPSDK_RET_ENCODE_FAILED, answer->GetInnerMsg()->m_retVal);
    }
  }
  EXPECT_TRUE(server_->linesOf("cuQueryAlarm").empty());
  EXPECT_TRUE(server_->linesOf("CU_QueryAllAlarm").empty());
}

// The records a reply holds, whatever its length: whole records only, each
// as it arrived (the stand-in fills record n with the byte n).
TEST_F(ADSClientTest, AlarmPagesHoldTheWholeRecordsTheReplyCarries) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  auto page = [&](int32_t type, int32_t extended) {
    return Ask<QueryAlarmMsg>(VPSDK_CMD_QUERY_ALARM, [=](QueryAlarmMsg& b) {
      FillCondition(b.m_condition, "dev1$1$0$1", type, 1);
      b.m_condition.extended = extended;
    });
  };
  auto today = [&](int32_t command) { return Ask<TodayVideoAlarmMsg>(command, [](auto&) {}); };
  // First bytes of the records held.
  auto firsts = [](const auto& records) {
    std::vector<int> out;
    for (const auto& r : records) out.push_back(r.bytes[0]);
    return out;
  };
  struct Case {
    std::string tell;
    std::function<VPSDKMessagePtr()> send;
    std::function<std::vector<int>(VPSDKMessage*)> held;
  };
  auto alarms = [&](VPSDKMessage* m) { return firsts(m->Body<QueryAlarmMsg>()->m_records); };
  // The command gives the record sizes and, after a space, the length of a tail. Both 10,000-byte
  // replies answer the same operation, but type 5 is read in records of 4,776 bytes and type 250
  // in records of 4,544.
  const std::vector<Case> cases = {
      // 10,000 bytes: two records and a tail.
      {"records cuQueryAlarm 4776,4776 448", [&] { return page(5, 0); }, alarms},
      {"records cuQueryAlarm 4544,4544 912", [&] { return page(250, 0); },
       [&](VPSDKMessage* m) { return firsts(m->Body<QueryAlarmMsg>()->m_shortRecords); }},
      {"records cuQueryAlarm 4775", [&] { return page(5, 0); }, alarms},
      {"records cuQueryAlarmEx 100,6000", [&] { return page(5, 1); },
       [&](VPSDKMessage* m) { return firsts(m->Body<QueryAlarmMsg>()->m_partRecords); }},
      {"records CU_QueryAllAlarm 4784,4784,4784 10", [&] { return today(VPSDK_CMD_TODAY_VIDEO_ALARM); },
       [&](VPSDKMessage* m) { return firsts(m->Body<TodayVideoAlarmMsg>()->m_records); }},
      {"records CU_QueryAllAlarm 4912 4911", [&] { return today(VPSDK_CMD_TODAY_VIDEO_ALARM_MSG_NEW); },
       [&](VPSDKMessage* m) { return firsts(m->Body<TodayVideoAlarmMsg>()->m_structRecords); }},
  };
  // In the order of the cases above. The third is empty because 4,775 bytes are one short of a
  // record, and the last holds one record because its tail of 4,911 is one short of 4,912.
  const std::vector<std::vector<int>> expected = {{1, 2}, {1, 2}, {}, {1, 2}, {1, 2, 3}, {1}};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].tell);
    ASSERT_TRUE(server_->command(cases[i].tell));
    VPSDKMessagePtr answer = cases[i].send();
    ASSERT_TRUE(answer);
    EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
    EXPECT_EQ(expected[i], cases[i].held(answer.get()));
  }
}

TEST_F(ADSClientTest, ExtendedRecordsAreCutOrPaddedToTheirSlot) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // One record shorter than its slot and one longer: here the lengths travel with the records,
  // unlike the fixed sizes of the other queries.
  ASSERT_TRUE(server_->command("records cuQueryAlarmEx 100,6000"));
  VPSDKMessagePtr answer = Ask<QueryAlarmMsg>(VPSDK_CMD_QUERY_ALARM, [](QueryAlarmMsg& b) {
    FillCondition(b.m_condition, "dev1$1$0$1", 5, 1);
    b.m_condition.extended = 1;
  });
  ASSERT_TRUE(answer);
  const auto& parts = answer->Body<QueryAlarmMsg>()->m_partRecords;
  // Fatal, because both records are indexed below.
  ASSERT_EQ(2u, parts.size());
  EXPECT_EQ(2, answer->Body<QueryAlarmMsg>()->m_recordCount);
  // The short record leaves the rest of its slot zero; the long one is cut
  // at the slot.
  EXPECT_EQ(std::vector<uint8_t>(100, 1), std::vector<uint8_t>(parts[0].bytes, parts[0].bytes + 100));
  EXPECT_EQ(std::vector<uint8_t>(PartAlarmRecord::kSize - 100, 0),
            std::vector<uint8_t>(parts[0].bytes + 100, parts[0].bytes + PartAlarmRecord::kSize));
  EXPECT_EQ(std::vector<uint8_t>(PartAlarmRecord::kSize, 2),
            std::vector<uint8_t>(parts[1].bytes, parts[1].bytes + PartAlarmRecord::kSize));
}

TEST_F(ADSClientTest, AlarmCountsAndRefusals) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  auto count = [&](uint8_t allChannels) {
    return Ask<QueryAlarmCountMsg>(VPSDK_CMD_QUERY_ALARM_COUNT, [=](QueryAlarmCountMsg& b) {
      FillCondition(b.m_condition, "dev1$1$0$1", 5, 1);
      b.m_condition.countByLevel = allChannels;
    });
  };
  // Every channel: the plans' counts too, seven at most.
  VPSDKMessagePtr all = count(1);
  ASSERT_TRUE(all);
  EXPECT_EQ(0, all->GetInnerMsg()->m_retVal);
  EXPECT_EQ(42, all->Body<QueryAlarmCountMsg>()->m_totalCount);
  const int32_t* levels = all->Body<QueryAlarmCountMsg>()->m_levelCounts;
  EXPECT_EQ((std::vector<int32_t>{3, 1, 4, 1, 5, 9, 2}), std::vector<int32_t>(levels, levels + 7));
  VPSDKMessagePtr one = count(0);
  ASSERT_TRUE(one);
  // A single channel gets the total alone; the counts by level stay zero.
  EXPECT_EQ(42, one->Body<QueryAlarmCountMsg>()->m_totalCount);
  EXPECT_EQ(0, one->Body<QueryAlarmCountMsg>()->m_levelCounts[0]);
  VPSDKMessagePtr today = Ask<TodayVideoAlarmMsg>(VPSDK_CMD_VIDEO_ALARM_COUNT, [](auto&) {});
  ASSERT_TRUE(today);
  EXPECT_EQ(0, today->GetInnerMsg()->m_retVal);
  EXPECT_EQ(17, today->Body<TodayVideoAlarmMsg>()->m_totalCount);

  // Refusals answer 1000556 with nothing filled, whatever the form of the
  // query (a refused page is no empty page).
  struct Refusal {
    std::string refuse;
    std::function<VPSDKMessagePtr()> send;
    int32_t answer;
  };
  // Each form of query is refused once, with replies that are empty, not a count document, or a
  // count document with a number in it.
  const std::vector<Refusal> refusals = {
      {"refuse cuQueryAlarm 500", [&] {
         return Ask<QueryAlarmMsg>(VPSDK_CMD_QUERY_ALARM, [](QueryAlarmMsg& b) {
           FillCondition(b.m_condition, "dev1$1$0$1", 5, 1);
         });
       },
       ADSClientMdl::kQueryRefused},
      {"refuse cuQueryAlarmEx 500", [&] {
         return Ask<QueryAlarmMsg>(VPSDK_CMD_QUERY_ALARM, [](QueryAlarmMsg& b) {
           // The empty channel is allowed with the extended form, so the refusal tested here comes
           // from the server and not from the tree look-up.
           FillCondition(b.m_condition, "", 5, 1);
           b.m_condition.extended = 1;
         });
       },
       ADSClientMdl::kQueryRefused},
      {"refuse CU_QueryAllAlarm 500", [&] { return Ask<TodayVideoAlarmMsg>(VPSDK_CMD_TODAY_VIDEO_ALARM, [](auto&) {}); },
       ADSClientMdl::kQueryRefused},
      // The count reply is read by hand: its refusal, empty or not the
      // count document, still reaches the caller.
      {"refuse cuQueryAlarmCount 500", [&] { return count(1); }, ADSClientMdl::kQueryRefused},
      {"refuse cuQueryAlarmCount 404 useless=", [&] { return count(0); }, ADSClientMdl::kQueryRefused},
      {"refuse CU_QueryAllAlarmCount 500 count=9",
       [&] { return Ask<TodayVideoAlarmMsg>(VPSDK_CMD_VIDEO_ALARM_COUNT, [](auto&) {}); }, ADSClientMdl::kQueryRefused},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.refuse);
    ASSERT_TRUE(server_->command(r.refuse));
    VPSDKMessagePtr answer = r.send();
    ASSERT_TRUE(answer);
    EXPECT_EQ(r.answer, answer->GetInnerMsg()->m_retVal);
    // Body gives null for the other classes, so each answer is checked by the block of its own
    // class.
    if (auto* counted = answer->Body<QueryAlarmCountMsg>()) {
      EXPECT_EQ(0, counted->m_totalCount);
      EXPECT_EQ(0, counted->m_levelCounts[0]);
    }
    if (auto* page = answer->Body<QueryAlarmMsg>()) EXPECT_EQ(0, page->m_recordCount);
    if (auto* video = answer->Body<TodayVideoAlarmMsg>()) {
      // The last refusal carries count=9; the total must stay 0 all the same, since a refused
      // reply's numbers do not count.
      EXPECT_EQ(0, video->m_totalCount);
      EXPECT_EQ(0, video->m_recordCount);
    }
  }
}

// ---- General JSON channel ----------------------------------------------------------------------

// A JSON call whose compact text is exactly `bytes` long.
Json::Value JsonOfLength(size_t bytes) {
  Json::Value doc;
  doc["method"] = "echo";
  doc["id"] = 1;
  doc["params"]["pad"] = "";
  Json::StreamWriterBuilder writer;
  // No indentation gives the compact form. The length is right only as long as the module writes
  // its JSON the same way.
  writer["indentation"] = "";
  const size_t bare = Json::writeString(writer, doc).size();
  doc["params"]["pad"] = std::string(bytes - bare, 'j');
  return doc;
}

TEST_F(ADSClientTest, LongJsonTravelsPackedBothWays) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  struct Case {
    size_t bytes;
    int compress;  // the packing type the server saw
  };
  // The first two sizes stand on both sides of the limit: 32,768 bytes still go plain, one more is
  // packed.
  for (const Case& c : {Case{32768, 0}, Case{32769, 1}, Case{200000, 1}}) {
    SCOPED_TRACE(c.bytes);
    const Json::Value doc = JsonOfLength(c.bytes);
    // The number of lines so far is the index of the line this request will add.
    const size_t before = server_->linesOf("generalJsonTransport").size();
    VPSDKMessagePtr answer = Ask<GeneralJsonTransportMsg>(VPSDK_CMD_GENERAL_JSON_TRANSPORT,
                                                          [&](GeneralJsonTransportMsg& b) {
                                                            b.m_transferType = 0;  // a request
                                                            b.m_jsonReq = doc;
                                                          });
    ASSERT_TRUE(answer);
    EXPECT_EQ(0, answer->GetInnerMsg()->m_retVal);
    // The server unpacked what it announced; the echo came back whole.
    EXPECT_EQ(std::to_string(c.compress), Field("generalJsonTransport", before, "compress"));
    EXPECT_EQ(std::to_string(c.bytes), Field("generalJsonTransport", before, "bytes"));
    // The length before packing is announced for packed text alone; plain text says 0.
    EXPECT_EQ(c.compress ? std::to_string(c.bytes) : "0", Field("generalJsonTransport", before, "beforeCompress"));
    EXPECT_EQ("echo", Field("generalJsonTransport", before, "method"));
    EXPECT_EQ(doc, answer->Body<GeneralJsonTransportMsg>()->m_jsonResp);
  }
}

TEST_F(ADSClientTest, PackedJsonIsUnpackedOnlyWithinItsAnnouncedLengthAndTheCap) {
  // Set before the start, since the module is made from the configuration inside StartLoggedIn.
  config_.maxLargeBodyBytes = 100000;
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  // The server echoes the request, so the size asked for here is also the size of the answer,
  // which is what the cap is tested on.
  auto echo = [&](size_t bytes) {
    return Ask<GeneralJsonTransportMsg>(VPSDK_CMD_GENERAL_JSON_TRANSPORT, [&](GeneralJsonTransportMsg& b) {
      b.m_transferType = 0;
      b.m_jsonReq = JsonOfLength(bytes);
    });
  };
  struct Case {
    std::string claim;  // what the answer announces, "" for the truth
    size_t bytes;
    // Whether the answer's JSON must reach the caller; when it must not, the response stays null.
    bool read;
  };
  const std::vector<Case> cases = {
      {"", 90000, true},
      // Larger than the cap: refused unread, even though it is small packed.
      {"", 150000, false},
      // A claim under the cap does not get more through: inflation stops at
      // the announced length.
      {"jsonclaim 90000", 150000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.claim + " " + std::to_string(c.bytes));
    // Makes the server announce 90,000 for an answer that unpacks to 150,000. Without a claim it
    // announces the true length.
    if (!c.claim.empty()) ASSERT_TRUE(server_->command(c.claim));
    VPSDKMessagePtr answer = echo(c.bytes);
    ASSERT_TRUE(answer);
    const Json::Value& got = answer->Body<GeneralJsonTransportMsg>()->m_jsonResp;
    EXPECT_EQ(c.read, !got.isNull());
    if (c.read) EXPECT_EQ(JsonOfLength(c.bytes), got);
  }
}

// A device with door-control, unit-8 and unit-10 channels beside dev1.
void AddUnitsDevice(VPSDKEntityImpl* entity) {
  std::string devices = DeviceTreeXml(kDevices);
  // Inserted before the last closing tag, so that the new device becomes a sibling of dev1. The
  // generated text must contain that tag, or insert throws.
  devices.insert(devices.rfind("</Devices>"),
                 "<Device id=\"dev8\" type=\"65537\" name=\"Units\" status=\"1\">\n"
                 "<UnitNodes type=\"7\" index=\"0\" channelnum=\"2\">\n<Channel id=\"dev8$7$0$2\" name=\"Door\" />\n"
                 "</UnitNodes>\n<UnitNodes type=\"8\" index=\"0\" channelnum=\"1\">\n"
                 "<Channel id=\"dev8$8$0$1\" name=\"Voice\" />\n</UnitNodes>\n"
                 "<UnitNodes type=\"10\" index=\"0\" channelnum=\"3\">\n<Channel id=\"dev8$10$0$3\" name=\"Dyn\" />\n"
                 "</UnitNodes>\n</Device>\n");
  // dev8 has to be named in the organisation as well as described in the device list, so both
  // documents are made anew and loaded.
  const std::string org = OrgTreeXml({kDevices[0], {"dev8"}});
  DGP::DGroupParser* tree = ParserOf(entity->GetMainTree());
  ASSERT_EQ(0, tree->LoadXml(org.data(), org.size(), 0));
  ASSERT_EQ(0, tree->LoadXml(devices.data(), devices.size(), 0));
}

TEST_F(ADSClientTest, QueriesAndConfirmationsReadTheRecordOfTheChannelsUnitType) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ASSERT_NO_FATAL_FAILURE(AddUnitsDevice(entity_.get()));
  auto page = [&](const char* channelId, int32_t type) {
    // Captures by value for the same reason as in AlarmQueriesCarryTheirFields: the sender runs
    // after page() has returned.
    return [=, this] {
      return Ask<QueryAlarmMsg>(VPSDK_CMD_QUERY_ALARM, [=](QueryAlarmMsg& b) {
        FillCondition(b.m_condition, channelId, type, 1);
      });
    };
  };
  ExpectEachSentOnce({
      {"door control", page("dev8$7$0$2", 40), "cuQueryAlarm", {{"devid", "dev8"}, {"channelno", "2"}}},
      {"unit type 8", page("dev8$8$0$1", 1907), "cuQueryAlarm", {{"devid", "dev8"}, {"channelno", "1"}}},
      {"unit type 10", page("dev8$10$0$3", 1800), "cuQueryAlarm", {{"devid", "dev8"}, {"channelno", "3"}}},
      {"unit-8 confirmation", [&] {
         // Type 4701 on a unit-8 channel is confirmed by device and channel number, dev8 and 1,
         // unlike type 4702 in ConfirmationNamesTheAlarmsChannel, which sends the whole id with
         // channel 0.
         return Ask<ConfirmAlarmMsg>(VPSDK_CMD_CONFIRM_ALARM, [](ConfirmAlarmMsg& b) {
           BoundedCopy(b.m_confirmData->cameraId, "dev8$8$0$1");
           b.m_confirmData->alarmType = 4701;
         });
       },
       "cuAlarmUpdate", {{"devid", "dev8"}, {"channelno", "1"}, {"type", "4701"}}},
  });
}

// "cuOption" has a message class of its own in the registry, whose encode
// writes its command document: a body made by the caller must still go out
// as given.
TEST_F(ADSClientTest, RawBodyGoesOutAsGivenWhateverClassTheOperationHas) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  ServerAddressList addresses;
  ServerAddress address;
  BoundedCopy(address.addr, "127.0.0.1");
  address.port = server_->port();
  addresses.push_back(address);
  // A session of the test's own beside the module's, so that SendRawAndWait can be called
  // directly. It uses the same user id, which the server accepts.
  auto session = dsl::MakeRef<ADSClientSession>(entity_.get(), ads_, addresses, "raw", kClientId,
                                                entity_->GetNetEngine());
  // Here 1 means success, while SendRawAndWait below reports success with 0.
  ASSERT_EQ(1, session->ConnectAdsServer());
  const std::string xml = "<?xml version=\"1.0\"?>\n<QueryZhAlarm>\n\t<dbsn>3</dbsn>\n</QueryZhAlarm>\n";
  EXPECT_EQ(0, session->SendRawAndWait("cuOption", xml, nullptr));
  ASSERT_TRUE(WaitJournalCount("cuOption", 1));
  // The value 3 stands in the given text alone, so finding it at the server shows that the body
  // was not replaced by the one the message class would write.
  EXPECT_EQ("3", Field("cuOption", 0, "dbsn"));
  // The module was not told of this session, so the test has to stop it before the fixture takes
  // down the server and the module.
  session->StopSession();
}

}  // namespace
}  // namespace VPSdk::server_test
