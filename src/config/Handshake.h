// Reading the configuration block while the user switches the logger on,
// and writing a changed block back.
#pragma once

#include "LoggerConfig.h"
#include "serial/LoggerLine.h"

#include <QString>

#include <array>
#include <cstdint>

namespace vantrel {

// The handshake's waits that the logger alone could keep going forever end
// after this long, as a logger that never answered does.
inline constexpr int HandshakeWaitBoundMs = 10000;
inline constexpr int DetectionRounds = 41;
inline constexpr int DetectionSleepMs = 200;

inline constexpr std::uint8_t SyncByte = 0x55;       // "U"
inline constexpr std::uint8_t AcknowledgeByte = 0x0F;
inline constexpr int AcknowledgeCount = 31;
inline constexpr std::uint8_t WriteCommand = 0x63;   // "c"

inline constexpr char StartInitText[] = "start init.";
inline constexpr char ConnectedText[] = "connected";
inline constexpr char CannotOpenPortText[] = "can not open serial port!!";
inline constexpr char ClickReadConfigurationText[] = "click READ CONFIGURATION button";
inline constexpr char SwitchOnPrompt[] = "switch on the logger now ";
inline constexpr char NoLoggerText[] = "no Logger detected - please check everything and try again";

struct ConfigReply {
    static constexpr int Capacity = 30;
    std::uint8_t count = 0;
    std::array<std::uint8_t, Capacity + 1> bytes{}; // reply byte i at [i], 1..30

    void clear() { bytes.fill(0); }
};

struct ProgressFlags {
    bool ConfigRead = false;
    bool AfterWrite = false;
    bool NoLoggerFound = false;
};

// What the handshakes have learnt of the logger.
struct ConfigState {
    LoggerConfig block;
    ConfigReply reply;
    std::uint8_t ConfigIdByte = 0;
    std::int32_t EepromKBytes = 32; // memory size; reply byte 12 x 32 when not 0
};

enum class HandshakeOutcome { ConfigurationRead, NoLogger };

// The wire side of the handshake, the port already open: unless after a
// write, drain the receive path, clear the port and prompt; detect the logger
// in 41 rounds of 200 ms, marking each with "<"; wait for the "U" run, read
// the id byte and the reply; take the block and the memory size; acknowledge.
// NoLogger (status text shown, NoLoggerFound set) when no logger answered or
// a wait ran past its bound. A reply longer than 30 bytes raises
// RangeCheckError after its 31st byte, before anything is taken or sent.
HandshakeOutcome readConfiguration(LoggerLine& line, ConfigState& state, ProgressFlags& flags);

// "configuration received : 7 1 2 3 ".
QString configurationReceivedText(const ConfigState& state);

// The write's wire side: clear both port buffers, send "c" and block bytes
// 1..9 each in a write of its own, wait for the output queue to empty.
// Throws when the queue does not empty within the bound.
void sendConfiguration(LoggerLine& line, const LoggerConfig& block);

} // namespace vantrel
