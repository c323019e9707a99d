#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace vorn::params
{

// How a parameter's smoother glides to a new value.
class SmoothingKind
{
public:
    enum class Tag : std::uint32_t
    {
        // Counts the ramp at the sample rate multiplied by a shared oversampling factor.
        FollowOversampling = 0,
        // Jumps to the target at the next pulled sample.
        NoSmoothing = 1,
        // Equal additive steps.
        LinearRamp = 2,
        // Equal multiplicative steps (for values that never cross zero).
        GeometricRamp = 3,
        // First-order approach that covers 99.99 % of the distance in the ramp time.
        ExponentialApproach = 4,
    };

    // NoSmoothing.
    SmoothingKind() = default;

    static SmoothingKind no_smoothing() { return SmoothingKind(); }
    static SmoothingKind linear_ramp(float ms) { return SmoothingKind(Tag::LinearRamp, ms); }
    static SmoothingKind geometric_ramp(float ms) { return SmoothingKind(Tag::GeometricRamp, ms); }
    static SmoothingKind exponential_approach(float ms)
    {
        return SmoothingKind(Tag::ExponentialApproach, ms);
    }
    // `factor` is changed by the plug-in; a smoother reads it when it restarts.
    static SmoothingKind follow_oversampling(std::shared_ptr<const std::atomic<float>> factor,
                                             SmoothingKind inner)
    {
        SmoothingKind kind(Tag::FollowOversampling, 0.0f);
        kind.factor_ = std::move(factor);
        kind.inner_ = std::make_shared<const SmoothingKind>(std::move(inner));
        return kind;
    }

    [[nodiscard]] Tag tag() const { return tag_; }
    // The ramp time of a ramp kind.
    [[nodiscard]] float ms() const { return ms_; }
    // The kind under all FollowOversampling levels: it decides the formulas.
    [[nodiscard]] const SmoothingKind& innermost() const
    {
        const SmoothingKind* kind = this;
        while (kind->tag_ == Tag::FollowOversampling)
        {
            kind = kind->inner_.get();
        }
        return *kind;
    }
    // The product of every FollowOversampling level's current factor (1 without any).
    [[nodiscard]] float oversampling_factor() const
    {
        float product = 1.0f;
        for (const SmoothingKind* kind = this; kind->tag_ == Tag::FollowOversampling;
             kind = kind->inner_.get())
        {
            product *= kind->factor_->load(std::memory_order_relaxed);
        }
        return product;
    }

private:
    SmoothingKind(Tag tag, float ms) : tag_(tag), ms_(ms) {}

    Tag tag_ = Tag::NoSmoothing;
    float ms_ = 0.0f;
    std::shared_ptr<const std::atomic<float>> factor_;
    std::shared_ptr<const SmoothingKind> inner_;
};

} // namespace vorn::params
