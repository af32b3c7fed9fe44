/*
 * Describes each sample screen in one table entry that pairs a name with a factory and a layout
 * function, and the moves between screens in a second table. Loading goes through
 * instantiateViewControllerWithIdentifier, which first runs install so that InterfaceFile knows
 * the factories, then asks InterfaceFile for the scene by name. Laying out is a separate, later
 * step: layoutScene looks up the same table by the scene's own name and runs the function that
 * builds views, stores outlets and wires actions. Both tables are constant once built, so the
 * scene name string is what ties factory, layout and segues together.
 */
#include "app/samples/SampleStoryboard.h"

#include <functional>
#include <iterator>
#include <vector>

#include "app/samples/AlarmScreen.h"
#include "app/samples/PlaybackScreen.h"
#include "app/samples/PreviewScreen.h"
#include "app/samples/SampleScreens.h"
#include "kit/ui/InterfaceFile.h"
#include "kit/ui/Font.h"
#include "kit/ui/Label.h"

namespace app::samples {

using kit::ui::Button;
using kit::ui::Color;
using kit::ui::ControlEvent;
using kit::ui::Rect;
using kit::ui::View;

namespace {

// A scene: how it is made and how its views and outlets are laid out.
struct Scene {
  // The key for everything about the scene: install registers the factory under it, layoutScene
  // compares it with sceneName(), and the segue table refers to it. Renaming a scene means
  // changing all of these together.
  const char* name;
  std::function<std::shared_ptr<SampleScene>()> make;
  // Takes the base type so that scenes of different classes fit in one vector; MakeScene casts
  // back to the concrete screen.
  std::function<void(SampleScene&)> layout;
};

// A segue: from a scene, by identifier, to a scene (pushed).
struct Segue {
  // Source and identifier form the key together, because an identifier may be used again by
  // another scene.
  const char* source;
  const char* identifier;
  // Has to match a Scene name exactly, since that is the form in which
  // instantiateViewControllerWithIdentifier looks a scene up.
  const char* destination;
};

// "ToPreview" appears twice: from LoginViewController it leads to HomeViewController, from
// FunctionViewController to PreviewViewController. Searching by identifier alone would always give
// the first.
const Segue kSegues[] = {
    {"LoginViewController", "ToPreview", "HomeViewController"},
    {"HomeViewController", "HomeToFun", "FunctionViewController"},
    {"FunctionViewController", "ToPreview", "PreviewViewController"},
    {"FunctionViewController", "ToPlayback", "PlaybackViewController"},
    {"FunctionViewController", "ToAlarm", "AlarmViewController"},
};

// Shared grid of the forms: captions start at x 20 and are 70 wide, so the value column starts at
// 90. Changing one of these moves rows in several scenes at once.
constexpr double kMargin = 20, kRowHeight = 34, kRowGap = 10, kCaptionWidth = 70, kTop = 74;
constexpr double kBarButtonSize = 39;
constexpr double kCaptionFontSize = 14;
// Below the status bar and the navigation bar.
constexpr double kNavigationBottom = kit::ui::NavigationController::kStatusBarHeight + kit::ui::NavigationController::kBarHeight;

// Returns the label so that a caller can adjust it, as the alarm and playback layouts do with the
// font.
std::shared_ptr<kit::ui::Label> AddCaption(View& root, const std::string& text, double y) {
  auto label = std::make_shared<kit::ui::Label>(Rect{kMargin, y, kCaptionWidth, kRowHeight});
  label->setText(text);
  root.addSubview(label);
  return label;
}

// The field fills what the caption and the right margin leave: in a root 320 wide it starts at 90
// and is 320 - 90 - 20 = 210 wide. The caption text serves as the placeholder too.
std::shared_ptr<kit::ui::TextField> AddField(View& root, const std::string& caption, double y) {
  AddCaption(root, caption, y);
  const double x = kMargin + kCaptionWidth;
  auto field = std::make_shared<kit::ui::TextField>(Rect{x, y, root.bounds().size.width - x - kMargin, kRowHeight});
  field->borderStyle = kit::ui::TextBorderStyle::RoundedRect;
  field->placeholder = caption;
  root.addSubview(field);
  return field;
}

// For actions that need no sender. The returned button matters only to layouts that keep it as an
// outlet, such as btnLogin; others drop the result.
template <class Screen>
std::shared_ptr<Button> AddButton(View& root, Screen* target, void (Screen::*action)(), const std::string& title,
                                  const Rect& frame) {
  auto button = Button::buttonWithType(kit::ui::ButtonType::System);
  button->setFrame(frame);
  button->setTitle(title);
  button->setTitleColor(Color::blueColor());
  button->addTarget(target, action, ControlEvent::TouchUpInside);
  root.addSubview(button);
  return button;
}

// A button whose action takes the button (its title or tag decides).
template <class Screen>
std::shared_ptr<Button> AddSenderButton(View& root, Screen* target, void (Screen::*action)(Button*),
                                        const std::string& title, const Rect& frame, int tag = 0) {
  auto button = Button::buttonWithType(kit::ui::ButtonType::System);
  button->setFrame(frame);
  button->setTitle(title);
  button->setTitleColor(Color::blueColor());
  // Stays 0 for Pause and StartTalk, the two buttons made here, so their handlers can't be told
  // apart by tag.
  button->tag = tag;
  button->addTarget(target, action, ControlEvent::TouchUpInside);
  root.addSubview(button);
  return button;
}

// A steering button: pressing starts the movement, releasing stops it.
template <class Screen>
void AddHoldButton(View& root, Screen* target, void (Screen::*press)(Button*), void (Screen::*release)(Button*),
                   const std::string& title, const Rect& frame, int tag) {
  auto button = Button::buttonWithType(kit::ui::ButtonType::System);
  button->setFrame(frame);
  button->setTitle(title);
  button->setTitleColor(Color::blueColor());
  button->tag = tag;
  button->addTarget(target, press, ControlEvent::TouchDown);
  button->addTarget(target, release, ControlEvent::TouchUpInside);
  // A finger that slides off the button before lifting ends outside it. Without this second
  // release event the stop action would not be sent and the movement would go on.
  button->addTarget(target, release, ControlEvent::TouchUpOutside);
  root.addSubview(button);
}

// A system button of the navigation bar.
template <class Screen>
std::shared_ptr<Button> BarButton(Screen* target, void (Screen::*action)(), const std::string& title) {
  // Unlike the other helpers this adds the button to no view; the caller hands it to the scene's
  // navigationItem.
  auto button = Button::buttonWithType(kit::ui::ButtonType::System);
  button->setFrame({0, 0, kBarButtonSize, kBarButtonSize});
  button->setTitle(title);
  button->setTitleColor(Color::blueColor());
  button->addTarget(target, action, ControlEvent::TouchUpInside);
  return button;
}

// The table takes the full width and everything from top down to the bottom edge, so it has to be
// the lowest element of its scene. A top beyond the root's height would give a negative height.
std::shared_ptr<kit::ui::TableView> AddTable(View& root, double top) {
  const Rect bounds = root.bounds();
  auto table = std::make_shared<kit::ui::TableView>(Rect{0, top, bounds.size.width, bounds.size.height - top});
  root.addSubview(table);
  return table;
}

// Like the other layouts, this needs the root view to exist with its final size: frames are
// computed once from its bounds. With a step of 44 the fields stand at y 94, 138, 182 and 226, and
// the button at 74 + 20 + 176 + 10 = 280.
void LayoutLogin(LoginViewController& s) {
  View& root = *s.view();
  s.title = "登录";
  root.backgroundColor = Color::whiteColor();
  const double step = kRowHeight + kRowGap;
  s.textServer = AddField(root, "服务器", kTop + kMargin);
  s.textPort = AddField(root, "端口", kTop + kMargin + step);
  s.textPort->keyboardType = kit::ui::KeyboardType::NumberPad;
  s.textUser = AddField(root, "用户名", kTop + kMargin + 2 * step);
  s.textPasscode = AddField(root, "密码", kTop + kMargin + 3 * step);
  s.textPasscode->secureTextEntry = true;
  const double width = 120;
  s.btnLogin = AddButton(root, &s, &LoginViewController::onClickLogin, "登录",
                         {(root.bounds().size.width - width) / 2, kTop + kMargin + 4 * step + kRowGap, width, 40});
}

void LayoutHome(HomeViewController& s) {
  View& root = *s.view();
  s.title = "设备列表";
  root.backgroundColor = Color::whiteColor();
  // The bar's items: "后退" on the left (in place of the stack's back) and
  // "注销" on the right.
  s.btnBack = BarButton(&s, &HomeViewController::onClickBack, "后退");
  s.navigationItem.leftBarButtonView = s.btnBack;
  s.navigationItem.rightBarButtonView = BarButton(&s, &HomeViewController::onClickLogout, "注销");
  s.tableView = AddTable(root, kNavigationBottom);
}

void LayoutFunction(FunctionViewController& s) {
  View& root = *s.view();
  s.title = "功能";
  root.backgroundColor = Color::whiteColor();
  s.tableView = AddTable(root, kNavigationBottom);
}

// Three caption and value rows at y 74, 112 and 150, then the two alarm buttons at 192, then the
// table from 242 down to the bottom.
void LayoutAlarm(AlarmViewController& s) {
  View& root = *s.view();
  s.title = "报警";
  root.backgroundColor = Color::whiteColor();
  const double step = kRowHeight + 4;
  const double x = kMargin + kCaptionWidth, width = root.bounds().size.width - x - kMargin;
  // The captions in the playback rows' size, so that "报警类型" keeps clear of its value.
  for (const auto& [caption, y] : {std::pair{"设备", kTop}, std::pair{"通道", kTop + step},
                                   std::pair{"报警类型", kTop + 2 * step}})
    AddCaption(root, caption, y)->font = kit::ui::Font::systemFontOfSize(kCaptionFontSize);
  s.equipmentID = std::make_shared<kit::ui::Label>(Rect{x, kTop, width, kRowHeight});
  s.channelID = std::make_shared<kit::ui::Label>(Rect{x, kTop + step, width, kRowHeight});
  // Shortened by the 60 of the choose button, so that the label ends exactly where that button
  // begins.
  s.alarmType = std::make_shared<kit::ui::Label>(Rect{x, kTop + 2 * step, width - 60, kRowHeight});
  for (const auto& label : {s.equipmentID, s.channelID, s.alarmType}) root.addSubview(label);
  AddButton(root, &s, &AlarmViewController::btnSetAlarmType, "选择",
            {root.bounds().size.width - kMargin - 60, kTop + 2 * step, 60, kRowHeight});
  // Two equal buttons with three margins: left, between and right. A root 320 wide gives (320 -
  // 60) / 2 = 130 each, at x 20 and 170.
  const double buttonsY = kTop + 3 * step + 4, half = (root.bounds().size.width - 3 * kMargin) / 2;
  AddButton(root, &s, &AlarmViewController::btnEnableAlarm, "启用报警", {kMargin, buttonsY, half, 40});
  AddButton(root, &s, &AlarmViewController::btnDisableAlarm, "停止报警", {2 * kMargin + half, buttonsY, half, 40});
  s.alarmInfoTableView = AddTable(root, buttonsY + 50);
}

void LayoutPreview(PreviewViewController& s) {
  View& root = *s.view();
  root.backgroundColor = Color::whiteColor();
  const double width = root.bounds().size.width, videoHeight = 200;
  s.placeHolderView = std::make_shared<View>(Rect{kRowGap, kTop, width - 2 * kRowGap, videoHeight});
  s.placeHolderView->backgroundColor = Color::blackColor();
  root.addSubview(s.placeHolderView);
  // The play, pause, stop, snapshot and talk row.
  const double rowY = kTop + videoHeight + kRowGap, cell = (width - 2 * kRowGap) / 5;
  AddButton(root, &s, &PreviewViewController::onBtnPlay, "Play", {kRowGap, rowY, cell, kRowHeight});
  AddSenderButton(root, &s, &PreviewViewController::onBtnPause, "Pause", {kRowGap + cell, rowY, cell, kRowHeight});
  AddButton(root, &s, &PreviewViewController::onBtnStop, "Stop", {kRowGap + 2 * cell, rowY, cell, kRowHeight});
  AddButton(root, &s, &PreviewViewController::onBtnSnap, "Snap", {kRowGap + 3 * cell, rowY, cell, kRowHeight});
  s.btnTalk = AddSenderButton(root, &s, &PreviewViewController::onBtnTalk, "StartTalk",
                              {kRowGap + 4 * cell, rowY, cell, kRowHeight});
  // Pan and tilt: a cross of four buttons (tags 0 up, 1 right, 2 down, 3 left).
  const double pad = 50, crossX = kMargin + pad, crossY = rowY + kRowHeight + kRowGap + 10;
  // The array index is the tag handed to onPtzControl, so the order of the entries is part of the
  // behaviour and not just of the looks.
  const struct {
    const char* title;
    double dx, dy;
  } cross[] = {{"上", 0, 0}, {"右", pad, pad}, {"下", 0, 2 * pad}, {"左", -pad, pad}};
  // Tag 1, for example, lands one pad right and one pad down of the origin: x 70 + 50 = 120, y 338
  // + 50 = 388.
  for (int tag = 0; tag < 4; ++tag)
    AddHoldButton(root, &s, &PreviewViewController::onPtzControl, &PreviewViewController::onPtzControlStop,
                  cross[tag].title, {crossX + cross[tag].dx, crossY + cross[tag].dy, pad, kRowHeight}, tag);
  // The lens: zoom, focus and iris, each in and out (tags 0 to 5).
  const char* lens[] = {"变倍+", "变倍-", "聚焦+", "聚焦-", "光圈+", "光圈-"};
  // The lens block fills the right half up to the margin. In a root 320 wide it starts at 170,
  // just where the cross ends, with two columns of 65; a narrower root would make the two overlap.
  const double lensX = width / 2 + kRowGap, lensWidth = (width / 2 - kMargin - kRowGap) / 2;
  // Column is tag % 2 and row is tag / 2 in whole numbers, so tag 3 goes to the right column of
  // the second row, at y 338 + 38 = 376. Even tags are the "+" buttons, odd ones the "-" buttons.
  for (int tag = 0; tag < 6; ++tag)
    AddHoldButton(root, &s, &PreviewViewController::onPtzCamera, &PreviewViewController::onPtzCameraStop, lens[tag],
                  {lensX + (tag % 2) * lensWidth, crossY + (tag / 2) * (kRowHeight + 4), lensWidth, kRowHeight}, tag);
}

void LayoutPlayback(PlaybackViewController& s) {
  View& root = *s.view();
  s.title = "回放";
  root.backgroundColor = Color::whiteColor();
  // Below the video area and the control bar the screen makes when it loads.
  const double top = 330, step = 30, width = root.bounds().size.width, buttonWidth = 60;
  // The value label gets what lies between the caption and the button: 320 - 90 - 60 - 20 = 150 in
  // a root 320 wide.
  const double labelX = kMargin + kCaptionWidth, labelWidth = width - labelX - buttonWidth - kMargin;
  // Pointers to members let one loop fill a different outlet and wire a different action for each
  // row; a new setting needs only a new entry.
  struct Row {
    const char* caption;
    std::shared_ptr<kit::ui::Label> PlaybackViewController::*label;
    void (PlaybackViewController::*action)();
  };
  const Row rows[] = {
      {"开始时间", &PlaybackViewController::beginTimeLabel, &PlaybackViewController::onBtnSetBeginTime},
      {"结束时间", &PlaybackViewController::endTimeLabel, &PlaybackViewController::onBtnSetEndTime},
      {"录像类型", &PlaybackViewController::recordTypeLabel, &PlaybackViewController::onBtnSetRecordType},
      {"录像位置", &PlaybackViewController::recordResourceLabel, &PlaybackViewController::onBtnSetRecordResource},
      {"回放方式", &PlaybackViewController::playbackTypeLabel, &PlaybackViewController::onBtnSetPlaybackType},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const double y = top + static_cast<double>(i) * step;
    auto caption = AddCaption(root, rows[i].caption, y);
    caption->font = kit::ui::Font::systemFontOfSize(kCaptionFontSize);
    auto label = std::make_shared<kit::ui::Label>(Rect{labelX, y, labelWidth, kRowHeight});
    label->font = kit::ui::Font::systemFontOfSize(kCaptionFontSize);
    root.addSubview(label);
    // The member access binds first, so this reads the row's pointer to member and then assigns
    // that outlet of s.
    s.*rows[i].label = label;
    AddButton(root, &s, rows[i].action, "设置", {width - kMargin - buttonWidth, y, buttonWidth, kRowHeight});
  }
  // Follows the number of rows: five of them put it at 330 + 5 * 30 + 10 = 490.
  AddButton(root, &s, &PlaybackViewController::onBtnQueryRecord, "查询",
            {(width - 120) / 2, top + std::size(rows) * step + kRowGap, 120, 40});
}

// Wraps a concrete screen class into the uniform Scene entry, deducing nothing from the name:
// name, class and layout have to be paired correctly by the caller.
template <class Screen>
Scene MakeScene(const char* name, void (*layout)(Screen&)) {
  return Scene{name, [] { return std::make_shared<Screen>(); },
               [layout](SampleScene& scene) {
                 // A scene that carries this name but is of another class is left without views
                 // rather than treated as a Screen.
                 if (auto* screen = dynamic_cast<Screen*>(&scene)) layout(*screen);
               }};
}

// Built on the first call and kept for the life of the process, so it does not depend on the order
// in which other static objects are initialised.
const std::vector<Scene>& Scenes() {
  static const std::vector<Scene> scenes = {
      MakeScene<LoginViewController>("LoginViewController", &LayoutLogin),
      MakeScene<HomeViewController>("HomeViewController", &LayoutHome),
      MakeScene<FunctionViewController>("FunctionViewController", &LayoutFunction),
      MakeScene<AlarmViewController>("AlarmViewController", &LayoutAlarm),
      MakeScene<PreviewViewController>("PreviewViewController", &LayoutPreview),
      MakeScene<PlaybackViewController>("PlaybackViewController", &LayoutPlayback),
  };
  return scenes;
}

}  // namespace

void SampleStoryboard::install() {
  for (const Scene& scene : Scenes()) {
    // Skipping known names is what lets every instantiation call install again without registering
    // a builder twice.
    if (kit::ui::InterfaceFile::exists(scene.name)) continue;
    // The builder holds its own copy of the factory and runs it on each call, so each load yields
    // a new scene as the single top-level object.
    kit::ui::InterfaceFile::registerBuilder(scene.name, [make = scene.make] {
      return std::vector<std::shared_ptr<kit::ui::Responder>>{make()};
    });
  }
}

std::shared_ptr<kit::ui::NavigationController> SampleStoryboard::instantiateInitialViewController() {
  auto login = instantiateViewControllerWithIdentifier("LoginViewController");
  // Without a login scene there is no stack either; callers have to be ready for nullptr.
  return login ? std::make_shared<kit::ui::NavigationController>(login) : nullptr;
}

std::shared_ptr<SampleScene> SampleStoryboard::instantiateViewControllerWithIdentifier(const std::string& sceneName) {
  // Done here so that callers need no set-up of their own before asking for a scene.
  install();
  return kit::ui::InterfaceFile::loadFirst<SampleScene>(sceneName);
}

// Gives only the name; making and pushing the destination is left to the caller. An unknown pair
// yields nullopt, for instance "ToAlarm" from HomeViewController.
std::optional<std::string> SampleStoryboard::destinationOf(const std::string& sourceScene,
                                                           const std::string& identifier) {
  for (const Segue& segue : kSegues)
    if (sourceScene == segue.source && identifier == segue.identifier) return std::string(segue.destination);
  return std::nullopt;
}

void SampleStoryboard::layoutScene(SampleScene& scene) {
  // The first match ends the search. A name that is not in the table leaves the scene as it is,
  // with no views and its outlets unset by this call.
  for (const Scene& s : Scenes())
    if (scene.sceneName() == s.name) return s.layout(scene);
}

}  // namespace app::samples
