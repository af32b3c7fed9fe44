#pragma once
// The alarm scheme: what a client asks an alarm server to report. Four kinds
// of item, each counted and carrying the scheme id it belongs to:
// alarm-enable rules (devices with their channels and alarm inputs,
// departments, alarm types, a sound), alarm periods (times of day with a
// grade), alarm links (to-do texts) and alarm metadata (template data). The
// scheme holds four lists of counted references in insertion order;
// `AlarmParser` is the codec interface over one scheme (XMLAlarmParser.h
// writes and reads its XML form).
//
// Ownership: the scheme owns one reference per item; the Add... operations
// hand the caller another. A scheme is used by one thread at a time.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dsl/DRefObj.h"

namespace VPSdk {

class AlarmDevice {
 public:
  explicit AlarmDevice(std::string id) : m_id(std::move(id)) {}
  const std::string& Id() const { return m_id; }
  void AddChannel(int32_t number) { m_channels.push_back(number); }
  void AddInput(int32_t number) { m_inputs.push_back(number); }
  bool HasChannel(int32_t number) const;
  bool HasInput(int32_t number) const;
  const std::vector<int32_t>& Channels() const { return m_channels; }
  const std::vector<int32_t>& Inputs() const { return m_inputs; }

 private:
  std::string m_id;
  std::vector<int32_t> m_channels;  // insertion order, duplicates allowed
  std::vector<int32_t> m_inputs;
};

class AlarmEnable : public dsl::DRefObj {
 public:
  explicit AlarmEnable(uint64_t schemeId) : m_schemeId(schemeId) {}

  // The entry of a device id, or null.
  AlarmDevice* FindDevice(const std::string& id);
  // Creates the entry of an id that has none yet (callers look it up first).
  AlarmDevice* AddDevice(const std::string& id);
  void AddDepartment(const std::string& coding) { m_departments.push_back(coding); }
  // The base type of an alarm type; a later one replaces an earlier one.
  void SetAlarmType(int32_t type, const std::string& baseType) { m_alarmTypes[type] = baseType; }

  uint64_t m_schemeId;
  int32_t m_ruleId = 0;
  std::string m_toDomain;
  std::map<int32_t, std::string> m_alarmTypes;                   // ordered by type
  std::map<std::string, std::unique_ptr<AlarmDevice>> m_devices;  // ordered by id, byte-wise
  std::vector<std::string> m_departments;                         // insertion order
  std::string m_soundFile;
};

struct AlarmTimeRecord {
  int32_t id = 0;
  int32_t beginHour = 0;
  int32_t beginMinute = 0;
  int32_t beginSecond = 0;
  int32_t endHour = 0;
  int32_t endMinute = 0;
  int32_t endSecond = 0;
  int32_t grade = 1;
};

class AlarmPeriod : public dsl::DRefObj {
 public:
  explicit AlarmPeriod(uint64_t schemeId) : m_schemeId(schemeId) {}
  AlarmTimeRecord& AddTime() { return m_times.emplace_back(); }

  uint64_t m_schemeId;
  std::string m_toDomain;
  std::list<AlarmTimeRecord> m_times;  // insertion order; references stay valid
};

class AlarmLink : public dsl::DRefObj {
 public:
  explicit AlarmLink(uint64_t schemeId) : m_schemeId(schemeId) {}
  void AddTodo(const std::string& text) { m_todos.push_back(text); }

  uint64_t m_schemeId;
  int32_t m_ruleId = 0;
  std::string m_toDomain;
  std::vector<std::string> m_todos;
};

class AlarmMetadata : public dsl::DRefObj {
 public:
  explicit AlarmMetadata(uint64_t schemeId) : m_schemeId(schemeId) {}
  void AddOther(const std::string& text) { m_others.push_back(text); }

  uint64_t m_schemeId;
  int32_t m_templateId = 0;
  std::string m_toDomain;
  std::string m_schemeName;
  int32_t m_configType = 0;
  std::vector<std::string> m_others;
};

class AlarmScheme {
 public:
  dsl::DRef<AlarmPeriod> AddAlarmPeriod(uint64_t schemeId);
  dsl::DRef<AlarmEnable> AddAlarmEnable(uint64_t schemeId);
  dsl::DRef<AlarmLink> AddAlarmLink(uint64_t schemeId);
  dsl::DRef<AlarmMetadata> AddAlarmMetadata(uint64_t schemeId);

  std::vector<dsl::DRef<AlarmPeriod>> m_periods;
  std::vector<dsl::DRef<AlarmEnable>> m_enables;
  std::vector<dsl::DRef<AlarmLink>> m_links;
  std::vector<dsl::DRef<AlarmMetadata>> m_metadata;
};

// Section mask bits of the codec.
enum AlarmSection : int32_t {
  kAlarmSectionPeriods = 1,
  kAlarmSectionEnables = 2,
  kAlarmSectionLinks = 4,
  kAlarmSectionMetadata = 8,
  kAlarmSectionAll = 15,
};

// The codec results.
enum AlarmParseResult : int32_t {
  kAlarmOk = 0,
  kAlarmNotLoaded = 1,      // a file that does not load (or cannot be written)
  kAlarmNoRoot = 2,         // no root "Alarm"; also a null buffer to write into
  kAlarmNotXml = 3,         // a text that does not parse
  kAlarmBadAttribute = 4,   // a required attribute missing or invalid
  kAlarmTooSmall = 5,       // the document does not fit the buffer
};

// The codec interface over one scheme (not owned; it must outlive the codec).
class AlarmParser {
 public:
  explicit AlarmParser(AlarmScheme* scheme) : m_scheme(scheme) {}
  virtual ~AlarmParser() { m_scheme = nullptr; }
  virtual int32_t ParseFile(const char* path) = 0;
  virtual int32_t SaveFile(const char* path, int32_t mask) = 0;
  virtual int32_t ParseBuffer(char* text, size_t length, bool inPlace) = 0;
  virtual int32_t SaveToBuffer(char* buffer, size_t capacity, size_t* outLength, int32_t mask) = 0;

 protected:
  AlarmScheme* m_scheme;  // the caller's
  int32_t m_mask = kAlarmSectionAll;
};

}  // namespace VPSdk
