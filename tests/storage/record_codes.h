#pragma once
// A short recording of one repeated code, as the roll's writer makes it; the
// writer's message ("" when all went well).

#include "storage/wav_writer.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

inline std::string RecordCodes(const std::filesystem::path& target, std::size_t count,
                               uint8_t code) {
    storage::WavInfo info;
    info.sampleRate = 1000;
    std::string error;
    auto writer = storage::WavWriter::Start(target, info, {}, &error);
    if (!writer)
        return error;
    writer->Append(std::vector<uint8_t>(count, code));
    writer->Finish();
    return writer->Message();
}
