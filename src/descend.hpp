// The shrinking row rule: row r holds r-1 indents, then cells up to column
// `size`, so every row ends in the same column and the right edge is straight.
#pragma once

#include "common.hpp"

namespace descend {

inline bool row(standard_output::token_buffer& out, common::count r, common::count size)
{
    return out.put(common::indent, r - 1) && out.put(common::cell, size - r + 1);
}

}  // namespace descend
