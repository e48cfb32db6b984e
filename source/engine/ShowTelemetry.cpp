/*
 * Copies the key detector's and the soundcheck's state into the shared telemetry, one
 * EngineTelemetry::put per field, after each chunk.
 */
#include "ShowTelemetry.h"

namespace tvr
{
void publishKeyDetector (EngineTelemetry& t, dsp::KeyDetector const& kd) noexcept
{
    using T = EngineTelemetry;
    T::put (t.key.conf, kd.keyConfidence());
    // A negative lockedRoot means no key is locked.
    T::put (t.key.locked, kd.lockedRoot >= 0);
    T::put (t.key.listened, (float) kd.clock);
    T::put (t.key.pendingRoot, kd.pendingRoot);
    T::put (t.key.pendingMinor, kd.pendingMinor);
    float chroma[12];
    // The chroma display is read into a local 12-value array first, then put one bin at a time.
    kd.chromaDisplay (chroma);
    for (int k = 0; k < 12; ++k)
        T::put (t.key.chroma[(size_t) k], chroma[k]);

    T::put (t.listen.on, kd.listening);
    T::put (t.listen.ready, kd.listenReady);
    T::put (t.listen.failed, kd.listenFailed);
    T::put (t.listen.heard, kd.listenHeardSecs);
    T::put (t.listen.secs, (float) kd.listenElapsed);
    T::put (t.listen.limit, kd.listenLimitSecs);
    T::put (t.listen.root, kd.listenResult.root);
    T::put (t.listen.minor, kd.listenResult.minor);
    T::put (t.listen.conf, kd.listenResult.confidence);
    T::put (t.listen.altRoot, kd.listenResult.altRoot);
    T::put (t.listen.altMinor, kd.listenResult.altMinor);
    T::put (t.listen.progress, kd.listenProgress());
}

void publishSoundcheck (EngineTelemetry& t, dsp::Soundcheck const& sc) noexcept
{
    using T = EngineTelemetry;
    // Soundcheck fills a local Telemetry struct whose fields are then put one by one;
    // key.pendingBar takes the same one-based bar as sc.bar.
    dsp::Soundcheck::Telemetry v;
    sc.publish (v);
    T::put (t.key.pendingBar, v.pendingBar);
    T::put (t.sc.bar, v.bar);
    T::put (t.sc.looping, v.looping);
    T::put (t.sc.loopBar, v.loopBar);
    T::put (t.sc.phase, v.phase);
    // The loop counts match the struct's arrays: 3 cue results and 32 bar levels.
    for (int i = 0; i < 3; ++i)
        T::put (t.sc.cues[(size_t) i], v.cues[(size_t) i]);
    for (int j = 0; j < 32; ++j)
        T::put (t.sc.levels[(size_t) j], v.levels[(size_t) j]);
}
} // namespace tvr
