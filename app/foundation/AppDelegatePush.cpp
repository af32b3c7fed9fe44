// The application delegate's push side: registration for remote notifications,
// the device token, payloads of the push service shown in an alert, and the
// routing of both kinds by their action to a tab and a screen.
#include <cstdio>

#include "app/foundation/AppDelegate.h"
#include "app/foundation/Common.h"
#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/MainViewController.h"
#include "app/foundation/PushScreens.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/NavigationController.h"

namespace app {

namespace {

const std::string kReceivePushNotification = "ReceivePushNotification";
const std::string kReloadUserCenterVC = "ReloadUserCenterVC";
const std::string kCourseSpecial = "CourseSpecial";
// These are positions in the main view controller's list of tabs. showOnTab uses the same number
// to select a tab and to index viewControllers(), so a change in the order of the tabs has to be
// made here too.
constexpr long kHomeTab = 0, kCourseTab = 1, kTeacherTab = 2, kPersonalTab = 3;

// compare stops at the end of a text shorter than head, and the result is then unequal, so a short
// or empty s gives false without a length check.
bool startsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

std::string text(const kit::Value& v, std::string_view key) { return v[key].textOr(""); }

}  // namespace

// Each byte becomes two lower-case hexadecimal digits, so the bytes 0x0A 0xFF give "0aff". The
// leading zero matters: without it the byte borders would be lost.
std::string AppDelegate::deviceTokenText(const std::string& token) {
  std::string out;
  out.reserve(token.size() * 2);
  // Two digits and the terminating zero.
  char buf[3];
  // The byte must be unsigned: a signed 0xAB would be widened to ffffffab when printed, and the
  // buffer would keep just "ff".
  for (unsigned char c : token) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

void AppDelegate::registerRemoteNotification() {
  // The system answers the settings request on a later turn; the answer registers.
  std::weak_ptr<AppDelegate> weak = weak_from_this();  // expired: the process is ending
  kit::RunLoop::main().post([weak] {
    if (auto self = weak.lock()) self->didRegisterUserNotificationSettings(&kit::ui::Application::shared());
  });
}

void AppDelegate::didRegisterUserNotificationSettings(kit::ui::Application* application) {
  application->registerForRemoteNotifications();
}

// The push service and the user defaults get the same hexadecimal text, not the raw bytes.
void AppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(kit::ui::Application*, const std::string& token) {
  const std::string tokenText = deviceTokenText(token);
  kit::services::PushService::shared().registerDeviceToken(tokenText);
  auto& defaults = kit::UserDefaults::standard();
  defaults.setString(keys::DeviceToken, tokenText);
  (void)defaults.synchronize();
}

// The push service is given an empty token, while a token stored in the defaults by an earlier
// registration stays there.
void AppDelegate::didFailToRegisterForRemoteNotificationsWithError(kit::ui::Application*, const std::string&) {
  kit::services::PushService::shared().registerDeviceToken("");
}

void AppDelegate::receiveNotificationByLaunchingOptions(const kit::Value& options) {
  // The notification that launched the application is routed by its delivery
  // callback, not here.
  (void)options["UIApplicationLaunchOptionsRemoteNotificationKey"];
}

// The shape of loc-args chooses the route. An object is routed by its action; an array carries a
// link in its first element, and the alert's body then serves as special id, page title or teacher
// id. Any other shape opens nothing.
void AppDelegate::didReceiveRemoteNotification(kit::ui::Application*, const kit::Value& userInfo,
                                               const std::function<void(BackgroundFetchResult)>& completion) {
  const kit::Value& alert = userInfo["aps"]["alert"];
  const kit::Value& args = alert["loc-args"];
  if (args.isObject()) {
    getPushNotificationThenSkipTo(args);
  } else if (args.isArray()) {
    const std::string link = args[0].textOr("");
    const std::string body = text(alert, "body");
    if (startsWith(link, "http://")) {
      // A page named by a push is loaded only from our own hosts.
      if (ApiBaseSwitch::isAllowedUrl(link)) {
        WebPageValues page;
        page.webURL = link;
        // A body such as "1024" is the id of a special and also sets comeFrom; a body such as
        // "Spring courses" is shown as the page's title.
        if (Common::isPureInt(body)) {
          page.specialId = body;
          page.comeFrom = kCourseSpecial;
        } else {
          page.naviTitleStr = body;
        }
        showOnTab(kHomeTab, PushScreens::shared().commonWebPage(page));
      }
    } else {
      showOnTab(kTeacherTab, PushScreens::shared().teacherDetail(body));
    }
  }
  // Reached on each path above, also when nothing was opened or the link was refused, so a caller
  // that passed a completion gets its answer.
  if (completion) completion(BackgroundFetchResult::NewData);
}

// Passing false leaves out the actions "activity" and "teacher_detail", which routePushAction
// accepts from the payload alert alone.
void AppDelegate::getPushNotificationThenSkipTo(const kit::Value& dic) { routePushAction(dic, false); }

void AppDelegate::didReceivePayload(const std::string& payloadId, const std::string&, const std::string&, bool offLine,
                                    const std::string&) {
  // The payload is fetched before the offline check, so an offline message is retrieved as well
  // but shows no alert and leaves the badge and payloadMsgDic untouched.
  const auto bytes = kit::services::PushService::shared().retrivePayloadById(payloadId);
  if (offLine) return;
  resetBadge();
  auto parsed = Common::dictionaryWithJsonString(bytes);
  // The dictionary is kept until a button of the alert is tapped. Text that does not parse resets
  // it, so that the tap cannot route the payload of an earlier message.
  payloadMsgDic = parsed ? *parsed : kit::Value();
  payloadAlert_ = std::make_shared<kit::ui::AlertView>("提示", text(payloadMsgDic, "content"), this, "忽略",
                                                       std::vector<std::string>{"查看"});
  payloadAlert_->show();
}

// Both notifications go out whichever button was tapped, and before any routing; button 1 then
// follows the payload's action.
void AppDelegate::clickedButtonAtIndex(kit::ui::AlertView* alert, long buttonIndex) {
  auto& center = kit::NotificationCenter::defaultCenter();
  center.post(kReceivePushNotification);
  center.post(kReloadUserCenterVC);
  if (buttonIndex == 1) routePushAction(payloadMsgDic, true);
}

// The first matching action decides the tab and the screen; an unknown or empty action changes
// nothing. A new action needs a branch here and, if it must be confirmed by the user first, the
// fromAlert condition.
void AppDelegate::routePushAction(const kit::Value& dic, bool fromAlert) {
  const auto& screens = PushScreens::shared();
  const std::string action = text(dic, "action");
  auto is = [&action](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (action == n) return true;
    return false;
  };
  if (action == "order_detail") {
    showOnTab(kPersonalTab, screens.payOrder(text(dic, "oid")));
  } else if (action == "video") {
    // Without a screen the tab is selected and taken back to its root.
    showOnTab(kCourseTab, nullptr);
  } else if (is({"organization_add", "auth_update", "organization_success", "exit_org_self"})) {
    showOnTab(kPersonalTab, screens.certificateAuthority());
  } else if (action == "organization_fail") {
    showOnTab(kPersonalTab, screens.certificationState());
  } else if (action == "exit_org") {
    showOnTab(kPersonalTab, nullptr);
  } else if (is({"class_start", "class_finish"})) {
    showOnTab(kPersonalTab, screens.myOrders("1"));
  } else if (is({"course_review_success", "course_review_fail", "cancel_course_teacher", "cancel_course_system"})) {
    showOnTab(kPersonalTab, screens.myCourseList());
  } else if (fromAlert && action == "activity") {
    WebPageValues page;
    page.webURL = text(dic, "url");
    page.naviTitleStr = text(dic, "title");
    if (!ApiBaseSwitch::isAllowedUrl(page.webURL)) return;  // a page named by a push is loaded only from our own hosts
    // The title set above is kept; a special_id that is not blank adds the id and the origin to
    // it.
    if (!Common::isEmptyOrNull(dic["special_id"].text())) {
      page.specialId = text(dic, "special_id");
      page.comeFrom = kCourseSpecial;
    }
    showOnTab(kHomeTab, screens.commonWebPage(page));
  } else if (fromAlert && action == "teacher_detail") {
    showOnTab(kTeacherTab, screens.teacherDetail(text(dic, "teacher_id")));
  }
}

// Every route ends here. The stored route holds the screen strongly, so a screen built before the
// tabs exist stays alive until the route is run or replaced.
void AppDelegate::showOnTab(long tab, std::shared_ptr<kit::ui::ViewController> screen) {
  auto* main = window ? dynamic_cast<MainViewController*>(window->rootViewController()) : nullptr;
  if (!main) {
    // Still choosing the API base: the route waits for the tabs (the newest wins).
    pendingRoute_ = [this, tab, screen] { showOnTab(tab, screen); };
    return;
  }
  main->selectedTabByIndex(tab);
  const auto& tabs = main->viewControllers();
  // Guards the index below; the tab has already been selected at this point.
  if (tab < 0 || static_cast<size_t>(tab) >= tabs.size()) return;
  auto* nav = dynamic_cast<kit::ui::NavigationController*>(tabs[tab].get());
  if (!nav) return;
  // Old screens go first and without animation, so the new one lies directly on the root, going
  // back leads there, and the push is the one transition seen.
  nav->popToRootViewControllerAnimated(false);
  if (screen) nav->pushViewController(screen, true);
}

}  // namespace app
