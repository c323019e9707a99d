#pragma once

#include "port_layout.hpp"
#include "processing_setup.hpp"

namespace vorn::wrapper::util
{

// The two records an instance keeps in atomic cells about what its plug-in is configured for.
// Each is an optional value with every byte initialised, as an atomic cell copies whole words.

// The processing setup of the last successful activation (CLAP) or the host's last
// setupProcessing (VST3); `present` false before the first.
struct SetupSlot
{
    bool present = false;
    ProcessingSetup setup{};
};

// The layout of the last successful activation, which the plug-in and the buffer mapper are
// prepared for; `present` false before the first one. A layout chosen since then takes effect at
// the next activation: until then the buffer mapper lays the host's buffers out for this one, so
// the plug-in must stay configured for it.
struct ActivatedLayout
{
    bool present = false;
    PortLayout layout{};
};

} // namespace vorn::wrapper::util
