#pragma once
// The small body codecs of the platform messages: UrlHelper (key=value pairs
// joined by "&"), XmlHelper (an XML body whose root "body" holds one element per
// field) and OptionCommand (a command name with named text parameters, written
// as one XML element). A message creates a codec as a local object in its
// encode or decode (an OptionCommand lives as long as its message); nothing is
// shared between threads.
//
// The getters of the published interface read a missing or unreadable number
// as 0. A reader that hands a peer's number on reads it with readNumber
// instead, which tells an absent value from one that does not read as its
// type (PeerNumber.h), so the reply is refused rather than misread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/dsl/DStr.h"
#include "platform/protocol/framework/PeerNumber.h"

namespace cfl {

class MessageHelper {
 public:
  virtual ~MessageHelper() = default;
  virtual int parse(const char* text) = 0;
  virtual int serialize(char* buffer, int capacity) = 0;
  virtual int32_t getInt(const char* name) = 0;
  virtual int64_t getInt64(const char* name) = 0;
  virtual int getString(const char* name, char* buffer, int capacity) = 0;
  virtual std::string getStdString(const char* name) = 0;
  virtual int setInt(const char* name, int32_t value) = 0;
  virtual int setUInt(const char* name, uint32_t value) = 0;
  virtual int setInt64(const char* name, int64_t value) = 0;
  virtual int setString(const char* name, const char* value) = 0;
  virtual int appendRaw(const char* text) = 0;
};

// Form body codec. Fields set on it cannot be read back from the same object:
// only parse() fills the values the getters read.
//
// Neither keys nor values are escaped, and the peer does not unescape: a value
// holding "&", "=", CR or LF is refused (-1) and marks the helper refused(), so
// the message that builds the body fails instead of sending altered fields.
class UrlHelper : public MessageHelper {
 public:
  UrlHelper() = default;

  int parse(const char* text) override;
  // Drops the final separator, copies the text cut at capacity - 1 and returns
  // the text's full length (callers compare it with their buffer).
  int serialize(char* buffer, int capacity) override;
  int32_t getInt(const char* name) override;
  int64_t getInt64(const char* name) override;
  int getString(const char* name, char* buffer, int capacity) override;
  std::string getStdString(const char* name) override;
  int setInt(const char* name, int32_t value) override;
  int setUInt(const char* name, uint32_t value) override;
  int setInt64(const char* name, int64_t value) override;
  int setString(const char* name, const char* value) override;
  int appendRaw(const char* text) override;

  virtual uint32_t getUInt(const char* name);
  virtual dsl::DStr getKitString(const char* name) { return dsl::DStr(getStdString(name)); }
  virtual int setString2(const char* name, const char* value) { return setString(name, value); }
  float getFloat(const char* name);
  uint64_t getUInt64(const char* name);

  // True once a setter refused a value.
  bool refused() const { return refused_; }
  // True when the parsed text has a pair of that name (getString reads ""
  // for a missing one as for an empty one).
  bool has(const char* name) const { return find(name) != nullptr; }
  // The pair's number by the reading rule: absent, read into *out, or
  // unreadable (*out unchanged).
  template <class T>
  PeerField readNumber(const char* name, T* out) const {
    const std::string* v = find(name);
    if (v == nullptr) return PeerField::kAbsent;
    return readPeerNumber(*v, out) ? PeerField::kRead : PeerField::kUnreadable;
  }
  const std::string& text() const { return text_; }

 private:
  const std::string* find(const char* name) const;

  std::string text_;
  std::map<std::string, std::string> values_;
  bool refused_ = false;
};

// XML body codec over pugixml; the getters and setters address `root`.
class XmlHelper : public MessageHelper {
 public:
  XmlHelper();

  int parse(const char* text) override;
  // Writes the declaration and the document indented with tabs, cut at
  // capacity - 1 (no NUL); returns the length held.
  int serialize(char* buffer, int capacity) override;
  int32_t getInt(const char* name) override;
  int64_t getInt64(const char* name) override;
  int getString(const char* name, char* buffer, int capacity) override;
  std::string getStdString(const char* name) override;
  int setInt(const char* name, int32_t value) override;
  int setUInt(const char* name, uint32_t value) override;
  int setInt64(const char* name, int64_t value) override;
  int setString(const char* name, const char* value) override;
  int appendRaw(const char*) override { return -1; }

  virtual bool getBool(const char* name);
  virtual std::string getNodeString(pugi::xml_node node, const char* name);
  virtual int setBool(const char* name, bool value);
  int getIntList(const char* name, std::vector<int32_t>& out);
  int getStringList(const char* name, std::vector<std::string>& out);

  pugi::xml_node rootNode() const { return root_; }
  // True when `root` has a child element of that name (getters read "" for
  // a missing one as for one without text).
  bool has(const char* name) const { return root_ && root_.child(name); }
  // The first such element's number by the reading rule: absent, read into
  // *out, or unreadable (*out unchanged; an element without text too).
  template <class T>
  PeerField readNumber(const char* name, T* out) const {
    if (!has(name)) return PeerField::kAbsent;
    const char* t = textOf(name);
    return readPeerNumber(t != nullptr ? t : "", out) ? PeerField::kRead : PeerField::kUnreadable;
  }

 private:
  const char* textOf(const char* name) const;  // nullptr when absent
  int addElement(const char* name, const char* text);

  pugi::xml_document document_;
  pugi::xml_node root_;  // empty after a failed parse: the getters give defaults
};

// The payload of the option-command messages.
class OptionCommand {
 public:
  // Writes the command as XML, cut at capacity - 1 and NUL-terminated; returns
  // the length and stores it in *outLength. An empty command writes nothing
  // and returns 0.
  int toXml(char* buffer, int capacity, int* outLength) const;
  // Reads a command from XML; a parse error is not reported. Always 0.
  int fromXml(const char* text);
  // The parameter's value, or "" (valid while the parameter is not set again).
  const char* getParam(const char* name) const;
  int setParam(const char* name, const char* value);

  bool has(const char* name) const { return params.count(name ? name : "") != 0; }
  // The parameter's number by the reading rule: absent, read into *out, or
  // unreadable (*out unchanged).
  template <class T>
  PeerField readNumber(const char* name, T* out) const {
    auto it = params.find(name ? name : "");
    if (it == params.end()) return PeerField::kAbsent;
    return readPeerNumber(it->second, out) ? PeerField::kRead : PeerField::kUnreadable;
  }

  const std::string& getCommand() const { return command; }
  void setCommand(const std::string& name) { command = name; }

  std::string command;
  std::map<std::string, std::string> params;
};

}  // namespace cfl
