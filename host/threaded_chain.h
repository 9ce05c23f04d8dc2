// A chained conversion on two threads: the import on the caller's thread with one Host, the
// export on a second thread with a Host of its own, and a few blocks of packet records between
// them. The runner of conversion plans uses it where a second core is free.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/chain.h"
#include "host/host.h"
#include "host/module.h"
#include "host/packet.h"

namespace cvt {

// A packet's record in a block: code, subcode, count (two bytes, low first), the number of
// data bytes (two bytes, low first), then those bytes.
constexpr size_t kChainRecordHeader = 6;
// The smallest block: one record of a full data buffer.
constexpr size_t kChainMinBlock = kChainRecordHeader + kPacketDataBytes;

// How packets travel from the import's thread to the export's: the import appends each
// packet's record to a block and hands the block over when the next record does not fit (or
// at the end); the export takes a whole block at a time and gives it back when done. The
// other side is woken once a block, not once a packet: a wake-up costs more than a small
// packet's whole conversion.
struct ChainBlocks {
    size_t blockSize = 256 * 1024;  // bytes of a block; kChainMinBlock at least
    unsigned count = 3;             // blocks in use at once; 2 at least
};

// As RunChain, with the import on importHost (its input, its fromDir, its settings) and the
// export on exportHost (its output, its toDir, its settings; hooks.beforeExportInit is given
// exportHost). The two modules must be separately loaded instances when they are one library
// (DriverModule::LoadSeparate), since their calls now overlap in time; for the same reason the
// Hosts' character model must take the import's calls and the export's at once (cvthost's does:
// what both reach is locked inside it). Each packet the import
// puts is copied into a block (a text run's count values; a function's data bytes up to its
// last non-zero byte) and reaches the export's Process in order, nothing lost; the import
// waits while every block is full. The export's buffer shows each packet as the one-thread
// chain shows it: its bytes, and zeros behind them. A non-zero Process status stops the
// export's Process calls and is what the import's next PutPacket returns, so that the import
// stops there (it may have put a few more packets by then, which are dropped); the export's
// Close still runs. hooks.progress is told of each packet on the import's thread, and so is
// tap (its Put is given the import's context before the packet is copied; its status is not
// looked at). Where no second thread can be started, each packet goes to the export as it
// comes, on the caller's thread.
ChainStatus RunChainOnTwoThreads(const DriverModule& importModule, uint16_t importFormat,
                                 const DriverModule& exportModule, uint16_t exportFormat, Host& importHost,
                                 Host& exportHost, const ChainHooks& hooks = {}, PacketSink* tap = nullptr,
                                 const ChainBlocks& blocks = {});

// True when the machine has a second core free for the export's thread: two cores or more,
// and where its load is known, two of them idle.
bool SecondCoreFree();
// True when the machine has that many cores free: as many cores or more, and where its load is
// known, that many of them idle.
bool CoresFree(unsigned threads);

}  // namespace cvt
