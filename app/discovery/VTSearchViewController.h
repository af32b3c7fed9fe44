#pragma once
// VTSearchViewController: the search screen. A search box in its own top bar,
// the hot keywords the server suggests and the user's search history (at most
// 8 texts, newest first, no two equal). Typing a text and pressing search,
// tapping a hot keyword or tapping a history row records the text and pushes
// the search results. "取消" returns to the tab's root screen.
//
// The history lives in the user defaults under "search"; the results screen
// records its searches through the same operations here. The screen owns its
// lists; its views are owned by its view. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/VTBaseViewController.h"
#include "kit/foundation/NotificationCenter.h"
#include "kit/foundation/Value.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TextField.h"

namespace app {

// The search box of the search and results screens: a rounded white box with a
// magnifier, the text field and a clear button that shows while there is text.
class VTSearchBox : public kit::ui::View {
 public:
  VTSearchBox(const kit::ui::Rect& frame, kit::ui::TextFieldDelegate* delegate);
  std::shared_ptr<kit::ui::TextField> searchTextField;
  std::shared_ptr<kit::ui::Button> forkButton;
  // The clear button's tap: empties the text, hides the button, ends editing.
  void forkButtonClick();
  // On every text change: the clear button shows exactly while there is text.
  void textFieldDidChanged();
};

class VTSearchViewController : public VTBaseViewController, public kit::ui::TextFieldDelegate {
 public:
  static inline const std::string kPagePath = "搜索页";
  static constexpr size_t kHistoryLimit = 8;
  static constexpr size_t kHotColumns = 3;

  std::string type;  // handed unchanged to the results screen
  std::vector<std::string> hotSearchArray;
  std::vector<std::string> historySearchArray;
  std::shared_ptr<VTSearchBox> searchBox;
  std::shared_ptr<kit::ui::ScrollView> bgScrollView;
  std::shared_ptr<kit::ui::View> bgWhiteView;
  std::shared_ptr<kit::ui::View> hotSearchView;
  std::shared_ptr<kit::ui::View> historySearchView;

  VTSearchViewController();
  ~VTSearchViewController() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;

  // The history: recording (no duplicates, newest first, at most 8), reading and clearing.
  static void saveSearchHistoryDataWithText(const std::string& text);
  static std::optional<std::vector<std::string>> getSearchHistoryData();
  static void deleteSearchHistoryData();

  void requestHotSearchData();
  void initNaviController();
  void initBgScrollView();
  void createHotSearchView();
  void createHistorySearchView();

  void hotSearchButtonClick(kit::ui::Button* sender);
  void historySearchButtonClick(kit::ui::Button* sender);
  void deleteButtonClick();
  void rightCustomButtonClick(kit::ui::Button* sender) override;
  void refreshNoWiFiView() override;

  // Text field delegate
  bool textFieldShouldBeginEditing(kit::ui::TextField* field) override;
  bool textFieldShouldReturn(kit::ui::TextField* field) override;

 private:
  bool focusedOnce_ = false;  // the search field took the focus at the first appearance
  void hotSearchReply(const std::optional<kit::Value>& reply);
  void searchWithKeyword(const std::string& keyword);
  void layoutBackdrop();
};

}  // namespace app
