// A stand-in for the program in the menu tests: writes the arguments it was started with (after
// its own name), each followed by a NUL byte, to the file named by $NORVANE_ARGV_LOG. The file
// appears complete or not at all (written beside it, then renamed).
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* log = std::getenv("NORVANE_ARGV_LOG");
    if (!log) return 1;
    const std::string partial = std::string(log) + ".partial";
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) return 1;
    for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::char_traits<char>::length(argv[i]) + 1, out);
    if (std::fclose(out) != 0) return 1;
    return std::rename(partial.c_str(), log) == 0 ? 0 : 1;
}
