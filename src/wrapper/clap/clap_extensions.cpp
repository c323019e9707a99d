/*
 * Builds the constant function tables a CLAP host calls into. Each entry is a captureless lambda
 * that recovers the ClapInstanceBase through with_core and forwards to one typed method, with 0,
 * false or null as its failure value. fill_common_plugin_operations installs the lifecycle entries
 * on a new instance's record. Its get_extension hands out the tables through extension_record,
 * which offers the GUI, timer, fd and note tables only when the instance supports them.
 */
#include "wrapper/clap/clap_extensions.hpp"

#include "vorn_log/fatal.hpp"
#include "wrapper/clap/clap_instance_base.hpp"
#include "wrapper/util/host_call_guard.hpp"

#include <cstring>
#include <memory>

namespace vorn::wrapper::clap
{
namespace
{

// Every trampoline recovers the instance, holds it until it returns (ClapInstanceBase::hold) and
// runs the typed code inside the one guard; a null plug-in pointer or plug-in data answers the
// failure value.
template <typename Result, typename Body>
Result with_core(const abi::clap_plugin* plugin, Result failure, Body&& body) noexcept
{
    // The same failure value is given to the guard and returned when no instance can be held.
    return guard_host_call(failure,
                           [&]() -> Result
                           {
                               const std::shared_ptr<ClapInstanceBase> core =
                                   ClapInstanceBase::hold(plugin);
                               if (core == nullptr)
                               {
                                   return failure;
                               }
                               // body gets a reference that stays valid because core lives until
                               // body returns, even if the host destroys the instance from inside
                               // it.
                               return body(*core);
                           });
}

// Overload for entries with no result: when the instance cannot be held nothing runs, and the host
// gets no sign of it.
template <typename Body>
void with_core(const abi::clap_plugin* plugin, Body&& body) noexcept
{
    guard_host_call(
        [&]
        {
            if (const std::shared_ptr<ClapInstanceBase> core = ClapInstanceBase::hold(plugin))
            {
                body(*core);
            }
        });
}

// Null-safe comparison of the host's window-API string with the X11 id; null or any other API is
// rejected.
bool is_x11(const char* api)
{
    return api != nullptr && std::strcmp(api, abi::CLAP_WINDOW_API_X11) == 0;
}

// Each table is a constexpr namespace-scope object of captureless lambdas, so its address is fixed
// for the library's lifetime and one copy serves every instance.
constexpr abi::clap_plugin_audio_ports audio_ports{
    [](const abi::clap_plugin* p, bool is_input) -> std::uint32_t
    { return with_core(p, 0u, [&](ClapInstanceBase& c) { return c.audio_port_count(is_input); }); },
    [](const abi::clap_plugin* p, std::uint32_t index, bool is_input,
       abi::clap_audio_port_info* info) -> bool
    {
        // Port info is written by the instance through the host's info pointer; the host sees
        // false if no instance can be held.
        return with_core(p, false,
                         [&](ClapInstanceBase& c)
                         { return c.audio_port_info(index, is_input, info); });
    },
};

// The three entries count the layouts, describe one by index and select one by id, each deferring
// wholly to the instance.
constexpr abi::clap_plugin_audio_ports_config audio_ports_config{
    [](const abi::clap_plugin* p) -> std::uint32_t
    { return with_core(p, 0u, [&](ClapInstanceBase& c) { return c.ports_config_count(); }); },
    [](const abi::clap_plugin* p, std::uint32_t index, abi::clap_audio_ports_config* config) -> bool
    {
        return with_core(p, false,
                         [&](ClapInstanceBase& c) { return c.ports_config(index, config); });
    },
    [](const abi::clap_plugin* p, abi::clap_id id) -> bool
    { return with_core(p, false, [&](ClapInstanceBase& c) { return c.select_ports_config(id); }); },
};

// Aggregate initialisation fills fields by position, so the lambdas must stay in the record's
// field order: count, info, value, value-to-text, text-to-value, flush.
constexpr abi::clap_plugin_params params{
    [](const abi::clap_plugin* p) -> std::uint32_t
    { return with_core(p, 0u, [&](ClapInstanceBase& c) { return c.param_count(); }); },
    [](const abi::clap_plugin* p, std::uint32_t index, abi::clap_param_info* info) -> bool
    { return with_core(p, false, [&](ClapInstanceBase& c) { return c.param_info(index, info); }); },
    [](const abi::clap_plugin* p, abi::clap_id id, double* value) -> bool
    { return with_core(p, false, [&](ClapInstanceBase& c) { return c.param_value(id, value); }); },
    [](const abi::clap_plugin* p, abi::clap_id id, double value, char* buffer,
       std::uint32_t size) -> bool
    {
        // The instance writes the text into the host's buffer of the given size.
        return with_core(p, false,
                         [&](ClapInstanceBase& c)
                         { return c.param_value_to_text(id, value, buffer, size); });
    },
    [](const abi::clap_plugin* p, abi::clap_id id, const char* text, double* value) -> bool
    {
        return with_core(
            p, false, [&](ClapInstanceBase& c) { return c.param_text_to_value(id, text, value); });
    },
    [](const abi::clap_plugin* p, const abi::clap_input_events* in,
       const abi::clap_output_events* out)
    { with_core(p, [&](ClapInstanceBase& c) { c.params_flush(in, out); }); },
};

// A null stream is refused by the instance's save_state and load_state, not here.
constexpr abi::clap_plugin_state state{
    [](const abi::clap_plugin* p, const abi::clap_ostream* stream) -> bool
    { return with_core(p, false, [&](ClapInstanceBase& c) { return c.save_state(stream); }); },
    [](const abi::clap_plugin* p, const abi::clap_istream* stream) -> bool
    { return with_core(p, false, [&](ClapInstanceBase& c) { return c.load_state(stream); }); },
};

// Latency in samples as the instance reports it; 0 also when no instance can be held.
constexpr abi::clap_plugin_latency latency{
    [](const abi::clap_plugin* p) -> std::uint32_t
    { return with_core(p, 0u, [&](ClapInstanceBase& c) { return c.latency(); }); },
};

constexpr abi::clap_plugin_tail tail{
    [](const abi::clap_plugin* p) -> std::uint32_t
    { return with_core(p, 0u, [&](ClapInstanceBase& c) { return c.tail(); }); },
};

// The first field, the hard-realtime query, always answers false, though the instance is still
// held as for every entry.
constexpr abi::clap_plugin_render render{
    [](const abi::clap_plugin* p) -> bool
    { return with_core(p, false, [&](ClapInstanceBase&) { return false; }); },
    [](const abi::clap_plugin* p, abi::clap_plugin_render_mode mode) -> bool
    { return with_core(p, false, [&](ClapInstanceBase& c) { return c.set_render_mode(mode); }); },
};

// Offered only to hosts of a plug-in that takes notes.
constexpr abi::clap_plugin_note_ports note_ports{
    [](const abi::clap_plugin* p, bool is_input) -> std::uint32_t
    { return with_core(p, 0u, [&](ClapInstanceBase& c) { return c.note_port_count(is_input); }); },
    [](const abi::clap_plugin* p, std::uint32_t index, bool is_input,
       abi::clap_note_port_info* info) -> bool
    {
        // Same shape as audio_ports, with the instance filling clap_note_port_info.
        return with_core(
            p, false, [&](ClapInstanceBase& c) { return c.note_port_info(index, is_input, info); });
    },
};

// Remote-control pages are counted and fetched by index from the instance.
constexpr abi::clap_plugin_remote_controls remote_controls{
    [](const abi::clap_plugin* p) -> std::uint32_t
    { return with_core(p, 0u, [&](ClapInstanceBase& c) { return c.remote_page_count(); }); },
    [](const abi::clap_plugin* p, std::uint32_t index, abi::clap_remote_controls_page* page) -> bool
    {
        return with_core(p, false, [&](ClapInstanceBase& c) { return c.remote_page(index, page); });
    },
};

// Editors embed in an X11 parent window only, never floating.
constexpr abi::clap_plugin_gui gui{
    [](const abi::clap_plugin*, const char* api, bool is_floating) -> bool
    { return is_x11(api) && !is_floating; },
    [](const abi::clap_plugin*, const char** api, bool* is_floating) -> bool
    {
        // Null out-pointers are refused before writing, so the preferred window is always X11,
        // embedded.
        if (api == nullptr || is_floating == nullptr)
        {
            return false;
        }
        *api = abi::CLAP_WINDOW_API_X11;
        *is_floating = false;
        return true;
    },
    [](const abi::clap_plugin* p, const char* api, bool is_floating) -> bool
    {
        // Creation goes to the instance, which checks the API and floating flag itself.
        return with_core(p, false,
                         [&](ClapInstanceBase& c) { return c.gui_create(api, is_floating); });
    },
    [](const abi::clap_plugin* p) { with_core(p, [&](ClapInstanceBase& c) { c.gui_destroy(); }); },
    [](const abi::clap_plugin* p, double) -> bool
    { return with_core(p, false, [&](ClapInstanceBase&) { return false; }); },
    [](const abi::clap_plugin* p, std::uint32_t* width, std::uint32_t* height) -> bool {
        // The current size comes from the instance through the host's pointers.
        return with_core(p, false,
                         [&](ClapInstanceBase& c) { return c.gui_get_size(width, height); });
    },
    [](const abi::clap_plugin*) -> bool { return false; },
    [](const abi::clap_plugin*, abi::clap_gui_resize_hints*) -> bool { return false; },
    [](const abi::clap_plugin*, std::uint32_t*, std::uint32_t*) -> bool { return false; },
    [](const abi::clap_plugin* p, std::uint32_t width, std::uint32_t height) -> bool {
        // Resizing is left to the instance; the neighbouring resize queries all answer false
        // without one.
        return with_core(p, false,
                         [&](ClapInstanceBase& c) { return c.gui_set_size(width, height); });
    },
    [](const abi::clap_plugin* p, const abi::clap_window* window) -> bool
    { return with_core(p, false, [&](ClapInstanceBase& c) { return c.gui_set_parent(window); }); },
    [](const abi::clap_plugin*, const abi::clap_window*) -> bool { return false; },
    [](const abi::clap_plugin*, const char*) {},
    [](const abi::clap_plugin* p) -> bool
    {
        // show and hide pass straight to the editor window, which answers false when no editor is
        // open.
        return with_core(p, false,
                         [&](ClapInstanceBase& c) { return c.editor_window().set_visible(true); });
    },
    [](const abi::clap_plugin* p) -> bool
    {
        return with_core(p, false,
                         [&](ClapInstanceBase& c) { return c.editor_window().set_visible(false); });
    },
};

// The host's timer and fd callbacks for an open editor; offered with the GUI.
constexpr abi::clap_plugin_timer_support timer_support{
    [](const abi::clap_plugin* p, abi::clap_id timer_id)
    { with_core(p, [&](ClapInstanceBase& c) { c.editor_window().on_timer(timer_id); }); },
};

// The readiness flags are ignored: on_fd services the fd whatever the host reports and skips fds
// the window did not register.
constexpr abi::clap_plugin_posix_fd_support posix_fd_support{
    [](const abi::clap_plugin* p, int fd, abi::clap_posix_fd_flags)
    { with_core(p, [&](ClapInstanceBase& c) { c.editor_window().on_fd(fd); }); },
};

} // namespace

void fill_common_plugin_operations(abi::clap_plugin& plugin)
{
    // Init succeeds or fails as the instance says; false if no instance can be held.
    plugin.init = [](const abi::clap_plugin* p) -> bool
    { return with_core(p, false, [](ClapInstanceBase& c) { return c.init(); }); };
    plugin.destroy = [](const abi::clap_plugin* p)
    {
        // Unlike every other entry, a missing instance here is fatal rather than answered quietly.
        guard_host_call(
            [&]
            {
                const std::shared_ptr<ClapInstanceBase> core = ClapInstanceBase::hold(p);
                if (core == nullptr)
                {
                    vorn::fatal("assertion failed: !plugin.is_null() && "
                                "!(*plugin).plugin_data.is_null()");
                }
                // destroy may drop the last host reference; the local core keeps the instance
                // alive until this lambda returns.
                core->destroy();
            });
    };
    // deactivate and stop_processing return nothing, so a missing instance is silently skipped.
    plugin.deactivate = [](const abi::clap_plugin* p)
    { with_core(p, [](ClapInstanceBase& c) { c.deactivate(); }); };
    plugin.stop_processing = [](const abi::clap_plugin* p)
    { with_core(p, [](ClapInstanceBase& c) { c.stop_processing(); }); };
    // A null id is answered before extension_record, because building its string_view from a null
    // pointer is not allowed.
    plugin.get_extension = [](const abi::clap_plugin* p, const char* id) -> const void*
    {
        return with_core(p, static_cast<const void*>(nullptr),
                         [&](ClapInstanceBase& c) -> const void*
                         { return id == nullptr ? nullptr : extension_record(c, id); });
    };
    // The instance either runs its queued tasks and notices here or defers them.
    plugin.on_main_thread = [](const abi::clap_plugin* p)
    { with_core(p, [](ClapInstanceBase& c) { c.on_main_thread(); }); };
}

const void* extension_record(const ClapInstanceBase& core, std::string_view id)
{
    // Ids are compared as whole strings; an unknown id, or one gated off below, answers null,
    // which the host reads as unsupported.
    if (id == abi::CLAP_EXT_AUDIO_PORTS)
    {
        return &audio_ports;
    }
    if (id == abi::CLAP_EXT_AUDIO_PORTS_CONFIG)
    {
        return &audio_ports_config;
    }
    if (id == abi::CLAP_EXT_PARAMS)
    {
        return &params;
    }
    if (id == abi::CLAP_EXT_STATE)
    {
        return &state;
    }
    if (id == abi::CLAP_EXT_LATENCY)
    {
        return &latency;
    }
    if (id == abi::CLAP_EXT_TAIL)
    {
        return &tail;
    }
    if (id == abi::CLAP_EXT_RENDER)
    {
        return &render;
    }
    if (id == abi::CLAP_EXT_REMOTE_CONTROLS)
    {
        return &remote_controls;
    }
    if (id == abi::CLAP_EXT_GUI)
    {
        // offers_gui gates the GUI and its timer and fd callbacks together, so none is offered
        // without the others.
        return core.offers_gui() ? &gui : nullptr;
    }
    if (id == abi::CLAP_EXT_TIMER_SUPPORT)
    {
        return core.offers_gui() ? &timer_support : nullptr;
    }
    if (id == abi::CLAP_EXT_POSIX_FD_SUPPORT)
    {
        return core.offers_gui() ? &posix_fd_support : nullptr;
    }
    if (id == abi::CLAP_EXT_NOTE_PORTS)
    {
        // takes_notes is set by the instance's constructor only for the BasicNotes input mode.
        return core.takes_notes() ? &note_ports : nullptr;
    }
    return nullptr;
}

} // namespace vorn::wrapper::clap
