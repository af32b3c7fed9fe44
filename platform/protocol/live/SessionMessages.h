#pragma once
// The messages that open, keep and close a client's login on the central
// management server: "cuLogin" (41), "cuLogout" (42) and "cuHeartbeat" (43).
// The central-management client sends the login and logout requests and reads
// their replies; every server session sends the heartbeat. The classes only
// build and parse the bodies; the exchange is the client's.
//
// The login request's `realm` starts as "duv", the realm of the platform's
// digest; a server that names another realm in its 443 challenge gets that
// one in the second step.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <string>

#include "platform/protocol/live/LiveBody.h"

namespace cfl {

// "cuLogin" request: a key/value form through UrlHelper.
class CFLCULoginRequest : public CFLLiveRequest {
 public:
  CFLCULoginRequest();

  char username[64] = {};
  uint32_t id = 0;         // sent as "id"; the client leaves it 0
  char password[64] = {};  // only for the plain login; never logged
  int32_t _role = 0;
  std::string _macAddr;
  int32_t auth = 0;        // 1 for both digest steps, 0 for the plain login
  std::string response;    // the digest of the second step; never logged
  std::string realm = "duv";
  std::string nonce;
  int32_t loginType = 0;
  std::string cuVersion;
  std::string userPhone;
  std::string IMEINumber;
  std::string PhoneType;
};

// "cuLogin" reply: XML through XmlHelper; every field is assigned on reading.
class CFLCULoginResponse : public CFLLiveResponse {
 public:
  CFLCULoginResponse();

  uint32_t id = 0;
  char sessionkey[16] = {};
  int32_t time = 0;
  char addr[64] = {};
  uint32_t expires = 0;  // seconds; the heartbeat runs four times in that span
  char alias[64] = {};
  char version[64] = {};
  int32_t level = 0;
  char userrealname[64] = {};
  char _coding[128] = {};
  char _codeName[256] = {};
  char _clientVersion[64] = {};
  char _platFormVersion[64] = {};
  int32_t _customerType = 0;
  std::string realm;  // of a 443 challenge
  std::string nonce;  // of a 443 challenge
  int32_t hideRecord = 0;
  std::string webAddrs;  // "|"-separated "host:port" list
  int32_t taskRight = 0;
  int32_t whiteList = 0;
  int32_t previewRight = 0;
  char salesManId[32] = {};
  char rsaKey[2048] = {};
  int32_t isLeader = -1;
  char callNumber[64] = {};
  int32_t singleSupervise = 0;
  int32_t UnifiedConfig = 0;
  uint32_t curServerTime = 0;
  int32_t needAlarmType = 0;
  int32_t alarmTimeout = -1;
};

class CFLCULogoutRequest : public CFLLiveRequest {
 public:
  CFLCULogoutRequest();
  uint32_t id = 0;  // the user id
};

class CFLCULogoutResponse : public CFLLiveResponse {
 public:
  CFLCULogoutResponse();
};

class CFLCUHeartBeatRequest : public CFLLiveRequest {
 public:
  CFLCUHeartBeatRequest();
  uint32_t id = 0;       // the session's user id
  uint32_t expires = 0;  // seconds since the session's login
};

class CFLCUHeartBeatResponse : public CFLLiveResponse {
 public:
  CFLCUHeartBeatResponse();
  uint32_t unit = 0;  // the reply's own "unit" element (the header's is CFLMessage::unit)
  uint32_t time = 0;
  uint32_t expires = 0;
};

// The heartbeat period for a login reply's `expires`: expires * 1000 / 4 ms,
// in unsigned 32-bit arithmetic.
constexpr uint32_t kHeartbeatDivisor = 4;
constexpr uint32_t heartbeatPeriodMs(uint32_t expires) { return expires * 1000u / kHeartbeatDivisor; }

}  // namespace cfl
