// An editor's restore while the host has stopped calling process without saying so: a host that
// deactivates without setProcessing(false) first, and one whose audio engine stalls. The restore
// comes back and the state is applied, instead of the editor's offer waiting forever.

#include "vst3_fixture.hpp"

#include "state/plugin_state.hpp"
#include "tests/support/hang_guard.hpp"

#include <string>

namespace vst3_tests
{
namespace
{

class Vst3StateHandover : public Vst3Test
{
protected:
    // Sets the component handler and opens the editor in a view of `instance`; the editor's
    // context is then probe.context.
    abi::IPlugView* open_editor(const Instance& instance)
    {
        EXPECT_EQ(
            instance.controller->vtbl->setComponentHandler(instance.controller, handler.handler()),
            abi::kResultOk);
        abi::IPlugView* view = instance.controller->vtbl->createView(instance.controller, "editor");
        if (view != nullptr)
        {
            view->vtbl->setFrame(view, frame.frame());
            EXPECT_EQ(
                view->vtbl->attached(view, reinterpret_cast<void*>(0x1234), "X11EmbedWindowID"),
                abi::kResultOk);
        }
        return view;
    }
    static void close_editor(abi::IPlugView* view)
    {
        view->vtbl->removed(view);
        view->vtbl->unknown.release(view);
    }

    PlugFrame frame{&run_loop};
};

TEST_F(Vst3StateHandover, ARestoreWithoutProcessCallsIsAppliedOnTheMainThread)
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
        auto instance = create();
        abi::IPlugView* view = open_editor(*instance);
        ASSERT_NE(view, nullptr);
        vorn::EditorContext& editor = *probe.context;

        activate(*instance);
        StereoBlock block(64);
        ASSERT_EQ(instance->processor->vtbl->process(instance->processor, &block.data(64)),
                  abi::kResultOk);
        if (row.stop_processing)
        {
            instance->processor->vtbl->setProcessing(instance->processor, 0);
        }
        if (row.deactivate)
        {
            ASSERT_EQ(instance->component->vtbl->setActive(instance->component, 0), abi::kResultOk);
        }

        vorn::state::PluginState state = editor.capture_state();
        state.params["gain"] = 0.125f;
        const int configures_before = probe.configure_calls.load();
        handler.calls.clear();
        {
            const vorn::testing::HangGuard guard(std::string("a VST3 restore, ") + row.name);
            editor.restore_state(state);
        }
        EXPECT_FLOAT_EQ(probe.params[static_cast<int>(ParamIndex::Gain)].unit_value(), 0.125f)
            << row.name;
        // Applied as a host's load is, configure included.
        EXPECT_EQ(probe.configure_calls.load(), configures_before + 1) << row.name;
        EXPECT_EQ(handler.restarts(), std::vector<abi::int32>{abi::kParamValuesChanged})
            << row.name;

        close_editor(view);
    }
}

TEST_F(Vst3StateHandover, DeactivatingEndsProcessingForTheEditorsEdits)
{
    auto instance = create();
    abi::IPlugView* view = open_editor(*instance);
    ASSERT_NE(view, nullptr);
    vorn::EditorContext& editor = *probe.context;
    const auto gain = probe.params[static_cast<int>(ParamIndex::Gain)];

    activate(*instance);
    // While processing, the host carries the edit to the audio thread.
    editor.set_param_normalized(gain, 0.25f);
    EXPECT_FLOAT_EQ(gain.unit_value(), 0.5f);
    // Deactivated without setProcessing(false): nothing processes, so the edit applies at once.
    ASSERT_EQ(instance->component->vtbl->setActive(instance->component, 0), abi::kResultOk);
    editor.set_param_normalized(gain, 0.25f);
    EXPECT_FLOAT_EQ(gain.unit_value(), 0.25f);

    close_editor(view);
}

} // namespace
} // namespace vst3_tests
