// ClapInstanceBase: the ports. Audio ports and their configurations, note ports and the remote
// control pages.

#include "wrapper/clap/clap_instance_base.hpp"

#include "wrapper/clap/port_records.hpp"
#include "wrapper/util/c_string.hpp"

#include <cstring>
#include <string>

namespace vorn::wrapper::clap
{

std::uint32_t ClapInstanceBase::audio_port_count(bool is_input) const
{
    // Counts ports in the layout last stored by select_ports_config; the plug-in itself is
    // configured with that layout only at the next activate, which reads current_layout().
    return clap::audio_port_count(current_layout_.load(), is_input);
}

bool ClapInstanceBase::audio_port_info(std::uint32_t index, bool is_input,
                                       abi::clap_audio_port_info* info) const
{
    if (info == nullptr)
    {
        return false;
    }
    // Port index and direction are checked by fill_audio_port_info against the same loaded layout.
    return fill_audio_port_info(current_layout_.load(), index, is_input, *info);
}

std::uint32_t ClapInstanceBase::ports_config_count() const
{
    return static_cast<std::uint32_t>(port_layouts_.size());
}

bool ClapInstanceBase::ports_config(std::uint32_t index, abi::clap_audio_ports_config* config) const
{
    if (config == nullptr || index >= port_layouts_.size())
    {
        return false;
    }
    // select_ports_config reads a config id as this same index into port_layouts_.
    fill_audio_ports_config(port_layouts_[index], index, *config);
    return true;
}

bool ClapInstanceBase::select_ports_config(abi::clap_id config_id)
{
    if (config_id >= port_layouts_.size())
    {
        return false;
    }
    // Only the selection changes here; process and apply_state keep using the layout of the last
    // activation.
    current_layout_.store(port_layouts_[config_id]);
    return true;
}

std::uint32_t ClapInstanceBase::note_port_count(bool is_input) const
{
    // There is at most one note port, an input, and none when takes_notes_ is false.
    return takes_notes_ && is_input ? 1 : 0;
}

bool ClapInstanceBase::note_port_info(std::uint32_t index, bool is_input,
                                      abi::clap_note_port_info* info) const
{
    if (info == nullptr || !takes_notes_ || !is_input || index != 0)
    {
        return false;
    }
    // Zeroing first leaves every field not set below at zero.
    std::memset(info, 0, sizeof(*info));
    info->id = 0;
    // Both CLAP and MIDI note events are accepted, with CLAP events preferred.
    info->supported_dialects = abi::CLAP_NOTE_DIALECT_CLAP | abi::CLAP_NOTE_DIALECT_MIDI;
    info->preferred_dialect = abi::CLAP_NOTE_DIALECT_CLAP;
    wrapper::util::copy_to_c_buffer(info->name, sizeof(info->name), "Note Input");
    return true;
}

void ClapInstanceBase::prepare_remote_pages(const RemoteControls& controls)
{
    for (const RemoteControlSection& section : controls)
    {
        for (const RemoteControlPage& page : section.pages)
        {
            // A page is split into runs of CLAP_REMOTE_CONTROLS_COUNT slots, rounding up: with a
            // count of 8, 10 slots make (10 + 7) / 8 = 2 pages. An empty page still yields one
            // page with every id invalid.
            const std::size_t runs =
                page.slots.empty() ? 1
                                   : (page.slots.size() + abi::CLAP_REMOTE_CONTROLS_COUNT - 1) /
                                         abi::CLAP_REMOTE_CONTROLS_COUNT;
            for (std::size_t run = 0; run < runs; ++run)
            {
                abi::clap_remote_controls_page record{};
                std::string name = page.name;
                // Only a split page is numbered: "Filter" with 10 slots becomes "Filter 1" and
                // "Filter 2".
                if (page.slots.size() > abi::CLAP_REMOTE_CONTROLS_COUNT)
                {
                    name += " " + std::to_string(run + 1);
                }
                wrapper::util::copy_to_c_buffer(record.section_name, sizeof(record.section_name),
                                                section.name);
                wrapper::util::copy_to_c_buffer(record.page_name, sizeof(record.page_name), name);
                // Page ids are positions in remote_pages_, counted across all sections and pages.
                record.page_id = static_cast<abi::clap_id>(remote_pages_.size());
                for (std::size_t k = 0; k < abi::CLAP_REMOTE_CONTROLS_COUNT; ++k)
                {
                    // A slot that is past the end, null or not found in the tables stays
                    // CLAP_INVALID_ID, so the host shows that control as unassigned.
                    record.param_ids[k] = abi::CLAP_INVALID_ID;
                    const std::size_t slot = run * abi::CLAP_REMOTE_CONTROLS_COUNT + k;
                    if (slot < page.slots.size() && page.slots[slot])
                    {
                        if (const auto hash = tables_.find_hash(*page.slots[slot]))
                        {
                            record.param_ids[k] = *hash;
                        }
                    }
                }
                record.is_for_preset = false;
                remote_pages_.push_back(record);
            }
        }
    }
}

std::uint32_t ClapInstanceBase::remote_page_count() const
{
    return static_cast<std::uint32_t>(remote_pages_.size());
}

bool ClapInstanceBase::remote_page(std::uint32_t index, abi::clap_remote_controls_page* page) const
{
    // The host receives a copy of the record.
    if (page == nullptr || index >= remote_pages_.size())
    {
        return false;
    }
    *page = remote_pages_[index];
    return true;
}

} // namespace vorn::wrapper::clap
