#include "main_thread_runner.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace bench
{
namespace
{

// What the benchmark thread hands the main thread. `wake_fd` becomes readable when a task is
// handed over or the body is done, so the main thread can sleep in poll() next to the services'
// descriptors.
struct Mailbox
{
    Mailbox() : wake_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (wake_fd < 0)
        {
            throw std::runtime_error("cannot create the main thread's eventfd");
        }
    }

    void wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_fd, &one, sizeof one);
    }

    std::mutex mutex;
    std::condition_variable done;
    const std::function<void()>* task = nullptr;
    std::exception_ptr error;
    bool body_done = false;
    int wake_fd;
};

Mailbox& mailbox()
{
    static Mailbox box;
    return box;
}

// Only the main thread touches the services.
std::vector<const MainThreadService*> services;

// Sleeps until the mailbox or a service's descriptor is readable, or SERVICE_INTERVAL passed.
void wait_for_work()
{
    std::vector<pollfd> fds{{mailbox().wake_fd, POLLIN, 0}};
    for (const MainThreadService* service : services)
    {
        for (const int fd : service->watched_fds())
        {
            fds.push_back({fd, POLLIN, 0});
        }
    }
    // SERVICE_INTERVAL is below a second.
    const timespec timeout{0,
                           static_cast<long>(std::chrono::nanoseconds(SERVICE_INTERVAL).count())};
    [[maybe_unused]] const int ready = ::ppoll(fds.data(), fds.size(), &timeout, nullptr);
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(mailbox().wake_fd, &count, sizeof count);
}

void run_services()
{
    // A copy, in case a service's work registers or drops a service.
    const std::vector<const MainThreadService*> current = services;
    for (const MainThreadService* service : current)
    {
        service->serve();
    }
}

} // namespace

MainThreadService::MainThreadService(std::function<void()> serve,
                                     std::function<std::vector<int>()> watched_fds)
    : serve_(std::move(serve)), watched_fds_(std::move(watched_fds))
{
    services.push_back(this);
}

MainThreadService::~MainThreadService()
{
    std::erase(services, this);
}

void run_on_main_thread(const std::function<void()>& task)
{
    Mailbox& box = mailbox();
    std::unique_lock lock(box.mutex);
    box.task = &task;
    box.error = nullptr;
    box.wake();
    box.done.wait(lock, [&box] { return box.task == nullptr; });
    if (box.error)
    {
        std::rethrow_exception(box.error);
    }
}

void serve_main_thread_while(const std::function<void()>& body)
{
    Mailbox& box = mailbox();
    std::thread worker(
        [&body, &box]
        {
            body();
            const std::lock_guard lock(box.mutex);
            box.body_done = true;
            box.wake();
        });
    while (true)
    {
        {
            const std::lock_guard lock(box.mutex);
            if (box.task != nullptr)
            {
                try
                {
                    (*box.task)();
                }
                catch (...)
                {
                    box.error = std::current_exception();
                }
                box.task = nullptr;
                box.done.notify_all();
                continue;
            }
            if (box.body_done)
            {
                break;
            }
        }
        run_services();
        wait_for_work();
    }
    worker.join();
}

} // namespace bench
