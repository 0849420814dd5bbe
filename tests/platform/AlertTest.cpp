/*
 * Checks that an alert is printed as one line on standard output, or goes to the installed handler
 * instead.
 */
#include "platform/Alert.h"

#include <gtest/gtest.h>

TEST(Alert, WithoutADisplayPrintsTitleAndText)
{
    testing::internal::CaptureStdout();
    Alert::show("Alert !", "Something went wrong");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Alert !: Something went wrong\n");
}

namespace
{
std::string seen;
void recordingHandler(const char* title, const char* text)
{
    seen = std::string(title) + "|" + text;
}
} // namespace

TEST(Alert, AnInstalledHandlerTakesOver)
{
    Alert::setHandler(&recordingHandler);
    Alert::show("Keyboard Problem", "not found");
    // Removed before the check, so that later tests in the same program don't reach
    // recordingHandler.
    Alert::setHandler(nullptr);
    EXPECT_EQ(seen, "Keyboard Problem|not found");
}
