// The organisation page and its editors against the demo world of the API
// stand-in: administrator versus member controls, the tag lines, leaving with
// the blacklist, the member refresh, the transfer of the right, the tag editor's
// limit and order, the showcase deletion and a private member's profile.
#include <gtest/gtest.h>

#include "app/organisation/EditRequest.h"
#include "app/organisation/OrgRules.h"
#include "app/organisation/VTAuthorityMienDetailViewController.h"
#include "kit/ui/ImageLoader.h"
#include "app/organisation/VTCertificateAuthorityViewController.h"
#include "app/organisation/VTChangeMsgLabelViewController.h"
#include "app/organisation/VTTeacherInfomationViewController.h"
#include "app/organisation/VTReleaseTabViewController.h"
#include "app/organisation/VTTransferPowerViewController.h"
#include "app/discovery/DiscoveryScale.h"
#include "app/organisation/tests/OrgTestSupport.h"
#include "kit/ui/TagListView.h"
#include "kit/ui/TextField.h"

namespace app {
namespace {

using namespace kit::ui;

class OrganisationPageTest : public testing::OrgTest {
 protected:
  // The identity is set before the push so that it is there when the page loads. The table is null
  // until the page has built it, so the wait ends only when there are rows and buttons to look at.
  std::shared_ptr<VTCertificateAuthorityViewController> openPage(const std::string& identity = "") {
    auto page = std::make_shared<VTCertificateAuthorityViewController>();
    page->identity = identity;
    pushed(page);
    waitFor([&] { return page->mainTableView != nullptr; });
    driver.finishAnimations();
    return page;
  }
  bool showsButton(const std::string& title) { return driver.findByText(title) != nullptr; }
};

// Both users run through one test body, so each expectation is written as an equality with the
// admin flag: the member case proves the controls absent, not just unchecked.
TEST_F(OrganisationPageTest, TheAdministratorGetsEveryEditControlAndAMemberNone) {
  struct Case {
    std::string uid;
    bool admin;
  } cases[] = {{testing::kAdmin, true}, {testing::kMember, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uid);
    // Here "2" is the administrator's right and "1" a plain member's. It has to be stored before
    // openPage, as the page decides on its controls while loading.
    signIn(c.uid, c.admin ? "2" : "1");
    auto page = openPage();
    EXPECT_EQ(page->isEdit, c.admin);
    // The page was opened with an empty identity: the administrator's page fills in "2" by itself,
    // the member's leaves it empty.
    EXPECT_EQ(page->identity, c.admin ? "2" : "");
    EXPECT_EQ(page->teacherListArr.size(), 4u);
    for (const char* control : {"编辑机构风采", "添加"}) EXPECT_EQ(showsButton(control), c.admin) << control;
    // The footer's buttons, at the end of the page.
    page->mainTableView->scrollToRowAtIndexPath(IndexPath(2, 3), TableViewScrollPosition::Top, false);
    driver.finishAnimations();
    EXPECT_EQ(showsButton("转让管理权"), c.admin);
    auto exit = driver.findByText("退出机构");
    ASSERT_TRUE(exit);
    // A member's "退出机构" spans the footer; the administrator's shares it with the transfer.
    ASSERT_TRUE(exit->superview());
    // The text sits inside the button, so the width is taken from its parent. On a screen 320 wide
    // the administrator's button is 320 / 2 - 40 = 120 and the member's 320 - 40 = 280.
    EXPECT_EQ(exit->superview()->frame().width(), c.admin ? screenWidth() / 2 - 40 : screenWidth() - 40);
    // Only the administrator's page fills the organisation's edit request.
    EXPECT_EQ(organisation::EditRequest::shareAuthorityDic().value("org_uid"), c.admin ? c.uid : "");
    // The edit request outlives the page. Emptied here, it cannot carry this user's org_uid into
    // the next case, which expects none.
    organisation::EditRequest::shareAuthorityDic().clear();
  }
}

// Covers both ends of the same button: refused with an alert for the administrator, and a sheet, a
// confirmation and then a request for the member.
TEST_F(OrganisationPageTest, TheAdministratorMayNotLeaveAndAMemberLeavesWithTheBlacklist) {
  auto page = openPage();
  // The click handler is given a button that is on no screen; its tag alone selects the action,
  // and it serves both pages.
  Button exitButton;
  exitButton.tag = VTCertificateAuthorityViewController::kExit;
  page->editBouttonClick(&exitButton);
  EXPECT_EQ(alertMessage(), "机构管理员需要转让管理权后才可以退出机构！");
  dismissAlerts();

  // The user changes before the second page is made, and the new page replaces the administrator's
  // one in the stage.
  signIn(testing::kMember, "1");
  page = openPage("1");
  page->editBouttonClick(&exitButton);
  ASSERT_TRUE(page->exitSheet);
  // Choosing from the sheet sends nothing yet; it only raises the question checked next.
  page->btnClick(page->exitSheet.get(), VTCertificateAuthorityViewController::kExitAndBlacklist);
  EXPECT_EQ(alertMessage(), "确定退出机构并加入黑名单？");
  // Index 1 is the confirming button; the request goes out after this tap.
  AlertView::visibleAlerts().back()->tapButtonAtIndex(1);
  waitForRequests("exit_organization");
  const auto form = sent("exit_organization").at(0);
  EXPECT_EQ(form["add_black"].textOr(""), "1");
  // The form carries "0" as org_auth, not the "1" the member is signed in with.
  EXPECT_EQ(form["org_auth"].textOr(""), "0");
  EXPECT_EQ(form["uid"].textOr(""), testing::kMember);
}

TEST_F(OrganisationPageTest, AMemberRefreshKeepsTheRowsUntilTheReply) {
  auto page = openPage();
  const size_t before = page->teacherListArr.size();
  // Delays the member list by 300 ms, which opens a gap between the refresh and its reply. The
  // rule is set after openPage, so the first load is not held up, and before the refresh that
  // needs it.
  server.postControl(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                           {{"path", "/api_v6/user_api.php"}, {"action", "organization_members"},
                                            {"mode", "delay"}, {"delay_ms", 300}})})}}),
                     testing::kOrgWait);
  page->resetMemberList();
  // The table may ask for rows meanwhile: the old list answers.
  EXPECT_EQ(page->teacherListArr.size(), before);
  // Section 2 holds the members. Its row count must agree with teacherListArr even while a reply
  // is due, or the table would ask for a row the list lacks.
  EXPECT_EQ(page->mainTableView->numberOfRowsInSection(2), static_cast<long>(before));
  waitForReplies();
  // One request came from opening the page and one from the refresh.
  ASSERT_EQ(sent("organization_members").size(), 2u);
  // Gives work the reply may have put off a second to run. The count must still be 4: rows added
  // to the old ones would make 8.
  driver.advance(1);
  EXPECT_EQ(page->teacherListArr.size(), before) << "the reply replaces the rows";
}

// Follows the transfer from the page to the list, through two refusals to the confirmed request,
// and back to a page that now shows a member.
TEST_F(OrganisationPageTest, TransferSendsTheLastChoiceAndShowsTheMemberView) {
  auto page = openPage();
  Button transferButton;
  transferButton.tag = VTCertificateAuthorityViewController::kTransfer;
  page->editBouttonClick(&transferButton);
  // Gives null when another screen is on top, hence the assertion before the pointer is used.
  auto* transfer = top<VTTransferPowerViewController>();
  ASSERT_TRUE(transfer);
  waitFor([&] { return transfer->listArr.size() == 4; });
  transfer->rightCustomButtonClick(nullptr);
  EXPECT_TRUE(shows(*transfer->view(), "请选择需转让的用户"));
  transfer->chooseRow(0);  // the administrator's own row
  transfer->rightCustomButtonClick(nullptr);
  EXPECT_TRUE(shows(*transfer->view(), "该用户已经是管理员"));
  transfer->chooseRow(1);
  transfer->chooseRow(2);
  // One flag per row, and at most one is set: choosing row 2 takes the mark off row 1.
  EXPECT_EQ(transfer->allBoolArr, (std::vector<std::string>{"0", "0", "1", "0"}));
  transfer->rightCustomButtonClick(nullptr);
  AlertView::visibleAlerts().back()->tapButtonAtIndex(1);
  waitForRequests("update_user_auth");
  // The id is compared with row 2 of the list, so a request built from the earlier choice of row 1
  // would fail here.
  EXPECT_EQ(sent("update_user_auth").at(0)["to_uid"].textOr(""), transfer->listArr[2].id);
  // The page reloads at once and comes back as a member's 2 s later.
  waitForRequests("get_organization_info", 2);
  // The page underneath reloads while the transfer list is still on top; 2.1 s then steps just
  // past the 2 s delay.
  EXPECT_EQ(top<VTTransferPowerViewController>(), transfer);
  driver.advance(2.1);
  EXPECT_EQ(top<VTCertificateAuthorityViewController>(), page.get());
  EXPECT_EQ(page->identity, "1");
}

// A choice refers to a row of the list that was loaded, so a reload has to drop it; otherwise
// saving could name someone from the old list.
TEST_F(OrganisationPageTest, AReloadOfTheMembersForgetsTheChoice) {
  auto transfer = std::make_shared<VTTransferPowerViewController>();
  pushed(transfer);
  waitFor([&] { return transfer->listArr.size() == 4; });
  transfer->chooseRow(2);
  transfer->refreshNoWiFiView();
  // Checked before the run loop turns again: the choice is gone at once, not when the reply
  // arrives.
  EXPECT_FALSE(transfer->selectModel);
  waitFor([&] { return transfer->listArr.size() == 4; });
  transfer->rightCustomButtonClick(nullptr);
  EXPECT_TRUE(shows(*transfer->view(), "请选择需转让的用户"));
  EXPECT_TRUE(sent("update_user_auth").empty());
}

// The edit request is shared by the process and belongs to the user it was filled for. A change of
// user must empty it, or one user's fields would go out under another's name.
TEST_F(OrganisationPageTest, AnEditRequestIsNeverSentForAnotherUser) {
  auto& request = organisation::EditRequest::shareAuthorityDic();
  request.reset({{"action", "edit_organization_info"}, {"org_uid", testing::kAdmin}, {"info", "简介"}});
  // Three stored fields and the added one make 4.
  EXPECT_EQ(request.with("tags", "A").size(), 4u);
  // Signed out, or another user signed in: nothing of the earlier user's request is left.
  signIn("");
  EXPECT_TRUE(request.empty());
  // Signing in again as the first user does not bring the dropped fields back.
  signIn(testing::kAdmin);
  EXPECT_TRUE(request.empty());
  signIn(testing::kMember, "1");
  // Built on an empty request, the result holds the given field and nothing else.
  EXPECT_EQ(request.with("tags", "A"), (kit::net::Fields{{"tags", "A"}}));
}

// The remembered row is a position from an earlier visit and the list may be shorter now. With
// three stores, row 1 gives {false, true, false}, while row 12 is past the end and marks none.
TEST_F(OrganisationPageTest, TheRememberedStoreRowMarksOnlyARowTheListHas) {
  const std::pair<long, long> cases[] = {{1, 1}, {12, -1}};
  for (const auto& [remembered, marked] : cases) {
    // Set before the list screen is made, since the marks are worked out from it when the stores
    // arrive.
    Singleton::shareSingleton().releaseSelectSchoolRow = remembered;
    auto list = std::make_shared<VTReleaseTabViewController>();
    list->titleIdentfierStr = VTReleaseTabViewController::kStores;
    list->isSetBool = true;
    pushed(list);
    waitFor([&] { return list->stores.size() == 3; });
    std::vector<bool> expected(3, false);
    if (marked >= 0) expected[static_cast<size_t>(marked)] = true;
    EXPECT_EQ(list->SNameBool, expected) << remembered;
  }
}

class TagEditorTest : public testing::OrgTest {
 protected:
  // Prepares the shared edit request and then an editor with its chosen and offered tags, set
  // before the push so the tag view is built from them. The request starts with empty tags, so
  // tags found in a sent form come from the editor, while "info" shows that the other fields
  // travel along.
  std::shared_ptr<VTChangeMsgLabelViewController> open(std::vector<std::string> chosen, std::vector<std::string> all) {
    organisation::EditRequest::shareAuthorityDic().reset(
        {{"action", "edit_organization_info"}, {"org_uid", testing::kAdmin}, {"info", "简介"}, {"tags", ""}});
    auto editor = std::make_shared<VTChangeMsgLabelViewController>();
    editor->type = VTChangeMsgLabelViewController::kOrganisation;
    editor->selectArr = std::move(chosen);
    for (const auto& name : all) {
      VTTagModel tag;
      tag.name = name;
      editor->dataArr.push_back(tag);
    }
    pushed(editor);
    return editor;
  }
};

// Checks the order of choice, the limit of six on adding, and that a longer choice handed in is
// not cut down.
TEST_F(TagEditorTest, AtMostSixInTheOrderChosenAndSevenFromTheServerStay) {
  const std::vector<std::string> all{"A", "B", "C", "D", "E", "F", "G", "H"};
  auto editor = open({}, all);
  // Positions 1, 0, 2 are B, A, C; the choice keeps the order of the taps, not that of the list.
  for (size_t i : {1, 0, 2}) editor->tagListView->userTapTag(i);
  EXPECT_EQ(editor->selectArr, (std::vector<std::string>{"B", "A", "C"}));
  editor->saveDataToServer();
  waitForRequests("edit_organization_info");
  EXPECT_EQ(sent("edit_organization_info").at(0)["tags"].textOr(""), "B,A,C");
  EXPECT_EQ(sent("edit_organization_info").at(0)["info"].textOr(""), "简介");

  // The limit applies to taps only: seven tags that were already chosen all stay selected.
  auto seven = open({"A", "B", "C", "D", "E", "F", "G"}, all);
  EXPECT_EQ(seven->tagListView->selectedTags.size(), 7u);
  seven->tagListView->userTapTag(7);  // "H": refused
  EXPECT_EQ(alertMessage(), "所选标签不能超过6个");
  dismissAlerts();
  EXPECT_EQ(seven->selectArr.size(), 7u);
  // A tap on a selected tag takes it off. Seven less A and B leaves five, so H is now accepted as
  // the sixth and goes to the end.
  seven->tagListView->userTapTag(0);
  seven->tagListView->userTapTag(1);
  seven->tagListView->userTapTag(7);
  EXPECT_EQ(seven->selectArr, (std::vector<std::string>{"C", "D", "E", "F", "G", "H"}));
}

// Creating needs the right "2"; an empty right counts as none, just like "1".
TEST_F(TagEditorTest, OnlyAnAdministratorMayCreateATag) {
  const std::pair<std::string, bool> cases[] = {{"2", true}, {"1", false}, {"", false}};
  for (const auto& [auth, shown] : cases) {
    signIn(testing::kAdmin, auth);
    auto editor = open({}, {"A"});
    EXPECT_EQ(editor->addTagsButton->hidden, !shown) << auth;
  }
}

class TeacherProfileTest : public testing::OrgTest {};

// The viewer is 502 and the profile 501's with isShowInfo off, so name and phone are masked, and
// pictures and introduction are left out.
TEST_F(TeacherProfileTest, APrivateMemberSeenByAnotherIsMasked) {
  signIn("502", "1");
  auto profile = std::make_shared<VTTeacherInfomationViewController>();
  profile->changer_id = "501";
  profile->vctTitle = "李晓明";
  profile->org_auth = "1";
  profile->myIdentity = "1";
  profile->order_flag = "0";
  profile->phoneNumber = "13900000001";
  profile->isShowInfo = false;
  pushed(profile);
  waitFor([&] { return profile->loaded; });
  driver.finishAnimations();
  EXPECT_FALSE(profile->isEdit);
  EXPECT_TRUE(driver.findByText("该成员设置不公开个人老师资料"));
  // Name and phone stand in text fields, so their texts are gathered and searched. The mask keeps
  // the first character of the name, and the first three and last four digits of the phone:
  // 13900000001 becomes 139****0001.
  std::vector<std::string> fields;
  for (auto& f : driver.findAll<TextField>(profile->view().get())) fields.push_back(f->text());
  EXPECT_NE(std::find(fields.begin(), fields.end(), "李**"), fields.end()) << ::testing::PrintToString(fields);
  EXPECT_NE(std::find(fields.begin(), fields.end(), "139****0001"), fields.end());
  EXPECT_EQ(profile->showcaseHeight(), 0);
  EXPECT_FALSE(driver.findByText("十年钢琴教学经验。"));
}

TEST_F(TeacherProfileTest, DeletingTheFirstOfThreePicturesSavesTheOtherTwo) {
  auto profile = std::make_shared<VTTeacherInfomationViewController>();
  profile->changer_id = "502";
  profile->vctTitle = "王芳";
  profile->org_auth = "2";
  pushed(profile);
  waitFor([&] { return profile->loaded; });
  // The profile's request is this teacher's, with the administrator's keys.
  auto& request = organisation::EditRequest::shareDic();
  EXPECT_EQ(request.value("uid"), "502");
  EXPECT_EQ(request.value("org_uid"), testing::kAdmin);
  // The stored request and the screen get the same three pictures, so the deletion has one list to
  // start from on both sides.
  request.commit("mien_pic", "p1.jpg,p2.jpg,p3.jpg");
  profile->resetNewImageArr({"p1.jpg", "p2.jpg", "p3.jpg"});
  Button first;
  // Picture tags count from 1, positions from 0: tag 1 opens the viewer with removeIndex 0.
  first.tag = 1;
  profile->ImageBtnClick(&first);
  auto* viewer = top<VTAuthorityMienDetailViewController>();
  ASSERT_TRUE(viewer);
  EXPECT_EQ(viewer->removeIndex, 0);
  viewer->rightCustomButtonClick(nullptr);
  AlertView::visibleAlerts().back()->tapButtonAtIndex(1);
  // The picture leaves the screen's list once the save has been answered, so by then the form is
  // in the journal as well.
  waitFor([&] { return profile->teacherImageArr.size() == 2; });
  const auto form = sent("edit_teacher_info").at(0);
  EXPECT_EQ(form["mien_pic"].textOr(""), "p2.jpg,p3.jpg");
  EXPECT_EQ(form["uid"].textOr(""), "502");
  // After an accepted save the shared request holds the shortened list, so a later edit does not
  // bring p1.jpg back.
  EXPECT_EQ(request.value("mien_pic"), "p2.jpg,p3.jpg");
  EXPECT_EQ(top<VTTeacherInfomationViewController>(), profile.get());
}

TEST_F(TeacherProfileTest, ARefusedSaveIsNotSentAgainAndAPositionOutsideTheListDeletesNothing) {
  auto profile = std::make_shared<VTTeacherInfomationViewController>();
  profile->changer_id = "502";
  profile->org_auth = "2";
  pushed(profile);
  waitFor([&] { return profile->loaded; });
  // The reply is HTTP 200 with code 0 in the body, a refusal that only the body tells of. With
  // times 1 the rule answers a single request.
  server.postControl(kit::Value::object({{"rules", kit::Value::array({kit::Value::object(
                                           {{"path", "/api_v6/user_api.php"}, {"action", "edit_teacher_info"},
                                            {"mode", "status"}, {"status", 200}, {"times", 1},
                                            {"body", R"({"code":0,"msg":"拒绝"})"}})})}}),
                     testing::kOrgWait);
  profile->resetSexToBackground("1");
  waitForReplies();
  ASSERT_EQ(sent("edit_teacher_info").size(), 1u);
  EXPECT_EQ(sent("edit_teacher_info").at(0)["sex"].textOr(""), "1");
  driver.advance(0.5);
  // Refused: neither the screen nor the next request keeps it.
  EXPECT_EQ(profile->sex, "2");
  EXPECT_EQ(organisation::EditRequest::shareDic().value("sex"), "2");
  // The next request must equal the stored fields with only "info" changed; the refused sex is not
  // among them.
  EXPECT_EQ(organisation::EditRequest::shareDic().with("info", "新简介"), ([] {
              auto f = organisation::EditRequest::shareDic().fields();
              organisation::setField(f, "info", "新简介");
              return f;
            })());

  auto viewer = std::make_shared<VTAuthorityMienDetailViewController>();
  viewer->mainTitle = VTAuthorityMienDetailViewController::kTeacherTitle;
  viewer->isEdit = true;
  // The position lies outside the picture list, so confirming the deletion must send nothing: the
  // count below stays at the one refused save.
  viewer->removeIndex = 7;
  nav->pushViewController(viewer, false);
  driver.finishAnimations();
  viewer->rightCustomButtonClick(nullptr);
  AlertView::visibleAlerts().back()->tapButtonAtIndex(1);
  driver.advance(0.5);
  EXPECT_EQ(sent("edit_teacher_info").size(), 1u);
}

// The viewer zooms only once its picture has come; at scale 2 a first double
// tap centres on the tapped place, the next returns to scale 1.
TEST_F(TeacherProfileTest, ThePictureZoomsOnceItHasComeAndCentresOnTheTap) {
  // Installing null puts the default loader back, which here has to be the recording one; it lets
  // the test decide when the picture arrives.
  ImageLoader::install(nullptr);
  auto* loader = dynamic_cast<RecordingImageLoader*>(&ImageLoader::shared());
  ASSERT_TRUE(loader);
  auto viewer = std::make_shared<VTAuthorityMienDetailViewController>();
  viewer->mainTitle = VTAuthorityMienDetailViewController::kTeacherTitle;
  viewer->mainImageUrl = "http://127.0.0.1/pic/p1.jpg";
  pushed(viewer);
  auto& scroll = *viewer->scrollview;
  viewer->doDoubleTap({100, 200});
  EXPECT_EQ(scroll.zoomScale(), 1) << "no zoom before the picture";
  // A second early tap, still without effect: the first tap after the picture has come must zoom
  // in, whatever was tapped before.
  viewer->doDoubleTap({100, 200});
  // Completes the one load waiting for this address with a picture of 600 by 400, which becomes
  // the content size.
  ASSERT_EQ(loader->complete(viewer->mainImageUrl, {600, 400}), 1u);
  EXPECT_EQ(scroll.contentSize(), (Size{600, 400}));

  viewer->doDoubleTap({100, 200});
  EXPECT_EQ(scroll.zoomScale(), 2);
  viewer->doDoubleTap({100, 200});
  EXPECT_EQ(scroll.zoomScale(), 1);
  // After zooming in and out the tap state is back at 1, so the next double tap counts as a first
  // one.
  EXPECT_EQ(viewer->firstTap, 1);
  scroll.setZoomScale(2);  // zoomed by hand
  const Point before = scroll.contentOffset();
  viewer->doDoubleTap({300, 600});
  // The scale was already 2, so this first tap changes only the offset; a plain toggle would have
  // zoomed out.
  EXPECT_EQ(scroll.zoomScale(), 2);
  EXPECT_NE(scroll.contentOffset(), before) << "centred on the tapped place";
  EXPECT_EQ(viewer->firstTap, 2);
  // Leaves the default loader in place for the tests that follow.
  ImageLoader::install(nullptr);
}

}  // namespace
}  // namespace app
