/*
 * Writes an alarm scheme as an XML document and reads such a document back. Saving to a file
 * builds a pugixml tree; saving to a buffer first prints the same text directly and falls back to
 * the tree when a text needs escaping. The two writers are twins: an element, attribute or order
 * changed in one must change in the other. Reading loads a tree and hands each known child of the
 * root to its reader, which appends to the scheme. Nothing already in the scheme is removed, and a
 * bad attribute ends the read with the earlier items kept.
 */
#include "platform/client/ads/XMLAlarmParser.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pugixml.hpp>

namespace VPSdk {

namespace {

constexpr const char* kIndent = "\t";

// ---- Writing --------------------------------------------------------------------

std::string TimeText(int32_t hour, int32_t minute, int32_t second) {
  // Three 32-bit values of at most 11 characters, two colons and the terminator need 36 bytes, so
  // nothing is cut off. The precision pads to two digits: 7, 5, 0 gives "07:05:00".
  char text[48];
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", hour, minute, second);
  return text;
}

// CDATA keeps markup characters in the text as they are. An empty text still gets its element, so
// the number of entries survives a write and a read.
void AppendCdata(pugi::xml_node parent, const char* name, const std::string& text) {
  parent.append_child(name).append_child(pugi::node_cdata).set_value(text.c_str());
}

void WriteMetadata(pugi::xml_node root, const AlarmMetadata& m) {
  pugi::xml_node e = root.append_child("AlarmMetadata");
  // The cast picks one pugixml overload exactly, whichever built-in type uint64_t is on the
  // platform.
  e.append_attribute("schemeID") = static_cast<unsigned long long>(m.m_schemeId);
  e.append_attribute("templateID") = m.m_templateId;
  e.append_attribute("toDomain") = m.m_toDomain.c_str();
  e.append_attribute("schemeName") = m.m_schemeName.c_str();
  e.append_attribute("configType") = m.m_configType;
  for (const std::string& other : m.m_others) AppendCdata(e, "Other", other);
}

void WritePeriod(pugi::xml_node root, const AlarmPeriod& p) {
  pugi::xml_node e = root.append_child("AlarmPeriod");
  e.append_attribute("schemeID") = static_cast<unsigned long long>(p.m_schemeId);
  e.append_attribute("toDomain") = p.m_toDomain.c_str();
  for (const AlarmTimeRecord& t : p.m_times) {
    pugi::xml_node time = e.append_child("Time");
    time.append_attribute("id") = t.id;
    time.append_child("BeginTime").text() = TimeText(t.beginHour, t.beginMinute, t.beginSecond).c_str();
    time.append_child("EndTime").text() = TimeText(t.endHour, t.endMinute, t.endSecond).c_str();
    time.append_child("AlarmGrade").text() = t.grade;
  }
}

void WriteLink(pugi::xml_node root, const AlarmLink& l) {
  pugi::xml_node e = root.append_child("AlarmLink");
  e.append_attribute("schemeID") = static_cast<unsigned long long>(l.m_schemeId);
  e.append_attribute("ruleID") = l.m_ruleId;
  e.append_attribute("toDomain") = l.m_toDomain.c_str();
  for (const std::string& todo : l.m_todos) AppendCdata(e, "Todo", todo);
}

// Alarm types and devices come out in map order, not in the order they were added; inputs,
// channels and departments keep their insertion order. All inputs of a device precede its
// channels.
void WriteEnable(pugi::xml_node root, const AlarmEnable& a) {
  pugi::xml_node e = root.append_child("AlarmEnable");
  e.append_attribute("schemeID") = static_cast<unsigned long long>(a.m_schemeId);
  e.append_attribute("ruleID") = a.m_ruleId;
  e.append_attribute("toDomain") = a.m_toDomain.c_str();
  // "Type" is written even when there are no alarm types, while "Object" and "Sound" appear only
  // when they have content. DirectEnable follows the same rule.
  pugi::xml_node types = e.append_child("Type");
  for (const auto& [type, base] : a.m_alarmTypes) {
    pugi::xml_node t = types.append_child("AlarmType");
    t.append_attribute("type") = type;
    t.append_attribute("baseType") = base.c_str();
  }
  if (!a.m_devices.empty() || !a.m_departments.empty()) {
    pugi::xml_node object = e.append_child("Object");
    for (const auto& [id, device] : a.m_devices) {
      pugi::xml_node d = object.append_child("Device");
      d.append_attribute("id") = id.c_str();
      for (int32_t input : device->Inputs()) d.append_child("Input").append_attribute("num") = input;
      for (int32_t channel : device->Channels()) d.append_child("Channel").append_attribute("num") = channel;
    }
    for (const std::string& coding : a.m_departments) {
      object.append_child("Department").append_attribute("coding") = coding.c_str();
    }
  }
  if (!a.m_soundFile.empty()) {
    e.append_child("Sound").append_child("AlarmSound").append_attribute("soundfile") = a.m_soundFile.c_str();
  }
}

// Stores at most capacity - 1 bytes, counts all of them.
class CountingWriter : public pugi::xml_writer {
 public:
  CountingWriter(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
  // pugixml may deliver the document in several pieces. With capacity 10 and 7 bytes written, a
  // piece of 5 stores 2 and raises the count to 12; later pieces are only counted, so the total is
  // the full length of the document.
  void write(const void* data, size_t size) override {
    // The test for zero comes first because capacity - 1 would wrap to a huge value. The byte held
    // back is for the terminator that SaveToBuffer sets.
    if (m_capacity > 0 && m_written < m_capacity - 1) {
      const size_t room = m_capacity - 1 - m_written;
      std::memcpy(m_buffer + m_written, data, size < room ? size : room);
    }
    m_written += size;
  }
  size_t written() const { return m_written; }

 private:
  char* const m_buffer;  // the caller's
  const size_t m_capacity;
  size_t m_written = 0;
};

// Writes the document Build makes straight into the caller's buffer, byte
// for byte as pugixml saves it (tab indentation, " />" after an empty
// element, an element holding only a text or CDATA on one line), without
// building the tree first. Stores at most capacity - 1 bytes and counts all.
// Texts that pugixml would escape (markup characters, quotes, control
// characters, "]]>" inside CDATA) are not written here: Plain() turns false
// and the caller writes through the tree instead.
class DirectWriter {
 public:
  // The caller keeps the order: Open, the attributes, then either EndEmpty or EndOpen, and after
  // EndOpen the children and a Close with the same depth and name. Nothing here checks it.
  DirectWriter(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

  bool Plain() const { return m_plain; }
  size_t written() const { return m_written; }

  void Declaration() { Put("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"); }
  void Open(int depth, const char* name) {
    Indent(depth);
    Put("<");
    Put(name);
  }
  void Attr(const char* name, const char* value) {
    CheckPlain(value, false);
    Put(" ");
    Put(name);
    Put("=\"");
    Put(value);
    Put("\"");
  }
  // The longest value has 20 digits and fits. to_chars writes no terminator, so the end pointer
  // gives the length, and digits need no check for escaping.
  void Attr(const char* name, uint64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    AttrText(name, text, end);
  }
  void Attr(const char* name, int32_t value) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    AttrText(name, text, end);
  }
  void EndEmpty() { Put(" />\n"); }
  void EndOpen() { Put(">\n"); }
  void Close(int depth, const char* name) {
    Indent(depth);
    Put("</");
    Put(name);
    Put(">\n");
  }
  void TextElement(int depth, const char* name, const char* text) {
    CheckPlain(text, true);
    Open(depth, name);
    Put(">");
    Put(text);
    Put("</");
    Put(name);
    Put(">\n");
  }
  // Inside CDATA only the closing mark "]]>" matters; "&" and "<" stand there unescaped, so
  // CheckPlain is not used.
  void CdataElement(int depth, const char* name, const char* text) {
    if (std::strstr(text, "]]>") != nullptr) m_plain = false;
    Open(depth, name);
    Put("><![CDATA[");
    Put(text);
    Put("]]></");
    Put(name);
    Put(">\n");
  }

 private:
  void AttrText(const char* name, const char* begin, const char* end) {
    Put(" ");
    Put(name);
    Put("=\"");
    Put(begin, static_cast<size_t>(end - begin));
    Put("\"");
  }
  // Clears m_plain at the first character that may need escaping; nothing sets it back, so one
  // such text anywhere rejects the whole direct output. Quotes matter in attribute values only, so
  // element text may hold them.
  void CheckPlain(const char* text, bool pcdata) {
    // Read as unsigned, the bytes of a multi-byte UTF-8 character are 128 or more. As signed
    // characters they could be negative and would pass for control characters.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
      if (*c < 32 || *c == '&' || *c == '<' || *c == '>' || (!pcdata && (*c == '"' || *c == '\''))) {
        m_plain = false;
        return;
      }
    }
  }
  void Indent(int depth) {
    // Eight tabs are the limit for depth, since Put reads that many bytes from the array. The
    // deepest element written here is at depth 4.
    static const char kTabs[] = "\t\t\t\t\t\t\t\t";
    Put(kTabs, static_cast<size_t>(depth));
  }
  void Put(const char* text) { Put(text, std::strlen(text)); }
  // Stores and counts just as CountingWriter does, so both ways of writing report a length that
  // SaveToBuffer can treat alike.
  void Put(const char* data, size_t size) {
    if (m_capacity > 0 && m_written < m_capacity - 1) {
      const size_t room = m_capacity - 1 - m_written;
      std::memcpy(m_buffer + m_written, data, size < room ? size : room);
    }
    m_written += size;
  }

  char* const m_buffer;  // the caller's
  const size_t m_capacity;
  size_t m_written = 0;
  bool m_plain = true;
};

// "hh:mm:ss" as TimeText writes it, without the formatter for the usual values.
void TimeInto(char (&text)[48], int32_t hour, int32_t minute, int32_t second) {
  // Negative values and values above 99 need a sign or more digits than the fixed layout has, so
  // they go through the same format as TimeText. The parameter is a reference to the array, which
  // keeps its size known to sizeof.
  const int32_t parts[3] = {hour, minute, second};
  for (int32_t v : parts) {
    if (v < 0 || v > 99) {
      std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", hour, minute, second);
      return;
    }
  }
  // Each part takes three places: two digits and a separator. For 9, 5, 30 the places 0 to 7
  // become "09:05:30", and the last round puts the terminator at place 8 instead of a colon.
  for (int i = 0; i < 3; ++i) {
    text[i * 3] = static_cast<char>('0' + parts[i] / 10);
    text[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
    text[i * 3 + 2] = i < 2 ? ':' : 0;
  }
}

void DirectMetadata(DirectWriter& w, const AlarmMetadata& m) {
  w.Open(1, "AlarmMetadata");
  w.Attr("schemeID", m.m_schemeId);
  w.Attr("templateID", m.m_templateId);
  w.Attr("toDomain", m.m_toDomain.c_str());
  w.Attr("schemeName", m.m_schemeName.c_str());
  w.Attr("configType", m.m_configType);
  // pugixml closes an element without children as " />", so the choice must be made before the tag
  // is ended. DirectPeriod and DirectLink do the same.
  if (m.m_others.empty()) return w.EndEmpty();
  w.EndOpen();
  for (const std::string& other : m.m_others) w.CdataElement(2, "Other", other.c_str());
  w.Close(1, "AlarmMetadata");
}

void DirectPeriod(DirectWriter& w, const AlarmPeriod& p) {
  w.Open(1, "AlarmPeriod");
  w.Attr("schemeID", p.m_schemeId);
  w.Attr("toDomain", p.m_toDomain.c_str());
  if (p.m_times.empty()) return w.EndEmpty();
  w.EndOpen();
  // One buffer serves both times, because TextElement copies the text out before the next TimeInto
  // overwrites it.
  char text[48];
  for (const AlarmTimeRecord& t : p.m_times) {
    w.Open(2, "Time");
    w.Attr("id", t.id);
    w.EndOpen();
    TimeInto(text, t.beginHour, t.beginMinute, t.beginSecond);
    w.TextElement(3, "BeginTime", text);
    TimeInto(text, t.endHour, t.endMinute, t.endSecond);
    w.TextElement(3, "EndTime", text);
    // TextElement takes a terminated string, so one byte is kept back from to_chars for the zero.
    // A 32-bit value needs at most 11 characters.
    char grade[16];
    *std::to_chars(grade, grade + sizeof grade - 1, t.grade).ptr = 0;
    w.TextElement(3, "AlarmGrade", grade);
    w.Close(2, "Time");
  }
  w.Close(1, "AlarmPeriod");
}

void DirectLink(DirectWriter& w, const AlarmLink& l) {
  w.Open(1, "AlarmLink");
  w.Attr("schemeID", l.m_schemeId);
  w.Attr("ruleID", l.m_ruleId);
  w.Attr("toDomain", l.m_toDomain.c_str());
  if (l.m_todos.empty()) return w.EndEmpty();
  w.EndOpen();
  for (const std::string& todo : l.m_todos) w.CdataElement(2, "Todo", todo.c_str());
  w.Close(1, "AlarmLink");
}

// Depth 4 is fixed because these elements occur only in a "Device" at 3, within "Object" at 2 and
// "AlarmEnable" at 1.
void DirectNumbered(DirectWriter& w, const char* name, int32_t num) {
  w.Open(4, name);
  w.Attr("num", num);
  w.EndEmpty();
}

void DirectEnable(DirectWriter& w, const AlarmEnable& a) {
  w.Open(1, "AlarmEnable");
  w.Attr("schemeID", a.m_schemeId);
  w.Attr("ruleID", a.m_ruleId);
  w.Attr("toDomain", a.m_toDomain.c_str());
  // There is no empty form to consider here, since the "Type" child always follows.
  w.EndOpen();
  w.Open(2, "Type");
  if (a.m_alarmTypes.empty()) {
    w.EndEmpty();
  } else {
    w.EndOpen();
    for (const auto& [type, base] : a.m_alarmTypes) {
      w.Open(3, "AlarmType");
      w.Attr("type", type);
      w.Attr("baseType", base.c_str());
      w.EndEmpty();
    }
    w.Close(2, "Type");
  }
  if (!a.m_devices.empty() || !a.m_departments.empty()) {
    w.Open(2, "Object");
    w.EndOpen();
    for (const auto& [id, device] : a.m_devices) {
      w.Open(3, "Device");
      w.Attr("id", id.c_str());
      // A device with neither inputs nor channels is still written, as an empty element, so its id
      // is not lost.
      if (device->Inputs().empty() && device->Channels().empty()) {
        w.EndEmpty();
        continue;
      }
      w.EndOpen();
      for (int32_t input : device->Inputs()) DirectNumbered(w, "Input", input);
      for (int32_t channel : device->Channels()) DirectNumbered(w, "Channel", channel);
      w.Close(3, "Device");
    }
    for (const std::string& coding : a.m_departments) {
      w.Open(3, "Department");
      w.Attr("coding", coding.c_str());
      w.EndEmpty();
    }
    w.Close(2, "Object");
  }
  if (!a.m_soundFile.empty()) {
    w.Open(2, "Sound");
    w.EndOpen();
    w.Open(3, "AlarmSound");
    w.Attr("soundfile", a.m_soundFile.c_str());
    w.EndEmpty();
    w.Close(2, "Sound");
  }
  w.Close(1, "AlarmEnable");
}

// ---- Reading ----------------------------------------------------------------------

// A required unsigned decimal attribute: false when absent or not a number.
bool ReadUnsigned(const pugi::xml_node& node, const char* name, uint64_t* out) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return false;
  const char* text = a.value();
  // strtoull accepts a minus sign and wraps the value, so "-1" would become the largest 64-bit
  // number; it is refused beforehand.
  if (*text == 0 || *text == '-') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an older error would
  // otherwise reject a good number. 18446744073709551616, one above the maximum, is refused this
  // way.
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  // The whole text must be used up: "12a" fails because the end pointer stops at "a". The output
  // is left untouched on failure.
  if (errno != 0 || end == text || *end != 0) return false;
  *out = v;
  return true;
}

bool ReadSigned(const pugi::xml_node& node, const char* name, int32_t* out) {
  const pugi::xml_attribute a = node.attribute(name);
  if (!a) return false;
  const char* text = a.value();
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  // Where long has 64 bits, a value such as 3000000000 converts without an error, so the 32-bit
  // range needs its own test. An empty text fails because no character was consumed.
  if (errno != 0 || end == text || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// An attribute that is absent and one that is no valid number both give 0, so callers cannot tell
// either from a written 0.
int32_t OptionalSigned(const pugi::xml_node& node, const char* name) {
  int32_t v = 0;
  return ReadSigned(node, name, &v) ? v : 0;
}

// "hh:mm:ss": hours before the first colon, minutes up to the last colon,
// seconds after it. One colon gives hours and minutes; none only hours.
void ReadTime(const char* text, int32_t* hour, int32_t* minute, int32_t* second) {
  const std::string t = text ? text : "";
  // For "08:30:15" the colons are at 2 and 5, giving "30" from place 3 and "15" from place 6. In
  // "08:30" both searches find place 2, so the minutes run to the end and the seconds are 0.
  // Without a colon the whole text is the hour. The parts are not range-checked, and one that does
  // not start with a number counts as 0.
  const size_t first = t.find(':');
  const size_t last = t.rfind(':');
  *hour = std::atoi(t.substr(0, first).c_str());
  *minute = first == std::string::npos ? 0 : std::atoi(t.substr(first + 1, last == first ? std::string::npos : last - first - 1).c_str());
  *second = first == std::string::npos || last == first ? 0 : std::atoi(t.substr(last + 1).c_str());
}

}  // namespace

// The sections go out as metadata, periods, links, enables, whatever the order of the mask bits.
// WriteDirect repeats this order, so both must be changed together.
void XMLAlarmParser::Build(pugi::xml_document& doc, int32_t mask) const {
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "utf-8";
  pugi::xml_node root = doc.append_child("Alarm");
  // Without a scheme the document is just the declaration and an empty root, which counts as a
  // successful save.
  if (m_scheme == nullptr) return;
  if (mask & kAlarmSectionMetadata) {
    for (const auto& m : m_scheme->m_metadata) WriteMetadata(root, *m);
  }
  if (mask & kAlarmSectionPeriods) {
    for (const auto& p : m_scheme->m_periods) WritePeriod(root, *p);
  }
  if (mask & kAlarmSectionLinks) {
    for (const auto& l : m_scheme->m_links) WriteLink(root, *l);
  }
  if (mask & kAlarmSectionEnables) {
    for (const auto& a : m_scheme->m_enables) WriteEnable(root, *a);
  }
}

int32_t XMLAlarmParser::SaveFile(const char* path, int32_t mask) {
  m_mask = mask;
  pugi::xml_document doc;
  Build(doc, mask);
  m_mask = kAlarmSectionAll;
  const bool ok = path != nullptr && doc.save_file(path, kIndent, pugi::format_default, pugi::encoding_utf8);
  return ok ? kAlarmOk : kAlarmNotLoaded;
}

// Always runs to the end, even when the buffer is full or a text needs escaping. The returned
// length excludes the terminator and is meaningful only if plain comes back true.
size_t XMLAlarmParser::WriteDirect(char* buffer, size_t capacity, int32_t mask, bool* plain) const {
  DirectWriter w(buffer, capacity);
  w.Declaration();
  // These flags decide between "<Alarm />" and an open root, so a section counts only if it is
  // both asked for and not empty. A null scheme makes all four false, which also guards the loops
  // below.
  const bool metadata = (mask & kAlarmSectionMetadata) && m_scheme && !m_scheme->m_metadata.empty();
  const bool periods = (mask & kAlarmSectionPeriods) && m_scheme && !m_scheme->m_periods.empty();
  const bool links = (mask & kAlarmSectionLinks) && m_scheme && !m_scheme->m_links.empty();
  const bool enables = (mask & kAlarmSectionEnables) && m_scheme && !m_scheme->m_enables.empty();
  w.Open(0, "Alarm");
  if (!metadata && !periods && !links && !enables) {
    w.EndEmpty();
  } else {
    w.EndOpen();
    if (metadata) {
      for (const auto& m : m_scheme->m_metadata) DirectMetadata(w, *m);
    }
    if (periods) {
      for (const auto& p : m_scheme->m_periods) DirectPeriod(w, *p);
    }
    if (links) {
      for (const auto& l : m_scheme->m_links) DirectLink(w, *l);
    }
    if (enables) {
      for (const auto& a : m_scheme->m_enables) DirectEnable(w, *a);
    }
    w.Close(0, "Alarm");
  }
  *plain = w.Plain();
  return w.written();
}

// The length reported is that of the whole document, even when it was cut off, so a caller told
// kAlarmTooSmall can retry with that length plus one.
int32_t XMLAlarmParser::SaveToBuffer(char* buffer, size_t capacity, size_t* outLength, int32_t mask) {
  if (buffer == nullptr) return kAlarmNoRoot;
  bool plain = false;
  size_t length = WriteDirect(buffer, capacity, mask, &plain);
  if (!plain) {
    // Texts that need escaping: pugixml writes them.
    m_mask = mask;
    pugi::xml_document doc;
    Build(doc, mask);
    m_mask = kAlarmSectionAll;
    // Starts again at the first byte, overwriting what the direct attempt left. The length is
    // replaced too, because escaping changes it.
    CountingWriter writer(buffer, capacity);
    doc.save(writer, kIndent, pugi::format_default, pugi::encoding_utf8);
    length = writer.written();
  }
  // With capacity 100, a length of 99 puts the zero at place 99 and succeeds. A length of 100 also
  // puts it at 99, over no stored byte, but returns kAlarmTooSmall. With capacity 0 nothing is
  // touched.
  if (capacity > 0) buffer[length < capacity ? length : capacity - 1] = 0;
  if (outLength != nullptr) *outLength = length;
  return length + 1 <= capacity ? kAlarmOk : kAlarmTooSmall;
}

// A file that is missing and one that is not well-formed give the same result here, while
// ParseBuffer reports bad XML as kAlarmNotXml.
int32_t XMLAlarmParser::ParseFile(const char* path) {
  pugi::xml_document doc;
  if (path == nullptr || !doc.load_file(path)) return kAlarmNotLoaded;
  return ReadDocument(doc);
}

int32_t XMLAlarmParser::ParseBuffer(char* text, size_t length, bool inPlace) {
  pugi::xml_document doc;
  if (text == nullptr) return kAlarmNotXml;
  // Parsing in place lets pugixml alter the caller's text and keep pointers into it, so the text
  // must be writable and stay alive until this method returns. The scheme's items copy their
  // strings, so it is not needed afterwards.
  const pugi::xml_parse_result loaded = inPlace ? doc.load_buffer_inplace(text, length) : doc.load_buffer(text, length);
  if (!loaded) return kAlarmNotXml;
  return ReadDocument(doc);
}

int32_t XMLAlarmParser::ReadDocument(const pugi::xml_document& doc) {
  const pugi::xml_node root = doc.child("Alarm");
  if (!root) return kAlarmNoRoot;
  // The readers below use the scheme without testing it, so this check has to stay ahead of them.
  // The root is still verified first.
  if (m_scheme == nullptr) return kAlarmOk;
  // Sections may come in any order and be mixed, and elements with other names are skipped. The
  // first error stops the loop, leaving the items read before it in the scheme.
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    int32_t rc = kAlarmOk;
    const char* name = child.name();
    if (std::strcmp(name, "AlarmEnable") == 0) rc = ReadEnable(child);
    else if (std::strcmp(name, "AlarmPeriod") == 0) rc = ReadPeriod(child);
    else if (std::strcmp(name, "AlarmLink") == 0) rc = ReadLink(child);
    else if (std::strcmp(name, "AlarmMetadata") == 0) rc = ReadMetadata(child);
    if (rc != kAlarmOk) return rc;
  }
  return kAlarmOk;
}

namespace {

int32_t ReadDeviceChild(AlarmDevice& device, const pugi::xml_node& node) {
  const bool isInput = std::strcmp(node.name(), "Input") == 0;
  // An unknown child of a device is ignored, not an error, but an "Input" or "Channel" without a
  // valid number ends the read.
  if (!isInput && std::strcmp(node.name(), "Channel") != 0) return kAlarmOk;
  int32_t num = 0;
  if (!ReadSigned(node, "num", &num)) return kAlarmBadAttribute;
  if (isInput) device.AddInput(num);
  else device.AddChannel(num);
  return kAlarmOk;
}

int32_t ReadObject(AlarmEnable& rule, const pugi::xml_node& object) {
  for (pugi::xml_node n = object.first_child(); n; n = n.next_sibling()) {
    if (std::strcmp(n.name(), "Department") == 0) {
      const pugi::xml_attribute coding = n.attribute("coding");
      if (!coding) return kAlarmBadAttribute;
      rule.AddDepartment(coding.value());
    } else if (std::strcmp(n.name(), "Device") == 0) {
      const pugi::xml_attribute id = n.attribute("id");
      if (!id) return kAlarmBadAttribute;
      // A device id seen before merges into that device.
      AlarmDevice* device = rule.FindDevice(id.value());
      // If "A" is listed twice, once with channel 1 and once with channels 1 and 2, it ends up as
      // one device with channels 1, 1, 2, since repeated numbers are kept.
      if (device == nullptr) device = rule.AddDevice(id.value());
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (const int32_t rc = ReadDeviceChild(*device, c); rc != kAlarmOk) return rc;
      }
    }
  }
  return kAlarmOk;
}

int32_t ReadTypes(AlarmEnable& rule, const pugi::xml_node& types) {
  for (pugi::xml_node t = types.child("AlarmType"); t; t = t.next_sibling("AlarmType")) {
    int32_t type = 0;
    const pugi::xml_attribute base = t.attribute("baseType");
    // Type 0 is refused like a missing attribute. The base type must be present but may be empty.
    // A type listed twice keeps the later base type, and types stored before a bad entry remain.
    if (!ReadSigned(t, "type", &type) || type == 0 || !base) return kAlarmBadAttribute;
    rule.SetAlarmType(type, base.value());
  }
  return kAlarmOk;
}

}  // namespace

int32_t XMLAlarmParser::ReadEnable(const pugi::xml_node& node) {
  uint64_t schemeId = 0;
  // The id is checked before the item is created, so a bad one adds nothing. An error further down
  // leaves the partly filled rule in the scheme.
  if (!ReadUnsigned(node, "schemeID", &schemeId)) return kAlarmBadAttribute;
  dsl::DRef<AlarmEnable> rule = m_scheme->AddAlarmEnable(schemeId);
  rule->m_ruleId = OptionalSigned(node, "ruleID");
  rule->m_toDomain = node.attribute("toDomain").value();
  // The first "Sound" that holds an "AlarmSound" wins, and later ones are not even checked. A
  // "Sound" without that child does not count, so a following one can still supply the file.
  bool soundRead = false;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    int32_t rc = kAlarmOk;
    if (std::strcmp(child.name(), "Type") == 0) {
      rc = ReadTypes(*rule, child);
    } else if (std::strcmp(child.name(), "Object") == 0) {
      rc = ReadObject(*rule, child);
    } else if (std::strcmp(child.name(), "Sound") == 0 && !soundRead) {
      const pugi::xml_node sound = child.child("AlarmSound");
      if (sound) {
        const pugi::xml_attribute file = sound.attribute("soundfile");
        if (!file) return kAlarmBadAttribute;
        rule->m_soundFile = file.value();
        soundRead = true;
      }
    }
    if (rc != kAlarmOk) return rc;
  }
  return kAlarmOk;
}

int32_t XMLAlarmParser::ReadPeriod(const pugi::xml_node& node) {
  uint64_t schemeId = 0;
  if (!ReadUnsigned(node, "schemeID", &schemeId)) return kAlarmBadAttribute;
  dsl::DRef<AlarmPeriod> period = m_scheme->AddAlarmPeriod(schemeId);
  period->m_toDomain = node.attribute("toDomain").value();
  for (pugi::xml_node t = node.child("Time"); t; t = t.next_sibling("Time")) {
    int32_t id = 0;
    // Checked before AddTime, so a bad id adds no record; the period and its earlier times stay.
    if (!ReadSigned(t, "id", &id)) return kAlarmBadAttribute;
    AlarmTimeRecord& record = period->AddTime();
    record.id = id;
    // A missing time element yields an empty text, which ReadTime turns into 00:00:00.
    ReadTime(t.child("BeginTime").text().get(), &record.beginHour, &record.beginMinute, &record.beginSecond);
    ReadTime(t.child("EndTime").text().get(), &record.endHour, &record.endMinute, &record.endSecond);
    const pugi::xml_node grade = t.child("AlarmGrade");
    // The default of 1 applies only when the element is absent; one that is empty or not numeric
    // gives 0.
    record.grade = grade ? std::atoi(grade.text().get()) : 1;
  }
  return kAlarmOk;
}

int32_t XMLAlarmParser::ReadLink(const pugi::xml_node& node) {
  uint64_t schemeId = 0;
  if (!ReadUnsigned(node, "schemeID", &schemeId)) return kAlarmBadAttribute;
  dsl::DRef<AlarmLink> link = m_scheme->AddAlarmLink(schemeId);
  // A missing rule id is accepted as 0, unlike the scheme id, which is required.
  link->m_ruleId = OptionalSigned(node, "ruleID");
  link->m_toDomain = node.attribute("toDomain").value();
  for (pugi::xml_node t = node.child("Todo"); t; t = t.next_sibling("Todo")) link->AddTodo(t.text().get());
  return kAlarmOk;
}

int32_t XMLAlarmParser::ReadMetadata(const pugi::xml_node& node) {
  uint64_t schemeId = 0;
  if (!ReadUnsigned(node, "schemeID", &schemeId)) return kAlarmBadAttribute;
  dsl::DRef<AlarmMetadata> meta = m_scheme->AddAlarmMetadata(schemeId);
  meta->m_toDomain = node.attribute("toDomain").value();
  meta->m_schemeName = node.attribute("schemeName").value();
  meta->m_configType = OptionalSigned(node, "configType");
  // The texts are read before the template id is checked, so an item kept despite a bad template
  // id still has all its other content.
  for (pugi::xml_node o = node.child("Other"); o; o = o.next_sibling("Other")) meta->AddOther(o.text().get());
  // The item stays in the scheme even when its template id is missing.
  if (!ReadSigned(node, "templateID", &meta->m_templateId)) return kAlarmBadAttribute;
  return kAlarmOk;
}

}  // namespace VPSdk
