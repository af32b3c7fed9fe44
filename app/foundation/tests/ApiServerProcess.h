#pragma once
// tools/api_server started on loopback for a test: the fixture folders it
// serves, its journal in a fresh temporary folder (removed with the object), its
// control endpoint for scripted replies and misbehaviour, and the journal read
// back in arrival order; the control page takes a token made for the test. The
// stand-ins of the foundation, discovery and start-up
// tests build their own helpers on it. The object owns the child process and
// stops it when it goes; main thread only (control waits on the main run loop).
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/crypto/Crypto.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Value.h"
#include "kit/net/HttpSession.h"
#include "kit/net/tests/ServerProcess.h"
#include "kit/net/tests/StandInPartnerKey.h"

namespace app::testing {

// The tests' wallet order (pay_api.php create_order): its body and the host's
// signature of it with this test program's partner key, in a folder of
// replies served after the tests' own (the key is made per program, so the
// reply cannot be a file of the repository).
inline const std::string& walletOrderReplies() {
  static const std::string folder = [] {
    const auto& partner = kit::net::testing::StandInPartnerKey::shared();
    const std::filesystem::path dir = std::filesystem::path(partner.file()).parent_path() / "replies";
    std::error_code ec;
    std::filesystem::create_directories(dir / "api_v6" / "pay_api.php", ec);
    const std::string body =
        R"({"merchantOrderNo":"T20260309001","memberId":"880001","orderAmount":"300.00","orderDescribe":"课室预订"})";
    const kit::Value reply = kit::Value::object(
        {{"code", "1"}, {"msg", ""}, {"body", body}, {"sign", kit::crypto::md5Hex(std::string_view(body + partner.key()))}});
    std::ofstream(dir / "api_v6" / "pay_api.php" / "create_order.json") << reply.toJson();
    return dir.string();
  }();
  return folder;
}

class ApiServerProcess {
 public:
  // Serves the fixture folders (an earlier folder's reply wins); the journal's
  // folder is named after tempPrefix ("vt-home"); extra: further arguments of
  // the stand-in ("--accounts" and a users file).
  ApiServerProcess(const std::string& tempPrefix, const std::vector<std::string>& fixtureDirs,
                   const std::vector<std::string>& extra = {}) {
    std::string pattern = (std::filesystem::temp_directory_path() / (tempPrefix + "-XXXXXX")).string();
    dir_ = mkdtemp(pattern.data());
    std::vector<std::string> argv{"python3", std::string(VT_SOURCE_DIR) + "/tools/api_server/api_server.py"};
    for (const auto& fixtures : fixtureDirs) {
      argv.push_back("--fixtures");
      argv.push_back(fixtures);
    }
    argv.push_back("--fixtures");
    argv.push_back(walletOrderReplies());
    argv.push_back("--journal");
    argv.push_back((dir_ / "journal.jsonl").string());
    // The control page answers only this test's own token.
    token_ = kit::crypto::toHex(kit::crypto::randomBytes(16).value_or(kit::crypto::Bytes(16, 7)));
    argv.push_back("--control-token");
    argv.push_back(token_);
    // The wallet partner's key of this test program (the gateway stand-in's too).
    argv.push_back("--partner-key-file");
    argv.push_back(kit::net::testing::StandInPartnerKey::shared().file());
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = std::make_unique<kit::net::testing::ServerProcess>(argv);
    port_ = process_->readPort();
  }
  ~ApiServerProcess() {
    process_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ApiServerProcess(const ApiServerProcess&) = delete;
  ApiServerProcess& operator=(const ApiServerProcess&) = delete;

  int port() const { return port_; }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

  // Posts a rules document to the control endpoint and waits for the answer:
  // empty when none came within the limit, else whether it was accepted.
  std::optional<bool> postControl(const kit::Value& doc, std::chrono::seconds limit) const {
    kit::net::HttpSession session;
    bool done = false, ok = false;
    session.postJson(root() + "__control", doc.toJson(), {{"X-Control-Token", token_}},
                     [&](const kit::net::HttpResult& r) {
      ok = r.ok();
      done = true;
    });
    if (!kit::RunLoop::main().runUntil([&] { return done; }, limit)) return std::nullopt;
    return ok;
  }

  // Every journalled request, oldest first (lines that do not parse are skipped).
  std::vector<kit::Value> journal() const {
    std::vector<kit::Value> out;
    std::ifstream in(dir_ / "journal.jsonl");
    for (std::string line; std::getline(in, line);) {
      auto v = kit::Value::parseJson(line);
      if (v.ok()) out.push_back(v.value());
    }
    return out;
  }

 private:
  std::filesystem::path dir_;  // the journal's folder, removed in the destructor
  std::string token_;          // the control page's token, this test's own
  std::unique_ptr<kit::net::testing::ServerProcess> process_;
  int port_ = 0;
};

}  // namespace app::testing
