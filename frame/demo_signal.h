#pragma once
// The built-in demo signal shown from start-up until the first Run: four
// waveforms to start from and the two animations the frame's timer plays.

#include <cstdint>
#include <functional>

enum class DemoWaveform { Ramp = 0, TwoSines = 1, LargeSine = 2, RandomWalk = 3 };

// The C library's generator, the default source of the random walk.
int LibraryRand();

// Writes samples 0..count-1 of waveform k. The random walk draws from rnd.
void FillDemoWaveform(uint8_t* samples, uint32_t count, DemoWaveform k,
                      const std::function<int()>& rnd = LibraryRand);
// Scrolling demo (mode 1): sample i grows by the low 8 bits of i, modulo 256.
void ScrollDemoStep(uint8_t* samples, uint32_t count);
// Drifting demo (modes 2..8): every sample moves by delta, modulo 256.
void DriftDemoStep(uint8_t* samples, uint32_t count, int delta);
