/*
 * Keeps recent frame rates in a ring and reports a middle value, which a single slow or fast frame
 * hardly moves.
 */
#include "framework/frame_rate.h"

#include "framework/base_app.h"

namespace {

const int SAMPLE_COUNT = 15;
float samples[SAMPLE_COUNT];
int writeIndex = 0;

}  // namespace

float getFps() {
    samples[writeIndex] = 1.0f / BaseApp::frameTime;
    writeIndex = (writeIndex + 1) % SAMPLE_COUNT;

    // Eight times, the smallest sample strictly above the last one found.
    float floor = 0;
    // Starting from floor 0 skips slots still empty; equal samples count once, because each pass
    // looks strictly above the last.
    for (int n = 0; n < 8; n++) {
        float smallest = 1e30f;
        for (int i = 0; i < SAMPLE_COUNT; i++) {
            if (samples[i] > floor && samples[i] < smallest) smallest = samples[i];
        }
        floor = smallest;
    }
    return floor;
}

void resetFps() {
    for (int i = 0; i < SAMPLE_COUNT; i++) samples[i] = 0;
    writeIndex = 0;
}
