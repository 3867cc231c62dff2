// The Qt web view of a window on a real display (ctest runs it through
// xvfb-run): what it takes from its definition.
#include "shell/qt/web_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWebEngineProfile>

namespace {

using namespace velmor;

// The web client's windows say dragDropEnabled: false, which means the shell
// takes no drops itself: dragged files must reach the page's own handlers.
TEST(WebWindow, LetsDropsThroughToThePage) {
  for (bool shell_handles_drops : {false, true}) {
    WindowDefinition def;
    def.label = "main";
    def.drag_drop_enabled = shell_handles_drops;
    WebWindow window(def, QWebEngineProfile::defaultProfile(), Icon{}, nullptr);
    EXPECT_TRUE(window.acceptDrops()) << "drag_drop_enabled " << shell_handles_drops;
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
