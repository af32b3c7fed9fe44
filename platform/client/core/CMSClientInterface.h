#pragma once
// `ICMSClient`: what the client core reads directly from the
// central-management client module (besides posting messages to it). The CMS
// module (its own library) derives from `VPSDKModule` and from this
// interface and registers its maker with
// `RegisterModuleMaker(VPSDK_MODULE_KIND_CMS, ...)` (VPSDKEntity.h); the
// entity and the general facade find the interface on the module with a
// dynamic_cast. While no CMS module is registered the entity runs the
// not-supported stand-in, which is never logged in.
//
// The calls come from application threads and read state the module's
// worker writes; the module keeps them safe for that.
#include <cstdint>
#include <list>
#include <string>

namespace VPSdk {

class ICMSClient {
 public:
  virtual ~ICMSClient() = default;
  virtual bool IsLoggedIn() = 0;
  // The local address of the session (numeric text), bounded by size.
  virtual void GetLocalAddress(char* buffer, int32_t size) = 0;
  // The call number of the last login, bounded by size.
  virtual void GetCallNumber(char* buffer, int32_t size) = 0;
  // Appends the collected server addresses to list and empties the set.
  virtual void TakeServerAddresses(std::list<std::string>& list) = 0;
  // Edits the server types requested after login.
  virtual void DisableAdsServerList() = 0;
  virtual void EnableDmsServerList() = 0;
};

}  // namespace VPSdk
