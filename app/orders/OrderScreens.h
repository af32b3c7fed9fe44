#pragma once
// Links the order screens into push routing (the unpaid order detail for
// "order_detail", the order list for the order pushes) and into the screens
// other areas open by class name. Called once at start-up by the process's
// wiring; main thread only.
namespace app {

void installOrderScreens();

}  // namespace app
