#pragma once

// How long a server may stay silent (no answer, no bytes) before a network
// operation gives up: mail servers, the web services and their sign-in.
inline constexpr int kNetworkTimeoutMs = 60000;
