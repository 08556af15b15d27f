#pragma once
// Where a session's answers go, piece by piece as they are built: a line's
// answers are never gathered whole, so one line of many large queries costs
// no more than the receiver lets wait. No Qt.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace scpi {

// Bytes several answers may share (the same sweep asked for again).
using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

class Responses {
  public:
    enum class Flow {
        kGo,    // build the next answer now
        kLater, // let the rest of the program have a turn; Session::Resume goes on
        kStop,  // the client is gone (or dropped): nothing more of its input runs
    };

    virtual ~Responses() = default;
    // Asked before each answer is built.
    virtual Flow Ready() = 0;
    // A message's final newline is written on its own.
    virtual void Write(std::string_view bytes) = 0;
    virtual void Write(SharedBytes bytes) = 0;
};

} // namespace scpi
