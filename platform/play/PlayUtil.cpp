/*
 * Converts frame times between calendar fields and seconds in local time, and opens optional
 * libraries that lie beside the module holding this code. CFrameTimeCache calls
 * CFrameTime::ToSeconds when the minute changes and otherwise adds the second to the remembered
 * start. LoadPlugInLibrary checks the name first, then joins it to the folder from PlugInFolder.
 */
#include "platform/play/PlayUtil.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace playsdk {
namespace {

constexpr int kLastYearOffset = 137;  // 2037 - 1900
constexpr size_t kPathBufferSize = 1024;
constexpr int kSecondsPerMinute = 60;

}  // namespace

void CFrameTime::FromSeconds(int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  tm parts{};
  // Fails when the year does not fit; all fields then become 0 instead of keeping the former time.
  if (!localtime_r(&t, &parts)) {
    *this = CFrameTime();
    return;
  }
  *this = CFrameTime(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
}

int64_t CFrameTime::ToSeconds(int year, int month, int day, int hour, int minute, int second) {
  tm parts{};
  int offset = year - 1900;
  // Only the year is cut: 2040-05-01 is converted as 2037-05-01.
  if (offset > kLastYearOffset) offset = kLastYearOffset;
  parts.tm_year = offset;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&parts));
}

int64_t CFrameTimeCache::ToSeconds(int year, int month, int day, int hour, int minute, int second) {
  // Seconds outside a minute are left to the system's normalisation.
  if (second < 0 || second >= kSecondsPerMinute) return CFrameTime::ToSeconds(year, month, day, hour, minute, second);
  const int key[5] = {year, month, day, hour, minute};
  // m_valid is needed because a new cache holds a key of zeros, which an all-zero date would
  // match.
  if (!m_valid || std::memcmp(key, m_key, sizeof(key)) != 0) {
    const int64_t start = CFrameTime::ToSeconds(year, month, day, hour, minute, 0);
    if (start == -1) return CFrameTime::ToSeconds(year, month, day, hour, minute, second);  // not representable
    std::memcpy(m_key, key, sizeof(key));
    m_minuteStart = start;
    m_valid = true;
  }
  // Once 12:30:00 is converted, 12:30:07 is that value plus 7, with no system call for the
  // conversion.
  return m_minuteStart + second;
}

std::string PlugInFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&PlugInFolder), &info) || !info.dli_fname) return {};
  std::string path(info.dli_fname);
  if (path.empty() || path[0] != '/') {
    // The main program is named as it was started; ask the system where it lies.
    char buffer[kPathBufferSize];
    // readlink writes no terminating zero, so the path is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0) return {};
    path.assign(buffer, static_cast<size_t>(n));
  }
  const size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return {};  // a bare name says nothing about the folder
  return path.substr(0, cut + 1);
}

void* LoadPlugInLibrary(const char* name) {
  if (!name) return nullptr;
  const bool known = std::strcmp(name, kPlugInTiffEncoder) == 0 || std::strcmp(name, kPlugInG7221Decoder) == 0 ||
                     std::strcmp(name, kPlugInG729Decoder) == 0;
  if (!known) return nullptr;
  const std::string folder = PlugInFolder();
  if (folder.empty() || folder[0] != '/') return nullptr;
  const std::string path = folder + name;
  if (path.size() >= kPathBufferSize) return nullptr;
  // The path is absolute, so dlopen does not go through its library search directories.
  return dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
}

void NameThisThread(const char* name) {
  // Linux refuses names over 15 characters, so longer ones are cut; the zeroed array keeps the
  // terminator.
  char shortName[16] = {};
  std::strncpy(shortName, name, sizeof(shortName) - 1);
  pthread_setname_np(pthread_self(), shortName);
}

}  // namespace playsdk
