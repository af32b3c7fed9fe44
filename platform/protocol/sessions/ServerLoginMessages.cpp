/*
 * Binds the login, heartbeat and registration messages to their operation numbers and body
 * layouts, from which the table bases write and read them. A request and its reply share one
 * number, such as 38 for both sides of the BLS registration. Two classes go beyond the tables:
 * CFLRegisterToBlsRequest shortens its field list before encoding, and CFLReportRunningStatRequest
 * writes its XML element by hand.
 */
#include "platform/protocol/sessions/ServerLoginMessages.h"

#include <vector>

namespace cfl {

// Where a message has fields, CFL_TABLE_FIELDS defines the table that the constructor after it
// names, so the two lines cannot be swapped.
CFL_TABLE_CONSTRUCTOR(CFLLoginFunServerRequest, CFLTableRequest, 1, placeholderFormBody())
CFL_TABLE_FIELDS(CFLLoginFunServerResponse, CFL_LOGIN_FUN_SERVER_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLLoginFunServerResponse, CFLTableResponse, 1, elementXmlBody(kCFLLoginFunServerResponseFields))
CFL_TABLE_CONSTRUCTOR(CFLLogoutFunServerRequest, CFLTableRequest, 2, placeholderFormBody())
CFL_TABLE_CONSTRUCTOR(CFLLogoutFunServerResponse, CFLTableResponse, 2, kEmptyReplyUselessOptional)

CFL_TABLE_FIELDS(CFLHeartBeatRequest, CFL_HEARTBEAT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLHeartBeatRequest, CFLTableRequest, 3, checkedForm(kCFLHeartBeatRequestFields, 128, 128))
CFL_TABLE_FIELDS(CFLHeartBeatResponse, CFL_HEARTBEAT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLHeartBeatResponse, CFLTableResponse, 3, elementXmlBody(kCFLHeartBeatResponseFields))

CFL_TABLE_FIELDS(CFLRegisterToBlsRequest, CFL_REGISTER_TO_BLS_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLRegisterToBlsRequest, CFLTableRequest, 38,
                      checkedForm(kCFLRegisterToBlsRequestFields, 1152, 2048))

int32_t CFLRegisterToBlsRequest::encode() {
  // Three pairs are written only when they hold something; the reader knows
  // every key.
  std::vector<CFLField> written;
  // The shared table is filtered into a copy, not edited. With proxyPort 0, marryip empty and
  // tcpAddr filled, 13 of the 15 entries are kept, in table order.
  for (const CFLField& f : kCFLRegisterToBlsRequestFields) {
    // The tests below compare member addresses, not key names, so renaming a key does not disturb
    // them.
    const void* member = f.ref(*this);
    if (member == &proxyPort && proxyPort <= 0) continue;
    // The address test comes first, so && keeps an integer member from being read as characters.
    if ((member == marryip || member == tcpAddr) && static_cast<const char*>(member)[0] == '\0') continue;
    written.push_back(f);
  }
  CFLBodyLayout layout = kCFLRegisterToBlsRequestBody;
  layout.fields = written;
  // The shortened layout goes straight to encodeBody(), because the base's encode() has no
  // parameter to receive it.
  return encodeBody(*this, layout);
}

CFL_TABLE_FIELDS(CFLRegisterToBlsResponse, CFL_REGISTER_TO_BLS_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLRegisterToBlsResponse, CFLTableResponse, 38, elementXmlBody(kCFLRegisterToBlsResponseFields))

namespace {
// No body: a head with Content-Type application/octet-stream and length 0.
constexpr CFLBodyLayout noBody() {
  CFLBodyLayout s = rawBody(CFL_BODY_URL_STEP | CFL_BODY_OCTET_STREAM);
  // A plain rawBody() waits while a body is under 8,192 bytes, and an empty body is below that, so
  // the check is replaced.
  s.completeness = CFLCompleteness::WholeBody;
  return s;
}
}  // namespace
CFL_TABLE_CONSTRUCTOR(CFLUnregisterFromBlsRequest, CFLTableRequest, 39, noBody())
CFL_TABLE_FIELDS(CFLUnregisterFromBlsResponse, CFL_TIME_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLUnregisterFromBlsResponse, CFLTableResponse, 39,
                      elementXmlBody(kCFLUnregisterFromBlsResponseFields))

CFLReportRunningStatRequest::CFLReportRunningStatRequest() {
  // Set by hand, since this class does not stand on the table base, whose constructor takes the
  // number.
  operation = 126;
  method = HTTP_POST;
}

int32_t CFLReportRunningStatRequest::encodeParams(XmlDoc& document) {
  document.addNode("info");
  document.set_int("id", id);
  document.set_int("type", type);
  document.set_uint("time", time);
  document.set_int("format", format);
  document.leaveNode();
  return 0;
}

// Fields are fetched by name, so reading format before time, unlike the order in encodeParams(),
// makes no difference.
int32_t CFLReportRunningStatRequest::decodeParams(XmlDoc& document) {
  document.enterNode("info");
  id = document.get_int("id");
  type = document.get_int("type");
  format = document.get_int("format");
  time = document.get_uint("time");
  document.leaveNode();
  return 0;
}

CFL_TABLE_CONSTRUCTOR(CFLReportRunningStatResponse, CFLTableResponse, 126, kEmptyReplyUselessRequired)

CFL_TABLE_FIELDS(CFLEASHeartBeatRequest, CFL_EAS_HEARTBEAT_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLEASHeartBeatRequest, CFLTableRequest, 308, checkedForm(kCFLEASHeartBeatRequestFields, 192, 256))
CFL_TABLE_FIELDS(CFLEASHeartBeatResponse, CFL_EAS_HEARTBEAT_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLEASHeartBeatResponse, CFLTableResponse, 308, elementXmlBody(kCFLEASHeartBeatResponseFields))

CFL_TABLE_FIELDS(CFLSafeLoginRequest, CFL_SAFE_LOGIN_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLSafeLoginRequest, CFLTableRequest, 2041, keyValueBody(kCFLSafeLoginRequestFields))
CFL_TABLE_FIELDS(CFLSafeLoginResponse, CFL_SAFE_LOGIN_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLSafeLoginResponse, CFLTableResponse, 2041, helperXmlBody(kCFLSafeLoginResponseFields))

CFL_TABLE_FIELDS(CFLLoginWithVersionRequest, CFL_LOGIN_WITH_VERSION_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLLoginWithVersionRequest, CFLTableRequest, 2107,
                      keyValueBody(kCFLLoginWithVersionRequestFields))
CFL_TABLE_FIELDS(CFLLoginWithVersionResponse, CFL_LOGIN_WITH_VERSION_REPLY_FIELDS)
CFL_TABLE_CONSTRUCTOR(CFLLoginWithVersionResponse, CFLTableResponse, 2107,
                      keyValueBody(kCFLLoginWithVersionResponseFields))

}  // namespace cfl
