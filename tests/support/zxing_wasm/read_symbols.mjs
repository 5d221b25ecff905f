// Second decoder for the tests: zxing-cpp 2.x built for WebAssembly. Reads
// 8-bit grey PGM (P5) files and prints, per file, a line "FILE<TAB>count"
// and then one line per symbol read:
//   format ecLevel version sequenceSize sequenceIndex sequenceId bytes(hex)
//   text(UTF-8 hex: the bytes as the symbol's ECI, or else ISO 8859-1, reads them)
// separated by tabs (an empty field is "-").
// Usage: node read_symbols.mjs FILE...
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { prepareZXingModule, readBarcodes } from "zxing-wasm/reader";

const require = createRequire(import.meta.url);
// The module would fetch its binary over the network; hand it the local copy.
prepareZXingModule({
  overrides: { wasmBinary: readFileSync(require.resolve("zxing-wasm/reader/zxing_reader.wasm")) },
});

// P5 with maxval 255: header fields separated by whitespace, one byte a pixel.
function readPgm(file) {
  const bytes = readFileSync(file);
  const fields = [];
  let pos = 0;
  while (fields.length < 4) {
    while (pos < bytes.length && /\s/.test(String.fromCharCode(bytes[pos]))) ++pos;
    let start = pos;
    while (pos < bytes.length && !/\s/.test(String.fromCharCode(bytes[pos]))) ++pos;
    fields.push(bytes.subarray(start, pos).toString("latin1"));
  }
  ++pos;
  const [magic, w, h] = fields;
  const width = Number(w);
  const height = Number(h);
  if (magic !== "P5" || !(width > 0) || !(height > 0) || bytes.length < pos + width * height)
    throw new Error(`${file}: not an 8-bit P5 image`);
  const data = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    const v = bytes[pos + i];
    data[4 * i] = data[4 * i + 1] = data[4 * i + 2] = v;
    data[4 * i + 3] = 255;
  }
  return { data, width, height };
}

const field = (v) => (v === undefined || v === null || v === "" ? "-" : String(v));
const out = [];
for (const file of process.argv.slice(2)) {
  let results = [];
  try {
    results = await readBarcodes(readPgm(file), {
      formats: ["QRCode", "MicroQRCode", "RMQRCode"],
      tryHarder: true,
      isPure: false,
      maxNumberOfSymbols: 32,
      textMode: "Plain",
      characterSet: "ISO8859_1",
    });
  } catch (e) {
    process.stderr.write(`${file}: ${e.message}\n`);
  }
  const valid = results.filter((r) => r.isValid);
  out.push(`${file}\t${valid.length}`);
  for (const r of valid)
    out.push([r.format, r.ecLevel, r.version, r.sequenceSize, r.sequenceIndex, r.sequenceId,
              Buffer.from(r.bytes).toString("hex"), Buffer.from(r.text, "utf8").toString("hex")].map(field).join("\t"));
}
process.stdout.write(out.join("\n") + "\n");
