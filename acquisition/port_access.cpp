#include "acquisition/port_access.h"

#include "acquisition/port.h"
#include "platform/simulated_converter.h"

#include <cstring>
#include <memory>

namespace {

std::string RefusalText(int error) {
    return std::string("LPT1 is there, but the system refused access to its registers (") +
           std::strerror(error) +
           "), so Zephtora shows its simulated converter.\n"
           "To sample from LPT1, run Zephtora as root or give the program the port capability:\n"
           "sudo setcap cap_sys_rawio+ep zephtora";
}

std::unique_ptr<platform::PortBackend> CreateBackend(PortSource source) {
    if (source == PortSource::kLpt1)
        return platform::CreateLptPort();
    return platform::CreateCalibratedConverter(std::make_shared<platform::RealTimeBusClock>());
}

PortAccessReport InstallChosenBackend() {
    static std::unique_ptr<platform::PortBackend> backend;
    const platform::LptAccessResult grant = platform::RequestLptAccess();
    PortAccessReport report = ChoosePortSource(grant, platform::ReadIoPortList());
    backend = CreateBackend(report.source);
    SetPortBackend(backend.get());
    return report;
}

} // namespace

PortAccessReport ChoosePortSource(const platform::LptAccessResult& grant,
                                  std::string_view ioPortList) {
    PortAccessReport report;
    report.parallelPortListed = platform::ListsParallelPort(ioPortList);
    if (grant.granted) {
        report.source = PortSource::kLpt1;
        return report;
    }
    report.error = grant.error;
    if (report.parallelPortListed)
        report.refusal = RefusalText(grant.error);
    return report;
}

const PortAccessReport& GrantPortAccess() {
    static const PortAccessReport report = InstallChosenBackend();
    return report;
}

std::string PortSourceName(PortSource source) {
    return source == PortSource::kLpt1 ? "LPT1 (0x378)" : "simulated converter (1 kHz calibrator)";
}
