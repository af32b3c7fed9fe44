#pragma once
// CollectionView: items in sections placed by a layout object, in a scroll view.
//
// Like the table view it builds only the cells (and supplementary views) that
// intersect the visible bounds and keeps cells that scroll away in reuse pools
// by identifier, so 32,767 items cost a few cells. A drag comes to rest where
// the layout's targetContentOffsetForProposedContentOffset says. The data
// source and delegate are Weak; the view owns its layout. Flow-layout delegate
// selectors that all begin with the same keyword join their keywords with "_"
// (layout_sizeForItemAtIndexPath). Main thread only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/ui/CollectionViewLayout.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/SendOnce.h"
#include "kit/ui/Weak.h"

namespace kit::ui {

class CollectionView;

// A cell of a collection view (a view with a content view, selected and
// highlighted states, and its reuse identifier).
class CollectionViewCell : public View {
 public:
  explicit CollectionViewCell(const Rect& frame = Rect());
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  const std::shared_ptr<View>& contentView() const { return contentView_; }
  std::shared_ptr<View> backgroundView;
  std::shared_ptr<View> selectedBackgroundView;
  bool selected() const { return selected_; }
  virtual void setSelected(bool s) { selected_ = s; }
  bool highlighted() const { return highlighted_; }
  virtual void setHighlighted(bool h) { highlighted_ = h; }
  virtual void prepareForReuse() {}
  // Called with the layout's attributes before the cell is shown.
  virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes& attributes) {}
  void layoutSubviews() override;

 private:
  friend class CollectionView;
  std::string reuseIdentifier_;
  std::shared_ptr<View> contentView_;
  bool selected_ = false;
  bool highlighted_ = false;
};

// A header or footer view of a collection view section.
class CollectionReusableView : public View {
 public:
  using View::View;
  const std::string& reuseIdentifier() const { return reuseIdentifier_; }
  virtual void prepareForReuse() {}

 private:
  friend class CollectionView;
  std::string reuseIdentifier_;
};

enum class CollectionViewScrollPosition {
  None,
  Top,
  CenteredVertically,
  Bottom,
  Left,
  CenteredHorizontally,
  Right,
};

class CollectionViewDataSource {
 public:
  virtual ~CollectionViewDataSource() = default;
  virtual long numberOfItemsInSection(CollectionView* view, long section) = 0;
  virtual std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(CollectionView* view,
                                                                     const IndexPath& indexPath) = 0;
  virtual long numberOfSectionsInCollectionView(CollectionView* view) { return 1; }
  // nullptr: no view for that header or footer.
  virtual std::shared_ptr<CollectionReusableView> viewForSupplementaryElementOfKind(CollectionView* view,
                                                                                    const std::string& kind,
                                                                                    const IndexPath& indexPath) {
    return nullptr;
  }
};

class CollectionViewDelegate : public ScrollViewDelegate {
 public:
  virtual bool shouldSelectItemAtIndexPath(CollectionView* view, const IndexPath& indexPath) { return true; }
  virtual void didSelectItemAtIndexPath(CollectionView* view, const IndexPath& indexPath) {}
  virtual void didDeselectItemAtIndexPath(CollectionView* view, const IndexPath& indexPath) {}
  virtual void willDisplayCell(CollectionView* view, CollectionViewCell* cell, const IndexPath& indexPath) {}
  virtual void didEndDisplayingCell(CollectionView* view, CollectionViewCell* cell, const IndexPath& indexPath) {}
};

// The flow layout's questions; nullopt: use the layout's own value.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
 public:
  virtual std::optional<Size> layout_sizeForItemAtIndexPath(CollectionView* view, CollectionViewLayout* layout,
                                                            const IndexPath& indexPath) {
    return std::nullopt;
  }
  virtual std::optional<EdgeInsets> layout_insetForSectionAtIndex(CollectionView* view, CollectionViewLayout* layout,
                                                                  long section) {
    return std::nullopt;
  }
  virtual std::optional<double> layout_minimumLineSpacingForSectionAtIndex(CollectionView* view,
                                                                           CollectionViewLayout* layout,
                                                                           long section) {
    return std::nullopt;
  }
  virtual std::optional<double> layout_minimumInteritemSpacingForSectionAtIndex(CollectionView* view,
                                                                                CollectionViewLayout* layout,
                                                                                long section) {
    return std::nullopt;
  }
  virtual std::optional<Size> layout_referenceSizeForHeaderInSection(CollectionView* view,
                                                                     CollectionViewLayout* layout, long section) {
    return std::nullopt;
  }
  virtual std::optional<Size> layout_referenceSizeForFooterInSection(CollectionView* view,
                                                                     CollectionViewLayout* layout, long section) {
    return std::nullopt;
  }
};

class CollectionView : public ScrollView {
 public:
  CollectionView(const Rect& frame, std::shared_ptr<CollectionViewLayout> layout);
  ~CollectionView() override;

  Weak<CollectionViewDataSource> dataSource;
  Weak<CollectionViewDelegate> delegate;  // also the scroll delegate
  bool allowsSelection = true;
  bool allowsMultipleSelection = false;
  std::shared_ptr<View> backgroundView;

  CollectionViewLayout* collectionViewLayout() const { return layout_.get(); }
  void setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout);

  // Cells and reuse -------------------------------------------------------------------
  using CellFactory = std::function<std::shared_ptr<CollectionViewCell>()>;
  void registerCell(const std::string& reuseIdentifier, CellFactory factory);
  template <class Cell>
  void registerClass(const std::string& reuseIdentifier) {
    registerCell(reuseIdentifier, [] { return std::make_shared<Cell>(Rect()); });
  }
  // Cells of the identifier come from the interface file's first cell.
  void registerNib(const std::string& nibName, const std::string& reuseIdentifier);
  using SupplementaryFactory = std::function<std::shared_ptr<CollectionReusableView>()>;
  void registerSupplementaryView(const std::string& kind, const std::string& reuseIdentifier,
                                 SupplementaryFactory factory);
  // A pooled cell of the identifier or a new one of its registered class.
  std::shared_ptr<CollectionViewCell> dequeueReusableCellWithReuseIdentifier(const std::string& reuseIdentifier,
                                                                             const IndexPath& indexPath);
  std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryViewOfKind(const std::string& kind,
                                                                                 const std::string& reuseIdentifier,
                                                                                 const IndexPath& indexPath);

  // Data ----------------------------------------------------------------------------------
  void reloadData();
  void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  void insertItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  void deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths);
  long numberOfSections();
  long numberOfItemsInSection(long section);

  // Geometry ------------------------------------------------------------------------------
  std::shared_ptr<CollectionViewCell> cellForItemAtIndexPath(const IndexPath& indexPath);
  std::vector<std::shared_ptr<CollectionViewCell>> visibleCells();
  std::vector<IndexPath> indexPathsForVisibleItems();
  std::optional<IndexPath> indexPathForItemAtPoint(Point p);
  std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell);
  // The acts of the controls in the cells (SendOnce), by the entry each acts
  // for: an entry's request out holds its control in whichever cell shows it.
  SendOnceEach<std::string>& controlActs() { return controlActs_; }
  std::optional<CollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const IndexPath& indexPath);
  void scrollToItemAtIndexPath(const IndexPath& indexPath, CollectionViewScrollPosition position, bool animated);

  // Selection -------------------------------------------------------------------------------
  std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
  void selectItemAtIndexPath(const IndexPath& indexPath, bool animated, CollectionViewScrollPosition position);
  void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);
  // What a user's tap on an item does (delegate asked and told).
  void userSelectItem(const IndexPath& indexPath, int tapCount = 1);

  // Counters for tests and benchmarks: cells made by the data source so far.
  size_t cellsRequested() const { return cellsRequested_; }

  void layoutSubviews() override;
  void touchesBegan(const Touch& touch) override;
  void touchesEnded(const Touch& touch) override;
  void touchesCancelled(const Touch& touch) override { touched_.reset(); }
  std::string describeState() const override;

 protected:
  ScrollViewDelegate* scrollDelegate() const override;
  void contentOffsetDidChange() override;
  void boundsSizeDidChange() override;
  Point restingOffsetForDrag(Point proposed, Point velocity) const override;

 private:
  void ensureLayout();
  void updateVisible();
  void discardAllVisible();
  void enqueue(const std::shared_ptr<CollectionViewCell>& cell, const IndexPath& at);

  std::shared_ptr<CollectionViewLayout> layout_;
  std::map<std::string, CellFactory> factories_;
  std::map<std::string, SupplementaryFactory> supplementaryFactories_;  // by kind + "/" + identifier
  std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> pool_;
  std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> supplementaryPool_;
  std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
  std::map<std::pair<std::string, IndexPath>, std::shared_ptr<CollectionReusableView>> visibleSupplementary_;
  std::vector<long> counts_;  // items per section, read at the last reload
  bool countsValid_ = false;
  std::set<IndexPath> selected_;
  SendOnceEach<IndexPath> selections_;  // each item's taps as acts of the user
  SendOnceEach<std::string> controlActs_;  // the taps of the controls in its cells, by entry
  std::optional<IndexPath> touched_;
  size_t cellsRequested_ = 0;
  bool inUpdate_ = false;
};

}  // namespace kit::ui
