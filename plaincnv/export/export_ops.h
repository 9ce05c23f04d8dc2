// The plain-text export's operations, one declaration each, grouped by the file that holds them.
// Every routine works on gExportContext and gExportState (plaincnv/globals.h).
#pragma once

#include <cstdint>

// export_process.cpp: true while the format-164 document prefix is still in outBuffer.
bool DocumentPrefixBuffered();

// output_buffer.cpp: the line buffer.
uint16_t PutOutByte(uint8_t b);
uint16_t FlushOutput();
// InsertFill takes 16-bit columns and counts, so that a fill on a line longer than 255 columns
// lands at its real column; TrimFill takes its count as an 8-bit value.
void InsertFill(uint8_t fill, int16_t at, int16_t count);
void TrimFill(uint8_t fill, uint8_t count);

// tab_stops.cpp: tab-stop search.
enum class TabTest : uint8_t { NextStop, Beyond, PastColumn };
void ExtendTabStops(int k);
int FindTabStop(TabTest test);
int16_t TabFill();

// text_writer.cpp: text runs, characters and line ends.
uint16_t WriteTextRun();
uint16_t WriteCharValue(uint16_t v);
uint16_t WriteControl(uint8_t code);
uint16_t WriteHardReturn();
uint16_t WriteSoftReturn();
uint16_t WriteHardPage();
uint16_t WriteFieldTab();

// layout.cpp: single-byte and fixed-length functions, tabs, indents, line finishing.
uint16_t DoSingleByte(uint8_t code);
uint16_t DoFixedLength(uint8_t code);
uint16_t WriteTab();
uint16_t WriteIndent();
uint16_t WriteSpecialChar();
void FinishLine();
// Puts the left-margin fill of count spaces in front of the current line (the fill that a
// return puts into the emptied buffer, the margins function at an empty buffer, the fill in
// front of a line ended by a page break, FinishLine's fill when nothing is pending). Every
// margin fill goes through here, so that the layout can give each line its margin once.
void InsertMarginFill(int16_t count);

// settings.cpp: variable-length functions and format settings.
uint16_t HandleVariableFunction(uint8_t code, uint8_t subcode);
void ToggleRegion(uint8_t code, uint8_t subcode);
void SetMargins();
void SetTabStops();
void SetJustification();
void SetPageWidth();

// dates.cpp: the date function.
void WriteDate();

// delimited_writer.cpp: field and record ends.
uint16_t HandleDelimitedCode(uint8_t subcode);
uint16_t WriteFieldEnd();
uint16_t WriteRecordEnd();
uint16_t EndRecords();
// Writes a buffer that PutOutByte found full. In format 163 the buffer holds part of a field,
// which is opened (its delimiter and opening quote) before its first part goes out; in the
// other forms this is FlushOutput(). In format 163 it may keep the last few bytes (the start
// of a quote string) at the front of the buffer, with outCount saying how many: PutOutByte
// stores its byte at outBuffer[outCount] as read after this call.
uint16_t FlushFullBuffer();
// The final flush of Close. In format 163 the text still pending is written as the last field
// of its record; in the other forms this is FlushOutput().
uint16_t FlushAtClose();
