/*
 * Drives a window for tests the way a user would: it searches the view tree, sends touches and
 * text, moves time and prints the tree. The finders filter the list that allVisible gathers after
 * a layout pass, ordered back to front. The actions check their target first and end with
 * runPending, so work posted by handlers and the layout it causes are done before the test looks
 * at the result. The driver itself keeps just a window pointer; run loop, clock, alerts and
 * animations are process-wide state that it reaches through their own classes.
 */
#include "kit/ui/tests/TestDriver.h"

#include <algorithm>
#include <functional>

#include "kit/foundation/Clock.h"
#include "kit/foundation/RunLoop.h"
#include "kit/ui/ActionSheet.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Animator.h"
#include "kit/ui/Application.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextView.h"
#include "kit/ui/Window.h"

namespace kit::ui {

namespace {
constexpr int kMaxPendingRounds = 10000;  // posted work that keeps posting more

// Depth-first, back to front: the last match is the topmost.
void collect(const std::shared_ptr<View>& v, std::vector<std::shared_ptr<View>>& out) {
  // Returning here drops the whole subtree, so a visible child of a hidden or fully transparent
  // parent is not collected either.
  if (v->hidden || v->alpha <= 0) return;
  out.push_back(v);
  for (auto& s : v->subviews()) collect(s, out);
}
}  // namespace

Window* TestDriver::window() const { return window_ ? window_ : Application::shared().keyWindow(); }

View* TestDriver::rootOr(View* root) const { return root ? root : window(); }

std::vector<std::shared_ptr<View>> TestDriver::allVisible(View* root) const {
  std::vector<std::shared_ptr<View>> out;
  View* r = rootOr(root);
  if (!r) return out;
  // Layout comes first, so that pending changes to frames and subviews are in place before the
  // tree is walked.
  r->layoutIfNeeded();
  auto shared = r->sharedView();
  if (shared) collect(shared, out);
  return out;
}

std::vector<std::shared_ptr<View>> TestDriver::findAllByText(const std::string& text, View* root) const {
  std::vector<std::shared_ptr<View>> out;
  for (auto& v : allVisible(root))
    if (v->displayedText() == text) out.push_back(v);
  return out;
}

std::shared_ptr<View> TestDriver::findByText(const std::string& text, View* root) const {
  auto all = findAllByText(text, root);
  // The list runs back to front, so its last entry is the topmost match.
  return all.empty() ? nullptr : all.back();
}

std::shared_ptr<View> TestDriver::findContainingText(const std::string& part, View* root) const {
  std::shared_ptr<View> found;
  // Later matches overwrite earlier ones, which leaves the topmost. Views without text are
  // skipped, so an empty part matches the views that show some text, not the bare containers.
  for (auto& v : allVisible(root))
    if (!v->displayedText().empty() && v->displayedText().find(part) != std::string::npos) found = v;
  return found;
}

std::shared_ptr<View> TestDriver::findByTag(int tag, View* root) const {
  // Unlike the text finders this stops at the first match, so with duplicate tags a parent wins
  // over its children and a back sibling over a front one.
  for (auto& v : allVisible(root))
    if (v->tag == tag) return v;
  return nullptr;
}

std::shared_ptr<TextField> TestDriver::findFieldByPlaceholder(const std::string& placeholder, View* root) const {
  std::shared_ptr<TextField> found;
  for (auto& f : findAll<TextField>(root))
    if (f->placeholder == placeholder) found = f;
  return found;
}

std::vector<std::shared_ptr<View>> TestDriver::findByClassName(const std::string& name, View* root) const {
  std::vector<std::shared_ptr<View>> out;
  for (auto& v : allVisible(root))
    if (v->className() == name) out.push_back(v);
  return out;
}

// Acting ----------------------------------------------------------------------------------------

bool TestDriver::tap(View* view) {
  if (!view || !view->window() || !view->isVisibleInTree()) return false;
  Window* w = view->window();
  w->layoutIfNeeded();
  Rect b = view->bounds();
  Point at = view->convertPointTo(b.center(), nullptr);
  // The same point serves twice: hitTest gets it in the window's own coordinates, sendTap gets it
  // unconverted.
  auto hit = w->hitTest(w->convertPointFrom(at, nullptr));
  // The tap reaches the view, something inside it, or (when the view lets
  // touches through, as labels and pictures do) the view it sits in.
  if (!hit) return false;
  bool reaches = hit->isDescendantOfView(view);
  // Example: a label with interaction off inside a button. The hit is the button, the label sits
  // below it, and the walk up from the label finds the disabled view, so the tap counts as
  // reaching the label. If each view on the way takes touches, the hit on an ancestor means the
  // target was missed, and the tap is not sent.
  if (!reaches && view->isDescendantOfView(hit.get()))
    for (View* v = view; v && v != hit.get(); v = v->superview())
      if (!v->userInteractionEnabled) reaches = true;
  if (!reaches) return false;
  w->sendTap(at, 1);
  runPending();
  return true;
}

bool TestDriver::tapText(const std::string& text) {
  auto v = findByText(text);
  return v && tap(v.get());
}

bool TestDriver::doubleTap(View* view) {
  if (!view || !view->window() || !view->isVisibleInTree()) return false;
  Window* w = view->window();
  Point at = view->convertPointTo(view->bounds().center(), nullptr);
  // Both taps go to one point with tap counts 1 and 2. The driver runs no pending work between
  // them, so whatever it would run after the first waits for the second.
  w->sendTap(at, 1);
  w->sendTap(at, 2);
  runPending();
  return true;
}

bool TestDriver::swipe(View* view, double dx, double dy) {
  if (!view || !view->window()) return false;
  Window* w = view->window();
  Point from = view->convertPointTo(view->bounds().center(), nullptr);
  // The drag starts at the view's centre and ends dx, dy away, so a negative dx moves left.
  w->sendTouch(from, {from.x + dx, from.y + dy}, 1, 4);
  runPending();
  return true;
}

bool TestDriver::type(TextField* field, const std::string& text) {
  if (!field) return false;
  if (!field->isFirstResponder() && !field->becomeFirstResponder()) return false;
  bool all = true;
  // One insert per code point, so an emoji goes in whole. insertText stands left of && so that it
  // still runs after a refusal: with room for three characters, "12345" leaves "123", tries 4 and
  // 5 as well, and returns false.
  for (char32_t c : toUtf32(text)) all = field->insertText(fromUtf32(std::u32string(1, c))) && all;
  runPending();
  return all;
}

bool TestDriver::type(TextView* view, const std::string& text) {
  if (!view) return false;
  if (!view->isFirstResponder() && !view->becomeFirstResponder()) return false;
  bool all = true;
  for (char32_t c : toUtf32(text)) all = view->insertText(fromUtf32(std::u32string(1, c))) && all;
  runPending();
  return all;
}

bool TestDriver::paste(TextField* field, const std::string& text) {
  if (!field) return false;
  if (!field->isFirstResponder() && !field->becomeFirstResponder()) return false;
  // A single insertText call, so the delegate is asked once about the whole string, not once per
  // character as in type.
  bool ok = field->insertText(text);
  runPending();
  return ok;
}

void TestDriver::clearText(TextField* field) {
  if (!field) return;
  if (!field->isFirstResponder()) field->becomeFirstResponder();
  // Selecting the whole text lets one deleteBackward remove it as a user's edit would. The range
  // counts UTF-16 units, not bytes.
  field->setSelectedRange({0, utf16Length(field->text())});
  if (!field->text().empty()) field->deleteBackward();
  runPending();
}

void TestDriver::pressReturn(TextField* field) {
  if (field) field->pressReturn();
  runPending();
}

void TestDriver::scroll(ScrollView* sv, Point offset) {
  if (!sv) return;
  sv->dragTo(offset);
  runPending();
}

bool TestDriver::tapRow(TableView* table, const IndexPath& ip) {
  if (!table) return false;
  // The scroll is not animated, so the row is in place when its cell is fetched on the next line.
  // A row that still has no cell gives false.
  table->scrollToRowAtIndexPath(ip, TableViewScrollPosition::None, false);
  auto cell = table->cellForRowAtIndexPath(ip);
  if (!cell) return false;
  if (table->window()) return tap(cell.get());
  table->userSelectRow(ip);  // a table outside any window: what the tap would do
  runPending();
  return true;
}

bool TestDriver::swipeRowToDelete(TableView* table, const IndexPath& ip) {
  if (!table) return false;
  table->scrollToRowAtIndexPath(ip, TableViewScrollPosition::None, false);
  // The result tells whether the delete button came up; the row stays until tapDeleteConfirmation.
  bool shown = table->swipeToDelete(ip);
  runPending();
  return shown;
}

bool TestDriver::tapDeleteConfirmation(TableView* table) {
  if (!table || !table->deleteConfirmationIndexPath()) return false;
  auto cell = table->cellForRowAtIndexPath(*table->deleteConfirmationIndexPath());
  if (!cell || !cell->deleteConfirmationButton()) return false;
  // In a window the button is tapped like any view, so a covered button gives false. Outside a
  // window no touch can be sent, and the deletion is committed directly.
  if (cell->window()) return tap(cell->deleteConfirmationButton().get());
  table->commitDeleteConfirmation();
  runPending();
  return true;
}

bool TestDriver::tapAlertButton(const std::string& title) {
  auto sheets = ActionSheet::visibleSheets();
  if (!sheets.empty()) {
    auto s = sheets.back();
    // Only the newest sheet is searched, and the first button with the title wins. Without a match
    // the search goes on to the newest alert.
    for (long i = 0; i < s->numberOfButtons(); ++i)
      if (s->buttonTitleAtIndex(i) == title) {
        s->tapButtonAtIndex(i);
        runPending();
        return true;
      }
  }
  auto alerts = AlertView::visibleAlerts();
  if (alerts.empty()) return false;
  auto a = alerts.back();
  for (long i = 0; i < a->numberOfButtons(); ++i)
    if (a->buttonTitleAtIndex(i) == title) {
      a->tapButtonAtIndex(i);
      runPending();
      return true;
    }
  return false;
}

std::string TestDriver::alertTitle() const {
  // Action sheets do not count here, though tapAlertButton looks at them first.
  auto alerts = AlertView::visibleAlerts();
  return alerts.empty() ? std::string() : alerts.back()->title;
}

std::string TestDriver::alertMessage() const {
  auto alerts = AlertView::visibleAlerts();
  return alerts.empty() ? std::string() : alerts.back()->message;
}

// Time ------------------------------------------------------------------------------------------

void TestDriver::runPending() {
  for (int i = 0; i < kMaxPendingRounds && RunLoop::main().hasPendingWork(); ++i) RunLoop::main().runOnce();
  RunLoop::main().runOnce();  // timers due now
  // The window is looked up after the work has run, since that work may have changed the key
  // window.
  if (Window* w = window()) w->layoutIfNeeded();
}

void TestDriver::advance(double seconds) {
  auto clock = std::dynamic_pointer_cast<VirtualClock>(Clock::current());
  // Work already posted runs at the old time, so a timer it starts counts from before the jump.
  runPending();
  // The clock takes whole microseconds: 0.25 seconds become 250000, and a smaller fraction is cut
  // off. Without a VirtualClock the cast gives null and only pending work runs.
  if (clock) clock->advance(std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6)));
  runPending();
}

void TestDriver::finishAnimations() {
  // The first pass lets posted work start its animations so that finishAll ends them too; the
  // second runs what their completions posted.
  runPending();
  Animator::finishAll();
  runPending();
}

// Output -----------------------------------------------------------------------------------------

std::string TestDriver::describe(const View& v) {
  std::string s = v.className() + " " + toString(v.frame());
  if (auto* c = v.viewController()) s += " [" + c->className() + "]";
  if (v.tag) s += " tag=" + std::to_string(v.tag);
  if (v.hidden) s += " hidden";
  // to_string gives six decimals, so an alpha of 0.5 is "0.500000" and is cut to "0.50".
  if (v.alpha < 1) s += " alpha=" + std::to_string(v.alpha).substr(0, 4);
  if (!v.backgroundColor.isClear()) s += " bg=" + v.backgroundColor.toHex();
  return s + v.describeState();
}

std::string TestDriver::dumpTree(const View* root) const {
  const View* r = root ? root : window();
  if (!r) return "(no window)\n";
  std::string out;
  // A std::function, because the lambda has to call itself by name. The walk skips nothing, so
  // hidden views that the finders leave out do appear here, marked by describe.
  std::function<void(const View*, int)> walk = [&](const View* v, int depth) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + describe(*v) + "\n";
    for (auto& s : v->subviews()) walk(s.get(), depth + 1);
  };
  walk(r, 0);
  return out;
}

}  // namespace kit::ui
