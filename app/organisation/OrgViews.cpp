/*
 * Builds preset views for the screens and reads the server's replies for them. The view makers
 * return configured views without adding them to a parent, while the bar and toast helpers act on
 * the screen passed in. The reply readers fall back to a neutral value when a field cannot be
 * read, so an incomplete reply counts as a failure.
 */
#include "app/organisation/OrgViews.h"

#include <cstdlib>

#include "app/discovery/DiscoveryScale.h"
#include "app/foundation/AFServer.h"
#include "app/foundation/Common.h"
#include "app/foundation/VTFont.h"
#include "app/organisation/OrgRules.h"
#include "kit/ui/AlertView.h"

namespace app::organisation {

using namespace kit::ui;

std::shared_ptr<Label> label(const Rect& frame, const std::string& text, double size, const Color& color,
                             TextAlignment alignment) {
  auto l = make<Label>(frame);
  l->setText(text);
  l->font = VTFont::systemFontOfSize(size);
  l->textColor = color;
  l->textAlignment = alignment;
  return l;
}

std::shared_ptr<View> band(const Rect& frame, const Color& color) {
  auto v = make<View>(frame);
  v->backgroundColor = color;
  return v;
}

std::shared_ptr<Button> greenButton(const Rect& frame, const std::string& title, double size, double radius) {
  auto b = make<Button>(frame);
  b->backgroundColor = kGreen;
  b->setTitle(title);
  b->setTitleColor(Color::white(1));
  b->titleLabel()->font = VTFont::systemFontOfSize(size);
  b->cornerRadius = radius;
  // Clipping goes with the corner radius, so that content is cut to the rounded shape as well.
  b->clipsToBounds = true;
  return b;
}

std::shared_ptr<TableView> table(const Rect& frame, TableViewStyle style, TableViewDataSource* source,
                                 TableViewDelegate* delegate) {
  auto t = make<TableView>(frame, style);
  t->backgroundColor = kPageGrey;
  t->separatorStyle = TableViewCellSeparatorStyle::None;
  t->dataSource = source;
  t->delegate = delegate;
  t->setTableFooterView(make<View>());
  return t;
}

void standardBar(VTBaseViewController& screen, const std::string& title, const std::string& rightTitle) {
  screen.leftButtonStatus = 2;
  screen.leftCustomButtonImage = "arrow_back";
  if (!rightTitle.empty()) {
    screen.rightButtonStatus = 1;
    screen.rightCustomButtonTitle = rightTitle;
  }
  screen.setTitleStr(title);
}

void toast(VTBaseViewController& screen, const std::string& text) {
  Common::initAlterView(text, screen.view().get(), kToastTop);
}

void tip(const std::string& message) { std::make_shared<AlertView>("提示", message, nullptr, "确定")->show(); }

// The flag is tested first, then the name, and only a name that passes both reaches pictureURL. A
// missing pic_id reads as "" and fails the length test in isSafePicId, so it needs no test of its
// own.
std::optional<std::string> pictureAddress(const kit::Value& uploadReply, const std::string& sizeMark) {
  if (uploadReply["flag"].textOr("") != "1") return std::nullopt;
  const std::string picId = uploadReply["result"]["pic_id"].textOr("");
  if (!isSafePicId(picId)) return std::nullopt;
  return AFServer::pictureURL(picId, sizeMark);
}

std::string messageOf(const kit::Value& reply) { return reply["msg"].textOr(""); }

// The fallback 0 makes a reply without a readable code count as not successful.
bool codeIsOne(const kit::Value& reply) { return reply["code"].intOr(0) == 1; }

bool codeIsTextOne(const kit::Value& reply) { return reply["code"].textOr("") == "1"; }

// Reading stops at the first character that is no digit, so "12ab" gives 12.
long intOf(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// The screen width is read on each call: on a screen 750 wide, u(10) gives 20.
double u(double n) { return screenWidth() * n / 375; }

}  // namespace app::organisation
