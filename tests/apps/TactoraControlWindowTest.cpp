// The control program's window and look in process (no keyboard: the page's search finds
// no MIDI output of the empty simulated ports).

#include "apps/TactoraControl/ALookAndFeel.h"
#include "apps/TactoraControl/AppClass.h"
#include "apps/TactoraControl/MainAppWindow.h"
#include "keyboard/sim/SimulatedMidiPorts.h"
#include "tests/player_ui/KeptScreenshots.h"
#include "tests/support/ShownMenus.h"

#include <gtest/gtest.h>

namespace
{
TEST(TactoraControlWindow, FixedSizeNativeTitleBarAndThePageAtTheTopLeft)
{
    SimulatedMidiPorts ports;
    MainAppWindow window(&ports);
    window.centreWithSize(AppClass::windowWidth, AppClass::windowHeight);
    EXPECT_EQ(window.getName(), "Wavorium Tactora MIDI Control Center");
    EXPECT_FALSE(window.isResizable());
    EXPECT_TRUE(window.isUsingNativeTitleBar());
    // With the system's title bar JUCE draws none of its own (its height reads 0).
    EXPECT_EQ(window.getWidth(), 682);
    EXPECT_EQ(window.getHeight(), 328) << "the whole page, none of its rows cut";

    auto* content = dynamic_cast<MainComponent*>(window.getContentComponent());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->getPage().getBounds(), juce::Rectangle<int>(0, 0, 680, 328));
    EXPECT_TRUE(content->getPage().isVisible());
}

TEST(ALookAndFeel, ComboColoursFontAndTooltipSize)
{
    ALookAndFeel look;
    EXPECT_EQ(look.findColour(juce::ComboBox::outlineColourId), juce::Colour(0xFF959595));
    EXPECT_EQ(look.findColour(juce::ComboBox::buttonColourId), juce::Colour(0xFFD7D7D7));
    EXPECT_EQ(look.findColour(juce::ComboBox::arrowColourId), juce::Colour(0xFF595959));

    // The default sans-serif face draws: "Arial" itself or fontconfig's substitute for it.
    const auto typeface = look.getTypefaceForFont(juce::Font(12.0f));
    ASSERT_NE(typeface, nullptr);
    EXPECT_GT(typeface->getStringWidth("Level"), 0.0f) << look.getSansSerifSubstitute();

    // One line: the text's own width and height, plus 14 by 10.
    const juce::Font font(12.0f, juce::Font::plain);
    const auto oneLine = look.getTooltipSize("Level Setting");
    EXPECT_NEAR(oneLine.getWidth(), font.getStringWidthFloat("Level Setting") + 14.0f, 2.0f);
    EXPECT_NEAR(oneLine.getHeight(), font.getHeight() + 10.0f, 2.0f);

    // A long text wraps within 400 pixels.
    const auto wrapped = look.getTooltipSize(juce::String::repeatedString("Snapshot ", 80));
    EXPECT_LE(wrapped.getWidth(), 400 + 14);
    EXPECT_GT(wrapped.getHeight(), 3 * oneLine.getHeight() - 30);

    // Drawn: background, a one-pixel outline, the text inside.
    juce::Image image(juce::Image::ARGB, oneLine.getWidth(), oneLine.getHeight(), true);
    {
        juce::Graphics g(image);
        look.drawTooltip(g, "Level Setting", oneLine.getWidth(), oneLine.getHeight());
    }
    const auto background = look.findColour(juce::TooltipWindow::backgroundColourId);
    const auto outline =
        background.overlaidWith(look.findColour(juce::TooltipWindow::outlineColourId));
    EXPECT_NEAR(image.getPixelAt(0, 5).getRed(), outline.getRed(), 2);
    EXPECT_NEAR(image.getPixelAt(0, 5).getBlue(), outline.getBlue(), 2);
    EXPECT_EQ(image.getPixelAt(3, 3), look.findColour(juce::TooltipWindow::backgroundColourId));
}

TEST(ALookAndFeel, TheMessageBoxsIconStandsWholeInsideTheBox)
{
    ALookAndFeel look;
    juce::AlertWindow box("Keyboard Problem",
                          "The keyboard has not been detected. Please correct the problem and "
                          "try again.",
                          juce::MessageBoxIconType::InfoIcon);
    box.setLookAndFeel(&look);
    box.addButton("ok", 1);
    const auto shot = box.createComponentSnapshot(box.getLocalBounds());
    const auto background = box.findColour(juce::AlertWindow::backgroundColourId);

    // The icon's pixels in its column, inside the box's one-pixel outline.
    juce::Rectangle<int> drawn;
    for (int y = 1; y < shot.getHeight() - 1; ++y)
        for (int x = 1; x < ALookAndFeel::alertIconColumn; ++x)
            if (shot.getPixelAt(x, y) != background)
                drawn = drawn.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                        : drawn.getUnion({x, y, 1, 1});
    ASSERT_FALSE(drawn.isEmpty()) << "no icon";
    EXPECT_GT(drawn.getY(), 1) << "the icon is cut at the top";
    EXPECT_GT(drawn.getX(), 1) << "the icon is cut at the left";
    // The "i" is cut out whole: background shows inside the circle above its middle (the dot).
    const auto icon = ALookAndFeel::alertIconArea(box).toNearestInt();
    int cutOut = 0;
    for (int y = icon.getY() + icon.getHeight() / 5; y < icon.getCentreY() - 4; ++y)
        cutOut += shot.getPixelAt(icon.getCentreX(), y) == background ? 1 : 0;
    EXPECT_GT(cutOut, 0) << "the dot of the i";
    box.setLookAndFeel(nullptr);
}
// The controller list: its 128 items in eight groups of sixteen; the list and each group
// open inside the window, whole (no scrolling), in the combo boxes' grey rather than white.
TEST(TactoraControlWindow, TheControllerListOpensInGroupsThatStandWholeInTheWindow)
{
    // The program's look, as the program installs it.
    ALookAndFeel programLook;
    juce::LookAndFeel::setDefaultLookAndFeel(&programLook);
    SimulatedMidiPorts ports;
    MainAppWindow window(&ports);
    window.centreWithSize(AppClass::windowWidth, AppClass::windowHeight);
    auto* content = dynamic_cast<MainComponent*>(window.getContentComponent());
    ASSERT_NE(content, nullptr);
    auto& combo = content->getPage().getControllerCombo();
    EXPECT_EQ(combo.getNumItems(), 128);
    EXPECT_EQ(combo.getItemText(74), "74 - Brightness");
    combo.setSelectedItemIndex(74, juce::dontSendNotification);
    EXPECT_EQ(combo.getSelectedId(), 75);

    auto& look = programLook;
    ASSERT_EQ(&combo.getLookAndFeel(), &look);
    const auto grey = juce::Colour(ALookAndFeel::comboButtonColour);
    const int border = look.getPopupMenuBorderSize();
    const auto probe = [&](juce::Component& menu, const juce::String& name, int items)
    {
        auto* top = combo.getTopLevelComponent();
        const auto shot = top->createComponentSnapshot(top->getLocalBounds());
        keepShot(shot, name);
        const auto bounds = top->getLocalArea(menu.getParentComponent(), menu.getBounds());
        EXPECT_TRUE(top->getLocalBounds().contains(bounds)) << name << " " << bounds.toString();
        EXPECT_EQ(bounds.getHeight(), items * ALookAndFeel::menuItemHeight + 2 * border)
            << name << ": rows cut or scrolled";
        // Row 4 of the body lies between the look's faint stripes (every third row).
        EXPECT_EQ(shot.getPixelAt(bounds.getRight() - 3, bounds.getY() + 4), grey) << name;
    };

    combo.setEnabled(true);
    combo.showPopup();
    auto* groups = shownMenuIn(window);
    ASSERT_NE(groups, nullptr) << "the list does not open inside the window";
    probe(*groups, "controller-groups.png", 8);
    juce::PopupMenu::dismissAllActiveMenus();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    // The group of 64 to 79, opened as the list opens it.
    int n = 0;
    for (juce::PopupMenu::MenuItemIterator it(*combo.getRootMenu()); it.next(); ++n)
    {
        ASSERT_NE(it.getItem().subMenu, nullptr) << n;
        EXPECT_EQ(it.getItem().subMenu->getNumItems(), 16) << n;
        if (n != 4)
            continue;
        EXPECT_EQ(it.getItem().text, "64 to 79");
        juce::Label label;
        label.setSize(combo.getWidth(), combo.getHeight());
        auto group = *it.getItem().subMenu;
        group.setLookAndFeel(&look);
        group.showMenuAsync(look.getOptionsForComboBoxPopupMenu(combo, label));
        auto* shown = shownMenuIn(window);
        ASSERT_NE(shown, nullptr);
        probe(*shown, "controller-group-64.png", 16);
        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }
    EXPECT_EQ(n, 8);
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
} // namespace
