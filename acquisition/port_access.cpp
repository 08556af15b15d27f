#include "acquisition/port_access.h"

#include "acquisition/port.h"
#include "platform/privileges.h"
#include "platform/simulated_converter.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr uint16_t kMotherboardBase = 0x378;
// The highest base whose ECR (base + 0x402) is still an I/O address.
constexpr unsigned kHighestBase = 0xFFFF - 0x402;
constexpr const char* kSimulatedName = "simulated converter (1 kHz calibrator)";
constexpr const char* kPpdevAdvice =
    "To sample without root, load the modules parport_pc and ppdev (sudo modprobe -a parport_pc "
    "ppdev) and join the group lp (sudo usermod -aG lp $USER, then log in again).";
constexpr const char* kNoEcrNote =
    "no ECR: the data direction is set by the control register alone";

// The simulated converter with the signal it carries: the calibrator's name
// as it always was, another signal by its description.
std::string SimulatedName() {
    const std::string signal = platform::SimulatedSignalText();
    return signal.empty() ? kSimulatedName : "simulated converter (" + signal + ")";
}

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

bool UsableBase(const platform::ParportInfo& port) {
    return port.base && *port.base != 0 && *port.base <= kHighestBase;
}

// The kernel knows a port's second register block; without it no ECR is
// assumed (a legacy base may still have one: see OpenDirect).
platform::IoPortMap MapFor(uint16_t base, const std::vector<platform::ParportInfo>& ports) {
    for (const platform::ParportInfo& port : ports) {
        if (port.base == base)
            return platform::MapForBase(base, port.high);
    }
    return platform::MapForBase(base);
}

bool KernelListsBase(uint16_t base, const std::vector<platform::ParportInfo>& ports) {
    return std::any_of(ports.begin(), ports.end(), [base](const platform::ParportInfo& port) {
        return UsableBase(port) && *port.base == base;
    });
}

// "ECR found at 0x77a", or that the port has none.
std::string EcrNote(std::optional<uint16_t> ecr) {
    return ecr ? "ECR found at " + Hex(*ecr) : kNoEcrNote;
}

std::string DirectRefusal(uint16_t base, int error) {
    const std::string name = SourceDescription(SourceRequest::DirectIo(base));
    if (error == ENOSYS)
        return name + ": this system offers no direct I/O to programs (" + std::strerror(error) +
               ")";
    if (error == EPERM && platform::CapabilitiesGivenUp())
        return name + ": the system refused access to the port's registers (" +
               std::strerror(error) +
               "); Zephtora gives up root once it has started, so name the port when "
               "starting it: sudo zephtora --port " +
               Hex(base);
    return name + ": the system refused access to the port's registers (" + std::strerror(error) +
           "); direct I/O needs root, a ppdev device (/dev/parportN, group lp) needs no privilege";
}

std::string NoPortAnswers(uint16_t base) {
    return SourceDescription(SourceRequest::DirectIo(base)) +
           ": no port answers there (a byte written to its data register does not read back)";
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

// Access to the registers, then the presence check: a base granted over empty
// I/O space (a card elsewhere, no port on the board) is no port. At a legacy
// base whose ECR the kernel does not give, base + 0x402 is asked for too and
// kept only where an ECR answers there; otherwise the port's backend never
// reaches that address.
OpenedPort OpenDirect(uint16_t base, PortSystem& system,
                      const std::vector<platform::ParportInfo>& ports) {
    const platform::IoPortMap known = MapFor(base, ports);
    platform::IoPortMap asked = known;
    if (!known.ecr)
        asked.ecr = platform::LegacyEcrAddress(base);
    const platform::LptAccessResult grant = system.RequestDirect(asked);
    if (!grant.granted) {
        OpenedPort opened = Failure(DirectRefusal(base, grant.error));
        opened.report.error = grant.error;
        return opened;
    }
    std::unique_ptr<platform::PortBackend> backend = system.CreateDirect(asked);
    if (!backend || !platform::PortAnswers(*backend))
        return Failure(NoPortAnswers(base));
    platform::IoPortMap used = asked;
    if (asked.ecr != known.ecr && !platform::EcrPresent(*backend)) {
        used = known;
        backend = system.CreateDirect(used);
    }
    OpenedPort opened{Live(PortSource::kDirectIo, SourceRequest::DirectIo(base)),
                      std::move(backend)};
    opened.report.ecr = used.ecr;
    return opened;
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
           reasons + kPpdevAdvice;
}

// The ppdev devices, then direct I/O at the bases the kernel lists, then the
// simulated converter with a hint where a port was there but refused.
OpenedPort OpenAutomatic(PortSystem& system) {
    const std::vector<platform::ParportInfo> ports = system.Parports();
    const bool listed = platform::ListsParallelPort(system.IoPortList()) || !ports.empty();
    std::string reasons;
    int directError = 0;
    for (const platform::ParportInfo& port : ports) {
        if (port.device.empty())
            continue;
        OpenedPort device = OpenDevice(port.device, system);
        if (!device.report.Failed())
            return device;
        reasons += device.report.failure + "\n";
    }
    for (const platform::ParportInfo& port : ports) {
        if (!UsableBase(port))
            continue;
        OpenedPort direct = OpenDirect(*port.base, system, ports);
        if (!direct.report.Failed())
            return direct;
        reasons += direct.report.failure + "\n";
        if (!directError)
            directError = direct.report.error;
    }
    OpenedPort simulated = OpenSimulated(system);
    simulated.report.parallelPortListed = listed;
    simulated.report.error = directError;
    if (listed)
        simulated.report.refusal = AutomaticRefusal(reasons);
    return simulated;
}

class SystemPortSystem final : public PortSystem {
  public:
    // A grant lasts for the process, and once the program has given up its
    // privileges it could not be asked for again: the first answer per port
    // stands, so the choice list still tells a port granted at start-up (or
    // why it was refused then).
    platform::LptAccessResult RequestDirect(const platform::IoPortMap& map) override {
        std::lock_guard lock(m_mutex);
        for (const auto& [asked, answer] : m_answers) {
            if (asked == map)
                return answer;
        }
        const platform::LptAccessResult answer = platform::RequestLptAccess(map);
        m_answers.emplace_back(map, answer);
        return answer;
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
    std::vector<platform::ParportInfo> Parports() override {
#ifdef _WIN32
        // The port-access driver grants LPT1's registers and no others.
        return {{ "LPT1", kMotherboardBase, uint16_t{0x778}, {} }};
#else
        return platform::ListParports();
#endif
    }
    std::string IoPortList() override {
        return platform::ReadIoPortList();
    }
    std::unique_ptr<platform::PortBackend> CreateSimulated() override {
        return platform::CreateSimulatedConverter(std::make_shared<platform::RealTimeBusClock>());
    }

  private:
    std::mutex m_mutex;
    std::vector<std::pair<platform::IoPortMap, platform::LptAccessResult>> m_answers;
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
        return SimulatedName();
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
        return OpenDirect(request.base, system, system.Parports());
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

namespace {

// The live direct-I/O port's ECR as its grant found it; the kernel's word for
// a port that was made live elsewhere.
std::string LiveEcrNote(const SourceRequest& live,
                        const std::vector<platform::ParportInfo>& ports) {
    const PortAccessReport& granted = LivePortSource();
    if (granted.live == live)
        return EcrNote(granted.ecr);
    return EcrNote(MapFor(live.base, ports).ecr);
}

// What a device would answer if chosen now; the live one is usable as it is.
// A claim resets the port, so the port the live source reaches by direct I/O
// is not claimed behind its back.
SourceOption DeviceOption(const platform::ParportInfo& port, PortSystem& system,
                          const SourceRequest& live) {
    const SourceRequest request = SourceRequest::Device(port.device);
    SourceOption option{request, SourceDescription(request), {}, {}};
    if (request == live)
        return option;
    if (UsableBase(port) && SourceRequest::DirectIo(*port.base) == live)
        option.unusable = "the port of " + SourceDescription(live) + ", the live source";
    else
        option.unusable = system.ProbeDevice(port.device);
    return option;
}

SourceOption DirectOption(const platform::ParportInfo& port,
                          const std::vector<platform::ParportInfo>& ports, PortSystem& system,
                          const SourceRequest& live) {
    const SourceRequest request = SourceRequest::DirectIo(*port.base);
    SourceOption option{request, SourceDescription(request), {}, {}};
    if (request == live) {
        option.note = LiveEcrNote(live, ports);
        return option;
    }
    // The registers of the live device's port are not touched behind its back.
    if (!port.device.empty() && SourceRequest::Device(port.device) == live) {
        option.unusable = "the port of " + port.device + ", the live source";
        return option;
    }
    const PortAccessReport probed = OpenDirect(*port.base, system, ports).report;
    option.unusable = probed.failure;
    option.note = EcrNote(probed.ecr);
    return option;
}

} // namespace

std::vector<SourceOption> ListSourceOptions(PortSystem& system, const SourceRequest& live) {
    std::vector<SourceOption> options;
    const SourceRequest simulated = SourceRequest::Simulated();
    options.push_back({simulated, SourceDescription(simulated), {}, {}});
    const std::vector<platform::ParportInfo> ports = system.Parports();
    for (const platform::ParportInfo& port : ports) {
        if (!port.device.empty())
            options.push_back(DeviceOption(port, system, live));
    }
    for (const platform::ParportInfo& port : ports) {
        if (UsableBase(port))
            options.push_back(DirectOption(port, ports, system, live));
    }
    const SourceRequest lpt1 = SourceRequest::DirectIo(kMotherboardBase);
    if (!KernelListsBase(kMotherboardBase, ports)) {
        SourceOption option{lpt1, SourceDescription(lpt1), {}, {}};
        if (lpt1 == live)
            option.note = LiveEcrNote(live, ports);
        else
            option.unusable = "the kernel lists no port at 0x378, so it is not tried (name 0x378 "
                              "as another port to check it)";
        options.push_back(std::move(option));
    }
    // A port opened by its address alone is live even where the system lists nothing.
    const bool listed =
        std::any_of(options.begin(), options.end(),
                    [&](const SourceOption& option) { return option.request == live; });
    if (!listed && live.kind != SourceRequest::Kind::kAutomatic) {
        SourceOption option{live, SourceDescription(live), {}, {}};
        if (live.kind == SourceRequest::Kind::kDirectIo)
            option.note = LiveEcrNote(live, ports);
        options.insert(options.begin() + 1, std::move(option));
    }
    return options;
}

std::string CandidateLine(const SourceOption& option) {
    std::string name;
    std::string kind;
    switch (option.request.kind) {
    case SourceRequest::Kind::kDevice:
        name = option.request.device;
        kind = "ppdev";
        break;
    case SourceRequest::Kind::kDirectIo:
        name = Hex(option.request.base);
        kind = "direct I/O";
        break;
    default:
        name = "simulate";
        kind = SimulatedName();
        break;
    }
    std::string state = option.unusable;
    if (state.empty())
        state = option.note.empty() ? "usable" : "usable; " + option.note;
    return name + "\t" + kind + "\t" + state;
}
