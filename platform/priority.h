#pragma once
// Process priority class and thread priority, with the values of the kernel
// calls the program was written against. Sweeps and the speed measurement
// raise them around their port loops and set them back to normal afterwards.
//
// The calls go to a replaceable control: the system's by default, or a
// recording one in tests, which must never run at real-time priority.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

inline constexpr uint32_t kNormalPriorityClass = 0x20;
inline constexpr uint32_t kHighPriorityClass = 0x80;
inline constexpr uint32_t kRealtimePriorityClass = 0x100;
inline constexpr int kThreadPriorityNormal = 0;
inline constexpr int kThreadPriorityTimeCritical = 15;

class PriorityControl {
  public:
    virtual ~PriorityControl() = default;
    // Both answer whether the system granted the request; callers may ignore it.
    virtual bool SetPriorityClass(uint32_t priorityClass) = 0;
    virtual bool SetThreadPriority(int priority) = 0;
};

// The process's priority class and the calling thread's priority.
bool SetPriorityClass(uint32_t priorityClass);
bool SetThreadPriority(int priority);

// The operating system's control (real-time scheduling where it is granted).
PriorityControl& SystemPriorityControl();

// Replaces the control every call goes to; null restores the system's.
// Returns the previous one. Not to be swapped while a sweep runs.
PriorityControl* InstallPriorityControl(PriorityControl* control);

struct PriorityCall {
    enum class Kind { kProcessClass, kThread };
    Kind kind;
    int value;
    bool operator==(const PriorityCall&) const = default;
};

// Records every call (from any thread) and changes nothing.
class RecordingPriorityControl final : public PriorityControl {
  public:
    bool SetPriorityClass(uint32_t priorityClass) override;
    bool SetThreadPriority(int priority) override;
    std::vector<PriorityCall> Calls() const;
    void Clear();
    // Called after each recorded call, on the calling thread.
    std::function<void(const PriorityCall&)> m_onCall;

  private:
    void Record(PriorityCall call);
    mutable std::mutex m_mutex;
    std::vector<PriorityCall> m_calls;
};

// Installs a control for as long as it lives, then puts the previous one back.
class ScopedPriorityControl {
  public:
    explicit ScopedPriorityControl(PriorityControl& control)
        : m_previous(InstallPriorityControl(&control)) {}
    ~ScopedPriorityControl() { InstallPriorityControl(m_previous); }
    ScopedPriorityControl(const ScopedPriorityControl&) = delete;
    ScopedPriorityControl& operator=(const ScopedPriorityControl&) = delete;

  private:
    PriorityControl* m_previous;
};

} // namespace platform
