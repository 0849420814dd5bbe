/*
 * Shows the about text, the display options and the LCD colour field on one panel. The constructor
 * reads the option states from the player; a later click goes through buttonClicked, which writes
 * the new state to the player and then to the button. Showing the panel also starts the scrolling
 * text's timer, and hiding it stops the timer. The text is drawn into an image kept until the next
 * resize, and paint copies a moving window of it, tinted with the current LCD text colour.
 */
#include "player_ui/CAboutPanel.h"

#include "player/IVelmoraInstrument.h"
#include "player/presets/PresetVocabulary.h"
#include "player_ui/SkinImages.h"

namespace
{
const juce::Identifier idProperty("velmora_id");
constexpr const char* kProductVersion = "2.5.1";
constexpr const char* kBuildNumber = "28160";
} // namespace

// The editor may be null, but the look-and-feel is used at once and must not be.
CSkinSelect::CSkinSelect(IVelmoraEditor* editorInterface, CVLookAndFeel* lnf)
    : CVLcdLabel(lnf)
    , editor(editorInterface)
    , lookAndFeel(lnf)
{
    transparent = true;
    lookAndFeelChanged();
    setJustificationType(juce::Justification::centred);
    setText(lookAndFeel->getLcdSchemeCode(), juce::dontSendNotification);
}

void CSkinSelect::mouseDown(const juce::MouseEvent&)
{
    // The scheme is chosen inside this call, so -1 below applies no menu result and just brings
    // the editor and the code shown here up to date.
    lookAndFeel->chooseLcdScheme();
    applyChoice(-1);
}

void CSkinSelect::applyChoice(int menuResult)
{
    if (menuResult >= 0)
        lookAndFeel->applySchemeMenuResult(menuResult);
    if (editor != nullptr)
        editor->refresh();
    setText(lookAndFeel->getLcdSchemeCode(), juce::dontSendNotification);
}

CScrollableText::CScrollableText(CVLookAndFeel* lnf)
    : lookAndFeel(lnf)
{
    // White serves only as an opaque colour: paint uses the image's alpha and takes the visible
    // colour from the look-and-feel.
    text.append(aboutText(), juce::Font(12.0f, juce::Font::plain), juce::Colours::white);
    text.setJustification(juce::Justification::topLeft);
}

CScrollableText::~CScrollableText()
{
    stopTimer();
}

juce::String CScrollableText::aboutText()
{
    juce::String s;
    s << "Wavorium " << kProductVersion << " (" << kBuildNumber << ")\n";
    s << __DATE__ << " " << __TIME__ << "\n";
    for (const auto& line : aboutCredits)
    {
        // The first empty entry ends the credits; entries are joined as they stand, with no line
        // break added.
        if (line.isEmpty())
            break;
        s << line;
    }
    return s;
}

void CScrollableText::setVisible(bool shouldBeVisible)
{
    // Showing the text again, even when it is already visible, restarts it from its first line
    // with a new pause of kStillMs.
    if (shouldBeVisible)
    {
        startTimer(kTimerMs);
        startTick = getTickCount() + kStillMs;
        scrollPosition = getHeight();
    }
    else
    {
        stopTimer();
    }
    juce::Component::setVisible(shouldBeVisible);
}

void CScrollableText::resized()
{
    // Laid out when first needed: the panel is built with the editor, before the standalone
    // program opens its audio device, and the text's layout loads every glyph it uses.
    rendered.reset();
    scrollPosition = getHeight();
}

void CScrollableText::render() const
{
    if (rendered != nullptr)
        return;
    juce::TextLayout layout;
    layout.createLayout(text, static_cast<float>(juce::jmax(1, getWidth())));
    const int width = juce::jmax(1, static_cast<int>(std::ceil(layout.getWidth())));
    // The image holds a blank strip as tall as the component, then the text. Position getHeight()
    // therefore shows the top of the text, and position 0 an empty view.
    totalHeight = static_cast<int>(std::ceil(layout.getHeight())) + getHeight();
    rendered =
        std::make_unique<juce::Image>(juce::Image::ARGB, width, juce::jmax(1, totalHeight), true);
    juce::Graphics g(*rendered);
    layout.draw(g, juce::Rectangle<float>(0.0f, static_cast<float>(getHeight()), layout.getWidth(),
                                          layout.getHeight()));
}

int32_t CScrollableText::getTotalHeight() const
{
    render();
    return totalHeight;
}

void CScrollableText::step()
{
    const uint32_t now = getTickCount();
    // The position follows from the time elapsed, not from the number of calls, so late calls do
    // not slow the scroll. Until startTick has passed the text stands still, which also keeps the
    // unsigned difference from going below zero.
    if (now > startTick)
    {
        scrollPosition = static_cast<int32_t>((now - startTick) / kMsPerPixel) + getHeight();
        render();
        // With a height of 110 and a text of 500 pixels, totalHeight is 610: position 611 becomes
        // 1, a nearly blank view into which the text rises from below.
        if (totalHeight > 0 && scrollPosition > totalHeight)
            scrollPosition %= totalHeight;
        repaint();
    }
}

void CScrollableText::paint(juce::Graphics& g)
{
    render();
    g.setColour(lookAndFeel->getLcdText());
    // Source and destination have the same size, so nothing is scaled; where the source reaches
    // past the image's end, nothing is drawn.
    g.drawImage(*rendered, 0, 0, getWidth(), getHeight(), 0, scrollPosition, getWidth(),
                getHeight(), true);
}

CAboutPanel::CAboutPanel(IVelmoraInstrument* playerInterface, IVelmoraEditor* editorInterface,
                         CVLookAndFeel* lnf)
    : makerLogo(SKIN_IMAGE(about_logo))
    , productTitle(SKIN_IMAGE(about_title))
    , optionFrame(SKIN_IMAGE(about_frame))
    , player(playerInterface)
    , editor(editorInterface)
    , lookAndFeel(lnf)
    , schemeField(editorInterface, lnf)
    , animationBox(lnf, true)
    , popupOnRestBox(lnf, true)
    , popupOnClickBox(lnf, true)
    , assignationBox(lnf, true)
    , scrollingText(lnf)
    , closeButton(lnf)
{
    setSize(kWidth, kHeight);
    addAndMakeVisible(schemeField);
    schemeField.setBounds(232, 63, 41, 16);

    const auto addCaption = [this](const juce::String& text, int y)
    {
        auto* label = captions.add(new CVLcdLabel(text, lookAndFeel));
        label->transparent = true;
        label->lookAndFeelChanged();
        // Captions reach from x = 50 to 250 and "LCD COLOR" lies above the colour field, which
        // starts at 232; if it took clicks, the field's left 18 pixels would be dead.
        label->setInterceptsMouseClicks(false, false);
        addAndMakeVisible(label);
        label->setBounds(50, y, 200, 16);
    };
    const auto addOption =
        [this, &addCaption](CImageButton& box, const juce::String& text, int y, int id, bool state)
    {
        addCaption(text, y);
        box.setOnOffImages(SKIN_IMAGE(option_off), SKIN_IMAGE(option_on));
        box.getProperties().set(idProperty, id);
        box.setToggleState(state, juce::dontSendNotification);
        box.addListener(this);
        addAndMakeVisible(box);
        box.setTopLeftPosition(231, y);
    };
    addCaption("LCD COLOR", 63);
    addOption(animationBox, "SHOW ANIMATION", 82, animationOption,
              player != nullptr && player->getShowAnimation() != 0);
    addCaption("SHOW CONTROL POPUP WHEN:", 101);
    addOption(popupOnClickBox, "MOUSE CLICKS ON CONTROL", 124, popupOnClickOption,
              player != nullptr && player->getPopupOnClick() != 0);
    addOption(popupOnRestBox, "MOUSE RESTS ON CONTROL", 143, popupOnRestOption,
              player != nullptr && player->getPopupOnMouseOver() != 0);
    addOption(assignationBox, "SHOW ASSIGNATION LCDS", 162, assignationOption,
              player != nullptr && player->getShowAssignments() != 0);

    closeButton.getProperties().set(idProperty, static_cast<int>(closeId));
    closeButton.addListener(this);
    addAndMakeVisible(closeButton);
    closeButton.setTopLeftPosition(700 - closeButton.getWidth(), 15);

    scrollingText.setBounds(305, 65, 200, 110);
    // Added hidden, so that its timer does not run before the panel is shown.
    addChildComponent(scrollingText);
}

CAboutPanel::~CAboutPanel() = default;

CImageButton& CAboutPanel::getOption(int option)
{
    switch (option)
    {
    case animationOption:
        return animationBox;
    case popupOnRestOption:
        return popupOnRestBox;
    case popupOnClickOption:
        return popupOnClickBox;
    default:
        return assignationBox;
    }
}

void CAboutPanel::setVisible(bool shouldBeVisible)
{
    juce::Component::setVisible(shouldBeVisible);
    // Hiding a parent does not call setVisible on its children, so the text must be told itself or
    // its timer would run on.
    scrollingText.setVisible(shouldBeVisible);
}

void CAboutPanel::buttonClicked(juce::Button* button)
{
    const int id = button->getProperties().getWithDefault(idProperty, 0);
    if (id == closeId)
    {
        if (editor != nullptr)
            editor->toggleAbout(0);
        return;
    }
    // Without a player the click changes nothing, not even the button.
    if (id < animationOption || id > assignationOption || player == nullptr)
        return;
    const bool state = !button->getToggleState();
    switch (id)
    {
    case animationOption:
        player->setShowAnimation(state ? 1 : 0);
        break;
    case popupOnRestOption:
        player->setPopupOnMouseOver(state ? 1 : 0);
        break;
    case popupOnClickOption:
        player->setPopupOnClick(state ? 1 : 0);
        break;
    // An id within the range but without its own case would land here and be treated as the
    // assignation option.
    default:
        player->setShowAssignments(state ? 1 : 0);
        if (editor != nullptr)
            editor->assignationLcdsChanged();
        break;
    }
    button->setToggleState(state, juce::dontSendNotification);
}

void CAboutPanel::paint(juce::Graphics& g)
{
    g.fillAll(lookAndFeel->getLcdBackground().withAlpha(0.9f));
    g.setColour(lookAndFeel->getLcdText());
    g.drawImageAt(makerLogo, 500, 55, true);
    g.drawImageAt(productTitle, 29, 9, true);
    // Each frame starts one pixel above its field or box, placed at 63, 82, 124, 143 and 162 in
    // the constructor; move both together. The caption at 101 has no box and so no frame.
    for (int y : {62, 81, 123, 142, 161})
        g.drawImageAt(optionFrame, 230, y, true);
}
