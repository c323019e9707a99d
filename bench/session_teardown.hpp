#pragma once

// Ends a case's plug-in the way a host does, also when the case fails: processing stops on the
// audio thread (the benchmark's), the rest happens on the main thread.

#include "clap_session.hpp"
#include "main_thread_runner.hpp"
#include "vst3_session.hpp"

#include <memory>

namespace bench
{

struct ClapTeardown
{
    std::unique_ptr<ClapSession>& session;
    ~ClapTeardown()
    {
        if (session)
        {
            session->stop_processing();
            run_on_main_thread([this] { session.reset(); });
        }
    }
};

struct Vst3Teardown
{
    std::unique_ptr<Vst3Session>& session;
    ~Vst3Teardown()
    {
        if (session)
        {
            run_on_main_thread([this] { session.reset(); });
        }
    }
};

} // namespace bench
