/*
 * Declares the note-ports extension, through which the host counts and queries the plug-in's note
 * ports. count and get take is_input to choose inputs or outputs, and get fills a caller-supplied
 * clap_note_port_info for an index below that count.
 */
#pragma once

// CLAP 1.1.8 C ABI: the note-ports extension.

#include "wrapper/clap/abi/plugin.hpp"

namespace vorn::wrapper::clap::abi
{

inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";

// Dialects are separate bits, so supported_dialects can hold several, e.g. 1 | 2 = 3 for CLAP and
// MIDI, while preferred_dialect names one.
inline constexpr std::uint32_t CLAP_NOTE_DIALECT_CLAP = 1;
inline constexpr std::uint32_t CLAP_NOTE_DIALECT_MIDI = 2;
inline constexpr std::uint32_t CLAP_NOTE_DIALECT_MIDI_MPE = 4;
inline constexpr std::uint32_t CLAP_NOTE_DIALECT_MIDI2 = 8;

struct clap_note_port_info
{
    clap_id id;
    std::uint32_t supported_dialects;
    std::uint32_t preferred_dialect;
    // 268 - 12 = 256 bytes of inline characters, which the asserts fix as CLAP_NAME_SIZE; no
    // padding follows since alignment is 4.
    char name[CLAP_NAME_SIZE];
};
static_assert(sizeof(clap_note_port_info) == 268 && alignof(clap_note_port_info) == 4);
static_assert(offsetof(clap_note_port_info, id) == 0);
static_assert(offsetof(clap_note_port_info, supported_dialects) == 4);
static_assert(offsetof(clap_note_port_info, preferred_dialect) == 8);
static_assert(offsetof(clap_note_port_info, name) == 12);

struct clap_plugin_note_ports
{
    std::uint32_t (*count)(const clap_plugin* plugin, bool is_input);
    bool (*get)(const clap_plugin* plugin, std::uint32_t index, bool is_input,
                clap_note_port_info* info);
};
static_assert(sizeof(clap_plugin_note_ports) == 16 && alignof(clap_plugin_note_ports) == 8);
static_assert(offsetof(clap_plugin_note_ports, count) == 0);
static_assert(offsetof(clap_plugin_note_ports, get) == 8);

} // namespace vorn::wrapper::clap::abi
