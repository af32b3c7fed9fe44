#pragma once
// PHP's own built-in server on loopback, serving the tests' file-server page
// (fixtures/api_client/php). With VT_UPLOAD_STORE set in the environment when it
// starts, the page also keeps the uploaded file part there as "pfile.jpg".
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "kit/net/tests/ServerProcess.h"

namespace app::testing {

class PhpFileServer {
 public:
  PhpFileServer() {
    port_ = kit::net::testing::boundPort(nullptr);
    process_ = std::make_unique<kit::net::testing::ServerProcess>(std::vector<std::string>{
        "php", "-S", "127.0.0.1:" + std::to_string(port_), "-t",
        std::string(VT_SOURCE_DIR) + "/app/foundation/tests/fixtures/api_client/php"});
    for (;;) {  // it announces itself on stderr once it listens
      auto line = process_->readLine(true, std::chrono::seconds(10));
      if (!line) {
        port_ = 0;
        break;
      }
      if (line->find("started") != std::string::npos) break;
    }
  }
  int port() const { return port_; }
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  std::unique_ptr<kit::net::testing::ServerProcess> process_;
  int port_ = 0;
};

}  // namespace app::testing
