#pragma once
// A parallel port reached through the kernel's ppdev driver (/dev/parportN):
// no privilege beyond the device file's group (lp) is needed. The LPT1
// registers the converter protocol speaks of are mapped onto ppdev's requests;
// every request goes through PpdevIo, so tests run against a fake device.

#include "platform/port_backend.h"

#include <memory>
#include <string>

namespace platform {

// The ppdev requests the backend makes, independent of the ioctl numbers.
enum class PpdevRequest {
    kExclusive,    // PPEXCL
    kClaim,        // PPCLAIM
    kRelease,      // PPRELEASE
    kGetModes,     // PPGETMODES: value receives the PARPORT_MODE_ bits
    kWriteData,    // PPWDATA
    kReadData,     // PPRDATA
    kReadStatus,   // PPRSTATUS
    kReadControl,  // PPRCONTROL
    kWriteControl, // PPWCONTROL: the four control lines, bits 0..3
    kDataDir,      // PPDATADIR: nonzero turns the data lines to input
};

// The port can switch its data lines to input (PARPORT_MODE_TRISTATE).
inline constexpr unsigned kPpdevModeTristate = 1u << 1;

// The device file and its ioctls.
class PpdevIo {
  public:
    virtual ~PpdevIo() = default;
    // 0 or the errno of the failure.
    virtual int Open(const std::string& path) = 0;
    // value carries the request's byte or int both ways; 0 or errno.
    virtual int Ioctl(PpdevRequest request, unsigned& value) = 0;
    virtual void Close() = 0;
};

// The real device file; null where the system has no ppdev.
std::unique_ptr<PpdevIo> CreateSystemPpdevIo();

struct PpdevOpenResult {
    std::unique_ptr<PortBackend> port; // null when the port cannot be used
    int error = 0;                     // errno of a refused open or claim
    std::string refusal;               // for the user, naming the device; empty when open
};

// Opens the device, asks for it exclusively, claims it and checks that its
// data lines can be read. As the kernel's ppdev driver has it, PPEXCL only
// notes the wish; the port is registered at PPCLAIM, which answers ENXIO when
// another driver (lp) or program has registered the port already. The port
// releases and closes the device when destroyed. The refusal names the device
// and what the user can do about it.
PpdevOpenResult OpenPpdevPort(const std::string& path, std::unique_ptr<PpdevIo> io);

// Why the device cannot be used, found by opening, claiming and releasing it
// as the program would: what this calls usable can be used. Empty when usable.
std::string ProbePpdevPort(const std::string& path, std::unique_ptr<PpdevIo> io);

// What a port without ECR access reads from the ECR: the kernel puts a port
// that has one into PS/2 mode at each claim (mode 001, FIFO empty).
inline constexpr uint8_t kPpdevEcrValue = 0x35;

} // namespace platform
