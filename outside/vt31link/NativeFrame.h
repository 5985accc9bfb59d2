// The native frame of the instrument line: constants, checksum and the receive machine.
#pragma once

#include "Vt31link.h"

#include <cstdint>

namespace vt31link {

constexpr uint8_t Sync1 = 0xA5;
constexpr uint8_t Sync2 = 0x5A;
constexpr uint8_t DirRequest = 0x51; // 'Q': PC to instrument
constexpr uint8_t DirAnswer = 0x41; // 'A': instrument to PC
constexpr int MaxDlc = 290;

enum Mode : uint8_t {
    ModeRead = 1,
    ModeWrite = 2,
    ModeCommand = 3,
    ModeData = 4,
    ModeAck = 5,
};

// Receive states of TFrameRec.State.
enum RxState : uint8_t {
    RxHunt = 0, // waiting for Sync1
    RxSync2 = 1,
    RxDirection = 2,
    RxHeaderCheck = 3,
    RxObject = 4,
    RxModeHigh = 5,
    RxModeLow = 6,
    RxData = 7,
    RxChecksumHigh = 8,
    RxChecksumLow = 9,
    RxDone = 0x20, // complete and sound
    RxChecksumError = 0x31, // complete, checksum wrong: (state AND 11h) = 11h
};

constexpr uint8_t KeyObject = 40;
constexpr uint8_t ClockObject = 3;
constexpr uint8_t RecorderOptionsObject = 20;
constexpr uint8_t RecorderObject = 21;

// CRC-16/CCITT-FALSE: polynomial 1021h, initial FFFFh, no reflection, no final XOR.
uint16_t nativeChecksum(const uint8_t *bytes, int length);

uint8_t headerCheck(uint8_t direction, uint8_t obj, uint8_t modeHigh, uint8_t modeLow);

// Completes a request record: header, mode/length word, checksum. Dlc is cut to 290.
void buildRequest(TFrameRec &rec, uint8_t mode, int dlc);

// Feeds one byte to the receive machine.
void receiveByte(TRxContext &ctx, uint8_t byte);

// The local date-time now, in days since 1899-12-30.
double localDateTimeNow();

} // namespace vt31link
