#pragma once
// TencentOAuth: stand-in for the QQ client kit (login and sharing).
//
// The application hands it the URLs the QQ application returns with. This
// stand-in records them and answers the scripted result. The launch installs its own;
// main thread only.
#include <string>

#include "kit/services/CallLog.h"

namespace kit::services {

class TencentOAuth {
 public:
  static TencentOAuth& shared();

  bool HandleOpenURL(const std::string& url);
  // A login leaving for the QQ application with the application id and permissions.
  bool authorize(const std::string& appId, const std::string& permissions);

  bool handleResult = true;
  CallLog log;
  void reset();
};

}  // namespace kit::services
