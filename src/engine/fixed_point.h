#pragma once
// Decimal with exactly four places after the point, held as a count of ten-thousandths.

#include <cmath>
#include <cstdint>
#include <string>

namespace nemu {

// Rounds to the nearest integer, a half going to the even integer (2.5 -> 2, 3.5 -> 4).
inline double round_half_even(double x)
{
    const double r = std::round(x); // halves away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5)
        return 2.0 * std::round(x / 2.0);
    return r;
}

struct Fixed {
    int64_t raw = 0; // ten-thousandths

    static constexpr int64_t kScale = 10000;

    static constexpr Fixed from_raw(int64_t r) { return Fixed{r}; }
    static constexpr Fixed from_int(int64_t v) { return Fixed{v * kScale}; }
    // Nearest ten-thousandth, a half going to the even digit.
    static Fixed from_double(double v) { return Fixed{static_cast<int64_t>(round_half_even(v * 10000.0))}; }

    double to_double() const { return static_cast<double>(raw) / 10000.0; }
    int64_t whole_part() const { return raw / kScale; } // truncation; the values it is used on are positive

    friend constexpr Fixed operator+(Fixed a, Fixed b) { return Fixed{a.raw + b.raw}; }
    friend constexpr Fixed operator-(Fixed a, Fixed b) { return Fixed{a.raw - b.raw}; }
    Fixed& operator+=(Fixed b)
    {
        raw += b.raw;
        return *this;
    }
    Fixed& operator-=(Fixed b)
    {
        raw -= b.raw;
        return *this;
    }
    friend constexpr auto operator<=>(Fixed a, Fixed b) = default;
    friend constexpr bool operator==(Fixed a, Fixed b) = default;

    // "229.8889", "-7.6923", "0.0000": always four decimals.
    std::string to_string() const
    {
        const int64_t a = raw < 0 ? -raw : raw;
        std::string frac = std::to_string(a % kScale);
        frac.insert(0, 4 - frac.size(), '0');
        return (raw < 0 ? "-" : "") + std::to_string(a / kScale) + "." + frac;
    }
};

} // namespace nemu
