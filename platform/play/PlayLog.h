#pragma once
// The play library's log record.
//
// A stage reports through PLAY_LOG(level, format, args...): the record carries
// the source file's base name, the line, the level (kPlayLogError 2 for errors
// and refusals, kPlayLogInfo 5 for entry traces and informative lines) and the
// formatted text. The format keeps printf's look, but each conversion is only a
// place holder: the argument is written according to its own type, so a wrong
// conversion letter cannot misread an argument. The writer discards records
// unless a sink is installed: the programs install one at start-up that
// writes the error lines where a person reads them (CPlayLogFile), tests
// install their own. Logging never changes a result. Safe from any thread.
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace playsdk {

constexpr int kPlayLogError = 2;
constexpr int kPlayLogInfo = 5;

struct PlayLogRecord {
  std::string file;  // base name of the source file
  int line = 0;
  int level = 0;
  std::string text;
};

using PlayLogSink = std::function<void(const PlayLogRecord&)>;
// Installs the sink (null discards again); it receives the records of level
// maxLevel and below (the lower the level, the graver the record). Records
// above it are not even formatted.
void SetPlayLogSink(PlayLogSink sink, int maxLevel = kPlayLogInfo);
// Whether a record of this level reaches a sink.
bool PlayLogEnabled(int level);
void PlayLogWrite(const char* path, int line, int level, std::string text);

namespace detail {

template <typename T>
void AppendArg(std::ostringstream& out, const T& value) {
  if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, const char*> && !std::is_same_v<T, char*>) {
    out << static_cast<const void*>(value);
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    out << (value ? value : "(null)");
  } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int8_t> || std::is_same_v<T, char>) {
    out << static_cast<int>(value);
  } else {
    out << value;
  }
}

// Copies text up to the next conversion ("%%" is a literal '%'); true when a
// conversion was found and skipped.
bool CopyToConversion(std::ostringstream& out, std::string_view& format);

inline void Format(std::ostringstream& out, std::string_view format) {
  while (CopyToConversion(out, format)) {
  }
}

template <typename T, typename... Rest>
void Format(std::ostringstream& out, std::string_view format, const T& first, const Rest&... rest) {
  if (CopyToConversion(out, format)) AppendArg(out, first);
  Format(out, format, rest...);
}

}  // namespace detail

template <typename... Args>
std::string PlayFormat(std::string_view format, const Args&... args) {
  std::ostringstream out;
  detail::Format(out, format, args...);
  return out.str();
}

}  // namespace playsdk

#define PLAY_LOG(level, ...)                                                              \
  do {                                                                                    \
    if (::playsdk::PlayLogEnabled(level))                                                 \
      ::playsdk::PlayLogWrite(__FILE__, __LINE__, (level), ::playsdk::PlayFormat(__VA_ARGS__)); \
  } while (0)
