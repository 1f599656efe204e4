#include <string>

#include "nuvoline/error.h"
#include "nuvoline/renderer.h"
#include "vesk/testkit.h"

namespace {
std::string g_shown;
void capture(const char* text) { g_shown = text; }
} // namespace

TEST(ErrorMessage, GoesToTheCallbackWhenOneIsInstalled) {
    nuvoline::install_error_callbacks({capture});
    testing::internal::CaptureStderr();
    nuvoline::show_error_message("Something broke.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Something broke.\n");
    EXPECT_EQ(g_shown, "Something broke.");
    nuvoline::install_error_callbacks({});
}

TEST(ErrorMessage, WithoutCallbackOnlyStandardError) {
    g_shown.clear();
    nuvoline::install_error_callbacks({});
    testing::internal::CaptureStderr();
    nuvoline::show_error_message("Plain.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Plain.\n");
    EXPECT_TRUE(g_shown.empty());
}

TEST(FatalExitDeathTest, PrintsStatusFunctionFileAndLine) {
    EXPECT_EXIT(nuvoline::fatal_exit("src/render.cpp", 17, "create_render_context", 1),
                ::testing::ExitedWithCode(1),
                "Exiting with exit status '1'. Function create_render_context, at file src/render.cpp:17\n");
}

TEST(FatalExitDeathTest, UsesTheGivenStatus) {
    EXPECT_EXIT(nuvoline::fatal_exit("a.cpp", 1, "f", 7), ::testing::ExitedWithCode(7), "status '7'");
}

TEST(FatalExitDeathTest, NamesTheSourceFileByItsPathInTheProject) {
    nuvoline::renderer::install_renderer_callbacks({});
    EXPECT_EXIT(nuvoline::renderer::create_render_context(nullptr, {}, false), ::testing::ExitedWithCode(1),
                "at file nuvoline/src/renderer_context\\.cpp:[0-9]+\n");
}
