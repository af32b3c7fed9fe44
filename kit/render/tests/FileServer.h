#pragma once
// A small HTTP server on 127.0.0.1 (port 0) for drawing tests: serves the
// files it was given by path (404 otherwise) and counts the requests per
// path. Runs on its own thread from construction to destruction.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace kit::render::testing {

class FileServer {
 public:
  // path -> {body, content type}
  using Files = std::map<std::string, std::pair<std::string, std::string>>;
  static constexpr std::chrono::seconds kStartLimit{10};

  explicit FileServer(Files files) : files_(std::move(files)) {
    server_.set_keep_alive_max_count(1);  // no idle connection holds up stop()
    server_.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++hits_[req.path];
      auto it = files_.find(req.path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      res.set_content(it->second.first, it->second.second.c_str());
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the loop runs would be lost and leave the thread listening.
    auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  }
  ~FileServer() {
    server_.stop();
    thread_.join();
  }
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int hits(const std::string& path) {
    std::lock_guard lock(mutex_);
    return hits_[path];
  }

 private:
  Files files_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, int> hits_;
};

}  // namespace kit::render::testing
