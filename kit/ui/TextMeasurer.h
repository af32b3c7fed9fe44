#pragma once
// TextMeasurer: the text-measurement interface of the view tree.
//
// Labels, buttons and screens ask it for the width of a text in a font, the
// lines a text wraps into at a width, and the line height of a font. The
// installed measurer is process-wide; a rendering layer installs one that asks
// the real font engine. Until then (and in tests that check exact frames) the
// deterministic FixedTextMeasurer is installed: every character is a fixed
// fraction of the font size wide, CJK and other wide characters wider. Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Text.h"

namespace kit::ui {

class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;

  // Width of one character.
  virtual double advanceOf(char32_t c, const Font& font) const = 0;
  // Distance between two baselines.
  virtual double lineHeight(const Font& font) const = 0;

  // Width of a text on one line ("\n" not special).
  virtual double widthOfText(const std::string& text, const Font& font) const;
  // The lines a text wraps into at maxWidth: "\n" always breaks; word wrapping
  // breaks after blanks and between wide (CJK) characters, and breaks a word
  // that alone is too wide by characters; other modes break by characters.
  virtual std::vector<std::string> wrapText(const std::string& text, const Font& font, double maxWidth,
                                            LineBreakMode mode) const;

  // Text whose characters have fonts of their own (an attributed text): the
  // font of the character at a UTF-16 index of the whole text.
  using FontAt = std::function<Font(size_t index16)>;
  // A wrapped line and where it starts in the whole text (UTF-16 index).
  struct Line {
    std::string text;
    size_t start16 = 0;
  };
  // Width of a part of such a text that starts at start16 ("\n" not special).
  double widthOfText(const std::string& text, size_t start16, const FontAt& fontAt) const;
  // The lines such a text wraps into at maxWidth, each character measured in
  // its own font, broken as wrapText breaks them.
  std::vector<Line> wrapLines(const std::string& text, const FontAt& fontAt, double maxWidth, LineBreakMode mode) const;

  // Derived measures ---------------------------------------------------------------
  // Widest line and total height, wrapping at maxWidth (0: no wrapping), at most
  // maxLines lines (0: any number).
  Size sizeOfText(const std::string& text, const Font& font, double maxWidth = 0,
                  LineBreakMode mode = LineBreakMode::WordWrapping, int maxLines = 0) const;
  double heightOfText(const std::string& text, const Font& font, double width,
                      LineBreakMode mode = LineBreakMode::WordWrapping) const;
  int lineCount(const std::string& text, const Font& font, double width,
                LineBreakMode mode = LineBreakMode::WordWrapping) const;

  // The installed measurer (FixedTextMeasurer until one is installed).
  static const TextMeasurer& current();
  // nullptr restores the fixed measurer.
  static void install(std::shared_ptr<TextMeasurer> measurer);
};

// Wide characters: CJK ideographs and punctuation, kana, Hangul, full-width forms.
bool isWideCharacter(char32_t c);

class FixedTextMeasurer : public TextMeasurer {
 public:
  // A narrow character is narrowFactor x size wide, a wide one wideFactor x size;
  // a line is lineFactor x size high.
  double narrowFactor = 0.5;
  double wideFactor = 1.0;
  double lineFactor = 1.2;

  double advanceOf(char32_t c, const Font& font) const override;
  double lineHeight(const Font& font) const override { return font.size * lineFactor; }
};

}  // namespace kit::ui
