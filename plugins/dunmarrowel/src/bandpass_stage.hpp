#pragma once

namespace dunmarrowel
{

// Coefficients of one biquad section, a0 normalised to 1.
struct BandpassCoefficients
{
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
};

// The band-pass that "powah" narrows: centred on CENTRE_HZ with 0 dB gain at the centre and
// Q = 30 × powah (plus a tiny floor so that powah 0 gives a finite, very wide band).
BandpassCoefficients bandpass_coefficients(float powah, float sample_rate);

// One biquad section in transposed direct form II. A new stage is the identity.
struct BandpassStage
{
    static constexpr float CENTRE_HZ = 5500.0f;

    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    // Replaces the coefficients and keeps the state.
    void set_coefficients(const BandpassCoefficients& c)
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a1 = c.a1;
        a2 = c.a2;
    }

    void clear_state()
    {
        s1 = 0.0f;
        s2 = 0.0f;
    }

    float process(float in)
    {
        const float out = b0 * in + s1;
        s1 = b1 * in - a1 * out + s2;
        s2 = b2 * in - a2 * out;
        return out;
    }
};

} // namespace dunmarrowel
