#pragma once

#include "params/numeric_conversion.hpp"
#include "params/relaxed_atomic.hpp"
#include "params/smoothing_kind.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace vorn::params
{

// Glides from the value last handed out to a parameter's new value. Whoever changes the value
// restarts it (any thread); the audio thread pulls values. Pulling never allocates or locks:
// `steps_left` and `current` are atomics, `step` and `target` single 32-bit stores, so a pull that
// races a restart may mix the old step with the new count for one sample.
//
// T is the parameter's value type (float, or std::int32_t for integer parameters); the smoothed
// values are floats either way.
template <class T>
class ValueSmoother
{
public:
    ValueSmoother() = default;
    explicit ValueSmoother(SmoothingKind kind)
        : kind_(std::move(kind)), leaf_tag_(kind_.innermost().tag())
    {
    }

    [[nodiscard]] const SmoothingKind& kind() const { return kind_; }
    [[nodiscard]] std::int32_t steps_left() const { return steps_left_.load(); }
    [[nodiscard]] float current() const { return current_.load(); }
    [[nodiscard]] T target() const { return target_.load(); }
    [[nodiscard]] float step() const { return step_.load(); }
    [[nodiscard]] bool is_smoothing() const { return steps_left_.load() > 0; }

    // Aims at `value`. With reset it jumps there at once; otherwise a ramp starts where the
    // smoother stands now, counted at `sample_rate` times the shared oversampling factors.
    void restart(T value, bool reset, float sample_rate)
    {
        target_.store(value);
        // A ramp from a value that is not finite would never leave it (and a geometric ramp has
        // no finite factor between values of different signs or from zero): those jump as a
        // reset does, so that a finite value always brings finite values back.
        if (reset || !std::isfinite(current_.load()) || !geometric_ramp_possible(value))
        {
            current_.store(static_cast<float>(value));
            steps_left_.store(0);
            return;
        }
        const SmoothingKind& leaf = kind_.innermost();
        if (leaf.tag() == SmoothingKind::Tag::NoSmoothing)
        {
            step_.store(0.0f);
            steps_left_.store(1);
            return;
        }
        const float rate = sample_rate * kind_.oversampling_factor();
        // Rounded half away from zero; the count is kept as i32, so counts of 2^31 or more read
        // as "not smoothing" and the next pull returns the target.
        const auto steps = static_cast<std::int32_t>(round_to_u32(leaf.ms() * rate / 1000.0f));
        if (steps <= 0)
        {
            step_.store(0.0f);
            steps_left_.store(steps);
            return;
        }
        const float target = static_cast<float>(value);
        const float current = current_.load();
        const auto count = static_cast<float>(steps);
        switch (leaf.tag())
        {
        case SmoothingKind::Tag::LinearRamp:
            step_.store((target - current) / count);
            break;
        case SmoothingKind::Tag::GeometricRamp:
            step_.store(static_cast<float>(
                std::pow(static_cast<double>(target / current), 1.0 / static_cast<double>(steps))));
            break;
        case SmoothingKind::Tag::ExponentialApproach:
            step_.store(static_cast<float>(
                std::pow(exponential_residue, 1.0 / static_cast<double>(steps))));
            break;
        case SmoothingKind::Tag::FollowOversampling:
        case SmoothingKind::Tag::NoSmoothing:
            step_.store(0.0f);
            break;
        }
        // Stored after the step so that a pull seeing the new count mostly sees the new step.
        steps_left_.store(steps);
    }

    // The next sample's value. Audio thread.
    float next_value()
    {
        if (steps_left_.load() <= 0)
        {
            return static_cast<float>(target_.load());
        }
        const std::int32_t before = steps_left_.fetch_sub(1);
        if (before <= 1)
        {
            steps_left_.store(0);
            const float target = static_cast<float>(target_.load());
            current_.store(target);
            return target;
        }
        const float next = ramp(current_.load(), 1);
        current_.store(next);
        return next;
    }

    // The value after `samples` samples, for plug-ins that apply a value per block. Audio thread.
    float advance(std::uint32_t samples)
    {
        if (steps_left_.load() <= 0)
        {
            return static_cast<float>(target_.load());
        }
        const auto n = static_cast<std::int32_t>(
            std::min<std::uint32_t>(samples, static_cast<std::uint32_t>(INT32_MAX)));
        const std::int32_t before = steps_left_.fetch_sub(n);
        if (n < before)
        {
            const float next = ramp(current_.load(), n);
            current_.store(next);
            return next;
        }
        steps_left_.store(0);
        const float target = static_cast<float>(target_.load());
        current_.store(target);
        return target;
    }

    // Writes the next out.size() values. Audio thread; never allocates.
    void fill_block(std::span<float> out)
    {
        const float target = static_cast<float>(target_.load());
        const std::int32_t left = steps_left_.load();
        if (left <= 0)
        {
            std::fill(out.begin(), out.end(), target);
            return;
        }
        const std::size_t len = out.size();
        const auto remaining = static_cast<std::size_t>(left);
        float value = current_.load();
        if (len < remaining)
        {
            for (float& sample : out)
            {
                value = ramp(value, 1);
                sample = value;
            }
            current_.store(value);
        }
        else
        {
            const std::size_t ramp_len = remaining - 1;
            for (std::size_t i = 0; i < ramp_len; ++i)
            {
                value = ramp(value, 1);
                out[i] = value;
            }
            std::fill(out.begin() + static_cast<std::ptrdiff_t>(ramp_len), out.end(), target);
            current_.store(target);
        }
        steps_left_.fetch_sub(static_cast<std::int32_t>(std::min(len, remaining)));
        if (len >= remaining)
        {
            steps_left_.store(0);
        }
    }

private:
    // Whether equal factors lead from the current value to `value`: both of one sign, neither
    // zero, their quotient finite. Other kinds ramp between any two finite values.
    [[nodiscard]] bool geometric_ramp_possible(T value) const
    {
        if (leaf_tag_ != SmoothingKind::Tag::GeometricRamp)
        {
            return true;
        }
        const float ratio = static_cast<float>(value) / current_.load();
        return ratio > 0.0f && std::isfinite(ratio);
    }

    // The distance left after a full exponential approach.
    static constexpr double exponential_residue = 0.0001;

    // The value `n` samples of the current ramp after `from`.
    float ramp(float from, std::int32_t n) const
    {
        const float step = step_.load();
        const float target = static_cast<float>(target_.load());
        switch (leaf_tag_)
        {
        case SmoothingKind::Tag::LinearRamp:
            return n == 1 ? from + step : from + step * static_cast<float>(n);
        case SmoothingKind::Tag::GeometricRamp:
            return n == 1 ? from * step : from * std::pow(step, static_cast<float>(n));
        case SmoothingKind::Tag::ExponentialApproach:
        {
            if (n == 1)
            {
                return from * step + (1.0f - step) * target;
            }
            const float decay = std::pow(step, static_cast<float>(n));
            return target * (1.0f - decay) + from * decay;
        }
        case SmoothingKind::Tag::FollowOversampling:
        case SmoothingKind::Tag::NoSmoothing:
            return target;
        }
        return target;
    }

    SmoothingKind kind_;
    // The innermost kind's tag, which decides the formulas.
    SmoothingKind::Tag leaf_tag_ = SmoothingKind::Tag::NoSmoothing;
    RelaxedAtomic<std::int32_t> steps_left_{0};
    RelaxedAtomic<float> step_{0.0f};
    RelaxedAtomic<float> current_{0.0f};
    RelaxedAtomic<T> target_{T{}};
};

} // namespace vorn::params
