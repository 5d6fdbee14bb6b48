// The growing row rule: row r holds r cells, starting in the first column.
#pragma once

#include "common.hpp"

namespace ascend {

inline bool row(standard_output::token_buffer& out, common::count r, common::count /*size*/)
{
    return out.put(common::cell, r);
}

}  // namespace ascend
