#pragma once
// A parallel port reached with the processor's port instructions (direct
// I/O): the request for access to its registers, and a backend that reads and
// writes them. The converter protocol speaks of LPT1's registers; the backend
// maps them onto the port's own base and ECR address.

#include "platform/port_backend.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Where a port's registers are: data, status and control at base, base + 1 and
// base + 2; the ECR at the port's high address + 2, where it has a known one.
struct IoPortMap {
    uint16_t base = 0x378;
    std::optional<uint16_t> ecr = 0x77A;

    // The port's register for one of LPT1's addresses; none for the ECR of a
    // port whose ECR is not known.
    std::optional<uint16_t> Map(uint16_t lpt1Address) const;
    bool operator==(const IoPortMap&) const = default;
};

// The map for a base; high is the port's second register block (ECP) as the
// kernel gives it or the user names it. Without one no ECR is assumed: the
// address base + 0x402 may belong to another device.
IoPortMap MapForBase(uint16_t base, std::optional<uint16_t> high = std::nullopt);

// What a read of the ECR answers on a port without a known ECR: nothing is
// read, and its writes are dropped.
inline constexpr uint8_t kNoEcrValue = 0xFF;

struct LptAccessResult {
    bool granted;
    int error; // errno of the refusal, 0 when granted
};

// Asks for the three registers at the base and the ECR where known: all of
// them or none.
// On Linux this is ioperm (x86 only; root or CAP_SYS_RAWIO), granted to the
// calling thread and the threads it starts afterwards; on Windows NT the
// port-access driver installed at start-up has granted them already.
LptAccessResult RequestLptAccess(const IoPortMap& map = {});

// Port instructions on the granted registers. Only valid after a grant.
std::unique_ptr<PortBackend> CreateLptPort(const IoPortMap& map = {});

// Where a port at one of the legacy ISA bases (0x378, 0x278, 0x3BC) has its
// ECR if it has one: base + 0x402, the place the ECP standard gives it. None
// for any other base: a card's second block is wherever its resources say.
std::optional<uint16_t> LegacyEcrAddress(uint16_t base);

// Whether an ECR answers at LPT1's ECR address of the backend, found by a
// read-back test in the manner of the kernel's parport_pc: with the control
// register at 0x0C, a register that follows control bit 1 is the control
// register seen again (a card decoding ten address bits), not an ECR; an ECR
// with its FIFO empty reads xxxxxx01 in its two low bits; written 0x34 (PS/2
// mode, interrupts off), it reads back 0x35. Nothing is written to the address
// unless its low bits show the empty FIFO, and what was written is put back
// (the ECR's value, then the control register's), so a port without an ECR
// is left as it was.
bool EcrPresent(PortBackend& port);

// Whether a port answers through the backend: with the data lines driven
// (output mode), two patterns written to the data register must read back.
// Empty I/O space reads 0xFF. Data and control are written back as they were.
bool PortAnswers(PortBackend& port);

// The kernel's list of I/O port users (/proc/ioports), empty where there is none.
std::string ReadIoPortList();

// Whether such a list shows a parallel port: a range from 0x378 (the buses
// above it span it too) or a user named parport (without root the kernel
// hides the addresses as zeros).
bool ListsParallelPort(std::string_view ioPortList);

} // namespace platform
