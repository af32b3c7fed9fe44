/*
 * Filters log records by level and hands them to the one installed sink, and does the text
 * scanning behind PlayFormat. PlayLogEnabled is a lock-free first check made before formatting;
 * PlayLogWrite then decides again under the mutex, since the sink may have changed in between.
 */
#include "platform/play/PlayLog.h"

#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>

namespace playsdk {
namespace {

std::mutex g_sinkMutex;
std::shared_ptr<PlayLogSink> g_sink;
int g_sinkMaxLevel = 0;                 // under g_sinkMutex
std::atomic<int> g_enabledMaxLevel{0};  // 0: no sink

}  // namespace

void SetPlayLogSink(PlayLogSink sink, int maxLevel) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  g_sink = sink ? std::make_shared<PlayLogSink>(std::move(sink)) : nullptr;
  g_sinkMaxLevel = g_sink ? maxLevel : 0;
  g_enabledMaxLevel.store(g_sinkMaxLevel);
}

bool PlayLogEnabled(int level) { return level <= g_enabledMaxLevel.load(std::memory_order_relaxed); }

void PlayLogWrite(const char* path, int line, int level, std::string text) {
  std::shared_ptr<PlayLogSink> sink;
  {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    // Copying the pointer keeps the sink alive after the lock is released, so it can run unlocked,
    // and may itself log or install another sink.
    if (level <= g_sinkMaxLevel) sink = g_sink;
  }
  if (!sink) return;
  std::string_view file(path ? path : "");
  const size_t slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  (*sink)(PlayLogRecord{std::string(file), line, level, std::move(text)});
}

namespace detail {

// Shortens format to what follows the conversion, so the next call goes on from there. With
// "%05.2lf ms" it drops "05.2", then "l", then "f", and leaves " ms".
bool CopyToConversion(std::ostringstream& out, std::string_view& format) {
  while (!format.empty()) {
    const size_t pct = format.find('%');
    if (pct == std::string_view::npos) {
      out << format;
      format = {};
      return false;
    }
    out << format.substr(0, pct);
    format.remove_prefix(pct + 1);
    if (!format.empty() && format.front() == '%') {
      out << '%';
      format.remove_prefix(1);
      continue;
    }
    // Flags, width, precision and length, then the conversion letter.
    while (!format.empty() && !std::isalpha(static_cast<unsigned char>(format.front()))) format.remove_prefix(1);
    while (!format.empty() && std::string_view("hljztL").find(format.front()) != std::string_view::npos) format.remove_prefix(1);
    if (!format.empty()) format.remove_prefix(1);
    return true;
  }
  return false;
}

}  // namespace detail
}  // namespace playsdk
