#pragma once
// tools/wallet_gateway started on loopback for a test, with the demo data:
// the URL to initialise the wallet with, the demo member's credentials, the
// control endpoint (state, members, misbehaviour rules, the gateway's clock;
// reached with a token of this test's own) and the journal read back in
// arrival order. SMS codes reach a phone as they would in the demo: the
// gateway posts them to tools/sms_standin, whose inbox the test reads. The
// object owns both child processes and the journal's folder and stops them
// when it goes; main thread only (control waits on the main run loop, with a
// time-out).
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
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

namespace wallet::testing {

// The demo member of tools/wallet_gateway/demo/gateway.json.
struct DemoMember {
  static inline const std::string kMemberId = "880001";
  static inline const std::string kPartner = "VT-PARTNER-DEMO";
  static inline const std::string kSignKey = "demo-sign-key-not-a-secret";
  static inline const std::string kCipherKey = "demo-des-key-not-a-secret";
  // The partner's host key: no part of the demo data, made for this test
  // program and handed to the stand-ins in a 0600 file.
  static const std::string& hostKey() { return kit::net::testing::StandInPartnerKey::shared().key(); }
  static inline const std::string kPayPassword = "147258";
  static inline const std::string kStyleColor = "0x1eb482";
};

class GatewayProcess {
 public:
  static constexpr std::chrono::seconds kControlLimit{10};
  // Python starts slowly on a busy machine.
  static constexpr std::chrono::seconds kStartLimit{30};

  GatewayProcess() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vt-gateway-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    const std::string root = std::string(VT_SOURCE_DIR) + "/tools/";
    phone_ = std::make_unique<kit::net::testing::ServerProcess>(
        std::vector<std::string>{"python3", root + "sms_standin/sms_standin.py", "--quiet"});
    phonePort_ = phone_->readPort(kStartLimit);
    token_ = kit::crypto::toHex(kit::crypto::randomBytes(16).value_or(kit::crypto::Bytes(16, 7)));
    const std::string tools = root + "wallet_gateway/";
    process_ = std::make_unique<kit::net::testing::ServerProcess>(std::vector<std::string>{
        "python3", tools + "wallet_gateway.py", "--data", tools + "demo/gateway.json", "--journal",
        (dir_ / "journal.jsonl").string(), "--control-token", token_, "--partner-key-file",
        kit::net::testing::StandInPartnerKey::shared().file(), "--sms-url",
        "http://127.0.0.1:" + std::to_string(phonePort_) + "/sms"});
    port_ = process_->readPort(kStartLimit);
  }
  ~GatewayProcess() {
    process_.reset();
    phone_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  GatewayProcess(const GatewayProcess&) = delete;
  GatewayProcess& operator=(const GatewayProcess&) = delete;

  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url() const { return base() + "/gateway-outrpc/acquirer/interact"; }

  // Posts a control document; answers the state afterwards (null on failure).
  kit::Value control(const kit::Value& doc) const { return exchange(true, doc); }
  kit::Value state() const { return exchange(false, {}); }
  // The same without running the main loop (its answer is read on the
  // transfer's own thread): for a test that must not let the application's
  // queued work run meanwhile, as when its process has ended.
  kit::Value controlOffTheLoop(const kit::Value& doc) const {
    kit::net::HttpSession session(kit::net::SessionConfig{.deliver = [](std::function<void()> f) { f(); }});
    auto answer = std::make_shared<std::promise<kit::Value>>();
    auto got = answer->get_future();
    session.postJson(base() + "/__control", doc.toJson(), {{"X-Control-Token", token_}},
                     [answer](const kit::net::HttpResult& r) {
                       kit::Value v;
                       if (r.ok())
                         if (auto parsed = kit::Value::parseJson(r.response.body); parsed.ok()) v = parsed.value();
                       answer->set_value(std::move(v));
                     });
    if (got.wait_for(kControlLimit) != std::future_status::ready) return {};
    return got.get();
  }
  // How many requests the stand-in holds back right now (late answers not yet
  // released, stalled requests not yet resumed or abandoned), asked without
  // running the main loop; nothing when it does not answer.
  std::optional<size_t> holding() const {
    const kit::Value told = controlOffTheLoop(kit::Value::object({{"state", false}, {"holding", true}}));
    if (!told["holding"].isNumber()) return std::nullopt;
    return static_cast<size_t>(told["holding"].intOr(0));
  }
  kit::Value member(const std::string& id) const { return state()["members"][id]; }
  // The six digits of the last SMS the phone received ("" when none came).
  std::string lastSmsCode() const {
    const kit::Value inbox = get("http://127.0.0.1:" + std::to_string(phonePort_) + "/__control", {});
    const kit::Value& messages = inbox["messages"];
    if (!messages.isArray() || messages.size() == 0) return "";
    const std::string text = messages[messages.size() - 1]["text"].textOr("");
    for (size_t i = 0; i + 6 <= text.size(); ++i)
      if (std::all_of(text.begin() + i, text.begin() + i + 6, [](char c) { return c >= '0' && c <= '9'; }) &&
          (i == 0 || !isdigit(static_cast<unsigned char>(text[i - 1]))) &&
          (i + 6 == text.size() || !isdigit(static_cast<unsigned char>(text[i + 6]))))
        return text.substr(i, 6);
    return "";
  }
  // Whether the last request of a service carried `plain` (deciphered) in the
  // field: the gateway compares it, and shows no secret.
  bool carried(const std::string& service, const std::string& field, const std::string& plain) const {
    return control(kit::Value::object({{"carried", kit::Value::object({{"service", service}, {"field", field},
                                                                        {"value", plain}})}}))["carried"]
        .boolOr(false);
  }
  // Whether the member's pay password is `plain` (the gateway keeps only a digest).
  bool payPasswordIs(const std::string& member, const std::string& plain) const {
    return control(kit::Value::object({{"payPasswordIs", kit::Value::object({{"member", member}, {"value", plain}})}}))
        ["payPasswordIs"].boolOr(false);
  }
  // Pins the gateway's clock (seconds since 1970), as the test's virtual time.
  void pinClock(double seconds) const { control(kit::Value::object({{"now", seconds}})); }
  // Adds or replaces a member (as in the data file).
  void addMember(const std::string& id, const kit::Value& doc) const {
    control(kit::Value::object({{"members", kit::Value::object({{id, doc}})}}));
  }
  // Misbehaviour rule for one service: mode "empty", "nonjson", "code", "delay",
  // "drop" (no work), "lost" (the work done, no answer) or "late" (the work done,
  // the answer held until a control document with {"release": true}).
  void rule(const std::string& service, const std::string& mode, kit::Value extra = kit::Value::object()) const {
    extra.set("service", service);
    extra.set("mode", mode);
    control(kit::Value::object({{"rules", kit::Value::array({extra})}}));
  }

  // The journal's file (one JSON line per request, appended as they come).
  std::filesystem::path journalFile() const { return dir_ / "journal.jsonl"; }
  // Every journalled request, oldest first.
  std::vector<kit::Value> journal() const {
    std::vector<kit::Value> out;
    std::ifstream in(dir_ / "journal.jsonl");
    for (std::string line; std::getline(in, line);) {
      auto v = kit::Value::parseJson(line);
      if (v.ok()) out.push_back(v.value());
    }
    return out;
  }
  // The journalled requests of one service.
  std::vector<kit::Value> requests(const std::string& service) const {
    std::vector<kit::Value> out;
    for (auto& entry : journal())
      if (entry["service"].textOr("") == service) out.push_back(entry);
    return out;
  }
  // The body of the last request of a service, parsed.
  kit::Value lastBody(const std::string& service) const {
    auto all = requests(service);
    if (all.empty()) return {};
    auto parsed = kit::Value::parseJson(all.back()["body"].textOr(""));
    return parsed.ok() ? parsed.value() : kit::Value();
  }

 private:
  kit::Value get(const std::string& url, const kit::net::Fields& query) const {
    kit::net::HttpSession session;
    bool done = false;
    kit::Value answer;
    session.get(url, query, [&](const kit::net::HttpResult& r) {
      if (r.ok()) {
        auto v = kit::Value::parseJson(r.response.body);
        if (v.ok()) answer = v.value();
      }
      done = true;
    });
    kit::RunLoop::main().runUntil([&] { return done; }, kControlLimit);
    return answer;
  }
  kit::Value exchange(bool post, const kit::Value& doc) const {
    kit::net::HttpSession session;
    const kit::net::Headers headers{{"X-Control-Token", token_}};
    bool done = false;
    kit::Value answer;
    auto completion = [&](const kit::net::HttpResult& r) {
      if (r.ok()) {
        auto v = kit::Value::parseJson(r.response.body);
        if (v.ok()) answer = v.value();
      }
      done = true;
    };
    // The state is what a POST answers too: an empty document changes nothing.
    session.postJson(base() + "/__control", post ? doc.toJson() : "{}", headers, completion);
    kit::RunLoop::main().runUntil([&] { return done; }, kControlLimit);
    return answer;
  }

  std::filesystem::path dir_;  // the journal's folder, removed in the destructor
  std::unique_ptr<kit::net::testing::ServerProcess> phone_;  // the SMS stand-in
  int phonePort_ = 0;
  std::string token_;  // the control's token, this test's own
  std::unique_ptr<kit::net::testing::ServerProcess> process_;
  int port_ = 0;
};

}  // namespace wallet::testing
