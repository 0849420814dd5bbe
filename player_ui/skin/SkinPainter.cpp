/*
 * Draws the player's skin in code and offers it as a list of named images, each with a function
 * that paints it on demand. Small helpers for metal, wells, captions and section frames are shared
 * by the larger painters, which work in their own image's coordinates. The two panel pictures are
 * painted once, kept in a cache and then composited into the three backgrounds and the transition
 * frames. That cache is a static map without a lock, so the draw functions must run on one thread
 * at a time. Building the list paints nothing; the work happens when the caller invokes an entry's
 * function.
 */
#include "player_ui/skin/SkinPainter.h"

#include <cmath>
#include <map>

namespace SkinPainter
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Rectangle;

constexpr float kPi = juce::MathConstants<float>::pi;

// In the full view the parts tile the window: the preset panel covers 30 + 330 = 360 rows, where
// the control panel starts, and 360 + 340 = 700. The editor's header repeats the width, the full
// height and both control panel tops, so a change here has to be made there as well.
constexpr int kWidth = 800;
constexpr int kFullHeight = 700;
constexpr int kControlTop = 360; // control panel in the full view
constexpr int kControlHeight = 340;
constexpr int kPresetTop = 30;
constexpr int kPresetHeight = 330;
constexpr int kControlsViewTop = 60; // control panel in the controls view

// The envelope sliders' visible cap: x 2 to 23 of the slider, where its highlight frame is.
constexpr int kSliderCapLeft = 2;
constexpr int kSliderCapWidth = 21;
// 12.5 pixels from a slider's left edge. Tracks and their letters are aligned to the cap through
// these constants, so moving the cap here moves them along.
constexpr float kSliderCapCentre = kSliderCapLeft + kSliderCapWidth * 0.5f;

// The preset list's window: the preset panel paints background 2 over its children, so
// these pixels stay clear in the views that show the browser.
const Rectangle<int> kLcdWindow{40, 55, 720, 280};

// Panel palette: dark anodised aluminium with a steel-blue accent.
const Colour kPanelTop{0xff33373f};
const Colour kPanelBottom{0xff1c1e23};
const Colour kEngraving{0xffc9d2de};
const Colour kEngravingDim{0xff7d8796};
const Colour kAccent{0xff5f9ad8};
const Colour kRecess{0xff0c0d10};
const Colour kBezelLight{0xff555b66};

// The typeface is the platform's default sans-serif, so lettering can differ in shape and width
// between build machines. Text boxes have fixed sizes and do not adapt to it.
juce::Font font(float height, bool bold = false)
{
    return juce::Font(juce::Font::getDefaultSansSerifFontName(), height,
                      bold ? juce::Font::bold : juce::Font::plain);
}

// A memo of drawn images, so that composites reuse their parts within one run.
Image memo(const char* key, const std::function<Image()>& draw)
{
    // The key alone identifies a picture: on a hit the draw function is ignored, so two different
    // pictures must not share a key. A draw function may call memo again, as the full background
    // does for its panels; the inner images are then inserted first, which a std::map tolerates
    // without disturbing its other entries.
    static std::map<std::string, Image> images;
    auto found = images.find(key);
    if (found == images.end())
        found = images.emplace(key, draw()).first;
    // A juce::Image is a counted handle, so the copy returned shares its pixels with the cache.
    // Callers may draw from it but must not paint into it, or each later user of the key would get
    // the change.
    return found->second;
}

// The gradient runs over the area's own height, so the same colours stretch or shrink with the
// area. On return the graphics context still holds the nearly transparent white of the last grain
// line, so set a colour or an opacity before drawing anything else.
void brushedMetal(Graphics& g, Rectangle<int> area, Colour top, Colour bottom)
{
    g.setGradientFill(juce::ColourGradient(top, 0.0f, static_cast<float>(area.getY()), bottom, 0.0f,
                                           static_cast<float>(area.getBottom()), false));
    g.fillRect(area);
    // Fine horizontal grain, deterministic so every build draws the same pixels.
    juce::Random grain(0x57a9);
    for (int y = area.getY(); y < area.getBottom(); y += 2)
    {
        // The alpha lies between 0.012 and 0.032, about 3 to 8 of 255, enough to break up the
        // gradient without showing as stripes. The generator restarts from its seed on each call,
        // so areas of equal height get the same grain.
        g.setColour(juce::Colours::white.withAlpha(0.012f + 0.02f * grain.nextFloat()));
        g.drawHorizontalLine(y, static_cast<float>(area.getX()),
                             static_cast<float>(area.getRight()));
    }
}

void recess(Graphics& g, Rectangle<float> area, float corner)
{
    g.setColour(kRecess);
    g.fillRoundedRectangle(area, corner);
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.drawRoundedRectangle(area, corner, 1.0f);
    g.setColour(kBezelLight.withAlpha(0.7f));
    // The light lower lip lies outside the area, on the pixel row just beneath it, and stops where
    // the corners begin to round. A caller has to leave that row free: the 15-high slots of the
    // assignment backdrop start at row 3, so their lip is on row 18 of 20.
    g.drawLine(area.getX() + corner, area.getBottom() + 0.5f, area.getRight() - corner,
               area.getBottom() + 0.5f, 1.0f);
}

void screw(Graphics& g, float cx, float cy)
{
    g.setGradientFill(juce::ColourGradient(Colour(0xff9aa1ab), cx - 3, cy - 3, Colour(0xff3a3e45),
                                           cx + 3, cy + 3, false));
    g.fillEllipse(cx - 4, cy - 4, 8, 8);
    g.setColour(Colour(0xff1a1c20));
    g.drawLine(cx - 2.5f, cy + 2.5f, cx + 2.5f, cy - 2.5f, 1.2f);
}

// The text stays on one line and may be squeezed to 80 percent of its width before it is
// shortened, so a label that is slightly too long still reads in full.
void caption(Graphics& g, const juce::String& text, Rectangle<int> area, float height = 9.0f,
             Colour colour = kEngraving)
{
    g.setColour(colour);
    g.setFont(font(height, true));
    g.drawFittedText(text, area, juce::Justification::centred, 1, 0.8f);
}

// One section of the control panel: an engraved frame with its title on the top edge.
void section(Graphics& g, Rectangle<int> area, const juce::String& title)
{
    g.setColour(kEngravingDim.withAlpha(0.6f));
    g.drawRoundedRectangle(area.toFloat(), 4.0f, 1.0f);
    // The width is estimated from the letter count, not measured: MASTER gives 6 x 7 + 10 = 52
    // pixels, while LFO would give 31 and is raised to 40.
    const int titleWidth = juce::jmax(40, title.length() * 7 + 10);
    const Rectangle<int> titleArea(area.getCentreX() - titleWidth / 2, area.getY() - 6, titleWidth,
                                   12);
    // The patch breaks the frame line behind the title, so it must come after the frame and before
    // the text. Its colour is mixed to sit close to the panel's gradient near row 44, where the
    // sections have their top edge; a section placed much lower would show the patch as a lighter
    // bar.
    g.setColour(kPanelTop.interpolatedWith(kPanelBottom, 0.2f));
    g.fillRect(titleArea.reduced(0, 3));
    caption(g, title, titleArea, 9.0f, kAccent.brighter(0.3f));
}

// One knob's place and caption. The position is the corner of the knob's square, so the centre is
// found by adding half of kKnobSize.
struct KnobSpot
{
    int x, y;
    const char* label;
};
// The performance knobs' top-left corners in the control panel and their captions.
constexpr KnobSpot kKnobs[] = {
    {55, 61, "LEVEL"},    {131, 61, "CUTOFF"},  {173, 61, "RESO"},    {235, 61, "RATE"},
    {276, 61, "AMOUNT"},  {349, 61, "PARAM 1"}, {391, 61, "PARAM 2"}, {434, 61, "PARAM 3"},
    {477, 61, "PARAM 4"}, {550, 61, "CHORUS"},  {593, 61, "DELAY"},
};
// Also the width and frame height of the performance knobs' film strips, so the seat and the scale
// painted here share their centre with the knob image laid over them.
constexpr int kKnobSize = 38;

// The control panel's artwork, 800 x 340, in the panel's own coordinates.
Image controlPanelArt()
{
    Image image(Image::ARGB, kWidth, kControlHeight, true);
    Graphics g(image);
    // The metal covers the whole image and has to come first, because the sections, wells and
    // captions are painted straight on top of it.
    brushedMetal(g, image.getBounds(), kPanelTop, kPanelBottom);
    g.setColour(juce::Colours::black);
    g.drawHorizontalLine(0, 0.0f, kWidth);
    g.setColour(kBezelLight);
    g.drawHorizontalLine(1, 0.0f, kWidth);

    g.setColour(kEngraving);
    g.setFont(font(15.0f, true));
    g.drawText("WAVORIUM", Rectangle<int>(22, 10, 160, 22), juce::Justification::centredLeft);
    g.setColour(kEngravingDim);
    g.setFont(font(9.0f));
    g.drawText("MULTI-ENGINE PLAYER", Rectangle<int>(126, 15, 140, 14),
               juce::Justification::centredLeft);

    section(g, {44, 44, 60, 70}, "MASTER");
    section(g, {122, 44, 100, 70}, "FILTER");
    section(g, {228, 44, 94, 70}, "LFO");
    section(g, {340, 44, 184, 70}, "PARAMETERS");
    section(g, {541, 44, 98, 70}, "EFFECTS");
    section(g, {651, 44, 118, 92}, "ENVELOPE");

    for (const auto& knob : kKnobs)
    {
        // A shadowed seat under each knob, and its scale: eleven ticks over 300 degrees.
        const float cx = knob.x + kKnobSize * 0.5f, cy = knob.y + kKnobSize * 0.5f;
        // The seat is 34 pixels wide and centred two pixels below the knob's centre, which makes
        // it read as a shadow falling downwards.
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        g.fillEllipse(cx - 17.0f, cy - 15.0f, 34.0f, 34.0f);
        g.setColour(kEngravingDim);
        for (int t = 0; t <= 10; ++t)
        {
            // Angles are measured clockwise from straight up, hence sine for x and negative cosine
            // for y. For t = 0 the angle is -150 degrees, s is -0.5 and c is 0.866, so the tick
            // starts at (cx - 9.75, cy + 16.9), at the lower left; t = 5 points straight up. The
            // range equals that of the pointer in knobStrip, so the first and last frames point at
            // the end ticks.
            const float angle = (-150.0f + 30.0f * t) * kPi / 180.0f;
            const float s = std::sin(angle), c = -std::cos(angle);
            // The ticks run from radius 19.5 to 22, just outside the knob cap, whose radius is 18
            // in a 38-pixel frame; shorter radii would disappear under the knob.
            g.drawLine(cx + s * 19.5f, cy + c * 19.5f, cx + s * 22.0f, cy + c * 22.0f, 1.0f);
        }
        caption(g, knob.label, {knob.x - 8, knob.y + 40, kKnobSize + 16, 11}, 8.5f);
    }
    static constexpr const char* kEnvelope[] = {"A", "D", "S", "R"};
    static constexpr int kSliderX[] = {659, 684, 707, 731};
    for (int s = 0; s < 4; ++s)
    {
        // Under the handle's visible cap (see sliderHandle), not the slider's middle: the
        // sliders are wider than their spacing.
        const float trackCentre = kSliderX[s] + kSliderCapCentre;
        // For the first slider the centre is 659 + 12.5 = 671.5, so its track covers x 668.5 to
        // 674.5.
        recess(g, Rectangle<float>(trackCentre - 3.0f, 58.0f, 6.0f, 68.0f), 2.0f);
        caption(g, kEnvelope[s], {kSliderX[s] + kSliderCapLeft, 126, kSliderCapWidth, 10}, 9.0f);
    }

    // Snapshot pads' rail and the octave buttons' caption.
    recess(g, Rectangle<float>(232.0f, 116.0f, 288.0f, 19.0f), 3.0f);
    g.setColour(kEngravingDim);
    g.setFont(font(8.5f, true));
    // Right-justified in a box that ends at x 228, four pixels before the rail starts at 232.
    g.drawText("SNAPSHOTS", Rectangle<int>(160, 120, 68, 11), juce::Justification::centredRight);
    caption(g, "OCTAVE", {42, 141, 72, 11}, 8.5f, kEngravingDim);

    // The keyboard bed and the two wheels' wells.
    recess(g, Rectangle<float>(129.0f, 159.0f, 632.0f, 178.0f), 3.0f);
    // The accent line is inset by four pixels at both ends of the bed, from x 133 to 757 inside
    // 129 to 761. It is painted after the recess, which would otherwise cover it.
    g.setColour(kAccent.withAlpha(0.8f));
    g.fillRect(133, 160, 624, 2);
    for (int w = 0; w < 2; ++w)
    {
        // The wells start at x 44 and 82. A wheel frame is 22 x 116, so centred in its 30 x 120
        // well it leaves four pixels at the sides and two above and below.
        const float x = 44.0f + 38.0f * w;
        recess(g, Rectangle<float>(x, 192.0f, 30.0f, 120.0f), 4.0f);
        caption(g, w == 0 ? "PITCH" : "MOD", {static_cast<int>(x) - 6, 316, 42, 11}, 8.5f);
    }

    for (const auto& p : {juce::Point<float>(10, 12), juce::Point<float>(790, 12),
                          juce::Point<float>(10, 328), juce::Point<float>(790, 328)})
        screw(g, p.x, p.y);
    return image;
}

// The preset panel's artwork, 800 x 330, in the panel's coordinates (its top at window
// row 30); the LCD window is left clear.
Image presetPanelArt()
{
    Image image(Image::ARGB, kWidth, kPresetHeight, true);
    Graphics g(image);
    brushedMetal(g, image.getBounds(), kPanelTop.brighter(0.05f), kPanelBottom);
    // The window constant is in editor coordinates; subtracting the panel's top moves it into this
    // image, from row 55 to row 25, so the glass covers rows 25 to 304.
    const auto window = kLcdWindow.translated(0, -kPresetTop);
    // A bezel around the display glass: dark frame, highlight below.
    g.setColour(kRecess);
    // This fills the glass area too. The clear at the end cuts it out again and leaves a dark rim
    // six pixels wide.
    g.fillRoundedRectangle(window.expanded(6).toFloat(), 6.0f);
    g.setColour(kBezelLight);
    g.drawRoundedRectangle(window.expanded(7).toFloat(), 7.0f, 1.0f);
    g.setColour(kEngravingDim);
    g.setFont(font(9.0f, true));
    g.drawText("PRESET BROWSER", Rectangle<int>(40, window.getBottom() + 9, 200, 12),
               juce::Justification::centredLeft);
    g.drawText("SEARCH  -  FILTER  -  SELECT", Rectangle<int>(500, window.getBottom() + 9, 260, 12),
               juce::Justification::centredRight);
    for (const auto& p : {juce::Point<float>(12, 14), juce::Point<float>(788, 14),
                          juce::Point<float>(12, 316), juce::Point<float>(788, 316)})
        screw(g, p.x, p.y);
    // Clear the glass last, so the list below shows through it.
    image.clear(window, juce::Colours::transparentBlack);
    return image;
}

// The black line on the last row is the strip's lower edge, so the height passed decides where
// that edge falls. The image is painted anew on each call and not cached, which lets toolbar()
// draw on the result.
Image toolbarStripArt(int height)
{
    Image image(Image::ARGB, kWidth, height, true);
    Graphics g(image);
    g.setGradientFill(juce::ColourGradient(Colour(0xff2a2d33), 0, 0, Colour(0xff121316), 0,
                                           static_cast<float>(height), false));
    g.fillAll();
    g.setColour(juce::Colours::black);
    g.drawHorizontalLine(height - 1, 0.0f, kWidth);
    return image;
}

// Mode 0 is the controls view, 2 the full view, and other values give the browser view. The image
// keeps the full 800 x 700 in each mode, although the first two views of the editor are shorter,
// so one size fits the three modes.
Image background(int mode)
{
    Image image(Image::ARGB, kWidth, kFullHeight, true);
    Graphics g(image);
    // The strip is 31 rows high and the preset panel starts at row 30, so in the browser and full
    // views the panel covers the strip's black edge. In the controls view the name plate starts at
    // row 31 and the edge stays visible.
    g.drawImageAt(toolbarStripArt(kPresetTop + 1), 0, 0);
    // This branch returns before the glass is cleared, because the controls view has no preset
    // list that would need to show through.
    if (mode == 0)
    {
        // Controls view: a name plate between the tool bar and the control panel.
        Graphics::ScopedSaveState s(g);
        brushedMetal(g, {0, 31, kWidth, kControlsViewTop - 31}, kPanelTop.brighter(0.1f),
                     kPanelTop);
        // drawImageAt takes its opacity from the current colour, which the grain left faint.
        g.setOpacity(1.0f);
        g.drawImageAt(memo("controls", controlPanelArt), 0, kControlsViewTop);
        g.setColour(kAccent.withAlpha(0.85f));
        // The accent line takes rows 58 and 59, the last two of the name plate, directly above the
        // control panel.
        g.fillRect(0, kControlsViewTop - 2, kWidth, 2);
        // Below the view: the rest of the panel, never shown unless the window is taller.
        brushedMetal(g, {0, 400, kWidth, kFullHeight - 400}, kPanelBottom, kPanelBottom);
        return image;
    }
    // A new graphics context starts with an opaque fill, so the cached panels are drawn at full
    // strength here without resetting the opacity. That holds only while no metal is painted
    // before them in this branch.
    g.drawImageAt(memo("preset", presetPanelArt), 0, kPresetTop);
    if (mode == 2)
        g.drawImageAt(memo("controls", controlPanelArt), 0, kControlTop);
    else
        brushedMetal(g, {0, kControlTop, kWidth, kControlHeight}, kPanelBottom, kRecess);
    // The drawing above left the glass clear; keep it so after the composite.
    image.clear(kLcdWindow, juce::Colours::transparentBlack);
    return image;
}

// Transition A, full view to browser: the control panel drops out below the preset panel.
Image frameA(int k)
{
    Image image(Image::ARGB, kWidth, kFullHeight, true);
    Graphics g(image);
    // The upper 360 rows are copied from the finished full background, whose glass is clear, so
    // the list stays visible through it during the transition. The key is the one bg() uses, and
    // both must keep naming the same picture.
    g.drawImage(memo("bg2", [] { return background(2); }), 0, 0, kWidth, kControlTop, 0, 0, kWidth,
                kControlTop);
    const float t = static_cast<float>(k) / 6.0f;
    // Squaring t makes the panel start slowly and speed up as it falls. Frame 3 has t = 0.5 and
    // puts it at 360 + 85 = 445; frame 6 puts it at 700, entirely below the image, leaving the
    // lower part clear.
    const int y = kControlTop + juce::roundToInt(kControlHeight * t * t);
    // Set after the background is drawn, so the fade touches only the falling panel: 0.6 in frame
    // 3.
    g.setOpacity(1.0f - 0.8f * t);
    g.drawImageAt(memo("controls", controlPanelArt), 0, y);
    return image;
}

// Transition B, full view to controls: the preset panel folds away and the control panel
// rises under the tool bar.
Image frameB(int k)
{
    Image image(Image::ARGB, kWidth, kFullHeight, true);
    Graphics g(image);
    const float t = static_cast<float>(k) / 5.0f;
    // The movement is linear: the top goes from 360 to 300 in frame 1, 240 in frame 2 and reaches
    // 60 in frame 5, the panel's place in the controls view.
    const int top = kControlTop - juce::roundToInt((kControlTop - kControlsViewTop) * t);
    g.drawImageAt(toolbarStripArt(kPresetTop + 1), 0, 0);
    // The space left between the tool bar strip and the rising panel: 300 - 31 = 269 rows in frame
    // 1 and 60 - 31 = 29 in frame 5.
    const int folded = top - 31;
    if (folded > 0)
    {
        Graphics::ScopedSaveState s(g);
        g.setOpacity(1.0f - 0.7f * t);
        // The panel is squeezed, not cropped: its 329 rows from row 1 on are scaled into the space
        // left. Row 0 is skipped because it belongs on window row 30, where the strip has its
        // black edge.
        g.drawImage(memo("preset", presetPanelArt), 0, 31, kWidth, folded, 0, 1, kWidth,
                    kPresetHeight - 1);
    }
    // Outside the saved state, so the fade of the preset panel has ended and the rising panel is
    // drawn opaque.
    g.drawImageAt(memo("controls", controlPanelArt), 0, top);
    return image;
}

Image toolbar()
{
    // The strip comes back as a fresh image, so painting on it cannot alter the one inside the
    // backgrounds. Its 31 rows equal the kPresetTop + 1 used there, which keeps the lower edges on
    // the same row.
    auto image = toolbarStripArt(31);
    Graphics g(image);
    // The preset display: dark glass under the three white labels.
    recess(g, Rectangle<float>(19.0f, 11.0f, 241.0f, 18.0f), 2.0f);
    g.setColour(kAccent.withAlpha(0.35f));
    // The half-pixel offsets put the one-pixel outline on whole pixels; at integer coordinates it
    // would be smeared over two rows or columns.
    g.drawRoundedRectangle(Rectangle<float>(19.5f, 11.5f, 240.0f, 17.0f), 2.0f, 1.0f);
    g.setColour(kEngravingDim);
    g.setFont(font(7.0f, true));
    g.drawText("PRESET", Rectangle<int>(22, 2, 60, 9), juce::Justification::centredLeft);
    g.drawText("INSTRUMENT", Rectangle<int>(138, 2, 65, 9), juce::Justification::centredLeft);
    g.drawText("TYPE", Rectangle<int>(203, 2, 55, 9), juce::Justification::centredLeft);
    g.drawText("MIDI", Rectangle<int>(520, 2, 26, 9), juce::Justification::centred);
    g.drawText("CHANNEL", Rectangle<int>(553, 2, 48, 9), juce::Justification::centred);
    g.drawText("TUNE", Rectangle<int>(612, 2, 33, 9), juce::Justification::centred);
    recess(g, Rectangle<float>(522.0f, 12.0f, 20.0f, 16.0f), 2.0f);
    recess(g, Rectangle<float>(559.0f, 12.0f, 37.0f, 17.0f), 2.0f);
    g.setColour(kEngravingDim.withAlpha(0.5f));
    for (int x : {510, 606, 650})
        g.drawVerticalLine(x, 4.0f, 27.0f);
    return image;
}

// A tool bar button, 47 x 27: an aluminium key with its legend; pressed keys sit lower
// and darker, disabled legends fade.
enum class KeyState
{
    normal,
    down,
    disabled
};

// The legend is the only thing that tells the disabled key from the normal one; body and highlight
// are the same, so swapping the images does not make the key jump.
Image toolKey(const juce::String& legend, KeyState state)
{
    Image image(Image::ARGB, 47, 27, true);
    Graphics g(image);
    const bool down = state == KeyState::down;
    auto body = Rectangle<float>(1.0f, 1.0f, 45.0f, 25.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    // The shadow is painted where the pressed body will sit, one pixel lower. A pressed key
    // therefore hides it and looks pushed in. The body ends at row 26 and the shadow at 27, the
    // full image height, so there is no room for a larger offset.
    g.fillRoundedRectangle(body.translated(0.0f, 1.0f), 3.0f);
    if (down)
        body = body.translated(0.0f, 1.0f);
    g.setGradientFill(juce::ColourGradient(
        down ? Colour(0xff3b4049) : Colour(0xff5a606b), 0, body.getY(),
        down ? Colour(0xff25282d) : Colour(0xff30343b), 0, body.getBottom(), false));
    g.fillRoundedRectangle(body.reduced(0.5f), 3.0f);
    g.setColour(juce::Colours::white.withAlpha(down ? 0.08f : 0.22f));
    g.drawLine(body.getX() + 3, body.getY() + 1.0f, body.getRight() - 3, body.getY() + 1.0f, 1.0f);
    g.setColour(state == KeyState::disabled ? kEngravingDim.withAlpha(0.45f)
                : down                      ? kAccent.brighter(0.5f)
                                            : kEngraving);
    g.setFont(font(8.5f, true));
    // A long legend may shrink to 70 percent of its width to stay on its single line inside the
    // key.
    g.drawFittedText(legend, body.toNearestInt().reduced(3, 2), juce::Justification::centred, 1,
                     0.7f);
    return image;
}

// The first flag picks the arrow's direction, the second whether the key is pressed; down here
// does not mean a downward arrow. A pressed key sits half a pixel lower, where its 12-pixel body
// ends exactly at the image's lower edge.
Image stepKey(bool up, bool down)
{
    Image image(Image::ARGB, 15, 13, true);
    Graphics g(image);
    const auto body = Rectangle<float>(0.5f, down ? 1.0f : 0.5f, 14.0f, 12.0f);
    g.setColour(down ? Colour(0xff2c3036) : Colour(0xff4c525c));
    g.fillRoundedRectangle(body, 2.0f);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawRoundedRectangle(body, 2.0f, 1.0f);
    juce::Path arrow;
    const float cx = body.getCentreX(), cy = body.getCentreY();
    if (up)
        arrow.addTriangle(cx - 3.5f, cy + 2.0f, cx + 3.5f, cy + 2.0f, cx, cy - 2.5f);
    else
        arrow.addTriangle(cx - 3.5f, cy - 2.0f, cx + 3.5f, cy - 2.0f, cx, cy + 2.5f);
    g.setColour(down ? kAccent.brighter(0.5f) : kEngraving);
    g.fillPath(arrow);
    return image;
}

Image midiLed()
{
    // The pixels are left uninitialised, which works because the two 16 x 14 rectangles below
    // cover the image completely. The picture is exported without alpha, so a gap between them
    // would show as stray colour.
    Image image(Image::ARGB, 16, 28, false);
    Graphics g(image);
    // Frame 0, the upper half, is the dark lamp, and frame 1, the lower half, is the lit one.
    for (int lit = 0; lit < 2; ++lit)
    {
        const float top = 14.0f * lit;
        g.setColour(kRecess);
        g.fillRect(0.0f, top, 16.0f, 14.0f);
        const auto lens = Rectangle<float>(3.0f, top + 2.0f, 10.0f, 10.0f);
        if (lit == 1)
        {
            // A radial gradient whose radius reaches the corner of the lens square, about 7.1
            // pixels, while the lens itself has radius 5. The rim therefore stops at about 70
            // percent of the way to the dark colour and keeps some glow.
            g.setGradientFill(juce::ColourGradient(Colour(0xffc8ffb0), lens.getCentreX(),
                                                   lens.getCentreY(), Colour(0xff1f9a2a),
                                                   lens.getRight(), lens.getBottom(), true));
        }
        else
        {
            g.setGradientFill(juce::ColourGradient(Colour(0xff2f4a32), lens.getCentreX(),
                                                   lens.getCentreY(), Colour(0xff0e1a10),
                                                   lens.getRight(), lens.getBottom(), true));
        }
        g.fillEllipse(lens);
        g.setColour(juce::Colours::black);
        g.drawEllipse(lens, 1.0f);
    }
    return image;
}

// A rotary knob's film strip: 64 frames stacked vertically, the pointer turning from
// -150 to +150 degrees, so frame = value x 63 shows the value a musician expects.
Image knobStrip(int size, int frameHeight, Colour accent, Colour backdrop)
{
    Image image(Image::ARGB, size, frameHeight * 64, true);
    Graphics g(image);
    // The tune knob is exported without alpha and passes an opaque backdrop, so its corners blend
    // into the tool bar. The performance knobs pass a transparent one and keep see-through
    // corners.
    if (!backdrop.isTransparent())
        g.fillAll(backdrop);
    for (int frame = 0; frame < 64; ++frame)
    {
        Graphics::ScopedSaveState s(g);
        // Clipping keeps soft edges and the shadow, which lies one pixel lower, from bleeding into
        // the next frame of the strip.
        g.reduceClipRegion(0, frame * frameHeight, size, frameHeight);
        // The cap follows the smaller side and leaves one pixel around it: 36 for a 38 x 38 frame,
        // 15 for the tune knob's 19 x 17.
        const float d = static_cast<float>(juce::jmin(size, frameHeight)) - 2.0f;
        const float cx = size * 0.5f, cy = frame * frameHeight + frameHeight * 0.5f;
        const auto cap = Rectangle<float>(cx - d * 0.5f, cy - d * 0.5f, d, d);
        g.setColour(juce::Colours::black.withAlpha(0.7f));
        g.fillEllipse(cap.translated(0.0f, 1.0f));
        g.setGradientFill(juce::ColourGradient(Colour(0xff8d949f), cap.getX(), cap.getY(),
                                               Colour(0xff24272c), cap.getRight(), cap.getBottom(),
                                               false));
        g.fillEllipse(cap);
        const auto top = cap.reduced(d * 0.14f);
        g.setGradientFill(juce::ColourGradient(Colour(0xff4a4f58), cx, top.getY(),
                                               Colour(0xff1d2024), cx, top.getBottom(), false));
        g.fillEllipse(top);
        // Frame 0 gives -150 degrees and frame 63 gives +150. With 64 frames no frame is exactly
        // upright: frame 31 stands at about -2.4 degrees and frame 32 at +2.4.
        const float angle = (-150.0f + 300.0f * frame / 63.0f) * kPi / 180.0f;
        const float s2 = std::sin(angle), c2 = -std::cos(angle);
        g.setColour(accent);
        // The pointer's length and thickness scale with the cap. For a 36-pixel cap it runs from
        // radius 4.3 to 15.1 and is 2.9 thick; for the 15-pixel cap the thickness would be 1.2 and
        // is raised to 1.5 so it stays legible.
        g.drawLine(cx + s2 * d * 0.12f, cy + c2 * d * 0.12f, cx + s2 * d * 0.42f,
                   cy + c2 * d * 0.42f, juce::jmax(1.5f, d * 0.08f));
    }
    return image;
}

Image closeCross()
{
    Image image(Image::ARGB, 12, 12, true);
    Graphics g(image);
    g.setColour(juce::Colours::white);
    g.drawLine(2.5f, 2.5f, 9.5f, 9.5f, 2.0f);
    g.drawLine(9.5f, 2.5f, 2.5f, 9.5f, 2.0f);
    g.drawRect(0, 0, 12, 12, 1);
    return image;
}

// An engine's picture for the preset identity card, an alpha mask the card fills with its
// LCD text colour: a front panel with the engine's own count of knobs and faders above a
// keyboard, so each engine reads differently at a glance.
Image enginePicture(int engine)
{
    // The engine number must lie in 0 to 6, the values the catalogue passes: the knob count grows
    // with it while the fader count falls, from 2 and 7 down to 8 and 1.
    Image image(Image::ARGB, 125, 174, true);
    Graphics g(image);
    g.setColour(juce::Colours::white);
    g.drawRoundedRectangle(4.5f, 30.5f, 116.0f, 110.0f, 6.0f, 2.0f);
    const int knobs = 2 + engine;
    for (int k = 0; k < knobs; ++k)
    {
        // The knobs share 100 pixels evenly. With eight of them the step is 12.5, which leaves 3.5
        // pixels between circles 9 wide, so more engines would soon make them touch.
        const float x = 12.0f + static_cast<float>(k) * (100.0f / static_cast<float>(knobs));
        g.drawEllipse(x, 42.0f, 9.0f, 9.0f, 1.5f);
    }
    const int faders = 7 - engine;
    for (int f = 0; f < faders; ++f)
    {
        const int x = 14 + f * 14;
        g.fillRect(x, 62, 2, 30);
        // The remainder scatters the fader caps over rows 70 to 89 without randomness, so the
        // picture is the same in each build. Engine 2, fader 3 gives (21 + 10) % 20 = 11, hence
        // row 81. The cap is 8 wide and centred on its 2-pixel track.
        g.fillRect(x - 3, 70 + (f * 7 + engine * 5) % 20, 8, 4);
    }
    for (int key = 0; key < 14; ++key)
        g.drawRect(8 + key * 8, 104, 8, 30, 1);
    // The skipped white keys 2, 6, 9 and 13 are the E and B of two octaves starting at C, which
    // have no black key to their right. The black keys sit across the line between two white ones.
    for (int key : {0, 1, 3, 4, 5, 7, 8, 10, 11, 12})
        g.fillRect(13 + key * 8, 104, 5, 18);
    // The engine's number as pips under the panel.
    for (int pip = 0; pip <= engine; ++pip)
        g.fillEllipse(62.5f - 6.0f * static_cast<float>(engine) + 12.0f * static_cast<float>(pip),
                      152.0f, 7.0f, 7.0f);
    return image;
}

// The about page's pictures are alpha masks: the page fills them with its LCD text colour.
Image makerLogo()
{
    Image image(Image::ARGB, 196, 100, true);
    Graphics g(image);
    g.setColour(juce::Colours::white);
    juce::Path wave;
    for (int x = 0; x <= 96; ++x)
    {
        const float t = x / 96.0f;
        // The first sine is an envelope that is zero at both ends, so the curve begins and ends on
        // the centre line. The second makes two full cycles. The height stays between 12 and 48,
        // inside the ellipse that is drawn around it from 4 to 56.
        const float y = 30.0f - 18.0f * std::sin(t * kPi) * std::sin(t * 4.0f * kPi);
        if (x == 0)
            wave.startNewSubPath(50.0f + x, y);
        else
            wave.lineTo(50.0f + x, y);
    }
    g.strokePath(wave, juce::PathStrokeType(3.0f, juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded));
    g.drawEllipse(44.0f, 4.0f, 108.0f, 52.0f, 1.5f);
    g.setFont(font(26.0f, true));
    g.drawText("VELMORA", Rectangle<int>(0, 60, 196, 28), juce::Justification::centred);
    g.setFont(font(9.0f));
    g.drawText("INSTRUMENTS", Rectangle<int>(0, 86, 196, 12), juce::Justification::centred);
    return image;
}

Image productTitle()
{
    Image image(Image::ARGB, 323, 47, true);
    Graphics g(image);
    g.setColour(juce::Colours::white);
    g.setFont(font(36.0f, true));
    g.drawFittedText("WAVORIUM", Rectangle<int>(0, 0, 250, 40), juce::Justification::centredLeft, 1,
                     1.0f);
    g.setFont(font(11.0f));
    g.drawText("PLAYER", Rectangle<int>(252, 20, 70, 16), juce::Justification::centredLeft);
    g.fillRect(0, 42, 323, 2);
    return image;
}

Image optionFrame()
{
    Image image(Image::ARGB, 47, 20, true);
    Graphics g(image);
    g.setColour(juce::Colours::white);
    // The inset of half a pixel keeps the outline sharp and inside the image.
    g.drawRoundedRectangle(Rectangle<float>(0.5f, 0.5f, 46.0f, 19.0f), 3.0f, 1.0f);
    return image;
}

// The filled block marks the switch position and the word takes the free half: block at x 22 to 42
// with the word on the left for on, block at 1 to 21 with the word on the right for off.
Image onOff(bool on)
{
    Image image(Image::ARGB, 43, 16, true);
    Graphics g(image);
    g.setColour(juce::Colours::white);
    const auto pill = Rectangle<float>(1.0f, 1.0f, 41.0f, 14.0f);
    if (on)
    {
        g.fillRoundedRectangle(pill.withLeft(22.0f), 3.0f);
        g.drawRoundedRectangle(pill, 3.0f, 1.0f);
        g.setFont(font(9.0f, true));
        g.drawText("ON", Rectangle<int>(1, 1, 20, 14), juce::Justification::centred);
    }
    else
    {
        g.fillRoundedRectangle(pill.withWidth(20.0f), 3.0f);
        // Dimmed after the block is filled, so in the off state the outline and the word are faint
        // while the block keeps its full strength.
        g.setColour(juce::Colours::white.withAlpha(0.6f));
        g.drawRoundedRectangle(pill, 3.0f, 1.0f);
        g.setFont(font(9.0f, true));
        g.drawText("OFF", Rectangle<int>(21, 1, 21, 14), juce::Justification::centred);
    }
    return image;
}

// The assignment displays' backdrop: four slots for the 89 x 12 parameter displays.
Image assignmentBackdrop()
{
    Image image(Image::ARGB, 619, 20, true);
    Graphics g(image);
    // The values are the displays' left edges. For 32 the slot covers x 30 to 123, two pixels more
    // than the 89-pixel display on both sides.
    for (int x : {32, 194, 360, 520})
        recess(g, Rectangle<float>(x - 2.0f, 3.0f, 93.0f, 15.0f), 2.0f);
    return image;
}

void splashWaves(Graphics& g, Rectangle<float> area)
{
    // Three detuned sine traces across the panel, the product's namesake.
    const float mid = area.getCentreY();
    for (int wave = 0; wave < 3; ++wave)
    {
        juce::Path path;
        // The amplitudes are 0.30, 0.22 and 0.14 of the area's height. In the splash's 92 rows
        // that gives at most 27.6 pixels either side of the middle, so the traces stay inside the
        // area.
        const float amplitude = area.getHeight() * (0.30f - 0.08f * wave);
        const float cycles = 2.0f + 0.75f * wave;
        for (int x = 0; x <= static_cast<int>(area.getWidth()); x += 2)
        {
            const float t = static_cast<float>(x) / area.getWidth();
            // Each trace has its own phase, so without this envelope they would start and stop at
            // different heights. It pulls both ends to the middle line.
            const float envelope = std::sin(t * kPi);
            const float y =
                mid - amplitude * envelope *
                          std::sin(t * cycles * 2.0f * kPi + 0.8f * static_cast<float>(wave));
            if (x == 0)
                path.startNewSubPath(area.getX() + static_cast<float>(x), y);
            else
                path.lineTo(area.getX() + static_cast<float>(x), y);
        }
        // Later traces are fainter and thinner, with alpha 0.55, 0.40 and 0.25 and width 2.0, 1.6
        // and 1.2. The steps suit three traces; by a fifth one the alpha would be below zero.
        g.setColour(Colour(0xff7fdcff).withAlpha(0.55f - 0.15f * wave));
        g.strokePath(path, juce::PathStrokeType(2.0f - 0.4f * wave));
    }
}

Image splash()
{
    constexpr int w = 472, h = 265;
    Image image(Image::ARGB, w, h, true);
    Graphics g(image);
    // The body is inset by one pixel so that the outer half of the 1.5-pixel outline, 0.75 pixels,
    // is not cut off at the image's edge.
    const auto bounds = image.getBounds().toFloat().reduced(1.0f);
    // Body: a dark panel with rounded (transparent) corners.
    g.setGradientFill(juce::ColourGradient(Colour(0xff1d2a44), 0.0f, 0.0f, Colour(0xff070a12), 0.0f,
                                           static_cast<float>(h), false));
    g.fillRoundedRectangle(bounds, 18.0f);
    g.setColour(Colour(0xff5a7fb0));
    g.drawRoundedRectangle(bounds, 18.0f, 1.5f);
    splashWaves(g, {24.0f, 26.0f, w - 48.0f, 92.0f});
    g.setColour(juce::Colours::white);
    g.setFont(font(44.0f, true));
    g.drawText("WAVORIUM", Rectangle<int>(24, 112, w - 48, 50), juce::Justification::centredLeft,
               false);
    g.setColour(Colour(0xffa9bfdc));
    g.setFont(font(15.0f));
    g.drawText("Velmora", Rectangle<int>(26, 160, 200, 20), juce::Justification::centredLeft,
               false);
    // A light strip under the status line, which is drawn in black.
    g.setColour(Colour(0xffd8e2ef));
    g.fillRoundedRectangle(Rectangle<float>(246.0f, 172.0f, 216.0f, 25.0f), 5.0f);
    g.setColour(Colour(0xff6f84a3));
    g.setFont(font(11.0f));
    g.drawText("Solvane  HL-70  Brex  Dovrel  Meridan-6", Rectangle<int>(26, 226, 420, 18),
               juce::Justification::centredLeft, false);
    return image;
}

// A wheel's film strip: a ribbed roller in its slot, the ribs rolling with the value and a
// marker line that stands at the centre for 0.5 (the pitch wheel's rest).
Image wheelStrip(int width, int frameHeight)
{
    Image image(Image::ARGB, width, frameHeight * 64, true);
    Graphics g(image);
    for (int frame = 0; frame < 64; ++frame)
    {
        Graphics::ScopedSaveState s(g);
        const float top = static_cast<float>(frame * frameHeight);
        // Confines the drawing to one frame, so the antialiased edges of a roller do not touch its
        // neighbours in the strip.
        g.reduceClipRegion(0, frame * frameHeight, width, frameHeight);
        const auto body = Rectangle<float>(1.0f, top + 2.0f, width - 2.0f, frameHeight - 4.0f);
        g.setGradientFill(juce::ColourGradient(Colour(0xff1b1d21), body.getX(), 0,
                                               Colour(0xff1b1d21), body.getRight(), 0, false));
        // Dark at the left and right edges and lighter in the middle, which makes the flat
        // rectangle read as a cylinder.
        juce::ColourGradient roller(Colour(0xff202328), body.getX(), 0, Colour(0xff202328),
                                    body.getRight(), 0, false);
        roller.addColour(0.5, Colour(0xff5d636d));
        g.setGradientFill(roller);
        g.fillRoundedRectangle(body, 3.0f);
        // Ribs: their phase follows the value, so the roller turns as the value moves.
        const float phase = frame / 63.0f;
        // The ribs are 9 pixels apart and shift by 60 pixels over the whole range. Rib 5 lies at
        // 45 + 60 = 105 for value 0 and at 45 for value 1, so ribs and marker both travel upwards.
        // The remainder wraps at 126, which is 14 ribs, so the spacing holds where ribs re-enter
        // at the top.
        for (int r = -2; r < 14; ++r)
        {
            const float y = body.getY() + std::fmod(r * 9.0f + (1.0f - phase) * 60.0f, 126.0f);
            // Drops ribs in the two pixels next to the rounded ends. It also catches negative
            // positions, because fmod keeps the sign of its first argument: rib -2 at value 1
            // gives -18.
            if (y < body.getY() + 2 || y > body.getBottom() - 2)
                continue;
            g.setColour(juce::Colours::black.withAlpha(0.45f));
            g.drawHorizontalLine(static_cast<int>(y), body.getX() + 2, body.getRight() - 2);
        }
        // The marker keeps six pixels from either end. In a 116-pixel frame the body is 112 high,
        // so the marker travels 100 pixels, from near the bottom at value 0 to near the top at 1.
        const float markerY = body.getBottom() - 6.0f - phase * (body.getHeight() - 12.0f);
        g.setColour(kAccent.brighter(0.4f));
        g.fillRect(body.getX() + 2.0f, markerY - 1.5f, body.getWidth() - 4.0f, 3.0f);
    }
    return image;
}

// The envelope sliders' shared handle, 42 x 19 as the sliders expect. They stand 23 to 25
// pixels apart and each is 34 wide, so only the cap over x 2 to 23 (where the sliders' own
// highlight frame falls) is drawn; the rest stays clear, so that neighbouring handles at one
// height stay apart instead of merging into one bar.
Image sliderHandle()
{
    Image image(Image::ARGB, 42, 19, true);
    Graphics g(image);
    // The body spans x 3 to 22, so its middle is 12.5, the same as kSliderCapCentre, and the
    // handle runs centred on the track painted in the control panel. The shadow ends at 18.5,
    // still inside the 19 rows.
    const auto body = Rectangle<float>(kSliderCapLeft + 1.0f, 2.0f, kSliderCapWidth - 2.0f, 15.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.fillRoundedRectangle(body.translated(0.0f, 1.5f), 2.5f);
    g.setGradientFill(juce::ColourGradient(Colour(0xffa4abb6), 0, body.getY(), Colour(0xff3d424a),
                                           0, body.getBottom(), false));
    g.fillRoundedRectangle(body, 2.5f);
    g.setColour(juce::Colours::white);
    g.fillRect(body.getX() + 3.0f, body.getCentreY() - 0.5f, body.getWidth() - 6.0f, 1.5f);
    return image;
}

// A snapshot pad: a rubber key with a window at the top (the LED strip shows through it).
Image pad(int width, int number, bool down)
{
    Image image(Image::ARGB, width, 15, true);
    Graphics g(image);
    auto body = Rectangle<float>(1.0f, 0.5f, width - 2.0f, 14.0f);
    // Only the key's body moves when pressed. The window, its frame and the number keep their
    // places, so the light behind the window stays lined up.
    if (down)
        body = body.translated(0.0f, 0.5f);
    juce::Path shape;
    shape.addRoundedRectangle(body, 2.5f);
    // The LED window (9, 4, 17, 7) stays clear.
    shape.addRectangle(9.0f, 4.0f, 17.0f, 7.0f);
    // With the even-odd rule the window, which lies inside the key's outline, counts as outside
    // the shape and is left unpainted. Under the default non-zero rule it could be filled and hide
    // the light.
    shape.setUsingNonZeroWinding(false);
    g.setGradientFill(juce::ColourGradient(down ? Colour(0xff3a3f47) : Colour(0xff5b616b), 0, 0,
                                           down ? Colour(0xff22252a) : Colour(0xff31353c), 0, 15,
                                           false));
    g.fillPath(shape);
    g.setColour(juce::Colours::black.withAlpha(0.8f));
    g.drawRect(8, 3, 19, 9, 1);
    g.setColour(kEngraving);
    g.setFont(font(7.0f, true));
    // The number gets what remains to the right of the window: 10 pixels on the 38-wide pad but
    // only 6 on the 34-wide one.
    g.drawText(juce::String(number), Rectangle<int>(27, 3, width - 28, 9),
               juce::Justification::centred);
    return image;
}

Image octaveKey(bool up, bool pressed)
{
    Image image(Image::ARGB, 37, 21, true);
    Graphics g(image);
    // The body ends at row 20, so the one-pixel shift of the pressed state just fits into the 21
    // rows.
    auto body = Rectangle<float>(1.0f, 1.0f, 35.0f, 19.0f);
    if (pressed)
        body = body.translated(0.0f, 1.0f);
    g.setGradientFill(juce::ColourGradient(pressed ? Colour(0xff353a41) : Colour(0xff585e68), 0,
                                           body.getY(), Colour(0xff24272c), 0, body.getBottom(),
                                           false));
    // The lamp window (4, 3, 24, 9) stays clear: the button's light shows through it.
    juce::Path key;
    key.addRoundedRectangle(body, 3.0f);
    key.addRectangle(4.0f, 3.0f, 24.0f, 9.0f);
    // Even-odd filling turns the inner rectangle into a hole, as for the pads. The outline and the
    // lamp's frame are drawn separately afterwards, because filling the path gives no edges.
    key.setUsingNonZeroWinding(false);
    g.fillPath(key);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(body, 3.0f, 1.0f);
    g.drawRect(3, 2, 26, 11, 1);
    juce::Path arrow;
    // The arrow occupies x 29 to 35, the narrow strip between the lamp window and the key's right
    // edge.
    const float cx = 32.0f, cy = body.getCentreY() + 2.0f;
    if (up)
        arrow.addTriangle(cx - 3, cy + 2, cx + 3, cy + 2, cx, cy - 3);
    else
        arrow.addTriangle(cx - 3, cy - 2, cx + 3, cy - 2, cx, cy + 3);
    g.setColour(pressed ? kAccent.brighter(0.5f) : kEngraving);
    g.fillPath(arrow);
    return image;
}

Image keyboardLogo()
{
    Image image(Image::ARGB, 96, 22, true);
    Graphics g(image);
    g.setColour(kEngraving);
    g.setFont(font(14.0f, true));
    g.drawText("TACTORA", Rectangle<int>(0, 0, 96, 16), juce::Justification::centred);
    g.setColour(kAccent);
    g.fillRect(8, 17, 80, 2);
    return image;
}

// A white key's strip: frame f shows the key pressed when bit 2 (or, for keys beside one
// white neighbour only, f >= 1) is set, and the shadow a pressed neighbour casts on its
// left edge for the other bits.
Image whiteKeyStrip(int width, int frames)
{
    constexpr int h = 170;
    Image image(Image::ARGB, width, h * frames, true);
    Graphics g(image);
    for (int f = 0; f < frames; ++f)
    {
        // In an eight-frame strip frame 5 is the key pressed with a neighbour pressed too, and
        // frames 1, 2 and 3 look alike, because the two low bits are not told apart. In a
        // three-frame strip 0 is at rest, 1 is pressed and 2 is pressed with the neighbour's
        // shadow.
        const bool own = frames == 8 ? (f & 4) != 0 : f >= 1;
        const bool neighbour = frames == 8 ? (f & 3) != 0 : f == 2;
        const float top = static_cast<float>(f * h);
        // A pressed key's face is three pixels longer, 169 instead of 166 rows, and covers the
        // place of the front lip.
        const auto key = Rectangle<float>(0.5f, top, width - 1.0f, own ? h - 1.0f : h - 4.0f);
        g.setGradientFill(juce::ColourGradient(own ? Colour(0xffd9dde3) : Colour(0xfff4f5f7), 0,
                                               top, own ? Colour(0xffc3c8d0) : Colour(0xffe3e6ea),
                                               0, top + h, false));
        g.fillRoundedRectangle(key, 2.0f);
        g.setColour(Colour(0xff6d737c));
        g.drawRoundedRectangle(key, 2.0f, 1.0f);
        if (!own)
        {
            g.setColour(Colour(0xffb8bec7));
            // The lip fills rows 165 to 167 of the frame. It appears only on a key at rest, so its
            // disappearance shows the key going down.
            g.fillRect(1.0f, top + h - 5.0f, width - 2.0f, 3.0f);
        }
        if (neighbour)
        {
            // The shadow fades from 30 percent black to nothing across five pixels. It is laid
            // over the finished key, so it darkens the outline as well.
            g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.3f), 0, 0,
                                                   juce::Colours::transparentBlack, 5, 0, false));
            g.fillRect(1.0f, top, 5.0f, static_cast<float>(h));
        }
    }
    return image;
}

Image blackKeyStrip(int width)
{
    constexpr int h = 103;
    Image image(Image::ARGB, width, h * 2, true);
    Graphics g(image);
    // Frame 0 is the key at rest and frame 1 the pressed one.
    for (int f = 0; f < 2; ++f)
    {
        const float top = static_cast<float>(f * h);
        const auto key = Rectangle<float>(0.5f, top, width - 1.0f, h - 1.0f);
        g.setColour(Colour(0xff0b0c0e));
        g.fillRoundedRectangle(key, 2.0f);
        // The part of the key left uncovered below the cap is its dark front. Trimming 4 pixels
        // instead of 9 shortens that front, so the pressed key seems to tip away.
        const auto cap = key.reduced(2.5f, 0.0f).withTrimmedBottom(f == 0 ? 9.0f : 4.0f);
        g.setGradientFill(juce::ColourGradient(Colour(0xff2c3036), 0, top,
                                               f == 0 ? Colour(0xff454a53) : Colour(0xff30343a), 0,
                                               top + h, false));
        g.fillRoundedRectangle(cap, 1.5f);
    }
    return image;
}

Image bg(int mode)
{
    // The mode indexes this table directly and must be 0, 1 or 2. The third key is also used by
    // frameA, so whichever runs first paints the full background for both.
    static const char* keys[] = {"bg0", "bg1", "bg2"};
    return memo(keys[mode], [mode] { return background(mode); });
}
} // namespace

// An entry holds the file name, the width and height, whether the image keeps its alpha channel,
// and the painter. The sizes repeat what the painters create and nothing here compares the two, so
// change them together. The names are string literals and stay valid after the list is returned.
std::vector<SkinImage> catalogue()
{
    // Captured by value in the tune knob's entry, since the painter runs after this function has
    // returned.
    const Colour toolbarBackdrop(0xff1d1f23);
    std::vector<SkinImage> images = {
        {"background0.png", 800, 700, true, [] { return bg(0); }},
        {"background1.png", 800, 700, true, [] { return bg(1); }},
        {"background2.png", 800, 700, true, [] { return bg(2); }},
        {"splash.png", 472, 265, true, splash},
        {"toolbar.png", 800, 31, true, toolbar},
        {"store.png", 47, 27, true, [] { return toolKey("STORE", KeyState::normal); }},
        {"store_down.png", 47, 27, true, [] { return toolKey("STORE", KeyState::down); }},
        {"delete.png", 47, 27, true, [] { return toolKey("DELETE", KeyState::normal); }},
        {"delete_down.png", 47, 27, true, [] { return toolKey("DELETE", KeyState::down); }},
        {"delete_disabled.png", 47, 27, true, [] { return toolKey("DELETE", KeyState::disabled); }},
        {"save.png", 47, 27, true, [] { return toolKey("SAVE", KeyState::normal); }},
        {"save_down.png", 47, 27, true, [] { return toolKey("SAVE", KeyState::down); }},
        {"save_disabled.png", 47, 27, true, [] { return toolKey("SAVE", KeyState::disabled); }},
        {"import.png", 47, 27, true, [] { return toolKey("IMPORT", KeyState::normal); }},
        {"import_down.png", 47, 27, true, [] { return toolKey("IMPORT", KeyState::down); }},
        {"export.png", 47, 27, true, [] { return toolKey("EXPORT", KeyState::normal); }},
        {"export_down.png", 47, 27, true, [] { return toolKey("EXPORT", KeyState::down); }},
        {"view_full.png", 47, 27, true, [] { return toolKey("FULL", KeyState::normal); }},
        {"view_full_down.png", 47, 27, true, [] { return toolKey("FULL", KeyState::down); }},
        {"view_controls.png", 47, 27, true, [] { return toolKey("PANEL", KeyState::normal); }},
        {"view_controls_down.png", 47, 27, true, [] { return toolKey("PANEL", KeyState::down); }},
        {"view_browser.png", 47, 27, true, [] { return toolKey("BROWSE", KeyState::normal); }},
        {"view_browser_down.png", 47, 27, true, [] { return toolKey("BROWSE", KeyState::down); }},
        {"previous.png", 15, 13, true, [] { return stepKey(true, false); }},
        {"previous_down.png", 15, 13, true, [] { return stepKey(true, true); }},
        {"next.png", 15, 13, true, [] { return stepKey(false, false); }},
        {"next_down.png", 15, 13, true, [] { return stepKey(false, true); }},
        {"midi_led.png", 16, 28, false, midiLed},
        {"knob_tune.png", 19, 1088, false,
         [toolbarBackdrop] { return knobStrip(19, 17, Colour(0xffffb040), toolbarBackdrop); }},
        {"lcd_close.png", 12, 12, true, closeCross},
        {"about_logo.png", 196, 100, true, makerLogo},
        {"about_title.png", 323, 47, true, productTitle},
        {"about_frame.png", 47, 20, true, optionFrame},
        {"option_off.png", 43, 16, true, [] { return onOff(false); }},
        {"option_on.png", 43, 16, true, [] { return onOff(true); }},
        {"assign_lcd.png", 619, 20, true, assignmentBackdrop},
        {"wheel_pitch.png", 22, 116 * 64, true, [] { return wheelStrip(22, 116); }},
        {"wheel_mod.png", 22, 116 * 64, true, [] { return wheelStrip(22, 116); }},
        {"slider_handle.png", 42, 19, true, sliderHandle},
        {"octave_down.png", 37, 21, true, [] { return octaveKey(false, false); }},
        {"octave_down_pressed.png", 37, 21, true, [] { return octaveKey(false, true); }},
        {"octave_up.png", 37, 21, true, [] { return octaveKey(true, false); }},
        {"octave_up_pressed.png", 37, 21, true, [] { return octaveKey(true, true); }},
        {"keyboard_logo.png", 96, 22, true, keyboardLogo},
    };
    // The performance knobs, one strip each, their pointers in the colour of their section.
    static const char* knobNames[] = {
        "knob_level.png",      "knob_cutoff.png", "knob_resonance.png", "knob_lfo_rate.png",
        "knob_lfo_amount.png", "knob_param1.png", "knob_param2.png",    "knob_param3.png",
        "knob_param4.png",     "knob_chorus.png", "knob_delay.png"};
    // Same order as the names above: entry k of both arrays describes one knob, so a new knob
    // needs a value in each and a higher loop limit.
    static const juce::uint32 knobAccents[] = {0xffffffff, 0xffffb040, 0xffffb040, 0xff7fdcff,
                                               0xff7fdcff, 0xff9fe870, 0xff9fe870, 0xff9fe870,
                                               0xff9fe870, 0xffe890f0, 0xffe890f0};
    for (int k = 0; k < 11; ++k)
    {
        const Colour accent(knobAccents[k]);
        // The strip is 38 x 2432. The empty last argument is a transparent backdrop.
        images.push_back({knobNames[k], kKnobSize, kKnobSize * 64, true,
                          [accent] { return knobStrip(kKnobSize, kKnobSize, accent, {}); }});
    }
    static const int padWidths[] = {38, 34, 35, 35, 35, 35, 35, 36};
    static const char* padNames[] = {"pad0.png", "pad1.png", "pad2.png", "pad3.png",
                                     "pad4.png", "pad5.png", "pad6.png", "pad7.png"};
    static const char* padDownNames[] = {"pad0_down.png", "pad1_down.png", "pad2_down.png",
                                         "pad3_down.png", "pad4_down.png", "pad5_down.png",
                                         "pad6_down.png", "pad7_down.png"};
    for (int p = 0; p < 8; ++p)
    {
        // Width and index are copied into the painters, because the loop variables are gone by the
        // time these are called. File numbers start at 0 and printed ones at 1, so pad0.png shows
        // a 1.
        const int w = padWidths[p];
        images.push_back({padNames[p], w, 15, true, [w, p] { return pad(w, p + 1, false); }});
        images.push_back({padDownNames[p], w, 15, true, [w, p] { return pad(w, p + 1, true); }});
    }
    // The keys: white strips of 3 or 8 frames 170 high, black strips of 2 frames 103 high.
    struct Key
    {
        const char* name;
        int width, frames;
    };
    // The frame count also decides the kind of key: 2 means black, 3 or 8 white. A white key must
    // therefore not be given two frames.
    static const Key keys[] = {
        {"key_c.png", 33, 3},    {"key_cs.png", 20, 2}, {"key_d.png", 32, 8},
        {"key_ds.png", 20, 2},   {"key_e.png", 33, 8},  {"key_f.png", 32, 3},
        {"key_fs.png", 18, 2},   {"key_g.png", 32, 8},  {"key_gs.png", 19, 2},
        {"key_a.png", 33, 8},    {"key_as.png", 19, 2}, {"key_b.png", 32, 8},
        {"key_top_c.png", 33, 3}};
    for (const auto& k : keys)
    {
        // The copy gives the painter its own values in place of a reference to the loop variable.
        const Key key = k;
        const bool black = key.frames == 2;
        // The height is frame height times frame count: 206 for a black key, 510 or 1360 for a
        // white one.
        images.push_back(
            {key.name, key.width, (black ? 103 : 170) * key.frames, true, [key, black] {
                 return black ? blackKeyStrip(key.width) : whiteKeyStrip(key.width, key.frames);
             }});
    }
    // Counting starts at 1, since step 0 would show the control panel where the full view already
    // has it. The entries are added without a name, which the loop below supplies.
    for (int k = 1; k <= 6; ++k)
        images.push_back({nullptr, 800, 700, true, [k] { return frameA(k); }});
    for (int k = 1; k <= 5; ++k)
        images.push_back({nullptr, 800, 700, true, [k] { return frameB(k); }});
    static const char* frameNames[] = {"anim_a1.png", "anim_a2.png", "anim_a3.png", "anim_a4.png",
                                       "anim_a5.png", "anim_a6.png", "anim_b1.png", "anim_b2.png",
                                       "anim_b3.png", "anim_b4.png", "anim_b5.png"};
    // The names are assigned from the end of the list backwards by count: the last 11 entries are
    // the 6 frames of transition A followed by the 5 of B. This has to run before anything else is
    // appended, or the names would land on the wrong images and some frames would keep a null
    // name.
    for (size_t i = 0; i < 11; ++i)
        images[images.size() - 11 + i].fileName = frameNames[i];
    // The identity card's engine pictures, masks 125 x 174, one per engine id.
    static const char* engineNames[] = {"engine0.png", "engine1.png", "engine2.png", "engine3.png",
                                        "engine4.png", "engine5.png", "engine6.png"};
    // The index is both the engine id in the file name and the number that shapes the picture.
    for (int e = 0; e < 7; ++e)
        images.push_back({engineNames[e], 125, 174, true, [e] { return enginePicture(e); }});
    return images;
}
} // namespace SkinPainter
