// Every picture the screens name has a file in assets/. The screen tests fail
// on a name they ask for that has no picture, but only on the screens and
// states they reach; this test reads the sources of the screens and the kit
// controls instead and collects the names they hold:
//   - every text in a statement that asks for a picture (Image::imageNamed, a
//     helper that takes a picture name, or a constant or field named after a
//     picture or icon: `kTabImages[] = {...}`, `.icon = ...`);
//   - in a table row that pairs a picture with its Chinese title
//     (`{"reserve_classroom_icon", "课室数量"}`), every text named like an icon
//     or a button ("..._icon", "icon_...", "..._btn").
// A text of such a statement that is no picture name is listed below with what
// it is; a name the code builds from a stem is listed with every name built.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Folders whose sources hold the pictures of the screens and controls.
const char* const kSourceFolders[] = {"app", "kit/ui", "wallet"};

// Texts of picture statements that are not picture names.
const std::map<std::string, std::string> kNotPictures = {
    {"PayWithPay", "a pay-result mode of the wallet's result page"},
    {"PayWithRecharge", "a pay-result mode of the wallet's result page"},
    {"VTPersonCancelOrderTableViewCell", "a cell's reuse identifier"},
    {"VTPersonCourseContentTableViewCell", "a cell's reuse identifier"},
    {"VTPersonDetailOrderTableViewCell", "a cell's reuse identifier"},
    {"VTPersonPaystyleTableViewCell", "a cell's reuse identifier"},
    {"indealN", "a cell's reuse identifier"},
    {"third_qq", "a profile field beside its pictures"},
    {"third_wechat", "a profile field beside its pictures"},
    {"third_weibo", "a profile field beside its pictures"},
};

// Stems the code completes at run time, with every name it builds from them.
const std::map<std::string, std::vector<std::string>> kBuiltNames = {
    {"imageType", {"imageType0", "imageType1", "imageType2"}},
    {"icon_detail", {"icon_detail0", "icon_detail1", "icon_detail2"}},
    {"lead", {"lead0", "lead1", "lead2", "lead3", "lead0_4s", "lead1_4s", "lead2_4s", "lead3_4s"}},
    {"playback_add", {"playback_add_n", "playback_add_h"}},
    {"playback_mute", {"playback_mute_n", "playback_mute_h"}},
    {"playback_pause", {"playback_pause_n", "playback_pause_h"}},
    {"playback_play", {"playback_play_n", "playback_play_h"}},
    {"playback_stop", {"playback_stop_n", "playback_stop_h"}},
    {"playback_volume", {"playback_volume_n", "playback_volume_h"}},
};

struct Literal {
  size_t at;  // offset in Source::code
  std::string text;
};

// A source file with its comments taken out and its string texts taken out of
// the code (each leaves an empty "" behind), so that searches of the code do
// not see words inside texts.
struct Source {
  std::string code;
  std::vector<Literal> literals;
};

Source lex(const std::string& s) {
  Source out;
  size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string::npos) break;
    } else if (s.compare(i, 2, "/*") == 0) {
      i = s.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (s[i] == 'R' && s.compare(i, 2, "R\"") == 0) {
      size_t open = s.find('(', i + 2);
      if (open == std::string::npos) break;
      std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
      size_t end = s.find(close, open + 1);
      if (end == std::string::npos) break;
      out.literals.push_back({out.code.size(), s.substr(open + 1, end - open - 1)});
      out.code += "\"\"";
      i = end + close.size();
    } else if (s[i] == '"' || s[i] == '\'') {
      const char quote = s[i];
      std::string text;
      for (++i; i < s.size() && s[i] != quote; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        text += s[i];
      }
      ++i;
      if (quote == '"') {
        out.literals.push_back({out.code.size(), text});
        out.code += "\"\"";
      } else {
        out.code += "' '";
      }
    } else {
      out.code += s[i++];
    }
  }
  return out;
}

bool nonAscii(const std::string& t) {
  return std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A text shaped like an asset name: an ASCII letter first, then letters,
// digits, "_", "-", "@" or non-ASCII letters, no blanks.
bool nameShaped(const std::string& t) {
  if (t.empty() || !std::isalpha(static_cast<unsigned char>(t[0]))) return false;
  return std::all_of(t.begin(), t.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_' || c == '-' || c == '@';
  });
}

// Named like an icon or a button: one of its "_"-separated words says so.
bool iconShaped(const std::string& t) {
  std::stringstream words(t);
  for (std::string w; std::getline(words, w, '_');)
    if (w == "icon" || w == "btn" || w == "Icon" || w == "Btn") return true;
  return false;
}

// Code of a statement that asks for a picture.
const std::regex& pictureStatement() {
  static const std::regex re(
      R"(imageNamed\s*\()"
      R"(|\b\w*(Image|Icon|Picture|Placeholder|image|icon|picture|placeholder)s?\s*(\[\w*\])?\s*(=|\{))"
      R"(|\b(picture|icon|button|setButtomImage|setImage|setBackgroundImage|GetCellWithTableView|dialogBox|successBlock|ImageButton)\s*\()"
      R"(|\.(icon|image|picture)\s*=)");
  return re;
}

bool hasAsset(const fs::path& assets, const std::string& name) {
  for (const char* suffix : {".svg", "@2x.png", ".png"})
    if (fs::is_regular_file(assets / (name + suffix))) return true;
  return false;
}

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Picture names of one source, with the place each was found.
void collect(const fs::path& file, std::map<std::string, std::set<std::string>>& names) {
  const Source src = lex(readFile(file));
  const std::string where = fs::relative(file, VT_SOURCE_DIR).string();
  // Statements: the code between semicolons.
  size_t start = 0;
  auto lit = src.literals.begin();
  while (start < src.code.size()) {
    size_t end = src.code.find(';', start);
    if (end == std::string::npos) end = src.code.size();
    const bool asks = std::regex_search(src.code.begin() + static_cast<long>(start),
                                        src.code.begin() + static_cast<long>(end), pictureStatement());
    for (; lit != src.literals.end() && lit->at < end; ++lit)
      if (asks && nameShaped(lit->text)) names[lit->text].insert(where);
    start = end + 1;
  }
  // Table rows: innermost brace groups that hold a Chinese text.
  std::vector<size_t> opens;
  for (size_t i = 0; i < src.code.size(); ++i) {
    if (src.code[i] == '{') {
      opens.push_back(i);
    } else if (src.code[i] == '}' && !opens.empty()) {
      const size_t open = opens.back();
      opens.pop_back();
      std::vector<const Literal*> row;
      bool innermost = true;
      for (size_t j = open + 1; j < i && innermost; ++j) innermost = src.code[j] != '{';
      if (!innermost) continue;
      for (const auto& l : src.literals)
        if (l.at > open && l.at < i) row.push_back(&l);
      if (std::none_of(row.begin(), row.end(), [](const Literal* l) { return nonAscii(l->text); })) continue;
      for (const Literal* l : row)
        if (nameShaped(l->text) && !nonAscii(l->text.substr(0, 1)) && iconShaped(l->text))
          names[l->text].insert(where);
    }
  }
}

TEST(PictureNamesTest, EveryPictureTheScreensNameHasAFile) {
  const fs::path root = VT_SOURCE_DIR;
  const fs::path assets = root / "assets";
  std::map<std::string, std::set<std::string>> names;
  for (const char* folder : kSourceFolders) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& p = entry.path();
      const std::string ext = p.extension().string();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".def")) continue;
      if (p.string().find("/tests/") != std::string::npos) continue;
      collect(p, names);
    }
  }
  ASSERT_GT(names.size(), 100u) << "the scan found too few picture names to be reading the screens";
  std::set<std::string> missing;
  for (const auto& [name, places] : names) {
    if (hasAsset(assets, name) || kNotPictures.count(name)) continue;
    if (auto built = kBuiltNames.find(name); built != kBuiltNames.end()) {
      for (const auto& full : built->second)
        if (!hasAsset(assets, full)) missing.insert(full + " (built from \"" + name + "\")");
      continue;
    }
    std::string where;
    for (const auto& p : places) where += " " + p;
    missing.insert(name + " (named in" + where + ")");
  }
  std::string list;
  for (const auto& m : missing) list += "\n  " + m;
  EXPECT_TRUE(missing.empty()) << "pictures without a file in assets/:" << list;
}

// The scan itself: the ways the screens name pictures are all seen.
TEST(PictureNamesTest, ScanSeesEachWayOfNamingAPicture) {
  const std::string code = R"cpp(
    // a comment with "comment_icon" is not code
    view->image = Image::imageNamed(chosen ? "order_choose_btn" : "order_nonechoose_btn");
    const char* kTabImages[] = {"home", "teacher"};
    const Row rows[] = {{"reserve_moon_icon", "日期"}, {"action", "登录"}};
    label->setText("not_a_picture");
  )cpp";
  std::string pattern = (fs::temp_directory_path() / "vt-picture-scan-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "Sample.cpp") << code;
  std::map<std::string, std::set<std::string>> names;
  collect(dir / "Sample.cpp", names);
  fs::remove_all(dir);
  std::set<std::string> found;
  for (const auto& [name, places] : names) found.insert(name);
  EXPECT_EQ(found, (std::set<std::string>{"home", "order_choose_btn", "order_nonechoose_btn", "reserve_moon_icon",
                                          "teacher"}));
}

}  // namespace
