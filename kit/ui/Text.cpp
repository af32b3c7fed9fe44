#include "kit/ui/Text.h"

#include <algorithm>

namespace kit::ui {

std::u32string toUtf32(const std::string& s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t cp;
    size_t extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else { out.push_back(0xFFFD); ++i; continue; }
    bool ok = i + extra < n;
    for (size_t k = 1; ok && k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) { out.push_back(0xFFFD); ++i; continue; }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string fromUtf32(const std::u32string& u) {
  std::string out;
  out.reserve(u.size());
  for (char32_t cp : u) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string toUtf16(const std::string& s) {
  std::u16string out;
  for (char32_t cp : toUtf32(s)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string toUtf8(const std::u16string& u) {
  std::u32string cps;
  for (size_t i = 0; i < u.size(); ++i) {
    char16_t c = u[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
      cps.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (u[i + 1] - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      cps.push_back(0xFFFD);
    } else {
      cps.push_back(c);
    }
  }
  return fromUtf32(cps);
}

size_t utf16Length(const std::string& s) { return toUtf16(s).size(); }

std::string substringUtf16(const std::string& s, TextRange r) {
  auto u = toUtf16(s);
  size_t a = std::min(r.location, u.size());
  size_t b = std::min(r.end(), u.size());
  return toUtf8(u.substr(a, b - a));
}

std::string replaceUtf16(const std::string& s, TextRange r, const std::string& repl) {
  auto u = toUtf16(s);
  size_t a = std::min(r.location, u.size());
  size_t b = std::min(r.end(), u.size());
  u.replace(a, b - a, toUtf16(repl));
  return toUtf8(u);
}

AttributedString& AttributedString::addFont(TextRange r, const Font& f) {
  Run run;
  run.range = r;
  run.font = f;
  runs.push_back(run);
  return *this;
}

AttributedString& AttributedString::addColor(TextRange r, const Color& c) {
  Run run;
  run.range = r;
  run.color = c;
  runs.push_back(run);
  return *this;
}

AttributedString& AttributedString::addBackgroundColor(TextRange r, const Color& c) {
  Run run;
  run.range = r;
  run.backgroundColor = c;
  runs.push_back(run);
  return *this;
}

AttributedString& AttributedString::addUnderline(TextRange r) {
  Run run;
  run.range = r;
  run.underline = true;
  runs.push_back(run);
  return *this;
}

AttributedString& AttributedString::addStrikethrough(TextRange r) {
  Run run;
  run.range = r;
  run.strikethrough = true;
  runs.push_back(run);
  return *this;
}

AttributedString& AttributedString::append(const AttributedString& other) {
  size_t offset = length();
  string += other.string;
  for (Run run : other.runs) {
    run.range.location += offset;
    runs.push_back(run);
  }
  return *this;
}

Font AttributedString::fontAt(size_t index, const Font& fallback) const {
  Font f = fallback;
  for (auto& r : runs)
    if (r.font && r.range.contains(index)) f = *r.font;
  return f;
}

Color AttributedString::colorAt(size_t index, const Color& fallback) const {
  Color c = fallback;
  for (auto& r : runs)
    if (r.color && r.range.contains(index)) c = *r.color;
  return c;
}

}  // namespace kit::ui
