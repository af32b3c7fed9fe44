// The organisation and publishing screens as drawn with the API stand-in's demo
// world: each is drawn once its data has arrived, must show content under its
// bar, and is left as a screenshot in <build>/screenshots for review.
#include <gtest/gtest.h>

#include "app/foundation/DefaultsKeys.h"
#include "app/foundation/VTTools.h"
#include "app/foundation/tests/DemoScreenshotStage.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/VTReleaseHomeViewController.h"
#include "app/organisation/VTReleaseInfoViewController.h"
#include "app/organisation/VTReleasePostViewController.h"
#include "app/organisation/VTReleaseResultViewController.h"
#include "app/organisation/VTReleaseSetViewController.h"
#include "app/organisation/VTAddMemberViewController.h"
#include "app/organisation/VTAddressBookViewController.h"
#include "app/organisation/VTBlacklListViewController.h"
#include "app/organisation/VTCertificateAuthorityViewController.h"
#include "app/organisation/VTCertificationInfoViewController.h"
#include "app/organisation/VTCertificationStateViewController.h"
#include "app/organisation/VTChangeMsgLabelViewController.h"
#include "app/organisation/VTMyCourseDetailViewController.h"
#include "app/organisation/VTMyCourseListViewController.h"
#include "app/organisation/VTTeacherInfomationViewController.h"
#include "app/organisation/VTTransferPowerViewController.h"
#include "kit/device/AddressBook.h"

namespace app {
namespace {

// Draws the organisation and publishing screens one after another and saves each under the name
// given to the stage's shoot call. A shot takes a screen and a condition that tells when it is
// ready: a field filled by a reply, or plain true for screens that are given their content
// beforehand. Some conditions also act, making a choice on the screen before it is drawn. The
// signed-in user is shared state, so the order of sign-ins and shots within a test matters.
class OrganisationShotsTest : public testing::DemoScreenshotStage {
 protected:
  // The administrator is signed in before a test body starts; tests that need someone else switch
  // and, where later shots depend on it, switch back.
  OrganisationShotsTest() : DemoScreenshotStage("vt-org-shots") { signIn("10086", "2"); }
  // Stores the user and the organisation right together, since the screens read both; one changed
  // without the other would mix two roles.
  void signIn(const std::string& uid, const std::string& auth) {
    VTTools::setSingletonObject(kit::Value(uid), keys::VTUID);
    VTTools::setSingletonObject(kit::Value(auth), keys::ORG_AUTH);
  }
};

TEST_F(OrganisationShotsTest, OrganisationPageAsAdministratorAndMember) {
  auto admin = std::make_shared<VTCertificateAuthorityViewController>();
  shoot("org_my_organisation_admin", admin, [&] { return admin->mainTableView != nullptr; });
  // The administrator's page has been shot by now, so changing the user cannot alter that picture.
  signIn("501", "1");
  auto member = std::make_shared<VTCertificateAuthorityViewController>();
  member->identity = "1";
  shoot("org_my_organisation_member", member, [&] { return member->mainTableView != nullptr; });
  auto profile = std::make_shared<VTTeacherInfomationViewController>();
  profile->changer_id = "502";
  profile->vctTitle = "王芳";
  profile->org_auth = "1";
  profile->myIdentity = "1";
  // The profile is open to others here, so the shot shows the full details and not the masked
  // ones.
  profile->isShowInfo = true;
  profile->isShowFootAlert = true;
  profile->phoneNumber = "13900000002";
  shoot("org_teacher_profile", profile, [&] { return profile->loaded; });
  // Editing a member's profile needs the administrator again; the two shots before it were a
  // member's view.
  signIn("10086", "2");
  auto editing = std::make_shared<VTTeacherInfomationViewController>();
  editing->changer_id = "501";
  editing->vctTitle = "李晓明";
  editing->org_auth = "2";
  editing->myIdentity = "1";
  editing->phoneNumber = "13900000001";
  shoot("org_teacher_profile_edit", editing, [&] { return editing->loaded; });
  auto transfer = std::make_shared<VTTransferPowerViewController>();
  // The condition is asked repeatedly and does the choosing itself: once the four members are
  // there it picks row 2, and the selectModel check keeps it from choosing again.
  shoot("org_transfer", transfer, [&] {
    if (transfer->listArr.size() == 4 && !transfer->selectModel) transfer->chooseRow(2);
    return transfer->selectModel.has_value();
  });
  auto tags = std::make_shared<VTChangeMsgLabelViewController>();
  tags->type = VTChangeMsgLabelViewController::kOrganisation;
  // Three of the eight tags offered below are already chosen, so both looks of a tag are in the
  // picture.
  tags->selectArr = {"钢琴", "声乐", "乐理"};
  for (const char* name : {"钢琴", "声乐", "乐理", "吉他", "小提琴", "古筝", "舞蹈", "书法"}) {
    VTTagModel tag;
    tag.name = name;
    tags->dataArr.push_back(tag);
  }
  // The tags were filled in by hand, so there is no reply to wait for.
  shoot("org_tag_editor", tags, [] { return true; });
}

TEST_F(OrganisationShotsTest, CertificationMembersAndBlacklist) {
  // User 505 is signed in for the certification screens, which show that user's application.
  signIn("505", "2");
  auto state = std::make_shared<VTCertificationStateViewController>();
  shoot("org_certification_state", state, [&] { return state->infoModel.has_value(); });
  auto info = std::make_shared<VTCertificationInfoViewController>();
  // Taken from the state screen, whose shot ended only once infoModel was there; the two shots
  // cannot change places.
  info->infoModel = state->infoModel;
  shoot("org_certification_info", info, [] { return true; });
  signIn("10086", "2");
  auto add = std::make_shared<VTAddMemberViewController>();
  add->name = "张三";
  add->phoneNumber = "138 1234 5678";
  shoot("org_add_member", add, [] { return true; });
  // The address book is shared by the process, so what is set here stays until the reset after the
  // shot.
  auto& book = kit::device::AddressBook::shared();
  // Access is granted up front so the picker can load its people.
  book.setAuthorization(kit::device::AddressBookAuthorization::Authorized);
  std::vector<kit::device::AddressBookPerson> people;
  // The entries differ on purpose in shape: a country code with dashes, plain numbers, a person
  // without a name whose phone has brackets, and a name in Latin letters.
  for (const auto& [last, first, phone] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"张", "三", "+86 138-1234-5678"}, {"李", "四", "13900001111"}, {"阿", "明", "13700002222"},
           {"王", "五", "13600003333"}, {"", "", "(010) 1234 5678"}, {"Brown", "Amy", "13500004444"}}) {
    kit::device::AddressBookPerson p;
    p.lastName = last;
    p.firstName = first;
    p.phoneNumbers = {phone};
    people.push_back(p);
  }
  book.setPeople(people);
  auto picker = std::make_shared<VTAddressBookViewController>();
  shoot("org_address_book", picker, [&] { return picker->loaded; });
  // Done after the picker was drawn; earlier it would empty the list being shown.
  book.reset();
  auto blacklist = std::make_shared<VTBlacklListViewController>();
  // An empty blacklist would never end this wait, so the demo world must hold at least one entry
  // for this user.
  shoot("org_blacklist", blacklist, [&] { return !blacklist->dataArr.empty(); });
}

TEST_F(OrganisationShotsTest, MyCoursesAndACourseDetail) {
  auto list = std::make_shared<VTMyCourseListViewController>();
  shoot("org_my_courses", list, [&] { return !list->myCourseListArray.empty(); });
  // The id goes into the picture's name as well, so the two courses give org_course_detail_9002
  // and org_course_detail_9005 and neither overwrites the other.
  for (const char* id : {"9002", "9005"}) {
    auto detail = std::make_shared<VTMyCourseDetailViewController>();
    detail->courseId = id;
    shoot(std::string("org_course_detail_") + id, detail, [&] { return !detail->myCourseDetailArray.empty(); });
  }
}

TEST_F(OrganisationShotsTest, PublishingStepsEditorsAndResult) {
  auto home = std::make_shared<VTReleaseHomeViewController>();
  shoot("org_publish_first_step_empty", home, [] { return true; });
  auto chosen = std::make_shared<VTReleaseHomeViewController>();
  shoot("org_publish_first_step", chosen, [&] {
    // The store is chosen from inside the condition, and only while none is set, so repeated calls
    // do not choose it again.
    if (!chosen->schoolNameStr) {
      VTReleaseCourseSModel s;
      s.sid = "12";
      s.name = "南京东路音乐教室";
      // Opening hours are digits without a colon or leading zero: 830 is 08:30 and 2200 is 22:00.
      s.start_time = "830";
      s.end_time = "2200";
      chosen->selectNewVaule(s);
    }
    return true;
  });
  auto post = std::make_shared<VTReleasePostViewController>();
  shoot("org_publish_second_step", post, [&] {
    // The first call below sets the course name, so this check lets the whole block run once.
    if (!post->courseNameStr) {
      // The row says which value is handed over: 0 the name, 1 the price, 2 the seats as
      // remaining/total.
      post->getDetialContent("少儿钢琴启蒙班", kit::ui::IndexPath(0, 0));
      post->getDetialContent("120", kit::ui::IndexPath(0, 1));
      post->getDetialContent("8/10", kit::ui::IndexPath(0, 2));
      post->getInfoContent("面向5到8岁的孩子，用游戏的方式认识键盘与节奏。");
      post->resetNewImageArr({server->root() + "pic/course_1024_a.jpg", server->root() + "pic/course_1024_b.jpg",
                              server->root() + "pic/course_1025_a.jpg"});
    }
    return true;
  });
  auto seats = std::make_shared<VTReleaseSetViewController>();
  seats->titleIdentfierStr = VTReleaseSetViewController::kSeats;
  // The editor splits this text into its two fields, 8 remaining and 10 in total.
  seats->orginValueStr = "8/10";
  shoot("org_publish_editor_seats", seats, [] { return true; });
  auto info = std::make_shared<VTReleaseInfoViewController>();
  info->orignStr = "面向5到8岁的孩子，用游戏的方式认识键盘与节奏。";
  shoot("org_publish_editor_description", info, [] { return true; });
  shoot("org_publish_result", std::make_shared<VTReleaseResultViewController>(), [] { return true; });
}

}  // namespace
}  // namespace app
