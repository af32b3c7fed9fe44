/*
 * Formats log lines and hands them to the outputs that are switched on and to an optional sink. A
 * call first reads an atomic flag and returns if nobody wants lines; otherwise it formats into a
 * stack buffer and then takes the one process-wide mutex to write. That mutex guards the settings,
 * the user count and the open file, so lines from different threads do not mix in the file.
 */
#include "platform/dsl/DLog.h"

#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/dsl/DClock.h"
#include "platform/dsl/DText.h"

namespace dsl {

namespace {

struct LoggerState {
  std::mutex mutex;
  int users = 0;
  int outputs = 0;
  std::string folder;
  std::string fileName;  // the dated file currently open
  FILE* file = nullptr;
  std::function<void(std::string_view)> sink;
};

LoggerState& State() {
  static LoggerState s;
  return s;
}

// True when some output or a sink wants lines; read without the lock.
std::atomic<bool> gActive{false};

// Call with the mutex held after each change of outputs or sink; the print functions see only this
// flag, and a stale one would drop lines.
void UpdateActive(LoggerState& s) { gActive.store(s.outputs != 0 || static_cast<bool>(s.sink)); }

const char* BaseName(const char* file) {
  if (!file) return "";
  const char* slash = strrchr(file, '/');
  return slash ? slash + 1 : file;
}

void CloseFile(LoggerState& s) {
  if (s.file) fclose(s.file);
  s.file = nullptr;
  s.fileName.clear();
}

void WriteFile(LoggerState& s, const char* line, int len) {
  if (s.folder.empty()) return;
  const DCalendar c = NowCalendar();
  char name[64];
  DSnprintf(name, sizeof name, "/%04d%02d%02d.log", c.year, c.month, c.day);
  const std::string path = s.folder + name;
  // The path changes with the day or the folder, which closes the old file and opens the next;
  // month 3, day 7 ends the name in 0307.log. After a failed open fileName stays empty, so the
  // next line tries again.
  if (path != s.fileName) {
    CloseFile(s);
    s.file = fopen(path.c_str(), "a");
    if (!s.file) return;
    s.fileName = path;
  }
  fwrite(line, 1, static_cast<size_t>(len), s.file);
  fputc('\n', s.file);
  fflush(s.file);
}

}  // namespace

// Ranges, not exact matches: 0 or 1 reads as debug, 3 as info, and anything above 5 as an error.
const char* DLogLevelText(int level) {
  if (level <= DLOG_LEVEL_DEBUG) return "[DEBUG]";
  if (level <= DLOG_LEVEL_INFO) return "[INFO]";
  if (level == DLOG_LEVEL_WARN) return "[WARN]";
  return "[ERR]";
}

int DFormatLogLine(char* buf, int size, const char* file, int line, const char* func, int level, const char* fmt,
                   va_list ap) {
  if (!buf || size < 1) return 0;
  const DCalendar c = NowCalendar();
  int n = DSnprintf(buf, size, "[%02d%02d %02d:%02d:%02d.%03d][%s:%d] TID %d %s %s(): ", c.month, c.day, c.hour,
                    c.minute, c.second, c.millisecond, BaseName(file), line, static_cast<int>(getpid()),
                    DLogLevelText(level), func ? func : "");
  // Skipped when the prefix alone has filled the buffer, leaving no room for the message.
  if (n < size - 1) n += DVsnprintf(buf + n, size - n, fmt, ap);
  return n;
}

void DVPrintLog(const char* file, int line, const char* func, int level, const char* fmt, va_list ap) {
  if (!gActive.load(std::memory_order_relaxed)) return;
  char text[kLogLineMax];
  // Formatted before the lock is taken, so slow formatting does not hold up other threads.
  const int len = DFormatLogLine(text, sizeof text, file, line, func, level, fmt, ap);
  LoggerState& s = State();
  std::lock_guard<std::mutex> lk(s.mutex);
  if (s.outputs & DLogger::kOutputStderr) fprintf(stderr, "%s\n", text);
  if (s.outputs & DLogger::kOutputSyslog) syslog(LOG_INFO, "%s", text);
  if (s.outputs & DLogger::kOutputFile) WriteFile(s, text, len);
  // The sink runs with the mutex held, so it must not log or call DLogger: the mutex is not
  // recursive.
  if (s.sink) s.sink(std::string_view(text, static_cast<size_t>(len)));
}

void DPrintLog(const char* file, int line, const char* func, int level, const char* fmt, ...) {
  if (!gActive.load(std::memory_order_relaxed)) return;
  va_list ap;
  va_start(ap, fmt);
  DVPrintLog(file, line, func, level, fmt, ap);
  va_end(ap);
}

void DLogger::AddUser(const char* logFolder) {
  LoggerState& s = State();
  std::lock_guard<std::mutex> lk(s.mutex);
  ++s.users;
  if (logFolder && *logFolder) s.folder = logFolder;
}

void DLogger::ReleaseUser() {
  LoggerState& s = State();
  std::lock_guard<std::mutex> lk(s.mutex);
  if (s.users > 0) --s.users;
  // With the folder forgotten, WriteFile returns early even if the file output is still on, until
  // an AddUser names a folder again.
  if (s.users == 0) {
    CloseFile(s);
    s.folder.clear();
  }
}

int DLogger::UserCount() {
  LoggerState& s = State();
  std::lock_guard<std::mutex> lk(s.mutex);
  return s.users;
}

void DLogger::SetOutputs(int mask) {
  LoggerState& s = State();
  std::lock_guard<std::mutex> lk(s.mutex);
  s.outputs = mask;
  if (!(mask & kOutputFile)) CloseFile(s);
  UpdateActive(s);
}

int DLogger::Outputs() {
  LoggerState& s = State();
  std::lock_guard<std::mutex> lk(s.mutex);
  return s.outputs;
}

void DLogger::SetSink(std::function<void(std::string_view)> sink) {
  LoggerState& s = State();
  std::lock_guard<std::mutex> lk(s.mutex);
  s.sink = std::move(sink);
  UpdateActive(s);
}

}  // namespace dsl
