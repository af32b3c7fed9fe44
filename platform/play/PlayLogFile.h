#pragma once
// CPlayLogFile: where a program's play lines reach a person.
//
// The play library tells what it refuses (a stream it cannot parse, a codec
// without a decoder, a picture too large) and what fails only in its log. A
// program installs this writer at start-up (InstallPlayLogFile): every record
// of level kPlayLogError becomes one line on its console stream (standard
// error) and in a log file. The file is appended to and flushed line by line;
// once it holds kMaxFileBytes it becomes "<name>.1" (replacing the one before)
// and a new file starts, so a stream that keeps failing takes at most twice
// that on disk. Texts that come from a peer's stream are written with their
// control characters replaced, so a line stays one line. A file that cannot
// be opened leaves the console. Safe from any thread: one lock around the
// writing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/play/PlayLog.h"

namespace playsdk {

class CPlayLogFile {
 public:
  static constexpr uint64_t kMaxFileBytes = 1 << 20;

  // console: where the lines go besides the file (standard error in a
  // program; null for none). Not owned; it outlives the writer.
  CPlayLogFile(std::filesystem::path file, std::FILE* console);
  ~CPlayLogFile();
  CPlayLogFile(const CPlayLogFile&) = delete;
  CPlayLogFile& operator=(const CPlayLogFile&) = delete;

  void Write(const PlayLogRecord& record);
  const std::filesystem::path& File() const { return m_path; }

  // "2026-12-13 08:30:15.042 [ERR] playgraph.cpp:420 <text>" in local time,
  // with a newline.
  static std::string FormatLine(const PlayLogRecord& record, std::chrono::system_clock::time_point when);

 private:
  bool OpenFile();

  const std::filesystem::path m_path;
  std::FILE* const m_console;  // not owned
  std::mutex m_lock;           // the file, its size, the console's lines
  std::FILE* m_file = nullptr;
  uint64_t m_fileBytes = 0;
};

// Installs a play log sink that hands every record of level kPlayLogError to
// a CPlayLogFile writing to `file` (its folder is made when missing) and to
// standard error. Replaces any sink installed before.
void InstallPlayLogFile(const std::filesystem::path& file);

}  // namespace playsdk
