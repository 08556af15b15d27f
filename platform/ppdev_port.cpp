#include "platform/ppdev_port.h"

#include "platform/lpt1_registers.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// The four control lines ppdev writes; the direction (bit 5) is its own request.
constexpr uint8_t kControlLines = 0x0F;

class PpdevPort final : public PortBackend {
  public:
    explicit PpdevPort(std::unique_ptr<PpdevIo> io) : m_io(std::move(io)) {}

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

  private:
    uint8_t Read(PpdevRequest request) {
        unsigned value = 0;
        m_io->Ioctl(request, value);
        return static_cast<uint8_t>(value);
    }

    void Write(PpdevRequest request, unsigned value) { m_io->Ioctl(request, value); }

    // The direction goes through its own request, and only when it changes:
    // ppdev does not switch it through the control write (it logs the attempt).
    void WriteControl(uint8_t value) {
        const uint8_t input = value & kControlInputBit;
        if (input != (m_byControl & kControlInputBit))
            Write(PpdevRequest::kDataDir, input ? 1u : 0u);
        m_byControl = value;
        Write(PpdevRequest::kWriteControl, value & kControlLines);
    }

    std::unique_ptr<PpdevIo> m_io;
    // Last control value written; at the claim the data lines drive (output).
    uint8_t m_byControl = 0;
};

std::string Refusal(const std::string& path, int error) {
    switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return path + " does not exist (is the module ppdev loaded?)";
    case EACCES:
    case EPERM:
        return path + ": permission denied (the user must be a member of the group lp)";
    case EBUSY:
        return path + " is in use by another program";
    default:
        return path + ": " + std::strerror(error);
    }
}

PpdevOpenResult Refused(const std::string& path, int error) {
    return {nullptr, error, Refusal(path, error)};
}

std::string NotBidirectional(const std::string& path) {
    return path + " cannot read its data lines (no PS/2 bidirectional mode)";
}

bool CanReadDataLines(PpdevIo& io) {
    unsigned modes = 0;
    return io.Ioctl(PpdevRequest::kGetModes, modes) == 0 && (modes & kPpdevModeTristate);
}

} // namespace

PpdevOpenResult OpenPpdevPort(const std::string& path, std::unique_ptr<PpdevIo> io) {
    if (!io)
        return Refused(path, ENOSYS);
    if (const int error = io->Open(path))
        return Refused(path, error);
    unsigned none = 0;
    int error = io->Ioctl(PpdevRequest::kExclusive, none);
    if (!error)
        error = io->Ioctl(PpdevRequest::kClaim, none);
    if (error) {
        io->Close();
        return Refused(path, error);
    }
    if (!CanReadDataLines(*io)) {
        io->Ioctl(PpdevRequest::kRelease, none);
        io->Close();
        return {nullptr, 0, NotBidirectional(path)};
    }
    return {std::make_unique<PpdevPort>(std::move(io)), 0, {}};
}

std::string ProbePpdevPort(const std::string& path, std::unique_ptr<PpdevIo> io) {
    if (!io)
        return Refusal(path, ENOSYS);
    if (const int error = io->Open(path))
        return Refusal(path, error);
    const bool readable = CanReadDataLines(*io);
    io->Close();
    return readable ? std::string() : NotBidirectional(path);
}

} // namespace platform
