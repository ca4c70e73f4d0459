#pragma once
// The messages that more than one place shows, word for word.

#include <QString>

namespace nemu::message {

// A draw data file that is missing or does not read as 999 records.
inline QString damaged_file()
{
    return QStringLiteral("データが破損しています。");
}
// A file could not be written; the previous file stays as it was.
inline QString write_error()
{
    return QStringLiteral("ﾌｧｲﾙへの書き出し中にエラーが発生しました。");
}
// A number box that holds no number from 1 to 43.
inline QString invalid_data()
{
    return QStringLiteral("入力したデータが不正です。");
}

} // namespace nemu::message
