// Runs a WebAssembly program built for WASI as a program of this system
// runs: `node wasi_run.mjs PROGRAM.wasm [ARG...]`, on this process's
// standard input, output and error, ending with the program's exit status.
// It is given no files and no environment, as the programs read neither.
import { readFile } from 'node:fs/promises';
import process from 'node:process';

// node warns on standard error that its WASI is experimental, which would
// be taken for the program's own words.
process.removeAllListeners('warning');
const { WASI } = await import('node:wasi');

const [program, ...args] = process.argv.slice(2);
const wasi = new WASI({ version: 'preview1', args: [program, ...args], env: {}, returnOnExit: true });
const module = await WebAssembly.compile(await readFile(program));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
