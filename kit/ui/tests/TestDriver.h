#pragma once
// TestDriver: what a test does to the screens: find views (by text, tag or
// class), tap, double-tap, type, scroll, swipe, answer alerts, move the
// virtual clock, and print the view tree as indented text for failure messages.
//
// It acts through the window like a finger: a tap hits whatever lies on top at
// the view's centre, so a covered or hidden view is not tapped (tap answers
// false). It holds no views; each call looks the tree up again. The clock
// methods need a VirtualClock installed (kit::VirtualClockScope). Main thread.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/IndexPath.h"
#include "kit/ui/View.h"

namespace kit::ui {

class ScrollView;
class TableView;
class TextField;
class TextView;
class Window;

class TestDriver {
 public:
  // Works on the given window, or on the key window at each call.
  explicit TestDriver(Window* window = nullptr) : window_(window) {}

  Window* window() const;

  // Finding (visible views only; root defaults to the window) ----------------------
  std::vector<std::shared_ptr<View>> findAllByText(const std::string& text, View* root = nullptr) const;
  // The topmost visible view showing exactly this text; nullptr when none.
  std::shared_ptr<View> findByText(const std::string& text, View* root = nullptr) const;
  std::shared_ptr<View> findContainingText(const std::string& part, View* root = nullptr) const;
  std::shared_ptr<View> findByTag(int tag, View* root = nullptr) const;
  // The topmost visible text field showing this placeholder.
  std::shared_ptr<TextField> findFieldByPlaceholder(const std::string& placeholder, View* root = nullptr) const;
  std::vector<std::shared_ptr<View>> findByClassName(const std::string& name, View* root = nullptr) const;
  template <class T>
  std::vector<std::shared_ptr<T>> findAll(View* root = nullptr) const {
    std::vector<std::shared_ptr<T>> out;
    for (auto& v : allVisible(root))
      if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
    return out;
  }
  template <class T>
  std::shared_ptr<T> find(View* root = nullptr) const {
    auto all = findAll<T>(root);
    return all.empty() ? nullptr : all.front();
  }

  // Acting ------------------------------------------------------------------------------
  bool tap(View* view);
  bool tap(const std::shared_ptr<View>& view) { return tap(view.get()); }
  // Taps the topmost visible view showing the text.
  bool tapText(const std::string& text);
  bool doubleTap(View* view);
  // A finger drag across the view (for swipe and pan recognisers).
  bool swipe(View* view, double dx, double dy);
  // Focuses the field and types the text one character at a time.
  bool type(TextField* field, const std::string& text);
  bool type(TextView* view, const std::string& text);
  // Pastes the text as one change at the cursor.
  bool paste(TextField* field, const std::string& text);
  void clearText(TextField* field);
  void pressReturn(TextField* field);
  // A user's drag to the offset, then deceleration (see ScrollView::dragTo).
  void scroll(ScrollView* scrollView, Point offset);
  // Scrolls the row into view and taps it.
  bool tapRow(TableView* table, const IndexPath& indexPath);
  // Swipes the row left (shows its delete button); tapDeleteConfirmation deletes.
  bool swipeRowToDelete(TableView* table, const IndexPath& indexPath);
  bool tapDeleteConfirmation(TableView* table);
  // Taps a button of the newest visible alert or action sheet by its title.
  bool tapAlertButton(const std::string& title);
  // Titles of the newest visible alert (empty when none).
  std::string alertTitle() const;
  std::string alertMessage() const;

  // Time ----------------------------------------------------------------------------------
  // Moves the virtual clock forward and runs what became due and what was posted.
  void advance(double seconds);
  // Runs posted work until none is left (bounded).
  void runPending();
  // Ends all running animations (their completions run) and runs posted work.
  void finishAnimations();

  // Output --------------------------------------------------------------------------------
  // The tree under root (the window by default), one view per line, indented.
  std::string dumpTree(const View* root = nullptr) const;
  static std::string describe(const View& view);

 private:
  std::vector<std::shared_ptr<View>> allVisible(View* root) const;
  View* rootOr(View* root) const;
  Window* window_;  // owned by the test; must outlive the driver
};

}  // namespace kit::ui
