/*
 * Defines the body formats for login, logout and heartbeat. The login request is a key/value form,
 * its reply XML, and the logout and heartbeat requests are short forms. Constructors pass these
 * layouts with opcodes 41 to 43 to the live base classes, and no message overrides encoding or
 * decoding here. Values link the exchanges: the login reply's `expires` sets the heartbeat period,
 * and its `realm` and `nonce` serve the second digest step.
 */
#include "platform/protocol/live/SessionMessages.h"

namespace cfl {

namespace {

using Login = CFLCULoginRequest;
// One table serves the plain login and both digest steps, so `password` and `response` are both
// listed; which of them is filled depends on the step the client is at.
const CFLField kLoginFields[] = {
    CFL_FIELD(Login, id, "id"),
    CFL_FIELD(Login, username, "username"),
    CFL_FIELD(Login, password, "password"),
    CFL_FIELD(Login, _role, "_role"),
    CFL_FIELD(Login, _macAddr, "_macAddr"),
    CFL_FIELD(Login, auth, "auth"),
    CFL_FIELD(Login, realm, "realm"),
    CFL_FIELD(Login, nonce, "nonce"),
    CFL_FIELD(Login, response, "response"),
    CFL_FIELD(Login, loginType, "loginType"),
    CFL_FIELD(Login, cuVersion, "cuVersion"),
    CFL_FIELD(Login, userPhone, "userPhone"),
    CFL_FIELD(Login, IMEINumber, "IMEINumber"),
    CFL_FIELD(Login, PhoneType, "PhoneType"),
};
const CFLBodyLayout kLoginBody = keyValueBody(kLoginFields);

using LoginReply = CFLCULoginResponse;
// No entry is flagged as required, since the same table reads a successful reply and a 443
// challenge, where `realm` and `nonce` matter. An `expires` of 60 gives heartbeatPeriodMs 60 *
// 1000 / 4 = 15000 ms.
const CFLField kLoginReplyFields[] = {
    CFL_FIELD(LoginReply, sessionkey, "sessionkey"),
    CFL_FIELD(LoginReply, time, "time"),
    CFL_FIELD(LoginReply, id, "id"),
    CFL_FIELD(LoginReply, expires, "expires"),
    CFL_FIELD(LoginReply, addr, "addr"),
    CFL_FIELD(LoginReply, alias, "alias"),
    CFL_FIELD(LoginReply, version, "version"),
    CFL_FIELD(LoginReply, level, "level"),
    CFL_FIELD(LoginReply, userrealname, "userrealname"),
    CFL_FIELD(LoginReply, _coding, "_coding"),
    CFL_FIELD(LoginReply, _codeName, "_codeName"),
    CFL_FIELD(LoginReply, _clientVersion, "_clientVersion"),
    CFL_FIELD(LoginReply, _platFormVersion, "_platFormVersion"),
    CFL_FIELD(LoginReply, _customerType, "_customerType"),
    CFL_FIELD(LoginReply, realm, "realm"),
    CFL_FIELD(LoginReply, nonce, "nonce"),
    CFL_FIELD(LoginReply, hideRecord, "hideRecord"),
    CFL_FIELD(LoginReply, webAddrs, "webAddrs"),
    CFL_FIELD(LoginReply, taskRight, "taskRight"),
    CFL_FIELD(LoginReply, whiteList, "whiteList"),
    CFL_FIELD(LoginReply, previewRight, "previewRight"),
    CFL_FIELD(LoginReply, salesManId, "salesManId"),
    CFL_FIELD(LoginReply, rsaKey, "rsaKey"),
    CFL_FIELD(LoginReply, isLeader, "isLeader"),
    CFL_FIELD(LoginReply, callNumber, "callNumber"),
    CFL_FIELD(LoginReply, singleSupervise, "singleSupervise"),
    CFL_FIELD(LoginReply, UnifiedConfig, "UnifiedConfig"),
    CFL_FIELD(LoginReply, curServerTime, "curServerTime"),
    CFL_FIELD(LoginReply, needAlarmType, "needAlarmType"),
    CFL_FIELD(LoginReply, alarmTimeout, "alarmTimeout"),
};
const CFLBodyLayout kLoginReplyBody = helperXmlBody(kLoginReplyFields);

const CFLField kLogoutFields[] = {CFL_FIELD(CFLCULogoutRequest, id, "id")};
const CFLBodyLayout kLogoutBody = formBody(kLogoutFields, 128, 128);

// `expires` means something else here than in the login reply: it counts the seconds since the
// login and is not a lifetime.
const CFLField kHeartbeatFields[] = {
    CFL_FIELD(CFLCUHeartBeatRequest, id, "id"),
    CFL_FIELD(CFLCUHeartBeatRequest, expires, "expires"),
};
const CFLBodyLayout kHeartbeatBody = formBody(kHeartbeatFields, 128, 128);

// `unit` is the member declared in the reply class, which hides the header's field of that name.
// Unlike the login reply, this one flags its three fields as required.
const CFLField kHeartbeatReplyFields[] = {
    CFL_FIELD(CFLCUHeartBeatResponse, unit, "unit", CFL_REQUIRED),
    CFL_FIELD(CFLCUHeartBeatResponse, time, "time", CFL_REQUIRED),
    CFL_FIELD(CFLCUHeartBeatResponse, expires, "expires", CFL_REQUIRED),
};
const CFLBodyLayout kHeartbeatReplyBody = elementXmlBody(kHeartbeatReplyFields);

}  // namespace

CFLCULoginRequest::CFLCULoginRequest() : CFLLiveRequest(41, kLoginBody) {}
CFLCULoginResponse::CFLCULoginResponse() : CFLLiveResponse(41, kLoginReplyBody) {}
CFLCULogoutRequest::CFLCULogoutRequest() : CFLLiveRequest(42, kLogoutBody) {}
// The reply has no fields of its own, so a shared empty layout stands in for a table.
CFLCULogoutResponse::CFLCULogoutResponse() : CFLLiveResponse(42, kEmptyReplyOptional) {}
CFLCUHeartBeatRequest::CFLCUHeartBeatRequest() : CFLLiveRequest(43, kHeartbeatBody) {}
CFLCUHeartBeatResponse::CFLCUHeartBeatResponse() : CFLLiveResponse(43, kHeartbeatReplyBody) {}

}  // namespace cfl
