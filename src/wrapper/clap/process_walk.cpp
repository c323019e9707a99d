#include "wrapper/clap/process_walk.hpp"

#include "vorn_log/fatal.hpp"
#include "wrapper/clap/transport.hpp"

namespace vorn::wrapper::clap
{

std::optional<midi::NoteMessage> ProcessWalk::Context::next_note()
{
    return core_.note_input().borrow_mut()->pop_front();
}

void ProcessWalk::Context::send_note(const midi::NoteMessage& message)
{
    core_.note_output().borrow_mut()->push_back(message);
}

ProcessWalk::ProcessWalk(ClapInstanceBase& core, const abi::clap_process& process)
    : core_(core), process_(process), scope_(core.new_event_scope()), frames_(process.frames_count),
      block_transport_(process.transport), context_(core)
{
}

bool ProcessWalk::splits(const abi::clap_event_header& event) const
{
    // Times at or past the block's end are outside the host contract: such an event is applied
    // where the walk meets it, so no sub-block reaches past the host's buffers.
    if (event.time <= start_ || event.time >= frames_ ||
        event.space_id != abi::CLAP_CORE_EVENT_SPACE_ID)
    {
        return false;
    }
    switch (event.type)
    {
    case abi::CLAP_EVENT_TRANSPORT:
        return true;
    case abi::CLAP_EVENT_PARAM_VALUE:
        return core_.split_at_automation();
    case abi::CLAP_EVENT_PARAM_MOD:
    {
        if (!core_.split_at_automation())
        {
            return false;
        }
        if (event.size < sizeof(abi::clap_event_param_mod))
        {
            return true;
        }
        const auto& modulation = reinterpret_cast<const abi::clap_event_param_mod&>(event);
        const bool per_voice = modulation.note_id != -1 &&
                               core_.tables().find_voice_mod_id(modulation.param_id).has_value();
        return !per_voice;
    }
    default:
        return false;
    }
}

void ProcessWalk::handle(const abi::clap_event_header* event)
{
    if (event != nullptr)
    {
        core_.take_input_event(*event, start_, frames_, &block_transport_, scope_);
    }
}

void ProcessWalk::walk_events(const abi::clap_input_events* in, std::uint32_t count)
{
    const auto get = get_event_;
    handle(get(in, event_position_));
    // Events later than the sub-block's start wait as a run of one time until an event of
    // another time comes: when a splitting event of that same time ends the sub-block, the run
    // belongs to the next one, so that events of one time act there whichever order the host
    // lists them in. Such runs are short, and their events are asked of the host again.
    std::uint32_t run_begin = 0;
    std::uint32_t run_end = 0;
    std::uint32_t run_time = 0;
    const auto handle_run = [&]
    {
        for (std::uint32_t k = run_begin; k < run_end; ++k)
        {
            handle(get(in, k));
        }
        run_begin = run_end;
    };
    std::uint32_t i = event_position_ + 1;
    for (; i < count; ++i)
    {
        const abi::clap_event_header* event = get(in, i);
        if (event == nullptr)
        {
            continue;
        }
        if (splits(*event))
        {
            end_ = event->time;
            if (run_begin < run_end && run_time == event->time)
            {
                event_position_ = run_begin;
                return;
            }
            handle_run();
            event_position_ = i;
            return;
        }
        if (event->time <= start_)
        {
            handle_run();
            handle(event);
            continue;
        }
        if (run_begin == run_end || event->time != run_time)
        {
            handle_run();
            run_begin = i;
            run_time = event->time;
        }
        run_end = i + 1;
    }
    handle_run();
    event_position_ = count;
}

bool ProcessWalk::next_sub_block()
{
    if (done_)
    {
        return false;
    }
    end_ = frames_;
    // Emptied for each pass of a call with events; the notes held back for this sub-block come
    // before those of its events.
    scope_.notes_queued = core_.start_note_input(process_.in_events != nullptr);
    if (const abi::clap_input_events* in = process_.in_events)
    {
        if (!events_read_)
        {
            const ClapPtr events(in, "clap_input_events");
            event_count_ = events.function(&abi::clap_input_events::size, "size")(in);
            if (event_count_ > 0)
            {
                get_event_ = events.function(&abi::clap_input_events::get, "get");
            }
            events_read_ = true;
        }
        const std::uint32_t count = event_count_;
        if (count > 0 && event_position_ < count)
        {
            walk_events(in, count);
        }
    }

    mapper_.emplace(core_.buffer_mapper().borrow_mut());
    if (!buses_taken_)
    {
        // The host's buses stay the same for the whole call.
        (*mapper_)->take_clap_buses(process_.audio_inputs, process_.audio_inputs_count,
                                    process_.audio_outputs, process_.audio_outputs_count);
        buses_taken_ = true;
    }
    else
    {
        // A second sub-block: the rest of the block's input is copied at once.
        (*mapper_)->copy_main_input(start_, frames_);
    }
    mapped_.emplace((*mapper_)->map_sub_block(start_, end_ - start_));
    aux_ = mapped_->aux();
    runnable_ = mapped_->runnable();

    // The setup was read when the walk began: activation never runs during a process call.
    if (!scope_.sample_rate)
    {
        vorn::fatal("Process call without prior initialization call");
    }
    if (block_transport_ != nullptr)
    {
        context_.transport = transport_for_sub_block(block_transport_, start_, *scope_.sample_rate);
        plain_transport_built_ = false;
    }
    else if (!plain_transport_built_)
    {
        context_.transport = transport_for_sub_block(nullptr, start_, *scope_.sample_rate);
        plain_transport_built_ = true;
    }
    // An event listed before the one that ends the sub-block may fall at or past that end: its
    // notes wait for the next sub-block. Where no block runs they all wait for the next that does.
    if (!runnable_)
    {
        core_.hold_back_notes(std::nullopt);
    }
    else if (end_ < frames_ && scope_.notes_queued)
    {
        core_.hold_back_notes(end_ - start_);
    }
    if (!runnable_)
    {
        status_ = abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
    }
    return true;
}

bool ProcessWalk::record_result(const ProcessResult& result)
{
    // Only this call writes the cell meanwhile, so a result equal to the one stored needs no
    // look at the cell.
    if (stored_result_ != result)
    {
        core_.store_last_result(result);
        stored_result_ = result;
    }
    switch (result.kind())
    {
    case ProcessResult::Kind::Failed:
        mapped_.reset();
        mapper_.reset();
        // The rest of the block is not processed: neither its events nor the notes held back.
        core_.drop_carried_notes();
        status_ = abi::CLAP_PROCESS_ERROR;
        return false;
    case ProcessResult::Kind::Continue:
        status_ = abi::CLAP_PROCESS_CONTINUE_IF_NOT_QUIET;
        break;
    case ProcessResult::Kind::TailSamples:
    case ProcessResult::Kind::KeepRunning:
        status_ = abi::CLAP_PROCESS_CONTINUE;
        break;
    }
    return true;
}

void ProcessWalk::end_sub_block()
{
    mapped_.reset();
    mapper_.reset();
    if (process_.out_events != nullptr)
    {
        core_.emit_output_events(*process_.out_events, start_, frames_, scope_);
    }
    start_ = end_;
    done_ = end_ == frames_;
}

} // namespace vorn::wrapper::clap
