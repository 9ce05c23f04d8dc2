// A chained conversion on two threads: the import on the caller's thread with one Host, the
// export on a second thread with a Host of its own, and a small ring of packet copies between
// them. The runner of conversion plans uses it where a second core is free.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "host/character_model.h"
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
// told of each packet on the import's thread, and so is tap (its Put is given the import's
// context before the packet is copied; its status is not looked at).
// A character model that both sides of a two-thread chain may call at once: it passes every
// call to the model it wraps, one call at a time (the wrapped model keeps caches and counts).
class SharedCharacterModel : public CharacterModel {
public:
    explicit SharedCharacterModel(const CharacterModel& model) : model_(model) {}
    uint16_t MapIn(uint16_t codePage, uint16_t code) const override;
    uint16_t MapOut(uint16_t codePage, uint16_t value) const override;
    std::unique_ptr<UnicodeDecoder> OpenDecoder(const std::string& encoding) const override;
    std::unique_ptr<UnicodeEncoder> OpenEncoder(const std::string& encoding) const override;
    uint16_t DocumentCode(uint32_t unicode) const override;
    uint32_t DocumentUnicode(uint16_t code) const override;
    bool IsDocumentLeadByte(uint8_t byte) const override;

private:
    const CharacterModel& model_;
    mutable std::mutex mutex_;
};

// True when the machine has a second core for the export's thread.
bool SecondCoreFree();

ChainStatus RunChainOnTwoThreads(const DriverModule& importModule, uint16_t importFormat,
                                 const DriverModule& exportModule, uint16_t exportFormat, Host& importHost,
                                 Host& exportHost, const ChainHooks& hooks = {}, PacketSink* tap = nullptr);

}  // namespace cvt
