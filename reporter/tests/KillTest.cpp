// The events a launch files outlive its end without notice: real launches of
// a program carrying the reporter (reporter_launch), each ended with SIGKILL,
// against the analytics stand-in. A launch is killed after filing, after a
// refused batch and after an accepted one; two copies share one store, and
// one of them is killed with its batch in flight. Judged by the stand-in's
// own journal: every event filed is in exactly one batch the server took
// (its answer "200"), and nothing else is.
#include <signal.h>

#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include "kit/foundation/RunLoop.h"
#include "kit/foundation/tests/TempRoot.h"
#include "kit/net/HttpSession.h"
#include "kit/net/tests/ServerProcess.h"
#include "reporter/tests/ReporterFixture.h"

namespace reporter::testing {
namespace {

using kit::Value;
using kit::net::testing::ServerProcess;

// A launch's answer to one command; its first line ("ready") once started.
constexpr auto kAnswerWait = std::chrono::seconds(40);
// The server's upload interval: no timer tick falls within a row, so only the
// commands upload.
constexpr const char* kNoTickConfig = R"({"time": 86400})";

// One launch of reporter_launch, fed commands through its command file.
class Launch {
 public:
  Launch(const std::filesystem::path& root, const std::string& host, const std::filesystem::path& commands)
      : commands_(commands),
        process_(std::vector<std::string>{VT_REPORTER_LAUNCH, root.string(), host, commands.string()}) {
    std::ofstream(commands_, std::ios::trunc).flush();
  }
  bool ready() { return process_.readLine(false, kAnswerWait) == std::optional<std::string>("ready"); }
  std::string ask(const std::string& command) {
    std::ofstream(commands_, std::ios::app) << command << "\n";
    return process_.readLine(false, kAnswerWait).value_or("(no answer in time)");
  }
  // Ended without notice, as a crash or a power loss would end it.
  void kill() {
    ::kill(process_.pid(), SIGKILL);
  }

 private:
  std::filesystem::path commands_;
  ServerProcess process_;
};

struct Act {
  enum class Kind { Start, Ask, Kill, Rules, AwaitBatchOf } kind;
  char launch = 0;
  std::string text;    // the command, the rules, or the user whose batch is awaited
  std::string expect;  // the launch's answer
};
Act start(char l) { return {Act::Kind::Start, l, {}, {}}; }
Act ask(char l, std::string command, std::string expect) {
  return {Act::Kind::Ask, l, std::move(command), std::move(expect)};
}
Act killed(char l) { return {Act::Kind::Kill, l, {}, {}}; }
Act rules(std::string json) { return {Act::Kind::Rules, 0, std::move(json), {}}; }
Act awaitBatchOf(std::string uid) { return {Act::Kind::AwaitBatchOf, 0, std::move(uid), {}}; }

struct Row {
  const char* name;
  std::vector<Act> acts;
  std::vector<std::string> filed;  // each to be taken by the server exactly once
};

class KillTest : public ::testing::Test {
 protected:
  void SetUp() override { kit::RunLoop::main().bindToCurrentThread(); }

  // Plays a row; answers what went wrong, empty when nothing did.
  std::string play(const Row& row) {
    kit::testing::TempRoot root;
    AnalyticsServer server(root.path, {"--config", kNoTickConfig});
    if (server.port() == 0) return "the analytics stand-in did not start";
    std::map<char, std::unique_ptr<Launch>> launches;
    std::string wrong;
    for (const Act& act : row.acts) {
      switch (act.kind) {
        case Act::Kind::Start: {
          auto launch = std::make_unique<Launch>(root.path / "data", server.root(),
                                                 root.path / (std::string("commands-") + act.launch));
          if (!launch->ready()) return std::string("launch ") + act.launch + " did not start";
          launches[act.launch] = std::move(launch);
          break;
        }
        case Act::Kind::Ask: {
          const std::string answer = launches.at(act.launch)->ask(act.text);
          if (answer != act.expect)
            wrong += std::string("launch ") + act.launch + " answered \"" + act.text + "\" with \"" + answer +
                     "\", not \"" + act.expect + "\"\n";
          break;
        }
        case Act::Kind::Kill:
          launches.at(act.launch)->kill();
          break;
        case Act::Kind::Rules:
          if (!setRules(server, act.text)) return "the stand-in took no rules";
          break;
        case Act::Kind::AwaitBatchOf:
          if (!awaitBatch(server, act.text)) return "no batch with " + act.text + " reached the stand-in";
          break;
      }
    }
    for (auto& [name, launch] : launches) launch->kill();

    // The server's record: how often each user's login was in a batch it took.
    std::map<std::string, int> taken;
    for (const Value& batch : takenBatches(server))
      for (const Value& login : batch["login"].isArray() ? batch["login"].items() : Value::Array{})
        ++taken[login["uid"].textOr("?")];
    for (const std::string& uid : row.filed)
      if (taken[uid] != 1) wrong += uid + " was taken " + std::to_string(taken[uid]) + " times\n";
    for (const auto& [uid, times] : taken)
      if (std::find(row.filed.begin(), row.filed.end(), uid) == row.filed.end())
        wrong += uid + ", never filed, was taken " + std::to_string(times) + " times\n";
    return wrong;
  }

  // The batches the stand-in answered "200" (a request's last answer holds).
  static std::vector<Value> takenBatches(const AnalyticsServer& server) {
    std::map<int64_t, Value> requests, answers;
    for (const Value& e : server.journal()) {
      if (e["path"].textOr("") == "/bi") requests[e["seq"].intOr(-1)] = e["json"];
      if (e.contains("answer_to")) answers[e["answer_to"].intOr(-1)] = e;
    }
    std::vector<Value> out;
    for (const auto& [seq, batch] : requests) {
      auto a = answers.find(seq);
      if (a != answers.end() && !a->second.contains("dropped") && a->second["status"].intOr(0) == 200 &&
          a->second["body"].textOr("") == TRReporter::kAcceptedReply)
        out.push_back(batch);
    }
    return out;
  }

  static bool setRules(const AnalyticsServer& server, const std::string& json) {
    kit::net::HttpRequest request;
    request.method = kit::net::Method::Post;
    request.url = server.root() + "/__control";
    request.body = json;
    bool done = false, ok = false;
    kit::net::HttpSession().send(request, [&](const kit::net::HttpResult& r) {
      ok = r.ok();
      done = true;
    });
    return kit::RunLoop::main().runUntil([&] { return done; }, kAnswerWait) && ok;
  }

  static bool awaitBatch(const AnalyticsServer& server, const std::string& uid) {
    const auto end = std::chrono::steady_clock::now() + kAnswerWait;
    while (std::chrono::steady_clock::now() < end) {
      for (const Value& e : server.journal("/bi"))
        for (const Value& login : e["json"]["login"].isArray() ? e["json"]["login"].items() : Value::Array{})
          if (login["uid"].textOr("") == uid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
};

TEST_F(KillTest, EveryEventFiledIsTakenOnceAfterEndsWithoutNotice) {
  const Row rows[] = {
      {"a kill after filing",
       {start('A'), ask('A', "file a1", "filed a1"), ask('A', "file a2", "filed a2"), killed('A'),  //
        start('B'), ask('B', "report", "accepted"), killed('B'),                                     //
        start('C'), ask('C', "report", "nothing")},
       {"a1", "a2"}},
      {"a kill after a refused batch",
       {rules(R"({"rules": [{"path": "/bi", "body": "500", "times": 1}]})"),  //
        start('A'), ask('A', "file a1", "filed a1"), ask('A', "report", "refused"), ask('A', "file a2", "filed a2"),
        killed('A'),                                              //
        start('B'), ask('B', "report", "accepted"), killed('B'),  //
        start('C'), ask('C', "report", "nothing")},
       {"a1", "a2"}},
      {"a kill after an accepted batch",
       {start('A'), ask('A', "file a1", "filed a1"), ask('A', "report", "accepted"), ask('A', "file a2", "filed a2"),
        killed('A'),                                              //
        start('B'), ask('B', "report", "accepted"), killed('B'),  //
        start('C'), ask('C', "report", "nothing")},
       {"a1", "a2"}},
      // Each copy's filings reach the other's uploads, and what one took
      // the other does not send again.
      {"two copies sharing the store",
       {start('A'), start('B'), ask('A', "file a1", "filed a1"), ask('B', "file b1", "filed b1"),
        ask('A', "file a2", "filed a2"), ask('B', "report", "accepted"), ask('A', "file a3", "filed a3"),
        killed('A'), killed('B'),  //
        start('C'), ask('C', "report", "accepted"), ask('C', "report", "nothing")},
       {"a1", "a2", "a3", "b1"}},
      // The batch of a copy killed while it was in flight (the server never
      // answered it) is left to the other copy while the first runs, and
      // pending again once it has gone.
      {"a copy killed with its batch in flight",
       {rules(R"({"rules": [{"path": "/bi", "mode": "drop", "delay_ms": 2000, "times": 1}]})"),  //
        start('A'), start('B'), ask('A', "file a1", "filed a1"), ask('A', "send", "sending"), awaitBatchOf("a1"),
        ask('B', "file b1", "filed b1"), ask('B', "report", "accepted"), killed('A'),  //
        start('C'), ask('C', "report", "accepted"), ask('C', "report", "nothing")},
       {"a1", "b1"}},
  };
  for (const Row& row : rows) {
    const std::string failure = play(row);
    EXPECT_TRUE(failure.empty()) << row.name << ":\n" << failure;
  }
}

}  // namespace
}  // namespace reporter::testing
