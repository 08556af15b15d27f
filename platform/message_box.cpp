/*
 * Sends each message box through one replaceable handler, which starts as a writer to standard
 * error.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

int WriteToStandardError(void*, const std::string& text, const std::string& caption, unsigned) {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
    return kIdOk;
}

// Built on first use, so a box shown during static initialisation still finds a handler.
MessageBoxHandler& Handler() {
    static MessageBoxHandler handler = WriteToStandardError;
    return handler;
}

} // namespace

int ShowMessageBox(void* owner, const std::string& text, const std::string& caption, unsigned type) {
    return Handler()(owner, text, caption, type);
}

int AfxMessageBox(const std::string& text, unsigned type) {
    return ShowMessageBox(nullptr, text, kAppName, type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    // Keeps the stored handler callable: invoking an empty std::function throws.
    if (!handler)
        handler = WriteToStandardError;
    return std::exchange(Handler(), std::move(handler));
}

} // namespace platform
