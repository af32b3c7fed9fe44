// Every reply class whose values the client hands its caller, read by one
// rule on every session and in every body form (key/value and form pairs,
// element and helper XML, option commands, attribute lists, JSON): a reply
// is read whole or the request is answered "reply unreadable" (51) at once.
// Each row is one reply class: the request that asks for it, sent through
// the real module and session to its stand-in, which answers it once with a
// body the row forges (accepted, status 200), and what the caller is handed.
// From the row's good body the table derives the bodies that must not read:
// an empty body, garbage, the body without each value the caller needs, and
// each number empty, not a number, followed by letters or beyond any width;
// and the body without each value the caller may go without, which reads.
// The good body is answered with the row's answer and hands the caller its
// values; every other is answered 51 without the clock moving, with nothing
// left waiting for the purge (a server status without a body, 52: its own
// answer for a reply that brought no document; a tree that does not load,
// 6: its reader's code). A reply that reloads the session's tree or makes
// its login is asked on a stage of its own; one whose good answer is a
// notice to the callback (the FTP pictures, a login's challenge carried on
// by the module) is read from that notice.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/ads/tests/ReplyReadingTable.h"
#include "platform/client/core/MsgCallbackModule.h"
#include "platform/client/dms/DMSClientMdl.h"
#include "platform/client/dms/LoginServerMdl.h"
#include "platform/client/dms/PESClientMdl.h"
#include "platform/client/dms/tests/ServerModuleFixture.h"
#include "platform/protocol/framework/Base64.h"

namespace VPSdk::server_test {
namespace {

constexpr const char* kPassword = "s3cret-pw";

std::string RenderShape(const ReplyClass& row, const Values& values) {
  if (row.render) return row.render(values);
  std::string out;
  switch (row.shape) {
    case Shape::kForm:
      for (size_t i = 0; i < values.size(); ++i) out += (i ? "&" : "") + values[i].key + "=" + values[i].text;
      return out;
    case Shape::kXml:
    case Shape::kOption:
      out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + row.root + ">";
      for (const Value& v : values) out += "<" + v.key + ">" + v.text + "</" + v.key + ">";
      return out + "</" + row.root + ">\n";
    case Shape::kJson:
      out = "{";
      for (size_t i = 0; i < values.size(); ++i) out += (i ? ", \"" : "\"") + values[i].key + "\": " + values[i].text;
      return out + "}";
    case Shape::kRaw:
    case Shape::kWhole:
      return values.empty() ? "" : values.front().text;
  }
  return out;
}

// A body the table derives and what it must be answered with.
struct Variant {
  std::string what;
  std::string body;
  bool reads;
  std::optional<int32_t> answer = std::nullopt;  // what an unread body is answered, if not 51
  int32_t status = 200;                           // the reply's status (a refusal: outside 2xx)
};

// A number's texts that must not read, as the row's shape writes them.
std::vector<std::pair<std::string, std::string>> BadNumbers(Shape shape, Kind kind) {
  const bool json = shape == Shape::kJson;
  const auto quoted = [json](const std::string& t) { return json ? "\"" + t + "\"" : t; };
  std::vector<std::pair<std::string, std::string>> bad = {
      {"empty", quoted("")},
      {"not a number", quoted("abc")},
      {"followed by letters", quoted("12abc")},
  };
  if (kind == Kind::kWhole) bad.push_back({"beyond any width", "99999999999999999999"});
  if (kind == Kind::kFraction) bad.push_back({"not finite", quoted("inf")});
  return bad;
}

// The bodies derived from the row's good body, each with the good status.
std::vector<Variant> DerivedVariants(const ReplyClass& row) {
  std::vector<Variant> out;
  out.push_back({"the good body", RenderShape(row, row.values), true});
  out.push_back({"an empty body", "", row.emptyReads, row.emptyAnswer});
  out.push_back({"garbage", "\x01\x02 garbage <<<", row.shape == Shape::kWhole || row.opaque});
  // Without a value the caller needs the reply does not read; without one
  // it may leave out, it still does (a needed mark no peer's reply bears out
  // refuses good replies).
  for (const Value& v : row.values) {
    Values without;
    for (const Value& w : row.values) {
      if (w.key != v.key) without.push_back(w);
    }
    out.push_back({"without " + v.key, RenderShape(row, without), !v.needed});
  }
  for (const Value& v : row.values) {
    if (v.kind == Kind::kText) continue;
    for (const auto& [what, text] : BadNumbers(row.shape, v.kind)) {
      Values changed = row.values;
      for (Value& w : changed) {
        if (w.key == v.key) w.text = text;
      }
      out.push_back({v.key + " " + what, RenderShape(row, changed), false});
    }
  }
  for (const std::string& body : row.alsoUnreadable) out.push_back({"the row's own: " + body, body, false});
  for (const std::string& body : row.alsoReads) out.push_back({"the row's own answer: " + body, body, true});
  return out;
}

std::vector<Variant> VariantsOf(const ReplyClass& row) {
  std::vector<Variant> out = DerivedVariants(row);
  for (Variant& v : out) v.status = row.goodStatus;
  // A refusal carries its answer in its status, whatever its body: told as
  // the platform's refusal, never as a reply that does not read.
  out.push_back({"a refusal without a body", "", false, std::nullopt, kRefusalStatus});
  out.push_back({"a refusal with text", "Forbidden", false, std::nullopt, kRefusalStatus});
  out.push_back({"a server fault", "Internal Server Error", false, std::nullopt, kServerFaultStatus});
  return out;
}

class ReplyReadingTest : public ServerModuleTest {
 protected:
  static void SetUpTestSuite() {
    RegisterADSClientModule();
    RegisterDMSClientModule();
    RegisterPESClientModule();
  }

  VPSDKModule* Start(Stage stage) {
    switch (stage) {
      case Stage::kCentral:
        return StartCentral(kPassword, {{"dev1", 1, 1, 2}});
      case Stage::kCentralSignedOut:
        // The plain login is asked for by its own row; the nonce is the one
        // the challenge row forges, so its digest step is let in.
        config_.allowPlainLogin = true;
        StartStage("tools/cms_server/cms_server.py",
                   {"--user", kUserName, "--password", kPassword, "--nonce", kLoginNonce},
                   {{"dev1", 1, 1, 2}});
        return HasFatalFailure() ? nullptr : entity_->GetCMSClientMdl();
      case Stage::kDms:
        return StartListed("tools/dms_server/dms_server.py", {}, {{"dev1", 1, 1, 2, 2}}, VPSDK_MODULE_KIND_DMS,
                           [](VPSDKModule* m) { return static_cast<DMSClientMdl*>(m)->IsConfirmed("srv1"); });
      case Stage::kAds:
        return StartListed("tools/ads_server/ads_server.py", {}, {{"dev1", 1, 1, 2}}, VPSDK_MODULE_KIND_ADS,
                           [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
      case Stage::kPes:
        return StartListed("tools/pes_server/pes_server.py",
                           {"--users", std::to_string(kClientId), "--devices", "host1:2"}, {{"host1", 1, 1, 1, 0, 2}},
                           VPSDK_MODULE_KIND_PES,
                           [](VPSDKModule* m) { return static_cast<LoginServerMdl*>(m)->IsLoggedIn("srv1"); });
    }
    return nullptr;
  }

  // A row whose good answer is a notice: asked with the callback module as
  // the sender, so the reply (an unread one) and the notice both reach the
  // callback; the code of whichever came (none: not answered).
  std::optional<int32_t> AskForNotice(VPSDKModule* module, int32_t type, int32_t notice,
                                      const std::function<void(VPSDKCBMessage&)>& fill) {
    const int32_t seq = static_cast<int32_t>(entity_->NextSequence());
    VPSDKMessagePtr msg = NewMessage(static_cast<uint32_t>(type));
    VPSDKCBMessage* body = msg->GetInnerMsg();
    if (body == nullptr) return std::nullopt;
    body->m_cmd = type;
    body->m_sequence = seq;
    fill(*body);
    EXPECT_EQ(0, msg->Post(module, entity_->GetMsgCallbackModule(), 0));
    const auto came =
        WaitEvent([&](const Event& e) { return e.sequence == seq && (e.type == notice || e.type == type); });
    if (!came) return std::nullopt;
    EXPECT_EQ(came->type == notice, came->retVal == 0) << "the notice is the answer, an unread reply is no notice";
    return came->retVal;
  }

  // Every row of the stage: each derived body forged once and asked. A row
  // of its own stage asks on a fresh one, and the row after it starts on a
  // fresh one too: a tree's row each body, a login's row once its session
  // logged in (a failed login leaves the stage signed out, as it was).
  void ExpectEachReadWholeOrAnswered51(Stage stage, const std::vector<ReplyClass>& rows) {
    VPSDKModule* module = Start(stage);
    ASSERT_NE(nullptr, module) << "the stage came up";
    Stage inHand = stage;
    bool spent = false;
    for (const ReplyClass& row : rows) {
      const Stage wanted = row.signedOut ? Stage::kCentralSignedOut : stage;
      for (const Variant& v : VariantsOf(row)) {
        SCOPED_TRACE(row.name + ", " + v.what + ": " + v.body);
        if (spent || inHand != wanted || (row.ownStage && !row.signedOut)) {
          TearDown();
          ClearEvents();
          module = Start(wanted);
          ASSERT_NE(nullptr, module) << "a fresh stage came up";
          inHand = wanted;
        }
        spent = row.ownStage;
        const std::string forged = cfl::base64Encode(v.body.data(), v.body.size());
        ASSERT_TRUE(server_->command("forge " + row.operation + " " + std::to_string(v.status) + " " + forged));
        std::optional<int32_t> code;
        VPSDKMessagePtr answer;
        // A login step carries the stand-in's address and the user.
        const auto fill = [&](VPSDKCBMessage& b) {
          row.fill(b);
          auto* login = dynamic_cast<LoginMsg*>(&b);
          if (!row.signedOut || login == nullptr) return;
          BoundedCopy(login->m_cmsAddr, "127.0.0.1");
          login->m_port = server_->port();
          BoundedCopy(login->m_userName, kUserName);
          BoundedCopy(login->m_password, kPassword);
        };
        if (row.notice != 0) {
          code = AskForNotice(module, row.type, row.notice, fill);
        } else {
          answer = AskModule(module, row.type, fill);
          if (answer) code = answer->GetInnerMsg()->m_retVal;
        }
        EXPECT_EQ(0u, module->WaitingCountOf(row.type)) << "nothing left for the purge";
        if (row.signedOut && code && *code != 0) spent = false;
        if (!code) {
          ADD_FAILURE() << "not answered without the clock moving";
          continue;
        }
        // The good body may come with a status of its own (a login's 443):
        // a refusal and a server fault are told by theirs.
        if (v.status == kRefusalStatus || v.status == kServerFaultStatus) {
          EXPECT_NE(0, *code) << "a refusal is no success";
          EXPECT_NE(VPSDK_RET_BAD_REPLY, *code) << "a refusal is told as one";
          EXPECT_NE(row.unreadAnswer, *code) << "a refusal is told as one";
          continue;
        }
        if (!v.reads) {
          EXPECT_EQ(v.answer.value_or(row.unreadAnswer), *code) << "an unreadable reply";
          continue;
        }
        EXPECT_EQ(row.answer, *code);
        if (answer && row.handed && v.body == RenderShape(row, row.values)) {
          EXPECT_EQ(row.expected, row.handed(*answer)) << "what the caller is handed";
        }
      }
    }
  }
};

TEST_F(ReplyReadingTest, CentralRepliesAreReadWholeOrAnswered51) {
  ExpectEachReadWholeOrAnswered51(Stage::kCentral, CentralRows());
}

TEST_F(ReplyReadingTest, DeviceManagementRepliesAreReadWholeOrAnswered51) {
  ExpectEachReadWholeOrAnswered51(Stage::kDms, DeviceManagementRows());
}

TEST_F(ReplyReadingTest, AlarmRepliesAreReadWholeOrAnswered51) {
  ExpectEachReadWholeOrAnswered51(Stage::kAds, AlarmRows());
}

TEST_F(ReplyReadingTest, PowerEnvironmentRepliesAreReadWholeOrAnswered51) {
  ExpectEachReadWholeOrAnswered51(Stage::kPes, PowerEnvironmentRows());
}

}  // namespace
}  // namespace VPSdk::server_test
