#pragma once
// A WAV recording opened for viewing: ours, or any 8- or 16-bit PCM mono
// WAV (RF64 too). The file is mapped, not read, so a recording larger than
// memory opens at once; samples are read where they are looked at.
//
// Samples come out as converter codes: 8-bit data as it stands, 16-bit data
// by its top byte (offset to unsigned). Without our scale entry the codes are
// taken on the converter's 5 V scale.

#include "storage/mapped_file.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace storage {

class WavRecording {
  public:
    // Null with *error set ("FILE: not a WAV file") when it cannot be shown.
    static std::unique_ptr<WavRecording> Open(const std::filesystem::path& path,
                                              std::string* error);

    uint32_t SampleRate() const { return m_nRate; }
    uint64_t SampleCount() const { return m_nCount; }
    int BitsPerSample() const { return m_nBits; }
    // Volts per code, and whether the file said so (false: the 5 V scale).
    double VoltsPerCode() const { return m_fVoltsPerCode; }
    bool HasScale() const { return m_bHasScale; }
    const std::string& StartTime() const { return m_startTime; }
    const std::string& Source() const { return m_source; }
    const std::string& Software() const { return m_software; }

    // The code of sample i (i < SampleCount()).
    uint8_t Code(uint64_t i) const {
        if (m_nBits == 8)
            return m_pData[i];
        const uint8_t high = m_pData[2 * i + 1];
        return static_cast<uint8_t>(high ^ 0x80);
    }
    // 8-bit data straight from the mapping; empty for 16-bit data.
    std::span<const uint8_t> Codes8() const {
        return m_nBits == 8 ? std::span<const uint8_t>(m_pData, static_cast<std::size_t>(m_nCount))
                            : std::span<const uint8_t>();
    }
    // Samples first .. first+count-1 (clipped to the recording) into out.
    std::size_t CopyCodes(uint64_t first, std::size_t count, uint8_t* out) const;

  private:
    WavRecording() = default;
    std::unique_ptr<MappedFile> m_pMap;
    const uint8_t* m_pData = nullptr;
    uint64_t m_nCount = 0;
    uint32_t m_nRate = 0;
    int m_nBits = 8;
    double m_fVoltsPerCode = 5.0 / 256.0;
    bool m_bHasScale = false;
    std::string m_startTime, m_source, m_software;
};

} // namespace storage
