// Draws the control program's images and writes them as PNG data in a C++ source file:
//   tactora_skin_generator <output.cpp>
// The build runs it and compiles the result in (KeyboardSkinData.h). The pictures place
// every control where the pickers' buttons lie, so a button's veil falls on its control.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <vector>

namespace
{
constexpr int pictureWidth = 645;
constexpr int pictureHeight = 134;

const juce::Colour bodyTop(0xff3a3d44);
const juce::Colour bodyBottom(0xff1d1f24);
const juce::Colour panelText(0xffd8dce4);
const juce::Colour accent(0xffe0503c);

juce::Font labelFont(float height)
{
    return juce::Font("Liberation Sans", height, juce::Font::bold);
}

void label(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height)
{
    g.setColour(panelText);
    g.setFont(labelFont(height));
    g.drawFittedText(text, area, juce::Justification::centred, 1, 0.7f);
}

void body(juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setGradientFill(juce::ColourGradient(bodyTop, 0.0f, area.getY(), bodyBottom, 0.0f,
                                           area.getBottom(), false));
    g.fillRoundedRectangle(area, 6.0f);
    g.setColour(juce::Colours::black.withAlpha(0.6f));
    g.drawRoundedRectangle(area.reduced(0.5f), 6.0f, 1.0f);
}

// A knob centred in its button's bounds, pointer at about two o'clock.
void knob(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name)
{
    const auto c = bounds.toFloat().getCentre();
    const float r = 10.0f;
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillEllipse(c.x - r - 1.0f, c.y - r + 1.0f, 2.0f * r + 2.0f, 2.0f * r + 2.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff9aa0aa), c.x - r, c.y - r,
                                           juce::Colour(0xff3c4048), c.x + r, c.y + r, false));
    g.fillEllipse(c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    g.setColour(juce::Colour(0xff22252a));
    g.fillEllipse(c.x - 6.5f, c.y - 6.5f, 13.0f, 13.0f);
    juce::Path pointer;
    pointer.startNewSubPath(c);
    pointer.lineTo(c.x + 5.5f, c.y - 5.5f);
    g.setColour(juce::Colours::white);
    g.strokePath(pointer, juce::PathStrokeType(2.0f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));
    label(g, name, {bounds.getCentreX() - 22, bounds.getBottom() + 1, 44, 9}, 8.0f);
}

// A slider slot with its cap, filling the button's bounds.
void slider(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name,
            float position)
{
    const auto b = bounds.toFloat();
    const float cx = b.getCentreX();
    const auto slot =
        juce::Rectangle<float>(cx - 2.0f, b.getY() + 12.0f, 4.0f, b.getHeight() - 16.0f);
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(slot, 2.0f);
    const float capY = slot.getY() + (1.0f - position) * (slot.getHeight() - 8.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffe8e8e8), 0.0f, capY,
                                           juce::Colour(0xff8a8f98), 0.0f, capY + 8.0f, false));
    g.fillRoundedRectangle(cx - 8.0f, capY, 16.0f, 8.0f, 1.5f);
    g.setColour(juce::Colours::black);
    g.drawHorizontalLine(static_cast<int>(capY + 4.0f), cx - 7.0f, cx + 7.0f);
    label(g, name, {bounds.getX(), bounds.getY(), bounds.getWidth(), 10}, 8.0f);
}

// A small push button filling the bounds, with its name above it.
void pushButton(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name,
                bool lit = false)
{
    const auto b = bounds.toFloat().reduced(1.5f, 1.5f);
    g.setColour(lit ? accent : juce::Colour(0xff7b808a));
    g.fillRoundedRectangle(b, 2.5f);
    g.setColour(juce::Colours::black.withAlpha(0.7f));
    g.drawRoundedRectangle(b, 2.5f, 1.0f);
    if (name.isNotEmpty())
        label(g, name, {bounds.getCentreX() - 20, bounds.getY() - 10, 40, 9}, 7.5f);
}

// A wheel in its well, filling the bounds.
void wheel(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name)
{
    const auto b = bounds.toFloat();
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(b, 3.0f);
    const auto w = b.reduced(4.0f, 3.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2a2c31), 0.0f, w.getY(),
                                           juce::Colour(0xff6a6e76), 0.0f, w.getCentreY(), true));
    g.fillRoundedRectangle(w, 2.0f);
    g.setColour(juce::Colours::white.withAlpha(0.25f));
    for (float y = w.getY() + 3.0f; y < w.getBottom() - 2.0f; y += 4.0f)
        g.drawHorizontalLine(static_cast<int>(y), w.getX() + 1.0f, w.getRight() - 1.0f);
    label(g, name, {bounds.getX() - 14, bounds.getBottom() + 1, bounds.getWidth() + 28, 9}, 7.5f);
}

// A pedal jack: a ring with its name beside it.
void jack(juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& name)
{
    const auto b = bounds.toFloat().reduced(1.0f);
    g.setColour(juce::Colour(0xffb8bcc4));
    g.fillEllipse(b);
    g.setColour(juce::Colours::black);
    g.fillEllipse(b.reduced(4.5f));
    label(g, name, {bounds.getX() - 6, bounds.getY() - 10, bounds.getWidth() + 12, 9}, 7.0f);
}

// The key bed from y to the bottom, C at the left.
void keys(juce::Graphics& g, int x0, int x1, int y0, int y1)
{
    const int whiteWidth = 14;
    g.setColour(juce::Colour(0xfff4f4f0));
    g.fillRect(x0, y0, x1 - x0, y1 - y0);
    g.setColour(juce::Colour(0xff9a9a96));
    for (int x = x0; x <= x1; x += whiteWidth)
        g.drawVerticalLine(x, static_cast<float>(y0), static_cast<float>(y1));
    g.setColour(juce::Colour(0xff111114));
    int note = 0;
    for (int x = x0; x + whiteWidth <= x1; x += whiteWidth, note = (note + 1) % 7)
        if (note != 2 && note != 6) // no black key after E and B
            g.fillRect(x + whiteWidth - 4, y0, 8, (y1 - y0) * 3 / 5);
}

juce::Image firstModel()
{
    juce::Image image(juce::Image::ARGB, pictureWidth, pictureHeight, true);
    juce::Graphics g(image);
    body(g, image.getBounds().toFloat());
    // The key bed starts below the wheel's label (the wheel ends at row 88, its label takes
    // the ten rows under it).
    keys(g, 8, 637, 99, 131);

    wheel(g, {49, 16, 20, 72}, "MOD");
    label(g, "TACTORA", {8, 2, 100, 12}, 10.0f);
    knob(g, {119, 21, 26, 24}, "LEVEL");
    const char* knobNames[] = {"CUTOFF", "RESO",  "RATE",  "AMOUNT", "KEY 1",
                               "KEY 2",  "KEY 3", "KEY 4", "CHORUS", "DELAY"};
    const int knobX[] = {184, 218, 258, 292, 333, 367, 399, 433, 474, 508};
    for (int i = 0; i < 10; ++i)
        knob(g, {knobX[i], 21, 26, 24}, knobNames[i]);
    label(g, "FILTER", {184, 8, 60, 10}, 8.0f);
    label(g, "LFO", {258, 8, 60, 10}, 8.0f);
    label(g, "KEY PARAMETERS", {333, 8, 126, 10}, 8.0f);
    label(g, "FX MIX", {474, 8, 60, 10}, 8.0f);
    const char* sliderNames[] = {"A", "D", "S", "R"};
    const float positions[] = {0.2f, 0.5f, 0.8f, 0.35f};
    for (int i = 0; i < 4; ++i)
        slider(g, {549 + 23 * i, 17, 24, 72}, sliderNames[i], positions[i]);

    pushButton(g, {104, 68, 27, 14}, "PRE -");
    pushButton(g, {132, 68, 27, 14}, "PRE +");
    pushButton(g, {187, 68, 26, 14}, "SHIFT", true);
    const int snapX[] = {241, 268, 295, 323, 350, 378, 404, 432};
    for (int i = 0; i < 8; ++i)
        pushButton(g, {snapX[i], 68, 27, 14}, juce::String(i + 1));
    label(g, "SNAPSHOTS", {241, 84, 218, 9}, 7.5f);

    // The pedal sockets sit on a plate above the keys.
    g.setColour(bodyBottom);
    g.fillRoundedRectangle(352.0f, 100.0f, 82.0f, 32.0f, 4.0f);
    jack(g, {365, 111, 19, 18}, "EXP");
    jack(g, {403, 111, 19, 18}, "SUS");
    return image;
}

juce::Image secondModel()
{
    juce::Image image(juce::Image::ARGB, pictureWidth, pictureHeight, true);
    juce::Graphics g(image);
    body(g, image.getBounds().toFloat());
    keys(g, 8, 637, 70, 131);

    // The joystick: up is the modulation wheel, down the extra wheel.
    g.setColour(juce::Colours::black);
    g.fillRoundedRectangle(62.0f, 2.0f, 28.0f, 60.0f, 4.0f);
    g.setColour(juce::Colour(0xff8a8f98));
    g.fillEllipse(66.0f, 22.0f, 20.0f, 20.0f);
    g.setColour(juce::Colours::white.withAlpha(0.6f));
    g.drawArrow({76.0f, 20.0f, 76.0f, 6.0f}, 1.5f, 5.0f, 5.0f);
    g.drawArrow({76.0f, 44.0f, 76.0f, 58.0f}, 1.5f, 5.0f, 5.0f);
    label(g, "JOY", {92, 24, 30, 10}, 8.0f);
    label(g, "TACTORA COMPACT", {8, 50, 60, 10}, 6.5f);

    knob(g, {222, 25, 26, 24}, "LEVEL");
    knob(g, {274, 25, 26, 24}, "CUT/A");
    knob(g, {312, 24, 26, 24}, "RES/D");
    knob(g, {353, 25, 26, 24}, "CHO/S");
    knob(g, {392, 24, 26, 24}, "DLY/R");
    pushButton(g, {136, 30, 27, 14}, "PRE -");
    pushButton(g, {170, 30, 27, 14}, "PRE +");
    const int snapX[] = {441, 475, 508, 542};
    for (int i = 0; i < 4; ++i)
        pushButton(g, {snapX[i], 31, 27, 14}, juce::String(i + 1));
    pushButton(g, {581, 30, 26, 14}, "SHIFT", true);

    g.setColour(bodyBottom);
    g.fillRoundedRectangle(344.0f, 90.0f, 48.0f, 34.0f, 4.0f);
    jack(g, {358, 102, 19, 18}, "SUS");
    return image;
}

juce::Image pageButton(int width, const juce::String& text, int state)
{
    const int height = 29;
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    const auto b = image.getBounds().toFloat().reduced(1.0f);
    const juce::Colour top =
        state == 1 ? juce::Colour(0xfffafafa)
                   : (state == 2 ? juce::Colour(0xffb4b6bc) : juce::Colour(0xffeaebee));
    const juce::Colour bottom = state == 2 ? juce::Colour(0xffdadbe0) : juce::Colour(0xffb9bbc2);
    g.setGradientFill(
        juce::ColourGradient(top, 0.0f, b.getY(), bottom, 0.0f, b.getBottom(), false));
    g.fillRoundedRectangle(b, 5.0f);
    g.setColour(state == 1 ? juce::Colour(0xff3c6ed8) : juce::Colour(0xff69686c));
    g.drawRoundedRectangle(b, 5.0f, 1.2f);
    g.setColour(juce::Colour(0xff202124));
    g.setFont(juce::Font("Liberation Sans", 13.0f, juce::Font::bold));
    const int offset = state == 2 ? 1 : 0;
    g.drawFittedText(text, image.getBounds().translated(offset, offset),
                     juce::Justification::centred, 1, 0.8f);
    return image;
}

bool appendArray(juce::String& out, const juce::String& name, const juce::Image& image)
{
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    if (!format.writeImageToStream(image, png))
        return false;
    const auto* bytes = static_cast<const unsigned char*>(png.getData());
    const auto size = static_cast<int>(png.getDataSize());
    out << "const unsigned char " << name << "[] = {";
    for (int i = 0; i < size; ++i)
        out << (i % 16 == 0 ? "\n    " : " ") << juce::String(static_cast<int>(bytes[i])) << ",";
    out << "\n};\nconst int " << name << "Size = " << size << ";\n\n";
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;

    juce::String out;
    out << "// Generated by keyboard/ui/skin/KeyboardSkinGenerator.cpp; do not edit.\n"
        << "#include \"keyboard/ui/KeyboardSkinData.h\"\n\nnamespace KeyboardSkinData\n{\n";
    bool ok = appendArray(out, "firstModelPng", firstModel()) &&
              appendArray(out, "secondModelPng", secondModel());
    const char* stateNames[] = {"Normal", "Over", "Pressed"};
    for (int state = 0; state < 3 && ok; ++state)
        ok = appendArray(out, juce::String("reset") + stateNames[state],
                         pageButton(101, "Default Values", state)) &&
             appendArray(out, juce::String("send") + stateNames[state],
                         pageButton(117, "Send to Keyboard", state));
    out << "const unsigned char* const resetButtonPng[3] = {resetNormal, resetOver, "
           "resetPressed};\n"
        << "const int resetButtonPngSize[3] = {resetNormalSize, resetOverSize, resetPressedSize};\n"
        << "const unsigned char* const sendButtonPng[3] = {sendNormal, sendOver, sendPressed};\n"
        << "const int sendButtonPngSize[3] = {sendNormalSize, sendOverSize, sendPressedSize};\n"
        << "} // namespace KeyboardSkinData\n";
    if (!ok)
    {
        std::fprintf(stderr, "could not encode an image\n");
        return 1;
    }

    const juce::File target(juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]));
    // Rewritten only when it changes, so an unchanged skin compiles nothing again.
    if (target.existsAsFile() && target.loadFileAsString() == out)
        return 0;
    if (!target.replaceWithText(out, false, false, "\n"))
    {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
