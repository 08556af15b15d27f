#pragma once
// Every code of a recording, read as the window reads the part on view.

#include "storage/wav_reader.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> AllCodes(storage::WavRecording& recording) {
    std::vector<uint8_t> codes(static_cast<std::size_t>(recording.SampleCount()));
    codes.resize(recording.ReadCodes(0, codes.size(), codes.data()).count);
    return codes;
}
