#pragma once

// Every record of the CLAP 1.1.8 C ABI that the wrapper and the test host use.

#include "wrapper/clap/abi/audio_ports.hpp"
#include "wrapper/clap/abi/entry.hpp"
#include "wrapper/clap/abi/events.hpp"
#include "wrapper/clap/abi/gui.hpp"
#include "wrapper/clap/abi/latency.hpp"
#include "wrapper/clap/abi/note_ports.hpp"
#include "wrapper/clap/abi/params.hpp"
#include "wrapper/clap/abi/plugin.hpp"
#include "wrapper/clap/abi/posix_fd_support.hpp"
#include "wrapper/clap/abi/remote_controls.hpp"
#include "wrapper/clap/abi/render.hpp"
#include "wrapper/clap/abi/state.hpp"
#include "wrapper/clap/abi/stream.hpp"
#include "wrapper/clap/abi/tail.hpp"
#include "wrapper/clap/abi/thread_check.hpp"
#include "wrapper/clap/abi/timer_support.hpp"
#include "wrapper/clap/abi/version.hpp"
#include "wrapper/clap/abi/voice_info.hpp"
