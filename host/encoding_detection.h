// What a text input is read as when no encoding is named, found from its first block: a
// byte-order mark; UTF-8 content, also with a few stray bytes; else the platform's charset
// detector where it is trusted; else code page 1252. Pure functions of the bytes looked at; the
// finding is data, and the command line words it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/character_model.h"
#include "host/findings.h"
#include "host/loss_account.h"
#include "host/streams.h"

namespace cvt {

// A byte-order mark at the start of a block.
struct ByteOrderMark {
    std::string encoding;  // "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"; "" for none
    size_t length = 0;
};
ByteOrderMark FindByteOrderMark(std::string_view block);

// UTF-16 without a byte-order mark, by the zero bytes of its ASCII characters: text that
// Windows tools write as UTF-16LE without a mark (a database's bulk export, a script's
// redirected output) has a zero byte after every ASCII character, and read as a page it would
// lose every other byte as a NUL. The encoding is named when, of the block's first
// kUtf16PatternUnits 16-bit units (four at least), at least half are an ASCII character with
// its zero byte on one side, at most one in 50 on the other side, at most one in 50 are two
// zero bytes (UTF-32's pattern, and binary data's), and the units pair their surrogates.
constexpr size_t kUtf16PatternUnits = 32768;
struct Utf16Pattern {
    std::string encoding;     // "UTF-16LE" or "UTF-16BE"; "" when the block does not show it
    uint64_t units = 0;       // the units looked at
    uint64_t asciiUnits = 0;  // of them, ASCII characters with the zero byte on that side
};
Utf16Pattern FindUtf16Pattern(std::string_view block, bool whole);

// A block looked at as UTF-8.
struct Utf8Account {
    uint64_t multiByte = 0;        // valid sequences of two bytes and more
    uint64_t stray = 0;            // bytes that begin no valid sequence
    int64_t firstStray = -1;       // offset of the first in the block
    uint8_t firstStrayByte = 0;
    int64_t firstNonAscii = -1;    // offset of the first byte from 0x80 up
    std::vector<uint8_t> strayBytes;  // the distinct stray bytes, ascending
};
// A sequence cut off at the block's end counts as valid unless the block is the whole input.
Utf8Account CountUtf8(std::string_view block, bool whole);

// True when the account shows UTF-8 with a few stray bytes: at least four valid multi-byte
// sequences for every stray byte. Text in a legacy encoding comes nowhere near that (its
// bytes from 0x80 up form a valid sequence by chance for one in four at most, as East Asian
// double-byte text does), while a file edited in two editors has a handful of strays among
// many letters.
bool IsMostlyUtf8(const Utf8Account& account);

// Evidence for an answer among the Latin pages a detector often takes wrongly, weighed two ways.
//
// Share: Western text that it takes for ISO-8859-2, -9 or -13 reads as letters in 1252 either
// way; Czech, Polish, Turkish or Baltic text read in 1252 turns many of its letters into symbols
// 1252 text hardly has (¹ ± ¾ ¶ ¼ ...) or letters few Western languages use (ð þ ý õ û). So the
// answer is taken when at least one in kLetterShare of the block's bytes from 0x80 up (and two
// at least) are letters in it and such characters in 1252; ð and þ not in Icelandic text (see
// below).
//
// Comparison, for the pages whose answers are mostly right (ISO-8859-2, -4, -9, -13, -16, and
// the Windows pages 1250, 1254, 1257 on fewer than kFewestDetectorBytes): Hungarian and Romanian
// share most of their accented letters with Western text (á é í ó ö ü, â î), so they fall short
// of the share, and a short text has too few bytes for it. There only the bytes that the answer
// and 1252 read differently tell. Each is a letter of the answer; it counts for the answer where
// 1252 reads it as one of the characters above, as an everyday symbol (º ª ¿ « ...) standing
// between two letters ("fi\xBAier" is fişier, not fiºier), or as ã or õ where Western text does
// not put them; it counts for 1252 where 1252 reads a Western letter (è ñ å ...), and where the
// answer reads no letter. Portuguese writes ã before o or e (ão, ães) and õ before e (ões),
// Estonian õ as a word's second letter (või, tõrge); elsewhere they are Romanian's ă and
// Hungarian's ő. Icelandic and Faroese write ð and þ among as many á é í ó ú at least, which the
// languages of those bytes in the other pages (Turkish ğ ş, Romanian ţ, Croatian đ, Baltic š ž)
// do not: in such text they count for 1252. The answer is taken when one byte counts for it and
// none against, or two and at least as many as against.
//
// Over 2837 translations from Debian's packages in their legacy pages this took the right page
// for Hungarian and Romanian text where the detector named a Latin page (but lists of the names
// of every country's places and of the world's scripts), and read every Western file as before.
// Over 42,000 short pieces of them (one message to a few dozen) it read 3551 more right, and of
// 17,112 Western pieces 2 more wrongly (Icelandic place names in a Dutch list). Icelandic and
// Faroese text is still taken for ISO-8859-13 when the detector names it, since that page reads
// its á í ú as other letters (į ķ ś) and the text then shows no acute vowels. Bytes
// 0x80-0x9F, controls in the ISO pages, mean a Windows page: the one of the same script
// (ISO-8859-2 and -16 -> 1250, -9 -> 1254, -13 -> 1257, -15 -> 1252) is read. Text that
// ISO-8859-16 reads as Romanian (its letters read alike in ISO-8859-2, or else in 1250, but for
// ș ț, which those pages have as ş ţ) is read in that page, the one such text is written in far
// more often.
constexpr uint64_t kLetterShare = 20;
struct LatinLetters {
    std::string encoding;       // what is read: the answer or its Windows page; "" when not taken
    std::string windowsPageOf;  // the ISO page answered, when its Windows page is read
    std::string sameLettersOf;  // ISO-8859-16 answered, when ISO-8859-2 (or 1250) is read
    uint64_t letterBytes = 0;   // share: the block's bytes that are such letters
    uint64_t highBytes = 0;     // the block's bytes from 0x80 up
    bool compared = false;      // taken on the comparison, not on the share
    uint64_t differing = 0;     // comparison: the block's bytes the two pages read differently
    uint64_t forAnswer = 0;     // of them, the bytes that count for the answer
    uint64_t for1252 = 0;       // and those that count for 1252
};
// few: the detector was given fewer than kFewestDetectorBytes bytes from 0x80 up; only the
// comparison weighs its answer then.
LatinLetters WeighLatinAnswer(const CharacterModel& model, const std::string& answered, std::string_view block, bool few);

// What the input was found to be, and the evidence.
struct EncodingFinding {
    // Plan for ASCII alone (every ASCII-based reading is the same), else why it is read so.
    EncodingSource reason = EncodingSource::Plan;
    // The encoding to read, as a name the character model resolves ("UTF-8", "UTF-16LE",
    // "EUC-JP", "932"); "" when the default page stays (ASCII only, or the 1252 fallback).
    std::string encoding;
    ByteOrderMark mark;
    Utf16Pattern utf16;
    Utf8Account utf8;
    std::string detectorAnswer;  // the detector's own name for it, "" when it gave none
    uint64_t highBytes = 0;      // the bytes from 0x80 up that it was given
    LatinLetters letters;        // DetectorLetters: the evidence
    uint64_t lookedFrom = 0;     // offset of the bytes looked at (past an ASCII first block)
    std::string laterBlock;      // those bytes, when they are not the first block
};

// The encoding of a block without a mark: valid UTF-8, mostly UTF-8, else the detector.
EncodingFinding FindEncoding(const CharacterModel& model, std::string_view block, bool whole);

// Bytes looked at past an all-ASCII first block, when the input can be read again from its
// start: reads the stream past skip bytes up to its first byte from 0x80 up, and from there up
// to kLaterBlockSize bytes into *block (*offset its place in the input, *whole true when the
// input ends within them). False when the rest is ASCII too, or on a read error.
constexpr size_t kLaterBlockSize = 1 << 16;

// The fewest bytes from 0x80 up on which a detector's answer is taken. On fewer its answer is a
// guess between pages that share most letters: two bytes of French ("\xE9t\xE9") come back as
// 1250, in which \xE8 is no longer e grave. Eight bytes are four double-byte characters. A
// Latin answer on fewer is weighed by the comparison above, and taken where it shows it.
constexpr uint64_t kFewestDetectorBytes = 8;

// The detector is asked about the block's first bytes up to the line end after this many bytes
// from 0x80 up (the whole block when it holds fewer). It spends about 1700 instructions a byte,
// so on a MiB of accented text it took longer than converting 100 MB; over 2471 translations
// from Debian's packages in 33 legacy encodings its answer on so much was its answer on the
// whole MiB in every case (on half as much, seven Greek files swapped 1253 and ISO-8859-7).
constexpr uint64_t kDetectorSampleBytes = 16384;

// The part of a block the detector is asked about, as above: ends at a line end, so no
// character is cut in two.
std::string_view DetectorSample(std::string_view block);
bool LookPastAscii(InputStream& input, uint64_t skip, std::string* block, uint64_t* offset, bool* whole);

// The detector's answer as the encoding cvthost reads it, and whether it is trusted: East Asian
// multi-byte encodings and the single-byte pages of non-Latin scripts are (read as the superset
// page Windows uses where there is one); Latin pages other than Windows' own are not, since a
// wrong Latin guess garbles every accented letter while 1252 garbles few. encoding "" when the
// answer is none that cvthost reads.
struct DetectorReading {
    std::string encoding;
    bool trusted = false;
};
DetectorReading ReadDetectorAnswer(const std::string& answer);

}  // namespace cvt
