# What the man page of each program says of it alone: the rest is
# man/page.1.in, which each is made from, its SEE ALSO naming the other
# programs. For each program, the line of its NAME section, what it draws
# (roff), its example at size 4 with the rows' trailing blanks not shown,
# and its widest row, for NOTES.

set(man_ascend_summary "draw a left-aligned triangle of asterisks that grows row by row")
set(man_ascend_drawing [=[row 1 holds one cell, row 2 two cells, and so on,
up to row
.I size
with
.I size
cells.
A cell is an asterisk followed by a blank,
every row starts in the first column and ends with a blank before its line end,
and each row is flushed to standard output as soon as it ends.]=])
set(man_ascend_example [=[*
* *
* * *
* * * *]=])
set(man_ascend_widest_row "the last row 4 GiB wide at size 2147483647")

set(man_descend_summary "draw a right-aligned triangle of asterisks that shrinks row by row")
set(man_descend_drawing [=[row 1 holds
.I size
cells, and each row after it one cell fewer,
starting one position further to the right,
so that every row ends in the same column and the right edge is straight.
A cell is an asterisk followed by a blank and an indent is two blanks,
so row
.I r
is
.IR r \-1
indents followed by
.IR size \- r +1
cells, 2\(mu\c
.I size
characters in all before its line end.
Each row is flushed to standard output as soon as it ends.]=])
set(man_descend_example [=[* * * *
  * * *
    * *
      *]=])
set(man_descend_widest_row "the first row 4 GiB wide at size 2147483647")
