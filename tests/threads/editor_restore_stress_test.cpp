// A state restored from the editor while the audio thread processes, many times over and in both
// standards: each restore is handed to the audio thread, which applies it between two blocks and
// hands it back, and the editor's call returns only once the state is in place. The audio thread
// now and then stops and starts processing, so that some offers meet an instance that is not
// processing at that moment.

#include "tests/host/test_plugin/test_probe.hpp"
#include "tests/reliability/clap_session.hpp"
#include "tests/reliability/plugin_library.hpp"
#include "tests/reliability/vst3_session.hpp"

#include "state/plugin_state.hpp"
#include "wrapper/vst3/abi/view.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace
{

test_plugin::Probe shared_probe;

} // namespace

// The test plug-in reports to this probe, which is how the test reaches the open editor.
extern "C" __attribute__((visibility("default"))) test_plugin::Probe* vorn_test_probe()
{
    return &shared_probe;
}

namespace
{

namespace clap_abi = vorn::wrapper::clap::abi;
namespace vst3_abi = vorn::wrapper::vst3::abi;

constexpr std::uint32_t block_frames = 64;
constexpr int restores = 300;
// The audio thread restarts processing after this many blocks.
constexpr int blocks_per_restart = 97;

const reliability::PluginLibrary* test_plugin_library()
{
    for (const reliability::PluginLibrary& library : reliability::plugin_libraries)
    {
        if (library.target == "vorn_test_plugin")
        {
            return &library;
        }
    }
    return nullptr;
}

float gain_of_restore(int restore)
{
    return static_cast<float>(restore % 100) / 100.0f + 0.005f;
}

// The editor's side, on the calling (main) thread, while `process_block` and `restart` run on an
// audio thread until every restore is done.
void restore_while_processing(const std::function<void()>& process_block,
                              const std::function<void()>& restart,
                              const std::function<void()>& main_thread_work)
{
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int block = 1; !done.load(); ++block)
            {
                process_block();
                if (block % blocks_per_restart == 0)
                {
                    restart();
                }
            }
        });
    vorn::EditorContext* editor = shared_probe.context;
    ASSERT_NE(editor, nullptr);
    const vorn::params::ParameterRef gain =
        shared_probe.params[static_cast<int>(test_plugin::ParamIndex::Gain)];
    for (int restore = 0; restore < restores; ++restore)
    {
        vorn::state::PluginState state = editor->capture_state();
        state.params["gain"] = gain_of_restore(restore);
        editor->restore_state(std::move(state));
        // Back only once applied.
        EXPECT_EQ(gain.unit_value(), gain_of_restore(restore)) << "restore " << restore;
        main_thread_work();
    }
    done = true;
    audio.join();
}

TEST(EditorRestoreStress, ClapRestoresWhileTheAudioThreadProcesses)
{
    const reliability::PluginLibrary* info = test_plugin_library();
    if (info == nullptr)
    {
        GTEST_SKIP() << "the test plug-in is not built";
    }
    const test_host::ClapLibrary library{std::string(info->clap_path)};
    reliability::ClapSession session(library);
    test_host::PluginInstance& instance = session.instance();
    ASSERT_TRUE(instance.activate(48000.0, 1, block_frames));
    const auto* gui = instance.extension<clap_abi::clap_plugin_gui>(clap_abi::CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    clap_abi::clap_window window{};
    window.api = clap_abi::CLAP_WINDOW_API_X11;
    window.x11 = 0x42;
    ASSERT_TRUE(gui->set_parent(instance.plugin(), &window));

    const auto buffers = session.make_buffers(block_frames);
    bool started = false;
    restore_while_processing(
        [&]
        {
            if (!started)
            {
                started = instance.start_processing();
            }
            (void)instance.process(*buffers, nullptr, nullptr);
        },
        [&]
        {
            instance.stop_processing();
            started = instance.start_processing();
        },
        [&] { session.run_main_thread_callbacks(); });

    gui->destroy(instance.plugin());
    instance.stop_processing();
    session.deactivate();
    session.run_main_thread_callbacks();
}

TEST(EditorRestoreStress, Vst3RestoresWhileTheAudioThreadProcesses)
{
    const reliability::PluginLibrary* info = test_plugin_library();
    if (info == nullptr)
    {
        GTEST_SKIP() << "the test plug-in is not built";
    }
    const test_host::vst3::Vst3Module module{std::string(info->vst3_bundle)};
    reliability::Vst3Session session(module);
    ASSERT_TRUE(session.activate(48000.0, static_cast<std::int32_t>(block_frames)));
    vst3_abi::IEditController* controller = session.controller();
    vst3_abi::IPlugView* view = controller->vtbl->createView(controller, "editor");
    ASSERT_NE(view, nullptr);
    // An editor attaches only in a frame that offers the host's run loop.
    test_host::vst3::PlugFrame frame(&session.run_loop());
    view->vtbl->setFrame(view, frame.frame());
    ASSERT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(0x42), "X11EmbedWindowID"),
              vst3_abi::kResultOk);

    vst3_abi::IAudioProcessor* processor = session.processor();
    reliability::Vst3Block block(session.bus_channels(vst3_abi::kInput),
                                 session.bus_channels(vst3_abi::kOutput), block_frames);
    processor->vtbl->setProcessing(processor, 1);
    restore_while_processing([&] { (void)processor->vtbl->process(processor, &block.data()); },
                             [&]
                             {
                                 processor->vtbl->setProcessing(processor, 0);
                                 processor->vtbl->setProcessing(processor, 1);
                             },
                             [&] { session.run_main_thread(); });
    processor->vtbl->setProcessing(processor, 0);

    view->vtbl->removed(view);
    view->vtbl->unknown.release(view);
}

} // namespace
