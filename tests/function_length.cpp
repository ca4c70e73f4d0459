// Fails when a function in the source tree is longer than the limit: a long function is split
// along its steps instead. The formatting puts a function's opening brace on a line of its own
// (`{` alone, at the indentation of its declaration) and its closing brace at the same
// indentation, so a function runs from the line before that brace to the closing one; braces of
// blocks and lambdas inside it stay on their statement's line or deeper.
//
// usage: function_length SOURCE_DIR MAX_LINES

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Long {
    std::string file;
    int line;
    int length;
};

std::size_t indent_of(const std::string& s)
{
    return s.find_first_not_of(' ');
}

// Whether `s` is a brace alone on its line; `indent` receives its indentation.
bool brace_alone(const std::string& s, char brace, std::size_t& indent)
{
    const std::size_t at = indent_of(s);
    if (at == std::string::npos || s[at] != brace)
        return false;
    const std::string rest = s.substr(at + 1);
    if (rest.find_first_not_of(" \r") != std::string::npos && rest.rfind(";", 0) != 0)
        return false;
    indent = at;
    return true;
}

void check_file(const std::filesystem::path& path, int max_lines, std::vector<Long>& found)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);)
        lines.push_back(s);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::size_t indent = 0;
        if (!brace_alone(lines[i], '{', indent) || indent > 4)
            continue;
        // A body follows its declaration, which ends with ')' or a qualifier after it.
        const std::string& before = lines[i - 1];
        if (before.find(')') == std::string::npos)
            continue;
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            std::size_t close = 0;
            if (brace_alone(lines[j], '}', close) && close == indent) {
                const int length = static_cast<int>(j - i) + 2; // the declaration's last line and both braces
                if (length > max_lines)
                    found.push_back({path.string(), static_cast<int>(i), length});
                i = j;
                break;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: function_length SOURCE_DIR MAX_LINES\n", stderr);
        return 2;
    }
    const int max_lines = std::atoi(argv[2]);
    std::vector<Long> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
        const auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h"))
            check_file(entry.path(), max_lines, found);
    }
    for (const Long& l : found)
        std::printf("%s:%d: function of %d lines (at most %d)\n", l.file.c_str(), l.line, l.length, max_lines);
    return found.empty() ? 0 : 1;
}
