#pragma once

#include <cstddef>
#include <cstdint>

namespace quarvo::fuzz {

// One function per fuzz target, called by libFuzzer's entry point and by the test that replays the
// seed corpora and the regression inputs. Each checks its invariants with require() and returns 0.

// Every telegram reader on one telegram (the input bytes).
int telegramReaders(const std::uint8_t *data, std::size_t size);
// Wire decoder on a byte stream: every frame it delivers encodes back to bytes that decode to it.
int wireDecode(const std::uint8_t *data, std::size_t size);
// Wire encoder on a frame built from the input: decode(encode(frame)) == frame, also when split.
int wireEncode(const std::uint8_t *data, std::size_t size);
// The screen-update sequence interpreter on a sequence (the input as UTF-8).
int screenUpdate(const std::uint8_t *data, std::size_t size);
// The dispatcher: a session put in a dialogue state (first byte), then the telegrams that follow.
int dispatcher(const std::uint8_t *data, std::size_t size);
// The scenario parser on a scenario text (the input as UTF-8).
int scenarioParser(const std::uint8_t *data, std::size_t size);
// The restaurant files' CSV reader on a file (the input bytes): a table or an error on a line of
// the file, and a table written out reads back the same.
int csvReader(const std::uint8_t *data, std::size_t size);
// The order journal's reader on the records of a journal file (the input bytes after the file's
// header): a writer keeps what a reader reads, and a damaged end is set aside once.
int journalReader(const std::uint8_t *data, std::size_t size);

} // namespace quarvo::fuzz
