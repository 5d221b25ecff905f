// The VGA profile: every metric doubled for a high-resolution aware program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/platform/windows.h"
#include "tests/app/platform/test_program.h"
#include "tests/support/test_controller.h"

namespace {

TEST(VgaProfile, DoublesEveryMetric) {
    ::setenv("KVADRIKS_SCREEN", "VGA", 1);
    const WORD marker = 1;
    const ResourceEntry entries[] = {{u"CEUX", u"HI_RES_AWARE", &marker, sizeof marker}};
    CreateModuleInstance(entries, 1);  // the process's module: it is aware
    testctl::ResetScreen();

    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 480);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 640);
    for (bool up : {false, true}) {
        testctl::SetPanel(up);
        SIPINFO sip{};
        sip.cbSize = sizeof sip;
        ASSERT_TRUE(SipGetInfo(&sip));
        EXPECT_EQ(sip.rcSipRect.top, 428);
        EXPECT_EQ(sip.rcSipRect.bottom, 588);
        EXPECT_EQ(sip.rcVisibleDesktop.top, 52);
        EXPECT_EQ(sip.rcVisibleDesktop.right, 480);
        LONG height = (up ? sip.rcSipRect.top : sip.rcSipRect.bottom) - sip.rcVisibleDesktop.top;
        EXPECT_EQ(height, up ? 376 : 536);
    }
    testctl::ScreenImage screen = testctl::GrabScreen();
    EXPECT_EQ(screen.width, 480);
    EXPECT_EQ(screen.height, 640);

    // A full-screen window fills the doubled screen between the bars.
    testprog::TheLog() = testprog::Log{};
    testctl::Queue([] {
        RECT client{};
        GetClientRect(testprog::TheLog().main, &client);
        EXPECT_EQ(client.right, 480);
        EXPECT_EQ(client.bottom, 536);
        testctl::ScreenImage shown = testctl::GrabScreen();
        // The black square the window paints at (10, 10)-(50, 50), below the 52-pixel task bar.
        EXPECT_EQ(shown.At(20, 52 + 20) & 0xFFFFFF, 0u);
        EXPECT_EQ(shown.At(60, 52 + 60) & 0xFFFFFF, 0xFFFFFFu);
        testctl::PressOk();
    });
    EXPECT_EQ(testprog::RunMain(), IDOK);
}

}  // namespace
