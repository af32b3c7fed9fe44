#pragma once
// PickerView: spinning columns ("components") of rows; each column has a
// selected row. The data source gives the counts, the delegate the titles (or
// views) and hears the user's choices. Selecting from code tells nobody; a
// user's choice (userSelectRow, or turning a wheel) tells the delegate.
// Each column is a wheel: a scroll view whose rows (titles as labels, or the
// delegate's views) sit one row height apart, the selected one in the middle
// band between two lines and its neighbours above and below, greyed. A drag or
// a mouse wheel turns it as it turns any scroll view; where it comes to rest
// it snaps to the nearest row, which becomes the selected one. A tap on a row
// in sight turns the wheel to that row. Only the rows
// in sight (and one more each side) are made. Data source and delegate are
// Weak. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/Label.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/View.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class PickerView;

class PickerViewDataSource {
 public:
  virtual ~PickerViewDataSource() = default;
  virtual long numberOfComponentsInPickerView(PickerView* picker) = 0;
  virtual long numberOfRowsInComponent(PickerView* picker, long component) = 0;
};

class PickerViewDelegate {
 public:
  virtual ~PickerViewDelegate() = default;
  virtual std::optional<std::string> titleForRow(PickerView* picker, long row, long component) { return std::nullopt; }
  // A view in place of a title (reusing: the view shown before, may be null).
  virtual std::shared_ptr<View> viewForRow(PickerView* picker, long row, long component,
                                           const std::shared_ptr<View>& reusing) {
    return nullptr;
  }
  virtual std::optional<double> widthForComponent(PickerView* picker, long component) { return std::nullopt; }
  virtual std::optional<double> rowHeightForComponent(PickerView* picker, long component) { return std::nullopt; }
  virtual void didSelectRow(PickerView* picker, long row, long component) {}
};

class PickerView : public View, public ScrollViewDelegate {
 public:
  static constexpr double kDefaultHeight = 216;
  static constexpr double kDefaultRowHeight = 32;
  // How far the rows beside the selected one fade.
  static constexpr double kNeighbourAlpha = 0.45;

  explicit PickerView(const Rect& frame = Rect(0, 0, 320, kDefaultHeight));

  Weak<PickerViewDataSource> dataSource;
  Weak<PickerViewDelegate> delegate;
  bool showsSelectionIndicator = true;

  long numberOfComponents();
  long numberOfRowsInComponent(long component);
  // -1 when the column has no rows.
  long selectedRowInComponent(long component);
  void selectRow(long row, long component, bool animated);
  void reloadAllComponents();
  void reloadComponent(long component);
  // What spinning column `component` to `row` does.
  void userSelectRow(long row, long component);
  // The title of a row as the delegate gives it (empty when none).
  std::string titleForRow(long row, long component);

  void layoutSubviews() override;
  std::string describeState() const override;

  // A touch on the picker is the picker's: it turns or taps a wheel and goes
  // no further up the responder chain, so a screen that closes its sheet on a
  // touch elsewhere does not close it under the finger turning the wheel.
  void touchesBegan(const Touch&) override {}
  void touchesMoved(const Touch&) override {}
  void touchesEnded(const Touch&) override {}
  void touchesCancelled(const Touch&) override {}

  // The wheel of a column (tests and the input router turn it), or nullptr.
  std::shared_ptr<ScrollView> wheelOfComponent(long component) const;
  // The height of a column's rows.
  double rowHeightOfComponent(long component);

 private:
  class Wheel;
  void sync();
  void placeWheels();
  void showRows(size_t component);
  void scrollToSelected(size_t component);
  // Where a turned wheel came to rest: its row becomes the selected one.
  void wheelSettled(ScrollView* wheel);
  // Scroll delegate of the wheels.
  void scrollViewDidEndDragging(ScrollView* scrollView, bool willDecelerate) override;
  void scrollViewDidEndDecelerating(ScrollView* scrollView) override;
  void scrollViewDidScroll(ScrollView* scrollView) override;

  std::vector<long> selected_;
  std::vector<long> counts_;
  std::vector<std::shared_ptr<Wheel>> wheels_;
  std::vector<std::shared_ptr<View>> lines_;  // the selection band's two lines
  bool loaded_ = false;
};

}  // namespace kit::ui
