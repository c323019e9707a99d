#pragma once

#include "editor_context.hpp"
#include "state/plugin_state.hpp"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace prellix_test
{

// An editor context that records every call, in order, as text, and answers resize requests as
// the test says.
class RecordingEditorContext final : public vorn::EditorContext
{
public:
    [[nodiscard]] vorn::HostApi host_api() const override { return vorn::HostApi::Clap; }
    bool ask_host_resize() override
    {
        calls.push_back("resize");
        if (on_resize)
        {
            on_resize();
        }
        return resize_answer;
    }
    void begin_param_gesture(vorn::params::ParameterRef parameter) override
    {
        calls.push_back("begin " + parameter.name());
        run_inside_gesture();
    }
    void set_param_normalized(vorn::params::ParameterRef parameter, float unit) override
    {
        calls.push_back("set " + parameter.name() + " " + std::to_string(unit));
        values.push_back(unit);
        if (apply_values)
        {
            static_cast<void>(parameter.set_unit(unit));
        }
        run_inside_gesture();
    }
    void end_param_gesture(vorn::params::ParameterRef parameter) override
    {
        calls.push_back("end " + parameter.name());
        run_inside_gesture();
    }
    [[nodiscard]] vorn::state::PluginState capture_state() override { return {}; }
    void restore_state(vorn::state::PluginState) override {}

    std::vector<std::string> calls;
    std::vector<float> values;
    bool resize_answer = true;
    // Runs inside ask_host_resize, where a wrapper reads the size to ask for.
    std::function<void()> on_resize;
    // Apply each value at once, as a host that is not processing would.
    bool apply_values = false;
    // Runs inside the next gesture call (begin, set or end) once it was recorded, as a host that
    // closes the editor from there; then it is cleared.
    std::function<void()> inside_next_gesture;

private:
    void run_inside_gesture()
    {
        if (const std::function<void()> inside = std::exchange(inside_next_gesture, nullptr))
        {
            inside();
        }
    }
};

} // namespace prellix_test
