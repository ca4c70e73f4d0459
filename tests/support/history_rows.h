#pragma once
// Data rows shared by the tests that run once for every history length.

#include <QTest>

#include "support/fixtures.h"

namespace nemu::testing {

// The rows of a test run once for every length of kHistoryLengths: the column "draws".
inline void add_history_length_rows()
{
    QTest::addColumn<int>("draws");
    for (int draws : kHistoryLengths)
        QTest::addRow("%d draws", draws) << draws;
}

} // namespace nemu::testing
