// Dovrel: names and display texts of the parameter set. Display texts are built from the
// stored values (never from an argument) with the same conversions the setters use, so they
// show what the synthesis core received. Numbers with a fraction go through a locale-free
// formatter: a host or an editor that switched the C locale must not turn "0.50" into "0,50".
// Integers are written with snprintf, which no locale changes without the grouping flag.
//
// Message thread (the texts live in the instance's one text buffer until the next call).

#include "engines/dovrel/plugin/Dovrel.h"

#include "engines/dovrel/plugin/DovrelConversions.h"
#include "engines/dovrel/plugin/DovrelParameterNames.h"

#include <cstdio>
#include <cstring>

namespace dovrel
{

namespace
{
namespace C = DovrelConversions;

// Appends to a terminated text of fixed capacity; whatever does not fit is cut.
class TextWriter
{
public:
    TextWriter(char* buffer, size_t bufferCapacity) noexcept
        : text(buffer)
        , capacity(bufferCapacity)
    {
        text[0] = 0;
    }

    TextWriter& add(const char* s) noexcept
    {
        const size_t free = capacity - length;
        const auto n = std::snprintf(text + length, free, "%s", s);
        advance(n);
        return *this;
    }

    // "%.<precision>f" of value, as in the C locale.
    TextWriter& fixed(double value, int precision) noexcept
    {
        length += C::formatFixed(text + length, capacity - length, value, precision);
        return *this;
    }

    // One integer in a printf integer format ("%d", "%+d", "%.2d", "%3d").
    TextWriter& integer(const char* format, int32_t value) noexcept
    {
        const size_t free = capacity - length;
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
        const auto n = std::snprintf(text + length, free, format, static_cast<int>(value));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        advance(n);
        return *this;
    }

private:
    void advance(int written) noexcept
    {
        if (written <= 0)
            return;
        const auto n = static_cast<size_t>(written);
        length = length + n < capacity ? length + n : capacity - 1;
    }

    char* text;
    size_t capacity;
    size_t length = 0;
};

// Products are taken in float, as the core computes: 100 x 0.7f is 70 there, not 69.99999.
int32_t truncOf(float product) noexcept
{
    return C::truncToInt(static_cast<double>(product));
}

int32_t percentOf(float v) noexcept
{
    return truncOf(100.0f * v);
}

int32_t bipolarPercentOf(float v) noexcept
{
    return truncOf(100.0f * (2.0f * v - 1.0f));
}

int32_t positionOf(float v) noexcept
{
    return truncOf(99.0f * v);
}

// The word the on/off texts of the switches 108..119 begin with.
const char* switchWord(int32_t index) noexcept
{
    switch (index)
    {
    case 108:
    case 111:
    case 118:
        return "square";
    case 109:
    case 112:
    case 117:
        return "saw";
    case 113:
    case 119:
        return "triangle";
    case 110:
    case 116:
    case 134:
        return "synchro";
    case 114:
        return "lowfreq";
    case 115:
        return "keyb";
    default:
        return nullptr;
    }
}

// The switches whose display is a bare "On" / "Off".
bool isPlainSwitch(int32_t index) noexcept
{
    return (index >= 122 && index <= 130) || (index >= 135 && index <= 142 && index != 136);
}
} // namespace

void Dovrel::getParameterName(VstInt32 index, char* text)
{
    if (text == nullptr)
        return;
    // Hosts hand out short buffers: nine characters (and the terminator) cover every name
    // and "Param <index>" for the indices in use.
    constexpr size_t shortNameCapacity = 16;
    const char* name = DovrelParameterNames::shortName(static_cast<int32_t>(index));
    if (name != nullptr)
        std::snprintf(text, shortNameCapacity, "%s", name);
    else
        std::snprintf(text, shortNameCapacity, "Param %d", static_cast<int>(index));
}

const char* Dovrel::getParameterLongName(int index)
{
    std::snprintf(textBuffer, sizeof(textBuffer), "%s", DovrelParameterNames::longName(index));
    return textBuffer;
}

const char* Dovrel::getParameterDisplay(int index)
{
    TextWriter out(textBuffer, sizeof(textBuffer));
    if (index < 0 || index > DovrelParameterKeys::lastKeyedParameter)
        return textBuffer;

    const float v = getParameter(index);
    const auto on = [this](int32_t p) { return getParameter(p) >= 0.5f; };

    if (const char* word = switchWord(index))
    {
        out.add(word).add(v >= 0.5f ? " On" : " Off");
        return textBuffer;
    }
    if (isPlainSwitch(index))
    {
        out.add(v >= 0.5f ? "On" : "Off");
        return textBuffer;
    }

    switch (index)
    {
    case 0:
    case 2:
        out.fixed(C::pulseWidth(1.0f - v), 2);
        break;
    case 1:
    case 4:
        out.integer("%+d", C::coarseDisplaySemitones(v)).add(" semi-tone");
        break;
    case 3:
    case 6:
    case 9:
    case 12:
    case 15:
        out.integer("%+d", percentOf(v)).add(" %");
        break;
    case 5:
    case 8:
    case 11:
    case 14:
        out.integer("%d", 32 + truncOf(95.0f * v));
        break;
    case 7:
    case 10:
    case 13:
    case 16:
        out.integer("%+d", truncOf(48.0f * v) - 24).add(" semi-tone");
        break;
    case 17:
        out.fixed(C::filterCutoffHz(v), 2).add(" Hz");
        break;
    case 18:
    case 107:
        out.integer("%+d", bipolarPercentOf(v)).add(" %");
        break;
    case 19:
        out.fixed(10.0f * v, 2);
        break;
    case 20:
        out.fixed(C::filterEnvelopeAmount(v), 2).add(" semi-tone");
        break;
    case 21:
    {
        const double k = static_cast<double>(C::keyTracking(v)) / 48.0;
        out.fixed(k, 2);
        if (k > 0.99 && k < 1.01)
            out.add(" (Tuned)");
        break;
    }
    case 22:
    case 23:
    case 59:
    case 63:
        out.integer("%d", positionOf(v));
        break;
    case 24:
    case 28:
        out.fixed(C::attackMs(v), 2).add(" ms");
        break;
    case 25:
    case 29:
        out.fixed(C::decayTableMs(v), 2).add(" ms");
        break;
    case 27:
    case 31:
        out.fixed(C::releaseTableMs(v), 2).add(" ms");
        break;
    case 33:
    case 35:
    case 37:
    case 39:
    case 41:
    case 43:
    case 45:
    case 47:
    case 49:
    case 50:
        out.fixed(C::pointTimeMs(v), 0).add(" ms");
        break;
    case 32:
    case 34:
    case 36:
    case 38:
    case 40:
    case 42:
    case 44:
    case 46:
    case 48:
        out.integer("%d", positionOf(v));
        break;
    case 51:
    {
        const int32_t step = C::syncStep(v);
        if (on(116))
            out.add(step < 0 ? "tempo / " : "tempo * ")
                .integer("%.2d", step < 0 ? -step : step)
                .add(" ");
        else
            out.fixed(C::lfoRateHz(v), 2).add(" Hz");
        break;
    }
    case 52:
    case 53:
    {
        const int32_t step = C::syncStep(v);
        out.integer("%d", positionOf(v));
        if (on(index == 52 ? 120 : 121))
            out.add(step < 0 ? " (tempo / " : " (tempo * ")
                .integer("%.2d", step < 0 ? -step : step)
                .add(")");
        else
            out.add(" (").fixed(C::lfoRateHz(v), 2).add(" Hz)");
        break;
    }
    case 54:
        out.integer("%3d", percentOf(1.0f - v))
            .add(" % Lfo  ")
            .integer("%3d", percentOf(v))
            .add(" % Noise");
        break;
    case 55:
    case 56:
        out.integer("%3d", percentOf(v)).add(" %");
        break;
    case 96:
        out.fixed(C::chorusRate(v), 2);
        break;
    case 97:
    case 98:
    case 99:
    case 100:
    case 101:
    case 136:
        out.fixed(100.0f * v, 2).add(" %");
        break;
    case 102:
        out.fixed(C::glideMs(v), 2).add(" ms");
        break;
    case 103:
    case 147:
    case 148:
    case 149:
    case 150:
    case 154:
    case 155:
        out.fixed(2.0f * v - 1.0f, 2);
        break;
    case 106:
        out.fixed(C::outputGain(v), 2);
        break;
    case 131:
        out.add(v < 1.0f / 3.0f ? "Type 1" : (v < 2.0f / 3.0f ? "Type 2" : "Type 3"));
        break;
    case 132:
    case 133:
        if (on(134))
        {
            const int32_t step = C::syncStep(v);
            if (step < 0)
                out.add("Tempo/").fixed(-step, 1);
            else if (step == 1)
                out.add("Tempo");
            else
                out.add("Tempo*").fixed(step, 1);
        }
        else
        {
            out.fixed(C::delayTime(false, v), 2).add(" ms");
        }
        break;
    case 144:
        out.add("+/- ").integer("%d", C::pitchBendRange(v)).add(" semi-tone");
        break;
    case 166:
    case 167:
    case 168:
    case 169:
        out.fixed(v, 2).add(" ms");
        break;
    case 180:
    case 181:
    case 182:
    case 183:
    case 184:
        out.integer("%d", positionOf(v)).add(" (").fixed(C::mixerTimeMs(v), 0).add(" ms)");
        break;
    case 26:
    case 30:
    case 57:
    case 58:
    case 60:
    case 61:
    case 62:
    case 104:
    case 105:
    case 145:
    case 146:
    case 151:
    case 152:
    case 153:
    case 161:
    case 162:
    case 165:
    case 170:
    case 171:
    case 172:
    case 173:
    case 174:
    case 175:
    case 176:
    case 177:
    case 178:
    case 179:
    case 192:
    case 193:
    case 216:
        out.fixed(v, 2);
        break;
    default:
        // 64..95, the voice pans; every other parameter has no display text.
        if (index >= 64 && index <= 95)
            out.integer("%d", positionOf(v));
        break;
    }
    return textBuffer;
}
} // namespace dovrel
