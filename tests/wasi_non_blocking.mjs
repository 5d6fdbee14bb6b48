// Imported before the runner (`node --import THIS wasi_run.mjs ...`), makes
// node's standard streams as a script of its own would: a stream made of a
// pipe makes the pipe non-blocking, under the program too.
process.stdin;
process.stdout;
