#pragma once
// The kit logger. Platform code logs through DSL_LOG_* (or DPrintLog with an
// explicit source name); a line reads
//   [MMDD hh:mm:ss.mmm][file:line] TID <pid> [LEVEL] function(): message
// Every output (standard error, the system log, a dated log file) is off and
// nothing in the system turns one on, so a call costs one atomic load. Tests
// may attach a sink to see the lines. The SDK entity registers and releases
// logger users; the last release closes the log file and forgets its path.
// Never pass passwords, digests or tokens to the logger. Thread-safe.
#include <cstdarg>
#include <functional>
#include <string_view>

namespace dsl {

enum DLogLevel {
  DLOG_LEVEL_TRACE = 1,  // printed as debug
  DLOG_LEVEL_DEBUG = 2,
  DLOG_LEVEL_INFO = 4,
  DLOG_LEVEL_WARN = 5,
  DLOG_LEVEL_ERR = 6,
};

// Longest line handed to an output; longer messages are cut.
constexpr int kLogLineMax = 4096;

// Logs one line from source file (its base name is printed), line and function.
void DPrintLog(const char* file, int line, const char* func, int level, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
void DVPrintLog(const char* file, int line, const char* func, int level, const char* fmt, va_list ap);

// Formats one line (without a newline) into buf, cut at size - 1; returns its
// length. The time comes from the installed dsl clock.
int DFormatLogLine(char* buf, int size, const char* file, int line, const char* func, int level, const char* fmt,
                   va_list ap);

// The text of a level: "[DEBUG]", "[INFO]", "[WARN]" or "[ERR]".
const char* DLogLevelText(int level);

class DLogger {
 public:
  enum Output { kOutputStderr = 1, kOutputSyslog = 2, kOutputFile = 4 };

  // One more user; a non-null folder becomes the folder of the dated log file.
  static void AddUser(const char* logFolder = nullptr);
  // One user less; the last one closes the log file and forgets its folder.
  static void ReleaseUser();
  static int UserCount();

  // Which outputs are on (all off at start).
  static void SetOutputs(int mask);
  static int Outputs();

  // Test tooling: every line also goes to sink (an empty function removes it).
  static void SetSink(std::function<void(std::string_view line)> sink);
};

}  // namespace dsl

#define DSL_LOG(level, ...) ::dsl::DPrintLog(__FILE__, __LINE__, __func__, (level), __VA_ARGS__)
#define DSL_LOG_DEBUG(...) DSL_LOG(::dsl::DLOG_LEVEL_DEBUG, __VA_ARGS__)
#define DSL_LOG_INFO(...) DSL_LOG(::dsl::DLOG_LEVEL_INFO, __VA_ARGS__)
#define DSL_LOG_WARN(...) DSL_LOG(::dsl::DLOG_LEVEL_WARN, __VA_ARGS__)
#define DSL_LOG_ERR(...) DSL_LOG(::dsl::DLOG_LEVEL_ERR, __VA_ARGS__)
