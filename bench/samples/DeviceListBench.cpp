// The sample device list of 1,000 cameras scrolling as under a finger: each
// step moves the table a few points and draws the whole 375 x 667 window at
// the phone's scale 2 (the goal, as for the application's screens: under
// 8 ms a frame). Runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/samples/DeviceTreeNode.h"
#include "app/samples/SampleScreens.h"
#include "app/samples/SampleStoryboard.h"
#include "kit/render/Fonts.h"
#include "kit/render/Gui.h"
#include "kit/render/Pictures.h"
#include "kit/render/Renderer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace {

constexpr int kRows = 1000;

struct DeviceListStage {
  DeviceListStage() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    kit::render::ensureGui();
    kit::render::installTextMeasurer();
    kit::render::Pictures::shared().setAssetsFolder(std::filesystem::path(VT_SOURCE_DIR) / "assets");
    kit::render::Pictures::shared().installCatalog();
    kit::ui::Screen::main().setSize(kit::ui::Screen::kSize375x667);
    root = app::samples::DeviceTreeNode::make("Cameras");
    for (int i = 0; i < kRows; ++i) {
      auto camera = app::samples::DeviceTreeNode::make("Camera " + std::to_string(1000001 + i),
                                                       app::samples::DeviceTreeNode::kChannel);
      camera->bOnline = i % 3 != 0;
      root->addNode(camera);
    }
    home = std::dynamic_pointer_cast<app::samples::HomeViewController>(
        app::samples::SampleStoryboard::instantiateViewControllerWithIdentifier("HomeViewController"));
    window = std::make_shared<kit::ui::Window>(kit::ui::Rect(0, 0, 375, 667));
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    home->pCurrentGroup = root;
    home->tableView->reloadData();
    window->layoutIfNeeded();
  }
  std::shared_ptr<app::samples::DeviceTreeNode> root;
  std::shared_ptr<app::samples::HomeViewController> home;
  std::shared_ptr<kit::ui::Window> window;
};

void BM_DeviceListScrollingFrame(benchmark::State& state) {
  static auto* stage = new DeviceListStage();  // lives as long as the process
  auto& table = *stage->home->tableView;
  const double max = kRows * table.rowHeight - table.bounds().height();
  double y = 0;
  for (auto _ : state) {
    y += 7;
    if (y > max) y = 0;
    table.setContentOffset({0, y});
    table.layoutIfNeeded();
    QImage frame = kit::render::Renderer::render(*stage->window, 2, Qt::black);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.SetLabel(std::to_string(kRows) + " rows @2x");
}
BENCHMARK(BM_DeviceListScrollingFrame)->Unit(benchmark::kMillisecond);

}  // namespace
