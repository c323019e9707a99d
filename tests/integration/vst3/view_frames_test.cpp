// Two views of one instance, each attached in a plug frame of its own: a resize that one view's
// editor asks for goes to that view's frame, never to the other's, whichever view attached last
// and whether the editor asks on the main thread or from another one (the request is then queued).
// A view whose frame the host cleared asks no frame: the editor hears false, as its size was not
// agreed.

#include "vst3_fixture.hpp"

#include "tests/support/hang_guard.hpp"

#include <string>
#include <thread>
#include <utility>

namespace vst3_tests
{
namespace
{

class Vst3ViewFrames : public Vst3Test
{
protected:
    static abi::tresult attach(abi::IPlugView* view)
    {
        return view->vtbl->attached(view, reinterpret_cast<void*>(0x42), "X11EmbedWindowID");
    }
    static std::pair<abi::int32, abi::int32> size_of(abi::IPlugView* view)
    {
        abi::ViewRect rect{};
        EXPECT_EQ(view->vtbl->getSize(view, &rect), abi::kResultOk);
        return {rect.right - rect.left, rect.bottom - rect.top};
    }
};

TEST_F(Vst3ViewFrames, AResizeGoesToTheFrameOfTheViewWhoseEditorAsked)
{
    struct Row
    {
        const char* name;
        // The first view attached (the second attached last) asks; else the second.
        bool first_asks;
        bool from_another_thread;
        // The host set the asking view's frame to null before.
        bool frame_cleared;
    };
    const Row rows[] = {
        {"the first view's editor asks", true, false, false},
        {"the second view's editor asks", false, false, false},
        {"the first view's editor asks from another thread", true, true, false},
        {"the second view's editor asks from another thread", false, true, false},
        {"the first view's editor asks, its frame cleared", true, false, true},
        {"the second view's editor asks, its frame cleared", false, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const vorn::testing::HangGuard hang_guard(std::string("two views' frames: ") + row.name);
        probe.editor_width = 640;
        probe.editor_height = 480;
        PlugFrame first_frame(&run_loop);
        PlugFrame second_frame(&run_loop);
        auto instance = create();
        abi::IPlugView* first = instance->controller->vtbl->createView(instance->controller, "e");
        abi::IPlugView* second = instance->controller->vtbl->createView(instance->controller, "e");
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        first->vtbl->setFrame(first, first_frame.frame());
        second->vtbl->setFrame(second, second_frame.frame());
        ASSERT_EQ(attach(first), abi::kResultOk);
        vorn::EditorContext* first_context = probe.context;
        ASSERT_EQ(attach(second), abi::kResultOk);
        vorn::EditorContext* second_context = probe.context;
        ASSERT_NE(first_context, second_context);

        abi::IPlugView* asking = row.first_asks ? first : second;
        abi::IPlugView* other = row.first_asks ? second : first;
        PlugFrame& asking_frame = row.first_asks ? first_frame : second_frame;
        PlugFrame& other_frame = row.first_asks ? second_frame : first_frame;
        vorn::EditorContext* context = row.first_asks ? first_context : second_context;
        if (row.frame_cleared)
        {
            ASSERT_EQ(asking->vtbl->setFrame(asking, nullptr), abi::kResultOk);
        }

        probe.editor_width = 800;
        probe.editor_height = 600;
        if (row.from_another_thread)
        {
            bool answer = false;
            std::thread([&] { answer = context->ask_host_resize(); }).join();
            EXPECT_TRUE(answer);
            drain_main_thread();
        }
        else
        {
            EXPECT_EQ(context->ask_host_resize(), !row.frame_cleared);
        }

        EXPECT_TRUE(other_frame.resizes.empty());
        EXPECT_EQ(size_of(other), (std::pair{640, 480}));
        if (row.frame_cleared)
        {
            EXPECT_TRUE(asking_frame.resizes.empty());
            EXPECT_EQ(size_of(asking), (std::pair{640, 480}));
        }
        else
        {
            // Checked without ending the row, so that its views are let go of.
            EXPECT_EQ(asking_frame.resizes.size(), 1U);
            for (const PlugFrame::Resize& resize : asking_frame.resizes)
            {
                EXPECT_EQ(resize.view, asking);
                EXPECT_EQ(resize.rect.right, 800);
                EXPECT_EQ(resize.rect.bottom, 600);
            }
            EXPECT_EQ(size_of(asking), (std::pair{800, 600}));
        }

        for (abi::IPlugView* view : {first, second})
        {
            EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
            view->vtbl->setFrame(view, nullptr);
            EXPECT_EQ(view->vtbl->unknown.release(view), 0U);
        }
        instance.reset();
        EXPECT_EQ(first_frame.ref_count.load(), 1U);
        EXPECT_EQ(second_frame.ref_count.load(), 1U);
        EXPECT_TRUE(run_loop.registrations.empty());
        EXPECT_TRUE(run_loop.timers.empty());
    }
}

} // namespace
} // namespace vst3_tests
