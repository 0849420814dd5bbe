// The editor bridge on a real X11 display: the scripted effect paints its editor into the
// child window the wrapper made inside the host's window; the screen shows it at the bottom,
// centred, and nothing of it once the editor is closed.

#include "platform/protools/X11WindowLayer.h"
#include "protools_wrapper/EditorHostWindow.h"
#include "tests/protools_wrapper/WrapperTestSupport.h"

#include <cstdlib>

using namespace WrapperTest;

namespace
{
constexpr uint32_t kEditorColour = 0x00C02020;
constexpr int64_t kHostBackground = 0x000000;

bool near(int64_t pixel, uint32_t rgb)
{
    if (pixel < 0)
        return false;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const auto a = static_cast<int32_t>((pixel >> shift) & 0xFF);
        const auto b = static_cast<int32_t>((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > 8)
            return false;
    }
    return true;
}
} // namespace

TEST(WrapperEditorOnX11, TheEditorShowsAtTheBottomCentredAndGoesWhenClosed)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    X11WindowLayer layer;
    ASSERT_TRUE(layer.isOpen());

    ScopedTestEnvironment env;
    script().restoreDefaults();
    script().paintWithX11 = true;
    script().editorColour = kEditorColour;
    script().editorRect = ERect{0, 0, 400, 600};
    pointInstallDirAt(fakeFolder());
    PTStandInHost host(&layer);
    std::string error;
    ASSERT_TRUE(host.openLinked(&NewWrapperGroup, error)) << error;
    ASSERT_EQ(host.registerTypes(), 0);
    PTStandInHost::Instance* i = nullptr;
    ASSERT_EQ(host.createInstance(&i), 0);

    const PTNativeWindow parent = layer.makeHostWindow(700, 450, PTWindowStyle::kVisible);
    ASSERT_NE(parent, 0u);
    ASSERT_EQ(i->process->SetViewPort(&host.makeWindow(parent)), 0);
    EXPECT_EQ(EditorHostWindow::liveCount(), 1);
    EXPECT_TRUE(layer.isClassRegistered("TemplateLocal"));
    layer.sync();

    struct Probe
    {
        int32_t x, y;
        bool editor;
    };
    const Probe probes[] = {
        {50, 50, true},   {349, 249, true},  {649, 449, true}, // corners and middle
        {49, 200, false}, {650, 200, false},                   // left and right of it
        {300, 49, false}, {10, 10, false},                     // above it
    };
    for (const auto& p : probes)
    {
        const int64_t pixel = layer.pixel(parent, p.x, p.y);
        if (p.editor)
            EXPECT_TRUE(near(pixel, kEditorColour))
                << p.x << "," << p.y << " is " << std::hex << pixel;
        else
            EXPECT_TRUE(near(pixel, kHostBackground))
                << p.x << "," << p.y << " is " << std::hex << pixel;
    }

    ASSERT_EQ(i->process->SetViewPort(nullptr), 0);
    layer.sync();
    EXPECT_TRUE(near(layer.pixel(parent, 349, 249), kHostBackground));
    EXPECT_EQ(EditorHostWindow::liveCount(), 0);
    EXPECT_FALSE(layer.isClassRegistered("TemplateLocal"));
    layer.destroyWindow(parent);
}
