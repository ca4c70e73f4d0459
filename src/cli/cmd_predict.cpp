#include "cli/commands.h"

#include <cstdio>

namespace nemu::cli {

int run_predict(const QStringList&)
{
    std::fputs("not available\n", stderr);
    return 2;
}

} // namespace nemu::cli
