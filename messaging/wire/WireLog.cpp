/*
 * Routes log lines to one process-wide sink, held by shared pointer so that log can copy it under
 * the mutex and call it after unlocking.
 */
#include "messaging/wire/WireLog.h"

#include <google/protobuf/stubs/logging.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace messaging::wire {
namespace {

std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<LogSink>& sinkSlot() {
  static std::shared_ptr<LogSink> slot;
  return slot;
}

void libraryHandler(google::protobuf::LogLevel level, const char* file, int line, const std::string& message) {
  LogLevel ours = LogLevel::Info;
  switch (level) {
    case google::protobuf::LOGLEVEL_INFO: ours = LogLevel::Info; break;
    case google::protobuf::LOGLEVEL_WARNING: ours = LogLevel::Warning; break;
    // Covers LOGLEVEL_FATAL as well as LOGLEVEL_ERROR.
    default: ours = LogLevel::Error; break;
  }
  log(ours, "protobuf: " + message);
}

}  // namespace

LogSink setLogSink(LogSink sink) {
  std::lock_guard lock(sinkMutex());
  auto old = sinkSlot();
  // An empty function is stored as a null pointer, which log takes as the sign to use stderr.
  sinkSlot() = sink ? std::make_shared<LogSink>(std::move(sink)) : nullptr;
  return old ? *old : LogSink{};
}

void log(LogLevel level, std::string_view text) {
  std::shared_ptr<LogSink> sink;
  {
    std::lock_guard lock(sinkMutex());
    // This copy keeps the sink alive if setLogSink replaces it during the call.
    sink = sinkSlot();
  }
  if (sink) {
    (*sink)(level, text);
    return;
  }
  static const char* const kNames[] = {"DEBUG", "INFO", "WARN", "ERR"};
  // The precision bounds the print, as a string_view need not end in a null byte.
  std::fprintf(stderr, "[messaging %s] %.*s\n", kNames[static_cast<int>(level)], static_cast<int>(text.size()),
               text.data());
}

void routeLibraryLog() {
  static std::once_flag once;
  std::call_once(once, [] { google::protobuf::SetLogHandler(&libraryHandler); });
}

}  // namespace messaging::wire
