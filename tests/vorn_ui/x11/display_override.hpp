/*
 * Sets or unsets DISPLAY for the lifetime of one object. The constructor records the current value
 * when there is one and then applies the given one, and the destructor writes a recorded value
 * back.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace x11_tests
{

// Sets DISPLAY (or unsets it, for none) for one scope.
class DisplayOverride
{
public:
    explicit DisplayOverride(const std::optional<std::string>& display)
    {
        if (const char* current = std::getenv("DISPLAY"))
        {
            saved_ = current;
        }
        if (display)
        {
            ::setenv("DISPLAY", display->c_str(), 1);
        }
        else
        {
            ::unsetenv("DISPLAY");
        }
    }
    ~DisplayOverride()
    {
        if (saved_)
        {
            ::setenv("DISPLAY", saved_->c_str(), 1);
        }
    }
    // No copies, so only one destructor writes the recorded value back.
    DisplayOverride(const DisplayOverride&) = delete;
    DisplayOverride& operator=(const DisplayOverride&) = delete;

private:
    std::optional<std::string> saved_;
};

} // namespace x11_tests
