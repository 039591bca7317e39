#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// How far a long job on the GUI thread has come, told to whoever waits for it (the
// window repaints, takes input and moves a bar from there), and whether it was asked
// to stop. The job divides itself into phases, each a share of the whole; deep loops
// that know nothing of the job only say they are alive (`tick`), through the job made
// current on this thread.
class CProgress {
public:
    // Given the permille done, at most every `intervalMs` and when a phase begins.
    std::function<void(int permille)> onPulse;
    std::uint32_t intervalMs = 25;
    // Set by the owner (from onPulse, say); the job stops at its next check.
    bool cancelled = false;

    // A phase covering [fromPermille, toPermille) of the job begins.
    void phase(int fromPermille, int toPermille);
    // `done` of `total` of the current phase (the bar never moves back within a phase);
    // pulses when it is time.
    void at(std::size_t done, std::size_t total);
    int permille() const { return position; }

    // The job current on this thread, if any, is still alive / has come this far.
    static void tick();
    static void tick(std::size_t done, std::size_t total);

    // Makes a job current on this thread for its lifetime (null: none).
    class Current {
    public:
        explicit Current(CProgress *progress);
        ~Current();
        Current(const Current &) = delete;
        Current &operator=(const Current &) = delete;

    private:
        CProgress *previous;
    };

private:
    void pulse(bool now);
    int from = 0, to = 1000, position = 0;
    std::uint32_t lastPulse = 0;
    bool pulsing = false;
};
