// The port layer against the real kernel drivers, run as root inside the
// virtual machine of scripts/kernel-check (QEMU's ISA parallel port at 0x378,
// parport, parport_pc and ppdev loaded). Built from platform/ alone, without
// Qt, statically linked. One line per check: "ok   what" or "FAIL what: why".
//
//   port_check ppdev    ppdev open/claim/release, direction, control, data
//   port_check lp       the claim refused with ENXIO while lp holds the port
//   port_check direct   direct I/O, the presence check, giving up privileges

#include "platform/lpt1_registers.h"
#include "platform/lpt_port.h"
#include "platform/parport_list.h"
#include "platform/ppdev_port.h"
#include "platform/privileges.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace platform;

constexpr const char* kDevice = "/dev/parport0";
int g_nFailures = 0;

void Check(bool ok, const std::string& what, const std::string& why = {}) {
    if (ok) {
        std::printf("ok   %s\n", what.c_str());
    } else {
        std::printf("FAIL %s%s%s\n", what.c_str(), why.empty() ? "" : ": ", why.c_str());
        ++g_nFailures;
    }
    std::fflush(stdout);
}

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x", value);
    return text;
}

// The ioctls one by one, as the kernel answers them.
void CheckPpdevRequests() {
    auto io = CreateSystemPpdevIo();
    const int openError = io->Open(kDevice);
    Check(openError == 0, std::string("ppdev: open ") + kDevice, std::strerror(openError));
    if (openError)
        return;
    unsigned value = 0;
    Check(io->Ioctl(PpdevRequest::kReadData, value) == EINVAL,
          "ppdev: a request before the claim is refused (EINVAL)");
    Check(io->Ioctl(PpdevRequest::kExclusive, value) == 0, "ppdev: PPEXCL only notes the wish");
    const int claim = io->Ioctl(PpdevRequest::kClaim, value);
    Check(claim == 0, "ppdev: PPCLAIM registers and claims the port", std::strerror(claim));
    unsigned modes = 0;
    io->Ioctl(PpdevRequest::kGetModes, modes);
    Check((modes & kPpdevModeTristate) != 0, "ppdev: PPGETMODES shows TRISTATE", Hex(modes));
    Check(io->Ioctl(PpdevRequest::kExclusive, value) == 0,
          "ppdev: PPEXCL after an exclusive registration is no error");
    Check(io->Ioctl(PpdevRequest::kClaim, value) == EINVAL, "ppdev: a second PPCLAIM is EINVAL");
    value = 0x05;
    Check(io->Ioctl(PpdevRequest::kWriteControl, value) == 0, "ppdev: PPWCONTROL");
    value = 0;
    io->Ioctl(PpdevRequest::kReadControl, value);
    Check((value & 0x0F) == 0x05, "ppdev: PPRCONTROL reads back the four lines written",
          Hex(value));
    value = 0;
    Check(io->Ioctl(PpdevRequest::kDataDir, value) == 0, "ppdev: PPDATADIR to output");
    for (const unsigned pattern : {0xAAu, 0x55u}) {
        value = pattern;
        io->Ioctl(PpdevRequest::kWriteData, value);
        value = 0;
        io->Ioctl(PpdevRequest::kReadData, value);
        Check(value == pattern, "ppdev: PPWDATA " + Hex(pattern) + " reads back in output mode",
              Hex(value));
    }
    value = 1;
    Check(io->Ioctl(PpdevRequest::kDataDir, value) == 0, "ppdev: PPDATADIR to input");
    value = 0;
    io->Ioctl(PpdevRequest::kReadData, value);
    Check(value == 0xFF, "ppdev: input mode reads the undriven lines (0xff)", Hex(value));
    Check(io->Ioctl(PpdevRequest::kRelease, value) == 0, "ppdev: PPRELEASE");
    Check(io->Ioctl(PpdevRequest::kReadData, value) == EINVAL,
          "ppdev: a request after the release is refused (EINVAL)");
    io->Close();
}

// The program's own backend over ppdev.
void CheckPpdevBackend() {
    Check(ProbePpdevPort(kDevice, CreateSystemPpdevIo()).empty(),
          "ppdev: the probe claims and releases: usable");
    PpdevOpenResult opened = OpenPpdevPort(kDevice, CreateSystemPpdevIo());
    Check(opened.port != nullptr, "ppdev: the backend opens the port", opened.refusal);
    if (!opened.port)
        return;
    PortBackend& port = *opened.port;
    port.Out(kLpt1Control, 0x00); // output
    port.Out(kLpt1Data, 0x5A);
    Check(port.In(kLpt1Data) == 0x5A, "backend: data written in output mode reads back");
    port.Out(kLpt1Control, 0xFF); // input, as every sampling value
    Check((port.In(kLpt1Control) & kControlInputBit) != 0,
          "backend: the bidirectional check sees bit 5");
    Check(port.In(kLpt1Data) == 0xFF, "backend: input mode reads the lines");
    Check(port.TakeFailure().empty(), "backend: no request failed");
    // While the program holds it, a second claim is refused.
    Check(!ProbePpdevPort(kDevice, CreateSystemPpdevIo()).empty(),
          "ppdev: a port held by the program is refused to a second claimant");
    opened.port.reset();
    Check(ProbePpdevPort(kDevice, CreateSystemPpdevIo()).empty(),
          "ppdev: after the backend is gone the port is usable again");
}

void CheckKernelList() {
    const auto ports = ListParports();
    const bool one = ports.size() == 1 && ports[0].base == kLpt1Data && !ports[0].high &&
                     ports[0].device == kDevice;
    Check(one, "kernel list: parport0 at 0x378, no high block, /dev/parport0");
    Check(!MapForBase(kLpt1Data, ports.empty() ? std::nullopt : ports[0].high).ecr,
          "kernel list: no ECR is assumed for it");
}

void CheckLp() {
    const PpdevOpenResult opened = OpenPpdevPort(kDevice, CreateSystemPpdevIo());
    Check(opened.port == nullptr && opened.error == ENXIO, "lp loaded: PPCLAIM answers ENXIO",
          std::strerror(opened.error));
    Check(opened.refusal.find("registered by another driver, such as lp") != std::string::npos,
          "lp loaded: the user is told to unload lp", opened.refusal);
}

void CheckDirect() {
    const IoPortMap lpt1 = MapForBase(kLpt1Data); // no ECR known
    const LptAccessResult grant = RequestLptAccess(lpt1);
    Check(grant.granted, "direct I/O: ioperm at 0x378 as root", std::strerror(grant.error));
    if (!grant.granted)
        return;
    auto port = CreateLptPort(lpt1);
    Check(PortAnswers(*port), "direct I/O: the presence check finds the port at 0x378");
    const IoPortMap empty = MapForBase(0x278);
    const bool emptyGranted = RequestLptAccess(empty).granted;
    Check(emptyGranted && !PortAnswers(*CreateLptPort(empty)),
          "direct I/O: the presence check finds nothing at 0x278");

    const int dropError = DropAllCapabilities();
    Check(dropError == 0, "privileges: every capability given up", std::strerror(dropError));
    const auto caps = ProcessCapabilities();
    Check(caps && caps->effective == 0 && caps->permitted == 0 && caps->inheritable == 0 &&
              caps->ambient == 0 && caps->bounding == 0,
          "privileges: /proc/self/status shows CapEff, CapPrm, CapInh, CapAmb, CapBnd all 0");
    Check(PortAnswers(*port), "privileges: the port granted before still answers");
    const LptAccessResult again = RequestLptAccess(MapForBase(0x3BC));
    Check(!again.granted && again.error == EPERM,
          "privileges: a new port is refused afterwards (EPERM)", std::strerror(again.error));
}

} // namespace

int main(int argc, char** argv) {
    const std::string phase = argc > 1 ? argv[1] : "";
    if (phase == "ppdev") {
        CheckKernelList();
        CheckPpdevRequests();
        CheckPpdevBackend();
    } else if (phase == "lp") {
        CheckLp();
    } else if (phase == "direct") {
        CheckDirect();
    } else {
        std::fprintf(stderr, "usage: port_check ppdev|lp|direct\n");
        return 2;
    }
    return g_nFailures == 0 ? 0 : 1;
}
