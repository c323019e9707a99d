#include "main_thread_runner.hpp"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace bench
{
namespace
{

struct Mailbox
{
    std::mutex mutex;
    std::condition_variable changed;
    const std::function<void()>* task = nullptr;
    std::exception_ptr error;
    bool body_done = false;
};

Mailbox mailbox;

} // namespace

void run_on_main_thread(const std::function<void()>& task)
{
    std::unique_lock lock(mailbox.mutex);
    mailbox.task = &task;
    mailbox.error = nullptr;
    mailbox.changed.notify_all();
    mailbox.changed.wait(lock, [] { return mailbox.task == nullptr; });
    if (mailbox.error)
    {
        std::rethrow_exception(mailbox.error);
    }
}

void serve_main_thread_while(const std::function<void()>& body)
{
    std::thread worker(
        [&body]
        {
            body();
            const std::lock_guard lock(mailbox.mutex);
            mailbox.body_done = true;
            mailbox.changed.notify_all();
        });
    std::unique_lock lock(mailbox.mutex);
    while (true)
    {
        mailbox.changed.wait(lock, [] { return mailbox.task != nullptr || mailbox.body_done; });
        if (mailbox.task == nullptr)
        {
            break;
        }
        try
        {
            (*mailbox.task)();
        }
        catch (...)
        {
            mailbox.error = std::current_exception();
        }
        mailbox.task = nullptr;
        mailbox.changed.notify_all();
    }
    lock.unlock();
    worker.join();
}

} // namespace bench
