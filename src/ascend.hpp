// The growing row rule: row r holds r cells, starting in the first column.
#pragma once

#include "common.hpp"

namespace ascend {

inline bool row(std::streambuf& out, common::count r, common::count /*size*/)
{
    return common::put(out, common::cell, r);
}

}  // namespace ascend
