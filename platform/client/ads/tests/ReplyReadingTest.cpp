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
// the body without each value the caller may go without, which reads; each
// number drawn as 2^31, 2^32-1 and -1, which is either handed as it came or
// unreadable (never wrapped into another number; an id handed back, or a
// signed field of the reply's class, as the 32 bits that came); and, under
// the request's sequence, another row's good body as the reply of that row's
// operation, which is no answer to the request (51). Every body that reads
// is judged by what the caller is handed: where each value lands is found by
// drawing it as a mark, and a body with a value changed or left out hands
// the good body's values with that one changed (rows whose values combine,
// a text and its length, say so by handedOf; a body of the row's own names
// what it hands). The good body is answered with the row's answer and hands
// the caller its values; every other is answered 51 without the clock
// moving, with nothing left waiting for the purge (a server status without
// a body, 52: its own
// answer for a reply that brought no document; a tree that does not load,
// 6: its reader's code). A reply that reloads the session's tree or makes
// its login is asked on a stage of its own; one whose good answer is a
// notice to the callback (the FTP pictures, a login's challenge carried on
// by the module) is read from that notice.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/client/ads/ADSClientMdl.h"
#include "platform/client/ads/tests/ReplyReadingTable.h"
#include "platform/client/cms/CMSLogin.h"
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

// Whether a body reads: it must, it must not, or either (a number past some
// caller's field, which is either handed as it came or unreadable).
enum class Reads { kYes, kNo, kEither };

// A body the table derives and what it must be answered with.
struct Variant {
  std::string what;
  std::string body;
  Reads reads;
  std::optional<int32_t> answer = std::nullopt;  // what an unread body is answered, if not the row's
  int32_t status = 200;                           // the reply's status (a refusal: outside 2xx)
  // How what the caller is handed is judged when the body reads: the good
  // body's, with the value `key` changed to `drawn` (none: left out); or
  // `handed` as the row names it for a body of its own.
  bool changed = false;  // the good body with the value `key` changed or left out
  std::string key = {};
  std::optional<std::string> drawn = std::nullopt;
  bool bits = false;
  std::optional<std::string> handed = std::nullopt;
  // The operation the stand-in answers under ("": the request's own).
  std::string answeredAs = {};
  // The values the body was drawn from (none: a body of its own).
  std::optional<Values> values = std::nullopt;
};

// Numbers past 32 bits as text.
constexpr const char* kTwoTo31 = "2147483648";
constexpr const char* kTwoTo32Less1 = "4294967295";

// A number's texts that must not read, as the row's shape writes them.
std::vector<std::pair<std::string, std::string>> BadNumbers(Shape shape, Kind kind) {
  const bool json = shape == Shape::kJson;
  const auto quoted = [json](const std::string& t) { return json ? "\"" + t + "\"" : t; };
  std::vector<std::pair<std::string, std::string>> bad = {
      {"empty", quoted("")},
      {"not a number", quoted("abc")},
      {"followed by letters", quoted("12abc")},
  };
  if (kind == Kind::kWhole || kind == Kind::kBits) bad.push_back({"beyond any width", "99999999999999999999"});
  if (kind == Kind::kFraction) bad.push_back({"not finite", quoted("inf")});
  return bad;
}

// A number's text written as the good body writes that value (a JSON string
// when the good value is one).
std::string LikeGood(const Value& v, const std::string& number) {
  return !v.text.empty() && v.text.front() == '"' ? "\"" + number + "\"" : number;
}

// The numbers past a caller's 32-bit field that every numeric value is also
// drawn as: each is either handed as it came or makes the reply unreadable.
std::vector<std::pair<std::string, std::string>> DrawnNumbers() {
  return {{"2^31", kTwoTo31}, {"2^32-1", kTwoTo32Less1}, {"-1", "-1"}};
}

// The marks a value is drawn as to find where the caller is handed it: a
// number none of the rows' bodies uses (a small one too, for a field of a
// byte), or a text.
std::vector<std::string> MarksOf(const Value& v) {
  if (v.kind == Kind::kText) return {"mk7q"};
  if (v.kind == Kind::kFraction) return {LikeGood(v, "30517.25"), LikeGood(v, "251.5")};
  return {LikeGood(v, "30517"), LikeGood(v, "251")};
}

// The bodies derived from the row's good body, each with the good status.
std::vector<Variant> DerivedVariants(const ReplyClass& row) {
  std::vector<Variant> out;
  out.push_back({"the good body", RenderShape(row, row.values), Reads::kYes});
  Variant empty{"an empty body", "", row.emptyReads ? Reads::kYes : Reads::kNo, row.emptyAnswer};
  const bool anyBytes = row.shape == Shape::kWhole || row.opaque;
  Variant garbage{"garbage", "\x01\x02 garbage <<<", anyBytes ? Reads::kYes : Reads::kNo};
  empty.handed = row.emptyHanded;
  // A body that is its one value as it stands: what the caller is handed is
  // that value drawn as the body.
  if ((row.shape == Shape::kRaw || row.shape == Shape::kWhole) && row.values.size() == 1) {
    for (Variant* v : {&empty, &garbage}) {
      v->changed = true;
      v->key = row.values.front().key;
      v->drawn = v->body;
      v->values = Values{row.values.front()};
      v->values->front().text = v->body;
    }
  }
  out.push_back(std::move(empty));
  out.push_back(std::move(garbage));
  // Without a value the caller needs the reply does not read; without one
  // it may leave out, it still does (a needed mark no peer's reply bears out
  // refuses good replies).
  for (const Value& v : row.values) {
    Values without;
    for (const Value& w : row.values) {
      if (w.key != v.key) without.push_back(w);
    }
    Variant left{"without " + v.key, RenderShape(row, without), v.needed ? Reads::kNo : Reads::kYes};
    left.changed = true;
    left.key = v.key;
    left.values = without;
    out.push_back(std::move(left));
  }
  for (const Value& v : row.values) {
    if (v.kind == Kind::kText) continue;
    const auto valuesWith = [&](const std::string& text) {
      Values changed = row.values;
      for (Value& w : changed) {
        if (w.key == v.key) w.text = text;
      }
      return changed;
    };
    const auto changedTo = [&](const std::string& text) { return RenderShape(row, valuesWith(text)); };
    for (const auto& [what, text] : BadNumbers(row.shape, v.kind)) {
      out.push_back({v.key + " " + what, changedTo(text), Reads::kNo});
    }
    for (const auto& [what, number] : DrawnNumbers()) {
      Variant drawn{v.key + " " + what, changedTo(LikeGood(v, number)), Reads::kEither};
      drawn.changed = true;
      drawn.key = v.key;
      drawn.drawn = number;
      drawn.bits = v.kind == Kind::kBits;
      drawn.values = valuesWith(LikeGood(v, number));
      out.push_back(std::move(drawn));
    }
  }
  for (const std::string& body : row.alsoUnreadable) out.push_back({"the row's own: " + body, body, Reads::kNo});
  for (const AlsoReads& also : row.alsoReads) {
    Variant own{"the row's own answer: " + also.body, also.body, Reads::kYes};
    own.handed = also.handed;
    out.push_back(std::move(own));
  }
  return out;
}

// Another row's operation and good body, for the reply of another operation
// under a row's sequence: the next row of the list that asks another
// operation (its good body reads as that operation's reply).
std::optional<std::pair<std::string, std::string>> OtherOperation(const std::vector<ReplyClass>& rows, size_t at) {
  for (size_t step = 1; step < rows.size(); ++step) {
    const ReplyClass& other = rows[(at + step) % rows.size()];
    if (other.operation != rows[at].operation && other.goodStatus == 200) {
      return std::make_pair(other.operation, RenderShape(other, other.values));
    }
  }
  return std::nullopt;
}

std::vector<Variant> VariantsOf(const std::vector<ReplyClass>& rows, size_t at) {
  const ReplyClass& row = rows[at];
  std::vector<Variant> out = DerivedVariants(row);
  for (Variant& v : out) v.status = row.goodStatus;
  // A refusal carries its answer in its status, whatever its body: told as
  // the platform's refusal, never as a reply that does not read.
  out.push_back({"a refusal without a body", "", Reads::kNo, std::nullopt, kRefusalStatus});
  out.push_back({"a refusal with text", "Forbidden", Reads::kNo, std::nullopt, kRefusalStatus});
  out.push_back({"a server fault", "Internal Server Error", Reads::kNo, std::nullopt, kServerFaultStatus});
  // A reply names the request it answers: another operation's reply under
  // the request's sequence, though it reads as its own, is no answer to it.
  if (auto other = OtherOperation(rows, at)) {
    Variant foreign{"the reply of " + other->first, other->second, Reads::kNo, VPSDK_RET_BAD_REPLY};
    foreign.answeredAs = other->first;
    out.push_back(std::move(foreign));
  }
  return out;
}

// Where the caller is handed a value: found by drawing the value as a mark
// and finding the mark in what the caller is handed.
struct Slot {
  enum class Kind { kUnknown, kUnhandled, kAt } kind = Kind::kUnknown;
  std::vector<std::string> around;  // kAt: the handed text split at the mark
};

std::vector<std::string> SplitAt(const std::string& text, const std::string& mark) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, from)) {
    parts.push_back(text.substr(from, at - from));
    from = at + mark.size();
  }
  parts.push_back(text.substr(from));
  return parts;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& with) {
  std::string out = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) out += with + parts[i];
  return out;
}

// Whether `text` is the parts with anything (the same each time) between them.
bool MatchesAround(const std::string& text, const std::vector<std::string>& parts) {
  if (parts.size() < 2) return text == parts.front();
  const std::string& head = parts.front();
  if (text.compare(0, head.size(), head) != 0) return false;
  for (size_t length = 0; head.size() + length <= text.size(); ++length) {
    if (Joined(parts, text.substr(head.size(), length)) == text) return true;
  }
  return false;
}

// A number as a signed 32-bit field holds its bits.
std::string AsBits(const std::string& number) {
  return S(static_cast<int32_t>(static_cast<uint32_t>(std::stoll(number))));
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

  // One body forged once and asked on the stage the row wants: started
  // afresh for a row of its own stage, and for the row after one (a tree's
  // row each body, a login's row once its session logged in: a failed login
  // leaves the stage signed out, as it was).
  struct Asked {
    std::optional<int32_t> code;        // none: not answered without the clock moving
    std::optional<std::string> handed;  // what the caller was handed (a row that hands values)
  };
  Asked AskOnce(Stage stage, const ReplyClass& row, const std::string& body, int32_t status,
                const std::string& answeredAs) {
    Asked asked;
    const Stage wanted = row.signedOut ? Stage::kCentralSignedOut : stage;
    if (module_ == nullptr || spent_ || inHand_ != wanted || (row.ownStage && !row.signedOut)) {
      if (module_ != nullptr) {
        TearDown();
        ClearEvents();
      }
      module_ = Start(wanted);
      if (module_ == nullptr) {
        ADD_FAILURE() << "a fresh stage came up";
        return asked;
      }
      inHand_ = wanted;
    }
    spent_ = row.ownStage;
    std::string forge = "forge " + row.operation + " " + std::to_string(status) + " " +
                        cfl::base64Encode(body.data(), body.size());
    if (!answeredAs.empty()) forge += " " + answeredAs;
    if (!server_->command(forge)) {
      ADD_FAILURE() << "the stand-in took the forged answer";
      return asked;
    }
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
      asked.code = AskForNotice(module_, row.type, row.notice, fill);
    } else {
      answer = AskModule(module_, row.type, fill);
      if (answer) asked.code = answer->GetInnerMsg()->m_retVal;
    }
    EXPECT_EQ(0u, module_->WaitingCountOf(row.type)) << "nothing left for the purge";
    if (row.signedOut && asked.code && *asked.code != 0) spent_ = false;
    if (answer && row.handed) asked.handed = row.handed(*answer);
    return asked;
  }

  // Where the row hands each value: each drawn as a mark, found in what the
  // caller is handed (a value the caller is not handed changes nothing).
  std::map<std::string, Slot> SlotsOf(Stage stage, const ReplyClass& row) {
    std::map<std::string, Slot> slots;
    if (!row.handed || row.handedOf) return slots;
    for (const Value& v : row.values) {
      for (const std::string& mark : MarksOf(v)) {
        Values marked = row.values;
        for (Value& w : marked) {
          if (w.key == v.key) w.text = mark;
        }
        SCOPED_TRACE(row.name + ", " + v.key + " drawn as " + mark);
        const Asked asked = AskOnce(stage, row, RenderShape(row, marked), row.goodStatus, "");
        if (asked.code != row.answer || !asked.handed) continue;
        const std::string bare = mark.front() == '"' ? mark.substr(1, mark.size() - 2) : mark;
        if (asked.handed->find(bare) != std::string::npos) {
          slots[v.key] = {Slot::Kind::kAt, SplitAt(*asked.handed, bare)};
        } else if (*asked.handed == row.expected) {
          slots[v.key] = {Slot::Kind::kUnhandled, {}};
        }
        break;
      }
    }
    return slots;
  }

  // What the caller is handed for a body that read.
  static void ExpectHanded(const ReplyClass& row, const Variant& v, const std::map<std::string, Slot>& slots,
                           const std::string& got) {
    if (v.handed) {
      EXPECT_EQ(*v.handed, got) << "what the caller is handed";
      return;
    }
    if (v.body == RenderShape(row, row.values)) {
      EXPECT_EQ(row.expected, got) << "what the caller is handed";
      return;
    }
    if (row.handedOf && v.values) {
      EXPECT_EQ(row.handedOf(*v.values), got) << "what the caller is handed";
      return;
    }
    if (!v.changed) {
      ADD_FAILURE() << "a body of the row's own that reads names what the caller is handed: " << got;
      return;
    }
    const auto slot = slots.find(v.key);
    // A value handed in a form of its own (a time as a date, a code as a
    // flag): its answer is what is judged.
    if (slot == slots.end() || slot->second.kind == Slot::Kind::kUnknown) return;
    if (slot->second.kind == Slot::Kind::kUnhandled) {
      EXPECT_EQ(row.expected, got) << "a value the caller is not handed changes nothing it is handed";
      return;
    }
    if (v.drawn) {
      // A number that reads is handed as it came, never wrapped into
      // another: as its 32 bits where the caller holds them so; a -1 as the
      // platform writes an unsigned field's 2^32-1 (PeerNumber.h).
      const std::string as = v.bits ? AsBits(*v.drawn) : *v.drawn;
      if (!v.bits && (*v.drawn == "-1" || *v.drawn == kTwoTo32Less1)) {
        // Every bit set: what an unsigned field of 8, 16 or 32 bits holds of
        // the platform's signed spelling of it.
        for (const char* allOnes : {"255", "65535", kTwoTo32Less1}) {
          if (got == Joined(slot->second.around, allOnes)) return;
        }
      }
      EXPECT_EQ(Joined(slot->second.around, as), got) << "the caller is handed the number as it came";
    } else {
      EXPECT_TRUE(MatchesAround(got, slot->second.around))
          << got << ": a value left out changes only its own place of what the caller is handed";
    }
  }

  // Every row of the stage: each derived body forged once and asked.
  void ExpectEachReadWholeOrAnswered51(Stage stage, const std::vector<ReplyClass>& rows) {
    module_ = nullptr;
    spent_ = false;
    for (size_t at = 0; at < rows.size(); ++at) {
      const ReplyClass& row = rows[at];
      const std::map<std::string, Slot> slots = SlotsOf(stage, row);
      if (HasFatalFailure()) return;
      for (const Variant& v : VariantsOf(rows, at)) {
        SCOPED_TRACE(row.name + ", " + v.what + ": " + v.body);
        const Asked asked = AskOnce(stage, row, v.body, v.status, v.answeredAs);
        if (HasFatalFailure()) return;
        if (!asked.code) {
          ADD_FAILURE() << "not answered without the clock moving";
          continue;
        }
        const int32_t code = *asked.code;
        // The good body may come with a status of its own (a login's 443):
        // a refusal and a server fault are told by theirs.
        if (v.status == kRefusalStatus || v.status == kServerFaultStatus) {
          EXPECT_NE(0, code) << "a refusal is no success";
          EXPECT_NE(VPSDK_RET_BAD_REPLY, code) << "a refusal is told as one";
          EXPECT_NE(row.unreadAnswer, code) << "a refusal is told as one";
          continue;
        }
        const int32_t unread = v.answer.value_or(row.unreadAnswer);
        if (v.reads == Reads::kNo) {
          EXPECT_EQ(unread, code) << "an unreadable reply";
          continue;
        }
        // A number past the caller's field is unreadable, never wrapped.
        if (v.reads == Reads::kEither && code == unread) continue;
        EXPECT_EQ(row.answer, code);
        if (code == row.answer && asked.handed) ExpectHanded(row, v, slots, *asked.handed);
      }
    }
  }

  VPSDKModule* module_ = nullptr;  // the stage's module; the entity of the fixture owns it
  Stage inHand_ = Stage::kCentral;
  bool spent_ = false;  // the stage is to be started afresh for the next body
};

// A reply answers only the request it belongs to: under a request's
// sequence, the reply of another operation (one its own operation's reader
// would take) is answered 51 and read by nobody, on every module. The rows
// are the mix-ups seen: a logout's reply under the month's record query
// (a month with recordings shown empty), the FTP configuration's and the
// password change's under each other, an operation no reader takes, a PTZ
// configuration's under the PTZ-position subscription (told made), a face
// search's stop under its page, an alarm page under its count, and another
// query's under an environment query.
TEST_F(ReplyReadingTest, AnotherOperationsReplyUnderASequenceAnswersNoRequest) {
  struct Mixup {
    Stage stage;
    std::string row;  // the reading table's row of the request (its fill and type)
    std::string answeredAs;
    std::string body;
  };
  ReplyClass password{"cuChangePassword", "cuChangePassword", VPSDK_CMD_CHANGE_USER_PSW,
                      Fill<ChangeUserPswMsg>([](ChangeUserPswMsg& b) {
                        BoundedCopy(b.m_oldPassword, kPassword);
                        BoundedCopy(b.m_newPassword, kPassword);
                      }),
                      Shape::kXml, "", {}};
  ReplyClass ftp{"queryFTPConfig", "queryFTPConfig", VPSDK_CMD_FTP_SERVER_INFO,
                 Fill<FtpServerInfoMsg>([](FtpServerInfoMsg& b) { b.m_picType = 1; }), Shape::kXml, "", {}};
  std::vector<ReplyClass> central = CentralRows();
  central.push_back(password);
  central.push_back(ftp);
  std::vector<ReplyClass> dms = DeviceManagementRows();
  std::vector<ReplyClass> ads = AlarmRows();
  std::vector<ReplyClass> pes = PowerEnvironmentRows();
  const Mixup mixups[] = {
      {Stage::kCentral, "cuGetRecordStatus", "cuLogout", "<body/>"},
      {Stage::kCentral, "cuGetRecordStatus", "cuStopVideo", "<body><day>1,5,17</day></body>"},
      {Stage::kCentral, "cuChangePassword", "queryFTPConfig", ""},
      {Stage::kCentral, "queryFTPConfig", "cuChangePassword", "<body/>"},
      {Stage::kDms, "cuOption SubPtzAlarmInfo", "cuGetPtzCfg", "<Task a=\"1\"/>"},
      {Stage::kDms, "CU_DoFindFace", "CU_StopFindFace", ""},
      {Stage::kAds, "cuQueryAlarmCount", "cuQueryAlarm", std::string(64, 'a')},
      {Stage::kPes, "cuEnvQuery (an alarm host's abilities)", "cuGetSCSChnStatus", "res=0&chnId=chn-a"},
  };
  for (const Mixup& m : mixups) {
    std::vector<ReplyClass>& rows = m.stage == Stage::kCentral ? central
                                    : m.stage == Stage::kDms   ? dms
                                    : m.stage == Stage::kAds   ? ads
                                                               : pes;
    const ReplyClass& row = RowNamed(rows, m.row);
    SCOPED_TRACE(row.name + " answered as " + m.answeredAs);
    const Asked asked = AskOnce(m.stage, row, m.body, 200, m.answeredAs);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(asked.code) << "answered without the clock moving";
    EXPECT_EQ(VPSDK_RET_BAD_REPLY, *asked.code) << "another operation's reply is no answer to the request";
    if (asked.handed) {
      // Nothing of the reply is handed: the caller's body as a request of
      // the row's own leaves it.
      VPSDKMessagePtr fresh = NewMessage(static_cast<uint32_t>(row.type));
      row.fill(*fresh->GetInnerMsg());
      EXPECT_EQ(row.handed(*fresh), *asked.handed) << "nothing of the reply is handed";
    }
  }
}

// The central PTZ lock's answer is its status: the holder's level, name and
// state its reply may carry are not used, so any accepted reply answers 0,
// whatever of them it holds (the device module's lock needs all three).
TEST_F(ReplyReadingTest, CentralPtzLockIsAnsweredByAnyAcceptedReply) {
  const ReplyClass lock{"cuPtzArrange (central)", "cuPtzArrange", VPSDK_CMD_PTZ_LOCK_CAMERA,
                        Fill<PtzLockCameraMsg>([](PtzLockCameraMsg& b) { BoundedCopy(b.m_channelId, "dev1$1$0$1"); }),
                        Shape::kXml, "body", {}};
  for (const std::string& body :
       {std::string(), std::string("<?xml version=\"1.0\"?>\n<body/>\n"),
        std::string("<body><clientname>op</clientname></body>"),
        std::string("<body><level>300</level><isLocked>x</isLocked></body>"), std::string("\x01 not a document")}) {
    SCOPED_TRACE(body);
    const Asked asked = AskOnce(Stage::kCentral, lock, body, 200, "");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(asked.code) << "answered without the clock moving";
    EXPECT_EQ(0, *asked.code) << "the lock's accepted reply is its answer";
  }
  // A refusal is still told as one.
  const Asked refused = AskOnce(Stage::kCentral, lock, "", kRefusalStatus, "");
  ASSERT_TRUE(refused.code);
  EXPECT_EQ(MapServerStatus(kRefusalStatus, false), *refused.code);
}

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
