// The layout of a block of logger.bin, by the names the converter's own
// header (src/recording.hpp) gives it: the page reads blocks by it and the
// worker takes stamps and samples out of them. Every field is a byte or a
// run of bytes, so the layout has no byte order.

export const blockSize = 256;
// The header text's bytes, from the block's first; a zero byte follows.
export const headerTextLength = 13;
export const startStampOffset = 17;
export const stopStampOffset = 24;
// A stamp's seven bytes, each packed BCD: see stamps.js.
export const timeStampSize = 7;
export const sampleCountOffset = 31;
export const samplesOffset = 32;
