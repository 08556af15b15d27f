#pragma once
// A ppdev device for tests that behaves as the kernel's ppdev driver over
// parport_pc does (drivers/char/ppdev.c, drivers/parport/share.c):
// - open succeeds whenever the driver is there; it registers nothing;
// - PPEXCL only notes the wish for exclusive access (EINVAL once registered
//   without it);
// - PPCLAIM registers the device at its first call: ENXIO when the port is
//   gone, when another device holds it exclusively, or when exclusive access
//   is asked and any other device (the lp printer driver) is registered; a
//   second claim is EINVAL; a claim restores the port's initial state
//   (control 0x0C, data lines driven);
// - PPGETMODES needs no claim (ENODEV when the port is gone); every other
//   request needs the claim (EINVAL without it);
// - PPRCONTROL answers the four control lines as last written; a PPWCONTROL
//   with bit 5 set turns the data lines to input, as parport_pc does;
//   PPDATADIR sets the direction both ways; PPRDATA answers the lines outside
//   in input mode and the byte written in output mode;
// - close releases and unregisters.
// Every request is recorded with its value; failures can be injected per
// request to stand for a port that stops answering, or a port can go away
// after a number of reads.

#include "platform/ppdev_port.h"

#include <cerrno>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct PpdevCall {
    platform::PpdevRequest request;
    unsigned value; // what was written, or what the read answered
    bool operator==(const PpdevCall&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PpdevCall& call) {
    return out << "request " << static_cast<int>(call.request) << " value 0x" << std::hex
               << call.value << std::dec;
}

// The kernel's side: the port, the drivers registered on it, and the one
// open file's state.
struct FakePpdevDevice {
    // Open: ENOENT (no device file), EACCES (not in group lp), ENXIO (no driver).
    int openError = 0;
    bool portPresent = true;            // parport_find_number finds the port
    bool otherDeviceRegistered = false; // lp, or another program's non-exclusive ppdev
    bool otherExclusive = false;        // another program holds the port exclusively
    unsigned modes = platform::kPpdevModeTristate | 1u; // PARPORT_MODE_PCSPP | TRISTATE
    // Lines read in input mode; the status lines.
    std::map<platform::PpdevRequest, unsigned> reads;
    // Injected answers: a request that fails with this errno (a port that
    // stops answering, or an answer the driver does not give today).
    std::map<platform::PpdevRequest, int> errors;
    // When not negative: the data reads still answered. The read after the
    // last of them and every request from then on fail with goneError, as
    // when the card is unplugged in the middle of a run.
    long long readsBeforeGone = -1;
    int goneError = ENODEV;
    bool gone = false;

    std::string openedPath;
    bool open = false;
    bool exclusive = false;
    bool registered = false;
    bool claimed = false;
    bool dataInput = false;
    unsigned dataLatch = 0;
    unsigned controlLines = 0x0C;
    std::vector<PpdevCall> calls;
};

class FakePpdevIo final : public platform::PpdevIo {
  public:
    explicit FakePpdevIo(std::shared_ptr<FakePpdevDevice> device) : m_device(std::move(device)) {}

    int Open(const std::string& path) override {
        m_device->openedPath = path;
        if (m_device->openError)
            return m_device->openError;
        m_device->open = true;
        m_device->exclusive = m_device->registered = m_device->claimed = false;
        return 0;
    }

    int Ioctl(platform::PpdevRequest request, unsigned& value) override {
        const int error = Answer(request, value);
        m_device->calls.push_back({request, value});
        return error;
    }

    void Close() override {
        m_device->open = false;
        m_device->claimed = m_device->registered = m_device->exclusive = false;
    }

  private:
    int Answer(platform::PpdevRequest request, unsigned& value) {
        using platform::PpdevRequest;
        FakePpdevDevice& d = *m_device;
        if (const auto injected = d.errors.find(request); injected != d.errors.end())
            return injected->second;
        if (d.readsBeforeGone == 0 && request == PpdevRequest::kReadData)
            d.gone = true;
        if (d.gone)
            return d.goneError;
        if (d.readsBeforeGone > 0 && request == PpdevRequest::kReadData)
            --d.readsBeforeGone;
        switch (request) {
        case PpdevRequest::kExclusive:
            if (d.registered)
                return d.exclusive ? 0 : EINVAL;
            d.exclusive = true;
            return 0;
        case PpdevRequest::kClaim:
            return Claim();
        case PpdevRequest::kGetModes:
            if (!d.portPresent)
                return ENODEV;
            value = d.modes;
            return 0;
        default:
            break;
        }
        if (!d.claimed)
            return EINVAL;
        switch (request) {
        case PpdevRequest::kRelease:
            d.claimed = false;
            return 0;
        case PpdevRequest::kWriteData:
            d.dataLatch = value & 0xFF;
            return 0;
        case PpdevRequest::kReadData:
            value = d.dataInput ? d.reads[PpdevRequest::kReadData] : d.dataLatch;
            return 0;
        case PpdevRequest::kReadStatus:
            value = d.reads[PpdevRequest::kReadStatus];
            return 0;
        case PpdevRequest::kReadControl:
            value = d.controlLines;
            return 0;
        case PpdevRequest::kWriteControl:
            if (value & 0x20)
                d.dataInput = true;
            d.controlLines = value & 0x0F;
            return 0;
        case PpdevRequest::kDataDir:
            d.dataInput = value != 0;
            return 0;
        default:
            return EINVAL;
        }
    }

    int Claim() {
        FakePpdevDevice& d = *m_device;
        if (d.claimed)
            return EINVAL;
        if (!d.registered) {
            if (!d.portPresent || d.otherExclusive || (d.exclusive && d.otherDeviceRegistered))
                return ENXIO;
            d.registered = true;
        }
        d.claimed = true;
        d.dataInput = false;
        d.controlLines = 0x0C;
        return 0;
    }

    std::shared_ptr<FakePpdevDevice> m_device;
};

inline std::unique_ptr<platform::PpdevIo> FakeIo(const std::shared_ptr<FakePpdevDevice>& device) {
    return std::make_unique<FakePpdevIo>(device);
}
