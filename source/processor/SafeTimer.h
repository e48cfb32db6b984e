#pragma once

#include <juce_events/juce_events.h>
#include <functional>
#include <memory>
#include <mutex>

namespace tvr
{
// A message-thread timer that any thread may stop for good. juce::Timer::stopTimer called off the
// message thread can return while the callback still runs there, and the timer object must then
// outlive that callback. Here stop() waits for a running tick to finish, no tick starts after it,
// and the underlying juce::Timer, when stopped from another thread, is deleted on the message
// thread once whatever it was doing there is over.
class SafeTimer
{
public:
    explicit SafeTimer (std::function<void()> tick);
    ~SafeTimer(); // stops

    void start (int intervalMs);
    // Any thread. After it returns the tick is not running and never runs again. Must not be
    // called from inside the tick.
    void stop();

private:
    struct Shared
    {
        std::mutex running; // held for the length of every tick
        std::function<void()> tick;
        bool live = true;
    };
    struct Driver final : juce::Timer
    {
        explicit Driver (std::shared_ptr<Shared> s) : shared (std::move (s)) {}
        void timerCallback() override;
        std::shared_ptr<Shared> shared;
    };

    std::shared_ptr<Shared> shared;
    std::unique_ptr<Driver> driver;
};
} // namespace tvr
