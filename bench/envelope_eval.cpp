// Envelope evaluations per second for an 8-key TCB and an 8-key 2D Bezier envelope.
#include "scene/Envelope.h"

#include <benchmark/benchmark.h>

namespace {
const float VALUES[8] = {0.0f, 3.0f, -1.0f, 4.0f, 4.5f, -2.0f, 1.0f, 6.0f};

Ref<Envelope> tcbEnvelope()
{
    Ref<Envelope> envelope(new Envelope());
    for (int i = 0; i < 8; ++i)
        envelope->addKey(EnvelopeKey(VALUES[i], static_cast<float>(i), 0.1f * (i % 3), -0.2f, 0.3f));
    return envelope;
}

Ref<Envelope> bezierEnvelope()
{
    Ref<Envelope> envelope(new Envelope());
    for (int i = 0; i < 8; ++i) {
        EnvelopeKey key(VALUES[i], static_cast<float>(i));
        key.shape = EnvelopeKey::BEZIER_2D;
        key.param[0] = -0.3f;
        key.param[1] = -0.5f;
        key.param[2] = 0.4f;
        key.param[3] = 0.6f;
        envelope->addKey(key);
    }
    return envelope;
}

void evaluateAcross(benchmark::State& state, const Envelope& envelope)
{
    // Times spread over the whole curve, off the key times, so every span is walked to.
    float time = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(envelope.evaluate(time));
        time += 0.0137f;
        if (time > 7.0f)
            time -= 7.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

void tcbEightKeys(benchmark::State& state)
{
    evaluateAcross(state, *tcbEnvelope());
}

void bezierEightKeys(benchmark::State& state)
{
    evaluateAcross(state, *bezierEnvelope());
}
}

BENCHMARK(tcbEightKeys);
BENCHMARK(bezierEightKeys);
BENCHMARK_MAIN();
