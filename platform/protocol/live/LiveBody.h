#pragma once
// What the live-road message classes share on top of the framework's body
// families (platform/protocol/framework/CFL_Body.h): request and response
// bases whose body layout is fixed at construction, the form encoder that
// refuses a value its piece buffer or the body could not hold whole, the walk
// over form pieces that the alarm and data parsers use, and the Base64
// decoder of the pushed alarm.
//
// A form piece ("key=value&") that does not fit its buffer would lose its
// "&" and run into the next key on the wire, so the live requests refuse it
// (encode gives -1 and nothing is sent) instead of cutting it.
//
// Everything here works on one message at a time, on the thread that owns it.
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/protocol/framework/CFL_Body.h"

namespace cfl {

// encode() results of the live classes.
constexpr int32_t kLiveEncodeOk = 0;
constexpr int32_t kLiveEncodeRefused = -1;

// decode() results of the live classes besides the bytes taken (above 0): a
// PDU that cannot be read (bad start line, unreadable or incomplete reply
// body, missing required element) and one that has not fully arrived yet
// (head without its blank line, body under 8,192 bytes still short) are told
// apart, so that a receiver waits only for the second.
constexpr int32_t kLiveDecodeMalformed = -1;
constexpr int32_t kLiveDecodeIncomplete = -2;

// Encodes a message with its layout; for the Form family it first checks that
// every piece fits the layout's piece buffer and the whole text the body
// buffer. 0, or -1 when a value would be cut or is not form-safe.
int32_t encodeLiveBody(CFLMessage& message, const CFLBodyLayout& layout);
// Decodes a PDU with a layout and tells a short PDU (kLiveDecodeIncomplete)
// from a bad one (kLiveDecodeMalformed).
int32_t decodeLiveBody(CFLMessage& message, const CFLBodyLayout& layout, const char* bytes, int32_t count);
// The failure result for a decode that failed on these bytes: incomplete when
// the head has not ended yet or the body under 8,192 bytes is still short.
int32_t decodeFailure(const CFLMessage& message, const char* bytes, int32_t count);

// A request of the live road: its body layout is given at construction.
class CFLLiveRequest : public CFLFamilyRequest {
 public:
  const CFLBodyLayout& bodyLayout() const override { return *spec_; }
  int32_t encode() override { return encodeLiveBody(*this, *spec_); }
  int32_t decode(const char* bytes, int32_t count) override { return decodeLiveBody(*this, *spec_, bytes, count); }

 protected:
  CFLLiveRequest(int32_t opcode, const CFLBodyLayout& layout) : CFLFamilyRequest(opcode), spec_(&layout) {}

 private:
  const CFLBodyLayout* spec_;  // constant data of the class's unit
};

// A response of the live road: its body layout is given at construction.
class CFLLiveResponse : public CFLFamilyResponse {
 public:
  const CFLBodyLayout& bodyLayout() const override { return *spec_; }
  int32_t encode() override { return encodeLiveBody(*this, *spec_); }
  int32_t decode(const char* bytes, int32_t count) override { return decodeLiveBody(*this, *spec_, bytes, count); }

 protected:
  CFLLiveResponse(int32_t opcode, const CFLBodyLayout& layout) : CFLFamilyResponse(opcode), spec_(&layout) {}

 private:
  const CFLBodyLayout* spec_;  // constant data of the class's unit
};

// Body layouts shared by the classes without fields of their own.
extern const CFLBodyLayout kRawReplyBody;          // raw, no URL step, waits for short bodies
extern const CFLBodyLayout kRawRequestBody;        // raw with URL step and octet-stream type
extern const CFLBodyLayout kEmptyReplyOptional;    // <useless> may be absent; short body: -1
extern const CFLBodyLayout kEmptyReplyRequired;    // <useless> required; short body: -1
extern const CFLBodyLayout kEmptyReplyWaiting;     // <useless> required; short body under 8,192: -2

// Walks a form text as the form decoder does: pieces at "&" (an "&" at the
// very start of the rest makes the rest the last piece), each split at its
// first "=" (a piece without one is skipped), the key trimmed and the value
// trimmed when `trimValue` is set. Calls `visit` with views into a scratch
// copy that live for the call only.
void walkFormPieces(std::string_view text, bool trimValue,
                    const std::function<void(std::string_view key, std::string_view value)>& visit);

}  // namespace cfl
