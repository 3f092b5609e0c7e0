#pragma once

#include <QtTest>
#include <functional>

// For checks that something does *not* happen: runs the event loop for the whole of ms and says whether
// `happened` stayed false all along. Returns early (false) the moment it turns true, so a fault shows at
// once; a quiet run always takes the full time, which a loaded machine can only lengthen.
//     QVERIFY(nothingHappensWithin(300, [&] { return calls.size() > 1; }));
[[nodiscard]] inline bool nothingHappensWithin(int ms, const std::function<bool()> &happened)
{
    return !QTest::qWaitFor(happened, ms);
}
