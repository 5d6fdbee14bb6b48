// Runs a WebAssembly program built for WASI as a program of this system
// runs: `node wasi_run.mjs PROGRAM.wasm [ARG...]`, on this process's
// standard input, output and error, ending with the program's exit status.
// It is given no files and no environment, as the programs read neither.
//
// node's own standard streams are never touched, not even by importing
// node:process, whose exports read them: made, a stream of a pipe makes
// the pipe non-blocking, under the program too. The global process is used.
import { readFile } from 'node:fs/promises';

// node warns on standard error that its WASI is experimental, which would
// be taken for the program's own words.
process.removeAllListeners('warning');
const { WASI } = await import('node:wasi');

const [program, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [program, ...args], env: {}, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(program));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
