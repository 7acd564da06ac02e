// Crashing child processes: the dump each leaves, read back by our own small
// reader and by lldb.
#include "platform/system/minidump_format.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace md = sys::minidump;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

namespace {

// pid comes from fork, status from waitpid, and ended is true only when the child ended by itself
// within Wait's limit.
struct Child {
    pid_t pid = -1;
    int status = 0;
    bool ended = false;
};

// Starts program with args; env entries are added to ours. With
// readOnlyFolder, that folder is read-only for the child (a private
// read-only bind mount where we are root, who may write anywhere).
Child Start(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env = {},
    const std::string& readOnlyFolder = "")
{
    Child child;
    child.pid = ::fork();
    // In the child the branch never returns: it either execs or exits with 120 (mount setup
    // failed) or 121 (exec failed), which the tests' WIFSIGNALED checks see as a normal exit.
    if (child.pid == 0) {
        // Only root can build the mount namespace; for other users the read-only test takes away
        // the write bit instead, which root would ignore.
        if (!readOnlyFolder.empty() && ::geteuid() == 0) {
            // A new mount namespace, made private so nothing spreads to the parent; then the
            // folder is bound onto itself, and the read-only flag is applied by a second remount
            // of that bind.
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(readOnlyFolder.c_str(), readOnlyFolder.c_str(), nullptr, MS_BIND, nullptr) != 0
                || ::mount(nullptr, readOnlyFolder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                ::_exit(120);
            }
        }
        // putenv keeps the pointer instead of copying; the caller's strings are still intact in
        // this forked copy until execv replaces the image.
        for (const std::string& entry : env) {
            ::putenv(const_cast<char*>(entry.c_str()));
        }
        // argv[0] is the program path, then the arguments, then the null terminator that execv
        // needs.
        std::vector<char*> argv {const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(121);
    }
    // The parent returns at once; ended stays false until Wait sees the child end.
    return child;
}

// Waits up to limit for the child; kills it past that (a handler that hangs).
void Wait(Child& child, std::chrono::seconds limit = std::chrono::seconds(60))
{
    // steady_clock keeps changes to the wall clock from stretching or cutting the limit.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG, waitpid returns 0 while the child runs; only a return equal to the pid
        // means status holds its end. At 20 ms a round, the 60 s default allows about 3000 polls
        // before the kill below, after which ended stays false.
        if (::waitpid(child.pid, &child.status, WNOHANG) == child.pid) {
            child.ended = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, &child.status, 0);
}

std::vector<std::string> Dumps(const std::string& folder)
{
    // The prefix "ZUVA_Dump_v1.0-" is 15 characters and the stamp after it another 15, which the
    // tests cut out with substr(15, 15).
    static const std::regex name(R"(ZUVA_Dump_v1\.0-\d{8}-\d{6}\.dmp)");
    std::vector<std::string> found;
    std::error_code error;
    // The error_code overload turns a missing folder into no entries instead of an exception, so a
    // folder that was never made reads as holding no dumps.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (std::regex_match(entry.path().filename().string(), name)) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// Same layout as the stamp in a dump name: 2021-03-03 14:05:09 gives "20210303-140509". It is
// fixed width, so string comparison orders stamps as times.
std::string LocalStamp(time_t t)
{
    struct tm local { };
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// A copy of program in its own folder: the dump goes beside the executable.
std::string CopyProgram(const std::string& program, const std::string& folder)
{
    fs::create_directories(folder);
    // The copy keeps the program's file name but sits in folder, so a dump written beside the
    // executable lands in a folder the test owns.
    const std::string copy = folder + "/" + fs::path(program).filename().string();
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
    return copy;
}

// Collects a shell command's standard output; if popen fails the result is empty, so the lldb
// checks fail on find instead of crashing.
std::string Run(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    std::array<char, 4096> buffer;
    size_t n;
    // Reads until fread returns 0, which is either end of output or an error.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), n);
    }
    ::pclose(pipe);
    return output;
}

std::string Lldb(const std::string& dump, const std::string& program, const std::vector<std::string>& commands)
{
    // Batch mode without an init file, with the dump as core and the program for symbols; each
    // command is passed with -o and its output is echoed after an "(lldb) command" line.
    std::string command = "lldb --batch --no-lldbinit -c '" + dump + "' '" + program + "'";
    for (const std::string& c : commands) {
        command += " -o '" + c + "'";
    }
    // stderr is merged so that lldb errors appear in the text the tests print on failure.
    return Run(command + " 2>&1");
}

// What our own reader takes from a dump: enough to check the streams that
// lldb reads without saying so.
struct DumpSummary {
    // True only when the header signature matches and every directory entry lies inside the file.
    bool valid = false;
    // The signal number; the tests compare it with SIGSEGV and the other signals.
    uint32_t exceptionCode = 0;
    uint32_t exceptionThread = 0;
    std::vector<uint32_t> threads;
    // Names of modules whose CodeView record starts with the ELF build-id signature.
    std::vector<std::string> modulesWithBuildId;
    size_t memoryRanges = 0;
};

template<typename T> bool ReadAt(const std::string& bytes, uint64_t at, T& out)
{
    // Bounds check before copying: a 4-byte read at offset 10 of a 12-byte buffer fails. memcpy
    // also avoids unaligned loads.
    if (at + sizeof(T) > bytes.size()) {
        return false;
    }
    std::memcpy(&out, bytes.data() + at, sizeof(T));
    return true;
}

DumpSummary Summarize(const std::string& path)
{
    // The whole file in one string; every RVA below is an offset into it.
    const std::string bytes = ReadFileBytes(path);
    DumpSummary summary;
    md::Header header {};
    if (!ReadAt(bytes, 0, header) || header.signature != md::kSignature) {
        return summary;
    }
    summary.valid = true;
    for (uint32_t i = 0; i < header.numberOfStreams; ++i) {
        md::Directory entry {};
        // Directory entries are contiguous from streamDirectoryRva, entry i at rva + i * sizeof
        // entry; a truncated directory makes the summary invalid.
        if (!ReadAt(bytes, header.streamDirectoryRva + i * sizeof entry, entry)) {
            summary.valid = false;
            return summary;
        }
        const uint32_t at = entry.location.rva;
        uint32_t count = 0;
        // Unknown stream types are skipped. The stream reads below ignore ReadAt's result, so a
        // short read leaves the zeroed value, for example a count of 0.
        switch (entry.streamType) {
        case md::kExceptionStream: {
            md::ExceptionStream e {};
            ReadAt(bytes, at, e);
            summary.exceptionCode = e.exceptionRecord.exceptionCode;
            summary.exceptionThread = e.threadId;
            break;
        }
        case md::kThreadListStream:
            // A list stream is a 32-bit count followed by fixed-size records, so record t starts
            // at at + 4 + t * sizeof thread.
            ReadAt(bytes, at, count);
            for (uint32_t t = 0; t < count; ++t) {
                md::Thread thread {};
                ReadAt(bytes, at + 4 + t * sizeof thread, thread);
                summary.threads.push_back(thread.threadId);
            }
            break;
        case md::kModuleListStream:
            ReadAt(bytes, at, count);
            for (uint32_t m = 0; m < count; ++m) {
                md::Module module {};
                ReadAt(bytes, at + 4 + m * sizeof module, module);
                uint32_t length = 0;
                // A module name is a 32-bit byte length followed by UTF-16 units, so length / 2
                // units; each unit keeps only its low byte, enough to compare ASCII paths with
                // program.
                ReadAt(bytes, module.moduleNameRva, length);
                std::string name;
                for (uint32_t c = 0; c < length / 2; ++c) {
                    char16_t unit = 0;
                    ReadAt(bytes, module.moduleNameRva + 4 + c * 2, unit);
                    name.push_back(static_cast<char>(unit));
                }
                uint32_t signature = 0;
                // The record must be longer than the 4-byte signature, so that bytes follow it,
                // and must start with the ELF signature.
                if (module.cvRecord.dataSize > 4 && ReadAt(bytes, module.cvRecord.rva, signature)
                    && signature == md::kCodeViewElfSignature) {
                    summary.modulesWithBuildId.push_back(name);
                }
            }
            break;
        case md::kMemoryListStream:
            ReadAt(bytes, at, count);
            summary.memoryRanges = count;
            break;
        }
    }
    return summary;
}

// Each test gets a fresh TempDir with the child program copied into its bin folder, and
// XDG_STATE_HOME points into the same TempDir, so dumps from different tests never mix.
class CrashDumpTest : public ::testing::Test {
protected:
    // dir.path() is joined to "bin" without a separator, so it has to end with one.
    void SetUp() override { program = CopyProgram(CRASH_CHILD_PATH, dir.path() + "bin"); }

    std::string binFolder() const { return dir.path() + "bin"; }
    std::string stateFolder() const { return dir.path() + "state/zuva"; }
    std::vector<std::string> env() const { return {"XDG_STATE_HOME=" + dir.path() + "state"}; }

    TempDir dir;
    std::string program;
};

TEST_F(CrashDumpTest, NullWriteOnAWorkerLeavesOneDumpThatLldbOpens)
{
    // before and after bracket the crash in whole seconds; the stamp in the dump's name must fall
    // between their stamps.
    const time_t before = ::time(nullptr);
    Child child = Start(program, {"worker-null-write"}, env());
    Wait(child);
    const time_t after = ::time(nullptr);
    ASSERT_TRUE(child.ended) << "the handler did not end the process";
    // The child must die by the signal itself, not exit, once the dump is written.
    ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status;
    EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
    EXPECT_FALSE(WCOREDUMP(child.status));

    const std::vector<std::string> dumps = Dumps(binFolder());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(Dumps(stateFolder()).empty());
    // Skips the 15-character prefix and keeps the 15-character date-time stamp.
    const std::string stamp = fs::path(dumps[0]).filename().string().substr(15, 15);
    EXPECT_GE(stamp, LocalStamp(before));
    EXPECT_LE(stamp, LocalStamp(after));
    // Only owner read and write are allowed (0600).
    EXPECT_EQ(fs::status(dumps[0]).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const DumpSummary summary = Summarize(dumps[0]);
    ASSERT_TRUE(summary.valid);
    EXPECT_EQ(summary.exceptionCode, static_cast<uint32_t>(SIGSEGV));
    // The main thread's id equals the process id, so a worker crash must report another thread.
    EXPECT_NE(summary.exceptionThread, static_cast<uint32_t>(child.pid)); // a worker, not the main thread
    ASSERT_GE(summary.threads.size(), 2u);
    // The main thread is listed first.
    EXPECT_EQ(summary.threads[0], static_cast<uint32_t>(child.pid));
    // The module name has to match the program path exactly.
    EXPECT_NE(std::find(summary.modulesWithBuildId.begin(), summary.modulesWithBuildId.end(), program),
        summary.modulesWithBuildId.end());

    const std::string out = Lldb(dumps[0], program, {"thread list", "bt"});
    SCOPED_TRACE(out);
    // The crashing thread is the selected one, stopped by the signal, in the
    // function that wrote.
    EXPECT_NE(out.find("stop reason = signal SIGSEGV"), std::string::npos);
    // Searches start after the echoed bt command, so a match comes from the backtrace and not from
    // the thread list.
    const size_t bt = out.find("(lldb) bt");
    ASSERT_NE(bt, std::string::npos);
    EXPECT_NE(out.find("WriteThroughNull", bt), std::string::npos);
    // The main thread is listed beside it.
    const size_t list = out.find("(lldb) thread list");
    ASSERT_NE(list, std::string::npos);
    // The text between the two echoes is the thread list; the comma keeps pid 123 from matching
    // "tid = 1234".
    EXPECT_NE(out.substr(list, bt - list).find("tid = " + std::to_string(child.pid) + ","), std::string::npos);
}

TEST_F(CrashDumpTest, ReadOnlyProgramFolderSendsTheDumpToTheStateFolder)
{
    // Without root, removing the write bit is enough; root writes regardless, so Start uses a
    // read-only bind mount instead.
    if (::geteuid() != 0) {
        fs::permissions(binFolder(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    Child child = Start(program, {"worker-null-write"}, env(), binFolder());
    Wait(child);
    // Write permission is restored before any ASSERT can return early, so the TempDir can still be
    // removed.
    fs::permissions(binFolder(), fs::perms::owner_all);
    ASSERT_TRUE(child.ended);
    ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status;
    EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
    // Nothing may land beside the program; the single dump must be in the zuva subfolder of the
    // state home.
    EXPECT_TRUE(Dumps(binFolder()).empty());
    const std::vector<std::string> dumps = Dumps(stateFolder());
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(Summarize(dumps[0]).exceptionCode, static_cast<uint32_t>(SIGSEGV));
    const std::string out = Lldb(dumps[0], program, {"bt"});
    EXPECT_NE(out.find("WriteThroughNull"), std::string::npos) << out;
}

// Each fatal signal, on the main thread or another; stack overflows on
// threads that std::thread and Qt started (the handler can run only on the
// thread's alternate stack); a crash while other threads hold the
// allocator's locks (a handler that allocated would hang).
struct CrashCase {
    // The first argument passed to crash_child.
    const char* mode;
    int signal;
    // True when the crash happens off the main thread.
    bool onWorker;
};

class CrashKindTest : public CrashDumpTest, public ::testing::WithParamInterface<CrashCase> { };

TEST_P(CrashKindTest, EndsWithTheSignalAfterOneDump)
{
    const CrashCase& c = GetParam();
    Child child = Start(program, {c.mode}, env());
    Wait(child);
    ASSERT_TRUE(child.ended) << "the handler did not end the process";
    ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status;
    EXPECT_EQ(WTERMSIG(child.status), c.signal);
    EXPECT_FALSE(WCOREDUMP(child.status));
    const std::vector<std::string> dumps = Dumps(binFolder());
    ASSERT_EQ(dumps.size(), 1u);
    const DumpSummary summary = Summarize(dumps[0]);
    ASSERT_TRUE(summary.valid);
    EXPECT_EQ(summary.exceptionCode, static_cast<uint32_t>(c.signal));
    // The exception thread differs from the pid exactly when the case crashes on a worker.
    EXPECT_EQ(summary.exceptionThread != static_cast<uint32_t>(child.pid), c.onWorker);
    // The thread that crashed must also appear in the thread list.
    EXPECT_NE(
        std::find(summary.threads.begin(), summary.threads.end(), summary.exceptionThread), summary.threads.end());
    EXPECT_GE(summary.memoryRanges, summary.threads.size());
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashKindTest,
    ::testing::Values(CrashCase {"abort", SIGABRT, false}, CrashCase {"divide", SIGFPE, false},
        CrashCase {"illegal", SIGILL, false}, CrashCase {"bus", SIGBUS, false},
        CrashCase {"worker-stack-overflow", SIGSEGV, true}, CrashCase {"qt-thread-stack-overflow", SIGSEGV, true},
        CrashCase {"malloc-hammer", SIGSEGV, true}),
    [](const auto& info) {
        // gtest allows only letters, digits and '_' in names: "worker-stack-overflow" becomes
        // worker_stack_overflow.
        std::string name = info.param.mode;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// The real program: the handler is in place from its first step, and the
// dump holds its Qt threads as well.
TEST_F(CrashDumpTest, TheProgramLeavesADumpOfAllItsThreads)
{
    const std::string zuva = CopyProgram(ZUVA_PROGRAM_PATH, binFolder());
    // Config, data and state all go under the TempDir; the offscreen platform needs no display.
    Child child = Start(zuva, {},
        {"XDG_STATE_HOME=" + dir.path() + "state", "XDG_CONFIG_HOME=" + dir.path() + "config",
            "XDG_DATA_HOME=" + dir.path() + "data", "QT_QPA_PLATFORM=offscreen"});
    // config.cfg appears once start-up has loaded the settings; then give
    // the windows and workers a moment.
    for (int i = 0; i < 300 && !fs::exists(binFolder() + "/config.cfg"); ++i) {
        // Up to 300 rounds of 20 ms, 6 s in all; if config.cfg never appears, the test goes on
        // anyway.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ::kill(child.pid, SIGSEGV);
    // The SIGSEGV comes from kill rather than a fault, yet the same dump and the same end are
    // expected.
    Wait(child);
    ASSERT_TRUE(child.ended);
    ASSERT_TRUE(WIFSIGNALED(child.status)) << "status " << child.status;
    EXPECT_EQ(WTERMSIG(child.status), SIGSEGV);
    const std::vector<std::string> dumps = Dumps(binFolder());
    ASSERT_EQ(dumps.size(), 1u);
    const DumpSummary summary = Summarize(dumps[0]);
    // The main thread plus at least two others.
    EXPECT_GE(summary.threads.size(), 3u);
    const std::string out = Lldb(dumps[0], zuva, {"thread list", "bt all"});
    // "zuva`main" is lldb's module`function form, found only when the frames resolve against the
    // copied program.
    EXPECT_NE(out.find("zuva`main"), std::string::npos) << out;
}

} // namespace
