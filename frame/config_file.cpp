/*
 * Moves the settings between the process-wide variables, the document and the configuration file.
 * Saving collects a ConfigRecord, encodes it field by field and passes the bytes to the atomic
 * writer. Loading decodes the file over a copy of the current settings and corrects unusable
 * values before anything is applied. Both end by setting g_bConfigClean and noting the stored
 * save-on-exit option, which IsConfigurationDueAtExit compares with the option as it stands. The
 * option commands reach their bytes through one lookup by command id.
 */
#include "frame/config_file.h"

#include "acquisition/scope_doc.h"
#include "acquisition/settings.h"
#include "platform/message_box.h"
#include "resources/ids.h"
#include "storage/atomic_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

static_assert(kMaxConfigSampleCount <= SampleBuffer::kCapacity, "a stored length must fit");

namespace {

// Visits the fields in file order; their sizes add up to the 47 bytes.
template <class Record, class Visit> void ForEachField(Record& r, Visit visit) {
    // This order is the file format, for reading and writing alike: nWaitCycles takes bytes 0 and
    // 1, bStartWithDemo byte 2, nSampleCount bytes 3 to 6, and so on. Moving a field or changing
    // its width shifts the ones after it and makes existing files read wrongly.
    visit(r.nWaitCycles);
    visit(r.bStartWithDemo);
    visit(r.nSampleCount);
    visit(r.nTriggerLevel);
    visit(r.nTriggerMode);
    visit(r.nTriggerSlope);
    visit(r.nTimeBasePos);
    visit(r.nYBasePos);
    visit(r.nCorrectionPos);
    visit(r.bSaveConfigOnExit);
    visit(r.bMeasureSpeedAtStart);
    visit(r.fSamplePeriod);
    visit(r.fTimeBase);
    visit(r.nCursor1);
    visit(r.nCursor2);
    visit(r.nCursor3);
}

// The general template has no definition, so a field whose size is not 1, 2 or 4 bytes stops the
// build instead of being stored wrongly.
template <std::size_t Size> struct UnsignedOfSize;
template <> struct UnsignedOfSize<1> { using Type = uint8_t; };
template <> struct UnsignedOfSize<2> { using Type = uint16_t; };
template <> struct UnsignedOfSize<4> { using Type = uint32_t; };

template <class T> using BitsOf = typename UnsignedOfSize<sizeof(T)>::Type;

// Byte i of a value, counted from the low-order end, whatever the host's order.
template <class T> uint8_t ByteOf(T value, std::size_t i) {
    // The value's bit pattern is shifted, not its memory read, so floats work too and the host's
    // byte order does not matter: 1000 is 0x03E8 and gives 0xE8 for i = 0 and 0x03 for i = 1.
    return static_cast<uint8_t>(std::bit_cast<BitsOf<T>>(value) >> (8 * i));
}

// Clears byte i, then sets it, and leaves the others: 0x1234 with i = 1 and byte 0xAB becomes
// 0x0034, then 0xAB34. The casts back to Bits undo the promotion of the narrow types to int.
template <class T> T WithByte(T value, std::size_t i, uint8_t byte) {
    using Bits = BitsOf<T>;
    const auto shift = static_cast<unsigned>(8 * i);
    Bits bits = std::bit_cast<Bits>(value);
    bits = static_cast<Bits>((bits & ~static_cast<Bits>(Bits{0xFF} << shift)) |
                             static_cast<Bits>(Bits{byte} << shift));
    return std::bit_cast<T>(bits);
}

// Zero is refused here, unlike for the sample period, because the time-per-pixel read-out divides
// by the time base.
bool IsUsableTimeBase(float value) {
    return std::isfinite(value) && value > 0.0f;
}

bool IsUsableSamplePeriod(float value) {
    // A measurement of 0 ms legitimately stores 0.
    return std::isfinite(value) && value >= 0.0f;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void ReportSaveFailure(const std::filesystem::path& file, const std::string& reason) {
    std::error_code ignored;
    // With an error code, absolute returns an empty path on failure instead of throwing; the
    // message then shows the path as it was given.
    const std::filesystem::path shown = std::filesystem::absolute(file, ignored);
    platform::AfxMessageBox("The configuration could not be saved to\n" +
                                (shown.empty() ? file : shown).string() + "\n\n" + reason,
                            platform::kMbIconExclamation);
}

// The one place that ties an option command to its byte. Null means the id is no option, and the
// three functions at the end of the file rely on that.
uint8_t* OptionByte(int commandId) {
    switch (commandId) {
    case ids::ID_OPTION_SAVE_ON_EXIT:
        return &g_bSaveConfigOnExit;
    case ids::ID_OPTION_START_DEMO:
        return &g_bStartWithDemo;
    case ids::ID_OPTION_MEASURE_SPEED:
        return &g_bMeasureSpeedAtStart;
    default:
        return nullptr;
    }
}

} // namespace

ConfigRecord CollectConfiguration(const CScopeDoc& doc) {
    ConfigRecord r;
    r.nWaitCycles = g_nWaitCycles;
    r.bStartWithDemo = g_bStartWithDemo;
    r.nSampleCount = doc.m_nSampleCount;
    r.nTriggerLevel = doc.m_nTriggerLevel;
    r.nTriggerMode = doc.m_nTriggerMode;
    r.nTriggerSlope = doc.m_nTriggerSlope;
    r.nTimeBasePos = g_nTimeBasePos;
    r.nYBasePos = g_nYBasePos;
    r.nCorrectionPos = g_nCorrectionPos;
    r.bSaveConfigOnExit = g_bSaveConfigOnExit;
    r.bMeasureSpeedAtStart = g_bMeasureSpeedAtStart;
    r.fSamplePeriod = doc.m_fSamplePeriod;
    r.fTimeBase = doc.m_fTimeBase;
    r.nCursor1 = doc.m_nCursor1;
    r.nCursor2 = doc.m_nCursor2;
    r.nCursor3 = doc.m_nCursor3;
    return r;
}

// Copies the values unchecked and leaves the clean flag alone, so a record read from a file has to
// pass BringIntoRange first.
void ApplyConfiguration(const ConfigRecord& r, CScopeDoc& doc) {
    g_nWaitCycles = r.nWaitCycles;
    g_bStartWithDemo = r.bStartWithDemo;
    doc.m_nSampleCount = r.nSampleCount;
    doc.m_nTriggerLevel = r.nTriggerLevel;
    doc.m_nTriggerMode = r.nTriggerMode;
    doc.m_nTriggerSlope = r.nTriggerSlope;
    g_nTimeBasePos = r.nTimeBasePos;
    g_nYBasePos = r.nYBasePos;
    g_nCorrectionPos = r.nCorrectionPos;
    g_bSaveConfigOnExit = r.bSaveConfigOnExit;
    g_bMeasureSpeedAtStart = r.bMeasureSpeedAtStart;
    doc.m_fSamplePeriod = r.fSamplePeriod;
    doc.m_fTimeBase = r.fTimeBase;
    doc.m_nCursor1 = r.nCursor1;
    doc.m_nCursor2 = r.nCursor2;
    doc.m_nCursor3 = r.nCursor3;
}

ConfigBytes EncodeConfiguration(const ConfigRecord& record) {
    ConfigBytes bytes{};
    std::size_t offset = 0;
    // The callback takes each field with its own type, so sizeof gives its width in the file. The
    // widths must add up to exactly kConfigFileSize, or offset would run past the array or leave
    // zero bytes at the end.
    ForEachField(record, [&](auto value) {
        for (std::size_t i = 0; i < sizeof(value); ++i)
            bytes[offset++] = ByteOf(value, i);
    });
    return bytes;
}

void DecodeConfiguration(std::span<const uint8_t> bytes, ConfigRecord& record) {
    const std::size_t available = std::min(bytes.size(), kConfigFileSize);
    std::size_t offset = 0;
    ForEachField(record, [&](auto& field) {
        // A short file simply ends the copying: with 5 bytes, nWaitCycles, bStartWithDemo and the
        // two low bytes of nSampleCount are replaced, and everything after them keeps its value.
        for (std::size_t i = 0; i < sizeof(field) && offset < available; ++i)
            field = WithByte(field, i, bytes[offset++]);
    });
}

// Trigger level, slope, slider positions, cursors and the option bytes pass through unchanged.
void BringIntoRange(ConfigRecord& record, const ConfigRecord& previous) {
    // The program never sets more; a larger count would keep the start-up
    // measurement (700,000 x (count + 2) bus cycles) busy for hours.
    if (record.nWaitCycles > kMaxConfigWaitCycles)
        record.nWaitCycles = kMaxConfigWaitCycles;
    if (record.nSampleCount > kMaxConfigSampleCount)
        record.nSampleCount = kMaxConfigSampleCount;
    if (record.nTriggerMode < 0 || record.nTriggerMode > 2)
        record.nTriggerMode = 1;
    if (!IsUsableTimeBase(record.fTimeBase))
        record.fTimeBase = previous.fTimeBase;
    if (!IsUsableSamplePeriod(record.fSamplePeriod))
        record.fSamplePeriod = previous.fSamplePeriod;
}

bool LoadConfiguration(CScopeDoc& doc, const std::filesystem::path& file) {
    File stream(std::fopen(file.string().c_str(), "rb"));
    if (!stream)
        return false;
    ConfigBytes bytes{};
    // Fewer than 47 bytes is not an error. An empty file gives count 0, so the record stays a copy
    // of the current settings, and the load still succeeds.
    const std::size_t count = std::fread(bytes.data(), 1, bytes.size(), stream.get());
    if (std::ferror(stream.get()))
        return false; // for instance a directory of that name: nothing to take
    // Taken before decoding because it serves twice: as the base for fields the file does not
    // cover and as the fallback for a time base or sample period that cannot be used.
    const ConfigRecord previous = CollectConfiguration(doc);
    ConfigRecord record = previous;
    DecodeConfiguration(std::span<const uint8_t>(bytes.data(), count), record);
    BringIntoRange(record, previous);
    ApplyConfiguration(record, doc);
    g_bConfigClean = 1;
    g_bSaveConfigOnExitStored = g_bSaveConfigOnExit;
    return true;
}

bool SaveConfiguration(const CScopeDoc& doc, const std::filesystem::path& file) {
    const ConfigBytes bytes = EncodeConfiguration(CollectConfiguration(doc));
    std::string reason;
    if (!storage::WriteFileAtomically(
            file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            &reason)) {
        ReportSaveFailure(file, reason);
        return false;
    }
    g_bConfigClean = 1;
    // Remembers what the file now holds, so that switching the option off later can be noticed at
    // exit.
    g_bSaveConfigOnExitStored = g_bSaveConfigOnExit;
    return true;
}

// With the option off both now and in the file, the answer is false even if other settings have
// changed. With it on, only the clean flag counts.
bool IsConfigurationDueAtExit() {
    // Switched off in this run: the file must learn it once more, or the
    // next start would find the option on again.
    if (!g_bSaveConfigOnExit)
        return g_bSaveConfigOnExitStored != 0;
    return !g_bConfigClean;
}

bool IsOptionCommand(int commandId) {
    return OptionByte(commandId) != nullptr;
}

void OnToggleOption(int commandId) {
    if (uint8_t* option = OptionByte(commandId))
        *option = *option == 0 ? 1 : 0;
}

bool IsOptionChecked(int commandId) {
    const uint8_t* option = OptionByte(commandId);
    return option != nullptr && *option != 0;
}
