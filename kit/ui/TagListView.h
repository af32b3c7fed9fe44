#pragma once
// TagListView: texts shown as tags in wrapping rows (a collection view with a
// flow layout), each a rounded outlined box; chosen tags are filled. With
// canSelectTags a tap chooses or un-chooses a tag: a chosen tag is removed from
// the chosen list, another is appended unless maximumSelection tags are chosen
// already (then selectionLimitReached runs and nothing changes). After every
// tap didSelectTags receives the chosen list. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/CollectionView.h"
#include "kit/ui/Label.h"

namespace kit::ui {

class TagListView : public View, public CollectionViewDataSource, public CollectionViewDelegateFlowLayout {
 public:
  static constexpr double kTagHeight = 28;
  static constexpr double kTagPadding = 12;
  static constexpr double kTagSpacing = 10;

  explicit TagListView(const Rect& frame = Rect());

  std::vector<std::string> tags;          // all tags, in display order
  std::vector<std::string> selectedTags;  // chosen ones, in the order chosen
  bool canSelectTags = false;
  std::optional<size_t> maximumSelection;
  std::function<void()> selectionLimitReached;
  std::function<void(const std::vector<std::string>&)> didSelectTags;
  Font tagFont = Font::systemFontOfSize(14);
  Color tagColor = Color::rgb(30, 180, 130);
  double tagCornerRadius = 10;

  const std::shared_ptr<CollectionView>& collectionView();
  void reloadData();
  // What a tap on tag i does.
  void userTapTag(size_t index);
  bool isSelected(const std::string& tag) const;

  // Collection data source and flow layout
  long numberOfItemsInSection(CollectionView* view, long section) override;
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView* view, const IndexPath& ip) override;
  std::optional<Size> layout_sizeForItemAtIndexPath(CollectionView* view, CollectionViewLayout* layout,
                                                    const IndexPath& ip) override;
  void didSelectItemAtIndexPath(CollectionView* view, const IndexPath& ip) override;

  void layoutSubviews() override;

 private:
  std::shared_ptr<CollectionView> collection_;
};

}  // namespace kit::ui
