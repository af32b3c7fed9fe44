// The desktop host: options, pointer and keyboard input routed into the tree
// (through real Qt events on the offscreen platform), the screenshot run, and
// the signals that end a run.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include "kit/foundation/AppState.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/render/DesktopHost.h"
#include "kit/render/InputRouter.h"
#include "kit/render/ScreenKeyboard.h"
#include "kit/render/tests/RenderTestSupport.h"
#include "kit/ui/Button.h"
#include "kit/ui/Keyboard.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/ProgressOverlay.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"

namespace kit::render {
namespace {

using namespace kit::ui;

class Scrolls : public ScrollViewDelegate {
 public:
  void scrollViewWillBeginDragging(ScrollView*) override { events += "begin "; }
  void scrollViewDidEndDragging(ScrollView*, bool) override { events += "end "; }
  std::string events;
};

class Returns : public TextFieldDelegate {
 public:
  bool textFieldShouldReturn(TextField*) override {
    ++returns;
    return true;
  }
  int returns = 0;
};

class HostTest : public testing::RenderTest {
 protected:
  HostTest() {
    auto root = make<View>(Rect(0, 0, 375, 667));
    root->backgroundColor = Color::whiteColor();
    window->addSubview(root);
    button = make<Button>(Rect(20, 20, 100, 44));
    button->setTitle("刷新");
    button->addAction([this](Control&) { ++taps; }, ControlEvent::TouchUpInside);
    root->addSubview(button);
    scroll = make<ScrollView>(Rect(0, 100, 375, 300));
    scroll->setContentSize({375, 1000});
    scroll->delegate = &scrolls;
    root->addSubview(scroll);
    field = make<TextField>(Rect(20, 450, 300, 40));
    field->delegate = &returns;
    root->addSubview(field);
  }

  std::shared_ptr<Button> button;
  std::shared_ptr<ScrollView> scroll;
  std::shared_ptr<TextField> field;
  Scrolls scrolls;
  Returns returns;
  int taps = 0;
};

TEST_F(HostTest, OptionsComeFromSettingsThenTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    Size screen;
    double zoom;
    std::string shot;
  } cases[] = {
      {{}, {375, 667}, 1, ""},
      {{"--screen", "320x568", "--zoom", "2"}, {320, 568}, 2, ""},
      {{"--screenshot", "/tmp/a.png", "--other"}, {375, 667}, 1, "/tmp/a.png"},
      {{"--screen", "huge", "--zoom", "-3"}, {375, 667}, 1, ""},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv{const_cast<char*>("vt")};
    for (auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    auto o = HostOptions::fromSettingsAndArgs(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(o.screen, c.screen);
    EXPECT_EQ(o.zoom, c.zoom);
    EXPECT_EQ(o.screenshotFile, c.shot);
  }
}

TEST_F(HostTest, ClicksTapAndDragsScroll) {
  InputRouter router(window.get());
  router.pointerDown({70, 42});
  router.pointerMoved({72, 43});
  router.pointerUp({72, 43});
  EXPECT_EQ(taps, 1) << "a small wobble is still a tap";

  router.pointerDown({100, 350});
  router.pointerMoved({100, 300});
  EXPECT_EQ(scroll->contentOffset().y, 50) << "the content follows the pointer";
  router.pointerMoved({100, 150});
  router.pointerUp({100, 150});
  EXPECT_EQ(scroll->contentOffset().y, 200);
  EXPECT_EQ(scrolls.events, "begin end ") << "the release reports the user's drag";
  EXPECT_EQ(taps, 1);

  router.wheel({100, 200}, 0, 2);
  EXPECT_EQ(scroll->contentOffset().y, 200 + 2 * InputRouter::kWheelStep);
  router.pointerDown({100, 150});
  router.pointerUp({100, 650});
  EXPECT_EQ(scroll->contentOffset().y, 0) << "not beyond the top";
}

// Two quick clicks on one spot are a double tap: both reach a button that
// stays, but when the first click changed what lies under the pointer (a
// screen was pushed at once), the second is dropped instead of pressing what
// the new screen has there.
TEST_F(HostTest, ASecondClickOfADoubleClickNeverLandsOnTheNextScreen) {
  InputRouter router(window.get());
  router.pointerDown({70, 42});
  router.pointerUp({70, 42});
  router.pointerDown({70, 42});
  router.pointerUp({70, 42});
  EXPECT_EQ(taps, 2) << "a button that stays takes both";

  int covered = 0;
  auto next = make<Button>(Rect(0, 0, 375, 667));
  next->addAction([&](Control&) { ++covered; }, ControlEvent::TouchUpInside);
  button->addAction([&](Control&) { window->addSubview(next); }, ControlEvent::TouchUpInside);
  router.pointerDown({70, 42});
  router.pointerUp({70, 42});
  router.pointerDown({70, 42});
  router.pointerUp({70, 42});
  EXPECT_EQ(taps, 3);
  EXPECT_EQ(covered, 0) << "the second click did not press the next screen";
}

// The same rule between screens: a double click whose first click pushed a
// screen acts once, but one whose first click revealed a button on the same
// screen (a bar shown over a video) presses that button with its second.
TEST_F(HostTest, ASecondClickReachesWhatTheFirstRevealedOnTheSameScreen) {
  InputRouter router(window.get());
  for (auto& v : std::vector<std::shared_ptr<View>>(window->subviews())) v->removeFromSuperview();
  auto first = std::make_shared<ViewController>();
  auto nav = std::make_shared<NavigationController>(first);
  window->setRootViewController(nav);
  driver.finishAnimations();
  auto revealed = make<Button>(Rect(20, 300, 100, 44));
  revealed->hidden = true;
  int pressed = 0, shown = 0;
  revealed->addAction([&](Control&) { ++pressed; }, ControlEvent::TouchUpInside);
  auto video = make<Button>(Rect(0, 200, 375, 300));
  video->addAction([&](Control&) { ++shown, revealed->hidden = false; }, ControlEvent::TouchUpInside);
  first->view()->addSubview(video);
  first->view()->addSubview(revealed);
  router.pointerDown({70, 322});
  router.pointerUp({70, 322});
  router.pointerDown({70, 322});
  router.pointerUp({70, 322});
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(pressed, 1) << "the second click pressed the button the first showed";

  auto second = std::make_shared<ViewController>();
  int covered = 0;
  auto onNext = make<Button>(Rect(0, 0, 375, 667));
  onNext->addAction([&](Control&) { ++covered; }, ControlEvent::TouchUpInside);
  second->view()->addSubview(onNext);
  revealed->addAction([&](Control&) { nav->pushViewController(second, false); }, ControlEvent::TouchUpInside);
  driver.advance(1);
  router.pointerDown({70, 322});
  router.pointerUp({70, 322});
  router.pointerDown({70, 322});
  router.pointerUp({70, 322});
  EXPECT_EQ(nav->topViewController(), second.get());
  EXPECT_EQ(covered, 0) << "the second click did not press the next screen";
}

TEST_F(HostTest, KeysAndInputMethodReachTheFocusedField) {
  InputRouter router(window.get());
  router.typeText("x");
  EXPECT_EQ(field->text(), "") << "no field has the focus";
  router.pointerDown({100, 470});
  router.pointerUp({100, 470});
  ASSERT_TRUE(field->isFirstResponder()) << tree();
  EXPECT_TRUE(router.textInputFocused());
  EXPECT_EQ(router.focusedRect(), Rect(20, 450, 300, 40));

  router.typeText("ab");
  router.backspace();
  router.compose("zhong");
  EXPECT_EQ(field->text(), "azhong");
  EXPECT_TRUE(field->markedTextRange());
  router.commit("中");
  EXPECT_EQ(field->text(), "a中");
  EXPECT_FALSE(field->markedTextRange());
  router.typeText("😀");
  router.moveCursor(-1);
  router.moveCursor(-1);
  router.typeText("b");
  EXPECT_EQ(field->text(), "ab中😀") << "the cursor steps over whole characters";
  router.moveCursor(1);
  router.moveCursor(1);
  router.moveCursor(1);
  router.typeText("!");
  EXPECT_EQ(field->text(), "ab中😀!") << "and stops at the end";
  router.returnKey();
  EXPECT_EQ(returns.returns, 1);
}

// The clear icon is found where it is drawn (its grey disc) and clicked there:
// the field empties and keeps the cursor, whatever border and side view it has;
// a click on the text itself only places the cursor.
TEST_F(HostTest, ClickingTheDrawnClearIconEmptiesTheField) {
  const struct {
    const char* name;
    TextBorderStyle border;
    bool sideView;
  } cases[] = {{"plain", TextBorderStyle::None, false},
               {"rounded", TextBorderStyle::RoundedRect, false},
               {"line_with_side_view", TextBorderStyle::Line, true}};
  InputRouter router(window.get());
  // Above the phone's keyboard, which comes up with the focus: a field under
  // it cannot be clicked, as on the phone.
  field->setFrame(Rect(20, 405, 300, 40));
  field->textColor = Color::rgb(0, 0, 255);  // no grey at the edges of its letters
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    field->resignFirstResponder();
    field->borderStyle = c.border;
    field->clearButtonMode = TextFieldViewMode::WhileEditing;
    field->rightView = c.sideView ? make<View>(Rect(0, 0, 30, 30)) : nullptr;
    field->rightViewMode = TextFieldViewMode::Always;
    field->setNeedsLayout();
    field->setText("13800000000");
    router.pointerDown({60, 425});
    router.pointerUp({60, 425});
    ASSERT_TRUE(field->isFirstResponder()) << tree();
    ASSERT_LE(field->frame().y() + field->frame().height(), Keyboard::frame().y()) << "the field is above the keyboard";
    EXPECT_EQ(field->text(), "13800000000") << "a click on the text keeps it";

    QImage image = Renderer::render(*window, 1, Qt::white);
    image.save(QString::fromStdString(screenshotPath(std::string("clear_icon_") + c.name).string()));
    const QRectF area = q(field->frame());
    double sx = 0, sy = 0;
    int n = 0;
    for (int y = static_cast<int>(area.top()); y < static_cast<int>(area.bottom()); ++y)
      for (int x = static_cast<int>(area.left()); x < static_cast<int>(area.right()); ++x)
        if (same(image.pixelColor(x, y), 178, 178, 178, 6)) sx += x + 0.5, sy += y + 0.5, ++n;
    ASSERT_GT(n, 40) << "the clear icon is drawn";
    router.pointerDown({sx / n, sy / n});
    router.pointerUp({sx / n, sy / n});
    EXPECT_EQ(field->text(), "") << "the click on the icon at (" << sx / n << ", " << sy / n << ") clears";
    EXPECT_TRUE(field->isFirstResponder());
    image = Renderer::render(*window, 1, Qt::white);
    EXPECT_EQ(count(image, area, 178, 178, 178, 1, 6), 0) << "an empty field shows no icon";
    router.typeText("139");
    EXPECT_EQ(field->text(), "139") << "what is typed next is the whole text";
  }
}

// A screen drawing its own bar with its back, as the application's screens
// do (the stack's bar hidden): the back pops the screen from its stack, or
// dismisses the modal screen it is.
class OwnBarScreen : public ViewController {
 public:
  void viewDidLoad() override {
    back = make<Button>(Rect(0, 20, 44, 44));
    back->isBackControl = true;
    back->addAction(
        [this](Control&) {
          if (presentingViewController()) return dismissViewControllerAnimated(true);
          if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
        },
        ControlEvent::TouchUpInside);
    view()->addSubview(back);
  }
  std::shared_ptr<Button> back;
};

TEST_F(HostTest, EscapeTakesTheScreenOnTopBackUntilThereIsNowhereToGo) {
  InputRouter router(window.get());
  router.escape();  // no screens: nothing happens
  // The screens are all the window shows (the fixture's views would lie over them).
  for (const auto& v : window->subviews()) v->hidden = true;
  auto first = std::make_shared<ViewController>();
  auto nav = std::make_shared<NavigationController>(first);
  window->setRootViewController(nav);
  auto second = std::make_shared<ViewController>();
  nav->pushViewController(second, false);
  auto modal = std::make_shared<OwnBarScreen>();
  second->presentViewController(modal, false);
  driver.finishAnimations();

  router.escape();
  driver.finishAnimations();
  EXPECT_FALSE(second->presentedViewController()) << "the modal screen goes first, by its own back";
  EXPECT_EQ(nav->topViewController(), second.get());
  router.escape();
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), first.get());
  router.escape();
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), first.get()) << "the stack's root stays";
}

// Escape is a tap on the back the screen shows, as a tap reaches it: where
// the top screen hides the bar's back or puts a control of its own in its
// place, Escape does nothing; where the stack hides its whole bar, the
// screen's own back goes back, and a screen that draws none stays; while the
// stack moves, or while a view over the window takes the taps (a waiting
// overlay, an alert, a picker), nothing; a tip, which lets taps through,
// leaves Escape as it is. The same for a modal screen: its own back
// dismisses it, and nothing dismisses one that shows none.
TEST_F(HostTest, EscapeGoesBackOnlyWhereTheScreenShowsItsBack) {
  InputRouter router(window.get());
  for (const auto& v : window->subviews()) v->hidden = true;  // the fixture's views
  std::vector<std::shared_ptr<View>> over;  // views a case put over the window
  auto overlay = [&](ProgressOverlayMode mode) {
    auto shown = ProgressOverlay::showOn(window.get(), false);
    shown->mode = mode;
    over.push_back(shown);
  };
  struct Case {
    const char* what;
    bool drawsItsOwnBack;
    std::function<void(NavigationController&, ViewController&)> arrange;
    bool goesBack;
  };
  const Case cases[] = {
      {"a waiting overlay over the window", false, [&](NavigationController&, ViewController&) {
         overlay(ProgressOverlayMode::Indeterminate);
       }, false},
      {"a tip over the window", false, [&](NavigationController&, ViewController&) {
         overlay(ProgressOverlayMode::Text);
       }, true},
      {"a picker's cover over the window", false, [&](NavigationController&, ViewController&) {
         over.push_back(make<View>(window->bounds()));
         window->addSubview(over.back());
       }, false},
      {"the bar hidden and a view over the window", true, [&](NavigationController& nav, ViewController& top) {
         top.navigationItem.hidesBackButton = true;
         nav.setNavigationBarHidden(true);
         over.push_back(make<View>(window->bounds()));
         window->addSubview(over.back());
       }, false},
      {"the standard back shows", false, [](NavigationController&, ViewController&) {}, true},
      {"the screen hides the back", false, [](NavigationController& nav, ViewController& top) {
         top.navigationItem.hidesBackButton = true;
         nav.updateNavigationBar();
       }, false},
      {"a control of the screen's own in its place", false, [](NavigationController& nav, ViewController& top) {
         top.navigationItem.leftBarButtonView = std::make_shared<Button>(Rect(0, 0, 39, 39));
         nav.updateNavigationBar();
       }, false},
      {"the bar hidden, the screen drawing its own back", true, [](NavigationController& nav, ViewController& top) {
         top.navigationItem.hidesBackButton = true;
         nav.setNavigationBarHidden(true);
       }, true},
      {"the bar hidden, the screen drawing no back", false, [](NavigationController& nav, ViewController& top) {
         top.navigationItem.hidesBackButton = true;
         nav.setNavigationBarHidden(true);
       }, false},
      {"the stack still moving", false, [](NavigationController& nav, ViewController&) {
         nav.pushViewController(std::make_shared<ViewController>(), true);
         nav.popViewControllerAnimated(true);
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto first = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(first);
    window->setRootViewController(nav);
    auto second = c.drawsItsOwnBack ? std::make_shared<OwnBarScreen>() : std::make_shared<ViewController>();
    nav->pushViewController(second, false);
    driver.finishAnimations();
    c.arrange(*nav, *second);
    router.escape();
    driver.finishAnimations();
    EXPECT_EQ(c.goesBack ? first.get() : second.get(), nav->topViewController());
    for (const auto& v : over) v->removeFromSuperview();
    over.clear();
  }
  // A modal screen: dismissed by its own back, unless a view over it takes
  // the taps; one that shows no back stays.
  struct Modal {
    const char* what;
    bool drawsItsOwnBack, covered, goes;
  };
  for (const Modal& m : {Modal{"a modal screen", true, false, true},
                         Modal{"a modal screen under a waiting overlay", true, true, false},
                         Modal{"a modal screen showing no back", false, false, false}}) {
    SCOPED_TRACE(m.what);
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    auto modal = m.drawsItsOwnBack ? std::make_shared<OwnBarScreen>() : std::make_shared<ViewController>();
    root->presentViewController(modal, false);
    if (m.covered) overlay(ProgressOverlayMode::Indeterminate);
    router.escape();
    driver.finishAnimations();
    EXPECT_EQ(!m.goes, root->presentedViewController() != nullptr);
    for (const auto& v : over) v->removeFromSuperview();
    over.clear();
    if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
  }
  window->setRootViewController(nullptr);
}

// The desktop window's Escape key is one tap on the back per press: a key
// held down, which the desktop repeats, goes back one screen, not one a
// repeat (a finger held on the back taps it once).
TEST_F(HostTest, EscapeHeldDownGoesBackOneScreen) {
  DesktopHost host(window, HostOptions{});
  auto* w = static_cast<QWindow*>(host.nativeWindow());
  ASSERT_TRUE(w);
  for (const auto& v : window->subviews()) v->hidden = true;  // the fixture's views
  auto first = std::make_shared<ViewController>();
  auto nav = std::make_shared<NavigationController>(first);
  nav->setNavigationBarHidden(true);
  window->setRootViewController(nav);
  auto second = std::make_shared<OwnBarScreen>();
  nav->pushViewController(second, false);
  nav->pushViewController(std::make_shared<OwnBarScreen>(), false);
  driver.finishAnimations();
  auto press = [w](bool repeated) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), repeated);
    QCoreApplication::sendEvent(w, &key);
  };
  press(false);
  driver.finishAnimations();
  ASSERT_EQ(nav->topViewController(), second.get());
  for (int i = 0; i < 5; ++i) {
    press(true);
    driver.finishAnimations();
  }
  EXPECT_EQ(nav->topViewController(), second.get()) << "the key's repeats went back further";
  press(false);
  driver.finishAnimations();
  EXPECT_EQ(nav->topViewController(), first.get()) << "a new press goes back";
  window->setRootViewController(nullptr);
}

// The application's life follows the desktop window, as the toolkit tells
// it: launched, it is inactive until the window is shown with the focus;
// minimised, it is in the background; restored with the focus, active again;
// the window gone at the end, in the background. Each move posts its
// notices once, in order.
TEST_F(HostTest, TheDesktopWindowsStateIsTheApplicationsLife) {
  AppState::setState(ApplicationState::Active);  // as a process starts
  std::vector<std::string> posted;
  auto token = NotificationCenter::defaultCenter().observe("", [&](const Notification& n) {
    if (n.name.find("Application") != std::string::npos && n.name != AppState::kWillTerminate)
      posted.push_back(n.name);
  });
  std::vector<ApplicationState> states;
  std::vector<std::string> atLaunch, minimised, restored;
  const auto status = testing::runHostUntilEnded(
      window,
      [&](DesktopHost& host) {
        auto* w = static_cast<QWindow*>(host.nativeWindow());
        states.push_back(AppState::state());
        atLaunch = std::exchange(posted, {});
        w->showMinimized();
        QCoreApplication::processEvents();
        states.push_back(AppState::state());
        minimised = std::exchange(posted, {});
        w->showNormal();
        w->requestActivate();
        QCoreApplication::processEvents();
        states.push_back(AppState::state());
        restored = std::exchange(posted, {});
        DesktopHost::requestQuit();
      },
      200);
  ASSERT_TRUE(status);
  EXPECT_EQ(states, (std::vector<ApplicationState>{ApplicationState::Active, ApplicationState::Background,
                                                    ApplicationState::Active}));
  EXPECT_EQ(atLaunch, (std::vector<std::string>{AppState::kWillResignActive, AppState::kDidBecomeActive}));
  EXPECT_EQ(std::count(minimised.begin(), minimised.end(), AppState::kDidEnterBackground), 1);
  EXPECT_EQ(restored, (std::vector<std::string>{AppState::kWillEnterForeground, AppState::kDidBecomeActive}));
  EXPECT_TRUE(AppState::isBackground()) << "the window gone at the end is no foreground";
  AppState::setState(ApplicationState::Active);
}

TEST_F(HostTest, QtEventsOfTheDesktopWindowDriveTheTree) {
  HostOptions options;
  options.zoom = 2;
  DesktopHost host(window, options);
  auto* w = static_cast<QWindow*>(host.nativeWindow());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->size(), QSize(750, 1334));

  auto mouse = [w](QEvent::Type type, QPointF at) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  };
  mouse(QEvent::MouseButtonPress, {140, 84});  // (70, 42) in points
  mouse(QEvent::MouseButtonRelease, {140, 84});
  EXPECT_EQ(taps, 1);

  mouse(QEvent::MouseButtonPress, {200, 940});
  mouse(QEvent::MouseButtonRelease, {200, 940});
  ASSERT_TRUE(field->isFirstResponder());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QCoreApplication::sendEvent(w, &key);
  QInputMethodEvent composing("ni", {});
  QCoreApplication::sendEvent(w, &composing);
  EXPECT_EQ(field->text(), "ani");
  QInputMethodEvent committed;
  committed.setCommitString("你");
  QCoreApplication::sendEvent(w, &committed);
  EXPECT_EQ(field->text(), "a你");
  QInputMethodQueryEvent query(Qt::ImEnabled);
  QCoreApplication::sendEvent(w, &query);
  EXPECT_TRUE(query.value(Qt::ImEnabled).toBool()) << "the input method is on while a field is focused";

  // The keyboard is up: a click on its area types the key there and reaches
  // nothing beneath it.
  ASSERT_TRUE(Keyboard::isVisible());
  auto under = make<Button>(Rect(20, 600, 100, 44));
  under->addAction([this](Control&) { ++taps; }, ControlEvent::TouchUpInside);
  window->addSubview(under);
  mouse(QEvent::MouseButtonPress, {140, 1244});
  mouse(QEvent::MouseButtonRelease, {140, 1244});
  EXPECT_EQ(taps, 1);
  mouse(QEvent::MouseButtonPress, {140, 1220});
  mouse(QEvent::MouseButtonRelease, {140, 1220});
  EXPECT_EQ(field->text(), "a你x") << "(70, 610) is the key x";
  Keyboard::hide();
  mouse(QEvent::MouseButtonPress, {140, 1244});
  mouse(QEvent::MouseButtonRelease, {140, 1244});
  EXPECT_EQ(taps, 2) << "once it is down the button takes the click";
}

// The keyboard a field asks for: the digit pad for number, decimal and phone
// pads (no letters to type into a password of digits), letters otherwise.
TEST_F(HostTest, NumberFieldsGetTheDigitPad) {
  const Size area{375, Keyboard::kHeight};
  const struct {
    KeyboardType type;
    const char* extra;  // the key left of 0; "" for none
    bool letters;
  } cases[] = {{KeyboardType::NumberPad, "", false},
               {KeyboardType::DecimalPad, ".", false},
               {KeyboardType::PhonePad, "+", false},
               {KeyboardType::Default, "", true},
               {KeyboardType::EmailAddress, "", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    std::string typed;
    bool backspace = false;
    for (const auto& key : ScreenKeyboard::layout(area, c.type)) {
      if (key.kind == ScreenKey::Kind::Text) typed += key.label;
      backspace = backspace || key.kind == ScreenKey::Kind::Backspace;
      EXPECT_TRUE(Rect(0, 0, area.width, area.height).contains(key.frame.center())) << key.label;
    }
    EXPECT_TRUE(backspace);
    for (char d = '0'; d <= '9'; ++d) EXPECT_NE(typed.find(d), std::string::npos) << d;
    EXPECT_EQ(typed.find('q') != std::string::npos, c.letters);
    if (!c.letters) EXPECT_EQ(typed, std::string("123456789") + c.extra + "0");
  }
  // A click at the middle of the pad types its 5.
  auto five = ScreenKeyboard::keyAt(area, {area.width / 2, area.height * 1.5 / 4}, KeyboardType::NumberPad);
  ASSERT_TRUE(five);
  EXPECT_EQ(five->label, "5");

  // Through the window: a number field's keyboard types digits where letters were.
  HostOptions options;
  options.zoom = 2;
  DesktopHost host(window, options);
  auto* w = static_cast<QWindow*>(host.nativeWindow());
  field->keyboardType = KeyboardType::NumberPad;
  ASSERT_TRUE(field->becomeFirstResponder());
  const Rect k = Keyboard::frame();
  const QPointF at((k.x() + k.width() / 2) * 2, (k.y() + k.height() * 1.5 / 4) * 2);
  for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
  EXPECT_EQ(field->text(), "5");
}

TEST_F(HostTest, ScreenshotRunWritesTheWindowAndEnds) {
  auto file = screenshotPath("host_run");
  std::filesystem::remove(file);
  HostOptions options;
  options.screenshotFile = file.string();
  options.screenshotDelayMs = 0;
  DesktopHost host(window, options);
  QTimer guard;  // a run that never ends fails the test instead of hanging it
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { DesktopHost::requestQuit(); });
  guard.start(10'000);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host.run(), 0);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(": wrote the screenshot " + file.string() + "; ending\n"), std::string::npos) << said;
  EXPECT_EQ(said.find("closed"), std::string::npos) << "the end said twice: " << said;
  QImage shot(QString::fromStdString(file.string()));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), QSize(750, 1334)) << "at the screen's scale";

  options.screenshotFile = "/nonexistent-folder/x.png";
  DesktopHost failing(window, options);
  EXPECT_EQ(failing.run(), 1);
}

// An interrupt, a request to end and the hang-up of the terminal the
// application was started from each end the run in order as closing the
// window does, but none is the user closing it: run() returns 128 + the
// signal's number (the process goes on to its orderly exit with it), says
// which signal ended it on standard error, and the signal has its default
// effect again afterwards.
TEST_F(HostTest, InterruptTerminateAndHangUpEndTheRunInOrderAndSayWhichEndedIt) {
  const struct {
    int signal;
    const char* said;
  } ends[] = {{SIGINT, "ended by an interrupt (SIGINT)\n"},
              {SIGTERM, "ended by a request to end (SIGTERM)\n"},
              {SIGHUP, "ended by the hang-up of its terminal (SIGHUP)\n"}};
  for (const auto& end : ends) {
    SCOPED_TRACE(strsignal(end.signal));
    ::testing::internal::CaptureStderr();
    const auto status = testing::runHostUntilEnded(window, [&end](DesktopHost&) { ::raise(end.signal); }, 50);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status) << "the signal did not end the run";
    EXPECT_EQ(*status, 128 + end.signal);
    EXPECT_NE(said.find(end.said), std::string::npos) << said;
    EXPECT_EQ(said.find("closed"), std::string::npos) << "the end said twice: " << said;
    struct sigaction now {};
    ASSERT_EQ(::sigaction(end.signal, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
}

// The window closed through the window manager ends the run with 0, said on
// standard error; a close that comes before any key, click or wheel of the
// user's reached the window (as a key left held down on the display closes
// each window that opens there) says so, and how soon.
TEST_F(HostTest, AClosedWindowEndsTheRunSayingWhetherAnyInputHadReachedIt) {
  const struct {
    const char* what;
    bool click;  // a click of the user's before the close
    bool toldBeforeInput;
  } closes[] = {{"closed untouched", false, true}, {"closed after a click", true, false}};
  for (const auto& c : closes) {
    SCOPED_TRACE(c.what);
    ::testing::internal::CaptureStderr();
    const auto status = testing::runHostUntilEnded(window, [&c](DesktopHost& host) {
      auto* w = static_cast<QWindow*>(host.nativeWindow());
      if (c.click) {
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
          QMouseEvent e(type, QPointF(300, 600), w->mapToGlobal(QPointF(300, 600)), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
          QCoreApplication::sendEvent(w, &e);
        }
      }
      w->close();
    });
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status) << "the close did not end the run";
    EXPECT_EQ(*status, 0);
    EXPECT_NE(said.find(": the window was closed through the window manager"), std::string::npos) << said;
    EXPECT_EQ(said.find("before any key or click reached it") != std::string::npos, c.toldBeforeInput) << said;
  }
}

}  // namespace
}  // namespace kit::render
