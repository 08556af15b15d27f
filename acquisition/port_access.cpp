#include "acquisition/port_access.h"

#include "acquisition/port.h"
#include "platform/simulated_converter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint16_t kMotherboardBase = 0x378;
// The highest base whose ECR (base + 0x402) is still an I/O address.
constexpr unsigned kHighestBase = 0xFFFF - 0x402;
constexpr const char* kSimulatedName = "simulated converter (1 kHz calibrator)";
constexpr const char* kSetcapHint = "sudo setcap cap_sys_rawio+ep zephtora";

std::string Hex(uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
    return text;
}

std::optional<uint16_t> ParseBase(std::string_view text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data() + 2, end, value, 16);
    if (parsed.ec != std::errc() || parsed.ptr != end || value == 0 || value > kHighestBase)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

// The kernel knows a port's second register block; without it base + 0x400.
platform::IoPortMap MapFor(uint16_t base, const std::vector<platform::ParportInfo>& ports) {
    for (const platform::ParportInfo& port : ports) {
        if (port.base == base)
            return platform::MapForBase(base, port.high);
    }
    return platform::MapForBase(base);
}

std::string DirectRefusal(uint16_t base, int error) {
    if (error == ENOSYS)
        return SourceDescription(SourceRequest::DirectIo(base)) +
               ": this system offers no direct I/O to programs (" + std::strerror(error) + ")";
    return SourceDescription(SourceRequest::DirectIo(base)) +
           ": the system refused access to the port's registers (" + std::strerror(error) +
           "); run Zephtora as root or give it the port capability: " + kSetcapHint;
}

PortAccessReport Live(PortSource source, const SourceRequest& request) {
    PortAccessReport report;
    report.source = source;
    report.live = request;
    report.description = SourceDescription(request);
    return report;
}

OpenedPort Failure(std::string why) {
    OpenedPort opened;
    opened.report.failure = std::move(why);
    return opened;
}

OpenedPort OpenDirect(uint16_t base, PortSystem& system) {
    const platform::IoPortMap map = MapFor(base, system.Parports());
    const platform::LptAccessResult grant = system.RequestDirect(map);
    if (!grant.granted) {
        OpenedPort opened = Failure(DirectRefusal(base, grant.error));
        opened.report.error = grant.error;
        return opened;
    }
    return {Live(PortSource::kDirectIo, SourceRequest::DirectIo(base)), system.CreateDirect(map)};
}

OpenedPort OpenDevice(const std::string& path, PortSystem& system) {
    platform::PpdevOpenResult result = system.OpenDevice(path);
    if (!result.port)
        return Failure(result.refusal.empty() ? path + " cannot be used" : result.refusal);
    return {Live(PortSource::kPpdev, SourceRequest::Device(path)), std::move(result.port)};
}

OpenedPort OpenSimulated(PortSystem& system) {
    return {Live(PortSource::kSimulatedConverter, SourceRequest::Simulated()),
            system.CreateSimulated()};
}

std::string AutomaticRefusal(const std::string& reasons) {
    return "A parallel port is there, but Zephtora may not use it, so it shows its simulated "
           "converter.\n" +
           reasons +
           "To sample without root, join the group lp (sudo usermod -aG lp $USER, then log in "
           "again) with the modules parport_pc and ppdev loaded; for the fastest direct I/O give "
           "the program the port capability:\n" +
           kSetcapHint;
}

// Direct I/O at 0x378, then the first ppdev device that opens, then the
// simulated converter with a hint where a port was there but refused.
OpenedPort OpenAutomatic(PortSystem& system) {
    const std::vector<platform::ParportInfo> ports = system.Parports();
    const bool listed = platform::ListsParallelPort(system.IoPortList()) || !ports.empty();
    OpenedPort direct = OpenDirect(kMotherboardBase, system);
    if (!direct.report.Failed())
        return direct;
    std::string reasons = direct.report.failure + "\n";
    for (const platform::ParportInfo& port : ports) {
        if (port.device.empty())
            continue;
        OpenedPort device = OpenDevice(port.device, system);
        if (!device.report.Failed())
            return device;
        reasons += device.report.failure + "\n";
    }
    OpenedPort simulated = OpenSimulated(system);
    simulated.report.parallelPortListed = listed;
    simulated.report.error = direct.report.error;
    if (listed)
        simulated.report.refusal = AutomaticRefusal(reasons);
    return simulated;
}

class SystemPortSystem final : public PortSystem {
  public:
    platform::LptAccessResult RequestDirect(const platform::IoPortMap& map) override {
        return platform::RequestLptAccess(map);
    }
    std::unique_ptr<platform::PortBackend> CreateDirect(const platform::IoPortMap& map) override {
        return platform::CreateLptPort(map);
    }
    platform::PpdevOpenResult OpenDevice(const std::string& path) override {
        return platform::OpenPpdevPort(path, platform::CreateSystemPpdevIo());
    }
    std::string ProbeDevice(const std::string& path) override {
        return platform::ProbePpdevPort(path, platform::CreateSystemPpdevIo());
    }
    std::vector<platform::ParportInfo> Parports() override { return platform::ListParports(); }
    std::string IoPortList() override { return platform::ReadIoPortList(); }
    std::unique_ptr<platform::PortBackend> CreateSimulated() override {
        return platform::CreateCalibratedConverter(std::make_shared<platform::RealTimeBusClock>());
    }
};

struct LiveState {
    std::unique_ptr<platform::PortBackend> backend;
    PortAccessReport report = Live(PortSource::kSimulatedConverter, SourceRequest::Simulated());
};

LiveState& State() {
    static LiveState state;
    return state;
}

} // namespace

std::optional<SourceRequest> ParsePortName(std::string_view text, std::string* why) {
    if (text.find('/') != std::string_view::npos)
        return SourceRequest::Device(std::string(text));
    if (const auto base = ParseBase(text))
        return SourceRequest::DirectIo(*base);
    if (why) {
        std::string message = "\"";
        message.append(text);
        message += "\" names no port: give a device such as /dev/parport0 or an I/O base such as "
                   "0x378 (at most ";
        message += Hex(kHighestBase);
        message += ")";
        *why = std::move(message);
    }
    return std::nullopt;
}

std::string SourceText(const SourceRequest& request) {
    switch (request.kind) {
    case SourceRequest::Kind::kAutomatic:
        return {};
    case SourceRequest::Kind::kSimulated:
        return "simulate";
    case SourceRequest::Kind::kDevice:
        return request.device;
    case SourceRequest::Kind::kDirectIo:
        return Hex(request.base);
    }
    return {};
}

std::optional<SourceRequest> ParseSourceText(std::string_view text) {
    if (text.empty())
        return SourceRequest{};
    if (text == "simulate")
        return SourceRequest::Simulated();
    return ParsePortName(text);
}

std::string SourceDescription(const SourceRequest& request) {
    switch (request.kind) {
    case SourceRequest::Kind::kAutomatic:
        return "automatic";
    case SourceRequest::Kind::kSimulated:
        return kSimulatedName;
    case SourceRequest::Kind::kDevice:
        return request.device;
    case SourceRequest::Kind::kDirectIo: {
        std::string name = request.base == kMotherboardBase ? "LPT1 " : "port ";
        name += Hex(request.base);
        name += " (direct I/O)";
        return name;
    }
    }
    return {};
}

PortSystem& SystemPorts() {
    static SystemPortSystem system;
    return system;
}

OpenedPort OpenPortSource(const SourceRequest& request, PortSystem& system) {
    switch (request.kind) {
    case SourceRequest::Kind::kSimulated:
        return OpenSimulated(system);
    case SourceRequest::Kind::kDevice:
        return OpenDevice(request.device, system);
    case SourceRequest::Kind::kDirectIo:
        return OpenDirect(request.base, system);
    case SourceRequest::Kind::kAutomatic:
        break;
    }
    return OpenAutomatic(system);
}

PortAccessReport GrantPortAccess(const SourceRequest& request, PortSystem& system) {
    OpenedPort opened = OpenPortSource(request, system);
    if (opened.report.Failed() || !opened.backend)
        return opened.report;
    LiveState& state = State();
    SetPortBackend(opened.backend.get());
    // The port that was live is released and closed only now, when no access
    // can reach it any more.
    state.backend = std::move(opened.backend);
    state.report = opened.report;
    return state.report;
}

const PortAccessReport& LivePortSource() {
    return State().report;
}

std::vector<SourceOption> ListSourceOptions(PortSystem& system, const SourceRequest& live) {
    std::vector<SourceOption> options;
    const SourceRequest simulated = SourceRequest::Simulated();
    options.push_back({simulated, SourceDescription(simulated), {}});
    const std::vector<platform::ParportInfo> ports = system.Parports();
    for (const platform::ParportInfo& port : ports) {
        if (!port.base || *port.base == 0 || *port.base > kHighestBase)
            continue;
        const SourceRequest request = SourceRequest::DirectIo(*port.base);
        SourceOption option{request, SourceDescription(request), {}};
        if (!(request == live)) {
            const platform::LptAccessResult grant = system.RequestDirect(MapFor(*port.base, ports));
            if (!grant.granted)
                option.unusable =
                    std::string("the system refused access (") + std::strerror(grant.error) + ")";
        }
        options.push_back(std::move(option));
    }
    for (const platform::ParportInfo& port : ports) {
        if (port.device.empty())
            continue;
        const SourceRequest request = SourceRequest::Device(port.device);
        SourceOption option{request, SourceDescription(request), {}};
        if (!(request == live))
            option.unusable = system.ProbeDevice(port.device);
        options.push_back(std::move(option));
    }
    // A port opened by its address alone is live even where the system lists nothing.
    const bool listed =
        std::any_of(options.begin(), options.end(),
                    [&](const SourceOption& option) { return option.request == live; });
    if (!listed && live.kind != SourceRequest::Kind::kAutomatic)
        options.insert(options.begin() + 1, SourceOption{live, SourceDescription(live), {}});
    return options;
}
