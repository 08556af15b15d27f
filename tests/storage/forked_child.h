#pragma once
// Runs part of a test in a child process, for what must not touch the test
// process itself (a file-size limit, a signal's disposition); the child's
// text comes back through a pipe, with how it ended.

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct ChildOutcome {
    int status = -1; // as waitpid gives it
    std::string text;
};

inline ChildOutcome RunInChild(const std::function<std::string()>& body) {
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    const pid_t child = ::fork();
    if (child < 0)
        return {};
    if (child == 0) {
        ::close(ends[0]);
        const std::string text = body();
        (void)!::write(ends[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(ends[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        outcome.text.append(buffer, static_cast<std::size_t>(got));
    ::close(ends[0]);
    ::waitpid(child, &outcome.status, 0);
    return outcome;
}
