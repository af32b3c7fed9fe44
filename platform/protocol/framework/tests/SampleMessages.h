#pragma once
// Sample message classes of every body family, declared the way the families
// declare theirs: fields as members, a descriptor table, a layout. The tests,
// the fuzz target and the benchmarks register them for a few rows of the
// operation table.
#include <cstdint>
#include <string>

#include "platform/protocol/framework/CFL_Body.h"
#include "platform/protocol/framework/CFL_Registry.h"

namespace sample {

// Formatted form, like a heartbeat request.
class HeartbeatRequest : public cfl::CFLFamilyRequest {
 public:
  HeartbeatRequest() : CFLFamilyRequest(43) {}
  const cfl::CFLBodyLayout& bodyLayout() const override;
  uint32_t id = 0;
  uint32_t expires = 0;
};

// Element reply, every element required.
class HeartbeatReply : public cfl::CFLFamilyResponse {
 public:
  HeartbeatReply() : CFLFamilyResponse(43) {}
  const cfl::CFLBodyLayout& bodyLayout() const override;
  uint32_t unit = 0;  // hides the header's unit, as the reply's own field does
  uint32_t time = 0;
  uint32_t expires = 0;
};

// Key/value form through UrlHelper.
class LoginRequest : public cfl::CFLFamilyRequest {
 public:
  LoginRequest() : CFLFamilyRequest(41) { realm = "duv"; }
  const cfl::CFLBodyLayout& bodyLayout() const override;
  uint32_t id = 0;
  char username[64] = {};
  char password[64] = {};
  int32_t auth = 0;
  std::string realm;
  std::string nonce;
  int64_t stamp = 0;
};

// XmlHelper reply: every field assigned on reading.
class LoginReply : public cfl::CFLFamilyResponse {
 public:
  LoginReply() : CFLFamilyResponse(41) {}
  const cfl::CFLBodyLayout& bodyLayout() const override;
  uint32_t id = 0;
  char sessionkey[16] = {};
  int32_t isLeader = -1;
  std::string webAddrs;
};

// Formatted form, its fields listed once for members and descriptors.
#define SAMPLE_LOGOUT_FIELDS(F, C)             \
  F(C, uint32_t, id, 0, "id", 0)               \
  F(C, cfl::CFLText<8>, name, "", "name", 0)   \
  F(C, int16_t, small, 0, "small", 0)          \
  F(C, int64_t, big, 0, "big", cfl::CFL_ATOLL)

class LogoutRequest : public cfl::CFLFamilyRequest {
 public:
  LogoutRequest() : CFLFamilyRequest(42) {}
  const cfl::CFLBodyLayout& bodyLayout() const override;
  SAMPLE_LOGOUT_FIELDS(CFL_MEMBER, LogoutRequest)
};

// Empty XML reply, useless optional.
class LogoutReply : public cfl::CFLFamilyResponse {
 public:
  LogoutReply() : CFLFamilyResponse(42) {}
  const cfl::CFLBodyLayout& bodyLayout() const override;
};

// Empty XML reply that waits for short bodies, useless required.
class ReportReply : public cfl::CFLFamilyResponse {
 public:
  ReportReply() : CFLFamilyResponse(313) {}
  const cfl::CFLBodyLayout& bodyLayout() const override;
};

// Raw body with the URL step and octet-stream type.
class TreeRequest : public cfl::CFLFamilyRequest {
 public:
  TreeRequest() : CFLFamilyRequest(2022) {}
  const cfl::CFLBodyLayout& bodyLayout() const override;
};

// Raw body, no URL step.
class TreeReply : public cfl::CFLFamilyResponse {
 public:
  TreeReply() : CFLFamilyResponse(2022) {}
  const cfl::CFLBodyLayout& bodyLayout() const override;
};

// Registers the sample classes for rows 41, 42, 43, 313 and 2022.
void registerSamples();

}  // namespace sample
