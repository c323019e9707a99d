#pragma once

#include "plugin_interface.hpp"
#include "wrapper/clap/clap_instance_base.hpp"
#include "wrapper/clap/process_walk.hpp"
#include "wrapper/util/flush_to_zero_guard.hpp"
#include "wrapper/util/host_call_guard.hpp"

#include <memory>
#include <mutex>
#include <optional>

namespace vorn::wrapper::clap
{

// Remembers the latency configure reports; the wrapper takes it over after configure returns.
class RememberedLatency final : public SetupContext
{
public:
    void report_latency(std::uint32_t samples) override { samples_ = samples; }
    [[nodiscard]] std::optional<std::uint32_t> samples() const { return samples_; }

private:
    std::optional<std::uint32_t> samples_;
};

// Holds the plug-in object; a base class of the instance so that the object exists, built in
// place, before the rest of the instance is built from its parameter set.
template <PluginInterface P>
struct PluginHolder
{
    PluginHolder() : plugin(P::create_default()) {}
    P plugin;
};

// One CLAP instance of plug-in type P: the type-independent ClapInstanceBase plus the plug-in
// object and the operations that call into it (activate, start_processing, reset, process and
// apply_state, which loads a state).
template <PluginInterface P>
class ClapPluginInstance final : private PluginHolder<P>, public ClapInstanceBase
{
public:
    // Builds the instance for `host` and answers the host's plug-in record. Main thread.
    static const abi::clap_plugin* create(const abi::clap_host* host,
                                          const DescriptorTexts& descriptor)
    {
        auto instance = std::make_shared<ClapPluginInstance>(host, descriptor);
        ClapInstanceBase& core = *instance;
        core.adopt(instance);
        instance->make_editor();
        core.take_worker_lease();
        return core.clap_plugin();
    }

    ClapPluginInstance(const abi::clap_host* host, const DescriptorTexts& descriptor)
        : ClapInstanceBase(host, parts_of(this->plugin, descriptor), {&apply_state, &reconfigure}),
          plugin_(this->plugin)
    {
        abi::clap_plugin& record = plugin_record();
        record.activate = &activate;
        record.start_processing = &start_processing;
        record.reset = &reset;
        record.process = &process;
    }

private:
    static PluginParts parts_of(P& plugin, const DescriptorTexts& descriptor)
    {
        return {plugin.param_set(), remote_controls_of(plugin),
                P::PORT_LAYOUTS,    static_cast<bool>(P::SPLIT_AT_AUTOMATION),
                descriptor,         static_cast<NoteInputMode>(P::NOTE_INPUT_MODE)};
    }

    // The instance, held until the entry returns (ClapInstanceBase::hold).
    static std::shared_ptr<ClapPluginInstance> instance_of(const abi::clap_plugin* plugin)
    {
        return std::static_pointer_cast<ClapPluginInstance>(ClapInstanceBase::hold(plugin));
    }

    void make_editor()
    {
        PluginJobExecutors executors = job_executors();
        const std::lock_guard lock(plugin_mutex());
        set_editor(plugin_.make_editor(std::move(executors)));
    }

    static bool activate(const abi::clap_plugin* plugin, double sample_rate,
                         std::uint32_t min_frames, std::uint32_t max_frames)
    {
        return guard_host_call(false,
                               [&]
                               {
                                   const auto self = instance_of(plugin);
                                   return self != nullptr &&
                                          self->activate(sample_rate, min_frames, max_frames);
                               });
    }

    bool activate(double sample_rate, std::uint32_t min_frames, std::uint32_t max_frames)
    {
        const PortLayout layout = current_layout();
        const ProcessingSetup setup = make_setup(sample_rate, min_frames, max_frames);
        reset_smoothers(setup.sample_rate);
        RememberedLatency latency;
        bool configured = false;
        {
            const std::lock_guard lock(plugin_mutex());
            configured = plugin_.configure(layout, setup, latency);
            if (configured)
            {
                commit_activation(layout, setup);
            }
        }
        finish_activation(latency.samples(), configured);
        return configured;
    }

    static bool start_processing(const abi::clap_plugin* plugin)
    {
        return guard_host_call(false,
                               [&]
                               {
                                   const auto self = instance_of(plugin);
                                   if (self == nullptr)
                                   {
                                       return false;
                                   }
                                   self->store_last_result(ProcessResult::continue_processing());
                                   self->begin_processing();
                                   self->reset_plugin_state();
                                   return true;
                               });
    }

    static void reset(const abi::clap_plugin* plugin)
    {
        guard_host_call(
            [&]
            {
                if (const auto self = instance_of(plugin))
                {
                    self->reset_plugin_state();
                }
            });
    }

    void reset_plugin_state()
    {
        const std::lock_guard lock(plugin_mutex());
        reset_under_lock();
    }

    // The plug-in's signal state and with it the notes held back for it: a reset forgets every
    // note that came before it. Under the plug-in lock.
    void reset_under_lock()
    {
        const wrapper::util::FlushToZeroGuard flush_to_zero;
        plugin_.reset_state();
        forget_carried_notes();
    }

    static abi::clap_process_status process(const abi::clap_plugin* plugin,
                                            const abi::clap_process* process)
    {
        return guard_host_call(abi::CLAP_PROCESS_ERROR,
                               [&]
                               {
                                   const auto self = instance_of(plugin);
                                   if (self == nullptr || process == nullptr)
                                   {
                                       return abi::CLAP_PROCESS_ERROR;
                                   }
                                   return self->process(*process);
                               });
    }

    abi::clap_process_status process(const abi::clap_process& process)
    {
        const wrapper::util::FlushToZeroGuard flush_to_zero;
        ProcessWalk walk(*this, process);
        const bool completed = run_sub_blocks(walk);
        if (completed)
        {
            if (const wrapper::util::StateHandover::Taken state = take_handed_over_state())
            {
                static_cast<void>(apply_state(*this, *state));
            }
        }
        const abi::clap_process_status status = completed ? walk.status() : abi::CLAP_PROCESS_ERROR;
        if (walk.latency_changed())
        {
            // Posted only now that the plug-in lock and the buffer mapper are released: on the
            // main thread (an offline render, a host without an audio thread) the host hears of
            // it during this call, and may deactivate, activate, load a state, reset or even
            // destroy the instance right there.
            post_host_notice(LatencyChanged, walk.scope());
        }
        return status;
    }

    // The walk's sub-blocks; false when run_block failed (the rest of the call is not processed).
    bool run_sub_blocks(ProcessWalk& walk)
    {
        while (walk.next_sub_block())
        {
            if (walk.runnable())
            {
                ProcessResult result;
                {
                    const std::lock_guard lock(plugin_mutex());
                    result = plugin_.run_block(walk.main_block(), walk.auxiliary(), walk.context());
                }
                if (!walk.record_result(result))
                {
                    return false;
                }
            }
            walk.end_sub_block();
        }
        return true;
    }

    static bool apply_state(ClapInstanceBase& core, const state::PluginState& state)
    {
        auto& self = static_cast<ClapPluginInstance&>(core);
        // Configured for the layout of the last activation, not one selected since: process
        // keeps laying the host's buffers out for that layout until the next activation.
        const PortLayout layout = self.configured_layout();
        const std::optional<ProcessingSetup> setup = self.setup();
        self.apply_state_values(state);
        const bool result = !setup || self.configure_again(layout, *setup, [] {});
        self.notify_state_loaded();
        return result;
    }

    static bool reconfigure(ClapInstanceBase& core, const ProcessingSetup& setup)
    {
        auto& self = static_cast<ClapPluginInstance&>(core);
        return self.configure_again(self.configured_layout(), setup,
                                    [&] { self.keep_setup(setup); });
    }

    // Configures the plug-in again under the plug-in lock; after a successful configure resets
    // its signal state and runs `on_success`, still under the lock. Takes over a latency that
    // configure reported, also when it failed. Main thread, or the audio thread for a state an
    // editor handed over.
    template <typename OnSuccess>
    bool configure_again(const PortLayout& layout, const ProcessingSetup& setup,
                         OnSuccess on_success)
    {
        RememberedLatency latency;
        bool configured = false;
        {
            const std::lock_guard lock(plugin_mutex());
            configured = plugin_.configure(layout, setup, latency);
            if (configured)
            {
                reset_under_lock();
                on_success();
            }
        }
        if (latency.samples())
        {
            report_latency(*latency.samples());
        }
        return configured;
    }

    P& plugin_;
};

} // namespace vorn::wrapper::clap
