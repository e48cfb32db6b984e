#include "SafeTimer.h"

namespace tvr
{
SafeTimer::SafeTimer (std::function<void()> tick) : shared (std::make_shared<Shared>())
{
    shared->tick = std::move (tick);
    driver = std::make_unique<Driver> (shared);
}

SafeTimer::~SafeTimer()
{
    stop();
}

void SafeTimer::start (int intervalMs)
{
    if (driver != nullptr)
        driver->startTimer (intervalMs);
}

void SafeTimer::Driver::timerCallback()
{
    std::lock_guard<std::mutex> g (shared->running);
    if (shared->live)
        shared->tick();
}

void SafeTimer::stop()
{
    if (driver == nullptr)
        return;
    {
        // Waits for a tick running on the message thread; none starts after this.
        std::lock_guard<std::mutex> g (shared->running);
        shared->live = false;
    }
    driver->stopTimer();

    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        driver.reset();
        return;
    }
    // The message thread may be about to call the driver (it had picked it before stopTimer):
    // the driver goes there, after whatever the thread is doing now.
    // Should nothing be posted any more, no callback can be on its way either, and the last copy
    // here deletes it.
    std::shared_ptr<Driver> last (driver.release());
    juce::MessageManager::callAsync ([last] {});
}
} // namespace tvr
