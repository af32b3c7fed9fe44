/*
 * Turns log records into single timestamped lines and writes them to a console stream and to a
 * size-limited file. Write formats the line before taking the lock, then opens the file if needed,
 * rotates it when the line would not fit, and flushes.
 */
#include "platform/play/PlayLogFile.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <system_error>

namespace playsdk {
namespace {

const char* LevelName(int level) { return level <= kPlayLogError ? "[ERR]" : "[INFO]"; }

// One line: control characters (a line break included) become '?'.
void AppendPrintable(std::string& out, const std::string& text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Compared as unsigned, so bytes from 0x80 up, as in UTF-8 text, pass unchanged where char is
    // signed.
    out.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
}

}  // namespace

CPlayLogFile::CPlayLogFile(std::filesystem::path file, std::FILE* console)
    : m_path(std::move(file)), m_console(console) {}

CPlayLogFile::~CPlayLogFile() {
  if (m_file) std::fclose(m_file);
}

std::string CPlayLogFile::FormatLine(const PlayLogRecord& record, std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm local{};
  // The reentrant form is needed because Write formats outside its lock, so several threads can be
  // here at once.
  localtime_r(&seconds, &local);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis < 0 ? 0 : millis));
  std::string line = stamp;
  line += ' ';
  line += LevelName(record.level);
  line += ' ';
  AppendPrintable(line, record.file);
  line += ':';
  line += std::to_string(record.line);
  line += ' ';
  AppendPrintable(line, record.text);
  line += '\n';
  return line;
}

bool CPlayLogFile::OpenFile() {
  // A failed open leaves m_file null, so each later Write tries again.
  if (m_file) return true;
  std::error_code ec;
  if (m_path.has_parent_path()) std::filesystem::create_directories(m_path.parent_path(), ec);
  m_file = std::fopen(m_path.c_str(), "a");
  if (!m_file) return false;
  // Appending continues an existing file, so bytes from earlier runs count towards the limit.
  m_fileBytes = std::filesystem::file_size(m_path, ec);
  if (ec) m_fileBytes = 0;
  return true;
}

void CPlayLogFile::Write(const PlayLogRecord& record) {
  const std::string line = FormatLine(record, std::chrono::system_clock::now());
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_console) {
    std::fputs(line.c_str(), m_console);
    std::fflush(m_console);
  }
  if (!OpenFile()) return;
  // With 1048500 bytes held, a 100-byte line would pass 1048576 and starts a new file. An empty
  // file is not rotated, however long the line.
  if (m_fileBytes > 0 && m_fileBytes + line.size() > kMaxFileBytes) {
    std::fclose(m_file);
    m_file = nullptr;
    std::error_code ec;
    // If the rename fails, OpenFile reopens the same file and logging goes on in it.
    std::filesystem::rename(m_path, m_path.string() + ".1", ec);
    if (!OpenFile()) return;
  }
  if (std::fputs(line.c_str(), m_file) >= 0) m_fileBytes += line.size();
  std::fflush(m_file);
}

void InstallPlayLogFile(const std::filesystem::path& file) {
  // Shared because std::function needs a copyable callable and the writer cannot be copied; it
  // lives as long as the sink.
  auto writer = std::make_shared<CPlayLogFile>(file, stderr);
  SetPlayLogSink([writer](const PlayLogRecord& record) { writer->Write(record); }, kPlayLogError);
}

}  // namespace playsdk
