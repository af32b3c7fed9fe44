#pragma once
// What every object of the device and organisation tree shares: the node base
// `DGP::DGPBase`, the rights mask `DGP::DGPRights`, the XML attribute readers,
// the id order `IdLess` of every id-keyed container, the functions that take
// channel ids apart ("$"-separated fields counted from the end), the text
// codes of units and channels, and the radix and Base64 conversions of the
// tree XML. Nothing here locks: callers are serialised by the tree document's
// mutex or touch only their own arguments.
//
// The tree's Base64 is its own: the 6-bit value 63 is "-" (not "/"), and a
// text whose length is not a multiple of 4 decodes to nothing. Do not swap it
// for the framework's codec; the platform writes channel extensions this way.
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dsl/DStr.h"

namespace DGP {

// ---- Node base ----------------------------------------------------------

// Abstract base of every tree object (departments, devices, units, channels
// and the rights mask).
class DGPBase {
 public:
  virtual ~DGPBase() = default;
  // A new default object of the same class, or none.
  virtual DGPBase* Create() { return nullptr; }
  // Copies the other node's own attribute fields (never its children).
  virtual int32_t CopyFrom(const DGPBase& other) = 0;
  virtual int32_t ParseXml(pugi::xml_node element) = 0;
  virtual int32_t BuildXml(pugi::xml_node element) = 0;
};

// The 64-bit rights mask that devices and channels carry. Bit meanings belong
// to the platform; the tree only stores and copies masks.
class DGPRights : public DGPBase {
 public:
  DGPBase* Create() override { return new DGPRights(); }
  // Copies nothing (the owner copies or keeps its mask itself).
  int32_t CopyFrom(const DGPBase&) override { return 0; }
  // mask = the "rights" attribute as base-2 digits; -1 (mask untouched) when
  // the attribute is absent.
  int32_t ParseXml(pugi::xml_node element) override;
  // Writes nothing: the owner writes "rights" itself.
  int32_t BuildXml(pugi::xml_node) override { return 0; }

  uint64_t mask = 0;
};

// ---- Attribute readers ----------------------------------------------------

// The tree's integer reading: leading blanks, an optional sign, then decimal
// digits; no digits gives 0; values out of range wrap.
int32_t ParseDecimal(const char* text);
// Leading "0"/"1" characters as an unsigned base-2 number; none gives 0.
uint64_t ParseBinary(const char* text);

// Absent attributes leave out untouched and give false.
bool ReadIntAttr(pugi::xml_node element, const char* name, int32_t& out);
// out = 1 when the value is 1, otherwise 2.
bool ReadStatusAttr(pugi::xml_node element, const char* name, int32_t& out);
bool ReadStrAttr(pugi::xml_node element, const char* name, std::string& out);

void AppendStrAttr(pugi::xml_node element, const char* name, const std::string& value);
void AppendIntAttr(pugi::xml_node element, const char* name, int32_t value);

// ---- Id order ---------------------------------------------------------------

// The order of every id set and id-keyed map of the tree: the run of id
// characters first (shorter run first, then byte order), then the "@" fields,
// then the "$" fields as numbers. So dev$1$0$2 and dev$1$0$02 are one key,
// and 99 sorts before 100.
bool IdLess(const char* a, const char* b);

struct IdLessCmp {
  bool operator()(const std::string& a, const std::string& b) const { return IdLess(a.c_str(), b.c_str()); }
};

// Copies a text into a platform string, as the typed records carry them.
inline void Put(dsl::DStr& out, const std::string& s) { out.Assign(s.c_str(), static_cast<int>(s.size())); }

// ---- Channel ids -----------------------------------------------------------

// Cuts n "$"-fields off the end of id into buffer. Needs at least n - 1 "$".
// True when the rest fits (length > its length); otherwise length becomes the
// rest's length and the buffer is untouched.
bool CutIdFields(const char* id, int32_t n, char* buffer, int32_t& length);
bool CutIdFieldsStr(const char* id, int32_t n, std::string& out);
bool CutIdFieldsStr(const char* id, int32_t n, dsl::DStr& out);
// Field n counted from the end, as a decimal number.
bool GetIdFieldFromEnd(const char* id, int32_t n, int32_t& out);

// The buffer callers use for the device part of a channel id.
constexpr int32_t kDeviceIdBufferSize = 48;

// ---- Text codes and conversions ------------------------------------------------

int32_t GetDevTypeNo(const char* typeText);
// The device type number of a decimal type value.
int32_t DevTypeNoOf(int32_t value);
int32_t CountNonDigits(const char* text);
int32_t CompareNoCase(const char* a, const char* b);
// Digits of value in radix (2 to 36), lower-case letters above 9. The
// buffer must hold 65 bytes for radix 2.
char* IntToRadixStr(uint64_t value, char* buffer, int32_t radix);
// The buffer the tree writes rights masks into.
constexpr int32_t kRadixBufferSize = 256;

std::string Base64Encode(const unsigned char* bytes, size_t length);
std::string Base64Encode(const std::string& text);
// Decodes into buffer (room for text.size() / 4 * 3 bytes); the decoded
// length, 0 when the length is not a multiple of 4.
size_t Base64Decode(const std::string& text, unsigned char* buffer);
std::string Base64Decode(const std::string& text);

int32_t SubTypeFromStr(const char* text);
int32_t EncSubTypeFromStr(const char* text);
int32_t BoolFromStr(const char* text);
int32_t CameraTypeFromStr(const char* text);
int32_t CameraTypeToStr(int32_t code, char* buffer, int32_t length);

}  // namespace DGP
