// Every request the facade sends hears exactly one outcome, whatever time-out
// its caller gives: one table over every kind of packet (and the short HTTP
// request), one row per kind and time-out, against the stand-in gateway on
// the virtual clock. In each row the gateway holds its answer back until the
// clock has moved: a time-out of 0 or less (or NaN) expires at its kind's
// default and the late answer is dropped; +inf, or one too large to count in
// milliseconds, sets no practical limit: nothing expires, and the answer,
// however late, is heard. The sign-in has a table of its own (each row signs
// in on a fresh facade and again as a later sign-in of the same one, the
// handshake held back), reconnections are held the same way, and the tags the
// session keeps for its own operations, which no caller's operation takes,
// have a test of their own.
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "messaging/api/tests/FacadeFixture.h"
#include "messaging/session/KWConnectionState.h"
#include "messaging/session/KWSessionManager.h"

namespace messaging::api {
namespace {

using namespace std::chrono_literals;
using session::KWSessionManager;

class TimeoutTableTest : public testing::FacadeFixture {
 protected:
  // The facade ended and started again, as a fresh launch finds it.
  bool restartFacade(Error* error) {
    sdk_->unInitkchat();
    return sdk_->init(kit::Paths::documents().string(), KChatSDK::kProductionPlatform, "c", "client-1", "1.0", "CN",
                      delegate_, error);
  }
  // What follows the late answer of a kind.
  enum class After {
    Probe,       // nothing: a message sent afterwards is answered after it
    Reconnect,   // the answer ends the connection (close, logout)
    MainLoop,    // an HTTP request: its answer comes on the main run loop
  };
  // One kind of request. "%" in a line stands for the row's tag.
  struct Kind {
    const char* name;
    std::function<void(KChatSDK&, int64_t tag, double timeout)> call;
    std::string answered;  // the start of its answer's line
    std::string expired;   // its time-out's line
    double defaultSeconds;
    // Whether the gateway has handled the request and what it led to, judged
    // on the journal entries since the row began.
    std::function<bool(const std::vector<kit::Value>& since)> handled;
    After after = After::Probe;
    // The answer is data that is delivered whoever waits for it (a group's
    // member list comes as the records of its folder): it arrives late too.
    bool answerIsData = false;
  };

  void SetUp() override {
    FacadeFixture::SetUp();
    registered();
    gateway_->control(R"({"command": "add_group", "group": "7", "members": ["bob"]})");
    std::ofstream(dir_ / "up.bin", std::ios::binary) << std::string(3'000, 'u');
    std::ofstream(dir_ / "nail.jpg", std::ios::binary) << std::string(300, 'n');
  }

  static std::string tagged(std::string line, int64_t tag) {
    if (const auto at = line.find('%'); at != std::string::npos) line.replace(at, 1, std::to_string(tag));
    return line;
  }
  // Runs the main loop until `done`, 30 s of real time at most. `done` is
  // looked at between short turns of the loop: the other threads that make
  // it true do not wake the loop.
  static bool until(const std::function<bool()>& done) {
    for (int turn = 0; turn < 3000; ++turn) {
      if (done()) return true;
      kit::RunLoop::main().runUntil([] { return false; }, 10ms);
    }
    return done();
  }
  // Lets the facade's queues, the gateway and the main loop catch up with what is due.
  void settle() {
    drain();
    gateway_->control(R"({"command": "state"})");
    kit::RunLoop::main().runUntil([] { return false; }, 50ms);
  }
  static std::function<bool(const std::vector<kit::Value>&)> journalled(const std::string& event,
                                                                        const std::string& field = "",
                                                                        const std::string& value = "") {
    return [=](const std::vector<kit::Value>& since) {
      for (const auto& e : since)
        if (e["event"].textOr("") == event && (field.empty() || e[field].textOr("") == value)) return true;
      return false;
    };
  }
  std::string heldFile(const std::string& fid, size_t size, size_t piecesize) {
    return gateway_->control(R"({"command": "add_file", "fid": ")" + fid + R"(", "size": )" + std::to_string(size) +
                             R"(, "piecesize": )" + std::to_string(piecesize) + "}");
  }

  std::vector<Kind> kinds() {
    const double message = KWSessionManager::kDefaultMessageTimeoutSeconds;
    const double file = KWSessionManager::kDefaultFileTimeoutSeconds;
    const double request = KWSessionManager::kDefaultRequestTimeoutSeconds;
    const std::string up = (dir_ / "up.bin").string(), nail = (dir_ / "nail.jpg").string();
    const std::string echo = transport::CoreHelper::apiUrl() + "/echo";
    return {
        {"message", [](KChatSDK& s, int64_t tag, double t) { s.kchatSendMsg("bob", "hi", "", tag, 1, 1, t, nullptr); },
         "sendMsg:%:ok", "timeout:%:32", message, journalled("client_change", "to", "bob")},
        {"voice piece",
         [](KChatSDK& s, int64_t tag, double t) {
           s.kchatSendVoice("bob", "10086-bob-1700000000000-1500", 1, "amr", "", tag, 1, t, nullptr);
         },
         "sendMsg:%:ok", "timeout:%:32", message, journalled("client_change", "to", "bob")},
        {"upload",
         [up](KChatSDK& s, int64_t tag, double t) {
           s.kchatSendFile("bob", "up-" + std::to_string(tag), up, "", 1, tag, 3, 1, t, nullptr);
         },
         "sendFile:%:ok", "timeout:%:32", file, journalled("client_change", "to", "bob")},
        {"forward",
         [nail](KChatSDK& s, int64_t tag, double t) {
           s.kchatForwardFileWithThumbnail("carol", "held-" + std::to_string(tag), "", nail, "", tag, 4, 1, 3'000,
                                           51'200, t, nullptr);
         },
         "forward:%:ok", "timeout:%:32", file, journalled("client_change", "to", "carol")},
        {"sliced download",
         [this](KChatSDK& s, int64_t tag, double t) {
           const std::string fid = "sliced-" + std::to_string(tag);
           heldFile(fid, 6'000, 1'000);
           s.kchatGetFile(fid, 6'000, 1'000, tag, 1, t, nullptr);
         },
         "getFile:%:ok", "timeout:%:32", file,
         [](const std::vector<kit::Value>& since) {
           // Its last batch, which names the last slice, has been asked.
           for (const auto& e : since)
             if (e["event"].textOr("") == "get_file" && e["asked"].size() > 0 &&
                 e["asked"][e["asked"].size() - 1].intOr(0) == 6)
               return true;
           return false;
         }},
        {"whole download",
         [this](KChatSDK& s, int64_t tag, double t) {
           const std::string fid = "whole-" + std::to_string(tag);
           heldFile(fid, 3'000, 51'200);
           s.kchatGetFile(fid, 3'000, tag, t, nullptr);
         },
         "getFile:%:ok", "timeout:%:32", file, journalled("get_file")},
        {"common JSON service",
         [](KChatSDK& s, int64_t tag, double t) { s.dormaCommonWithJson(R"({"op":"x"})", "", tag, t, nullptr); },
         "appService:%:ok", "timeout:%:32", request, journalled("service", "sort", "388")},
        {"contact addresses",
         [](KChatSDK& s, int64_t tag, double t) { s.kchatSendContactAddress("\"13800000000\"", tag, t, nullptr); },
         "appService:%:ok", "timeout:%:32", request, journalled("service", "sort", "321")},
        {"install notice",
         [](KChatSDK& s, int64_t tag, double t) { s.kchatInstallNotice("store", tag, t, nullptr); },
         "appService:%:ok", "timeout:%:32", request, journalled("service", "sort", "353")},
        {"create group",
         [](KChatSDK& s, int64_t tag, double t) { s.kchatCreateGroup({"bob"}, tag, t, nullptr); }, "createGroup:%:",
         "timeout:%:32", request, journalled("create_group")},
        {"manage group",
         [](KChatSDK& s, int64_t tag, double t) { s.kchatManageGroup("7", {"carol"}, 1, tag, t, nullptr); },
         "manageGroup:%:", "timeout:%:32", request, journalled("manage_group")},
        {"group members",
         [this](KChatSDK& s, int64_t tag, double t) {
           const std::string group = "m" + std::to_string(tag);
           gateway_->control(R"({"command": "add_group", "group": ")" + group + R"(", "members": ["bob"]})");
           s.kchatGetGroupMembers(group, tag, t, nullptr);
         },
         "members:G$m%$1:bob:ok", "timeout:%:32", request, journalled("sync"), After::Probe, true},
        {"keep-alive", [](KChatSDK& s, int64_t, double t) { s.kchatKeepAlive(t); }, "keepAlive:ok", "keepAlive:32",
         request, journalled("packet", "callbackId", "20")},
        {"pre-close", [](KChatSDK& s, int64_t, double t) { s.kchatPreClose(t); }, "preClose:ok", "timeout:-5:32",
         request, journalled("packet", "callbackId", "23")},
        {"close", [](KChatSDK& s, int64_t, double t) { s.kchatClose(t); }, "close:ok", "close:32", request,
         journalled("packet", "callbackId", "19"), After::Reconnect},
        {"logout", [](KChatSDK& s, int64_t, double t) { s.kchatLogout(t); }, "logout:ok", "timeout:-4:32", request,
         journalled("packet", "callbackId", "22"), After::Reconnect},
        {"short HTTP request",
         [echo](KChatSDK& s, int64_t tag, double t) {
           s.dormaShortRequest(echo, "POST", "a=1", tag, t, std::nullopt, std::nullopt, {}, nullptr);
         },
         "short:%:ok", "timeout:%:504", transport::kDefaultHttpTimeoutSeconds, nullptr, After::MainLoop},
    };
  }

  // Frames the stalled gateway holds that a row's request sent. A sync that
  // carries no change of the client's and goes on from a folder's key is the
  // client's own: it follows an earlier answer, and may be held first.
  size_t heldRequests() const {
    size_t n = 0;
    for (const auto& f : gateway_->journal("stalled_frame")) {
      const std::string uri = f["uri"].textOr("");
      const bool sync = f["sort"].intOr(0) == 257 && (uri == "00" || uri == "21");
      if (!sync || f["clientChanges"].intOr(0) > 0 || f["key"].textOr("0") == "0") ++n;
    }
    return n;
  }
  size_t heldSoFar(const Kind& kind) const {
    return kind.after == After::MainLoop ? gateway_->journalCount("held") : heldRequests();
  }

  void holdAnswers(const Kind& kind) {
    gateway_->control(kind.after == After::MainLoop ? R"({"command": "hold", "path": "/echo"})"
                                                    : R"({"command": "stall"})");
  }
  void releaseAnswers(const Kind& kind) {
    gateway_->control(kind.after == After::MainLoop
                          ? R"({"command": "release", "path": "/echo", "stop_holding": true})"
                          : R"({"command": "stall", "on": false})");
  }
  // Waits until whatever the late answer leads to has been heard.
  // `lost`: the disconnections heard before the answer was let go.
  void afterTheAnswer(const Kind& kind, size_t journalFrom, int64_t probeTag, size_t lost) {
    if (kind.handled)
      ASSERT_TRUE(until([&] { return kind.handled(gateway_->journalSince(journalFrom)); }))
          << kind.name << ": not handled\n" << dump();
    switch (kind.after) {
      case After::Probe: {
        // Answered in order on the one connection: once the probe is, so is all before it.
        ASSERT_TRUE(sdk_->kchatSendMsg("probe", "p", "", probeTag, 1, 1, 30, nullptr)) << kind.name << "\n" << dump();
        const std::string line = "sendMsg:" + std::to_string(probeTag) + ":ok";
        ASSERT_TRUE(until([&] { return delegate_->countPrefix(line) == 1; })) << kind.name << "\n" << dump();
        break;
      }
      case After::Reconnect: {
        ASSERT_TRUE(until([&] { return delegate_->count("disconnect") > lost; })) << kind.name << "\n" << dump();
        const size_t back = delegate_->count("connected");
        sdk_->kchatReconnect();
        ASSERT_TRUE(until([&] { return delegate_->count("connected") > back; })) << kind.name << "\n" << dump();
        ASSERT_TRUE(until([&] { return sdk_->isRunning(nullptr); })) << kind.name;
        break;
      }
      case After::MainLoop:
        kit::RunLoop::main().runUntil([] { return false; }, 200ms);
        break;
    }
    settle();
  }
};

TEST_F(TimeoutTableTest, EveryRequestHearsItsAnswerOrItsTimeOutOnce) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double timeouts[] = {0, -1, -inf, std::nan(""), inf, 1e17};
  // Longer than every kind's default.
  constexpr auto kLongWait = std::chrono::hours(1);
  int64_t tag = 1000;
  for (const Kind& kind : kinds()) {
    for (const double timeout : timeouts) {
      ++tag;
      const std::string row = std::string(kind.name) + ", time-out " + (std::ostringstream() << timeout).str();
      const std::string answered = tagged(kind.answered, tag), expired = tagged(kind.expired, tag);
      const size_t answers = delegate_->countPrefix(answered), expiries = delegate_->count(expired);
      const size_t journalFrom = gateway_->journalCount();
      const size_t held = heldSoFar(kind);
      holdAnswers(kind);
      kind.call(*sdk_, tag, timeout);
      ASSERT_TRUE(until([&] { return heldSoFar(kind) > held; })) << row << "\n" << dump();

      const bool byDefault = !(std::isfinite(timeout) && timeout > 0);
      if (byDefault) {
        // Not before its default, and then once.
        const auto deadline = std::chrono::milliseconds(static_cast<int64_t>(kind.defaultSeconds * 1000));
        clock_->advance(deadline - 1s);
        settle();
        EXPECT_EQ(delegate_->count(expired), expiries) << row << ": expired early\n" << dump();
        clock_->advance(1s);
        ASSERT_TRUE(until([&] { return delegate_->count(expired) == expiries + 1; })) << row << "\n" << dump();
      } else {
        clock_->advance(kLongWait);
        settle();
        EXPECT_EQ(delegate_->count(expired), expiries) << row << ": expired\n" << dump();
      }

      const size_t lost = delegate_->count("disconnect");
      releaseAnswers(kind);
      if (!byDefault)
        ASSERT_TRUE(until([&] { return delegate_->countPrefix(answered) == answers + 1; })) << row << "\n" << dump();
      afterTheAnswer(kind, journalFrom, 90'000 + tag, lost);
      if (HasFatalFailure()) return;
      if (byDefault) {
        // The late answer is dropped.
        if (!kind.answerIsData)
          EXPECT_EQ(delegate_->countPrefix(answered), answers) << row << ": heard after its time-out\n" << dump();
        EXPECT_EQ(delegate_->count(expired), expiries + 1) << row << "\n" << dump();
      } else {
        EXPECT_EQ(delegate_->countPrefix(answered), answers + 1) << row << "\n" << dump();
        EXPECT_EQ(delegate_->count(expired), expiries) << row << "\n" << dump();
      }
    }
  }
}

// A sign-in, by user and password or by token, against a gateway that takes
// the connection and holds its answer to the handshake: it ends by its
// time-out (error 32) once, at the time-out given or, for 0 or less, NaN and
// +inf, at the sign-in's default; a finite one too large to count in
// milliseconds sets no practical limit, and the late answer signs in. Each
// row runs on a fresh facade and again as a later sign-in of the same facade
// (after a logout, and after the gateway dropped the connection): every
// handshake is timed, not only a connection's first. A time-out leaves the
// state idle, not "connecting", and the answer let go after it is no second
// outcome.
TEST_F(TimeoutTableTest, EverySignInHearsItsAnswerOrItsTimeOutOnce) {
  std::string accessToken, refreshToken;
  transport::KWCoreManager::sharedInstance()->requestTokenWithUDID(
      "udid-1", "client-1", "secret",
      [&](const std::string& access, const std::string& refresh, const std::string&) {
        accessToken = access;
        refreshToken = refresh;
      },
      [](const transport::KChatError& e) { ADD_FAILURE() << e.description; });
  ASSERT_FALSE(accessToken.empty());
  struct Form {
    const char* name;
    std::function<bool(KChatSDK&, double timeout, Error*)> signIn;
  };
  const Form forms[] = {
      {"user and password",
       [](KChatSDK& s, double t, Error* e) {
         return s.kchatLogin(testing::GatewayStandIn::kUser, testing::GatewayStandIn::kPassword, false, t, e);
       }},
      {"token", [&](KChatSDK& s, double t, Error* e) { return s.kchatLoginWithToken(accessToken, refreshToken, false, t, e); }},
  };
  // How the facade came to sign in.
  enum class Road { FreshFacade, AfterLogout, AfterDrop };
  const std::pair<Road, const char*> roads[] = {
      {Road::FreshFacade, "fresh facade"}, {Road::AfterLogout, "after a logout"}, {Road::AfterDrop, "after a drop"}};
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double timeouts[] = {0, -1, -inf, std::nan(""), 20, inf, 1e17};
  auto heldHandshakes = [this] {
    size_t n = 0;
    for (const auto& f : gateway_->journal("stalled_frame")) n += f["callbackId"].textOr("") == "01";
    return n;
  };
  // Signs in with the gateway answering (at once when already signed in).
  auto signedIn = [&](const Form& form, const std::string& row) {
    const size_t answers = delegate_->count("auth:ok");
    Error error;
    ASSERT_TRUE(form.signIn(*sdk_, 30, &error)) << row;
    ASSERT_TRUE(until([&] { return delegate_->count("auth:ok") == answers + 1; })) << row << "\n" << dump();
  };
  for (const auto& [road, roadName] : roads) {
    for (const Form& form : forms) {
      for (const double timeout : timeouts) {
        const std::string row = std::string(roadName) + ", " + form.name + ", time-out " +
                                (std::ostringstream() << timeout).str();
        Error error;
        gateway_->control(R"({"command": "stall", "on": false})");
        if (road == Road::FreshFacade) {
          ASSERT_TRUE(restartFacade(&error)) << row;
        } else {
          signedIn(form, row);
          if (HasFatalFailure()) return;
          const size_t lost = delegate_->count("disconnect"), loggedOut = delegate_->count("logout:ok");
          if (road == Road::AfterLogout) {
            sdk_->kchatLogout(30);
            ASSERT_TRUE(until([&] { return delegate_->count("logout:ok") == loggedOut + 1; })) << row << "\n" << dump();
          } else {
            gateway_->control(R"({"command": "close"})");
          }
          ASSERT_TRUE(until([&] { return delegate_->count("disconnect") > lost; })) << row << "\n" << dump();
        }
        gateway_->control(R"({"command": "stall"})");
        const size_t held = heldHandshakes(), answers = delegate_->count("auth:ok"),
                     expiries = delegate_->count("auth:32");
        ASSERT_TRUE(form.signIn(*sdk_, timeout, &error)) << row;
        ASSERT_TRUE(until([&] { return heldHandshakes() > held; })) << row << "\n" << dump();

        const std::optional<double> expiresAfter =
            !(std::isfinite(timeout) && timeout > 0) ? std::optional(KWSessionManager::kDefaultSignInTimeoutSeconds)
            : timeout < 3600 ? std::optional(timeout)
                             : std::nullopt;
        if (expiresAfter) {
          clock_->advance(std::chrono::milliseconds(static_cast<int64_t>(*expiresAfter * 1000)) - 1s);
          settle();
          EXPECT_EQ(delegate_->count("auth:32"), expiries) << row << ": expired early\n" << dump();
          clock_->advance(1s);
          ASSERT_TRUE(until([&] { return delegate_->count("auth:32") == expiries + 1; })) << row << "\n" << dump();
          EXPECT_EQ(sdk_->stateManager()->state(), transport::KWStateDisconnected) << row;
          // The held answer, let go now, finds its connection gone.
          gateway_->control(R"({"command": "stall", "on": false})");
          clock_->advance(std::chrono::hours(2));
          settle();
          EXPECT_EQ(delegate_->count("auth:ok"), answers) << row << ": answered after its time-out\n" << dump();
          EXPECT_EQ(delegate_->count("auth:32"), expiries + 1) << row << "\n" << dump();
          continue;
        }
        clock_->advance(std::chrono::hours(1));
        settle();
        EXPECT_EQ(delegate_->count("auth:32"), expiries) << row << ": expired\n" << dump();
        gateway_->control(R"({"command": "stall", "on": false})");
        ASSERT_TRUE(until([&] { return delegate_->count("auth:ok") == answers + 1; })) << row << "\n" << dump();
        settle();
        EXPECT_EQ(delegate_->count("auth:32"), expiries) << row;
      }
    }
  }
  gateway_->control(R"({"command": "stall", "on": false})");
}

// A sign-in while signed in with other credentials (a password after the
// registration's token) signs in with them; one with the credentials of the
// session signed in now is answered at once, without a handshake. A second
// registration after a logout signs in on the same facade and, its handshake
// held, ends by the registration's 50 s time-out once.
TEST_F(TimeoutTableTest, ASignInWhileSignedInAndASecondRegistrationEachEndOnce) {
  auto handshakes = [this] { return gateway_->journal("handshake").size(); };
  size_t before = handshakes(), answers = delegate_->count("auth:ok");
  Error error;
  ASSERT_TRUE(sdk_->kchatLogin(testing::GatewayStandIn::kUser, testing::GatewayStandIn::kPassword, false, 10, &error));
  ASSERT_TRUE(until([&] { return delegate_->count("auth:ok") == answers + 1; })) << dump();
  settle();
  EXPECT_EQ(handshakes(), before + 1) << "other credentials go out";
  EXPECT_EQ(gateway_->journal("kbasic").size(), 1u);
  before = handshakes();
  answers = delegate_->count("auth:ok");
  ASSERT_TRUE(sdk_->kchatLogin(testing::GatewayStandIn::kUser, testing::GatewayStandIn::kPassword, false, 10, &error));
  ASSERT_TRUE(until([&] { return delegate_->count("auth:ok") == answers + 1; })) << dump();
  settle();
  EXPECT_EQ(handshakes(), before) << "the session's own credentials are answered at once";
  EXPECT_EQ(sdk_->stateManager()->state(), transport::KWStateConnected);

  const size_t lost = delegate_->count("disconnect");
  sdk_->kchatLogout(30);
  ASSERT_TRUE(until([&] { return delegate_->count("disconnect") > lost; })) << dump();
  gateway_->control(R"({"command": "stall"})");
  const size_t expiries = delegate_->count("auth:32");
  sdk_->registerApp("udid-1", "client-1", "secret", delegate_);
  ASSERT_TRUE(until([&] { return !gateway_->journal("stalled_frame").empty(); })) << dump();
  clock_->advance(std::chrono::milliseconds(static_cast<int64_t>(KChatSDK::kRegisterLoginTimeoutSeconds * 1000)) - 1s);
  settle();
  EXPECT_EQ(delegate_->count("auth:32"), expiries) << "expired early\n" << dump();
  clock_->advance(1s);
  ASSERT_TRUE(until([&] { return delegate_->count("auth:32") == expiries + 1; })) << dump();
  gateway_->control(R"({"command": "stall", "on": false})");
  clock_->advance(std::chrono::hours(2));
  settle();
  EXPECT_EQ(delegate_->count("auth:32"), expiries + 1) << dump();
  EXPECT_EQ(delegate_->count("auth:ok"), answers + 1) << dump();
  EXPECT_EQ(sdk_->stateManager()->state(), transport::KWStateDisconnected);
}

// The facade's own reconnection, and the automatic one after a drop, against
// a gateway that holds the handshake: each attempt ends by its time-out as a
// loss of the connection (onDisconnect, state idle), and the next follows on
// the reconnection schedule, never as a sign-in outcome: a reconnection
// answers no request of the host's, so the state never stays "connecting" and
// the host hears no sign-in it did not ask for. Once the gateway answers, the
// session is connected again.
TEST_F(TimeoutTableTest, AReconnectionWhoseHandshakeIsHeldEndsAndTriesAgain) {
  auto heldHandshakes = [this] {
    size_t n = 0;
    for (const auto& f : gateway_->journal("stalled_frame")) n += f["callbackId"].textOr("") == "01";
    return n;
  };
  const auto timeout = std::chrono::milliseconds(static_cast<int64_t>(KChatSDK::kRegisterLoginTimeoutSeconds * 1000));
  struct Start {
    const char* name;
    bool drop;  // else the facade's reconnection
    // The schedule's waits after the first and the second time-out.
    std::chrono::seconds next, then;
  };
  const Start starts[] = {{"the facade's reconnection", false, 4s, 8s}, {"after a drop", true, 8s, 10s}};
  for (const Start& start : starts) {
    const std::string row = start.name;
    gateway_->control(R"({"command": "stall"})");
    const size_t held = heldHandshakes(), auths = delegate_->countPrefix("auth:"),
                 connected = delegate_->count("connected");
    if (!start.drop) {
      sdk_->kchatReconnect();
    } else {
      // The facade's reconnection left retry on: the drop is retried after 4 s.
      const size_t lost = delegate_->count("disconnect");
      gateway_->control(R"({"command": "close"})");
      ASSERT_TRUE(until([&] { return delegate_->count("disconnect") > lost; })) << row << "\n" << dump();
      settle();
      clock_->advance(4s);
    }
    ASSERT_TRUE(until([&] { return heldHandshakes() == held + 1; })) << row << "\n" << dump();
    EXPECT_EQ(sdk_->stateManager()->state(), transport::KWStateConnecting) << row;
    const size_t lost = delegate_->count("disconnect");
    clock_->advance(timeout - 1s);
    settle();
    EXPECT_EQ(delegate_->count("disconnect"), lost) << row << ": expired early\n" << dump();
    clock_->advance(1s);
    ASSERT_TRUE(until([&] { return delegate_->count("disconnect") == lost + 1; })) << row << "\n" << dump();
    ASSERT_TRUE(until([&] { return sdk_->stateManager()->state() == transport::KWStateDisconnected; })) << row;
    // The state and the loss are told before the next attempt's timer is
    // set on the connection's queue: time moves only once it is set.
    settle();
    // The next attempt on the schedule, and that attempt is timed too.
    clock_->advance(start.next - 1s);
    settle();
    EXPECT_EQ(heldHandshakes(), held + 1) << row << ": retried early\n" << dump();
    clock_->advance(1s);
    ASSERT_TRUE(until([&] { return heldHandshakes() == held + 2; })) << row << "\n" << dump();
    clock_->advance(timeout);
    ASSERT_TRUE(until([&] { return delegate_->count("disconnect") == lost + 2; })) << row << "\n" << dump();
    settle();
    clock_->advance(start.then);
    ASSERT_TRUE(until([&] { return heldHandshakes() == held + 3; })) << row << "\n" << dump();
    gateway_->control(R"({"command": "stall", "on": false})");
    ASSERT_TRUE(until([&] { return delegate_->count("connected") == connected + 1; })) << row << "\n" << dump();
    settle();
    EXPECT_EQ(delegate_->countPrefix("auth:"), auths) << row << ": a reconnection answered as a sign-in\n" << dump();
    ASSERT_TRUE(until([&] { return sdk_->stateManager()->state() == transport::KWStateConnected; })) << row;
    ASSERT_TRUE(until([&] { return sdk_->isRunning(nullptr); })) << row;
  }
}

// A sign-in whose socket the gateway drops before it answers the handshake
// (at once after taking the connection, or once it holds the handshake) ends
// by that loss: error 31 once, on a fresh facade and as a later sign-in of
// the same one, and nothing more however long the clock runs on.
TEST_F(TimeoutTableTest, ASignInWhoseSocketIsLostBeforeItsAnswerEndsOnce) {
  enum class Drop { AtOnce, HandshakeHeld };
  auto lastAuth = [this] {
    std::string last;
    for (const auto& line : delegate_->lines())
      if (line.rfind("auth:", 0) == 0) last = line;
    return last;
  };
  for (const bool fresh : {true, false}) {
    for (const Drop drop : {Drop::AtOnce, Drop::HandshakeHeld}) {
      const std::string row = std::string(fresh ? "fresh facade" : "after a logout") +
                              (drop == Drop::AtOnce ? ", dropped at once" : ", dropped with the handshake held");
      Error error;
      if (fresh) {
        ASSERT_TRUE(restartFacade(&error)) << row;
      } else {
        const size_t answers = delegate_->count("auth:ok");
        ASSERT_TRUE(sdk_->kchatLogin(testing::GatewayStandIn::kUser, testing::GatewayStandIn::kPassword, false, 30,
                                     &error))
            << row;
        ASSERT_TRUE(until([&] { return delegate_->count("auth:ok") == answers + 1; })) << row << "\n" << dump();
        const size_t lost = delegate_->count("disconnect");
        sdk_->kchatLogout(30);
        ASSERT_TRUE(until([&] { return delegate_->count("disconnect") > lost; })) << row << "\n" << dump();
        settle();
      }
      const size_t auths = delegate_->countPrefix("auth:"), handshakes = gateway_->journal("handshake").size();
      const size_t held = gateway_->journal("stalled_frame").size(), refused = gateway_->journal("refused").size();
      if (drop == Drop::AtOnce)
        gateway_->control(R"({"command": "hangup", "roles": ["primary"]})");
      else
        gateway_->control(R"({"command": "stall"})");
      ASSERT_TRUE(sdk_->kchatLogin(testing::GatewayStandIn::kUser, testing::GatewayStandIn::kPassword, false, 20,
                                   &error))
          << row;
      if (drop == Drop::AtOnce) {
        ASSERT_TRUE(until([&] { return gateway_->journal("refused").size() > refused; })) << row << "\n" << dump();
      } else {
        ASSERT_TRUE(until([&] { return gateway_->journal("stalled_frame").size() > held; })) << row << "\n" << dump();
        gateway_->control(R"({"command": "close"})");
      }
      ASSERT_TRUE(until([&] { return delegate_->countPrefix("auth:") > auths; })) << row << ": never ended\n" << dump();
      EXPECT_EQ(lastAuth(), "auth:31") << row << "\n" << dump();
      gateway_->control(R"({"command": "hangup", "roles": []})");
      gateway_->control(R"({"command": "stall", "on": false})");
      clock_->advance(std::chrono::hours(2));
      settle();
      EXPECT_EQ(delegate_->countPrefix("auth:"), auths + 1) << row << ": more than one outcome\n" << dump();
      EXPECT_EQ(gateway_->journal("handshake").size(), handshakes) << row << ": signed in behind the host's back";
      EXPECT_EQ(sdk_->stateManager()->state(), session::KWStateOffline) << row;
    }
  }
}

// A later sign-in that no host took ends with error 31; the facade's
// reconnection afterwards, which the gateway answers, is a reconnection
// only: connected again, and no second outcome for that sign-in.
TEST_F(TimeoutTableTest, ASignInNoHostTookHearsNothingMoreWhenAReconnectionSucceeds) {
  const char* everyHost = R"({"command": "%", "roles": ["primary", "wifi", "fallback"]})";
  auto onEveryHost = [&](const std::string& command) {
    std::string text = everyHost;
    text.replace(text.find('%'), 1, command);
    return gateway_->control(text);
  };
  const size_t lost = delegate_->count("disconnect");
  sdk_->kchatLogout(30);
  ASSERT_TRUE(until([&] { return delegate_->count("disconnect") > lost; })) << dump();
  onEveryHost("refuse");
  const size_t auths = delegate_->countPrefix("auth:");
  Error error;
  ASSERT_TRUE(
      sdk_->kchatLogin(testing::GatewayStandIn::kUser, testing::GatewayStandIn::kPassword, false, 20, &error));
  ASSERT_TRUE(until([&] { return delegate_->countPrefix("auth:") > auths; })) << dump();
  EXPECT_EQ(delegate_->count("auth:31"), 1u) << dump();
  onEveryHost("accept");
  const size_t connected = delegate_->count("connected");
  sdk_->kchatReconnect();
  ASSERT_TRUE(until([&] { return delegate_->count("connected") > connected; })) << dump();
  clock_->advance(std::chrono::hours(1));
  settle();
  EXPECT_EQ(delegate_->countPrefix("auth:"), auths + 1) << "the failed sign-in was answered again\n" << dump();
}

// Two sign-ins in a row (a second tap), the second most often before the
// first's socket has connected: the second waits for the first, which signs
// in, and is then answered at once; each tap hears its own outcome, on a
// fresh facade as after a logout, never an error.
TEST_F(TimeoutTableTest, TwoSignInsInARowEachEndSignedIn) {
  for (const bool fresh : {true, false}) {
    for (int round = 0; round < 3; ++round) {
      const std::string row = std::string(fresh ? "fresh facade" : "after a logout") + ", round " +
                              std::to_string(round);
      Error error;
      if (fresh) {
        ASSERT_TRUE(restartFacade(&error)) << row;
      } else {
        const size_t lost = delegate_->count("disconnect");
        sdk_->kchatLogout(30);
        ASSERT_TRUE(until([&] { return delegate_->count("disconnect") > lost; })) << row << "\n" << dump();
        settle();
      }
      const size_t auths = delegate_->countPrefix("auth:"), answers = delegate_->count("auth:ok");
      for (int tap = 0; tap < 2; ++tap)
        ASSERT_TRUE(sdk_->kchatLogin(testing::GatewayStandIn::kUser, testing::GatewayStandIn::kPassword, false, 20,
                                     &error))
            << row;
      ASSERT_TRUE(until([&] { return delegate_->countPrefix("auth:") == auths + 2; })) << row << "\n" << dump();
      clock_->advance(std::chrono::minutes(2));
      settle();
      EXPECT_EQ(delegate_->count("auth:ok"), answers + 2) << row << "\n" << dump();
      EXPECT_EQ(delegate_->countPrefix("auth:"), auths + 2) << row << "\n" << dump();
      EXPECT_EQ(sdk_->stateManager()->state(), transport::KWStateConnected) << row << "\n" << dump();
    }
  }
}

// The tags -1 to -5 are the session's own operations' (sign-in, keep-alive,
// close, logout, pre-close). Every operation that reports with a caller's tag
// refuses them with the argument error and sends nothing, so a keep-alive
// under way hears its own answer, and no send under such a tag goes
// unreported or takes the keep-alive's outcome.
TEST_F(TimeoutTableTest, TheSessionsOwnTagsAreRefusedToCallers) {
  struct Operation {
    const char* name;
    std::function<bool(KChatSDK&, int64_t tag, Error*)> call;  // whether it was taken
  };
  const std::string up = (dir_ / "up.bin").string(), nail = (dir_ / "nail.jpg").string();
  heldFile("held-sliced", 6'000, 1'000);
  heldFile("held-whole", 3'000, 51'200);
  const Operation operations[] = {
      {"message", [](KChatSDK& s, int64_t tag, Error* e) { return s.kchatSendMsg("bob", "hi", "", tag, 1, 1, 30, e); }},
      {"voice piece",
       [](KChatSDK& s, int64_t tag, Error* e) {
         return s.kchatSendVoice("bob", "10086-bob-1700000000000-1500", 1, "amr", "", tag, 1, 30, e);
       }},
      {"upload",
       [&](KChatSDK& s, int64_t tag, Error* e) {
         return s.kchatSendFile("bob", std::nullopt, up, "", 1, tag, 3, 1, 30, e).has_value();
       }},
      {"upload with thumbnail",
       [&](KChatSDK& s, int64_t tag, Error* e) {
         return s.kchatSendFileWithThumbnail("bob", std::nullopt, up, nail, "", 1, tag, 3, 1, 30, e).has_value();
       }},
      {"forward",
       [&](KChatSDK& s, int64_t tag, Error* e) {
         return s.kchatForwardFileWithThumbnail("carol", "held-whole", "", nail, "", tag, 4, 1, 3'000, 51'200, 30, e)
             .has_value();
       }},
      {"sliced download",
       [](KChatSDK& s, int64_t tag, Error* e) { return s.kchatGetFile("held-sliced", 6'000, 1'000, tag, 1, 30, e); }},
      {"whole download",
       [](KChatSDK& s, int64_t tag, Error* e) { return s.kchatGetFile("held-whole", 3'000, tag, 30, e); }},
      {"common JSON service",
       [](KChatSDK& s, int64_t tag, Error* e) { return s.dormaCommonWithJson(R"({"op":"x"})", "", tag, 30, e); }},
      {"contact addresses",
       [](KChatSDK& s, int64_t tag, Error* e) { return s.kchatSendContactAddress("\"13800000000\"", tag, 30, e); }},
      {"install notice", [](KChatSDK& s, int64_t tag, Error* e) { return s.kchatInstallNotice("store", tag, 30, e); }},
      {"create group", [](KChatSDK& s, int64_t tag, Error* e) { return s.kchatCreateGroup({"bob"}, tag, 30, e); }},
      {"manage group",
       [](KChatSDK& s, int64_t tag, Error* e) { return s.kchatManageGroup("7", {"carol"}, 1, tag, 30, e); }},
      {"group members", [](KChatSDK& s, int64_t tag, Error* e) { return s.kchatGetGroupMembers("7", tag, 30, e); }},
  };
  // A keep-alive waits for its answer, which the gateway holds.
  gateway_->control(R"({"command": "stall"})");
  const size_t before = heldRequests();
  sdk_->kchatKeepAlive(30);
  ASSERT_TRUE(until([&] { return heldRequests() == before + 1; })) << dump();
  const size_t callbacks = delegate_->lines().size();
  for (const int64_t tag : {-1, -2, -3, -4, -5}) {
    for (const Operation& operation : operations) {
      const std::string row = std::string(operation.name) + ", tag " + std::to_string(tag);
      Error error;
      EXPECT_FALSE(operation.call(*sdk_, tag, &error)) << row;
      EXPECT_EQ(error ? error->code : 0, 11) << row;
      EXPECT_EQ(error ? error->description : "", "tag is reserved") << row;
    }
  }
  settle();
  EXPECT_EQ(heldRequests(), before + 1) << "a refused operation sent something\n" << dump();
  // The keep-alive's answer is its own, heard once; nothing is reported under
  // a reserved tag.
  gateway_->control(R"({"command": "stall", "on": false})");
  ASSERT_TRUE(until([&] { return delegate_->count("keepAlive:ok") == 1; })) << dump();
  settle();
  const auto lines = delegate_->lines();
  for (auto line = lines.begin() + static_cast<long>(callbacks); line != lines.end(); ++line)
    EXPECT_EQ(line->find(":-"), std::string::npos) << *line << "\n" << dump();
  EXPECT_EQ(delegate_->count("keepAlive:ok"), 1u) << dump();
}

}  // namespace
}  // namespace messaging::api
