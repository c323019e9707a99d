/*
 * Implements the editor session for two plug-in standards: ClapSession drives a CLAP plug-in
 * through the test host, and Vst3Session drives a VST3 plug-in through its vtables.
 * EditorSession::create picks between them by Standard. Each session owns its host-side objects
 * (host, run loop, frames, component handler) and opens the editor on an X11 parent. It also
 * scripts host callbacks, collects the editor's gestures and saves or loads state. Between
 * start_audio and stop_audio, an AudioThread processes blocks of a sine wave, with automation
 * every blocks_per_change blocks. Both sessions address parameters by hash_of of their string ids,
 * and each library comes from the per-process cache in `loaded`.
 */
#include "editor_session.hpp"

#include "tests/host/clap/clap_library.hpp"
#include "tests/host/clap/event_lists.hpp"
#include "tests/host/clap/plugin_instance.hpp"
#include "tests/host/clap/streams.hpp"
#include "tests/host/clap/test_host.hpp"
#include "tests/host/vst3/host_interfaces.hpp"
#include "tests/host/vst3/memory_stream.hpp"
#include "tests/host/vst3/process_data.hpp"
#include "tests/host/vst3/vst3_module.hpp"
#include "wrapper/clap/abi/all.hpp"
#include "wrapper/vst3/abi/component.hpp"
#include "wrapper/vst3/abi/processing.hpp"
#include "wrapper/vst3/abi/view.hpp"

#include <atomic>
#include <cmath>
#include <map>
#include <random>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

namespace editor_tests
{
namespace
{

namespace clap_abi = vorn::wrapper::clap::abi;
namespace vst3_abi = vorn::wrapper::vst3::abi;

// Frames per process call; at audio_rate one block lasts 512 / 48000 ≈ 10.7 ms.
constexpr std::uint32_t audio_block = 512;
constexpr double audio_rate = 48000.0;
// Automation is sent on blocks whose index is a multiple of this, so on blocks 0, 8, 16 and so on.
constexpr std::uint64_t blocks_per_change = 8;
// Automated values keep this share of the range away from the value a parameter started at, so
// that wherever the automation stops, what the editor shows differs from what it showed first.
constexpr double automation_distance = 0.2;

// A random value of [0, 1] at least automation_distance away from `start` (normalized).
double away_from(double start, std::mt19937& random)
{
    // The distribution's range is [0, 1); draws are repeated until one is far enough from `start`.
    std::uniform_real_distribution<double> value(0.0, 1.0);
    double v = value(random);
    // At least 0.6 of the range always qualifies. For start 0.5 the accepted values are [0, 0.3]
    // and [0.7, 1); for start 0 they are [0.2, 1). So the loop ends after few draws.
    while (std::abs(v - start) < automation_distance)
    {
        v = value(random);
    }
    return v;
}

// The audio thread of a session: runs `block` (which answers whether the block succeeded) until
// stopped, and counts the blocks that did.
class AudioThread
{
public:
    // The thread starts inside the member initializer. Because thread_ is declared after the three
    // atomics, they are already constructed when the lambda first reads them.
    explicit AudioThread(std::function<bool(std::uint64_t)> block)
        : thread_(
              [this, block = std::move(block)]
              {
                  // The flag is checked before each block, so a block in progress always finishes
                  // before the thread sees a stop. The index passed to `block` is the count of
                  // blocks that succeeded so far.
                  while (!stop_.load())
                  {
                      if (!block(blocks_))
                      {
                          // On failure the thread ends by itself; the failure is reported only
                          // when stop() is called.
                          failed_ = true;
                          return;
                      }
                      ++blocks_;
                  }
              })
    {
    }
    // The blocks processed; throws when one failed.
    std::uint64_t stop()
    {
        // stop() must be called once before destruction. Destroying a std::thread that is still
        // joinable calls std::terminate, and joining it twice throws.
        stop_ = true;
        thread_.join();
        if (failed_)
        {
            throw std::runtime_error("a process call failed");
        }
        // Counts only successful blocks; a failing block is not included.
        return blocks_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    std::atomic<std::uint64_t> blocks_{0};
    std::thread thread_;
};

// One block of a 440 Hz sine starting at block `index`.
void fill_sine(std::vector<float>& samples, std::uint64_t index)
{
    // Time comes from the global sample index, so the phase continues across blocks. For example,
    // block 1, sample 0 gives t = 512 / 48000 ≈ 0.0107 s.
    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        const double t = static_cast<double>(index * samples.size() + i) / audio_rate;
        // The amplitude is 0.5, half of full scale.
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.141592653589793 * 440.0 * t));
    }
}

// Each library is loaded once per process and stays loaded until the process ends, as hosts keep
// them: unloading would also unload cairo, whose static data (made once per load) would then
// count as lost.
template <typename Library>
Library& loaded(const std::string& path)
{
    // The map is allocated on the heap and never deleted, so no destructor runs at exit and no
    // library is unloaded. Each Library type gets its own map.
    static auto& libraries = *new std::map<std::string, std::unique_ptr<Library>>;
    // operator[] inserts an empty slot the first time a path is seen; the library is constructed
    // only then.
    auto& slot = libraries[path];
    if (!slot)
    {
        slot = std::make_unique<Library>(path);
    }
    return *slot;
}

class ClapSession final : public EditorSession
{
public:
    // scan_ and instance_ both reach the same cached library. host_ is declared between them, so
    // it is constructed before instance_, which takes it.
    ClapSession(const std::string& bundle, const std::string& id)
        : scan_(test_host::scan_type(loaded<test_host::ClapLibrary>(bundle), id)),
          instance_(loaded<test_host::ClapLibrary>(bundle), host_, id)
    {
        // As Qtractor: the editor is reached only when the type scan found one.
        if (!scan_.offers_gui || !scan_.supports_x11)
        {
            // Construction fails unless the scan reports both a GUI and X11 support.
            throw std::runtime_error("the plug-in offers no X11 editor to a scanning host");
        }
        // All three extensions are required, and a missing one throws. The editor tests need GUI,
        // parameter and state access together.
        gui_ = instance_.extension<clap_abi::clap_plugin_gui>(clap_abi::CLAP_EXT_GUI);
        params_ = instance_.extension<clap_abi::clap_plugin_params>(clap_abi::CLAP_EXT_PARAMS);
        state_ = instance_.extension<clap_abi::clap_plugin_state>(clap_abi::CLAP_EXT_STATE);
        if (gui_ == nullptr || params_ == nullptr || state_ == nullptr)
        {
            throw std::runtime_error("the plug-in offers no editor");
        }
    }
    // close() destroys the GUI only when open_ is set.
    ~ClapSession() override { close(); }

    bool open(xcb_window_t parent) override
    {
        // The third argument is false, so an embedded, not floating, window is requested. A
        // refused create leaves open_ false.
        if (!gui_->create(plugin(), clap_abi::CLAP_WINDOW_API_X11, false))
        {
            return false;
        }
        clap_abi::clap_window window{};
        window.api = clap_abi::CLAP_WINDOW_API_X11;
        // The X11 parent is passed as the window's XID.
        window.x11 = parent;
        // Open while set_parent runs, so that a host script inside it can close it.
        open_ = true;
        open_ = gui_->set_parent(plugin(), &window);
        return open_;
    }
    void close() override
    {
        if (open_)
        {
            gui_->destroy(plugin());
            open_ = false;
        }
    }
    // CLAP sessions have no second view; this always reports failure.
    bool open_second_view(xcb_window_t) override { return false; }
    void close_second_view() override {}
    // The argument is ignored. Setting open_ to false stops a later close() from calling into the
    // destroyed GUI, and released_ makes gestures() return the stored history without calling the
    // plug-in.
    void release_instance(bool) override
    {
        open_ = false;
        released_ = true;
        instance_.destroy();
    }
    // The script closes the editor at the first RequestFlush callback only; later flush requests
    // pass through.
    void close_inside_next_gesture_call() override
    {
        // The host runs a copy of its script: the flag is shared.
        host_.during_callback(
            [this, done = std::make_shared<bool>(false)](test_host::TestHost::Callback callback)
            {
                if (callback == test_host::TestHost::Callback::RequestFlush && !*done)
                {
                    *done = true;
                    close();
                }
            });
    }
    // The number of flush requests the host has counted, used as the gesture call count.
    int gesture_calls() override { return host_.request_flush_calls.load(); }
    std::pair<std::uint32_t, std::uint32_t> size() override
    {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        // The result of get_size is ignored; on failure the size stays 0 × 0.
        static_cast<void>(gui_->get_size(plugin(), &width, &height));
        return {width, height};
    }
    // Pumping runs through the test host with this plugin, so the host's scripts fire while
    // pumping.
    bool pump_until(const std::function<bool()>& done) override
    {
        return host_.pump_until(plugin(), done);
    }
    std::optional<int> pump_until_idle(int max_passes) override
    {
        return host_.pump_until_idle(plugin(), max_passes);
    }
    void answer_resizes(bool accept) override { host_.set_resize_answer(accept); }
    void resize_parent_with(std::function<void(std::uint32_t, std::uint32_t)> resize) override
    {
        host_.on_agreed_resize(std::move(resize));
    }
    void inside_resize_callback(std::function<void()> during) override
    {
        host_.on_request_resize(std::move(during));
    }
    void inside_fd_registration(std::function<void()> during) override
    {
        // The host runs a copy of its script: the flag is shared.
        host_.inside_loop_calls(
            [done = std::make_shared<bool>(false),
             during = std::move(during)](test_host::TestHost::LoopCall call, int)
            {
                if (call == test_host::TestHost::LoopCall::RegisterFd && !*done)
                {
                    *done = true;
                    during();
                }
            });
    }
    void refuse_fd_registrations(bool refuse) override { host_.refuse_fds(refuse); }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resize_requests() override
    {
        return host_.resize_sizes();
    }
    std::vector<Gesture> gestures() override
    {
        if (released_)
        {
            return received_;
        }
        // The host drains the editor's edits with a parameter flush when asked to.
        test_host::InputEvents in;
        test_host::OutputEvents out;
        // The input list is empty, so only output is gathered. Each call appends the events
        // produced since the previous flush to received_ and returns the whole history.
        params_->flush(plugin(), in.list(), out.list());
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            const clap_abi::clap_event_header& header = out.at(i);
            if (header.type == clap_abi::CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                header.type == clap_abi::CLAP_EVENT_PARAM_GESTURE_END)
            {
                const auto& gesture = out.as<clap_abi::clap_event_param_gesture>(i);
                // Begin and end gestures carry no value and are recorded with 0.0.
                received_.push_back(
                    {header.type == clap_abi::CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin" : "end",
                     gesture.param_id, 0.0});
            }
            else if (header.type == clap_abi::CLAP_EVENT_PARAM_VALUE)
            {
                const auto& value = out.as<clap_abi::clap_event_param_value>(i);
                received_.push_back(
                    {"set", value.param_id, to_normalized(value.param_id, value.value)});
            }
        }
        return received_;
    }
    double normalized(std::string_view id) override
    {
        double value = 0.0;
        // The result of get_value is ignored. If it fails, value stays 0.0 and is normalized as a
        // plain 0.
        static_cast<void>(params_->get_value(plugin(), hash_of(id), &value));
        return to_normalized(hash_of(id), value);
    }
    void set_from_host(std::string_view id, double normalized) override
    {
        const std::uint32_t hash = hash_of(id);
        const clap_abi::clap_param_info info = info_of(hash);
        test_host::InputEvents in;
        // Normalized to plain: with min 0 and max 10, a normalized 0.25 is sent as 2.5, at sample
        // time 0.
        in.param_value(0, hash, info.min_value + normalized * (info.max_value - info.min_value));
        test_host::OutputEvents out;
        params_->flush(plugin(), in.list(), out.list());
    }
    std::vector<std::uint8_t> save() override
    {
        test_host::MemoryOStream stream;
        // The result of save is ignored; whatever bytes the stream received are returned.
        static_cast<void>(state_->save(plugin(), stream.stream()));
        return stream.bytes();
    }
    bool load(const std::vector<std::uint8_t>& state) override
    {
        test_host::MemoryIStream stream(state);
        return state_->load(plugin(), stream.stream());
    }

    void start_audio(std::vector<std::string> automated) override
    {
        // Activates at 48 kHz with a minimum of 1 frame and a maximum of audio_block frames per
        // call.
        if (!instance_.activate(audio_rate, 1, audio_block))
        {
            throw std::runtime_error("activate refused");
        }
        // Each target with its range and the normalized value it starts at.
        std::vector<std::tuple<std::uint32_t, clap_abi::clap_param_info, double>> targets;
        for (const std::string& id : automated)
        {
            // Start values are read before the thread runs, so that automation always lands away
            // from what the editor first showed.
            targets.emplace_back(hash_of(id), info_of(hash_of(id)), normalized(id));
        }
        // The lambda is mutable, so `started`, `random` and the buffers persist from block to
        // block. Seed 7 makes the automated values repeat exactly from run to run. The buffers are
        // allocated once and reused for every block.
        audio_ = std::make_unique<AudioThread>(
            [this, targets, started = false, random = std::mt19937(7),
             buffers = std::make_shared<test_host::AudioBuffers>(
                 std::vector<std::uint32_t>{2, 2}, std::vector<std::uint32_t>{2}, audio_block)](
                std::uint64_t index) mutable
            {
                // start_processing is retried on each block until it succeeds; the block is
                // processed either way.
                if (!started)
                {
                    started = instance_.start_processing();
                }
                // Only the first input port's two channels receive the sine.
                for (std::size_t channel = 0; channel < 2; ++channel)
                {
                    fill_sine(buffers->input(0, channel), index);
                }
                test_host::InputEvents in;
                if (index % blocks_per_change == 0)
                {
                    for (const auto& [hash, info, start] : targets)
                    {
                        const double span = info.max_value - info.min_value;
                        // The plain value is rounded to a whole number. For example, range 0 to 10
                        // and a draw of 0.73 gives 7.3, sent as 7.
                        in.param_value(
                            0, hash, std::round(info.min_value + away_from(start, random) * span));
                    }
                }
                test_host::OutputEvents out;
                // Only CLAP_PROCESS_ERROR counts as a failed block; any other status keeps the
                // thread running.
                return instance_.process(*buffers, &in, &out).status !=
                       clap_abi::CLAP_PROCESS_ERROR;
            });
    }
    std::uint64_t stop_audio() override
    {
        // The thread is joined before stop_processing and deactivate, so no process call overlaps
        // them.
        const std::uint64_t blocks = audio_->stop();
        audio_.reset();
        instance_.stop_processing();
        instance_.deactivate();
        return blocks;
    }

private:
    [[nodiscard]] const clap_abi::clap_plugin* plugin() const { return instance_.plugin(); }
    [[nodiscard]] clap_abi::clap_param_info info_of(std::uint32_t hash) const
    {
        // Linear search over every parameter on each call; to_normalized and set_from_host both go
        // through it.
        const std::uint32_t count = params_->count(plugin());
        for (std::uint32_t i = 0; i < count; ++i)
        {
            clap_abi::clap_param_info info{};
            if (params_->get_info(plugin(), i, &info) && info.id == hash)
            {
                return info;
            }
        }
        // An id that matches no parameter's info throws instead of returning a default.
        throw std::runtime_error("no such parameter");
    }
    [[nodiscard]] double to_normalized(std::uint32_t hash, double value) const
    {
        const clap_abi::clap_param_info info = info_of(hash);
        // Example: min −12, max 12 and value 6 gives (6 + 12) / 24 = 0.75.
        return (value - info.min_value) / (info.max_value - info.min_value);
    }

    // Declaration order sets construction order: scan_, then host_, then instance_, which uses
    // host_.
    test_host::TypeScan scan_;
    test_host::TestHost host_;
    test_host::PluginInstance instance_;
    const clap_abi::clap_plugin_gui* gui_ = nullptr;
    const clap_abi::clap_plugin_params* params_ = nullptr;
    const clap_abi::clap_plugin_state* state_ = nullptr;
    bool open_ = false;
    // The instance was destroyed.
    bool released_ = false;
    std::vector<Gesture> received_;
    std::unique_ptr<AudioThread> audio_;
};

// Throws unless queryInterface returns kResultOk. Under the FUnknown convention, the returned
// interface holds a reference that the caller must release.
template <typename Interface>
Interface* query(void* object, const vst3_abi::Iid& iid)
{
    void* out = nullptr;
    auto* unknown = static_cast<vst3_abi::FUnknown*>(object);
    // The IID's bytes are passed as a char pointer, as the vtable expects.
    if (unknown->vtbl->queryInterface(object, reinterpret_cast<const char*>(iid.data()), &out) !=
        vst3_abi::kResultOk)
    {
        throw std::runtime_error("interface missing");
    }
    return static_cast<Interface*>(out);
}

// Tolerates null, so teardown can release members that were never set or were already cleared.
void release(void* object)
{
    if (object != nullptr)
    {
        auto* unknown = static_cast<vst3_abi::FUnknown*>(object);
        unknown->vtbl->release(object);
    }
}

class Vst3Session final : public EditorSession
{
public:
    // The factory comes from the cached module and is released in the destructor.
    Vst3Session(const std::string& bundle, const std::string& class_id)
        : factory_(loaded<test_host::vst3::Vst3Module>(bundle).get_factory())
    {
        void* out = nullptr;
        if (factory_->vtbl->createInstance(
                factory_, class_id.c_str(),
                reinterpret_cast<const char*>(vst3_abi::iids::IComponent.data()),
                &out) != vst3_abi::kResultOk)
        {
            throw std::runtime_error("createInstance failed");
        }
        component_ = static_cast<vst3_abi::IComponent*>(out);
        // The component is initialized with the host context, whose run loop the editor can use,
        // before the controller is queried.
        component_->vtbl->base.initialize(component_, host_context_.unknown());
        controller_ = query<vst3_abi::IEditController>(component_, vst3_abi::iids::IEditController);
        // The handler records every begin, perform, end and restart call that the controller
        // makes.
        controller_->vtbl->setComponentHandler(controller_, handler_.handler());
    }
    // Teardown order: views are closed first, then the handler is detached, the controller
    // released, the component terminated and released, and finally the factory. After
    // release_instance, component_ is null and only the factory is released.
    ~Vst3Session() override
    {
        close();
        close_second_view();
        if (component_ != nullptr)
        {
            controller_->vtbl->setComponentHandler(controller_, nullptr);
            release(controller_);
            component_->vtbl->base.terminate(component_);
            release(component_);
        }
        release(factory_);
    }

    bool open(xcb_window_t parent) override
    {
        // A new view is created on each open. A null view means the controller offers no editor.
        view_ = controller_->vtbl->createView(controller_, "editor");
        if (view_ == nullptr)
        {
            return false;
        }
        // The frame is set before attaching, so resize requests made during attach already reach
        // frame_.
        view_->vtbl->setFrame(view_, frame_.frame());
        // attaching_ lets the run-loop scripts tell registrations made during attach apart from
        // later ones.
        attaching_ = true;
        const vst3_abi::tresult attached = view_->vtbl->attached(
            view_, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)),
            "X11EmbedWindowID");
        attaching_ = false;
        if (attached != vst3_abi::kResultOk)
        {
            // A host script may have let the view go already.
            if (view_ != nullptr)
            {
                // The view is released only if a script did not already drop it during attach.
                drop_view();
            }
            return false;
        }
        return true;
    }
    void close() override
    {
        if (view_ != nullptr)
        {
            // removed is called before the frame is cleared and the view released.
            view_->vtbl->removed(view_);
            drop_view();
        }
    }
    bool open_second_view(xcb_window_t parent) override
    {
        // The second view uses its own frame but shares the run loop. attaching_ is not set here,
        // so the fd scripts never act on its registrations.
        second_view_ = controller_->vtbl->createView(controller_, "editor");
        if (second_view_ == nullptr)
        {
            return false;
        }
        second_view_->vtbl->setFrame(second_view_, second_frame_.frame());
        if (second_view_->vtbl->attached(
                second_view_, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)),
                "X11EmbedWindowID") != vst3_abi::kResultOk)
        {
            drop_view(second_view_);
            return false;
        }
        return true;
    }
    void close_second_view() override
    {
        if (second_view_ != nullptr)
        {
            second_view_->vtbl->removed(second_view_);
            drop_view(second_view_);
        }
    }
    // terminated_first chooses whether terminate runs before the references are released. Nulling
    // both pointers makes the destructor skip its component teardown. A remaining view is dropped
    // without removed.
    void release_instance(bool terminated_first) override
    {
        if (terminated_first)
        {
            component_->vtbl->base.terminate(component_);
        }
        release(controller_);
        controller_ = nullptr;
        release(component_);
        component_ = nullptr;
        if (view_ != nullptr)
        {
            drop_view();
        }
    }
    void close_inside_next_gesture_call() override
    {
        // The handler runs a copy of its script: the flag is shared.
        handler_.during_call =
            [this, done = std::make_shared<bool>(false)](const test_host::vst3::HandlerCall& call)
        {
            // Any handler call other than RestartComponent triggers the close, once.
            if (!*done && call.kind != test_host::vst3::HandlerCall::Kind::RestartComponent)
            {
                *done = true;
                close();
            }
        };
    }
    // The count of recorded begin, perform and end calls; restarts are left out.
    int gesture_calls() override { return static_cast<int>(gestures().size()); }
    std::pair<std::uint32_t, std::uint32_t> size() override
    {
        vst3_abi::ViewRect rect{};
        // Without a view the rectangle stays zeroed, so the size is 0 × 0.
        if (view_ != nullptr)
        {
            view_->vtbl->getSize(view_, &rect);
        }
        // Width is right − left and height is bottom − top.
        return {static_cast<std::uint32_t>(rect.right - rect.left),
                static_cast<std::uint32_t>(rect.bottom - rect.top)};
    }
    bool pump_until(const std::function<bool()>& done) override
    {
        return run_loop_.pump_until(done);
    }
    std::optional<int> pump_until_idle(int max_passes) override
    {
        return run_loop_.pump_until_idle(max_passes);
    }
    void answer_resizes(bool accept) override
    {
        // Any refusal is reported as kResultFalse.
        frame_.resize_answer = accept ? vst3_abi::kResultOk : vst3_abi::kResultFalse;
    }
    void resize_parent_with(std::function<void(std::uint32_t, std::uint32_t)> resize) override
    {
        // Adapts the frame's int32 size to the fixture's unsigned callback.
        frame_.resize_parent =
            [resize = std::move(resize)](vst3_abi::int32 width, vst3_abi::int32 height)
        { resize(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)); };
    }
    void inside_resize_callback(std::function<void()> during) override
    {
        // Replaces the frame's resize handling. `during` runs first; if it let the view go,
        // success is returned without touching the view. Otherwise the stored answer decides:
        // acceptance applies the size through take_size, and refusal returns the refusal code.
        frame_.resize_script = [this, during = std::move(during)](vst3_abi::IPlugView* view,
                                                                  const vst3_abi::ViewRect& rect)
        {
            during();
            if (view_ == nullptr)
            {
                // The host let the view go.
                return vst3_abi::kResultOk;
            }
            return frame_.resize_answer == vst3_abi::kResultOk ? frame_.take_size(view, rect)
                                                               : frame_.resize_answer;
        };
    }
    void inside_fd_registration(std::function<void()> during) override
    {
        // The run loop runs a copy of its script: the flag is shared.
        run_loop_.inside_calls =
            [this, done = std::make_shared<bool>(false), during = std::move(during)](
                test_host::vst3::HostRunLoop::Call call, vst3_abi::FileDescriptor)
        {
            // Fires only for the first event-handler registration made while a view attaches.
            if (call == test_host::vst3::HostRunLoop::Call::RegisterEventHandler && attaching_ &&
                !*done)
            {
                *done = true;
                during();
            }
        };
    }
    void refuse_fd_registrations(bool refuse) override
    {
        // Every registration made while a view attaches is the editor's.
        run_loop_.refuses_fd = [this, refuse](vst3_abi::FileDescriptor)
        { return refuse && attaching_; };
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resize_requests() override
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
        for (const auto& resize : frame_.resizes)
        {
            // Sizes come from the rectangles the frame recorded for each resize request.
            sizes.emplace_back(resize.rect.right - resize.rect.left,
                               resize.rect.bottom - resize.rect.top);
        }
        return sizes;
    }
    std::vector<Gesture> gestures() override
    {
        using Kind = test_host::vst3::HandlerCall::Kind;
        std::vector<Gesture> gestures;
        // Rebuilt from the whole call history on every call, so, as with CLAP, it holds every
        // gesture since the session began.
        for (const auto& call : handler_.calls)
        {
            switch (call.kind)
            {
            case Kind::BeginEdit:
                gestures.push_back({"begin", call.id, 0.0});
                break;
            case Kind::PerformEdit:
                // VST3 edits are already normalized and need no conversion.
                gestures.push_back({"set", call.id, call.value});
                break;
            case Kind::EndEdit:
                gestures.push_back({"end", call.id, 0.0});
                break;
            case Kind::RestartComponent:
                break;
            }
        }
        return gestures;
    }
    double normalized(std::string_view id) override
    {
        return controller_->vtbl->getParamNormalized(controller_, hash_of(id));
    }
    void set_from_host(std::string_view id, double normalized) override
    {
        // Set directly on the controller, with no process call or flush.
        controller_->vtbl->setParamNormalized(controller_, hash_of(id), normalized);
    }
    std::vector<std::uint8_t> save() override
    {
        test_host::vst3::MemoryStream stream;
        // The result of getState is ignored.
        component_->vtbl->getState(component_, stream.stream());
        return {stream.bytes.begin(), stream.bytes.end()};
    }
    bool load(const std::vector<std::uint8_t>& state) override
    {
        // The bytes are copied into a std::string for the stream to read.
        test_host::vst3::MemoryStream stream(std::string(state.begin(), state.end()));
        return component_->vtbl->setState(component_, stream.stream()) == vst3_abi::kResultOk;
    }

    void start_audio(std::vector<std::string> automated) override
    {
        // The processor is queried here and released in stop_audio.
        processor_ = query<vst3_abi::IAudioProcessor>(component_, vst3_abi::iids::IAudioProcessor);
        // Fields: realtime mode, 32-bit samples, audio_block as the largest block, and the sample
        // rate.
        vst3_abi::ProcessSetup setup{vst3_abi::kRealtime, vst3_abi::kSample32,
                                     static_cast<vst3_abi::int32>(audio_block), audio_rate};
        if (processor_->vtbl->setupProcessing(processor_, &setup) != vst3_abi::kResultOk ||
            component_->vtbl->setActive(component_, 1) != vst3_abi::kResultOk)
        {
            throw std::runtime_error("activation refused");
        }
        // The result of setProcessing is ignored; only setupProcessing and setActive must succeed.
        static_cast<void>(processor_->vtbl->setProcessing(processor_, 1));
        // Each target with the normalized value it starts at.
        std::vector<std::pair<std::uint32_t, double>> targets;
        for (const std::string& id : automated)
        {
            targets.emplace_back(hash_of(id), normalized(id));
        }
        // Seeded with 7 like the CLAP thread, so the automated values repeat from run to run.
        audio_ = std::make_unique<AudioThread>(
            [this, targets, random = std::mt19937(7),
             inputs =
                 std::make_shared<test_host::vst3::AudioBuses>(std::vector<int>{2, 2}, audio_block),
             outputs = std::make_shared<test_host::vst3::AudioBuses>(
                 std::vector<int>{2}, audio_block)](std::uint64_t index) mutable
            {
                for (int channel = 0; channel < 2; ++channel)
                {
                    auto& samples = inputs->channel(0, channel);
                    // Each channel is filled through a temporary block, then copied into the bus.
                    std::vector<float> block(audio_block);
                    fill_sine(block, index);
                    std::copy(block.begin(), block.end(), samples.begin());
                }
                test_host::vst3::ParameterChanges changes;
                if (index % blocks_per_change == 0)
                {
                    for (const auto& [hash, start] : targets)
                    {
                        // Values are sent normalized at sample offset 0, with no rounding, unlike
                        // the CLAP plain values.
                        changes.add(hash, 0, away_from(start, random));
                    }
                }
                vst3_abi::ProcessData data{};
                data.processMode = vst3_abi::kRealtime;
                data.symbolicSampleSize = vst3_abi::kSample32;
                data.numSamples = static_cast<vst3_abi::int32>(audio_block);
                data.numInputs = inputs->count();
                data.numOutputs = outputs->count();
                data.inputs = inputs->buses();
                data.outputs = outputs->buses();
                data.inputParameterChanges = changes.changes();
                // Any result other than kResultOk fails the block and ends the thread.
                return processor_->vtbl->process(processor_, &data) == vst3_abi::kResultOk;
            });
    }
    std::uint64_t stop_audio() override
    {
        // The thread is joined before processing stops and the component is deactivated.
        const std::uint64_t blocks = audio_->stop();
        audio_.reset();
        static_cast<void>(processor_->vtbl->setProcessing(processor_, 0));
        static_cast<void>(component_->vtbl->setActive(component_, 0));
        release(processor_);
        processor_ = nullptr;
        return blocks;
    }

private:
    void drop_view() { drop_view(view_); }
    // The host lets `view` go: clears its frame, releases it and forgets it.
    static void drop_view(vst3_abi::IPlugView*& view)
    {
        // The frame is cleared before the release, so the view no longer refers to it afterwards.
        view->vtbl->setFrame(view, nullptr);
        release(view);
        // Nulls the caller's member through the reference, so later close calls skip it.
        view = nullptr;
    }

    // run_loop_ is declared before host_context_ and both frames, which are constructed with its
    // address.
    vst3_abi::IPluginFactory* factory_;
    test_host::vst3::HostRunLoop run_loop_;
    test_host::vst3::HostContext host_context_{&run_loop_};
    test_host::vst3::ComponentHandler handler_;
    test_host::vst3::PlugFrame frame_{&run_loop_};
    test_host::vst3::PlugFrame second_frame_{&run_loop_};
    vst3_abi::IComponent* component_ = nullptr;
    vst3_abi::IEditController* controller_ = nullptr;
    vst3_abi::IPlugView* view_ = nullptr;
    vst3_abi::IPlugView* second_view_ = nullptr;
    // Set while attached runs.
    bool attaching_ = false;
    vst3_abi::IAudioProcessor* processor_ = nullptr;
    std::unique_ptr<AudioThread> audio_;
};

} // namespace

// Rolling hash: hash = hash × 31 + byte, with unsigned wraparound. For example, "ab" gives 97 × 31
// + 98 = 3105.
std::uint32_t hash_of(std::string_view id)
{
    std::uint32_t hash = 0;
    for (const char byte : id)
    {
        hash = hash * 31 + static_cast<unsigned char>(byte);
    }
    // Clearing the top bit keeps every id in 0 to 0x7FFFFFFF.
    return hash & 0x7FFFFFFFu;
}

// Any standard other than Clap gets a VST3 session; `id` is then used as the class id.
std::unique_ptr<EditorSession> EditorSession::create(Standard standard, const std::string& bundle,
                                                     const std::string& id)
{
    if (standard == Standard::Clap)
    {
        return std::make_unique<ClapSession>(bundle, id);
    }
    return std::make_unique<Vst3Session>(bundle, id);
}

std::string name_of(Standard standard)
{
    // Any standard other than Clap is named VST3.
    return standard == Standard::Clap ? "CLAP" : "VST3";
}

} // namespace editor_tests
