#pragma once
// The oscilloscope in the main window as the SCPI command table sees it.
// Every change goes through the window's own commands (the toolbar's ids,
// the control bar's "default" button and "Sample buffer" field, the level the
// trigger marker sets), so a remote client meets the same rules as the user:
// a greyed command is refused, and nothing runs while a dialog is open.

#include "frame/trigger_options.h"
#include "remote/scpi_instrument.h"

#include <cstdint>
#include <functional>
#include <optional>

class CMainFrame;
class CScopeDoc;

class FrameInstrument : public scpi::Instrument {
  public:
    FrameInstrument(CMainFrame& frame, CScopeDoc& doc);

    std::string Version() const override;
    scpi::Refusal Reset() override;
    scpi::Refusal Run() override;
    scpi::Refusal Stop() override;
    scpi::Refusal Single() override;
    bool SingleInProgress() const override;
    std::string TakeDroppedRecord() override;

    scpi::TriggerMode GetTriggerMode() const override;
    scpi::Refusal SetTriggerMode(scpi::TriggerMode mode) override;
    scpi::TriggerSlope GetTriggerSlope() const override;
    scpi::Refusal SetTriggerSlope(scpi::TriggerSlope slope) override;
    double GetTriggerLevel() const override;
    double MaxTriggerLevel() const override;
    scpi::Refusal SetTriggerLevel(double volts) override;
    double GetTriggerHysteresis() const override;
    scpi::Refusal SetTriggerHysteresis(double volts) override;
    double GetTriggerHoldoff() const override;
    scpi::Refusal SetTriggerHoldoff(double seconds) override;
    int GetTriggerPosition() const override;
    scpi::Refusal SetTriggerPosition(int percent) override;
    scpi::Refusal SetTriggerLevelToMiddle() override;
    scpi::Refusal Autoscale() override;
    int GetAcquireType() const override;
    scpi::Refusal SetAcquireType(int type) override;
    uint32_t GetAcquireCount() const override;
    scpi::Refusal SetAcquireCount(uint32_t count) override;

    uint32_t GetPoints() const override;
    uint32_t MaxPoints() const override;
    scpi::Refusal SetPoints(uint32_t points) override;
    double SampleRate() const override;

    scpi::WaveformPreamble Preamble() const override;
    std::vector<uint8_t> WaveformCodes() const override;
    std::vector<uint16_t> WaveformWords() const override;
    analysis::SweepMeasurements Measure() const override;
    analysis::MeasurementStatistics Statistics() const override;
    scpi::Refusal ResetStatistics() override;
    std::string SourceDescription() const override;
    scpi::Refusal MeasureSpeed() override;
    scpi::SweepTimingReport Timing() const override;
    scpi::Refusal SetDecode(const std::vector<std::string>& stages) override;
    std::vector<std::string> GetDecode() const override;
    std::string DecodedCsv(std::string& why) override;

  private:
    // Refuses while a modal dialog (a tool, the speed notice) owns the window.
    scpi::Refusal Busy() const;
    // Changes the trigger's options as the dialog does, and remembers them.
    scpi::Refusal ChangeTriggerOptions(const std::function<void(TriggerOptions&)>& change);
    // The window's command id, refused where the window greys it.
    scpi::Refusal Command(int id);

    CMainFrame& m_frame;
    CScopeDoc& m_doc;
    // The sweep generation that brings the requested single record, and the
    // count of dropped sweeps when it was asked for: once that count moves,
    // the record may never come, and nothing waits for it any longer.
    std::optional<uint64_t> m_singleGeneration;
    uint64_t m_nDroppedAtSingle = 0;
    // The decoder stack :DECode:SETup chose; empty: decoding off.
    std::vector<std::string> m_decodeStages;
};
