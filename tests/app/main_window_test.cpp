#include "app/main_window.h"

#include <gtest/gtest.h>

namespace quarv {
namespace {

TEST(MainWindow, TitleIsTheProductName) {
    MainWindow window;
    EXPECT_EQ(window.windowTitle(), "Quarv");
}

}  // namespace
}  // namespace quarv
