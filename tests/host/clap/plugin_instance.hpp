#pragma once

// One plug-in instance created through a library's factory, driven as a host drives it.

#include "allocation_counter.hpp"
#include "audio_buffers.hpp"
#include "clap_library.hpp"
#include "event_lists.hpp"
#include "test_host.hpp"

#include <string>

namespace test_host
{

struct ProcessOutcome
{
    abi::clap_process_status status = abi::CLAP_PROCESS_ERROR;
    // Counted on the calling thread during the process call alone.
    AudioThreadCounts counts;
};

class PluginInstance
{
public:
    // Creates the plug-in with `plugin_id` for `host` and calls init; throws when creation fails.
    PluginInstance(const ClapLibrary& library, TestHost& host, const std::string& plugin_id);
    // Destroys the plug-in unless destroy() already did.
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    [[nodiscard]] const abi::clap_plugin* plugin() const { return plugin_; }
    void destroy();

    // The plug-in's extension record, or null.
    template <typename Record>
    [[nodiscard]] const Record* extension(const char* id) const
    {
        return static_cast<const Record*>(plugin_->get_extension(plugin_, id));
    }

    // Calls process with the given buffers and events, marking this thread as the audio thread
    // for the duration of the call.
    ProcessOutcome process(AudioBuffers& buffers, const InputEvents* in, OutputEvents* out,
                           const abi::clap_event_transport* transport = nullptr);

    // Marks the call on the host (TestHost::inside_activate).
    [[nodiscard]] bool activate(double sample_rate, std::uint32_t min_frames,
                                std::uint32_t max_frames);
    void deactivate();
    [[nodiscard]] bool start_processing();
    void stop_processing();

private:
    TestHost* host_;
    const abi::clap_plugin* plugin_ = nullptr;
};

// What a host learns when it scans a plug-in's type, as Qtractor does before it uses a plug-in:
// it creates a throwaway instance whose host offers no extension at all, asks it for "clap.gui"
// and whether that supports an embedded X11 window, and destroys it.
struct TypeScan
{
    bool offers_gui = false;
    bool supports_x11 = false;
};
[[nodiscard]] TypeScan scan_type(const ClapLibrary& library, const std::string& plugin_id);

// Runs `call` with this thread marked as the audio thread and answers what it counted.
template <typename Call>
AudioThreadCounts count_on_audio_thread(Call&& call)
{
    const AudioThreadCounts before = audio_thread_counts();
    {
        AudioThreadScope scope;
        call();
    }
    const AudioThreadCounts after = audio_thread_counts();
    return {after.allocations - before.allocations, after.mutex_locks - before.mutex_locks};
}

} // namespace test_host
