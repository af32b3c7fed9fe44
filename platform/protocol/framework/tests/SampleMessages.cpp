/*
 * Connects the sample message classes to the descriptions from which their bodies are written and
 * read. A field table pairs members with their wire names, a layout wraps the table for one body
 * family, and bodyLayout() hands that layout to the framework by reference; the layouts are
 * namespace-scope constants, so the reference stays valid. registerSamples() then ties opcodes to
 * request and reply classes, and has to run before received heads can become these classes.
 */
#include "SampleMessages.h"

namespace sample {

using namespace cfl;

namespace {

const CFLField kHeartbeatFields[] = {
    CFL_FIELD(HeartbeatRequest, id, "id"),
    CFL_FIELD(HeartbeatRequest, expires, "expires"),
};
const CFLBodyLayout kHeartbeatBody = formBody(kHeartbeatFields, 128, 128);

// A reply that lacks one of these elements fails to decode; the stream tests use that to get a
// complete message that must be skipped.
const CFLField kHeartbeatReplyFields[] = {
    CFL_FIELD(HeartbeatReply, unit, "unit", CFL_REQUIRED),
    CFL_FIELD(HeartbeatReply, time, "time", CFL_REQUIRED),
    CFL_FIELD(HeartbeatReply, expires, "expires", CFL_REQUIRED),
};
const CFLBodyLayout kHeartbeatReplyBody = elementXmlBody(kHeartbeatReplyFields);

const CFLField kLoginFields[] = {
    CFL_FIELD(LoginRequest, id, "id"),
    CFL_FIELD(LoginRequest, username, "username"),
    CFL_FIELD(LoginRequest, password, "password"),
    CFL_FIELD(LoginRequest, auth, "auth"),
    CFL_FIELD(LoginRequest, realm, "realm"),
    CFL_FIELD(LoginRequest, nonce, "nonce"),
    CFL_FIELD(LoginRequest, stamp, "stamp"),
};
const CFLBodyLayout kLoginBody = keyValueBody(kLoginFields);

const CFLField kLoginReplyFields[] = {
    CFL_FIELD(LoginReply, sessionkey, "sessionkey"),
    CFL_FIELD(LoginReply, id, "id"),
    CFL_FIELD(LoginReply, isLeader, "isLeader"),
    CFL_FIELD(LoginReply, webAddrs, "webAddrs"),
};
const CFLBodyLayout kLoginReplyBody = helperXmlBody(kLoginReplyFields);

// Expands the list that also declares the members, so a field added there reaches both.
const CFLField kLogoutFields[] = {SAMPLE_LOGOUT_FIELDS(CFL_DESCRIBE, LogoutRequest)};
const CFLBodyLayout kLogoutBody = formBody(kLogoutFields, 16, 16);

const CFLBodyLayout kLogoutReplyBody = emptyXmlBody();
const CFLBodyLayout kReportReplyBody = emptyXmlBody(CFL_BODY_WAIT_SHORT | CFL_BODY_USELESS_REQUIRED);
const CFLBodyLayout kTreeRequestBody = rawBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM);
const CFLBodyLayout kTreeReplyBody = rawBody();

}  // namespace

const CFLBodyLayout& HeartbeatRequest::bodyLayout() const { return kHeartbeatBody; }
const CFLBodyLayout& HeartbeatReply::bodyLayout() const { return kHeartbeatReplyBody; }
const CFLBodyLayout& LoginRequest::bodyLayout() const { return kLoginBody; }
const CFLBodyLayout& LoginReply::bodyLayout() const { return kLoginReplyBody; }
const CFLBodyLayout& LogoutRequest::bodyLayout() const { return kLogoutBody; }
const CFLBodyLayout& LogoutReply::bodyLayout() const { return kLogoutReplyBody; }
const CFLBodyLayout& ReportReply::bodyLayout() const { return kReportReplyBody; }
const CFLBodyLayout& TreeRequest::bodyLayout() const { return kTreeRequestBody; }
const CFLBodyLayout& TreeReply::bodyLayout() const { return kTreeReplyBody; }

void registerSamples() {
  // Rows 313 and 2022 share TreeRequest, whose constructor sets 2022; a request meant for 313
  // needs its operation set by hand. The rows differ in their reply class.
  static const CFLFactoryRow rows[] = {
      CFL_FACTORY_ROW(41, LoginRequest, LoginReply)
      CFL_FACTORY_ROW(42, LogoutRequest, LogoutReply)
      CFL_FACTORY_ROW(43, HeartbeatRequest, HeartbeatReply)
      CFL_FACTORY_ROW(313, TreeRequest, ReportReply)
      CFL_FACTORY_ROW(2022, TreeRequest, TreeReply)
  };
  registerOperationFactories(rows);
}

}  // namespace sample
