#pragma once

// The library's controls: what a Pro Tools user sees as a plug-in's automatable values.
// Each has a four-character (or small integer) id, a list of names of decreasing length
// separated by '\n', a default and a current value; the host moves them through a
// normalised position 0..1. Controls belong to their process; the host's threads read and
// write them (the library's lock is the host's business).

#include "platform/protools/ProToolsTypes.h"

#include <string>
#include <vector>

class CPluginControl
{
public:
    CPluginControl(PTFourCC id, const char* names, double defaultValue);
    virtual ~CPluginControl() = default;

    PTFourCC GetID() const noexcept { return mID; }
    // The names, longest first; GetNameOfLength answers the longest that fits.
    const std::vector<std::string>& GetNames() const noexcept { return mNames; }
    std::string GetNameOfLength(size_t maxLength) const;

    virtual bool IsContinuous() const = 0;
    virtual int32_t GetNumSteps() const = 0;
    // The control's value in its own unit (on/off: 0 or 1).
    double GetValue() const noexcept { return mValue; }
    virtual void SetValue(double value) = 0;
    double GetDefaultValue() const noexcept { return mDefault; }
    virtual double FromNormalized(double position) const = 0;
    virtual double ToNormalized() const = 0;
    virtual std::string GetValueString() const = 0;

    bool IsTouched() const noexcept { return mTouched; }
    void SetTouched(bool touched) noexcept { mTouched = touched; }

protected:
    double mValue;

private:
    PTFourCC mID;
    std::vector<std::string> mNames;
    double mDefault;
    bool mTouched = false;
};

class CPluginControl_OnOff : public CPluginControl
{
public:
    CPluginControl_OnOff(PTFourCC id, const char* names, bool defaultOn);

    bool IsContinuous() const override { return false; }
    int32_t GetNumSteps() const override { return 2; }
    void SetValue(double value) override;
    double FromNormalized(double position) const override;
    double ToNormalized() const override { return mValue; }
    std::string GetValueString() const override;
    // The discrete value as the library reports it (0 or 1).
    int32_t GetDiscrete() const noexcept { return mValue > 0.5 ? 1 : 0; }
};

class CPluginControl_LinearLevel : public CPluginControl
{
public:
    CPluginControl_LinearLevel(PTFourCC id, const char* names, double minimum, double maximum,
                               double step, double defaultValue);

    bool IsContinuous() const override { return true; }
    int32_t GetNumSteps() const override;
    void SetValue(double value) override; // clamped to the range
    double FromNormalized(double position) const override;
    double ToNormalized() const override;
    std::string GetValueString() const override;
    double GetMinimum() const noexcept { return mMin; }
    double GetMaximum() const noexcept { return mMax; }
    double GetStep() const noexcept { return mStep; }

private:
    double mMin, mMax, mStep;
};
