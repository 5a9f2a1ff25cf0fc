#pragma once
// Turns wheel deltas into whole notches of 120. Touchpads and smooth-scrolling mice send small
// deltas (15, 30); each is kept until a whole notch is reached, so that a classic mouse and a
// touchpad move by the same amount for the same travel.

class WheelAccumulator
{
public:
    static constexpr int kNotch = 120;

    // Adds a delta and returns the whole notches reached (signed); the rest is kept.
    int Add(int delta)
    {
        m_pending += delta;
        const int notches = m_pending / kNotch; // truncates towards zero, keeping the sign
        m_pending -= notches * kNotch;
        return notches;
    }
    void Reset() { m_pending = 0; }
    int Pending() const { return m_pending; }

private:
    int m_pending = 0;
};
