#pragma once
// The exit statuses of nemuralto-cli, named by what they mean. Meanings that share a number share
// it on purpose: every command but update says "damaged data" and "not written" with 1, and
// update, whose 1 is a network error, says them with 3 and 4; predict says with 3 that its
// output is complete but the record did not keep it. The manual page lists each status
// under the same name.

#include <array>
#include <string_view>

namespace nemu::cli {

enum class ExitStatus : int {
    Done = 0,
    DamagedData = 1, // a damaged or missing data file or record that could not be read
    NotWritten = 1, // a file that could not be written (or was kept locked by another program)
    NetworkError = 1, // update only
    Usage = 2, // a wrong command line
    Refused = 2, // input the command refuses; nothing is written
    UpdateDamagedData = 3,
    NotRecorded = 3, // predict --record: the prediction is printed, but the record could not keep it
    UpdateNotWritten = 4,
    RoomNeeded = 5, // update completed, but draws past record 999 were not written
};

constexpr int code(ExitStatus s)
{
    return static_cast<int>(s);
}

struct ExitStatusName {
    ExitStatus status;
    std::string_view name;
};

// Every status with its name, in the order of the enum.
inline constexpr std::array kExitStatusNames{
    ExitStatusName{ExitStatus::Done, "Done"},
    ExitStatusName{ExitStatus::DamagedData, "DamagedData"},
    ExitStatusName{ExitStatus::NotWritten, "NotWritten"},
    ExitStatusName{ExitStatus::NetworkError, "NetworkError"},
    ExitStatusName{ExitStatus::Usage, "Usage"},
    ExitStatusName{ExitStatus::Refused, "Refused"},
    ExitStatusName{ExitStatus::UpdateDamagedData, "UpdateDamagedData"},
    ExitStatusName{ExitStatus::NotRecorded, "NotRecorded"},
    ExitStatusName{ExitStatus::UpdateNotWritten, "UpdateNotWritten"},
    ExitStatusName{ExitStatus::RoomNeeded, "RoomNeeded"},
};

} // namespace nemu::cli
