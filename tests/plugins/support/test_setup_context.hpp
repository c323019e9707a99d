#pragma once

#include "setup_context.hpp"

#include <cstdint>
#include <optional>

namespace vorn::testing
{

// A SetupContext for plug-in unit tests: records the latency that configure reports.
class TestSetupContext final : public SetupContext
{
public:
    void report_latency(std::uint32_t samples) override { latency_ = samples; }

    [[nodiscard]] std::optional<std::uint32_t> latency() const { return latency_; }

private:
    std::optional<std::uint32_t> latency_;
};

} // namespace vorn::testing
