// By-hand benchmark of libVqzLib.so: adds one large file (compressed through a temporary file,
// since it is over 10 MiB), extracts it, and lists an archive of many small entries. Each phase
// runs in its own child process so that its peak memory (max RSS) is its own.
//   cmake --build build --target vqz_bench && build/bin/vqz_bench [MiB] [entries] [workdir]
#include "norvane/vqz.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs fn in a child; prints wall time and the child's peak RSS.
void phase(const char* name, const std::function<int()>& fn) {
    // The clock starts before fork, so wall time also covers creating the child and waiting for
    // it.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // _exit ends the child with fn's result as its status. It skips the exit handlers and stdio
    // flushing that the child inherited from the parent.
    if (pid == 0) _exit(fn());
    int status = 0;
    rusage usage{};
    // wait4 fills usage for this one child only. That is why each phase reports its own peak
    // memory.
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // CPU time is user time plus system time, with microseconds turned into seconds.
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec / 1e6;
    // On Linux, ru_maxrss is in kilobytes, so dividing by 1024 gives MiB. A child that did not
    // exit normally, for example one killed by a signal, shows exit -1.
    std::printf("%-28s %8.2f s (cpu %6.2f s)   max RSS %7.1f MiB   exit %d\n", name, seconds, cpu,
                usage.ru_maxrss / 1024.0, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

// Log-like text with some repetition: compressible, but not trivially.
void makeLargeFile(const std::string& path, size_t mebibytes) {
    std::ofstream out(path, std::ios::binary);
    // A fixed seed makes the file the same on every run, so timings stay comparable.
    std::mt19937 gen(42);
    static const char* const words[] = {"GET", "POST", "/index.html", "/api/v1/items", "200", "404", "user=",
                                        "session", "ms", "bytes", "\n", " ", "2023-11-14T10:00:", "ok"};
    std::string block;
    // Builds a block of words, each followed by a number from 0 to 999 and a space, then cuts it
    // to exactly 1 MiB.
    while (block.size() < (1u << 20)) {
        block += words[gen() % 14];
        block += std::to_string(gen() % 1000);
        block += ' ';
    }
    block.resize(1u << 20);
    for (size_t i = 0; i < mebibytes; ++i) {
        // One random byte changes before each write, so consecutive MiB are never identical
        // copies. The default of 256 gives 256 writes.
        block[gen() % block.size()] = static_cast<char>('a' + gen() % 26);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

int addItems(const std::string& archive, const std::string& item, int level) {
    FileList items;
    VqzInitFileList(&items);
    VqzAddFileList(item.c_str(), &items);
    AddOptions o{};
    o.level = level;
    o.pathMode = 2;
    // VqzAddFiles's result becomes the child's exit status.
    const int r = VqzAddFiles(archive.c_str(), &items, &o, nullptr, 0);
    VqzDoneFileList(&items);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // The defaults are 256 MiB, 20000 entries and vqz_bench in the temp directory. A non-numeric
    // argument to strtoul gives 0.
    const size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int entries = argc > 2 ? std::atoi(argv[2]) : 20000;
    const fs::path work = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "vqz_bench";
    // Clears leftovers of an earlier run so they do not end up in the new archives.
    fs::remove_all(work);
    fs::create_directories(work / "many");
    const std::string big = (work / "large.bin").string();
    makeLargeFile(big, mebibytes);
    for (int i = 0; i < entries; ++i) std::ofstream(work / "many" / ("f" + std::to_string(i) + ".txt")) << "entry " << i;
    std::printf("large file: %zu MiB, small entries: %d\n", mebibytes, entries);

    // Level 0 and level 1 each get their own archive, and it is extracted and tested right after
    // it is added.
    for (int level : {0, 1}) {
        const std::string archive = (work / ("large" + std::to_string(level) + ".vqz")).string();
        phase(level == 0 ? "add large, level 0 (store)" : "add large, level 1 (deflate)",
              [&] { return addItems(archive, big, level); });
        // The parent reads the size after the child has finished writing the archive.
        std::printf("%-28s %8.1f MiB\n", "  archive size", fs::file_size(archive) / 1048576.0);
        phase("extract large", [&] {
            FileList all;
            VqzInitFileList(&all);
            VqzAddFileList("*.*", &all);
            ExtractOptions x{};
            x.overwriteMode = 1;
            std::snprintf(x.destFolder, sizeof x.destFolder, "%s", (work / "out").c_str());
            const int r = VqzExtractFiles(archive.c_str(), &all, &x, nullptr, 0);
            VqzDoneFileList(&all);
            // Nonzero when extraction failed or the extracted copy's size differs from the source.
            return r != 0 || fs::file_size(work / "out/large.bin") != fs::file_size(big);
        });
        phase("test large", [&] { return VqzTestFiles(archive.c_str(), nullptr, 0); });
    }

    const std::string many = (work / "many.vqz").string();
    phase("add small entries, level 0", [&] { return addItems(many, (work / "many").string(), 0); });
    phase("list small entries", [&] {
        ArcFileList list;
        ArcInfo info{};
        VqzInitArcFileList(&list);
        const int r = VqzListAllFiles(many.c_str(), &list, &info, 0);
        // Requires exactly one entry more than the small files, for example 20001 for 20000 files.
        const bool complete = list.count == entries + 1;
        VqzDoneArcFileList(&list);
        return r != 0 || !complete;
    });
    fs::remove_all(work);
    return 0;
}
