#pragma once
// TopCollectionView: the home tab's title bar. A horizontal strip of titles that
// scrolls without end (32,767 items, item r showing title r mod n) and always
// comes to rest with one title in its centre (CircleLayout). It knows nothing
// of stores: it reports title indexes to its scroll delegate when a drag comes
// to rest or a title is tapped, and the home screen moves it one step from code
// when the pager turns a page.
//
// The bar is its own data source and delegate; it owns its layout and its
// title models. The scroll delegate is weak. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/CollectionView.h"
#include "kit/ui/Color.h"
#include "kit/ui/Font.h"
#include "kit/ui/Label.h"
#include "kit/ui/Weak.h"

namespace app {

// One title of the bar with its look in the normal and selected states.
class TopTitleModel {
 public:
  TopTitleModel();
  explicit TopTitleModel(std::string title) : TopTitleModel() { this->title = std::move(title); }
  static std::shared_ptr<TopTitleModel> modelWithTitle(const std::string& title) {
    return std::make_shared<TopTitleModel>(title);
  }

  std::string title;
  kit::ui::Color normalColor = kit::ui::Color::lightGrayColor();
  kit::ui::Color selectedColor = kit::ui::Color::rgb(0, 122, 255);
  kit::ui::Font normalFont = kit::ui::Font::systemFontOfSize(13);
  kit::ui::Font selectedFont = kit::ui::Font::systemFontOfSize(15);
  kit::ui::Color lineColor;  // the selected colour unless set
  bool select = false;
  bool showLineWhenSelect = true;

  bool isSelected() const { return select; }
  bool isShowLineWhenSelected() const { return showLineWhenSelect; }
};

// A cell of the bar: the centred title and, under a selected title, a short line.
class TopTitleCollectionCell : public kit::ui::CollectionViewCell {
 public:
  static constexpr double kLineHeight = 2;
  static constexpr double kLineBottomGap = 5;
  static constexpr double kLineExtraWidth = 5;

  explicit TopTitleCollectionCell(const kit::ui::Rect& frame = kit::ui::Rect());

  const std::shared_ptr<TopTitleModel>& titleModel() const { return titleModel_; }
  void setTitleModel(std::shared_ptr<TopTitleModel> model);
  void layoutSubviews() override;

  // Subviews, owned by the cell's content view.
  std::shared_ptr<kit::ui::Label> label;
  std::shared_ptr<kit::ui::View> line;

 private:
  void placeLine();
  std::shared_ptr<TopTitleModel> titleModel_;
};

// Horizontal flow layout that brings the item nearest the centre to rest in the
// centre and tells its owner which item that is.
class CircleLayout : public kit::ui::CollectionViewFlowLayout {
 public:
  CircleLayout();
  // Told the item that will rest in the centre (nullopt when there is none).
  std::function<void(const std::optional<kit::ui::IndexPath>&)> finalScrollIndexPath;

  kit::ui::Point targetContentOffsetForProposedContentOffset(kit::ui::Point proposed,
                                                             kit::ui::Point velocity) const override;
};

class TopCollectionView;

class TopCollectionViewDelegate {
 public:
  virtual ~TopCollectionViewDelegate() = default;
  // A drag came to rest (or the bar re-reports its current title).
  virtual void didStopScrollAtIndex(TopCollectionView* view, long index) = 0;
  // A title was tapped; sent only when respondsToDidSelectAtIndex() is true.
  virtual void didSelectAtIndex(TopCollectionView* view, long index) {}
  virtual bool respondsToDidSelectAtIndex() const { return false; }
};

class TopCollectionView : public kit::ui::CollectionView,
                          private kit::ui::CollectionViewDataSource,
                          private kit::ui::CollectionViewDelegate {
 public:
  static constexpr long kItemCount = 32767;
  static constexpr long kMiddleItem = 16383;
  static inline const std::string kCellIdentifier = "cellID";

  // The given layout is replaced by a new CircleLayout.
  TopCollectionView(const kit::ui::Rect& frame, std::shared_ptr<kit::ui::CollectionViewLayout> layout);

  const std::vector<std::shared_ptr<TopTitleModel>>& titleModels() const { return titleModels_; }
  // Moves to the item of title 0 nearest the middle of the strip; the selected
  // title stays as it was.
  void setTitleModels(std::vector<std::shared_ptr<TopTitleModel>> models);
  // 1 moves one item forward, any other value one item back; nothing is reported.
  void scrollToDirection(long direction);
  // Re-reports the current title as stopped and centres it without animation.
  void scrollToCurrentPage();

  using kit::ui::CollectionView::cellForItemAtIndexPath;
  using kit::ui::CollectionView::numberOfItemsInSection;

  std::shared_ptr<CircleLayout> layout;
  long currentPage = 0;    // the item (not title) index now centred
  long selectedIndex = 0;  // the title shown as selected
  kit::ui::Weak<TopCollectionViewDelegate> scrollDelegate;

 private:
  // Collection data source
  long numberOfItemsInSection(kit::ui::CollectionView* view, long section) override;
  std::shared_ptr<kit::ui::CollectionViewCell> cellForItemAtIndexPath(kit::ui::CollectionView* view,
                                                                      const kit::ui::IndexPath& indexPath) override;
  // Collection delegate
  void didSelectItemAtIndexPath(kit::ui::CollectionView* view, const kit::ui::IndexPath& indexPath) override;
  void scrollViewDidEndDecelerating(kit::ui::ScrollView* scrollView) override;

  TopCollectionView(const kit::ui::Rect& frame, std::shared_ptr<CircleLayout> circleLayout);
  long titleCount() const { return static_cast<long>(titleModels_.size()); }
  long titleIndexOfItem(long item) const;
  void centreItem(long item, bool animated);

  std::vector<std::shared_ptr<TopTitleModel>> titleModels_;
};

}  // namespace app
