/*
 * Turns the differently shaped completions of service calls into one comparable string. A test's
 * callable starts the call and hands it a completion made by the Outcome; that completion formats
 * its arguments and stores them through set(). runCall waits on the main run loop for the stored
 * line and returns it.
 */
#pragma once
// One HTTP service call's outcome as a line, so case tables compare text:
// "ok:<result json>", "true", "false:<code>:<text>", "error:<code>:<text>".
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "kit/foundation/RunLoop.h"
#include "messaging/api/KChatServiceRequest.h"

namespace messaging::api::testing {

struct Outcome {
  std::optional<std::string> line;
  int calls = 0;  // completions seen: each call must answer once

  // Dereferences the error, so callers test it first; code 21 with text "busy" gives "21:busy".
  static std::string errorText(const Error& e) { return std::to_string(e->code) + ":" + e->description; }
  void set(std::string text) {
    ++calls;
    line = std::move(text);
  }
  // The completion captures this, so a copy of the Outcome would not receive the answer.
  ServiceRequest::ResultCompletion result() {
    return [this](const std::optional<kit::Value>& r, const Error& e) {
      set(e ? "error:" + errorText(e) : "ok:" + (r ? r->toJson() : "none"));
    };
  }
  ServiceRequest::BoolCompletion boolean() {
    // The flag and the error are independent: false without an error gives plain "false".
    return [this](bool ok, const Error& e) { set(std::string(ok ? "true" : "false") + (e ? ":" + errorText(e) : "")); };
  }
  std::function<void(const kit::Value&, const Error&)> list() {
    // Unlike the others, the error line here leaves out the code.
    return [this](const kit::Value& l, const Error& e) {
      set(e ? "error:" + e->description : "list:" + std::to_string(l.size()));
    };
  }
  std::function<void(const std::optional<std::string>&, const Error&)> text() {
    return [this](const std::optional<std::string>& t, const Error& e) {
      set(e ? "error:" + errorText(e) : "text:" + t.value_or("none"));
    };
  }
  std::function<void(const std::optional<std::vector<std::string>>&, const Error&)> texts() {
    return [this](const std::optional<std::vector<std::string>>& t, const Error& e) {
      std::string joined;
      // An absent vector and an empty one both give "texts:".
      for (const auto& s : t.value_or(std::vector<std::string>{})) joined += (joined.empty() ? "" : ",") + s;
      set(e ? "error:" + errorText(e) : "texts:" + joined);
    };
  }
};

// Makes the call and runs the main loop until it answers (20 s at most).
template <typename Calls>
std::string runCall(Calls& calls, const std::function<void(Calls&, Outcome&)>& call, int* completions = nullptr) {
  Outcome outcome;
  call(calls, outcome);
  kit::RunLoop::main().runUntil([&] { return outcome.line.has_value(); }, std::chrono::seconds(20));
  // Counts only completions seen by the time the wait ends.
  if (completions) *completions = outcome.calls;
  return outcome.line.value_or("no answer");
}

}  // namespace messaging::api::testing
