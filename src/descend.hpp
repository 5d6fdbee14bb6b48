// The shrinking row rule: row r holds r-1 indents, then cells up to column
// `size`, so every row ends in the same column and the right edge is straight.
#pragma once

#include "common.hpp"

namespace descend {

inline bool row(std::streambuf& out, common::count r, common::count size)
{
    return common::put(out, common::indent, r - 1) && common::put(out, common::cell, size - r + 1);
}

}  // namespace descend
