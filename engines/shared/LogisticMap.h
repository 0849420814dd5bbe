#pragma once

// Chaotic random source of the synthesis units: x := 4 r x (1 - x) in double precision. The
// map's two fixed traps are stepped around: a result of exactly 0 becomes 1e-6 and one of
// exactly 1 becomes 0.999999, so the sequence never sticks. The factor r (just below 1) and the
// start value come from the unit that uses it. Not thread-safe; one owner, any thread.

namespace shared_synth
{

class LogisticMap
{
public:
    static constexpr double kLowTrap = 1e-6;
    static constexpr double kHighTrap = 0.999999;

    LogisticMap(double start, double factor) noexcept
        : x(start)
        , r(factor)
    {
    }

    // The next value of the sequence, 0..1.
    double next() noexcept
    {
        x = 4.0 * r * x * (1.0 - x);
        if (x == 0.0)
            x = kLowTrap;
        else if (x == 1.0)
            x = kHighTrap;
        return x;
    }

    double value() const noexcept { return x; }
    void setValue(double start) noexcept { x = start; }

private:
    double x;
    double r;
};
} // namespace shared_synth
