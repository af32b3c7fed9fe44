/*
 * Builds and reads the device-tree, organisation-tree and option messages. The tree requests with
 * fields use form layouts, and the device-tree request also converts between its id array and one
 * '$'-separated text around the base encode and decode. The option request and reply bypass the
 * layouts: they hold a command object that two shared helpers write to and read from the PDU as
 * XML. Tree replies and the extended tree request have raw bodies.
 */
#include "platform/protocol/live/TreeMessages.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/protocol/framework/HTTP/String.h"

namespace cfl {

namespace {

using DevTree = CFLCUGetDeviceTreeRequest;
// The id array is not listed; `devidText` travels in its place as "devid". `count` must stay ahead
// of it, because decode splits the ids with the count it has already met.
const CFLField kDevTreeFields[] = {
    CFL_FIELD(DevTree, id, "id"),
    CFL_FIELD(DevTree, compresstype, "compresstype"),
    CFL_FIELD(DevTree, count, "count", CFL_AS_UNSIGNED),
    CFL_FIELD(DevTree, devidText, "devid"),
};
const CFLBodyLayout kDevTreeBody = formBody(kDevTreeFields, 9728, 9728);

using OrgTree = CFLCUGetOrgTreeRequest;
const CFLField kOrgTreeFields[] = {
    CFL_FIELD(OrgTree, id, "id"),
    CFL_FIELD(OrgTree, type, "type"),
    CFL_FIELD(OrgTree, compresstype, "compresstype"),
    CFL_FIELD(OrgTree, subType, "subType"),
    CFL_FIELD(OrgTree, code, "code"),
    CFL_FIELD(OrgTree, time, "time", CFL_ATOLL),
    CFL_FIELD(OrgTree, reserved, "reserved"),
};
const CFLBodyLayout kOrgTreeBody = formBody(kOrgTreeFields, 256, 256);

// Short option bodies that have not fully arrived: the request reads -1 as the
// family does, the reply waits.
int32_t decodeOption(CFLMessage& message, OptionCommand& command, const char* bytes, int32_t count) {
  HTTPCommon& pdu = message.pdu();
  int32_t r = pdu.fromStream(bytes, count);
  // A negative result is not returned as it is: decodeFailure looks at the message and bytes and
  // chooses the code.
  if (r < 0) return decodeFailure(message, bytes, count);
  // With a stated length of 500 and 200 bytes received, the command is left untouched and the
  // caller is told that the body is incomplete.
  if (pdu.ContentLength < CFL_MAX_BODY_LEN && pdu.getBodyLength() < pdu.ContentLength) {
    return kLiveDecodeIncomplete;
  }
  // A body of 8,192 bytes or more is incomplete here; the receiver reads the
  // whole body again with parseCommand.
  command.fromXml(reinterpret_cast<const char*>(pdu.getBody()));
  return r;
}

// Writes the command into the body; -1 when its XML does not fit whole (a
// cut document would reach the peer truncated).
int32_t writeOption(CFLMessage& message, const OptionCommand& command) {
  HTTPCommon& pdu = message.pdu();
  int32_t length = 0;
  if (!command.command.empty()) {
    // The XML is built in a scratch buffer so that a refused command leaves the PDU's body
    // unwritten. The extra byte lets a document of exactly the limit show its full length, which
    // the check below then refuses.
    std::vector<char> scratch(static_cast<size_t>(CFL_MAX_BODY_LEN) + 1);
    command.toXml(scratch.data(), static_cast<int>(scratch.size()), &length);
    if (length >= CFL_MAX_BODY_LEN) return kLiveEncodeRefused;
    std::memcpy(pdu.getBody(), scratch.data(), static_cast<size_t>(length));
  }
  // This also runs for an empty command, which commits a body of length 0.
  pdu.commitBody(length);
  pdu.ContentLength = length;
  return kLiveEncodeOk;
}

}  // namespace

CFLCUGetDeviceTreeRequest::CFLCUGetDeviceTreeRequest() : CFLLiveRequest(2002, kDevTreeBody) {}

// Rebuilds `devidText` from the array before the base class writes the form: the ids "A1" and "B2"
// with a count of 2 become "A1$B2". A zero or negative count gives an empty list.
int32_t CFLCUGetDeviceTreeRequest::encode() {
  // Without this, encoding the same object twice would append the ids to the earlier list.
  devidText.clear();
  const int32_t sent = std::min(count, kMaxDeviceIds);
  for (int32_t i = 0; i < sent; ++i) {
    // The bounded length keeps the read inside the slot even if an id fills it without a
    // terminator.
    size_t length = strnlen(devid[i], sizeof devid[i]);
    // The list gives each id 30 characters; a longer one would ask for
    // another device, so it is refused rather than cut.
    if (length > kMaxSentIdLength) return kLiveEncodeRefused;
    devidText.append(devid[i], length);
    if (i + 1 < sent) devidText.push_back('$');
  }
  // Decode cuts the list to kIdListLength - 1 characters, so a list accepted here is not shortened
  // there.
  if (devidText.size() >= kIdListLength) return kLiveEncodeRefused;
  return CFLLiveRequest::encode();
}

// After the base decode the body is walked a second time to fill the id array. A "devid" that
// comes before any "count" is ignored, because the running count is still 0.
int32_t CFLCUGetDeviceTreeRequest::decode(const char* bytes, int32_t byteCount) {
  int32_t r = CFLLiveRequest::decode(bytes, byteCount);
  if (r <= 0) return r;
  // "devid" is split with the count read before it in the body.
  const char* body = reinterpret_cast<const char*>(pdu().getBody());
  int32_t countSoFar = 0;
  walkFormPieces(body, true, [this, &countSoFar](std::string_view key, std::string_view value) {
    std::string text(value);
    if (key == "count") {
      // A count of 4294967295 becomes -1 in this cast and fails the test for at least 1, so no ids
      // are read.
      countSoFar = static_cast<int32_t>(std::strtoul(text.c_str(), nullptr, 10));
    } else if (key == "devid" && countSoFar >= 1) {
      if (text.size() > kIdListLength - 1) text.resize(kIdListLength - 1);
      // The smaller of count and array size bounds the writes; the loop also ends early when the
      // text runs out of separators.
      const int32_t limit = std::min(countSoFar, kMaxDeviceIds);
      size_t start = 0;
      for (int32_t i = 0; i < limit; ++i) {
        size_t dollar = text.find('$', start);
        // For "A1$B2" the first pass takes "A1" and moves `start` to 3, and the second finds no
        // '$', takes "B2" and stops. After a trailing '$', `start` equals the text's length, which
        // substr accepts and turns into an empty id.
        std::string part = text.substr(start, dollar == std::string::npos ? std::string::npos : dollar - start);
        boundedCopy(devid[i], sizeof devid[i], part.c_str());
        if (dollar == std::string::npos) break;
        start = dollar + 1;
      }
    }
  });
  return r;
}

CFLCUGetDeviceTreeResponse::CFLCUGetDeviceTreeResponse() : CFLLiveResponse(2002, kRawReplyBody) {}
CFLCUGetOrgTreeRequest::CFLCUGetOrgTreeRequest() : CFLLiveRequest(2003, kOrgTreeBody) {}
CFLCUGetOrgTreeResponse::CFLCUGetOrgTreeResponse() : CFLLiveResponse(2003, kRawReplyBody) {}
CFLCUGetDeviceTreeExRequest::CFLCUGetDeviceTreeExRequest() : CFLLiveRequest(2022, kRawRequestBody) {}
CFLCUGetDeviceTreeExResponse::CFLCUGetDeviceTreeExResponse() : CFLLiveResponse(2022, kRawReplyBody) {}

// -- cuOption -----------------------------------------------------------------

CFLOptionRequest::CFLOptionRequest() {
  // The opcode and method are set directly because this class does not go through a layout
  // constructor.
  operation = 2023;
  method = HTTP_POST;
}

// The URL, body and content type must be in place before toStream, which comes last. Either
// failing step is reported as the same refusal.
int32_t CFLOptionRequest::encode() {
  formatUrl();
  if (writeOption(*this, command_) < 0) return kLiveEncodeRefused;
  contentTypeCode = HTTP_CONTENT_TEXT_XML;
  return toStream() < 0 ? kLiveEncodeRefused : kLiveEncodeOk;
}

int32_t CFLOptionRequest::decode(const char* bytes, int32_t count) {
  return decodeOption(*this, command_, bytes, count);
}

int32_t CFLOptionRequest::setCommand(const char* name) {
  command_.setCommand(name != nullptr ? name : "");
  return 0;
}

int32_t CFLOptionRequest::setParam(const char* name, const char* value) {
  return command_.setParam(name, value);
}

// Reads a command from NUL-terminated text, for bodies too long for decode to wait for. Null or
// empty text gives -1 and keeps the present command.
int32_t CFLOptionRequest::parseCommand(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  command_.fromXml(text);
  return 0;
}

CFLOptionResponse::CFLOptionResponse() { operation = 2023; }

// With a Content-Length of 0 the body is made from the command; otherwise the command is not
// consulted and the sender's body goes out.
int32_t CFLOptionResponse::encode() {
  contentTypeCode = HTTP_CONTENT_TEXT_XML;
  // A sender that set Content-Length has made the body itself.
  if (ContentLength == 0 && writeOption(*this, command_) < 0) return kLiveEncodeRefused;
  return toStream() < 0 ? kLiveEncodeRefused : kLiveEncodeOk;
}

int32_t CFLOptionResponse::decode(const char* bytes, int32_t count) {
  return decodeOption(*this, command_, bytes, count);
}

int32_t CFLOptionResponse::setCommand(const char* name) {
  // A null name is passed on as an empty string, so callers need no check of their own.
  command_.setCommand(name != nullptr ? name : "");
  return 0;
}

int32_t CFLOptionResponse::setParam(const char* name, const char* value) {
  return command_.setParam(name, value);
}

}  // namespace cfl
