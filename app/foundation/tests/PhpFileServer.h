#pragma once
// PHP's own built-in server on loopback, serving the tests' file-server page
// (fixtures/api_client/php). With VT_UPLOAD_STORE set in the environment when it
// starts, the page also keeps the uploaded file part there as "pfile.jpg".
#include <string>

#include "kit/net/tests/ServerProcess.h"

namespace app::testing {

class PhpFileServer : public kit::net::testing::PhpProcess {
 public:
  PhpFileServer()
      : PhpProcess({"-t", std::string(VT_SOURCE_DIR) + "/app/foundation/tests/fixtures/api_client/php"}) {}
};

}  // namespace app::testing
