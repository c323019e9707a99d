/*
 * Wraps one plug-in created from a library's factory and forwards the host's lifecycle calls to
 * it. The constructor creates and initializes the plug-in, activate and process are called in
 * between, and destroy or the destructor ends it. process builds a clap_process record from the
 * buffers and the optional event lists. It runs the call under count_on_audio_thread, so the
 * outcome carries only what the plug-in allocated or locked during that call.
 */
#include "plugin_instance.hpp"

#include <stdexcept>

namespace test_host
{

PluginInstance::PluginInstance(const ClapLibrary& library, TestHost& host,
                               const std::string& plugin_id)
    : host_(&host)
{
    const abi::clap_plugin_factory* factory = library.factory();
    if (factory == nullptr)
    {
        throw std::runtime_error("the library gives no plug-in factory");
    }
    plugin_ = factory->create_plugin(factory, host.clap_host(), plugin_id.c_str());
    if (plugin_ == nullptr)
    {
        throw std::runtime_error("create_plugin refused " + plugin_id);
    }
    // A failed init destroys the plug-in here because the destructor never runs when a constructor
    // throws.
    if (!plugin_->init(plugin_))
    {
        plugin_->destroy(plugin_);
        throw std::runtime_error("init failed for " + plugin_id);
    }
}

TypeScan scan_type(const ClapLibrary& library, const std::string& plugin_id)
{
    TestHost bare_host;
    // An empty offer gives the plug-in a host that offers no extension, as a scanning host does.
    bare_host.offer_only({});
    // The instance is destroyed when the function returns, after its answers are read.
    const PluginInstance instance(library, bare_host, plugin_id);
    const auto* gui = instance.extension<abi::clap_plugin_gui>(abi::CLAP_EXT_GUI);
    TypeScan scan;
    scan.offers_gui = gui != nullptr;
    scan.supports_x11 =
        gui != nullptr && gui->is_api_supported(instance.plugin(), abi::CLAP_WINDOW_API_X11, false);
    return scan;
}

PluginInstance::~PluginInstance()
{
    destroy();
}

void PluginInstance::destroy()
{
    if (plugin_ != nullptr)
    {
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
    }
}

ProcessOutcome PluginInstance::process(AudioBuffers& buffers, const InputEvents* in,
                                       OutputEvents* out,
                                       const abi::clap_event_transport* transport)
{
    abi::clap_process process{};
    // -1 tells the plug-in that no steady sample counter is available.
    process.steady_time = -1;
    process.frames_count = buffers.frames();
    process.transport = transport;
    process.audio_inputs = buffers.inputs();
    process.audio_outputs = buffers.outputs();
    process.audio_inputs_count = buffers.input_count();
    process.audio_outputs_count = buffers.output_count();
    // A missing list reaches the plug-in as a null pointer rather than as an empty list.
    process.in_events = in != nullptr ? in->list() : nullptr;
    process.out_events = out != nullptr ? out->list() : nullptr;
    ProcessOutcome outcome;
    outcome.counts =
        count_on_audio_thread([&] { outcome.status = plugin_->process(plugin_, &process); });
    return outcome;
}

bool PluginInstance::activate(double sample_rate, std::uint32_t min_frames,
                              std::uint32_t max_frames)
{
    // The flag lets the host's latency changed callback tell whether it arrives during activate;
    // it is cleared once activate returns.
    host_->inside_activate = true;
    const bool activated = plugin_->activate(plugin_, sample_rate, min_frames, max_frames);
    host_->inside_activate = false;
    return activated;
}

void PluginInstance::deactivate()
{
    plugin_->deactivate(plugin_);
}

bool PluginInstance::start_processing()
{
    return plugin_->start_processing(plugin_);
}

void PluginInstance::stop_processing()
{
    plugin_->stop_processing(plugin_);
}

} // namespace test_host
