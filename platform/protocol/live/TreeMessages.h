#pragma once
// The tree and option messages: "cuGetDevTree" (2002), "cuGetOrgTree" (2003)
// and "cuGetDevTreeEx" (2022) fetch the platform's device and organisation
// trees, whose XML (raw or compressed) comes back as the raw reply body;
// "cuOption" (2023) carries a named command with text parameters as a small
// XML document, sent by the clients and pushed by servers.
//
// Fields are public; a message is used by one thread at a time.
#include <cstdint>
#include <string>

#include "platform/protocol/framework/MessageHelper.h"
#include "platform/protocol/live/LiveBody.h"

namespace cfl {

class CFLCUGetDeviceTreeRequest : public CFLLiveRequest {
 public:
  static constexpr int32_t kMaxDeviceIds = 300;  // ids per request
  static constexpr size_t kMaxSentIdLength = 30;  // longer ids are refused, never cut
  static constexpr size_t kIdListLength = 9600;   // the joined id list, NUL included

  CFLCUGetDeviceTreeRequest();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  uint32_t id = 0;
  int32_t count = 0;  // ids of `devid` that are sent
  uint32_t compresstype = 0;
  char devid[kMaxDeviceIds][64] = {};

  std::string devidText;  // the "$"-joined wire value, made by encode and read by decode
};

class CFLCUGetDeviceTreeResponse : public CFLLiveResponse {
 public:
  CFLCUGetDeviceTreeResponse();
};

class CFLCUGetOrgTreeRequest : public CFLLiveRequest {
 public:
  CFLCUGetOrgTreeRequest();
  uint32_t id = 0;
  uint32_t type = 0;
  int32_t subType = 0;
  char code[256] = {};  // organisation code where the tree starts
  uint32_t reserved = 0;
  uint64_t time = 0;    // stamp of the copy the client holds
  uint32_t compresstype = 0;
};

class CFLCUGetOrgTreeResponse : public CFLLiveResponse {
 public:
  CFLCUGetOrgTreeResponse();
};

// The body is the sender's XML, sent with the session's send-with-body.
class CFLCUGetDeviceTreeExRequest : public CFLLiveRequest {
 public:
  CFLCUGetDeviceTreeExRequest();
};

class CFLCUGetDeviceTreeExResponse : public CFLLiveResponse {
 public:
  CFLCUGetDeviceTreeExResponse();
};

// "cuOption" request: one option command as the XML body.
class CFLOptionRequest : public CFLMessageRequest {
 public:
  CFLOptionRequest();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  int32_t setCommand(const char* name);
  const char* getCommand() const { return command_.command.c_str(); }
  int32_t setParam(const char* name, const char* value);
  const char* getParam(const char* name) const { return command_.getParam(name); }
  bool hasParam(const char* name) const { return command_.has(name); }
  // Reads the command from a body delivered apart (8,192 bytes or more):
  // -1 for a null or empty text, else 0.
  int32_t parseCommand(const char* text);

 private:
  OptionCommand command_;  // owned for the message's life
};

// "cuOption" reply: the same command form.
class CFLOptionResponse : public CFLMessageResponse {
 public:
  CFLOptionResponse();
  int32_t encode() override;
  int32_t decode(const char* bytes, int32_t count) override;

  int32_t setCommand(const char* name);
  const char* getCommand() const { return command_.command.c_str(); }
  int32_t setParam(const char* name, const char* value);
  const char* getParam(const char* name) const { return command_.getParam(name); }
  bool hasParam(const char* name) const { return command_.has(name); }

 private:
  OptionCommand command_;  // owned for the message's life
};

}  // namespace cfl
