// What the menu tests share: a private desktop (a temporary XDG data folder whose norvane.desktop
// starts the argument recorder, a temporary folder for list files) and the selections of the
// menu's edge cases with the items and commands each must give. The core test runs them through
// BuildMenu, the host tests through each file manager's module.
#pragma once

#include "engine/detect/tests/test_support.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace menu_test {

using detect_test::Bytes;
using detect_test::TempDir;

// A desktop whose installed program is the recorder; every command's arguments land in ArgvLog().
class PrivateDesktop {
public:
    PrivateDesktop() {
        std::filesystem::create_directories(data_.file("applications"));
        std::filesystem::create_directories(tmp_.file("t"));
        WriteEntry(std::string("Exec=\"") + RECORDER_PATH + "\" %F\n");
        setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
        setenv("XDG_DATA_DIRS", data_.file("none").c_str(), 1);
        setenv("TMPDIR", tmp_.file("t").c_str(), 1);
        setenv("NORVANE_ARGV_LOG", ArgvLog().c_str(), 1);
    }
    void WriteEntry(const std::string& execLine) const {
        std::ofstream(data_.file("applications/norvane.desktop"))
            << "[Desktop Entry]\nType=Application\nName=Norvane\n" << execLine;
    }
    std::string ArgvLog() const { return tmp_.file("argv.log"); }
    std::string ListFolder() const { return tmp_.file("t"); }

    // The arguments of the next started program (the recorder writes them in one rename), or an
    // empty list when none arrives within a generous deadline.
    std::vector<std::string> NextArgv() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(ArgvLog()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(ArgvLog(), std::ios::binary);
        std::vector<std::string> args;
        std::string arg;
        while (std::getline(in, arg, '\0')) args.push_back(arg);
        std::filesystem::remove(ArgvLog());
        return args;
    }

private:
    TempDir data_;
    TempDir tmp_;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A self-extracting ZIP: a program stub with a ZIP archive behind it.
inline void WriteSelfExtractor(const TempDir& dir, const std::string& name) {
    dir.write("inner.txt", detect_test::bytes("packed text, packed text, packed text\n"));
    if (!dir.run("zip -q -X inner.zip inner.txt")) throw std::runtime_error("zip failed");
    Bytes program = detect_test::mzStub(5000);
    const Bytes zip = dir.read("inner.zip");
    program.insert(program.end(), zip.begin(), zip.end());
    dir.write(name, program);
}

struct Selected {
    std::string path;
    bool folder;
};

struct MenuCase {
    std::string name;
    std::vector<Selected> selection;
    std::vector<std::string> items;  // expected texts, in order
    int run = -1;                    // the item to run, -1 none
    std::string expectedSwitch;      // what the program gets for it
    bool listFile = false;           // the argument is a list file of the selection
};

// The selections a file manager meets, built in `dir`.
inline std::vector<MenuCase> EdgeCases(const TempDir& dir) {
    namespace fs = std::filesystem;
    const std::string d = dir.path();
    dir.write("report.doc", detect_test::bytes("doc"));
    dir.write("a.rar", detect_test::bytes("Rar!"));
    WriteSelfExtractor(dir, "setup.exe");
    dir.write("tool.exe", detect_test::mzStub(40000));
    fs::create_directories(d + "/photos.2004");
    fs::create_directories(d + "/work/src");
    for (const char* f : {"a.c", "b.c", "c.h"}) dir.write(std::string("work/src/") + f, detect_test::bytes("x"));
    dir.write("x.zip", detect_test::bytes("PK"));
    fs::create_directories(d + "/dir.zip");
    const std::string hostile = "a \"b\";<c>&d $(x) `y`.txt";
    dir.write(hostile, detect_test::bytes("h"));
    const std::string gbkName = "\xB1\xA8\xB8\xE6.doc";  // 报告 in GBK
    dir.write(gbkName, detect_test::bytes("g"));

    auto add = [](const std::string& n, bool one) {
        const std::string q = one ? "\" " : "\"";
        return std::vector<std::string>{"添加到压缩包 ...", "添加到 " + q + n + ".vqz\"", "添加到 " + q + n + ".zip\"",
                                         "压缩为 " + q + n + ".vqz\"并发邮件", "压缩为 " + q + n + ".zip\"并发邮件"};
    };
    return {
        {"report.doc", {{d + "/report.doc", false}}, add("report", true), 1, ".11"},
        {"a .rar", {{d + "/a.rar", false}}, {"解压缩文件...", "解压缩到当前目录", "解压缩到a\\"}, 1, ".10"},
        {"an .exe that is an archive", {{d + "/setup.exe", false}},
         {"解压缩文件...", "解压缩到当前目录", "解压缩到 setup\\", "用Norvane打开 "}, 3, ".9"},
        {"an .exe that is no archive", {{d + "/tool.exe", false}}, add("tool", true), 2, ".4"},
        {"folder photos.2004", {{d + "/photos.2004", true}}, add("photos.2004", true), 4, ".5"},
        {"the root folder", {{"/", true}}, add("Drive_root", true), -1, ""},
        {"three files from one folder",
         {{d + "/work/src/a.c", false}, {d + "/work/src/b.c", false}, {d + "/work/src/c.h", false}},
         add("src", false), 0, ".6", true},
        {"two files in the root", {{"/a", false}, {"/b", false}}, add("Drive_root", false), -1, ""},
        {"a .zip file", {{d + "/x.zip", false}}, {"解压缩文件...", "解压缩到当前目录", "解压缩到x\\"}, 2, ".2"},
        {"a folder named dir.zip", {{d + "/dir.zip", true}}, add("dir.zip", true), 3, ".12"},
        {"a name with quotes and shell characters", {{d + "/" + hostile, false}},
         add("a \"b\";<c>&d $(x) `y`", true), 1, ".11"},
        {"a name that is not UTF-8", {{d + "/" + gbkName, false}}, add("报告", true), 0, ".3"},
        {"several items, one with a line break", {{d + "/report.doc", false}, {d + "/line\nbreak", false}}, {}, -1, ""},
    };
}

}  // namespace menu_test
