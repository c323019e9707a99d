// ClapInstanceBase: the parameters. The host's value and modulation events, the editor's edits
// going out as events, the parameter flush and the params extension; every value is on CLAP's
// scale (the normalised value times the step count, or the normalised value without steps).

#include "wrapper/clap/clap_instance_base.hpp"

#include "params/parameter_flags.hpp"
#include "vorn_log/fatal.hpp"
#include "vorn_log/utf8.hpp"
#include "wrapper/clap/event_as.hpp"
#include "wrapper/clap/note_event_translation.hpp"
#include "wrapper/util/c_string.hpp"

#include <cmath>
#include <cstring>

namespace vorn::wrapper::clap
{

EventScope ClapInstanceBase::new_event_scope() const
{
    EventScope scope;
    scope.sample_rate = sample_rate();
    return scope;
}

const params::ParameterRef* ClapInstanceBase::look_up_parameter(std::uint32_t hash,
                                                                EventScope& scope) const
{
    const params::ParameterRef* found = tables_.find_ref(hash);
    if (found == nullptr)
    {
        return nullptr;
    }
    scope.last_hash = hash;
    scope.last_parameter = found;
    scope.last_steps = static_cast<float>(steps_of(*found));
    scope.last_voice_mod_id = tables_.find_voice_mod_id(hash);
    return found;
}

double ClapInstanceBase::steps_of(params::ParameterRef parameter) const
{
    const std::optional<std::size_t> steps = parameter.discrete_steps();
    return steps ? static_cast<double>(*steps) : 1.0;
}

double ClapInstanceBase::clap_value_of(params::ParameterRef parameter, float unit)
{
    const std::optional<std::size_t> step = parameter.step_at(unit);
    return step ? static_cast<double>(*step) : static_cast<double>(unit);
}

void ClapInstanceBase::take_input_event(const abi::clap_event_header& event, std::uint32_t start,
                                        std::uint32_t frames,
                                        const abi::clap_event_transport** transport_slot,
                                        EventScope& scope)
{
    if (event.space_id != abi::CLAP_CORE_EVENT_SPACE_ID)
    {
        return;
    }
    const std::uint32_t limit = frames == 0 ? 0 : frames - 1;
    const std::uint32_t timing = std::min(event.time - start, limit);
    switch (event.type)
    {
    case abi::CLAP_EVENT_PARAM_VALUE:
        if (const auto* value = event_as<abi::clap_event_param_value>(event))
        {
            set_param_from_host(value->param_id, false, value->value, scope);
            // The scope remembers the parameter and its voice modulation id from the line above.
            const params::ParameterRef* ref = parameter(value->param_id, scope);
            if (ref != nullptr && scope.last_voice_mod_id && std::isfinite(value->value))
            {
                midi::NoteMessage message;
                message.kind = midi::NoteKind::VoiceAutomation;
                message.sample_offset = timing;
                message.voice_mod_id = *scope.last_voice_mod_id;
                message.value = static_cast<float>(value->value) / scope.last_steps;
                queue_note(message, scope);
            }
        }
        break;
    case abi::CLAP_EVENT_PARAM_MOD:
        if (const auto* modulation = event_as<abi::clap_event_param_mod>(event))
        {
            take_modulation(*modulation, timing, scope);
        }
        break;
    case abi::CLAP_EVENT_TRANSPORT:
        if (const auto* transport = event_as<abi::clap_event_transport>(event))
        {
            if (transport_slot != nullptr)
            {
                *transport_slot = transport;
            }
        }
        break;
    case abi::CLAP_EVENT_NOTE_ON:
    case abi::CLAP_EVENT_NOTE_OFF:
    case abi::CLAP_EVENT_NOTE_CHOKE:
    case abi::CLAP_EVENT_NOTE_EXPRESSION:
    case abi::CLAP_EVENT_MIDI:
    case abi::CLAP_EVENT_MIDI_SYSEX:
        // A plug-in without note input gets none of it.
        if (takes_notes_)
        {
            if (const std::optional<midi::NoteMessage> message =
                    note_message_from_event(event, timing))
            {
                queue_note(*message, scope);
            }
        }
        break;
    default:
        // Gestures and note ends need nothing; MIDI 2.0 and unknown types are not read.
        break;
    }
}

void ClapInstanceBase::take_modulation(const abi::clap_event_param_mod& modulation,
                                       std::uint32_t timing, EventScope& scope)
{
    // A note plug-in gets the modulation of one voice of a parameter with a voice modulation id
    // as a message; the parameter's own offset stays as it is.
    const bool per_voice = takes_notes_ && modulation.note_id != -1;
    // The scope remembers the parameter found here with its steps and voice modulation id.
    const params::ParameterRef* ref = per_voice ? parameter(modulation.param_id, scope) : nullptr;
    if (ref == nullptr || !scope.last_voice_mod_id)
    {
        set_param_from_host(modulation.param_id, true, modulation.amount, scope);
        return;
    }
    if (!std::isfinite(modulation.amount))
    {
        return;
    }
    midi::NoteMessage message;
    message.kind = midi::NoteKind::VoiceModulation;
    message.sample_offset = timing;
    message.raw_note_id = modulation.note_id;
    message.voice_mod_id = *scope.last_voice_mod_id;
    message.value = static_cast<float>(modulation.amount) / scope.last_steps;
    queue_note(message, scope);
}

void ClapInstanceBase::set_param_from_host(std::uint32_t hash, bool modulate, double clap_value,
                                           EventScope& scope)
{
    if (set_param_quietly(hash, modulate, clap_value, scope))
    {
        post_parameter_notice(hash,
                              modulate ? wrapper::util::PendingNotices::Modulation
                                       : wrapper::util::PendingNotices::Value,
                              scope);
    }
}

bool ClapInstanceBase::set_param_quietly(std::uint32_t hash, bool modulate, double clap_value,
                                         EventScope& scope)
{
    const params::ParameterRef* ref = parameter(hash, scope);
    // A value that is not a number would poison the parameter and every state saved from it.
    if (ref == nullptr || !std::isfinite(clap_value))
    {
        return false;
    }
    const float normalised = static_cast<float>(clap_value) / scope.last_steps;
    const bool changed = modulate ? ref->set_offset(normalised) : ref->set_unit(normalised);
    if (changed && scope.sample_rate)
    {
        ref->restart_smoother(false, *scope.sample_rate);
    }
    return changed;
}

bool ClapInstanceBase::apply_value_edit(const ClapParamEdit& edit, EventScope& scope)
{
    // Marked before the load count is read, as apply_state_values counts before it looks at the
    // mark: either the load sees this edit being applied and waits for it, or the edit sees the
    // load's count and is dropped. Sequentially consistent, as that pairing needs.
    applying_edit_.store(true);
    const bool current = edit.state_loads == state_loads_.load();
    const bool changed = current && set_param_quietly(edit.hash, false, edit.value, scope);
    applying_edit_.store(false);
    // Told once no longer marked: the notice may reach the host, which may load a state there.
    if (changed)
    {
        post_parameter_notice(edit.hash, wrapper::util::PendingNotices::Value, scope);
    }
    return current;
}

void ClapInstanceBase::emit_output_events(const abi::clap_output_events& out, std::uint32_t time,
                                          std::uint32_t frames, EventScope& scope)
{
    ClapParamEdit edit;
    while (edit_queue_.pop(edit))
    {
        const auto try_push = ClapPtr(&out, "clap_output_events")
                                  .function(&abi::clap_output_events::try_push, "try_push");
        if (edit.kind == ClapParamEdit::Kind::SetValue)
        {
            // A value that a state loaded since supersedes is neither applied nor sent; its
            // gesture's begin and end still are, so the host sees them paired.
            if (!apply_value_edit(edit, scope))
            {
                continue;
            }
            abi::clap_event_param_value event{};
            event.header = {sizeof(event), time, abi::CLAP_CORE_EVENT_SPACE_ID,
                            abi::CLAP_EVENT_PARAM_VALUE, abi::CLAP_EVENT_IS_LIVE};
            event.param_id = edit.hash;
            event.cookie = nullptr;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = edit.value;
            static_cast<void>(try_push(&out, &event.header));
        }
        else
        {
            abi::clap_event_param_gesture event{};
            event.header = {sizeof(event), time, abi::CLAP_CORE_EVENT_SPACE_ID,
                            edit.kind == ClapParamEdit::Kind::BeginGesture
                                ? abi::CLAP_EVENT_PARAM_GESTURE_BEGIN
                                : abi::CLAP_EVENT_PARAM_GESTURE_END,
                            abi::CLAP_EVENT_IS_LIVE};
            event.param_id = edit.hash;
            static_cast<void>(try_push(&out, &event.header));
        }
    }
    // The host hears of every voice that ended; a plug-in without note input sends nothing, and
    // every other kind has no event to become. Each message is taken under a borrow of its own,
    // none held while the host's list takes an event.
    while (const std::optional<midi::NoteMessage> message = note_output_.borrow_mut()->pop_front())
    {
        if (!takes_notes_ || message->kind != midi::NoteKind::VoiceEnded)
        {
            continue;
        }
        const abi::clap_event_note event = note_end_event(*message, time, frames);
        const auto try_push = ClapPtr(&out, "clap_output_events")
                                  .function(&abi::clap_output_events::try_push, "try_push");
        static_cast<void>(try_push(&out, &event.header));
    }
}

void ClapInstanceBase::params_flush(const abi::clap_input_events* in,
                                    const abi::clap_output_events* out)
{
    EventScope scope = new_event_scope();
    if (in != nullptr)
    {
        note_input_.borrow_mut()->clear();
        const ClapPtr events(in, "clap_input_events");
        const std::uint32_t count = events.function(&abi::clap_input_events::size, "size")(in);
        const auto get = events.function(&abi::clap_input_events::get, "get");
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (const abi::clap_event_header* event = get(in, i))
            {
                take_input_event(*event, 0, 0, nullptr, scope);
            }
        }
        // No block runs here: the notes wait for the start of the next block that runs.
        hold_back_notes(std::nullopt);
    }
    if (out != nullptr)
    {
        emit_output_events(*out, 0, 0, scope);
    }
}

std::uint32_t ClapInstanceBase::param_count() const
{
    return static_cast<std::uint32_t>(tables_.hash_order.size());
}

bool ClapInstanceBase::param_info(std::uint32_t index, abi::clap_param_info* info) const
{
    if (info == nullptr || index >= tables_.hash_order.size())
    {
        return false;
    }
    const std::uint32_t hash = tables_.hash_order[index];
    const params::ParameterRef* ref = tables_.find_ref(hash);
    const auto group = tables_.group_paths_by_hash.find(hash);
    if (ref == nullptr || group == tables_.group_paths_by_hash.end())
    {
        vorn::fatal("no entry found for key");
    }
    std::memset(info, 0, sizeof(*info));
    info->id = hash;
    info->cookie = nullptr;
    wrapper::util::copy_to_c_buffer(info->name, sizeof(info->name), ref->name());
    wrapper::util::copy_to_c_buffer(info->module, sizeof(info->module), group->second);

    const std::uint32_t flags = ref->flags();
    abi::clap_param_info_flags clap_flags = 0;
    if ((flags & params::ParameterFlags::HIDDEN_FROM_HOST) != 0)
    {
        clap_flags = abi::CLAP_PARAM_IS_HIDDEN | abi::CLAP_PARAM_IS_READONLY;
    }
    else if ((flags & params::ParameterFlags::NO_HOST_AUTOMATION) == 0)
    {
        clap_flags = abi::CLAP_PARAM_IS_AUTOMATABLE | abi::CLAP_PARAM_IS_MODULATABLE;
        if (tables_.find_voice_mod_id(hash))
        {
            clap_flags |= abi::CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID;
        }
    }
    const std::optional<std::size_t> steps = ref->discrete_steps();
    if (steps)
    {
        clap_flags |= abi::CLAP_PARAM_IS_STEPPED;
    }
    if ((flags & params::ParameterFlags::ACTS_AS_BYPASS) != 0)
    {
        clap_flags |= abi::CLAP_PARAM_IS_BYPASS;
    }
    info->flags = clap_flags;
    info->min_value = 0.0;
    info->max_value = steps ? static_cast<double>(*steps) : 1.0;
    info->default_value = clap_value_of(*ref, ref->default_unit_value());
    return true;
}

bool ClapInstanceBase::param_value(abi::clap_id id, double* value) const
{
    const params::ParameterRef* ref = tables_.find_ref(id);
    if (ref == nullptr || value == nullptr)
    {
        return false;
    }
    *value = clap_value_of(*ref, ref->unit_value());
    return true;
}

bool ClapInstanceBase::param_value_to_text(abi::clap_id id, double value, char* buffer,
                                           std::uint32_t size) const
{
    const params::ParameterRef* ref = tables_.find_ref(id);
    if (buffer == nullptr || ref == nullptr)
    {
        return false;
    }
    const float normalised = static_cast<float>(value) / static_cast<float>(steps_of(*ref));
    wrapper::util::copy_to_c_buffer(buffer, size, ref->unit_to_text(true, normalised));
    return true;
}

bool ClapInstanceBase::param_text_to_value(abi::clap_id id, const char* text, double* value) const
{
    if (text == nullptr || value == nullptr)
    {
        return false;
    }
    const std::string_view view(text);
    const params::ParameterRef* ref = tables_.find_ref(id);
    if (!vorn_log::is_valid_utf8(view) || ref == nullptr)
    {
        return false;
    }
    const std::optional<float> unit = ref->text_to_unit(view);
    if (!unit)
    {
        return false;
    }
    *value = clap_value_of(*ref, *unit);
    return true;
}

} // namespace vorn::wrapper::clap
