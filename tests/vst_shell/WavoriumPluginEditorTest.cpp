// The deliverable's editor inside a host's X11 window: "Wavorium.dll" from the staged
// installation, opened by vsthost's editor mode (a program of its own, as a host is) on the
// test run's display, with the window tree, the sizes and a screenshot read back.

#include "tests/support/TestEnvironment.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>

namespace
{
struct HostRun
{
    int exitCode = -1;
    juce::StringPairArray found; // "key: value" lines of the report
    juce::String output;
};

HostRun runHost(const juce::StringArray& editorArgs)
{
    juce::StringArray args{WAVORIUM_VSTHOST_PROGRAM,
                           stagedInstallFolder().getChildFile("Wavorium.dll").getFullPathName()};
    args.addArray(editorArgs);
    HostRun run;
    juce::ChildProcess host;
    if (!host.start(args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    run.output = host.readAllProcessOutput();
    host.waitForProcessToFinish(60000);
    run.exitCode = static_cast<int>(host.getExitCode());
    for (const auto& line : juce::StringArray::fromLines(run.output))
        if (line.contains(": "))
            run.found.set(line.upToFirstOccurrenceOf(": ", false, false),
                          line.fromFirstOccurrenceOf(": ", false, false).trim());
    return run;
}

bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty();
}

class WavoriumPluginEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasDisplay())
            GTEST_SKIP() << "needs the test run's X display";
        env.makeInstallFolder();
    }

    ScopedTestEnvironment env;
};
} // namespace

TEST_F(WavoriumPluginEditor, OpensAtItsSizeInsideTheHostsWindowPaintsAndCloses)
{
    const juce::File shot = env.root().getChildFile("editor.png");
    const HostRun run =
        runHost({"--editor", "2", "--opens", "2", "--screenshot", shot.getFullPathName()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto& f = run.found;

    // Opcode 13 before 14: the full view's rectangle, top and left 0.
    EXPECT_EQ(f["rect"], "0 0 700 800") << run.output;
    // Opcode 14 without a window, or with one that has gone: no editor.
    EXPECT_EQ(f["open without window"], "0");
    EXPECT_EQ(f["open in a window that has gone"], "0");
    // Opcode 14 twice: one editor window, a child of the host's, at the editor's size.
    EXPECT_EQ(f["open"], "1");
    EXPECT_EQ(f["editor windows"], "1");
    EXPECT_EQ(f["editor window"], "800x700");
    EXPECT_EQ(f["host window"], "800x700");
    // Opcode 15: 0, and no child left.
    EXPECT_EQ(f["close"], "0");
    EXPECT_EQ(f["editor windows after close"], "0");
    // The initialisation showed the splash.
    EXPECT_EQ(f["splash seen"], "472x265");
    // No button was down: no host idle call.
    EXPECT_EQ(f["host idle calls"], "0");

    ASSERT_EQ(f["screenshot"], "written");
    const juce::Image image = juce::ImageFileFormat::loadFrom(shot);
    ASSERT_TRUE(image.isValid());
    EXPECT_EQ(image.getWidth(), 800);
    EXPECT_EQ(image.getHeight(), 700);
    // The display window in the default scheme's colour shows through the skin.
    const juce::Colour lcd = image.getPixelAt(250, 100);
    EXPECT_NEAR(lcd.getRed(), 196, 3);
    EXPECT_NEAR(lcd.getGreen(), 197, 3);
    EXPECT_NEAR(lcd.getBlue(), 157, 3);
    // The player's window, not a plain fill: many colours on a sparse grid.
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 7)
        for (int x = 0; x < image.getWidth(); x += 7)
            colours.insert(image.getPixelAt(x, y).getARGB());
    EXPECT_GT(colours.size(), 100u);
}

TEST_F(WavoriumPluginEditor, OpenAndCloseTwentyTimesLeavesNoWindow)
{
    const HostRun run = runHost({"--editor", "0.3", "--cycles", "20"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.found["cycles"], "20, most editor windows: 1") << run.output;
    const juce::String windows = run.found["windows before cycles"];
    ASSERT_TRUE(windows.contains(", after: ")) << run.output;
    // The splash may still be up at the first count, never an editor's window at the last.
    EXPECT_LE(windows.fromFirstOccurrenceOf("after: ", false, false).getIntValue(),
              windows.upToFirstOccurrenceOf(",", false, false).getIntValue())
        << "every window of an editor goes with it";
}

TEST_F(WavoriumPluginEditor, TheControlsViewResizesTheHostsWindow)
{
    // A click on the tool bar's "Controls only" button (its corner at 704, 1) makes the editor
    // 800 x 400. A host that sizes windows is asked to; otherwise the editor climbs the
    // window tree itself: a host window of the editor's width, or up to 100 pixels wider,
    // follows; one wider than that is a frame of the host's own and is left alone.
    struct Case
    {
        bool hostSizesWindows;
        int extraWidth;
        const char* asked;
        const char* hostWindow;
    };
    const Case cases[] = {
        {true, 0, "800 400", "800x400"}, {true, 60, "800 400", "860x400"},
        {false, 0, "0 0", "800x400"},    {false, 60, "0 0", "860x400"},
        {false, 120, "0 0", "920x700"},
    };
    for (const auto& c : cases)
    {
        juce::StringArray args{
            "--editor", "3", "--click", "727,14", "--window-extra", juce::String(c.extraWidth)};
        if (!c.hostSizesWindows)
            args.add("--no-size-window");
        const HostRun run = runHost(args);
        const juce::String where = (c.hostSizesWindows ? "sizeWindow, " : "no sizeWindow, ") +
                                   juce::String(c.extraWidth) + " px wider";
        ASSERT_EQ(run.exitCode, 0) << where << "\n" << run.output;
        EXPECT_EQ(run.found["clicked"], "727 14") << where;
        EXPECT_EQ(run.found["editor window"], "800x400") << where << "\n" << run.output;
        EXPECT_EQ(run.found["size window asked"], c.asked) << where;
        EXPECT_EQ(run.found["host window"], c.hostWindow) << where;
        EXPECT_EQ(run.found["editor windows after close"], "0") << where;

        // Host idle calls (opcode 3) only while the button was down, 20 ms apart at least.
        EXPECT_EQ(run.found["host idle without button"], "0") << where << "\n" << run.output;
        if (run.found["host idle calls"].getIntValue() > 1)
        {
            EXPECT_GE(run.found["host idle closest gap ms"].getDoubleValue(), 20.0) << where;
        }
    }
}

// A host that stretches its window and the editor's window in it to 1000 x 900: the
// editor's window goes back to the view's size, not an 800 x 700 editor in a larger field.
TEST_F(WavoriumPluginEditor, AHostsStretchLeavesTheEditorAtItsViewsSize)
{
    const HostRun run = runHost({"--editor", "3", "--stretch", "1000,900"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.found["stretched"], "1000x900") << run.output;
    EXPECT_EQ(run.found["editor window"], "800x700") << run.output;
    EXPECT_EQ(run.found["editor windows after close"], "0");
}

TEST_F(WavoriumPluginEditor, AHostThatDestroysItsWindowBeforeClosingTheEditorSurvives)
{
    const HostRun run = runHost({"--editor", "1", "--destroy-window-first", "--cycles", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("host window destroyed first")) << run.output;
    EXPECT_EQ(run.found["close"], "0");
}
