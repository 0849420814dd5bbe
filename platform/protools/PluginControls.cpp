/*
 * Implements the controls' names, value limits and conversions between a control's own unit and
 * the host's 0..1 position. FromNormalized only converts and leaves mValue alone; SetValue is what
 * stores, after snapping or clamping.
 */
#include "platform/protools/PluginControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

CPluginControl::CPluginControl(PTFourCC id, const char* names, double defaultValue)
    : mValue(defaultValue)
    , mID(id)
    , mDefault(defaultValue)
{
    // "Gain\nGn" splits at index 4 into "Gain" and "Gn". Null or empty text still gives one empty
    // name.
    std::string all = names != nullptr ? names : "";
    size_t start = 0;
    while (start <= all.size())
    {
        const size_t end = all.find('\n', start);
        mNames.push_back(
            all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
}

std::string CPluginControl::GetNameOfLength(size_t maxLength) const
{
    // The first fit is the longest only because names are listed longest first; if none fits, the
    // last is cut.
    for (const auto& n : mNames)
        if (n.size() <= maxLength)
            return n;
    return mNames.empty() ? std::string() : mNames.back().substr(0, maxLength);
}

CPluginControl_OnOff::CPluginControl_OnOff(PTFourCC id, const char* names, bool defaultOn)
    : CPluginControl(id, names, defaultOn ? 1.0 : 0.0)
{
}

void CPluginControl_OnOff::SetValue(double value)
{
    mValue = value > 0.5 ? 1.0 : 0.0;
}

double CPluginControl_OnOff::FromNormalized(double position) const
{
    // Position 0.5 counts as on here, while SetValue turns a value of exactly 0.5 off.
    return position >= 0.5 ? 1.0 : 0.0;
}

std::string CPluginControl_OnOff::GetValueString() const
{
    return GetDiscrete() != 0 ? "on" : "off";
}

CPluginControl_LinearLevel::CPluginControl_LinearLevel(PTFourCC id, const char* names,
                                                       double minimum, double maximum, double step,
                                                       double defaultValue)
    : CPluginControl(id, names, std::clamp(defaultValue, minimum, maximum))
    , mMin(minimum)
    , mMax(maximum)
    , mStep(step)
{
}

int32_t CPluginControl_LinearLevel::GetNumSteps() const
{
    // Both ends count: a range of 0 to 1 with step 0.1 gives 10 + 1 = 11 steps. Rounding absorbs a
    // quotient such as 9.9999.
    return mStep > 0.0 ? static_cast<int32_t>(std::lround((mMax - mMin) / mStep)) + 1 : 0;
}

void CPluginControl_LinearLevel::SetValue(double value)
{
    mValue = std::clamp(value, mMin, mMax);
}

double CPluginControl_LinearLevel::FromNormalized(double position) const
{
    return mMin + std::clamp(position, 0.0, 1.0) * (mMax - mMin);
}

double CPluginControl_LinearLevel::ToNormalized() const
{
    // An empty range would divide by zero.
    return mMax > mMin ? (mValue - mMin) / (mMax - mMin) : 0.0;
}

std::string CPluginControl_LinearLevel::GetValueString() const
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.4f", mValue);
    return text;
}
