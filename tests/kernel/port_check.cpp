// The port layer against the real kernel drivers, run as root inside the
// virtual machine of scripts/kernel-check (QEMU's ISA parallel port at 0x378,
// parport, parport_pc and ppdev loaded). Built from platform/ alone, without
// Qt, statically linked. One line per check: "ok   what" or "FAIL what: why".
//
//   port_check ppdev    ppdev open/claim/release, direction, control, data
//   port_check lp       the claim refused with ENXIO while lp holds the port
//   port_check direct   direct I/O, the presence check, the ECR looked for,
//                       root's rights given up as a root login gives them up
//   port_check switch   started as root through sudo (SUDO_UID/SUDO_GID of an
//                       unprivileged user, in that user's folder): direct I/O,
//                       then the user for good, and a sweep still read

#include "acquisition/port.h"
#include "platform/lpt1_registers.h"
#include "platform/lpt_port.h"
#include "platform/parport_list.h"
#include "platform/ppdev_port.h"
#include "platform/privileges.h"
#include "platform/privileges_switch.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace platform;

constexpr const char* kDevice = "/dev/parport0";
// Failures are only counted, so a run goes on past one and main turns the count into the exit
// code.
int g_nFailures = 0;

// Records a result and returns either way, so a caller that can't go on without a step has to test
// for it and return. The reason is built before the call even when the check holds, but is printed
// only on failure.
void Check(bool ok, const std::string& what, const std::string& why = {}) {
    if (ok) {
        std::printf("ok   %s\n", what.c_str());
    } else {
        std::printf("FAIL %s%s%s\n", what.c_str(), why.empty() ? "" : ": ", why.c_str());
        ++g_nFailures;
    }
    // Flushed line by line: stdout to a pipe or file is block buffered, and a crash in a later
    // port access would lose the lines before it.
    std::fflush(stdout);
}

// At least two digits, so 5 gives "0x05". The longest 32-bit value takes ten characters and the
// terminator, which fits the buffer.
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
    // Ioctl returns 0 or an errno value. The argument goes both ways: requests that write take it,
    // requests that read overwrite it.
    unsigned value = 0;
    Check(io->Ioctl(PpdevRequest::kReadData, value) == EINVAL,
          "ppdev: a request before the claim is refused (EINVAL)");
    // Has to come before the claim: ppdev registers the device with parport at the first PPCLAIM,
    // and exclusiveness is fixed by that registration.
    Check(io->Ioctl(PpdevRequest::kExclusive, value) == 0, "ppdev: PPEXCL only notes the wish");
    const int claim = io->Ioctl(PpdevRequest::kClaim, value);
    Check(claim == 0, "ppdev: PPCLAIM registers and claims the port", std::strerror(claim));
    unsigned modes = 0;
    io->Ioctl(PpdevRequest::kGetModes, modes);
    Check((modes & kPpdevModeTristate) != 0, "ppdev: PPGETMODES shows TRISTATE", Hex(modes));
    // Succeeds only because the wish was noted before the claim. On a device registered as shared,
    // ppdev would answer EINVAL.
    Check(io->Ioctl(PpdevRequest::kExclusive, value) == 0,
          "ppdev: PPEXCL after an exclusive registration is no error");
    Check(io->Ioctl(PpdevRequest::kClaim, value) == EINVAL, "ppdev: a second PPCLAIM is EINVAL");
    value = 0x05;
    Check(io->Ioctl(PpdevRequest::kWriteControl, value) == 0, "ppdev: PPWCONTROL");
    value = 0;
    io->Ioctl(PpdevRequest::kReadControl, value);
    // The mask leaves out the upper bits, which are not among the four control lines; 0x05 sets
    // the first and third of these.
    Check((value & 0x0F) == 0x05, "ppdev: PPRCONTROL reads back the four lines written",
          Hex(value));
    value = 0;
    Check(io->Ioctl(PpdevRequest::kDataDir, value) == 0, "ppdev: PPDATADIR to output");
    // 0xAA and 0x55 are complements, so each of the eight data bits is seen both set and clear.
    // The value is zeroed before reading, or a read that failed would leave the pattern there and
    // pass.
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
    // The last byte written was 0x55, so a port still in output mode would show that and not 0xff.
    Check(value == 0xFF, "ppdev: input mode reads the undriven lines (0xff)", Hex(value));
    Check(io->Ioctl(PpdevRequest::kRelease, value) == 0, "ppdev: PPRELEASE");
    Check(io->Ioctl(PpdevRequest::kReadData, value) == EINVAL,
          "ppdev: a request after the release is refused (EINVAL)");
    // Closed before the backend's checks open the same device, which expect to find it free.
    io->Close();
}

// The program's own backend over ppdev.
void CheckPpdevBackend() {
    // An empty string from the probe means usable; otherwise it holds the refusal.
    Check(ProbePpdevPort(kDevice, CreateSystemPpdevIo()).empty(),
          "ppdev: the probe claims and releases: usable");
    PpdevOpenResult opened = OpenPpdevPort(kDevice, CreateSystemPpdevIo());
    Check(opened.port != nullptr, "ppdev: the backend opens the port", opened.refusal);
    if (!opened.port)
        return;
    PortBackend& port = *opened.port;
    // The direction goes first: bit 5 of control is clear in 0x00, which makes the data lines
    // outputs, and set in 0xFF, which makes them inputs.
    port.Out(kLpt1Control, 0x00); // output
    port.Out(kLpt1Data, 0x5A);
    Check(port.In(kLpt1Data) == 0x5A, "backend: data written in output mode reads back");
    port.Out(kLpt1Control, 0xFF); // input, as every sampling value
    Check((port.In(kLpt1Control) & kControlInputBit) != 0,
          "backend: the bidirectional check sees bit 5");
    Check(port.In(kLpt1Data) == 0xFF, "backend: input mode reads the lines");
    // Out and In hand back no error themselves, so this one question covers the accesses above.
    Check(port.TakeFailure().empty(), "backend: no request failed");
    // While the program holds it, a second claim is refused.
    Check(!ProbePpdevPort(kDevice, CreateSystemPpdevIo()).empty(),
          "ppdev: a port held by the program is refused to a second claimant");
    // Destroying the backend is what gives up the claim; the probe after it would be refused
    // otherwise.
    opened.port.reset();
    Check(ProbePpdevPort(kDevice, CreateSystemPpdevIo()).empty(),
          "ppdev: after the backend is gone the port is usable again");
}

void CheckKernelList() {
    const auto ports = ListParports();
    // The size is tested first, so an empty list fails the check without touching its first entry.
    const bool one = ports.size() == 1 && ports[0].base == kLpt1Data && !ports[0].high &&
                     ports[0].device == kDevice;
    Check(one, "kernel list: parport0 at 0x378, no high block, /dev/parport0");
    // Check does not stop on failure, so the list may still be empty here and needs its own guard.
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

// The ECR of QEMU's port is looked for at 0x77A, where it has none.
void CheckEcr(const IoPortMap& withEcr) {
    // The caller must already have been granted the ECR's address too: port I/O without permission
    // ends the process with a signal.
    const auto port = CreateLptPort(withEcr);
    // Read first for the comparison below. A card that decodes only ten address bits takes 0x77A
    // for 0x37A, the control register, so probing for an ECR can disturb control.
    const uint8_t control = port->In(kLpt1Control);
    Check(!EcrPresent(*port), "direct I/O: no ECR at 0x77a (QEMU's port has none): \"no ECR\"");
    Check(port->In(kLpt1Control) == control, "direct I/O: the ECR probe leaves control as it was",
          Hex(port->In(kLpt1Control)) + " after " + Hex(control));
}

std::string StatusLine(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // With the colon, a field can't match a longer name that starts the same way.
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            // Joins the values with single spaces, so the tab-separated "Uid: 1000 1000 1000 1000"
            // compares as plain text. A field not found gives an empty string.
            std::istringstream values(line.substr(prefix.size()));
            std::string words, word;
            while (values >> word)
                words += (words.empty() ? "" : " ") + word;
            return words;
        }
    }
    return {};
}

uid_t OwnerOf(const char* path) {
    struct stat status {};
    // A failed stat gives the largest uid_t, which is no valid user, so it equals no expected
    // owner.
    return ::stat(path, &status) == 0 ? status.st_uid : static_cast<uid_t>(-1);
}

// A root login: uid 0 with the capabilities that reach files, CAP_SYS_RAWIO gone.
void CheckDirect() {
    const IoPortMap lpt1 = MapForBase(kLpt1Data); // the kernel lists no high address
    IoPortMap withEcr = lpt1;
    withEcr.ecr = LegacyEcrAddress(kLpt1Data);
    const LptAccessResult grant = RequestLptAccess(withEcr);
    Check(grant.granted, "direct I/O: ioperm at 0x378 and 0x77a as root",
          std::strerror(grant.error));
    if (!grant.granted)
        return;
    auto port = CreateLptPort(lpt1);
    Check(PortAnswers(*port), "direct I/O: the presence check finds the port at 0x378");
    CheckEcr(withEcr);
    const IoPortMap empty = MapForBase(0x278);
    const bool emptyGranted = RequestLptAccess(empty).granted;
    // The port is touched only if the grant succeeded; reading an address without permission would
    // kill the process.
    Check(emptyGranted && !PortAnswers(*CreateLptPort(empty)),
          "direct I/O: the presence check finds nothing at 0x278");

    // Can't be undone in this process, so all that needs CAP_SYS_RAWIO comes before it.
    // Permissions from ioperm outlast the capability, which is why the port made earlier is asked
    // again below.
    const PrivilegeResult given = GiveUpSystemPrivileges();
    Check(!given.Failed() && given.outcome == PrivilegeOutcome::kRootLogin,
          "root login: privileges given up, uid 0 kept",
          given.Failed() ? DescribeFailure(given) : "another outcome");
    const auto caps = ProcessCapabilities();
    // The four capabilities are numbers 0 to 3, so the mask is 1 + 2 + 4 + 8 = 0xf. The bounding
    // set matters as well: a program executed by uid 0 would otherwise regain capabilities up to
    // that limit.
    Check(caps && caps->effective == kRootFileCapabilities &&
              caps->permitted == kRootFileCapabilities && caps->inheritable == 0 &&
              caps->ambient == 0 && caps->bounding == kRootFileCapabilities,
          "root login: /proc/self/status shows only CAP_CHOWN, CAP_DAC_OVERRIDE, "
          "CAP_DAC_READ_SEARCH, CAP_FOWNER (CapEff, CapPrm, CapBnd 0xf; CapInh, CapAmb 0)");
    Check(PortAnswers(*port), "root login: the port granted before still answers");
    // An address not requested earlier in this phase, so no former grant is involved.
    const LptAccessResult again = RequestLptAccess(MapForBase(0x3BC));
    Check(!again.granted && again.error == EPERM,
          "root login: a new port is refused afterwards (EPERM)", std::strerror(again.error));
    // The user's folder (mode 755): root writes there by CAP_DAC_OVERRIDE alone.
    const bool written = static_cast<bool>(std::ofstream("/home/tester/zephtora.cfg") << "x\n");
    // The owner is compared too, since a folder belonging to root would accept the file without
    // any capability.
    Check(written && OwnerOf("/home/tester") == 1000,
          "root login: a file is written into a folder another user owns");
}

// One sweep as the capture thread takes it: the set-up, the settling run,
// then conversions; QEMU's undriven data lines read 0xff in input mode.
bool SweepReadsTheLines(PortBackend& port, std::FILE* csv) {
    // The sampling functions below take no port and work on the one set here. It is unset before
    // returning, so no pointer is left to a port the caller then destroys.
    SetPortBackend(&port);
    const bool bidirectional = CheckBidirectional();
    SetBidirectionalMode();
    SettleStrobe(1);
    bool undriven = true;
    for (int i = 0; i < 1000; ++i) {
        const uint8_t code = ConvertSample(1);
        // One differing code makes the result false for good, but the loop runs on so the file
        // gets all 1000 rows.
        undriven = undriven && code == 0xFF;
        std::fprintf(csv, "%d,%u\n", i, code);
    }
    SetPortBackend(nullptr);
    return bidirectional && undriven;
}

void CheckSwitch() {
    const char* sudoUid = std::getenv("SUDO_UID");
    const char* sudoGid = std::getenv("SUDO_GID");
    Check(::geteuid() == 0 && sudoUid && sudoGid,
          "switch: started as root with SUDO_UID and SUDO_GID");
    const IoPortMap lpt1 = MapForBase(kLpt1Data);
    const LptAccessResult grant = RequestLptAccess(lpt1);
    Check(grant.granted, "switch: ioperm at 0x378 as root", std::strerror(grant.error));
    // The other thing only root may take here: the device, opened and claimed.
    PpdevOpenResult device = OpenPpdevPort(kDevice, CreateSystemPpdevIo());
    Check(device.port != nullptr, "switch: /dev/parport0 opened as root", device.refusal);
    // Tested only after both requests, so one run reports each missing condition.
    if (!grant.granted || !device.port || !sudoUid || !sudoGid)
        return;
    // Copied, because a later change to the environment may invalidate what getenv returned.
    const std::string uid = sudoUid;
    const std::string gid = sudoGid;

    const PrivilegeResult given = GiveUpSystemPrivileges();
    Check(!given.Failed() && given.outcome == PrivilegeOutcome::kInvokingUser &&
              std::to_string(given.uid) == uid,
          "switch: the process became the user SUDO_UID names",
          given.Failed() ? DescribeFailure(given) : "another outcome");
    const std::string uids = StatusLine("Uid");
    // The four are the real, effective, saved and filesystem ids. A 0 left as the saved id would
    // let the process become root again.
    Check(uids == uid + " " + uid + " " + uid + " " + uid,
          "switch: /proc/self/status shows Uid " + uid + " four times", uids);
    const std::string gids = StatusLine("Gid");
    Check(gids == gid + " " + gid + " " + gid + " " + gid,
          "switch: /proc/self/status shows Gid " + gid + " four times", gids);
    const auto caps = ProcessCapabilities();
    Check(caps && caps->effective == 0 && caps->permitted == 0 && caps->inheritable == 0 &&
              caps->ambient == 0,
          "switch: no capability left (CapEff, CapPrm, CapInh, CapAmb 0)");
    // Really attempts the return, as success here would show an id or capability left behind.
    Check(::setresuid(0, 0, 0) != 0 && ::geteuid() != 0, "switch: there is no way back to root");
    const char* home = std::getenv("HOME");
    Check(home && std::string(home) == "/home/tester", "switch: HOME is the user's",
          home ? home : "unset");

    Check(PortAnswers(*device.port) && device.port->TakeFailure().empty(),
          "switch: the device opened before still answers through ppdev");
    // Releases the claim before direct I/O drives the same registers at 0x378.
    device.port.reset();

    // Made after the switch, yet it works on the permission granted while still root.
    auto port = CreateLptPort(lpt1);
    Check(PortAnswers(*port), "switch: the port granted before still answers (output mode)");
    // A relative name, so the phase has to be started in the user's folder.
    std::FILE* csv = std::fopen("sweep.csv", "w");
    Check(csv != nullptr, "switch: the sweep's file is created in the user's folder",
          std::strerror(errno));
    if (!csv)
        return;
    const bool swept = SweepReadsTheLines(*port, csv);
    std::fclose(csv);
    Check(swept, "switch: a direct-I/O sweep of 1000 conversions at 0x378 reads the lines");
    Check(std::to_string(OwnerOf("sweep.csv")) == uid, "switch: the sweep's file belongs to " + uid,
          std::to_string(OwnerOf("sweep.csv")));
    const LptAccessResult again = RequestLptAccess(MapForBase(0x3BC));
    Check(!again.granted && again.error == EPERM,
          "switch: a new port is refused afterwards (EPERM)", std::strerror(again.error));
}

} // namespace

// One phase a run: privileges are given up for good, and the lp phase needs lp to hold the port
// that the ppdev phase needs free. Exits with 0 when all checks held, 1 on a failure, 2 on an
// unknown phase.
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
    } else if (phase == "switch") {
        CheckSwitch();
    } else {
        std::fprintf(stderr, "usage: port_check ppdev|lp|direct|switch\n");
        return 2;
    }
    return g_nFailures == 0 ? 0 : 1;
}
