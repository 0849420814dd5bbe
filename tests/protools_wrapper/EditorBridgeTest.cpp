// The editor bridge on the recording window layer: where the child window goes, the class
// shared by all editors, idle on the host's tick, keys, mouse and drawing as VST opcodes.

#include "protools_wrapper/EditorHostWindow.h"
#include "tests/protools_wrapper/WrapperTestSupport.h"

using namespace WrapperTest;

// Drives the wrapper's editor handling through a scripted effect and a window layer that records
// instead of drawing, then checks the two logs against each other. SetViewPort with a host window
// makes a child window and hands it to the effect, while SetViewPort with null closes the effect's
// editor and destroys that child. The window class is shared state that outlives single editors,
// so the tests check both live windows and registration. Logs are cleared just before the step
// being counted, because the expected counts are exact.
TEST_F(WrapperFixture, TheEditorSitsAtTheBottomCentredInTheHostWindow)
{
    CVWrapperProcess& p = makeInstance();
    auto& layer = host->recordingLayer();
    struct Case
    {
        int16_t editorW, editorH;
        int32_t clientW, clientH;
        int32_t x, y, height;
    };
    // With a 600x400 editor in a 700x450 client area, x is (700 - 600) / 2 = 50 and y is 450 - 400
    // = 50. The last case fills the area, so both offsets are 0.
    const Case cases[] = {
        {600, 400, 700, 450, 50, 50, 400},
        {700, 400, 700, 450, 0, 50, 400}, // exactly as wide: at its own left
        {600, 450, 600, 450, 0, 0, 450},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.editorW * 10000 + c.clientW);
        // ERect runs top, left, bottom, right, so the height comes before the width.
        script().editorRect = ERect{0, 0, c.editorH, c.editorW};
        script().reset();
        // The host window starts with kVisible alone, so the clip flag found on it later must come
        // from opening the editor.
        const PTNativeWindow parent =
            layer.makeHostWindow(c.clientW, c.clientH, PTWindowStyle::kVisible);
        ASSERT_EQ(p.SetViewPort(&host->makeWindow(parent)), 0);
        const auto opens = script().callsOf(effEditOpen);
        ASSERT_EQ(opens.size(), 1u);
        // The handle the effect receives in effEditOpen is the wrapper's child window, not the
        // host's own window, which is checked as its parent below.
        const auto child = static_cast<PTNativeWindow>(script().editorParent);
        const auto* r = layer.windowRecord(child);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->parent, parent);
        EXPECT_EQ(r->className, "TemplateLocal");
        EXPECT_EQ(r->title, "Window");
        EXPECT_EQ(r->style,
                  PTWindowStyle::kChild | PTWindowStyle::kVisible | PTWindowStyle::kClipChildren);
        EXPECT_EQ(r->x, c.x);
        EXPECT_EQ(r->y, c.y);
        EXPECT_EQ(r->width, c.editorW);
        EXPECT_EQ(r->height, c.height);
        EXPECT_EQ(r->userData, p.getLinker());
        EXPECT_TRUE(r->shown);
        EXPECT_TRUE(r->onTop);
        // The parent clips its children now.
        EXPECT_EQ(layer.getStyle(parent), PTWindowStyle::kVisible | PTWindowStyle::kClipChildren);

        // Closing inside the loop lets the next case start without an editor, and leaves no user
        // of the class for the check after the loop.
        ASSERT_EQ(p.SetViewPort(nullptr), 0);
        EXPECT_EQ(script().callsOf(effEditClose).size(), 1u);
        EXPECT_EQ(layer.windowRecord(child), nullptr);
    }
    EXPECT_FALSE(layer.isClassRegistered("TemplateLocal"));
}

TEST_F(WrapperFixture, TwoEditorsShareOneWindowClass)
{
    CVWrapperProcess& first = makeInstance();
    PTStandInHost::Instance* i2 = nullptr;
    ASSERT_EQ(host->createInstance(&i2), 0);
    auto& second = *dynamic_cast<CVWrapperProcess*>(i2->process);
    auto& layer = host->recordingLayer();
    // Clears what creating the instances logged, so the count of registrations below covers only
    // the two opens.
    layer.clearCalls();

    ASSERT_EQ(first.SetViewPort(&host->makeWindow(layer.makeHostWindow(700, 450))), 0);
    ASSERT_EQ(second.SetViewPort(&host->makeWindow(layer.makeHostWindow(700, 450))), 0);
    EXPECT_EQ(EditorHostWindow::liveCount(), 2);
    EXPECT_EQ(std::count(layer.calls().begin(), layer.calls().end(), "registerClass TemplateLocal"),
              1);
    // The class must survive the first close because the second editor's window still uses it.
    // Only the last close may unregister it.
    first.SetViewPort(nullptr);
    EXPECT_TRUE(layer.isClassRegistered("TemplateLocal"));
    second.SetViewPort(nullptr);
    EXPECT_FALSE(layer.isClassRegistered("TemplateLocal"));
    EXPECT_EQ(EditorHostWindow::liveCount(), 0);
}

TEST_F(WrapperFixture, WindowFailuresLeaveNoEditorAndNoRegistration)
{
    CVWrapperProcess& p = makeInstance();
    auto& layer = host->recordingLayer();
    struct Case
    {
        const char* what;
        int32_t registerFailure, createFailure;
    };
    // SetViewPort must return the injected code unchanged. In the creation case registration
    // succeeds first, so the failed open also has to undo it.
    for (const Case c : {Case{"registration", 1407, 0}, Case{"creation", 0, 1401}})
    {
        SCOPED_TRACE(c.what);
        script().reset();
        layer.registerFailure = c.registerFailure;
        layer.createFailure = c.createFailure;
        EXPECT_EQ(p.SetViewPort(&host->makeWindow(layer.makeHostWindow(700, 450))),
                  c.registerFailure != 0 ? c.registerFailure : c.createFailure);
        // Cleared here because no later pass of the loop would reset the creation failure, whereas
        // the second pass sets the registration failure back to 0.
        layer.createFailure = 0;
        EXPECT_TRUE(script().callsOf(effEditOpen).empty());
        EXPECT_EQ(EditorHostWindow::liveCount(), 0);
        EXPECT_FALSE(layer.isClassRegistered("TemplateLocal"));
        EXPECT_FALSE(p.getLinker()->isEditorOpen());
    }
}

TEST_F(WrapperFixture, AnEffectWithoutAnEditorOpensNothing)
{
    script().hasEditor = false;
    CVWrapperProcess& p = makeInstance();
    EXPECT_EQ(p.SetViewPort(&host->makeWindow(host->recordingLayer().makeHostWindow(700, 450))), 0);
    EXPECT_TRUE(script().callsOf(effEditOpen).empty());
    // Starts with nonzero values, so the zeros below show that GetViewRect wrote an empty
    // rectangle instead of leaving its argument alone.
    PTRect r{1, 2, 3, 4};
    EXPECT_EQ(p.GetViewRect(&r), 0);
    EXPECT_EQ(r.bottom, 0);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(p.SetViewPort(nullptr), 0);
    EXPECT_TRUE(script().callsOf(effEditClose).empty());
}

TEST_F(WrapperFixture, EditorRectangleIdleDrawMouseAndKeys)
{
    CVWrapperProcess& p = makeInstance();
    script().editorRect = ERect{0, 0, 300, 500};
    PTRect r;
    // No view port has been set in this test, so the size must be available before any editor
    // window exists.
    EXPECT_EQ(p.GetViewRect(&r), 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom, 300);
    EXPECT_EQ(r.right, 500);

    // Idle: one opcode 19 per host tick, also through the effect's own idle request.
    script().reset();
    host->advanceTick();
    p.DoIdle();
    p.DoIdle();
    script().host(p.getLinker()->getEffect(), audioMasterIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(script().callsOf(effEditIdle).size(), 1u);
    // The log is not cleared between ticks, so the count of 2 below is one idle from each tick.
    // This second one comes from the effect's request alone, without DoIdle.
    host->advanceTick();
    script().host(p.getLinker()->getEffect(), audioMasterIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(script().callsOf(effEditIdle).size(), 2u);

    script().reset();
    PTRect area{1, 2, 30, 40};
    // Draw has to reach both the effect and the base class. Clearing the host's log ties the base
    // call to this Draw.
    host->clearCalls();
    p.Draw(&area);
    EXPECT_EQ(script().callsOf(effEditDraw).size(), 1u);
    EXPECT_TRUE(hasCall(host->calls(), "CEffectProcess::Draw"));

    PTEventRecord mouse;
    mouse.what = PTEventKind::kMouseDown;
    // The horizontal position travels as the index and the vertical one as the value. Using
    // different numbers exposes a swap.
    mouse.whereH = 120;
    mouse.whereV = 45;
    p.MouseDown(&mouse);
    const auto mouseCalls = script().callsOf(effEditMouse);
    ASSERT_EQ(mouseCalls.size(), 1u);
    EXPECT_EQ(mouseCalls[0].index, 120);
    EXPECT_EQ(mouseCalls[0].value, 45);

    struct Case
    {
        int16_t kind;
        char character;
        VstInt32 opcode;
        VstIntPtr virtualKey;
    };
    // A character without a virtual key, such as 'a', is still sent to the effect, with 0 as the
    // value.
    const Case cases[] = {
        {PTEventKind::kKeyDown, '2', effEditKeyDown, 26},
        {PTEventKind::kKeyDown, 'a', effEditKeyDown, 0},
        {PTEventKind::kKeyUp, '+', effEditKeyUp, 35},
        {PTEventKind::kKeyUp, '-', effEditKeyUp, 37},
        {PTEventKind::kKeyDown, '1', effEditKeyDown, 25},
        {PTEventKind::kKeyDown, '3', effEditKeyDown, 27},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.character);
        script().reset();
        PTEventRecord key;
        key.what = c.kind;
        // Only the low byte of the message is the character. For '2' the message is 0x1232 and the
        // effect must get index 0x32, so the upper bits have to be masked off.
        key.message = 0x1200 | static_cast<unsigned char>(c.character);
        // The modifiers arrive as the float argument: 0x0100 becomes 256.0f.
        key.modifiers = 0x0100;
        EXPECT_TRUE(p.HandleKeystroke(&key));
        const auto calls = script().callsOf(c.opcode);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].index, static_cast<unsigned char>(c.character));
        EXPECT_EQ(calls[0].value, c.virtualKey);
        EXPECT_EQ(calls[0].opt, 256.0f);
    }
    // Other kinds are not handled; an effect answering 0 is not handled either.
    PTEventRecord other;
    other.what = PTEventKind::kMouseUp;
    EXPECT_FALSE(p.HandleKeystroke(&other));
    script().keyAnswer = 0;
    // Back to a key kind, so that the effect's answer is the only reason left for a false result.
    other.what = PTEventKind::kKeyDown;
    EXPECT_FALSE(p.HandleKeystroke(&other));
}

TEST(VstAsciiToVirtualKey, MapsTheFiveKeysAndWritesNothingForNull)
{
    const std::pair<char, int32_t> cases[] = {{'+', 35}, {'-', 37}, {'1', 25}, {'2', 26},
                                              {'3', 27}, {'4', 0},  {'a', 0},  {'\0', 0}};
    for (const auto& [c, expected] : cases)
    {
        // The start value is neither 0 nor a mapped key, so an unmapped character passes only if 0
        // is really written.
        int32_t key = -5;
        VstAsciiToVirtualKey(c, &key);
        EXPECT_EQ(key, expected) << c;
    }
    // There is no result to compare; the call passes by returning without writing through the null
    // pointer.
    VstAsciiToVirtualKey('+', nullptr);
}
