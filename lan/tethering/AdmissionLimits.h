#pragma once

namespace tethering {

// What strangers (connections that have not proven the password) may hold and try, per source address
// (IPv6: per /64) and in all. The defaults suit a LAN; tests shrink them.
struct AdmissionLimits
{
    int maxUnpaired = 32; // unpaired incoming connections in all
    int maxUnpairedPerSource = 4;
    // Of maxUnpaired, kept for addresses where pinned managers were last seen: strangers elsewhere can
    // fill the rest only, so a known copy still gets in.
    int reservedForKnown = 8;
    // From accepting a connection to the peer's hello (TLS included); the rest of the handshake has the
    // handshake deadline.
    int helloDeadlineMs = 5000;
    // Failed guesses from one source within the budget window that pause strangers from that source.
    int sourceFailures = 5;
    // How many of one source's failures count towards the network-wide budget: one host alone cannot
    // pause pairing for everybody, many sources together still can.
    int sourceShareOfBudget = 2;
    // After the second failed pairing from a source it is refused before TLS for this long, doubling on
    // each failure up to a minute.
    int firstStrikePauseMs = 1000;
};

} // namespace tethering
