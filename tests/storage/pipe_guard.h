#pragma once
// Runs a call that must not wait on a pipe. Should it wait after all (an
// open that waits for the pipe's other end), the test opens that end itself
// to release it, so a failing test ends instead of hanging.

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <unistd.h>

inline bool FinishesWithoutWaiting(const std::function<void()>& call,
                                   const std::filesystem::path& pipe) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        call();
        done.set_value();
    });
    const bool prompt = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!prompt) {
        const int otherEnd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        finished.wait();
        if (otherEnd >= 0)
            ::close(otherEnd);
    }
    worker.join();
    return prompt;
}
