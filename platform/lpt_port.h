#pragma once
// The real LPT1: the request for access to its registers, and a backend that
// reads and writes them with the processor's port instructions.

#include "platform/port_backend.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct LptAccessResult {
    bool granted;
    int error; // errno of the refusal, 0 when granted
};

// Asks for 0x378-0x37A and 0x77A: all of them or none. On Linux this is
// ioperm (x86 only; root or CAP_SYS_RAWIO); on Windows NT the port-access
// driver installed at start-up has granted them already.
LptAccessResult RequestLptAccess();

// Port instructions on the granted registers. Only valid after a grant.
std::unique_ptr<PortBackend> CreateLptPort();

// The kernel's list of I/O port users (/proc/ioports), empty where there is none.
std::string ReadIoPortList();

// Whether such a list shows a parallel port: a range from 0x378 (the buses
// above it span it too) or a user named parport (without root the kernel
// hides the addresses as zeros).
bool ListsParallelPort(std::string_view ioPortList);

} // namespace platform
