#include "engine/CProgress.h"

#include "engine/Platform.h"

#include <algorithm>

namespace {
thread_local CProgress *currentJob = nullptr;
}

void CProgress::phase(int fromPermille, int toPermille)
{
    from = std::clamp(fromPermille, 0, 1000);
    to = std::clamp(toPermille, from, 1000);
    position = from;
    pulse(true);
}

void CProgress::at(std::size_t done, std::size_t total)
{
    // Forward only: a loop nested in another that also tells its share must not move
    // the bar back.
    if (total > 0) {
        const double share = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
        position = std::max(position, from + static_cast<int>(share * (to - from)));
    }
    pulse(false);
}

void CProgress::pulse(bool now)
{
    // The owner's pulse may well run the event loop, and a nested job may tick meanwhile:
    // one pulse at a time.
    if (!onPulse || pulsing)
        return;
    const std::uint32_t tick = platform::tickCount();
    if (!now && tick - lastPulse < intervalMs)
        return;
    lastPulse = tick;
    pulsing = true;
    onPulse(position);
    pulsing = false;
}

void CProgress::tick()
{
    if (currentJob)
        currentJob->pulse(false);
}

void CProgress::tick(std::size_t done, std::size_t total)
{
    if (currentJob)
        currentJob->at(done, total);
}

CProgress::Current::Current(CProgress *progress) : previous(currentJob) { currentJob = progress; }

CProgress::Current::~Current() { currentJob = previous; }
