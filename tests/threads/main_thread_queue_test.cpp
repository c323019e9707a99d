/*
 * Tests a queue that carries tasks from any thread to its owner's run_main_task on the main
 * thread, through the main run loop. A post on the main thread runs the task at once. A post from
 * another thread stores the task and signals the run loop's wake descriptor, and the next
 * perform_signalled call drains every stored task in posting order. The queue does not keep its
 * owner alive, so tasks of a gone owner are dropped, and destroying the queue removes its source.
 * HostCallScope holds both paths back until resume_deferred.
 */
#include "event_loop/host_call_scope.hpp"
#include "event_loop/main_thread.hpp"
#include "event_loop/main_thread_queue.hpp"
#include "event_loop/run_loop.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include <poll.h>

namespace
{

using vorn::event_loop::MainThreadQueue;
using vorn::event_loop::RunLoop;
using vorn::event_loop::running_on_main_thread;

// The payload of a task; number lets each test check which tasks ran and in what order.
struct Task
{
    int number = 0;
};

// Records the number of each task it runs, in the order run; run_main_task is what the queue
// calls.
struct Owner
{
    std::vector<int> ran;
    void run_main_task(const Task& task) { ran.push_back(task.number); }
};

using Queue = MainThreadQueue<Owner, Task>;

// Runs `body` on a thread other than the main thread and waits for it.
template <class Body>
void on_other_thread(Body body)
{
    std::thread thread(body);
    thread.join();
}

// Polls the wake descriptor with a zero timeout, so it reports a pending wake-up without blocking
// or consuming it.
bool wake_fd_readable()
{
    pollfd fd{RunLoop::main().wake_fd(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
}

class MainThreadQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Start every test with no wake-up left over from another one.
        RunLoop::main().perform_signalled();
    }

    // The queue gets the shared owner; tests reset owner or queue to check what a gone owner or a
    // closed queue does.
    std::shared_ptr<Owner> owner = std::make_shared<Owner>();
    std::unique_ptr<Queue> queue = std::make_unique<Queue>(owner);
};

TEST(MainThread, TheInitialThreadIsTheMainThread)
{
    EXPECT_TRUE(running_on_main_thread());
    bool other = true;
    // running_on_main_thread answers false on any other thread.
    on_other_thread([&] { other = running_on_main_thread(); });
    EXPECT_FALSE(other);
}

TEST_F(MainThreadQueueTest, PostOnTheMainThreadRunsBeforeReturning)
{
    EXPECT_TRUE(queue->post_task({7}));
    EXPECT_EQ(owner->ran, std::vector<int>{7});
    // The task ran during the post, so no wake-up was left behind.
    EXPECT_FALSE(wake_fd_readable());
}

TEST_F(MainThreadQueueTest, PostsFromAnotherThreadRunLaterInPostingOrder)
{
    on_other_thread(
        [&]
        {
            for (int number = 1; number <= 5; ++number)
            {
                EXPECT_TRUE(queue->post_task({number}));
            }
        });
    // Posts from another thread only queue their tasks; nothing runs until the main thread drains.
    EXPECT_TRUE(owner->ran.empty());
    EXPECT_TRUE(wake_fd_readable());

    // Five signals coalesce into one perform call that drains everything.
    EXPECT_EQ(RunLoop::main().perform_signalled(), 1U);
    EXPECT_EQ(owner->ran, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(wake_fd_readable());
    EXPECT_EQ(RunLoop::main().perform_signalled(), 0U);
}

TEST_F(MainThreadQueueTest, AFullQueueRefusesAtOnce)
{
    on_other_thread(
        [&]
        {
            // Fills the queue to exactly CAPACITY; the next post returns false without waiting for
            // a drain.
            for (std::size_t i = 0; i < Queue::CAPACITY; ++i)
            {
                ASSERT_TRUE(queue->post_task({static_cast<int>(i)}));
            }
            EXPECT_FALSE(queue->post_task({-1}));
        });
    RunLoop::main().perform_signalled();
    // Every accepted task ran, the last being CAPACITY - 1; the refused -1 never ran.
    ASSERT_EQ(owner->ran.size(), Queue::CAPACITY);
    EXPECT_EQ(owner->ran.back(), static_cast<int>(Queue::CAPACITY) - 1);

    // Drained, it accepts again.
    on_other_thread([&] { EXPECT_TRUE(queue->post_task({99})); });
    RunLoop::main().perform_signalled();
    EXPECT_EQ(owner->ran.back(), 99);
}

TEST_F(MainThreadQueueTest, TasksOfAGoneOwnerNeverRun)
{
    on_other_thread([&] { EXPECT_TRUE(queue->post_task({1})); });
    std::weak_ptr<Owner> watch = owner;
    owner.reset();
    // The signal still counts as one perform call, but the task is dropped because its owner is
    // gone.
    EXPECT_EQ(RunLoop::main().perform_signalled(), 1U);
    EXPECT_TRUE(watch.expired());

    // Posting on the main thread for a gone owner drops the task but still answers true.
    EXPECT_TRUE(queue->post_task({2}));
}

TEST_F(MainThreadQueueTest, AClosedQueuesSourceNeverFiresAgain)
{
    on_other_thread([&] { EXPECT_TRUE(queue->post_task({1})); });
    // Destroying the queue removes its run-loop source, so the pending signal performs nothing.
    queue.reset();
    EXPECT_EQ(RunLoop::main().perform_signalled(), 0U);
    EXPECT_TRUE(owner->ran.empty());
}

TEST_F(MainThreadQueueTest, InsideACallIntoTheHostTasksWaitUntilItReturns)
{
    // A host that runs its loop, or calls the plug-in, from inside a call the wrapper made to it:
    // neither a drain nor a post on the main thread runs a task there.
    on_other_thread([&] { EXPECT_TRUE(queue->post_task({1})); });
    {
        const vorn::event_loop::HostCallScope outer;
        {
            const vorn::event_loop::HostCallScope inner;
            EXPECT_TRUE(vorn::event_loop::HostCallScope::active());
            // The drain consumes the signal and counts one perform, yet runs no task inside the
            // scope.
            EXPECT_EQ(RunLoop::main().perform_signalled(), 1U);
            EXPECT_TRUE(queue->post_task({2}));
        }
        EXPECT_TRUE(vorn::event_loop::HostCallScope::active());
        // The main-thread post inside the inner scope left a new signal, and the outer scope still
        // holds its task back.
        EXPECT_EQ(RunLoop::main().perform_signalled(), 1U);
        EXPECT_TRUE(owner->ran.empty());
        // Another thread is not inside the call.
        bool other_active = true;
        on_other_thread([&] { other_active = vorn::event_loop::HostCallScope::active(); });
        EXPECT_FALSE(other_active);
    }
    // The outermost call returned: what it left runs right there, in order, with no wake-up
    // left for the host's loop.
    EXPECT_FALSE(vorn::event_loop::HostCallScope::active());
    EXPECT_TRUE(owner->ran.empty());
    // Runs what the scopes held back, 1 then 2, and clears the pending wake-up.
    vorn::event_loop::HostCallScope::resume_deferred();
    EXPECT_EQ(owner->ran, (std::vector<int>{1, 2}));
    EXPECT_FALSE(wake_fd_readable());
    EXPECT_EQ(RunLoop::main().perform_signalled(), 0U);
}

TEST_F(MainThreadQueueTest, QueuesOfTwoOwnersDrainIndependently)
{
    auto second_owner = std::make_shared<Owner>();
    Queue second(second_owner);
    on_other_thread(
        [&]
        {
            EXPECT_TRUE(queue->post_task({1}));
            EXPECT_TRUE(second.post_task({2}));
            EXPECT_TRUE(queue->post_task({3}));
        });
    // Each queue has its own source, so the drain counts one perform per queue that had posts.
    EXPECT_EQ(RunLoop::main().perform_signalled(), 2U);
    EXPECT_EQ(owner->ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(second_owner->ran, std::vector<int>{2});
}

TEST_F(MainThreadQueueTest, ConcurrentProducersLoseNothing)
{
    constexpr int PRODUCERS = 4;
    constexpr int PER_PRODUCER = 500;
    std::vector<std::thread> producers;
    for (int p = 0; p < PRODUCERS; ++p)
    {
        producers.emplace_back(
            [&, p]
            {
                for (int i = 0; i < PER_PRODUCER; ++i)
                {
                    // Numbers encode producer and order: producer p posts p*500 up to p*500+499,
                    // so p=2 posts 1000 to 1499.
                    EXPECT_TRUE(queue->post_task({p * PER_PRODUCER + i}));
                }
            });
    }
    std::size_t drained = 0;
    // Draining while the producers run keeps the queue from filling; a post refused by a full
    // queue would fail its EXPECT_TRUE.
    while (drained < PRODUCERS * PER_PRODUCER)
    {
        RunLoop::main().perform_signalled();
        drained = owner->ran.size();
        if (drained < PRODUCERS * PER_PRODUCER)
        {
            std::this_thread::yield();
        }
    }
    for (auto& producer : producers)
    {
        producer.join();
    }
    // One more drain after the joins, so the size check would also catch a task run twice.
    RunLoop::main().perform_signalled();
    ASSERT_EQ(owner->ran.size(), static_cast<std::size_t>(PRODUCERS * PER_PRODUCER));
    // Each producer's tasks keep their own order.
    std::vector<int> last(PRODUCERS, -1);
    for (const int number : owner->ran)
    {
        // The producer is number / 500; for example 1234 belongs to producer 2.
        const int producer = number / PER_PRODUCER;
        EXPECT_GT(number, last[producer]);
        last[producer] = number;
    }
}

} // namespace

namespace
{

// Its fields are atomic because the worker runs tasks on a background thread while the test thread
// reads them.
struct WorkerOwner
{
    std::atomic<int> ran{0};
    // Starts true, so the check below passes only if a task really ran and wrote false off the
    // main thread.
    std::atomic<bool> ran_on_main{true};
    void run_main_task(const Task&)
    {
        ran_on_main = running_on_main_thread();
        ++ran;
    }
};

TEST(MainThreadQueueWorker, QueuesShareOneBackgroundWorker)
{
    auto first_owner = std::make_shared<WorkerOwner>();
    auto second_owner = std::make_shared<WorkerOwner>();
    MainThreadQueue<WorkerOwner, Task> first(first_owner);
    MainThreadQueue<WorkerOwner, Task> second(second_owner);
    // Two queues of the same types report the same worker.
    EXPECT_EQ(first.worker().worker, second.worker().worker);

    first.worker().post({1});
    second.worker().post({2});
    // Spins until the worker has run each owner's task.
    while (first_owner->ran.load() == 0 || second_owner->ran.load() == 0)
    {
        std::this_thread::yield();
    }
    EXPECT_FALSE(first_owner->ran_on_main.load());
    EXPECT_FALSE(second_owner->ran_on_main.load());
}

} // namespace
