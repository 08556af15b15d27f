#pragma once
// The configuration file zephtora.cfg: sixteen settings in 47 bytes,
// little-endian, no header. Read once at start-up, written on "Save
// configuration" and at exit when the settings changed. Also the three option
// commands of the Tools menu whose bytes the file stores.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

class CScopeDoc;

inline constexpr const char* kConfigFileName = "zephtora.cfg";
inline constexpr std::size_t kConfigFileSize = 47;
// The "Sample buffer" field accepts no more; the sample buffer holds as much.
inline constexpr uint32_t kMaxConfigSampleCount = 1'000'000;
// The converter test's slider goes no further.
inline constexpr uint16_t kMaxConfigWaitCycles = 50;

// The stored settings, in file order and with the file's widths.
struct ConfigRecord {
    uint16_t nWaitCycles = 0;
    uint8_t bStartWithDemo = 0;
    uint32_t nSampleCount = 0;
    int32_t nTriggerLevel = 0;
    int32_t nTriggerMode = 0;
    int32_t nTriggerSlope = 0;
    uint16_t nTimeBasePos = 0;
    uint16_t nYBasePos = 0;
    uint16_t nCorrectionPos = 0;
    uint8_t bSaveConfigOnExit = 0;
    uint8_t bMeasureSpeedAtStart = 0;
    float fSamplePeriod = 0.0f;
    float fTimeBase = 0.0f;
    int32_t nCursor1 = 0;
    int32_t nCursor2 = 0;
    int32_t nCursor3 = 0;
};

using ConfigBytes = std::array<uint8_t, kConfigFileSize>;

// The settings as they stand now: the document's and the process-wide ones.
ConfigRecord CollectConfiguration(const CScopeDoc& doc);
void ApplyConfiguration(const ConfigRecord& record, CScopeDoc& doc);

ConfigBytes EncodeConfiguration(const ConfigRecord& record);
// Overwrites the fields that the bytes cover, in file order. A field cut by the
// end of the bytes takes those present as its low-order bytes and keeps the
// rest; bytes beyond the 47th are ignored.
void DecodeConfiguration(std::span<const uint8_t> bytes, ConfigRecord& record);
// Replaces what the program cannot use: a wait-cycle count above 50 becomes
// 50, a sample count above the field's limit becomes the limit, an unknown trigger mode becomes
// software (1), and a time base or sample period that is no usable number keeps the value in
// `previous`. Slider positions are left to the sliders, which clamp them.
void BringIntoRange(ConfigRecord& record, const ConfigRecord& previous);

// Reads the file into the settings and marks them clean. A missing or
// unreadable file changes nothing and answers false.
bool LoadConfiguration(CScopeDoc& doc, const std::filesystem::path& file = kConfigFileName);
// Writes through the one atomic writer, so an old file is never left cut
// short and a planted link never redirects the save. On failure the old file
// stays, the user is told which file and why, the settings stay marked
// changed, and the answer is false.
bool SaveConfiguration(const CScopeDoc& doc, const std::filesystem::path& file = kConfigFileName);
// Whether the exit of a window writes the file: the settings changed and
// "Save config when exit" is on, or that option was switched off since the
// file was read or written (so the file learns it).
bool IsConfigurationDueAtExit();

// Option commands ids::ID_OPTION_SAVE_ON_EXIT "Save config when exit",
// ID_OPTION_START_DEMO "Start with demo signal", ID_OPTION_MEASURE_SPEED
// "Measure speed at start". A toggle turns 0 into 1 and any other value into
// 0, and leaves the clean flag alone; an unknown id does nothing and is never
// checked.
bool IsOptionCommand(int commandId);
void OnToggleOption(int commandId);
bool IsOptionChecked(int commandId);
