// A chained conversion on two threads: the import on the caller's thread with one Host, the
// export on a second thread with a Host of its own, and a small ring of packet copies between
// them. The runner of conversion plans uses it where a second core is free.
#pragma once

#include <cstdint>

#include "host/conversion.h"
#include "host/host.h"
#include "host/module.h"

namespace cvt {

// As RunChain, with the import on importHost (its input, its fromDir, its settings) and the
// export on exportHost (its output, its toDir, its settings; hooks.beforeExportInit is given
// exportHost). The two modules must be separately loaded instances when they are one library
// (DriverModule::LoadSeparate), since their calls now overlap in time. Each packet the import
// puts is copied into the ring (a text run's count values; a function's data bytes) and
// reaches the export's Process in order; the import waits while the ring is full. A non-zero
// Process status stops the export's Process calls and is what the import's next PutPacket
// returns, so that the import stops there; the export's Close still runs. hooks.progress is
// told of each packet on the import's thread.
ChainStatus RunChainOnTwoThreads(const DriverModule& importModule, uint16_t importFormat,
                                 const DriverModule& exportModule, uint16_t exportFormat, Host& importHost,
                                 Host& exportHost, const ChainHooks& hooks = {});

}  // namespace cvt
