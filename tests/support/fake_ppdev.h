#pragma once
// A ppdev device for tests: records every request with its value and answers
// reads from the test's settings. The test keeps the device; the port owns
// only the io object that talks to it.

#include "platform/ppdev_port.h"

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

struct FakePpdevDevice {
    int openError = 0;
    std::map<platform::PpdevRequest, int> errors;
    unsigned modes = platform::kPpdevModeTristate | 1u;
    std::map<platform::PpdevRequest, unsigned> reads;
    std::string openedPath;
    bool open = false;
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
        return 0;
    }

    int Ioctl(platform::PpdevRequest request, unsigned& value) override {
        using platform::PpdevRequest;
        if (request == PpdevRequest::kGetModes)
            value = m_device->modes;
        else if (request == PpdevRequest::kReadData || request == PpdevRequest::kReadStatus ||
                 request == PpdevRequest::kReadControl)
            value = m_device->reads[request];
        m_device->calls.push_back({request, value});
        const auto error = m_device->errors.find(request);
        return error == m_device->errors.end() ? 0 : error->second;
    }

    void Close() override { m_device->open = false; }

  private:
    std::shared_ptr<FakePpdevDevice> m_device;
};

inline std::unique_ptr<platform::PpdevIo> FakeIo(const std::shared_ptr<FakePpdevDevice>& device) {
    return std::make_unique<FakePpdevIo>(device);
}
