/*
 * Hands the class to the current process and the priority to the calling thread, turning Win32's
 * nonzero success into true.
 */
#include "platform/priority.h"

#include <windows.h>

namespace platform {
namespace {

class WindowsPriorityControl final : public PriorityControl {
  public:
    bool SetPriorityClass(uint32_t priorityClass) override {
        // Without the leading :: the name would find this method itself.
        return ::SetPriorityClass(::GetCurrentProcess(), priorityClass) != 0;
    }
    bool SetThreadPriority(int priority) override {
        return ::SetThreadPriority(::GetCurrentThread(), priority) != 0;
    }
};

} // namespace

PriorityControl& SystemPriorityControl() {
    static WindowsPriorityControl control;
    return control;
}

} // namespace platform
