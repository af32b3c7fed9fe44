#pragma once
// Shared pieces of the kit/net tests: the API stand-in and the PHP peer started
// on loopback, a way to wait for one completion, and the journal reader.
#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/crypto/Crypto.h"
#include "kit/foundation/RunLoop.h"
#include "kit/net/HttpSession.h"
#include "kit/net/tests/ServerProcess.h"

namespace kit::net::testing {

constexpr std::chrono::seconds kWaitLimit{20};

// What one request delivered, and on which thread.
struct Delivered {
  HttpResult result;
  std::thread::id thread;
  int calls = 0;
};

// Starts a request and runs the main loop until its completion ran (or the
// wait limit passed, which fails the test).
template <class Start>
Delivered await(Start start) {
  auto d = std::make_shared<Delivered>();
  start([d](const HttpResult& r) {
    d->result = r;
    d->thread = std::this_thread::get_id();
    ++d->calls;
  });
  const bool done = kit::RunLoop::main().runUntil([d] { return d->calls > 0; }, kWaitLimit);
  EXPECT_TRUE(done) << "no completion within the wait limit";
  return *d;
}

inline std::optional<Json::Value> parseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value v;
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &v, &errors)) return std::nullopt;
  return v;
}

inline std::filesystem::path makeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kit_net_XXXXXX").string();
  return mkdtemp(tmpl.data());
}

// The API stand-in of tools/api_server with the test fixtures of this module.
class ApiServer {
 public:
  // extra: further arguments of the stand-in ("--accounts" and a users file).
  explicit ApiServer(const std::vector<std::string>& extra = {}) : dir_(makeTempDir()) {
    // The control page answers only this test's own token.
    token_ = kit::crypto::toHex(kit::crypto::randomBytes(16).value_or(kit::crypto::Bytes(16, 7)));
    std::vector<std::string> argv{"python3", std::string(VT_SOURCE_DIR) + "/tools/api_server/api_server.py",
                                  "--fixtures", std::string(VT_FIXTURES_DIR) + "/api", "--journal",
                                  (dir_ / "journal.jsonl").string(), "--control-token", token_};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = std::make_unique<ServerProcess>(argv);
    port_ = process_->readPort();
  }
  ~ApiServer() {
    process_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  int port() const { return port_; }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // Installs misbehaviour rules (see api_server.py) and waits for the answer.
  void control(const std::string& json) {
    HttpSession session;
    auto d = await([&](Completion c) { session.postJson(root() + "__control", json, {{"X-Control-Token", token_}}, c); });
    ASSERT_TRUE(d.result.ok()) << d.result.error->message;
  }

  // Every journalled request so far, oldest first.
  std::vector<Json::Value> journal() const {
    std::vector<Json::Value> out;
    std::ifstream in(dir_ / "journal.jsonl");
    for (std::string line; std::getline(in, line);)
      if (auto v = parseJson(line)) out.push_back(*v);
    return out;
  }

 private:
  std::filesystem::path dir_;
  std::string token_;  // the control page's token
  std::unique_ptr<ServerProcess> process_;
  int port_ = 0;
};

// PHP's built-in web server running the echo script of the fixtures.
class PhpServer : public PhpProcess {
 public:
  PhpServer() : PhpProcess({std::string(VT_FIXTURES_DIR) + "/php/echo.php"}) {}
  std::string url() const { return root() + "echo.php"; }
};

}  // namespace kit::net::testing
