#pragma once
// The start-up step that gives the program its port: where the driver would be
// installed on Windows NT, the process asks for LPT1 and, when it may not have
// it, runs on the simulated converter. One call, once, before the first access.

#include "platform/lpt_port.h"

#include <string>
#include <string_view>

enum class PortSource { kLpt1, kSimulatedConverter };

struct PortAccessReport {
    PortSource source = PortSource::kSimulatedConverter;
    bool parallelPortListed = false; // the machine shows a parallel port
    int error = 0;                   // errno of the refusal, 0 when granted
    // Why a parallel port that is there may not be used, and how to allow it;
    // empty when LPT1 is live or when the machine has no parallel port.
    std::string refusal;
};

// The decision alone, from the grant and the kernel's I/O port list.
PortAccessReport ChoosePortSource(const platform::LptAccessResult& grant,
                                  std::string_view ioPortList);

// Asks for LPT1, puts the real port or the simulated converter (paced to real
// time) behind PortIn/PortOut, and reports which. Later calls change nothing
// and return the first report.
const PortAccessReport& GrantPortAccess();

// For the user: "LPT1 (0x378)" or "simulated converter (1 kHz calibrator)".
std::string PortSourceName(PortSource source);
