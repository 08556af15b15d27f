#pragma once
// The program's signal source: a ppdev device (/dev/parportN), direct I/O at a
// port's base, or the simulated converter. The source asked for by name is
// opened or refused with the reason; the automatic order prefers what the
// kernel knows: the first ppdev device that can be claimed, then direct I/O at
// a base the kernel lists where the system grants it and a port answers
// there, then the simulated converter. Direct I/O at a base the kernel does
// not list happens only when the user names it. The chosen port goes behind
// PortIn/PortOut.

#include "platform/lpt_port.h"
#include "platform/parport_list.h"
#include "platform/ppdev_port.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the user asks for.
struct SourceRequest {
    enum class Kind { kAutomatic, kSimulated, kDevice, kDirectIo };
    Kind kind = Kind::kAutomatic;
    std::string device; // kDevice: "/dev/parport0"
    uint16_t base = 0;  // kDirectIo: the port's I/O base

    static SourceRequest Simulated() { return {Kind::kSimulated, {}, 0}; }
    static SourceRequest Device(std::string path) { return {Kind::kDevice, std::move(path), 0}; }
    static SourceRequest DirectIo(uint16_t ioBase) { return {Kind::kDirectIo, {}, ioBase}; }
    bool operator==(const SourceRequest&) const = default;
};

// A port's name as the user gives it: a device path ("/dev/parport0") or an
// I/O base in hexadecimal ("0xdc00"). Anything else: nullopt, why says so.
std::optional<SourceRequest> ParsePortName(std::string_view text, std::string* why = nullptr);

// The request as a word that ParseSourceText reads back: "" (automatic),
// "simulate", a device path or "0xdc00".
std::string SourceText(const SourceRequest& request);
std::optional<SourceRequest> ParseSourceText(std::string_view text);

enum class PortSource { kDirectIo, kPpdev, kSimulatedConverter };

struct PortAccessReport {
    PortSource source = PortSource::kSimulatedConverter;
    SourceRequest live;              // the live source as a request that opens it again
    std::string description;         // "LPT1 0x378 (direct I/O)", "/dev/parport0", ...
    bool parallelPortListed = false; // the machine shows a parallel port
    int error = 0;                   // errno of a direct I/O refusal, 0 when none
    // Direct I/O: the port's ECR, known from the kernel or found at a legacy
    // base; none when the port has none and the ECR is never written.
    std::optional<uint16_t> ecr;
    // The automatic order only: why a port that is there may not be used, and
    // how to allow it; empty when a port is live or the machine has none.
    std::string refusal;
    // A port asked for by name that cannot be used: which port and why.
    // Nothing was opened then.
    std::string failure;

    bool Failed() const { return !failure.empty(); }
};

// The system's ways to a port; tests give a fake.
class PortSystem {
  public:
    virtual ~PortSystem() = default;
    virtual platform::LptAccessResult RequestDirect(const platform::IoPortMap& map) = 0;
    virtual std::unique_ptr<platform::PortBackend> CreateDirect(const platform::IoPortMap& map) = 0;
    virtual platform::PpdevOpenResult OpenDevice(const std::string& path) = 0;
    // Why the device cannot be used, found by claiming and releasing it;
    // empty when it can.
    virtual std::string ProbeDevice(const std::string& path) = 0;
    virtual std::vector<platform::ParportInfo> Parports() = 0;
    virtual std::string IoPortList() = 0;
    virtual std::unique_ptr<platform::PortBackend> CreateSimulated() = 0;
};

// The machine's own: ioperm, /dev/parportN, /proc, the converter model paced
// to real time.
PortSystem& SystemPorts();

struct OpenedPort {
    PortAccessReport report;
    std::unique_ptr<platform::PortBackend> backend; // null when the request failed
};

// Opens what the request names, or the first source of the automatic order.
OpenedPort OpenPortSource(const SourceRequest& request, PortSystem& system);

// Opens the source and puts it behind PortIn/PortOut, closing the one that
// was live. A request that fails changes nothing. No one may use the port
// meanwhile; direct I/O reaches this thread and the threads it starts later.
PortAccessReport GrantPortAccess(const SourceRequest& request = {},
                                 PortSystem& system = SystemPorts());

// The live source; a simulated converter's report before the first grant.
const PortAccessReport& LivePortSource();

// For the user: "LPT1 0x378 (direct I/O)", "port 0xdc00 (direct I/O)",
// "/dev/parport0" or "simulated converter (1 kHz calibrator)".
std::string SourceDescription(const SourceRequest& request);

// One candidate of the signal-source choice: what it opens, its name, why it
// cannot be used (empty when it can), and what the user should know of a
// usable one (empty when nothing).
struct SourceOption {
    SourceRequest request;
    std::string description;
    std::string unusable;
    std::string note;
};

// Every candidate looked at, in the automatic order's: the simulated
// converter, each ppdev device (claimed and released), direct I/O at each base
// the kernel lists (access asked for, the presence check, then the ECR looked
// for), and LPT1's 0x378, which is not tried unless the kernel lists it. The
// live source is usable without asking again; a direct-I/O port's note says
// "ECR found" or "no ECR".
std::vector<SourceOption> ListSourceOptions(PortSystem& system, const SourceRequest& live);

// One candidate as a line for --list-ports: name, kind and state ("usable",
// or the reason), separated by tabs.
std::string CandidateLine(const SourceOption& option);
