// The ppdev device file and its ioctls on Linux.

#include "platform/ppdev_port.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {
namespace {

// Owns one file descriptor, -1 while none is open. Failures come back as errno values, and the
// destructor closes whatever is still open.
class LinuxPpdevIo final : public PpdevIo {
  public:
    ~LinuxPpdevIo() override { Close(); }

    int Open(const std::string& path) override {
        m_fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        return m_fd < 0 ? errno : 0;
    }

    // Pairs each request with the argument type its ioctl takes. The three requests without an
    // argument leave value untouched.
    int Ioctl(PpdevRequest request, unsigned& value) override {
        switch (request) {
        case PpdevRequest::kExclusive:
            return Call(PPEXCL, nullptr);
        case PpdevRequest::kClaim:
            return Call(PPCLAIM, nullptr);
        case PpdevRequest::kRelease:
            return Call(PPRELEASE, nullptr);
        case PpdevRequest::kGetModes:
            return CallWith<unsigned int>(PPGETMODES, value);
        case PpdevRequest::kWriteData:
            return CallWith<unsigned char>(PPWDATA, value);
        case PpdevRequest::kReadData:
            return CallWith<unsigned char>(PPRDATA, value);
        case PpdevRequest::kReadStatus:
            return CallWith<unsigned char>(PPRSTATUS, value);
        case PpdevRequest::kReadControl:
            return CallWith<unsigned char>(PPRCONTROL, value);
        case PpdevRequest::kWriteControl:
            return CallWith<unsigned char>(PPWCONTROL, value);
        case PpdevRequest::kDataDir:
            return CallWith<int>(PPDATADIR, value);
        }
        // Reached only by a value outside the enumeration, since every enumerator returns above.
        return EINVAL;
    }

    void Close() override {
        if (m_fd >= 0)
            ::close(m_fd);
        // Makes a second Close harmless, such as the destructor's after an explicit one; the old
        // number may by then belong to another file.
        m_fd = -1;
    }

  private:
    int Call(unsigned long request, void* arg) {
        return ::ioctl(m_fd, request, arg) == 0 ? 0 : errno;
    }

    // The request's own argument type, in and out through value.
    template <typename T> int CallWith(unsigned long request, unsigned& value) {
        // The driver reads or writes just the size of the request's type. Handing it the wider
        // unsigned directly would touch only some of its bytes, and which ones depends on the byte
        // order.
        T arg = static_cast<T>(value);
        const int error = Call(request, &arg);
        value = static_cast<unsigned>(arg);
        return error;
    }

    int m_fd = -1;
};

// The shared header spells this bit out itself, so it needs no Linux header; a mismatch with the
// kernel's value stops the build here.
static_assert(kPpdevModeTristate == PARPORT_MODE_TRISTATE);

} // namespace

std::unique_ptr<PpdevIo> CreateSystemPpdevIo() {
    return std::make_unique<LinuxPpdevIo>();
}

} // namespace platform
