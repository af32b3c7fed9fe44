/*
 * Reads and writes the attribute text of the tree XML, orders ids, takes channel ids apart and
 * converts type codes, radix digits and Base64. ParseDecimal carries most of the number reading:
 * integer and status attributes, the "@" and "$" fields in IdLess, GetIdFieldFromEnd and the
 * device type texts all go through it, so a change there also changes the id order. The functions
 * that cut ids share CutLength and differ only in where the result goes. Nothing is kept between
 * calls; results go to the return value or to the caller's arguments.
 */
#include "platform/client/tree/DGPUtil.h"

#include <cstring>
#include <vector>

namespace DGP {

// ---- DGPRights ---------------------------------------------------------------

int32_t DGPRights::ParseXml(pugi::xml_node element) {
  pugi::xml_attribute a = element.attribute("rights");
  if (!a) return -1;
  // A present attribute with no leading binary digit still succeeds and sets the mask to 0; only
  // absence keeps the old mask.
  mask = ParseBinary(a.value());
  return 0;
}

// ---- Readers ------------------------------------------------------------------

int32_t ParseDecimal(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // Accumulating unsigned makes overflow wrap instead of being undefined: "4294967297" gives 1.
  // The sign is applied at the end by subtracting from 0, which also reads "-2147483648"
  // correctly.
  uint32_t v = 0;
  while (*p >= '0' && *p <= '9') v = v * 10u + static_cast<uint32_t>(*p++ - '0');
  if (negative) v = 0u - v;
  return static_cast<int32_t>(v);
}

uint64_t ParseBinary(const char* text) {
  uint64_t v = 0;
  if (!text) return 0;
  // Each digit shifts the earlier ones up, so "101" gives 5. Past 64 digits the leading ones drop
  // out and the last 64 remain.
  for (const char* p = text; *p == '0' || *p == '1'; ++p) v = (v << 1) | static_cast<uint64_t>(*p - '0');
  return v;
}

bool ReadIntAttr(pugi::xml_node element, const char* name, int32_t& out) {
  pugi::xml_attribute a = element.attribute(name);
  if (!a) return false;
  // Text that is no number stores 0 and still gives true, so the result tells only whether the
  // attribute was there.
  out = ParseDecimal(a.value());
  return true;
}

bool ReadStatusAttr(pugi::xml_node element, const char* name, int32_t& out) {
  pugi::xml_attribute a = element.attribute(name);
  if (!a) return false;
  out = ParseDecimal(a.value()) == 1 ? 1 : 2;
  return true;
}

bool ReadStrAttr(pugi::xml_node element, const char* name, std::string& out) {
  pugi::xml_attribute a = element.attribute(name);
  if (!a) return false;
  out = a.value();
  return true;
}

void AppendStrAttr(pugi::xml_node element, const char* name, const std::string& value) {
  // pugixml appends without looking for an attribute of the same name, so writing one name twice
  // leaves a duplicate on the element.
  element.append_attribute(name).set_value(value.c_str());
}

void AppendIntAttr(pugi::xml_node element, const char* name, int32_t value) {
  // The longest value, -2147483648, takes 11 characters and the terminator.
  char buf[16];
  snprintf(buf, sizeof buf, "%d", value);
  element.append_attribute(name).set_value(buf);
}

// ---- IdLess ---------------------------------------------------------------------

namespace {

// Neither "@" nor "$" may be added here: the run has to stop before the first field for IdLess to
// compare fields as numbers.
bool IsIdChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-';
}

size_t IdRun(const char* s) {
  size_t n = 0;
  while (IsIdChar(static_cast<unsigned char>(s[n]))) ++n;
  return n;
}

// The values after each "@" from the prefix end on. The "@" rounds walk both
// lists in step, each wrapping to its start (a round where an id has no
// further "@" gives 0) until a round where both wrap at once.
void AtValues(const char* s, size_t from, std::vector<int32_t>& out) {
  // ParseDecimal stops at the next "@" or "$", so "cam@3@7$1" yields 3 and 7.
  for (const char* p = strchr(s + from, '@'); p; p = strchr(p + 1, '@')) out.push_back(ParseDecimal(p + 1));
}

// The rounds repeat with a period of lcm(a + 1, b + 1) for ids with a and b
// "@" fields; ids with very many of them would make that period huge, so the
// walk gives up after this many rounds and lets the "$" fields decide.
constexpr size_t kMaxAtRounds = 4096;

}  // namespace

bool IdLess(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  const size_t ra = IdRun(a), rb = IdRun(b);
  if (ra != rb) return ra < rb;
  // Both runs have the same length here, so ra bounds the read in both ids.
  if (const int c = memcmp(a, b, ra); c != 0) return c < 0;

  // "@" fields.
  if (strchr(a + ra, '@') || strchr(b + rb, '@')) {
    std::vector<int32_t> va, vb;
    AtValues(a, ra, va);
    AtValues(b, rb, vb);
    size_t ia = 0, ib = 0;
    for (size_t round = 0; round < kMaxAtRounds; ++round) {
      const bool hasA = ia < va.size(), hasB = ib < vb.size();
      if (!hasA && !hasB) break;
      // With x@5 and x@5@7, the first round ties at 5; in the second the shorter list wraps and
      // counts as 0 against 7, so x@5 sorts first.
      const int32_t xa = hasA ? va[ia] : 0, xb = hasB ? vb[ib] : 0;
      ia = hasA ? ia + 1 : 0;
      ib = hasB ? ib + 1 : 0;
      if (xa != xb) return xa < xb;
    }
  }

  // "$" fields, from the start of both ids.
  const char* pa = a;
  const char* pb = b;
  for (;;) {
    pa = strchr(pa, '$');
    pb = strchr(pb, '$');
    if (!pa || !pb) return false;
    ++pa;
    ++pb;
    const int32_t xa = ParseDecimal(pa), xb = ParseDecimal(pb);
    if (xa != xb) return xa < xb;
  }
}

// ---- Channel ids ----------------------------------------------------------------

namespace {
// The length of id once n fields are cut off; -1 when fewer than n - 1 "$".
int64_t CutLength(const char* id, int32_t n) {
  if (!id || n < 1) return -1;
  size_t len = strlen(id);
  for (int32_t i = 1; i <= n; ++i) {
    // Searching only the first len bytes leaves out the "$" found in the round before, so each
    // round moves one field to the left. For 1000021$1$0$2 and n = 3, len goes 13, 11, 9, 7 and
    // leaves 1000021. If the last round finds no "$", len stays as it is: the leading field is
    // never cut away.
    const void* p = memrchr(id, '$', len);
    if (p) {
      len = static_cast<const char*>(p) - id;
    } else if (i < n) {
      return -1;
    }
  }
  return static_cast<int64_t>(len);
}
}  // namespace

bool CutIdFields(const char* id, int32_t n, char* buffer, int32_t& length) {
  const int64_t len = CutLength(id, n);
  if (len < 0) return false;
  // The strict comparison leaves room for the terminator. A null buffer asks for the length only;
  // the caller then needs one byte more than the length it gets back. An id with too few fields
  // also gives false, but leaves length alone.
  if (buffer && length > len) {
    memcpy(buffer, id, static_cast<size_t>(len));
    buffer[len] = '\0';
    return true;
  }
  length = static_cast<int32_t>(len);
  return false;
}

bool CutIdFieldsStr(const char* id, int32_t n, std::string& out) {
  const int64_t len = CutLength(id, n);
  if (len < 0) return false;
  out.assign(id, static_cast<size_t>(len));
  return true;
}

bool CutIdFieldsStr(const char* id, int32_t n, dsl::DStr& out) {
  const int64_t len = CutLength(id, n);
  if (len < 0) return false;
  out.Assign(id, static_cast<int>(len));
  return true;
}

// For dev$1$0$2, n = 1 gives 2, n = 2 gives 0 and n = 3 gives the unit type 1. n = 4 reads the
// leading field, which has no "$" before it, and a larger n fails.
bool GetIdFieldFromEnd(const char* id, int32_t n, int32_t& out) {
  if (!id || n < 1) return false;
  size_t len = strlen(id);
  for (int32_t i = 1; i <= n; ++i) {
    const char* p = static_cast<const char*>(memrchr(id, '$', len));
    if (i == n) {
      // The field is NUL- or "$"-terminated in place; ParseDecimal stops at "$".
      out = ParseDecimal(p ? p + 1 : id);
      return true;
    }
    if (!p) return false;
    len = static_cast<size_t>(p - id);
  }
  return false;
}

// ---- Codes --------------------------------------------------------------------

int32_t DevTypeNoOf(int32_t v) {
  // The upper 16 bits choose a base and the lower 16 are added to it: 131077 is 2 * 65536 + 5 and
  // gives 205. The bases do not rise evenly with the major number (16, 17 and 18 give 1400, 1600
  // and 1500), so no formula can replace the table. Plain small values have major 0 and give 1, as
  // do negative ones.
  const uint32_t major = static_cast<uint32_t>(v) >> 16;
  const int32_t minor = v & 0xFFFF;
  switch (major) {
    case 1: return minor;
    case 2: return minor + 200;
    case 3: return minor + 600;
    case 4: return minor + 100;
    case 5: return minor + 500;
    case 6: return minor + 300;
    case 7: return minor + 400;
    case 8: return minor + 700;
    case 9: return minor + 800;
    case 10: return minor + 900;
    case 11: return 1;
    case 12: return minor + 1000;
    case 13: return minor + 1100;
    case 14: return minor + 1200;
    case 15: return minor + 1300;
    case 16: return minor + 1400;
    case 17: return minor + 1600;
    case 18: return minor + 1500;
    case 19: return minor + 1700;
    case 20: return minor + 1800;
    case 21: return minor + 1900;
    case 22: return minor + 2000;
    case 23: return minor + 2100;
    default: return 1;
  }
}

int32_t GetDevTypeNo(const char* typeText) { return DevTypeNoOf(ParseDecimal(typeText)); }

// Counts bytes, not characters, so a multi-byte character counts more than once. 0 means digits
// only, or null or empty text.
int32_t CountNonDigits(const char* text) {
  int32_t n = 0;
  if (!text) return 0;
  for (const char* p = text; *p; ++p)
    if (*p < '0' || *p > '9') ++n;
  return n;
}

// Null compares like an empty text. Only ASCII letters are folded, whatever the locale, and a text
// that is a prefix of the other comes first.
int32_t CompareNoCase(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

char* IntToRadixStr(uint64_t value, char* buffer, int32_t radix) {
  if (!buffer) return buffer;
  if (radix < 2 || radix > 36) radix = 10;
  char digits[65];
  int n = 0;
  // Testing after the first digit makes 0 come out as "0". Digits arrive lowest first, hence the
  // reversed copy below: 6 in radix 2 collects 0, 1, 1 and becomes "110", which ParseBinary reads
  // back as 6.
  do {
    const int d = static_cast<int>(value % static_cast<uint64_t>(radix));
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    value /= static_cast<uint64_t>(radix);
  } while (value);
  for (int i = 0; i < n; ++i) buffer[i] = digits[n - 1 - i];
  buffer[n] = '\0';
  return buffer;
}

// ---- Base64 --------------------------------------------------------------------

namespace {
// A character's position is its 6-bit value. SixBits must stay the exact inverse, or encoded text
// reads back as other bytes.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";

// Characters outside the alphabet decode as 0.
uint32_t SixBits(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '-') return 63;
  return 0;
}
}  // namespace

std::string Base64Encode(const unsigned char* bytes, size_t length) {
  std::string out;
  if (!bytes || !length) return out;
  out.reserve((length + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // The missing bytes count as zero bits and "=" marks each of them: "Ma" becomes "TWE=" and "M"
  // becomes "TQ==".
  if (length - i == 2) {
    const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  } else if (length - i == 1) {
    const uint32_t v = bytes[i] << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  }
  return out;
}

std::string Base64Encode(const std::string& text) {
  return Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

size_t Base64Decode(const std::string& text, unsigned char* buffer) {
  const size_t len = text.size();
  if (len == 0 || len % 4 != 0 || !buffer) return 0;
  size_t o = 0;
  for (size_t i = 0; i < len; i += 4) {
    uint32_t v = 0;
    // "=" decodes as 0 like other characters outside the alphabet, so "TWE=" first writes three
    // bytes and the padding checks below reduce the count to 2. The buffer therefore needs room
    // for whole groups, even when the returned length is smaller.
    for (size_t k = 0; k < 4; ++k) v = (v << 6) | SixBits(static_cast<unsigned char>(text[i + k]));
    buffer[o++] = static_cast<unsigned char>(v >> 16);
    buffer[o++] = static_cast<unsigned char>(v >> 8);
    buffer[o++] = static_cast<unsigned char>(v);
  }
  if (text[len - 1] == '=') --o;
  if (text[len - 2] == '=') --o;
  return o;
}

std::string Base64Decode(const std::string& text) {
  // The extra byte keeps the vector from being empty for an empty text, so data() is a real
  // buffer.
  std::vector<unsigned char> buf(text.size() * 2 + 1);
  const size_t n = Base64Decode(text, buf.data());
  return std::string(reinterpret_cast<const char*>(buf.data()), n);
}

// ---- Text codes --------------------------------------------------------------------

int32_t SubTypeFromStr(const char* text) {
  if (CompareNoCase(text, "1") == 0) return 1;
  if (CompareNoCase(text, "2") == 0) return 2;
  if (CompareNoCase(text, "3") == 0) return 3;
  return 0;
}

// Codes here are one above the text, and unknown text falls back to 1, the code of "0".
// SubTypeFromStr instead keeps the number and gives 0 for unknown text, so the two are not
// interchangeable.
int32_t EncSubTypeFromStr(const char* text) {
  if (CompareNoCase(text, "0") == 0) return 1;
  if (CompareNoCase(text, "1") == 0) return 2;
  if (CompareNoCase(text, "2") == 0) return 3;
  return 1;
}

int32_t BoolFromStr(const char* text) { return CompareNoCase(text, "1") == 0 ? 1 : 0; }

int32_t CameraTypeFromStr(const char* text) {
  if (!text) return 0;
  if (strcmp(text, "2") == 0) return 1;
  if (strcmp(text, "3") == 0) return 2;
  if (strcmp(text, "4") == 0) return 3;
  return 0;
}

int32_t CameraTypeToStr(int32_t code, char* buffer, int32_t length) {
  // Inverse of CameraTypeFromStr: codes 1 to 3 map back to "2" to "4", and other codes become "1",
  // which reads back as 0.
  const char* text = code == 1 ? "2" : code == 2 ? "3" : code == 3 ? "4" : "1";
  if (!buffer || length <= 0) return 0;
  memset(buffer, 0, static_cast<size_t>(length));
  // Copying at most length - 1 characters keeps the last zeroed byte as terminator; a length of 1
  // gives an empty text.
  strncpy(buffer, text, static_cast<size_t>(length - 1));
  return 0;
}

}  // namespace DGP
