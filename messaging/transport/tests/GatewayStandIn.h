#pragma once
// The messaging gateway stand-in of tools/messaging_gateway, started by a test
// with a key pair made at run time: its three gateway ports and HTTP port,
// settings that point the client at them, control commands and the journal.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kit/foundation/Settings.h"
#include "kit/foundation/Value.h"
#include "kit/net/tests/ServerProcess.h"
#include "messaging/transport/Credentials.h"
#include "messaging/transport/tests/GatewayKeys.h"

namespace messaging::transport::testing {

class GatewayStandIn {
 public:
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "pa55";
  static constexpr const char* kUid = "10086";

  GatewayStandIn(const std::filesystem::path& dir, const GatewayKeys& keys, std::vector<std::string> extra = {})
      : journal_(dir / "gateway-journal.jsonl") {
    std::filesystem::create_directories(dir);
    std::vector<std::string> argv{"/usr/bin/python3",
                                  std::string(VT_SOURCE_DIR) + "/tools/messaging_gateway/messaging_gateway.py",
                                  "--key", keys.privateKey.string(), "--user", std::string(kUser) + ":" + kPassword,
                                  "--uid", kUid, "--journal", journal_.string(), "--lifetime", "300"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    process_ = std::make_unique<kit::net::testing::ServerProcess>(argv);
    if (auto line = process_->readLine(false, std::chrono::seconds(20))) {
      std::istringstream in(*line);
      in >> primary_ >> wifi_ >> fallback_ >> http_;
    }
    EXPECT_GT(http_, 0) << "gateway stand-in did not start";
  }

  int primary() const { return primary_; }
  int wifi() const { return wifi_; }
  int fallback() const { return fallback_; }
  int http() const { return http_; }

  // Settings that point the client's production endpoints at this stand-in;
  // its peers are all on loopback, so the network counts as reachable over
  // Wi-Fi (a manual monitor a test may change) whatever the machine's routes.
  std::string settingsJson() const {
    const std::string base = "http://127.0.0.1:" + std::to_string(http_);
    return R"({"net": {"reachability": "reachable"}, "messaging": {"unread_base": ")" + base + R"(", "push_base": ")" + base +
           R"(", "production": {"host": "127.0.0.1", "api_url": ")" + base + R"(", "login_url": ")" + base + R"(", "rvbox_api_url": ")" + base + R"(", "logvex_url": ")" + base + R"(/report", "socket_hosts_url": ")" + base +
           R"(/gwIpList"}, "ports": {"primary": )" + std::to_string(primary_) +
           ", \"wifi\": " + std::to_string(wifi_) + ", \"fallback\": " + std::to_string(fallback_) + "}}}";
  }
  void applySettings(const GatewayKeys& keys) const {
    kit::Settings::shared().loadText(settingsJson());
    Security::sharedSecurity().setCertificatePath(keys.certificate.string());
  }

  // Posts one command to /__control; answers the reply body.
  std::string control(const std::string& json) const {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(http_));
    timeval limit{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      const std::string request = "POST /__control HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                  std::to_string(json.size()) + "\r\n\r\n" + json;
      [[maybe_unused]] auto n = ::write(fd, request.data(), request.size());
      char buf[4096];
      for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) reply.append(buf, static_cast<size_t>(got));
    }
    close(fd);
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? "" : reply.substr(body + 4);
  }

  // Journal entries, oldest first, of one event kind (all when empty). The
  // journal only grows: each call reads and parses just the lines written
  // since the last, so tests may poll it often however long it gets.
  std::vector<kit::Value> journal(const std::string& event = "") const {
    std::lock_guard lock(journalMutex_);
    readJournal();
    if (event.empty()) return entries_;
    std::vector<kit::Value> out;
    for (const auto& e : entries_)
      if (e["event"].textOr("") == event) out.push_back(e);
    return out;
  }
  // How many entries of one event kind (all when empty) the journal holds.
  size_t journalCount(const std::string& event = "") const {
    std::lock_guard lock(journalMutex_);
    readJournal();
    if (event.empty()) return entries_.size();
    size_t n = 0;
    for (const auto& e : entries_) n += e["event"].textOr("") == event;
    return n;
  }
  // The entries after the first `from`, oldest first.
  std::vector<kit::Value> journalSince(size_t from) const {
    std::lock_guard lock(journalMutex_);
    readJournal();
    return {entries_.begin() + static_cast<long>(std::min(from, entries_.size())), entries_.end()};
  }
  std::string journalText() const { return GatewayKeys::read(journal_); }

 private:
  // Reads what was written since the last read (journalMutex_ held).
  void readJournal() const {
    std::ifstream in(journal_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(journalRead_));
    const std::string added{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    journalRead_ += added.size();
    partialLine_ += added;
    size_t from = 0;
    for (size_t end; (end = partialLine_.find('\n', from)) != std::string::npos; from = end + 1) {
      auto v = kit::Value::parseJson(std::string_view(partialLine_).substr(from, end - from));
      if (v.ok()) entries_.push_back(v.value());
    }
    partialLine_.erase(0, from);
  }

  std::filesystem::path journal_;
  mutable std::mutex journalMutex_;  // the journal's reading state below
  mutable size_t journalRead_ = 0;   // bytes of the file read so far
  mutable std::string partialLine_;  // a line not yet ended
  mutable std::vector<kit::Value> entries_;
  std::unique_ptr<kit::net::testing::ServerProcess> process_;
  int primary_ = 0, wifi_ = 0, fallback_ = 0, http_ = 0;
};

}  // namespace messaging::transport::testing
