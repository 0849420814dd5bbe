/*
 * Sets up image buttons from plain images by wrapping each one in a drawable. JUCE's setImages()
 * copies the drawables it is given, so the pressed and disabled setters can use temporaries. The
 * on/off pair is kept in members, because lookAndFeelChanged() recolours it and hands it over
 * again whenever the scheme changes.
 */
#include "player_ui/CImageButton.h"

namespace
{
std::unique_ptr<juce::DrawableImage> drawableOf(const juce::Image& image)
{
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage(image);
    return drawable;
}
} // namespace

CImageButton::CImageButton(CVLookAndFeel* lnf, bool isTinted)
    : juce::DrawableButton({}, juce::DrawableButton::ImageRaw)
    , lcdLookAndFeel(lnf)
    , tinted(isTinted)
{
}

CImageButton::~CImageButton() = default;

void CImageButton::setOnOffImages(const juce::Image& off, const juce::Image& on)
{
    normalDrawable = drawableOf(off);
    onDrawable = drawableOf(on);
    setSize(off.getWidth(), off.getHeight());
    lookAndFeelChanged();
}

void CImageButton::setDownImages(const juce::Image& normal, const juce::Image& down)
{
    const auto n = drawableOf(normal);
    const auto d = drawableOf(down);
    setImages(n.get(), nullptr, d.get());
    setSize(normal.getWidth(), normal.getHeight());
}

void CImageButton::setDownAndDisabledImages(const juce::Image& normal, const juce::Image& down,
                                            const juce::Image& disabled)
{
    const auto n = drawableOf(normal);
    const auto d = drawableOf(down);
    const auto x = drawableOf(disabled);
    setImages(n.get(), nullptr, d.get(), x.get());
    setSize(normal.getWidth(), normal.getHeight());
}

// Reached from setOnOffImages() and from JUCE, which may call it before there are pictures. That
// setter fills both drawables before calling here, so testing normalDrawable covers onDrawable
// too.
void CImageButton::lookAndFeelChanged()
{
    juce::DrawableButton::lookAndFeelChanged();
    if (!tinted || lcdLookAndFeel == nullptr || normalDrawable == nullptr)
        return;
    // A default Colour is fully transparent, so no background is filled behind the picture in
    // either toggle state.
    setColour(backgroundColourId, juce::Colour());
    setColour(backgroundOnColourId, juce::Colour());
    const auto ink = lcdLookAndFeel->getLcdText();
    normalDrawable->setOverlayColour(ink);
    onDrawable->setOverlayColour(ink);
    // The button holds copies, so a new overlay colour shows only after the drawables are set
    // again.
    setImages(normalDrawable.get(), nullptr, nullptr, nullptr, onDrawable.get());
}

CMidiImageButton::CMidiImageButton(IVelmoraInstrument* playerInterface,
                                   IVelmoraEditor* editorInterface, int32_t index,
                                   CVLookAndFeel* lnf)
    : CImageButton(lnf, false)
    , player(playerInterface)
    , editor(editorInterface)
    , parameterIndex(index)
{
}

void CMidiImageButton::mouseDown(const juce::MouseEvent& e)
{
    if (e.mods.isCtrlDown())
    {
        // The press never reaches the base class here, so the button does not go down and no click
        // follows.
        if (editor != nullptr)
            editor->showMidiBubble(parameterIndex, this, -1);
        return;
    }
    CImageButton::mouseDown(e);
}

void CMidiImageButton::mouseUp(const juce::MouseEvent& e)
{
    if (e.mods.isCtrlDown())
        return;
    CImageButton::mouseUp(e);
}
