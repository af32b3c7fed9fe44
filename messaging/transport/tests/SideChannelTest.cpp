// The side channel's asynchronous requests against the messaging gateway
// stand-in on loopback: five at a time on the shared queue, upload progress
// as the body goes out, each variant answered exactly once (reply, failure or
// time-out on the virtual clock), bad replies ending in one error, values
// reaching the peer exactly as given, and the host-list manager as a receiver.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpSession.h"
#include "messaging/transport/CoreHelper.h"
#include "messaging/transport/HttpRequestQueue.h"
#include "messaging/transport/KWCoreManager.h"
#include "messaging/transport/KWHttpRequest.h"
#include "messaging/transport/tests/GatewayFixture.h"

namespace messaging::transport {
namespace {

using namespace std::chrono_literals;
namespace Http = KWHttpRequest;

// What one request of the callbacks variant answered: every completion is kept.
struct Answers {
  std::vector<std::string> lines;  // "ok:<body>" or "error:<domain>:<code>"
  std::vector<float> progress;
  Http::CompletionHandler completion() {
    return [this](const std::optional<kit::net::HttpResponse>&, const std::string& body,
                  const std::optional<KChatError>& e) {
      lines.push_back(e ? "error:" + e->domain + ":" + std::to_string(e->code) : "ok:" + body);
    };
  }
  Http::ProgressHandler progressHandler() {
    return [this](float f) { progress.push_back(f); };
  }
};

// The facade's side as a test sees it: every result it is handed, as a line.
class ShortRequests final : public KWShortRequestInstance {
 public:
  void onShortResponse(const std::optional<std::string>& data, int64_t id, const std::optional<KChatError>& e) override {
    lines.push_back("response:" + std::to_string(id) + ":" + (e ? "error" : data ? "data" : "none"));
  }
  void onShortProgress(float, int64_t id) override { lines.push_back("progress:" + std::to_string(id)); }
  void onShortTimeout(int64_t id, const KChatError& e) override {
    lines.push_back("timeout:" + std::to_string(id) + ":" + e.domain + ":" + std::to_string(e.code));
  }
  std::vector<std::string> lines;
};

class AsyncSideChannelTest : public testing::GatewayFixture {
 protected:
  void SetUp() override {
    GatewayFixture::SetUp();
    KWCoreManager::purgeSharedInstance();
    HostsManager::purgeSharedInstance();
    HttpRequestQueue::purgeSharedInstance();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(gateway_->http()) + path; }
  // Runs the main loop until `done` (20 s of real time at most). Polled: some
  // conditions are the stand-in's, which hands the loop no work when they change.
  static bool until(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < limit) {
      kit::RunLoop::main().runOnce();
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Runs what the main loop has been handed so far: anything a request could
  // still report once its peer has finished with it.
  static void drain() {
    for (int i = 0; i < 3; ++i) kit::RunLoop::main().runOnce();
  }
  // Whether the stand-in has finished with `times` requests for `target` (replied or failed).
  bool ended(const std::string& target, size_t times = 1) const {
    size_t n = 0;
    for (const auto* event : {"http_done", "http_error"})
      for (const auto& e : gateway_->journal(event)) n += e["target"].textOr("") == target;
    return n >= times;
  }
  bool opened(const std::string& target) const {
    const auto all = journalled("http_open");
    return std::find(all.begin(), all.end(), target) != all.end();
  }
  int held() const {
    auto v = kit::Value::parseJson(gateway_->control(R"({"command": "held"})"));
    return v.ok() ? static_cast<int>(v.value()["held"].intOr(-1)) : -1;
  }
  void hold(const std::string& path) { gateway_->control(R"({"command": "hold", "path": ")" + path + "\"}"); }
  void release(int count) { gateway_->control(R"({"command": "release", "count": )" + std::to_string(count) + "}"); }
  // The targets of the stand-in's journal entries of one kind, in order.
  std::vector<std::string> journalled(const std::string& event) const {
    std::vector<std::string> out;
    for (const auto& e : gateway_->journal(event)) out.push_back(e["target"].textOr(""));
    return out;
  }
  static std::map<std::string, size_t> counts(const std::vector<std::string>& lines) {
    std::map<std::string, size_t> out;
    for (const auto& l : lines) ++out[l];
    return out;
  }
};

TEST_F(AsyncSideChannelTest, SixRequestsAtOnceRunFiveAtATime) {
  hold("/held");
  std::vector<Answers> answers(6);
  for (size_t i = 0; i < answers.size(); ++i)
    Http::sendAsyncRequestWithMethod_completionHandler("GET", url("/held"), {{"n", std::to_string(i)}}, std::nullopt,
                                                       {}, kit::Value(), static_cast<int64_t>(i), 30,
                                                       answers[i].completion(), nullptr);
  ASSERT_TRUE(until([&] { return held() == 5; })) << gateway_->journalText();
  auto queue = HttpRequestQueue::sharedInstance();
  EXPECT_EQ(queue->runningCount(), 5u);
  EXPECT_EQ(queue->waitingCount(), 1u) << "the sixth waits on the client";
  EXPECT_EQ(journalled("http_open").size(), 5u) << "the sixth has not reached the peer";

  release(1);
  ASSERT_TRUE(until([&] { return journalled("http_open").size() == 6 && held() == 5; })) << gateway_->journalText();
  // The sixth opened only after one had ended.
  const auto events = gateway_->journal();
  size_t firstDone = 0, sixthOpen = 0;
  for (size_t i = 0, opens = 0; i < events.size(); ++i) {
    const std::string e = events[i]["event"].textOr("");
    if (e == "http_done" && !firstDone) firstDone = i;
    if (e == "http_open" && ++opens == 6) sixthOpen = i;
  }
  EXPECT_GT(firstDone, 0u);
  EXPECT_GT(sixthOpen, firstDone);

  gateway_->control(R"({"command": "release", "stop_holding": true, "path": "/held"})");
  ASSERT_TRUE(until([&] {
    size_t n = 0;
    for (const auto& a : answers) n += a.lines.size();
    return n == 6;
  }));
  drain();
  for (size_t i = 0; i < answers.size(); ++i) {
    ASSERT_EQ(answers[i].lines.size(), 1u) << i;
    auto echo = kit::Value::parseJson(answers[i].lines[0].substr(3));
    ASSERT_TRUE(echo.ok()) << answers[i].lines[0];
    EXPECT_EQ(echo.value()["query"]["n"].textOr(""), std::to_string(i));
  }
  EXPECT_EQ(queue->runningCount(), 0u);
}

TEST_F(AsyncSideChannelTest, UploadProgressOfFiveMegabytesRisesInStepsToOne) {
  std::string data(5 * 1024 * 1024, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  Answers a;
  Http::sendAsyncRequestWithMethod_completionHandler("POST", url("/echo"), {{"gid", "7"}},
                                                     Http::FilePart{"", data}, {}, kit::Value(), 1, 60,
                                                     a.completion(), a.progressHandler());
  ASSERT_TRUE(until([&] { return !a.lines.empty(); }));
  ASSERT_EQ(a.lines.size(), 1u);
  auto echo = kit::Value::parseJson(a.lines[0].substr(3));
  ASSERT_TRUE(echo.ok()) << a.lines[0];
  EXPECT_EQ(echo.value()["files"]["pic"]["size"].intOr(0), static_cast<int64_t>(data.size()));
  EXPECT_EQ(echo.value()["form"]["gid"].textOr(""), "7");
  ASSERT_GE(a.progress.size(), 3u) << "several steps, not one report at the end";
  EXPECT_EQ(a.progress.back(), 1.0f);
  EXPECT_GT(a.progress.front(), 0.1f);
  for (size_t i = 1; i < a.progress.size(); ++i) {
    EXPECT_GT(a.progress[i], a.progress[i - 1]) << i;
    if (a.progress[i] != 1.0f) EXPECT_GT(a.progress[i] - a.progress[i - 1], 0.1f) << i;
  }
}

TEST_F(AsyncSideChannelTest, AReceiverHearsItsResponseErrorAndTimeoutOnce) {
  struct Receiver : HttpRequestDelegate {
    std::vector<std::string> lines;
    Receiver(bool answersErrors) {
      receiveAsyncResponse = [this](const std::string&, int64_t id) { lines.push_back("response:" + std::to_string(id)); };
      if (answersErrors)
        receiveAsyncError = [this](const KChatError&, int64_t id) { lines.push_back("error:" + std::to_string(id)); };
      receiveAsyncTimeout = [this](int64_t id) { lines.push_back("timeout:" + std::to_string(id)); };
    }
  };
  auto full = std::make_shared<Receiver>(true);
  auto partial = std::make_shared<Receiver>(false);  // lacks the error slot: hears no reply either
  hold("/slow");
  Http::sendAsyncRequestWithMethod_delegate("GET", url("/echo"), {}, std::nullopt, {}, 1, 5, full);
  Http::sendAsyncRequestWithMethod_delegate("GET", "http://127.0.0.1:1/closed", {}, std::nullopt, {}, 2, 5, full);
  Http::sendAsyncRequestWithMethod_delegate("GET", url("/slow"), {}, std::nullopt, {}, 3, 5, full);
  Http::sendAsyncRequestWithMethod_delegate("GET", url("/echo"), {}, std::nullopt, {}, 4, 5, partial);
  Http::sendAsyncRequestWithMethod_delegate("GET", url("/slow"), {}, std::nullopt, {}, 5, 5, partial);
  // Every reply but the two held has reached the client before the clock
  // moves (the partial receiver hears none, so only the session can say so):
  // a reply still on its way would meet its time-out first.
  ASSERT_TRUE(until([&] {
    return full->lines.size() == 2 && held() == 2 && kit::net::HttpSession::outstanding() == 2;
  })) << gateway_->journalText();
  EXPECT_EQ(counts(full->lines), (std::map<std::string, size_t>{{"response:1", 1}, {"error:2", 1}}));
  clock_->advance(5s);
  ASSERT_TRUE(until([&] { return full->lines.size() == 3 && partial->lines.size() == 1; }))
      << ::testing::PrintToString(full->lines) << ::testing::PrintToString(partial->lines) << "\n"
      << gateway_->journalText();
  release(2);  // the slow peer answers after the time-out: nobody hears it
  ASSERT_TRUE(until([&] { return ended("/slow", 2); }));
  drain();
  EXPECT_EQ(counts(full->lines), (std::map<std::string, size_t>{{"response:1", 1}, {"error:2", 1}, {"timeout:3", 1}}));
  EXPECT_EQ(partial->lines, std::vector<std::string>{"timeout:5"});
}

TEST_F(AsyncSideChannelTest, TheFacadeVariantIsAnsweredOnceByReplyFailureOrTimeout) {
  auto facade = std::make_shared<ShortRequests>();
  hold("/slow");
  KWCoreManager::sharedInstance()->update([](KWCoreFields& f) { f.platform = 1; });
  Http::sendAsyncRequestWithMethod_instance("POST", url("/echo"), {{"a", "1"}}, Http::FilePart{"", "bytes"}, {}, 1, 5,
                                            facade);
  Http::sendAsyncRequestWithMethod_instance("GET", "HTTP://127.0.0.1:1/closed", {}, std::nullopt, {}, 2, 5, facade);
  Http::sendAsyncRequestWithMethod_instance("GET", "/slow", {}, std::nullopt, {}, 3, 5, facade);  // after the API base
  ASSERT_TRUE(until([&] { return held() == 1 && counts(facade->lines).count("response:2:error"); }))
      << gateway_->journalText();
  ASSERT_TRUE(until([&] { return counts(facade->lines).count("response:1:data"); }));
  clock_->advance(5s);
  ASSERT_TRUE(until([&] { return counts(facade->lines).count("timeout:3:Short Request timeout:504"); }));
  release(1);
  ASSERT_TRUE(until([&] { return ended("/slow"); }));
  drain();
  const auto c = counts(facade->lines);
  EXPECT_EQ(c.at("response:1:data"), 1u);
  EXPECT_EQ(c.at("response:2:error"), 1u);
  EXPECT_EQ(c.at("timeout:3:Short Request timeout:504"), 1u);
  EXPECT_FALSE(c.count("response:3:data")) << "a late reply after the time-out";
  EXPECT_TRUE(c.count("progress:1")) << "the upload's progress reached the facade";
}

TEST_F(AsyncSideChannelTest, ABadReplyEndsInOneErrorAndNothingAfter) {
  struct Case {
    const char* name;
    std::string shape;  // the stand-in's rule for the next reply of the path
    bool needsTimer;    // the transfer cannot end by itself: the time-out ends it
    std::string line;
  };
  const Case cases[] = {
      {"reply cut short", R"("cut": 10)", false, "error:HttpTransport"},
      {"lying Content-Length", R"("content_length": 100000)", true, "error:KChatErrorDomain:21"},
      {"slow peer", "", true, "error:KChatErrorDomain:21"},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = "/bad" + std::to_string(++n);
    if (c.shape.empty())
      hold(path);
    else
      gateway_->control(R"({"command": "http_shape", "path": ")" + path + "\", " + c.shape + "}");
    Answers a;
    Http::sendAsyncRequestWithMethod_completionHandler("GET", url(path), {}, std::nullopt, {}, kit::Value(), n, 3,
                                                       a.completion(), nullptr);
    if (c.needsTimer) {
      ASSERT_TRUE(until([&] { return opened(path); })) << c.name;
      drain();
      EXPECT_TRUE(a.lines.empty()) << c.name << ": nothing before the time-out";
      clock_->advance(3s);
    }
    ASSERT_TRUE(until([&] { return !a.lines.empty(); })) << c.name;
    release(1);
    ASSERT_TRUE(until([&] { return ended(path); })) << c.name;
    drain();
    ASSERT_EQ(a.lines.size(), 1u) << c.name;
    EXPECT_EQ(a.lines[0].rfind(c.line, 0), 0u) << c.name << ": " << a.lines[0];
  }
}

TEST_F(AsyncSideChannelTest, ValuesReachThePeerExactlyAsGiven) {
  const kit::net::Fields params{{"plain", "50%25 off & more=yes"}, {"text", "中文 +/?"}, {"empty", ""}};
  const std::pair<std::string, bool> roads[] = {{"GET", false}, {"POST", false}, {"POST", true}};
  for (const auto& [method, multipart] : roads) {
    Answers a;
    std::optional<Http::FilePart> file;
    if (multipart) file = Http::FilePart{"doc", "x"};
    Http::sendAsyncRequestWithMethod_completionHandler(method, url("/echo"), params, file, {}, kit::Value(), 1, 10,
                                                       a.completion(), nullptr);
    ASSERT_TRUE(until([&] { return !a.lines.empty(); }));
    auto echo = kit::Value::parseJson(a.lines[0].substr(3));
    ASSERT_TRUE(echo.ok()) << a.lines[0];
    const kit::Value& got = echo.value()[method == "GET" ? "query" : "form"];
    for (const auto& [name, value] : params) EXPECT_EQ(got[name].textOr("?"), value) << method << " " << name;
  }
  // Wire text from a caller: each value is taken as written, "%41" included.
  const auto sync = Http::sendRequestWithMethod("POST", url("/echo"), Http::paramsFromText("a=%41&b=x=y"), {}, 10);
  ASSERT_TRUE(sync.body) << sync.error;
  auto echo = kit::Value::parseJson(*sync.body);
  ASSERT_TRUE(echo.ok());
  EXPECT_EQ(echo.value()["form"]["a"].textOr(""), "%41");
  EXPECT_EQ(echo.value()["form"]["b"].textOr(""), "x=y");
}

TEST_F(AsyncSideChannelTest, TheHostListManagerIsAReceiverOfItsFetch) {
  KWCoreManager::sharedInstance()->update([](KWCoreFields& f) { f.netState = "WWAN"; });
  gateway_->control(R"({"command": "host_list", "hosts": ["gw1.example.test", "gw2.example.test"]})");
  auto hosts = HostsManager::sharedInstance();
  hosts->requestHosts();
  ASSERT_TRUE(until([&] { return hosts->hosts().size() == 3; }));
  EXPECT_EQ(hosts->hosts()[1].host, "gw2.example.test");
  // A fetch that times out leaves the defaults; a purged manager hears nothing.
  hold("/gwIpList");
  HostsManager::purgeSharedInstance();
  auto fresh = HostsManager::sharedInstance();
  fresh->requestHosts();
  HostsManager::purgeSharedInstance();
  ASSERT_TRUE(until([&] { return held() == 1; }));
  clock_->advance(5s);
  drain();
  release(1);
  ASSERT_TRUE(until([&] { return ended("/gwIpList", 2); }));
  drain();
  EXPECT_EQ(fresh->hosts().size(), 1u) << "the released manager kept its defaults";
}

}  // namespace
}  // namespace messaging::transport
