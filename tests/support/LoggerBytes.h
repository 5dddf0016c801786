// What a logger sends, built byte by byte for scripted links.
#pragma once

#include <QByteArray>

namespace vantrel::test {

// The answer to switching on: a little noise, the "U" run, the id byte, the
// count (the reply's size unless given) and the reply.
inline QByteArray configAnswer(int id, const QByteArray& reply, int count = -1)
{
    QByteArray bytes("\x11\x22UUUU");
    bytes.append(char(id));
    bytes.append(char(count < 0 ? reply.size() : count));
    return bytes + reply;
}

// A configuration reply: the 11-byte block and the memory-size byte.
inline QByteArray configReply(int recFlagsA, int recFlagsB, int rateCode, int dataCount, int teleFlagsA,
                              int teleFlagsB, int adc3Offset, int serialNumber, int flightNumber, int memory)
{
    const int bytes[] = {recFlagsA, recFlagsB, rateCode, dataCount >> 8, dataCount & 0xFF, teleFlagsA,
                         teleFlagsB, adc3Offset, serialNumber, flightNumber >> 8, flightNumber & 0xFF, memory};
    QByteArray reply;
    for (int byte : bytes)
        reply.append(char(byte));
    return reply;
}

// A data dump's 11-byte header.
inline QByteArray dataHeader(int flagsA, int flagsB, int budget, int rateCode = 49)
{
    QByteArray header(1, '\0');
    for (int byte : {flagsA, flagsB, rateCode, budget >> 8, budget & 0xFF, 6, 7, 8, 1, 2})
        header.append(char(byte));
    return header;
}

} // namespace vantrel::test
