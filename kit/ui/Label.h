#pragma once
// Label: read-only text, plain or attributed (fonts and colours over UTF-16
// ranges), on one or several lines with word or character wrapping, aligned,
// optionally shrunk to fit its width. An attributed text is laid out in its
// own fonts: each character wraps in its font, lines are as high as the
// largest. Measuring goes through the installed TextMeasurer, so frames in
// tests are exact. Main thread only.
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Font.h"
#include "kit/ui/Text.h"
#include "kit/ui/TextMeasurer.h"
#include "kit/ui/View.h"

namespace kit::ui {

class Label : public View {
 public:
  explicit Label(const Rect& frame = Rect()) : View(frame) { userInteractionEnabled = false; }

  const std::string& text() const { return text_; }
  // Replaces the text and drops the attributed ranges.
  void setText(const std::string& text);
  const std::optional<AttributedString>& attributedText() const { return attributed_; }
  // Sets the text to the attributed string's text and keeps its ranges.
  void setAttributedText(const AttributedString& text);
  void clearAttributedText() { attributed_.reset(); }

  Font font = Font::systemFontOfSize(17);
  Color textColor = Color::blackColor();
  Color highlightedTextColor = Color::whiteColor();
  bool highlighted = false;
  bool enabled = true;
  TextAlignment textAlignment = TextAlignment::Left;
  int numberOfLines = 1;  // 0: as many as needed
  LineBreakMode lineBreakMode = LineBreakMode::TruncatingTail;
  bool adjustsFontSizeToFitWidth = false;
  double minimumScaleFactor = 0;  // 0: no lower limit
  double preferredMaxLayoutWidth = 0;

  // The font size the text is shown at: font.size, or smaller when shrinking to
  // fit one line into the width (never below minimumScaleFactor x size), as
  // large as the installed measurer finds the text to fit within the width.
  double displayFontSize() const;
  // The lines as shown in the current bounds (wrapped, limited to numberOfLines
  // and to the lines that fit the height for multi-line labels).
  std::vector<std::string> displayedLines() const;
  // The same lines with where each starts in the text (UTF-16 index), and all
  // the lines the text wraps into at the width, however many the bounds show.
  std::vector<TextMeasurer::Line> shownLines() const;
  std::vector<TextMeasurer::Line> wrappedLines() const;
  // The largest font the text is drawn in (an attributed text's own fonts,
  // else the label's), and the distance between the lines shown, set by it.
  Font lineFont() const;
  double lineHeight() const;
  // The font of each character (UTF-16 index) when the label's font is f.
  TextMeasurer::FontAt fontAt(const Font& f) const;
  // Rectangle the text occupies inside the bounds (vertically centred).
  Rect textRect() const;

  Size sizeThatFits(Size size) const override;
  std::string displayedText() const override { return text_; }
  std::string describeState() const override;

 private:
  // Shrinking tries the proportional size first, then sizes at least
  // kFitStep smaller each round, for at most kFitRounds rounds.
  static constexpr int kFitRounds = 16;
  static constexpr double kFitStep = 0.02;
  // Wrapping uses word breaks for the word and truncating modes (as lines end
  // at words) and character breaks for CharWrapping.
  LineBreakMode wrapMode() const;
  Font lineFontFor(const Font& f) const;
  std::string text_;
  std::optional<AttributedString> attributed_;
};

}  // namespace kit::ui
