/*
 * Builds kit views with the wallet's font and hex colours already set, so that a screen adds only
 * placement, content and behaviour.
 */
#include "wallet/core/WalletViews.h"

#include "kit/ui/Text.h"
#include "wallet/core/CommonTool.h"
#include "wallet/core/QVFont.h"

namespace wallet::views {

using namespace kit::ui;

std::shared_ptr<Label> label(const Rect& frame, const std::string& text, double fontSize, const std::string& hexColor) {
  auto l = make<Label>(frame);
  l->setText(text);
  l->font = QVFont::systemFontOfSize(fontSize);
  l->textColor = CommonTool::colorWithHexString(hexColor);
  return l;
}

std::shared_ptr<View> line(const Rect& frame, const std::string& hexColor) {
  auto v = make<View>(frame);
  v->backgroundColor = CommonTool::colorWithHexString(hexColor);
  return v;
}

std::shared_ptr<TextField> field(const Rect& frame, const std::string& placeholder, int tag, KeyboardType keyboard) {
  auto f = make<TextField>(frame);
  f->tag = tag;
  f->font = QVFont::systemFontOfSize(15);
  f->textColor = Color::blackColor();
  f->keyboardType = keyboard;
  f->placeholder = placeholder;
  // The grey is an attribute on the placeholder text and leaves the typed text's black alone. The
  // range runs over the attributed string's own length, so an empty placeholder gives {0, 0}.
  AttributedString grey(placeholder);
  grey.addColor({0, grey.length()}, CommonTool::colorWithHexString(kPlaceholderColor));
  f->attributedPlaceholder = grey;
  return f;
}

std::shared_ptr<Button> mainButton(const Rect& frame, const std::string& title, double cornerRadius, double fontSize) {
  auto b = make<Button>(frame);
  b->setTitle(title);
  b->setTitleColor(Color::whiteColor());
  b->titleLabel()->font = QVFont::systemFontOfSize(fontSize);
  b->cornerRadius = cornerRadius;
  // Without clipping, content drawn inside the button could stick out past the rounded corners.
  b->clipsToBounds = true;
  setMainButtonEnabled(*b, false);
  return b;
}

// State and background change together here. Calling setEnabled alone elsewhere would leave a
// button that looks usable but is not, or the reverse.
void setMainButtonEnabled(Button& button, bool enabled) {
  button.setEnabled(enabled);
  button.backgroundColor = enabled ? CommonTool::styleColor() : CommonTool::colorWithHexString(CommonTool::kDisabledColor);
}

std::shared_ptr<ImageView> picture(const Rect& frame, const std::string& name) {
  auto v = make<ImageView>(frame);
  v->image = CommonTool::getImageBundlePathWithFileName(name);
  return v;
}

}  // namespace wallet::views
