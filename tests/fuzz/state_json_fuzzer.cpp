#include "state/state_json.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

// Whatever the reader accepts must be written again and read back as the same state.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto state = vorn::state::read_state_json(text);
    if (!state)
    {
        return 0;
    }
    const auto written = vorn::state::write_state_json(*state);
    if (!std::holds_alternative<std::string>(written))
    {
        std::abort();
    }
    const auto again = vorn::state::read_state_json(std::get<std::string>(written));
    if (!again || !(*again == *state))
    {
        std::abort();
    }
    return 0;
}
