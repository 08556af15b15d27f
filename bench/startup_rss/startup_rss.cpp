// Start-up time and peak memory of the oscilloscope beside a bare Qt main
// window, as a user sees them: each program is started on the X display in
// DISPLAY and timed from the moment it is spawned to the moment its main
// window is mapped (with the processor time its threads had by then, a figure
// less disturbed by other work on a shared machine); three seconds later its peak resident size
// (VmHWM) is read, and the program is ended with SIGTERM. The two programs take turns, so a busy
// machine weighs on both alike; the figures that matter are the ratio and the difference of the
// medians.
//
// Run by hand (not by CI), on a display of its own without a window manager
// or with one:
//     Xvfb :20 & DISPLAY=:20 build/release/bench/startup_rss/startup_rss [--runs 5]
// --program PATH measures another build of the oscilloscope (an absolute path).
// The oscilloscope starts in a fresh folder with a configuration that turns
// the sampling-speed measurement off and otherwise holds the defaults
// (6000 samples, demo signal), and with a fresh application profile.

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kMapTimeout = std::chrono::seconds(20);
constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kExitTimeout = std::chrono::seconds(5);

struct Program {
    const char* name;
    const char* path;
};

struct Sample {
    double startupMs = 0;
    double cpuMs = 0; // processor time of all its threads up to the map
    double peakRssMb = 0;
};

// The 47-byte configuration, little-endian: the defaults, the speed
// measurement off, nothing saved at exit.
std::vector<uint8_t> MeasurementConfiguration() {
    std::vector<uint8_t> bytes;
    auto put = [&bytes](uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    auto putFloat = [&put](float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        put(bits, 4);
    };
    put(1, 2);    // wait cycles
    put(1, 1);    // start with the demo signal
    put(6000, 4); // samples per sweep
    put(26, 4);   // trigger level
    put(1, 4);    // software trigger
    put(1, 4);    // rising slope
    put(50, 2);   // time-base slider: 1 pixel per sample
    put(10, 2);   // Y-base slider: 1 pixel per code
    put(50, 2);   // input-correction slider: 1.0
    put(0, 1);    // save at exit: off
    put(0, 1);    // measure the speed at start: off
    putFloat(1.0f);
    putFloat(1.0f);
    put(409, 4);
    put(82, 4);
    put(0, 4);
    return bytes;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}

// Peak resident set of a running process, in megabytes (10^6 bytes).
std::optional<double> PeakRssMb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) * 1024.0 / 1e6;
    return std::nullopt;
}

// Processor time a process has had so far, all threads, in milliseconds:
// less disturbed than the wall clock by other work on a shared machine.
double CpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long runNs = 0;
        if (schedstat >> runNs)
            total += static_cast<double>(runNs) / 1e6;
    }
    return total;
}

class Display {
  public:
    Display() : m_connection(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        Watch(m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    }
    ~Display() { xcb_disconnect(m_connection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool Ok() const { return !xcb_connection_has_error(m_connection); }

    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // Waits until a top-level window (not a menu or tooltip) is mapped.
    // Top-level windows are watched from their creation on, so the map is
    // seen also where a window manager reparents them first.
    bool WaitForMap(Clock::time_point deadline, pid_t child) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool mapped = IsTopLevelMap(event);
                std::free(event);
                if (mapped)
                    return true;
            }
            if (waitpid(child, nullptr, WNOHANG) == child)
                return false;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd fd{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(std::min<long>(left.count(), 50)));
        }
    }

  private:
    void Watch(xcb_window_t window, uint32_t mask) {
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }

    bool IsTopLevelMap(const xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY: {
            const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(event);
            if (created->parent == m_root && !created->override_redirect)
                Watch(created->window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
            return false;
        }
        case XCB_MAP_NOTIFY:
            return !reinterpret_cast<const xcb_map_notify_event_t*>(event)->override_redirect;
        default:
            return false;
        }
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

void EndProcess(pid_t pid) {
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + kExitTimeout;
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::optional<Sample> Measure(Display& display, const Program& program) {
    display.Drain();
    char* argv[] = {const_cast<char*>(program.path), nullptr};
    pid_t pid = 0;
    const auto started = Clock::now();
    if (posix_spawn(&pid, program.path, nullptr, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "startup_rss: cannot start %s\n", program.path);
        return std::nullopt;
    }
    if (!display.WaitForMap(started + kMapTimeout, pid)) {
        std::fprintf(stderr, "startup_rss: %s showed no window\n", program.name);
        EndProcess(pid);
        return std::nullopt;
    }
    Sample sample;
    sample.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    sample.cpuMs = CpuMs(pid);
    std::this_thread::sleep_for(kSettle);
    const auto peak = PeakRssMb(pid);
    EndProcess(pid);
    if (!peak)
        return std::nullopt;
    sample.peakRssMb = *peak;
    return sample;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::array<Program, 2> programs{Program{"zephtora", ZT_PROGRAM_PATH},
                                    Program{"bare main window", ZT_BARE_PATH}};
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--runs") == 0 && hasValue) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--program") == 0 && hasValue) {
            programs[0].path = argv[++i]; // another build of the oscilloscope
        } else {
            std::fprintf(stderr, "usage: startup_rss [--runs N] [--program PATH]"
                                 "  (needs DISPLAY)\n");
            return 2;
        }
    }
    // Both programs must open a real window on the display.
    unsetenv("QT_QPA_PLATFORM");
    Display display;
    if (!display.Ok()) {
        std::fprintf(stderr, "startup_rss: cannot open the display (set DISPLAY)\n");
        return 1;
    }
    // A folder of its own: the configuration is read from the current folder,
    // the application profile from XDG_CONFIG_HOME.
    char folder[] = "/tmp/zt_startup_rss.XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) {
        std::perror("startup_rss");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", folder, 1);
    // A private runtime folder keeps the toolkit from complaining about a missing one.
    const std::string runtime = std::string(folder) + "/runtime";
    if (!std::getenv("XDG_RUNTIME_DIR") && mkdir(runtime.c_str(), 0700) == 0)
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    std::array<std::vector<Sample>, 2> samples;
    std::printf("%-4s %-18s %14s %14s %14s\n", "run", "program", "start-up ms", "of it CPU ms",
                "peak RSS MB");
    // Run 0 warms the caches and is not counted; then the two take turns,
    // each starting first every other run.
    for (int run = 0; run <= runs; ++run) {
        for (int k = 0; k < 2; ++k) {
            const std::size_t which = (run % 2 == 0) ? k : 1 - k;
            if (!WriteFile("zephtora.cfg", MeasurementConfiguration()))
                return 1;
            const auto sample = Measure(display, programs[which]);
            if (!sample)
                return 1;
            std::printf("%-4s %-18s %14.1f %14.1f %14.1f\n",
                        run == 0 ? "warm" : std::to_string(run).c_str(), programs[which].name,
                        sample->startupMs, sample->cpuMs, sample->peakRssMb);
            std::fflush(stdout);
            if (run > 0)
                samples[which].push_back(*sample);
        }
    }

    auto medianOf = [&samples](std::size_t which, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& s : samples[which])
            values.push_back(s.*field);
        return Median(values);
    };
    const double startup = medianOf(0, &Sample::startupMs);
    const double bareStartup = medianOf(1, &Sample::startupMs);
    const double cpu = medianOf(0, &Sample::cpuMs);
    const double bareCpu = medianOf(1, &Sample::cpuMs);
    const double rss = medianOf(0, &Sample::peakRssMb);
    const double bareRss = medianOf(1, &Sample::peakRssMb);
    std::printf("\nmedians over %d runs each:\n", runs);
    std::printf("  start-up  zephtora %.1f ms, bare %.1f ms: %.2f x\n", startup, bareStartup,
                startup / bareStartup);
    std::printf("  CPU time to the map  zephtora %.1f ms, bare %.1f ms: %.2f x\n", cpu, bareCpu,
                cpu / bareCpu);
    std::printf("  peak RSS  zephtora %.1f MB, bare %.1f MB: %+.1f MB\n", rss, bareRss,
                rss - bareRss);
    std::printf("(the folder %s may be removed)\n", folder);
    return 0;
}
