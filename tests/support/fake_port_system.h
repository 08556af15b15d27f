#pragma once
// The system's ways to a port, for tests: direct I/O granted or refused per
// base, ppdev devices behind fake device files, the kernel's port list, and a
// log of what was tried in which order.

#include "acquisition/port_access.h"
#include "platform/lpt1_registers.h"
#include "support/fake_ppdev.h"

#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// A backend that says where it came from and when it is closed. A present
// port reads back its data register in output mode; an absent one is empty
// I/O space (0xFF). Where it has an ECR, the ECR keeps its mode bits and
// shows its FIFO empty; elsewhere the ECR's address is empty I/O space too.
class TaggedPort final : public platform::PortBackend {
  public:
    TaggedPort(std::string tag, std::vector<std::string>* log, bool present = true,
               bool hasEcr = false)
        : m_tag(std::move(tag)), m_log(log), m_bPresent(present), m_bEcr(hasEcr) {}
    ~TaggedPort() override { m_log->push_back("closed " + m_tag); }
    uint8_t In(uint16_t address) override {
        if (!m_bPresent)
            return 0xFF;
        if (address == platform::kLpt1Control)
            return m_control;
        if (address == platform::kLpt1Data)
            return (m_control & platform::kControlInputBit) ? 0xFF : m_data;
        if (address == platform::kLpt1Ecr)
            return m_bEcr ? static_cast<uint8_t>((m_ecr & 0xFC) | 0x01) : 0xFF;
        return 0;
    }
    void Out(uint16_t address, uint8_t value) override {
        if (address == platform::kLpt1Control)
            m_control = value;
        else if (address == platform::kLpt1Data)
            m_data = value;
        else if (address == platform::kLpt1Ecr)
            m_ecr = value;
    }
    const std::string& Tag() const { return m_tag; }

  private:
    std::string m_tag;
    std::vector<std::string>* m_log;
    bool m_bPresent;
    bool m_bEcr;
    uint8_t m_control = 0x0C;
    uint8_t m_data = 0;
    uint8_t m_ecr = 0x15; // standard mode, FIFO empty
};

class FakePortSystem final : public PortSystem {
  public:
    // errno of a direct I/O request per base; bases not listed get directError.
    std::map<uint16_t, int> directErrors;
    int directError = EPERM;
    // Granted bases where no port answers (a card elsewhere, empty I/O space).
    std::set<uint16_t> emptyBases;
    // Bases whose port has an ECR at base + 0x402 (the others have none there).
    std::set<uint16_t> ecrBases;
    // Device files; a path not listed does not exist.
    std::map<std::string, std::shared_ptr<FakePpdevDevice>> devices;
    std::vector<platform::ParportInfo> parports;
    std::string ioPorts;
    std::vector<std::string> log; // "direct 0x378/0x77a", "open /dev/parport0", ...

    std::shared_ptr<FakePpdevDevice> AddDevice(const std::string& path, int openError = 0,
                                               bool tristate = true) {
        auto device = std::make_shared<FakePpdevDevice>();
        device->openError = openError;
        if (!tristate)
            device->modes = 1u;
        devices[path] = device;
        return device;
    }

    platform::LptAccessResult RequestDirect(const platform::IoPortMap& map) override {
        log.push_back("direct " + MapText(map));
        const auto found = directErrors.find(map.base);
        const int error = found == directErrors.end() ? directError : found->second;
        return {error == 0, error};
    }
    std::unique_ptr<platform::PortBackend> CreateDirect(const platform::IoPortMap& map) override {
        const bool ecr = map.ecr && *map.ecr == map.base + 0x402 && ecrBases.count(map.base);
        return std::make_unique<TaggedPort>("direct " + MapText(map), &log,
                                            emptyBases.count(map.base) == 0, ecr);
    }
    platform::PpdevOpenResult OpenDevice(const std::string& path) override {
        log.push_back("open " + path);
        platform::PpdevOpenResult result = platform::OpenPpdevPort(path, FakeIo(Device(path)));
        if (result.port)
            result.port = std::make_unique<TaggedPort>(path, &log);
        return result;
    }
    std::string ProbeDevice(const std::string& path) override {
        log.push_back("probe " + path);
        return platform::ProbePpdevPort(path, FakeIo(Device(path)));
    }
    std::vector<platform::ParportInfo> Parports() override { return parports; }
    std::string IoPortList() override { return ioPorts; }
    std::unique_ptr<platform::PortBackend> CreateSimulated() override {
        log.push_back("simulated");
        return std::make_unique<TaggedPort>("simulated", &log);
    }

    // "0x378/0x77a", or "0x378/no ECR".
    static std::string MapText(const platform::IoPortMap& map) {
        return Hex(map.base) + "/" + (map.ecr ? Hex(*map.ecr) : std::string("no ECR"));
    }

    static std::string Hex(uint16_t value) {
        char text[8];
        std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(value));
        return text;
    }

  private:
    std::shared_ptr<FakePpdevDevice> Device(const std::string& path) {
        const auto found = devices.find(path);
        if (found != devices.end())
            return found->second;
        auto missing = std::make_shared<FakePpdevDevice>();
        missing->openError = ENOENT;
        return missing;
    }
};

inline platform::ParportInfo Parport(const char* name, std::optional<uint16_t> base,
                                     std::optional<uint16_t> high, const char* device) {
    return {name, base, high, device};
}
