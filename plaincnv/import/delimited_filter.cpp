// The delimited-text filter that runs ahead of the reader's byte handling.
#include "plaincnv/globals.h"
#include "plaincnv/import/reader.h"

uint8_t CheckDelimiters(uint8_t) { return 0; }
