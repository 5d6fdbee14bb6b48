// A stand-in for standard input in process: it gives so many bytes of a text
// and then fails the next read, as a terminal that hangs up or a file that
// cannot be read does, by throwing what the program's own buffer for
// standard input throws.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <string_view>

#include "common.hpp"

namespace source {

struct plan {
    std::size_t bytes = SIZE_MAX;  // bytes given before a read fails
    int error = 0;                 // errno of the failure; 0 leaves errno alone
};

class failing final : public std::streambuf {
public:
    // Gives `text` up to `p.bytes`, then fails; a text shorter than that
    // gives all of itself and fails where its end would have been.
    failing(std::string_view text, plan p)
        : text_{text.substr(0, std::min(text.size(), p.bytes))}, plan_{p}
    {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override
    {
        if (plan_.error != 0) {
            errno = plan_.error;
        }
        throw common::read_failure{};
    }

private:
    std::string text_;
    plan plan_;
};

}  // namespace source
