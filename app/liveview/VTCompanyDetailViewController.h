#pragma once
// VTCompanyDetailViewController: the live venue view. Pushed by the online-watch
// entry with the classroom's access data, it logs in to the venue's video
// platform, remembers the account, and opens the camera's live stream into its
// video window; the video area has play and stop toggles, a full-screen mode
// whose bars fade out three seconds after they came (the exit icon and the
// back arrow answer the first tap also while the bars fade or are gone), and
// a spinner over the placeholder picture while nothing plays. Leaving it closes the stream, frees the play
// port and logs out. A play after a failed open (which logged out) logs in
// again first, so the play buttons can try again; a play refused on the
// login still held for what that login lost with the central connection (the
// platform client renews its login and its device tree by itself after a
// drop, but a tree that did not load again leaves the channel unknown) gives
// that login up and plays on a fresh one.
//
// The platform steps block for up to 5 s each, so they run in order on the live
// platform queue and their results come back on the main queue; callbacks hold
// the screen weakly (a screen that has gone shows nothing). Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/CourseRecords.h"
#include "app/foundation/VTBaseViewController.h"
#include "app/liveview/VTCompamyRecommendTableViewCell.h"
#include "app/liveview/VSVideoWnd.h"
#include "app/liveview/VTPlayModel.h"
#include "platform/client/vpsdk/VPSDKInterface.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/device/MessageComposer.h"
#include "kit/foundation/Value.h"
#include "kit/ui/Label.h"
#include "kit/ui/TableView.h"

namespace app::liveview {

class VTCompanyDetailViewController : public VTBaseViewController,
                                      public kit::ui::TableViewDataSource,
                                      public kit::ui::TableViewDelegate,
                                      public DianZhanDelegate,
                                      public kit::device::MessageComposeViewControllerDelegate {
 public:
  static inline const std::string kTitle = "在线陪读";
  static inline const std::string kPagePath = "陪读详情页";
  static inline const std::string kConnectError = "服务器连接异常，请重试";
  static constexpr double kBarHeight = 36;
  static constexpr double kPlayButtonSize = 50;
  static constexpr double kSpinnerSize = 100;
  static constexpr double kSpinnerSeconds = 60;
  static constexpr double kBarsSeconds = 3.0;
  static constexpr double kBarsAnimation = 0.6;  // the bars fade in and out over it
  static constexpr double kTopBarAlpha = 0.8;
  static constexpr double kFullScreenAnimation = 0.3;
  static constexpr double kLoginTipSeconds = 1.5;
  static constexpr double kToolTipSeconds = 1.3;
  // Sharing.
  static constexpr double kSharePanelHeight = 145;
  static constexpr double kShareButtonSize = 44;
  static constexpr double kShareCloseSeconds = 0.1;
  static inline const std::string kShareType = "2";
  // Teachers.
  static constexpr long kTeacherRows = 5;
  static inline const std::string kNoChange = "nil";

  // Set by the entry screen before the push.
  VTPlayModel dataModel;
  std::string IP, Port, Username, PassWord, CameraId, userPass;

  kit::ui::Rect videoWndRect;
  std::shared_ptr<kit::ui::ImageView> placeholderView;
  std::shared_ptr<VSVideoWnd> VideoWnd;
  std::shared_ptr<kit::ui::Button> windowButton, windowPlayButton;
  std::shared_ptr<kit::ui::ActivityIndicatorView> activityIndicatorView;
  std::shared_ptr<kit::ui::View> topView, bottomView;
  // topBackButton is the top bar's back arrow (the base screen already names its bar's button backButton).
  std::shared_ptr<kit::ui::Button> topBackButton, playButton, fullscreenButton;
  std::shared_ptr<kit::ui::Label> backLabel, schoolnameLabel;
  std::shared_ptr<kit::ui::ImageView> shareImageView;
  std::string sname, startTime, endTime, videoPas, vid;
  // The share panel while it is open, and the texts of the last share reply.
  std::shared_ptr<kit::ui::View> shareBackgroundView;
  std::string shareTitle, shareContent, shareURL, sharePicUrl;
  // The teacher list.
  std::shared_ptr<kit::ui::TableView> mainTableView;
  std::shared_ptr<kit::ui::Label> addressLabel;
  VTTeacherList listModel;
  std::vector<VTTeacherList> allDataArr;
  std::array<bool, kTeacherRows> imageType{};
  std::vector<std::string> praiseNumArr;
  std::vector<std::string> praiseCountArr;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;

  void initPlayView();
  void requestPlayViewData();
  // The message of a login or stream result.
  void loginErrorMsg(int32_t code);

  void playButtonClick();
  // The platform reported the live stream dropped.
  void streamDropped();
  void windowPlayButtonClick();
  void fullscreenButtonClick();
  void backButtonClick();
  void windowButtonClick();
  void showTopViewAndBottomViewInThreeSeconds();
  void hideTopViewAndBottomViewInThreeSeconds();
  void goBack();
  void baseBackButtonClick() override;
  void StopActivityIndicatorView();
  void showToolTip(const std::string& text);

  // Sharing
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void initShareView();
  void shareViewDisappear();
  void cancelShareButtonClick() { shareViewDisappear(); }
  void shareBackgroundViewClick() { shareViewDisappear(); }
  void wechatButtonClick();
  void circleButtonClick();
  void qqButtonClick();
  void smsButtonClick();
  // The share-text request for a channel: sent synchronously, on a worker
  // thread; the parsed reply, or nothing. Each value is escaped on its own.
  static std::optional<kit::Value> requestShareContent(const std::string& base, const kit::net::Fields& query);
  kit::net::Fields shareQuery(const std::string& way) const;
  void showMessageViewWithContent(const std::string& content);
  // Message composer delegate
  void didFinishWithResult(kit::device::MessageComposeViewController* controller,
                           kit::device::MessageComposeResult result) override;
  // The result text of the sharing kit's response code.

  // Teachers
  void initWithUI();
  void recommendTearchList();
  void refreshBtnClick();
  void dianzhan(const std::string& teacherId, const std::string& oper, long index) override;
  // Table data source
  long numberOfSectionsInTableView(kit::ui::TableView*) override { return 1; }
  long numberOfRowsInSection(kit::ui::TableView*, long) override { return kTeacherRows; }
  std::shared_ptr<kit::ui::TableViewCell> cellForRowAtIndexPath(kit::ui::TableView* table,
                                                                const kit::ui::IndexPath& indexPath) override;
  // Table delegate
  std::optional<double> heightForRowAtIndexPath(kit::ui::TableView*, const kit::ui::IndexPath&) override {
    return VTCompamyRecommendTableViewCell::kHeight;
  }
  void didSelectRowAtIndexPath(kit::ui::TableView* table, const kit::ui::IndexPath& indexPath) override;

  // "930" -> "09:30", "1430" -> "14:30"; other lengths stay.
  static std::string normalisedTime(const std::string& text);
  // The message text of a result code (the connect error for codes the table lacks).
  static std::string messageOfCode(int32_t code);

 private:
  bool isFullScreen() const { return fullscreenButton && fullscreenButton->selected(); }
  // Hides the bars kBarsSeconds from now, unless a later call does.
  void scheduleBarsHide();
  uint64_t barsHideGeneration_ = 0;
  // Counts the changes of the bars (shown, hidden, full screen entered or
  // left): a fade out hides the bars at its end only when nothing changed since.
  uint64_t barsState_ = 0;
  // Counts the turns into and out of full screen: the screen takes input
  // again when the last one has ended.
  uint64_t turns_ = 0;
  // The bars with the alpha each has when shown.
  std::vector<std::pair<kit::ui::View*, double>> barsAtRest() const;
  void play();
  void stop();
  // Shows the state and opens or closes the stream.
  void setPlaying(bool playing);
  // Only shows the state: the play controls' look.
  void showPlaying(bool playing);
  // An open that failed, on the main thread: unless the user has played or
  // stopped since it was asked for (attempt), the stopped state and why.
  void openFailed(uint64_t attempt, int32_t code);
  uint64_t playAttempt_ = 0;  // main thread: counts the user's plays and stops
  // The login record of the access data, when they fit it (main thread; the
  // platform jobs get copies).
  std::optional<tagLoginInfo> loginInfo_;
  // Whether the screen holds a platform login: set by a login that succeeded
  // (with its device tree), cleared by the logout after a failed open and when
  // leaving. Touched on the live platform queue only.
  std::shared_ptr<bool> loginHeld_ = std::make_shared<bool>(false);
  enum class ShareChannel { Wechat, Circle, QQ, Sms };
  void share(ShareChannel channel);
  void shareReply(ShareChannel channel, const std::optional<kit::Value>& reply);
  void postToKit(ShareChannel channel);
  void presentLogin();
  kit::ui::Rect portraitTop_, portraitBottom_, portraitBack_, portraitPlay_, portraitFull_;
};

}  // namespace app::liveview
