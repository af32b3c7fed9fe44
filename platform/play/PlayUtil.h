#pragma once
// Small facilities the play stages share: the date-time record of a frame and
// the loader of optional plug-in libraries.
#include <cstdint>
#include <string>

namespace playsdk {

// A frame's calendar time. ToSeconds() reads the fields as local time (the
// daylight-saving decision left to the system); years after 2037 count as 2037.
class CFrameTime {
 public:
  CFrameTime() = default;
  CFrameTime(int year, int month, int day, int hour, int minute, int second)
      : m_year(year), m_month(month), m_day(day), m_hour(hour), m_minute(minute), m_second(second) {}

  void FromSeconds(int64_t seconds);
  int64_t ToSeconds() const { return ToSeconds(m_year, m_month, m_day, m_hour, m_minute, m_second); }
  static int64_t ToSeconds(int year, int month, int day, int hour, int minute, int second);

  int GetYear() const { return m_year; }
  int GetMonth() const { return m_month; }
  int GetDay() const { return m_day; }
  int GetHour() const { return m_hour; }
  int GetMinute() const { return m_minute; }
  int GetSecond() const { return m_second; }

 private:
  int m_year = 0;
  int m_month = 0;
  int m_day = 0;
  int m_hour = 0;
  int m_minute = 0;
  int m_second = 0;
};

// The local-time conversion of one stream's frames, remembered per minute: the
// frames of a stream arrive in time order, many per minute, and the system's
// conversion looks at the time-zone file on every call. A minute is the unit
// because offset changes fall on whole minutes. Owned by one frame path and
// used by its thread only; a time-zone change shows from the next minute on.
class CFrameTimeCache {
 public:
  int64_t ToSeconds(int year, int month, int day, int hour, int minute, int second);

 private:
  bool m_valid = false;
  int m_key[5] = {};      // year, month, day, hour, minute of the remembered minute
  int64_t m_minuteStart = 0;  // its second 0, as CFrameTime::ToSeconds gives it
};

// Names the calling thread (at most 15 characters show), so that profilers and
// per-thread CPU figures tell the pipeline's threads apart.
void NameThisThread(const char* name);

// The plug-in libraries the play library may load; no other name is opened.
inline constexpr const char* kPlugInTiffEncoder = "libtiffenc.so";
inline constexpr const char* kPlugInG7221Decoder = "libg7221dec.so";
inline constexpr const char* kPlugInG729Decoder = "libg729dec.so";

// Opens one of the plug-ins listed above from the folder the play library is
// installed in (the folder of the module that holds this code); null for any
// other name, when that folder is unknown, or when the library is absent or
// cannot be loaded. The current directory is never searched.
void* LoadPlugInLibrary(const char* name);
// The folder LoadPlugInLibrary looks in, ending in '/'; empty when unknown.
std::string PlugInFolder();

}  // namespace playsdk
