#include "platform/ppdev_port.h"

#include "platform/lpt1_registers.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {
namespace {

// The four control lines ppdev writes; the direction (bit 5) is its own request.
constexpr uint8_t kControlLines = 0x0F;

const char* RequestName(PpdevRequest request) {
    switch (request) {
    case PpdevRequest::kExclusive:
        return "PPEXCL";
    case PpdevRequest::kClaim:
        return "PPCLAIM";
    case PpdevRequest::kRelease:
        return "PPRELEASE";
    case PpdevRequest::kGetModes:
        return "PPGETMODES";
    case PpdevRequest::kWriteData:
        return "PPWDATA";
    case PpdevRequest::kReadData:
        return "PPRDATA";
    case PpdevRequest::kReadStatus:
        return "PPRSTATUS";
    case PpdevRequest::kReadControl:
        return "PPRCONTROL";
    case PpdevRequest::kWriteControl:
        return "PPWCONTROL";
    case PpdevRequest::kDataDir:
        return "PPDATADIR";
    }
    return "ioctl";
}

class PpdevPort final : public PortBackend {
  public:
    PpdevPort(std::string path, std::unique_ptr<PpdevIo> io)
        : m_path(std::move(path)), m_io(std::move(io)) {}

    ~PpdevPort() override {
        unsigned none = 0;
        m_io->Ioctl(PpdevRequest::kRelease, none);
        m_io->Close();
    }

    uint8_t In(uint16_t address) override {
        switch (address) {
        case kLpt1Data:
            return Read(PpdevRequest::kReadData);
        case kLpt1Status:
            return Read(PpdevRequest::kReadStatus);
        case kLpt1Control:
            // ppdev answers the four lines only; the rest is what was written,
            // with the direction as it was set.
            return static_cast<uint8_t>((Read(PpdevRequest::kReadControl) & kControlLines) |
                                        (m_byControl & ~kControlLines));
        case kLpt1Ecr:
            return kPpdevEcrValue;
        default:
            return 0xFF;
        }
    }

    void Out(uint16_t address, uint8_t value) override {
        switch (address) {
        case kLpt1Data:
            Write(PpdevRequest::kWriteData, value);
            break;
        case kLpt1Control:
            WriteControl(value);
            break;
        default:
            break; // the ECR is the kernel's: writes to it are dropped
        }
    }

    std::string TakeFailure() override { return std::exchange(m_failure, {}); }

  private:
    uint8_t Read(PpdevRequest request) {
        unsigned value = 0;
        Note(request, m_io->Ioctl(request, value));
        return static_cast<uint8_t>(value);
    }

    void Write(PpdevRequest request, unsigned value) { Note(request, m_io->Ioctl(request, value)); }

    // The first failure is the one that says what happened; the ones that
    // follow it (every request of a port that is gone) add nothing.
    void Note(PpdevRequest request, int error) {
        if (error && m_failure.empty())
            m_failure =
                m_path + ": " + RequestName(request) + " failed (" + std::strerror(error) + ")";
    }

    // The direction goes through its own request, and only when it changes:
    // ppdev does not switch it through the control write (it logs the attempt).
    void WriteControl(uint8_t value) {
        const uint8_t input = value & kControlInputBit;
        if (input != (m_byControl & kControlInputBit))
            Write(PpdevRequest::kDataDir, input ? 1u : 0u);
        m_byControl = value;
        Write(PpdevRequest::kWriteControl, value & kControlLines);
    }

    std::string m_path;
    std::unique_ptr<PpdevIo> m_io;
    std::string m_failure;
    // Last control value written; at the claim the data lines drive (output).
    uint8_t m_byControl = 0;
};

constexpr const char* kJoinGroupLp =
    "the user must be a member of the group lp: sudo usermod -aG lp $USER, then log in again";
constexpr const char* kLoadModules = "sudo modprobe -a parport_pc ppdev";

// Why the device file does not open.
std::string OpenRefusal(const std::string& path, int error) {
    switch (error) {
    case ENOENT:
        return path + " does not exist (are the modules parport_pc and ppdev loaded? " +
               kLoadModules + ")";
    case ENXIO:
    case ENODEV:
        return path + " has no driver behind it (is the module ppdev loaded? " + kLoadModules + ")";
    case EACCES:
    case EPERM:
        return path + ": permission denied (" + kJoinGroupLp + ")";
    case EBUSY:
        return path + " is claimed by another program";
    default:
        return path + ": " + std::strerror(error);
    }
}

// Why the port is not granted at the claim, where the kernel registers it.
std::string ClaimRefusal(const std::string& path, int error) {
    switch (error) {
    case ENXIO:
        return path +
               " is registered by another driver, such as lp (the printer driver), or by another "
               "program: unload lp with sudo rmmod lp, and keep it from loading at start-up with "
               "a line \"blacklist lp\" in a file in /etc/modprobe.d/ and no line lp in "
               "/etc/modules";
    case EBUSY:
        return path + " is claimed by another program";
    case EACCES:
    case EPERM:
        return path + ": permission denied (" + kJoinGroupLp + ")";
    default:
        return path + ": the claim of the port failed (" + std::strerror(error) + ")";
    }
}

// Why the port's modes cannot be asked: the port behind the device is gone.
std::string ModesRefusal(const std::string& path, int error) {
    if (error == ENODEV || error == ENXIO)
        return path + " has no port behind it any more (card removed, or parport_pc unloaded?)";
    return path + ": asking the port's modes failed (" + std::strerror(error) + ")";
}

std::string NotBidirectional(const std::string& path) {
    return path + " cannot read its data lines (no PS/2 bidirectional mode)";
}

PpdevOpenResult Refused(int error, std::string why) {
    return {nullptr, error, std::move(why)};
}

} // namespace

PpdevOpenResult OpenPpdevPort(const std::string& path, std::unique_ptr<PpdevIo> io) {
    if (!io)
        return Refused(ENOSYS, path + ": this system has no ppdev driver");
    if (const int error = io->Open(path))
        return Refused(error, OpenRefusal(path, error));
    unsigned none = 0;
    int error = io->Ioctl(PpdevRequest::kExclusive, none);
    if (!error)
        error = io->Ioctl(PpdevRequest::kClaim, none);
    if (error) {
        // ENXIO at the claim is also the answer for a port that is gone;
        // the modes, asked without a claim, tell the two apart.
        unsigned modes = 0;
        const int modesError = error == ENXIO ? io->Ioctl(PpdevRequest::kGetModes, modes) : 0;
        io->Close();
        if (modesError)
            return Refused(error, ModesRefusal(path, modesError));
        return Refused(error, ClaimRefusal(path, error));
    }
    unsigned modes = 0;
    error = io->Ioctl(PpdevRequest::kGetModes, modes);
    if (error || !(modes & kPpdevModeTristate)) {
        io->Ioctl(PpdevRequest::kRelease, none);
        io->Close();
        return Refused(error, error ? ModesRefusal(path, error) : NotBidirectional(path));
    }
    return {std::make_unique<PpdevPort>(path, std::move(io)), 0, {}};
}

std::string ProbePpdevPort(const std::string& path, std::unique_ptr<PpdevIo> io) {
    // The claim is what finds another driver on the port, so the probe makes
    // it, and gives the port back at once.
    return OpenPpdevPort(path, std::move(io)).refusal;
}

} // namespace platform
