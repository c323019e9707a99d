// An editor's restore while the host has stopped calling process without saying so: a host that
// deactivates without stop_processing first, and one whose audio engine stalls. The restore comes
// back and the state is applied, instead of the editor's offer waiting forever.

#include "clap_fixture.hpp"

#include "state/plugin_state.hpp"
#include "tests/support/hang_guard.hpp"

#include <string>

namespace clap_tests
{
namespace
{

using ClapStateHandover = ClapTest;

TEST_F(ClapStateHandover, ARestoreWithoutProcessCallsIsAppliedOnTheMainThread)
{
    struct Row
    {
        const char* name;
        bool stop_processing;
        bool deactivate;
    };
    const Row rows[] = {
        {"stopped, then deactivated", true, true},
        {"deactivated without stopping", false, true},
        {"processing, but no process call comes", false, false},
    };
    for (const Row& row : rows)
    {
        renew_probe();
        auto instance = create();
        ASSERT_TRUE(instance->activate(48000.0, 1, 256)) << row.name;
        ASSERT_TRUE(instance->start_processing()) << row.name;
        auto buffers = stereo_buffers(256);
        ASSERT_NE(instance->process(*buffers, nullptr, nullptr).status, abi::CLAP_PROCESS_ERROR)
            << row.name;
        if (row.stop_processing)
        {
            instance->stop_processing();
        }
        if (row.deactivate)
        {
            instance->deactivate();
        }
        ASSERT_TRUE(open_editor(*instance)) << row.name;

        vorn::state::PluginState state = probe().context->capture_state();
        state.params["gain"] = 0.125f;
        const int configures_before = probe().configure_calls.load();
        const int rescans_before = host.params_rescan_calls.load();
        {
            const vorn::testing::HangGuard guard(std::string("a CLAP restore, ") + row.name);
            probe().context->restore_state(state);
        }
        EXPECT_DOUBLE_EQ(clap_value(*instance, "gain"), 0.125) << row.name;
        // Applied as a host's load is, configure included.
        EXPECT_EQ(probe().configure_calls.load(), configures_before + 1) << row.name;
        EXPECT_EQ(host.params_rescan_calls.load(), rescans_before + 1) << row.name;
        gui(*instance).destroy(instance->plugin());
    }
}

} // namespace
} // namespace clap_tests
