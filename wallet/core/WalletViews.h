#pragma once
// The small views every wallet screen builds the same way: labels in the
// wallet font, separator lines, form fields with a grey placeholder, the big
// rounded main button (grey and disabled until its screen enables it) and
// pictures of the wallet. Colours are the wallet's hex texts. Main thread only.
#include <memory>
#include <string>

#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/TextField.h"

namespace wallet::views {

// The placeholder grey of the wallet's fields.
inline const char* const kPlaceholderColor = "0xbdbdbd";
inline const char* const kLineColor = "0xd9d9d9";

std::shared_ptr<kit::ui::Label> label(const kit::ui::Rect& frame, const std::string& text, double fontSize,
                                      const std::string& hexColor = "0x000000");
std::shared_ptr<kit::ui::View> line(const kit::ui::Rect& frame, const std::string& hexColor = kLineColor);
std::shared_ptr<kit::ui::TextField> field(const kit::ui::Rect& frame, const std::string& placeholder, int tag,
                                          kit::ui::KeyboardType keyboard = kit::ui::KeyboardType::Default);
// White title in the wallet font, corner radius = cornerRadius, disabled grey.
std::shared_ptr<kit::ui::Button> mainButton(const kit::ui::Rect& frame, const std::string& title,
                                            double cornerRadius, double fontSize = 15);
// Enabled: the theme colour; disabled: the grey "0xc3c3c3".
void setMainButtonEnabled(kit::ui::Button& button, bool enabled);
std::shared_ptr<kit::ui::ImageView> picture(const kit::ui::Rect& frame, const std::string& name);

}  // namespace wallet::views
