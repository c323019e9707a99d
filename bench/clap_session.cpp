/*
 * Drives one CLAP plug-in instance straight from its library's factory, for timing. The
 * constructor creates and initialises the factory's first plug-in and registers a main-thread
 * service that either pumps the test host, once an editor is open, or answers request_callback.
 * Parameters are flushed through the params extension, activate sizes the buffers from the audio
 * ports, and process hands those buffers with an event list to the plug-in while advancing steady
 * time. The destructor undoes only the steps taken, tracked by active_ and processing_, in reverse
 * order.
 */
#include "clap_session.hpp"

#include "bench_setup.hpp"

#include "wrapper/clap/abi/all.hpp"
#include "wrapper/util/parameter_tables.hpp"

#ifdef VORN_BENCH_UI
#include "tests/support/x11/test_client.hpp"
#include "tests/support/x11/xvfb_server.hpp"
#endif

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace bench
{

namespace abi = vorn::wrapper::clap::abi;

namespace
{

std::vector<std::uint32_t> port_channels(const abi::clap_plugin* plugin,
                                         const abi::clap_plugin_audio_ports* ports, bool is_input)
{
    std::vector<std::uint32_t> channels;
    // A plug-in without the audio-ports extension gets no ports, so activate builds buffers with
    // no channels and max_channels_ stays 0.
    const std::uint32_t count = ports != nullptr ? ports->count(plugin, is_input) : 0;
    for (std::uint32_t index = 0; index < count; ++index)
    {
        abi::clap_audio_port_info info{};
        // A refused index aborts the whole query rather than leaving a gap in the channel list.
        if (!ports->get(plugin, index, is_input, &info))
        {
            throw std::runtime_error("audio port info refused");
        }
        channels.push_back(info.channel_count);
    }
    return channels;
}

} // namespace

struct ClapSession::EditorHost
{
#ifdef VORN_BENCH_UI
    vorn::testing::x11::TestClient client;
#endif
    const abi::clap_plugin_gui* gui = nullptr;
};

// The plug-in is created from the factory directly: the test host's PluginInstance counts
// allocations and locks around every process call, which would be timed with it.
ClapSession::ClapSession(const std::string& bundle) : library_(bundle)
{
    const abi::clap_plugin_factory* factory = library_.factory();
    // Only the factory's first plug-in is used; a factory listing none is an error.
    if (factory == nullptr || factory->get_plugin_count(factory) < 1)
    {
        throw std::runtime_error("no plug-in in " + bundle);
    }
    const abi::clap_plugin_descriptor* descriptor = factory->get_plugin_descriptor(factory, 0);
    plugin_ = factory->create_plugin(factory, host_.clap_host(), descriptor->id);
    // A plug-in whose init fails is destroyed here, since the destructor never runs for a
    // constructor that throws.
    if (plugin_ == nullptr || !plugin_->init(plugin_))
    {
        if (plugin_ != nullptr)
        {
            plugin_->destroy(plugin_);
        }
        throw std::runtime_error("cannot create the plug-in of " + bundle);
    }
    // The first function runs on each main-thread round; the second lists the host's registered
    // descriptors, so the main thread's poll also wakes when one of them becomes readable.
    service_ = std::make_unique<MainThreadService>([this] { serve_main_thread(); },
                                                   [this]
                                                   {
                                                       std::vector<int> fds;
                                                       for (const auto& registration : host_.fds())
                                                       {
                                                           fds.push_back(registration.fd);
                                                       }
                                                       return fds;
                                                   });
}

ClapSession::~ClapSession()
{
    // The service goes first so that no main-thread round calls into the plug-in during teardown;
    // then the editor, processing and activation are undone in the reverse of their setup, before
    // destroy.
    service_.reset();
    if (editor_ != nullptr)
    {
        editor_->gui->destroy(plugin_);
    }
    if (processing_)
    {
        plugin_->stop_processing(plugin_);
    }
    if (active_)
    {
        plugin_->deactivate(plugin_);
    }
    plugin_->destroy(plugin_);
}

void ClapSession::open_editor(bool shown)
{
#ifdef VORN_BENCH_UI
    const auto& server = vorn::testing::x11::XvfbServer::instance();
    if (!server.running())
    {
        // When the shared X server failed to start, its problem text goes into the error.
        throw std::runtime_error("no X server: " + server.problem());
    }
    auto editor = std::make_unique<EditorHost>();
    editor->gui = static_cast<const abi::clap_plugin_gui*>(
        plugin_->get_extension(plugin_, abi::CLAP_EXT_GUI));
    if (editor->gui == nullptr || !editor->client.connected())
    {
        throw std::runtime_error("no editor");
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The result is ignored; on refusal width and height stay 0 and the window is created at that
    // size.
    static_cast<void>(editor->gui->get_size(plugin_, &width, &height));
    abi::clap_window window{};
    window.api = abi::CLAP_WINDOW_API_X11;
    window.x11 = editor->client.create_window(static_cast<int>(width), static_cast<int>(height));
    if (!editor->gui->create(plugin_, abi::CLAP_WINDOW_API_X11, false) ||
        !editor->gui->set_parent(plugin_, &window))
    {
        throw std::runtime_error("the editor did not open");
    }
    // editor_ is set only after both create and set_parent succeed, so the destructor's
    // gui->destroy runs only for an editor that opened.
    editor_ = std::move(editor);
    if (!shown)
    {
        static_cast<void>(editor_->gui->hide(plugin_));
    }
#else
    static_cast<void>(shown);
    throw std::runtime_error("built without the editor toolkit");
#endif
}

void ClapSession::serve_main_thread()
{
    // With an editor open, the host's pump does the work, on_main_thread included, so the counter
    // check below is skipped.
    if (editor_ != nullptr)
    {
        // The editor's timer and X connection, and on_main_thread after request_callback.
        static_cast<void>(host_.pump(plugin_));
        return;
    }
    // Like a host's main loop, answer the requests made since the last round with one call.
    const int requested = host_.request_callback_calls.load();
    // Several request_callback calls since the last round collapse into one on_main_thread: a
    // count going from 3 to 5 gives one call and stores 5.
    if (requested != served_callbacks_)
    {
        served_callbacks_ = requested;
        plugin_->on_main_thread(plugin_);
    }
}

std::uint32_t ClapSession::param_id(std::string_view id) const
{
    return vorn::wrapper::util::parameter_id_hash(id);
}

void ClapSession::set_params(std::span<const ParamSetting> settings)
{
    const auto* params = static_cast<const abi::clap_plugin_params*>(
        plugin_->get_extension(plugin_, abi::CLAP_EXT_PARAMS));
    if (params == nullptr)
    {
        throw std::runtime_error("no params extension");
    }
    test_host::InputEvents events;
    for (const ParamSetting& setting : settings)
    {
        // Every setting goes at time 0 of one event list, in the order given; duplicate ids are
        // all sent.
        events.param_value(0, param_id(setting.id), setting.clap_value);
    }
    test_host::OutputEvents out;
    // Output events from the flush are collected and discarded.
    params->flush(plugin_, events.list(), out.list());
}

std::string ClapSession::param_text(std::string_view id) const
{
    const auto* params = static_cast<const abi::clap_plugin_params*>(
        plugin_->get_extension(plugin_, abi::CLAP_EXT_PARAMS));
    double value = 0.0;
    char text[256] = {};
    // Any missing piece, whether the params extension, the value or the text conversion, yields
    // <unknown> instead of throwing.
    if (params == nullptr || !params->get_value(plugin_, param_id(id), &value) ||
        !params->value_to_text(plugin_, param_id(id), value, text, sizeof(text)))
    {
        return "<unknown>";
    }
    return text;
}

std::vector<std::uint32_t> ClapSession::continuous_params() const
{
    const auto* params = static_cast<const abi::clap_plugin_params*>(
        plugin_->get_extension(plugin_, abi::CLAP_EXT_PARAMS));
    if (params == nullptr)
    {
        throw std::runtime_error("no params extension");
    }
    constexpr abi::clap_param_info_flags not_continuous =
        abi::CLAP_PARAM_IS_STEPPED | abi::CLAP_PARAM_IS_HIDDEN | abi::CLAP_PARAM_IS_READONLY |
        abi::CLAP_PARAM_IS_BYPASS;
    std::vector<std::uint32_t> ids;
    const std::uint32_t count = params->count(plugin_);
    for (std::uint32_t index = 0; index < count; ++index)
    {
        abi::clap_param_info info{};
        if (!params->get_info(plugin_, index, &info))
        {
            throw std::runtime_error("parameter info refused");
        }
        // A parameter qualifies only when it is automatable and carries none of the four excluding
        // flags.
        if ((info.flags & abi::CLAP_PARAM_IS_AUTOMATABLE) != 0 &&
            (info.flags & not_continuous) == 0)
        {
            ids.push_back(info.id);
        }
    }
    return ids;
}

void ClapSession::activate(std::uint32_t block_samples)
{
    const auto* ports = static_cast<const abi::clap_plugin_audio_ports*>(
        plugin_->get_extension(plugin_, abi::CLAP_EXT_AUDIO_PORTS));
    const std::vector<std::uint32_t> inputs = port_channels(plugin_, ports, true);
    const std::vector<std::uint32_t> outputs = port_channels(plugin_, ports, false);
    for (const std::uint32_t channels : inputs)
    {
        // max_channels_ only grows, so a second activate keeps the widest count seen before.
        max_channels_ = std::max(max_channels_, channels);
    }
    for (const std::uint32_t channels : outputs)
    {
        max_channels_ = std::max(max_channels_, channels);
    }
    buffers_ = std::make_unique<test_host::AudioBuffers>(inputs, outputs, block_samples);
    // The minimum frame count is 1 and the maximum is the block size; a refusal leaves active_
    // false, so the destructor skips deactivate.
    if (!plugin_->activate(plugin_, SAMPLE_RATE, 1, block_samples))
    {
        throw std::runtime_error("activate refused");
    }
    active_ = true;
}

void ClapSession::start_processing()
{
    if (!plugin_->start_processing(plugin_))
    {
        throw std::runtime_error("start_processing refused");
    }
    processing_ = true;
}

void ClapSession::stop_processing()
{
    // A call without a prior start_processing, or a repeated one, does nothing.
    if (processing_)
    {
        plugin_->stop_processing(plugin_);
        processing_ = false;
    }
}

void ClapSession::process(const test_host::InputEvents* events)
{
    abi::clap_process process{};
    process.steady_time = steady_time_;
    process.frames_count = buffers_->frames();
    process.audio_inputs = buffers_->inputs();
    process.audio_outputs = buffers_->outputs();
    process.audio_inputs_count = buffers_->input_count();
    process.audio_outputs_count = buffers_->output_count();
    // A null pointer selects the session's own empty input list.
    process.in_events = events != nullptr ? events->list() : no_events_.list();
    // Output events are cleared before each call so they do not pile up across blocks.
    out_events_.clear();
    process.out_events = out_events_.list();
    if (plugin_->process(plugin_, &process) == abi::CLAP_PROCESS_ERROR)
    {
        throw std::runtime_error("process failed");
    }
    // Steady time counts frames processed since the session began: after three 512-frame blocks
    // the next call carries 1536.
    steady_time_ += buffers_->frames();
}

} // namespace bench
