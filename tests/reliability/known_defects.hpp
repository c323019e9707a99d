#pragma once

// Defects the reliability tests have found in plug-ins and that are not mended yet. Each line
// leaves one check of one plug-in out, in both standards, until the plug-in is mended; the line
// goes when the defect does.

#include <array>
#include <string_view>

namespace reliability
{

// The check a hostile-audio run makes after non-finite input: once the host restarts
// processing, finite input gives finite output again.
inline constexpr std::string_view recovery_after_restart = "recovery after a restart";

struct KnownDefect
{
    std::string_view target;
    // A fuzz case's name or `recovery_after_restart`.
    std::string_view check;
    std::string_view defect;
};

inline constexpr std::array<KnownDefect, 0> known_defects{};

[[nodiscard]] constexpr bool is_known_defect(std::string_view target, std::string_view check)
{
    for (const KnownDefect& defect : known_defects)
    {
        if (defect.target == target && defect.check == check)
        {
            return true;
        }
    }
    return false;
}

} // namespace reliability
