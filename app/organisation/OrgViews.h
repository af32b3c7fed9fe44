#pragma once
// Small view makers and colours the organisation and publishing screens share:
// labels in the application's typeface, lines and bands, the tables of the
// pages, the screens' standard bar, toasts, and the picture address of an
// uploaded file. Main thread only (views); pictureAddress is pure.
#include <memory>
#include <optional>
#include <string>

#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/Value.h"
#include "kit/ui/Button.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"
#include "kit/ui/View.h"

namespace app::organisation {

inline const kit::ui::Color kGreen = kit::ui::Color::rgb(30, 180, 130);
inline const kit::ui::Color kDark = kit::ui::Color::rgb(51, 51, 51);
inline const kit::ui::Color kSoft = kit::ui::Color::rgb(123, 123, 123);
inline const kit::ui::Color kPale = kit::ui::Color::rgb(153, 153, 153);
inline const kit::ui::Color kPageGrey = kit::ui::Color::rgb(245, 245, 245);
inline const kit::ui::Color kLineGrey = kit::ui::Color::rgb(235, 235, 235);
inline const kit::ui::Color kRed = kit::ui::Color::rgb(206, 28, 23);
inline constexpr double kToastTop = 400;

// A label in the application's typeface.
std::shared_ptr<kit::ui::Label> label(const kit::ui::Rect& frame, const std::string& text, double size,
                                      const kit::ui::Color& color = kDark,
                                      kit::ui::TextAlignment alignment = kit::ui::TextAlignment::Left);
// A plain view of one colour: lines, strips and bands.
std::shared_ptr<kit::ui::View> band(const kit::ui::Rect& frame, const kit::ui::Color& color);
// A green button with white text at the size given and rounded corners.
std::shared_ptr<kit::ui::Button> greenButton(const kit::ui::Rect& frame, const std::string& title, double size,
                                             double radius);
// A table without separators and with an empty footer, on the screen as data source and delegate.
std::shared_ptr<kit::ui::TableView> table(const kit::ui::Rect& frame, kit::ui::TableViewStyle style,
                                          kit::ui::TableViewDataSource* source, kit::ui::TableViewDelegate* delegate);
// The bar of a pushed screen: the back arrow and the title (and a right text button when given).
void standardBar(VTBaseViewController& screen, const std::string& title, const std::string& rightTitle = "");
// The fading label at y 400 of the screen's view.
void toast(VTBaseViewController& screen, const std::string& text);
// A one-button alert "提示" with the message.
void tip(const std::string& message);
// The address of an uploaded picture from the file server's reply: its
// `pic_id`, checked, with the size mark; nothing when the upload failed or the
// name is not a plain file name.
std::optional<std::string> pictureAddress(const kit::Value& uploadReply, const std::string& sizeMark);
// The text of a reply's `msg`.
std::string messageOf(const kit::Value& reply);
// `code` read as an integer is 1.
bool codeIsOne(const kit::Value& reply);
// `code` is the text "1" (or the number 1, which prints so).
bool codeIsTextOne(const kit::Value& reply);
// The number a text starts with (0 when none).
long intOf(const std::string& text);
// Screen units of a 375-point design width.
double u(double n);

}  // namespace app::organisation
