// The minidump writer. It runs inside a fatal-signal handler, so it uses
// system calls only: no allocation, no locks, no stdio. Its working storage is
// static and one dump is written at a time (the handler admits one thread).
//
// How the other threads are read: the writer starts a helper process with
// clone(CLONE_VM), which shares this process's memory but is not one of its
// threads, so it may ptrace them. The helper seizes and interrupts every
// thread but the crashing one (whose registers the signal handed us), reads
// their registers, writes the whole file while they stand still, then lets
// them go. The crashing thread waits for the helper, with a time limit.
// Memory goes into the file by pwrite straight from its address: the kernel
// copies it, and a page that cannot be read comes back as EFAULT, not as a
// second fault, and is written as zeros.

#include "platform/system/crash.h"
#include "platform/system/minidump_format.h"

#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cpuid.h>
#include <cstring>
#include <ctime>

namespace sys {
namespace {

namespace md = minidump;

constexpr int kMaxThreads = 512;
constexpr int kMaxMappings = 8192;
constexpr int kMaxModules = 1024;
constexpr int kMaxMemoryRanges = kMaxThreads + 64;
constexpr int kMaxStreams = 12;
constexpr size_t kMapsBytes = 2 << 20;
// Of each thread's stack, this much from its stack pointer upward: enough
// for a debugger to walk a deep event loop, small enough for many threads.
constexpr uint64_t kStackBytes = 256 * 1024;
// The x86-64 ABI lets a function use 128 bytes below its stack pointer.
constexpr uint64_t kRedZone = 128;
constexpr size_t kMaxBuildId = 64;
// How long the crashing thread waits for the helper before it writes a dump
// of itself alone.
constexpr int kHelperWaitMs = 20000;

struct Mapping {
    uint64_t start;
    uint64_t end;
    uint64_t offset;
    bool readable;
    bool writable;
    uint32_t nameOffset; // into maps; 0 length for anonymous mappings
    uint32_t nameLength;
};

struct ThreadState {
    pid_t tid;
    md::ContextAmd64 context;
    bool attached;
};

// Everything the writer works on; zero-initialised storage, touched only
// when a dump is written.
struct Work {
    pid_t pid;
    pid_t crashTid;
    bool haveException;
    md::ExceptionRecord exception;
    md::ContextAmd64 crashContext;

    char maps[kMapsBytes];
    size_t mapsLength;
    Mapping mappings[kMaxMappings];
    int mappingCount;

    ThreadState threads[kMaxThreads];
    int threadCount;

    md::Thread threadRecords[kMaxThreads];
    md::MemoryDescriptor memory[kMaxMemoryRanges];
    int memoryCount;
    md::Module modules[kMaxModules];
    int moduleCount;
    md::Directory directory[kMaxStreams];
    int streamCount;

    char exePath[4096];
    char16_t wide[4096];
    uint8_t copyBuffer[4096];
    uint8_t zeros[4096];

    // The helper's stack: it shares our memory, so it cannot use the stack
    // of the thread that starts it.
    alignas(64) char helperStack[256 * 1024];
};

// Mapped on first use, outside the program's data segment, so that the dump
// of that segment does not carry the writer's own buffers.
Work* g_work = nullptr;
std::atomic<int> g_helperGo {0};

// ------------------------------------------------------------- small helpers

size_t Length(const char* text)
{
    size_t n = 0;
    while (text[n] != '\0') {
        ++n;
    }
    return n;
}

// Appends text to buffer (of size capacity, always terminated).
void Append(char* buffer, size_t capacity, const char* text)
{
    size_t at = Length(buffer);
    while (*text != '\0' && at + 1 < capacity) {
        buffer[at++] = *text++;
    }
    buffer[at] = '\0';
}

void AppendNumber(char* buffer, size_t capacity, uint64_t value)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char text[24];
    for (int i = 0; i < n; ++i) {
        text[i] = digits[n - 1 - i];
    }
    text[n] = '\0';
    Append(buffer, capacity, text);
}

void ProcPath(char* out, size_t capacity, pid_t pid, const char* leaf)
{
    out[0] = '\0';
    Append(out, capacity, "/proc/");
    AppendNumber(out, capacity, static_cast<uint64_t>(pid));
    Append(out, capacity, leaf);
}

// Copies memory of this process into out; false where any of it cannot be
// read. The kernel does the reading, so a bad address is an error code.
bool SafeRead(uint64_t address, void* out, size_t size)
{
    struct iovec local {
        out, size
    };
    struct iovec remote {
        reinterpret_cast<void*>(address), size
    };
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

int64_t MonotonicMs()
{
    struct timespec now { };
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMs(int ms)
{
    struct timespec pause {
        0, ms * 1000000L
    };
    ::nanosleep(&pause, nullptr);
}

// ------------------------------------------------------------------- output

// The file being written: a cursor, and a flag that any write failed.
struct Out {
    int fd;
    uint64_t end;
    bool ok;
};

void WriteAt(Out& out, uint64_t at, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(out.fd, p, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            out.ok = false;
            return;
        }
        p += n;
        at += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
}

// Reserves size bytes at the end, aligned to 8; returns their offset.
uint32_t Reserve(Out& out, size_t size)
{
    out.end = (out.end + 7) & ~uint64_t {7};
    const uint64_t at = out.end;
    out.end += size;
    return static_cast<uint32_t>(at);
}

md::LocationDescriptor AppendBytes(Out& out, const void* data, size_t size)
{
    const uint32_t at = Reserve(out, size);
    WriteAt(out, at, data, size);
    return {static_cast<uint32_t>(size), at};
}

// Copies [address, address + size) of this process into the file; pages
// that cannot be read are written as zeros.
md::LocationDescriptor AppendMemory(Out& out, uint64_t address, size_t size)
{
    const uint32_t at = Reserve(out, size);
    uint64_t done = 0;
    while (done < size) {
        const uint64_t pageEnd = ((address + done) | 4095) + 1;
        const size_t chunk
            = static_cast<size_t>(pageEnd - (address + done) < size - done ? pageEnd - (address + done) : size - done);
        ssize_t n
            = ::pwrite(out.fd, reinterpret_cast<const void*>(address + done), chunk, static_cast<off_t>(at + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (errno != EFAULT) {
                out.ok = false;
                break;
            }
            WriteAt(out, at + done, g_work->zeros, chunk);
            n = static_cast<ssize_t>(chunk);
        }
        done += static_cast<uint64_t>(n);
    }
    return {static_cast<uint32_t>(size), at};
}

// Copies a whole file (a /proc file: its size is not known before).
md::LocationDescriptor AppendFile(Out& out, const char* path)
{
    const uint32_t at = Reserve(out, 0);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {0, at};
    }
    uint64_t size = 0;
    for (;;) {
        ssize_t n = ::read(fd, g_work->copyBuffer, sizeof g_work->copyBuffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        WriteAt(out, at + size, g_work->copyBuffer, static_cast<size_t>(n));
        size += static_cast<uint64_t>(n);
    }
    ::close(fd);
    out.end = at + size;
    return {static_cast<uint32_t>(size), at};
}

// A length-prefixed UTF-16 string; the text is UTF-8 (bytes that are not
// become U+FFFD).
uint32_t AppendString(Out& out, const char* text, size_t length)
{
    size_t units = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    const size_t capacity = sizeof g_work->wide / sizeof g_work->wide[0] - 2;
    while (p < end && units < capacity) {
        uint32_t c = *p++;
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && more == 0) {
            c = 0xFFFD;
        } else if (more > 0) {
            c &= 0x3Fu >> more;
            for (int i = 0; i < more; ++i) {
                if (p >= end || (*p & 0xC0) != 0x80) {
                    c = 0xFFFD;
                    break;
                }
                c = (c << 6) | (*p++ & 0x3F);
            }
        }
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            g_work->wide[units++] = static_cast<char16_t>(0xD800 + (c >> 10));
            g_work->wide[units++] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            g_work->wide[units++] = static_cast<char16_t>(c > 0xFFFF ? 0xFFFD : c);
        }
    }
    g_work->wide[units] = u'\0';
    const uint32_t bytes = static_cast<uint32_t>(units * 2);
    const uint32_t at = Reserve(out, 4 + bytes + 2);
    WriteAt(out, at, &bytes, 4);
    WriteAt(out, at + 4, g_work->wide, bytes + 2);
    return at;
}

void AddStream(uint32_t type, md::LocationDescriptor location)
{
    if (g_work->streamCount < kMaxStreams) {
        g_work->directory[g_work->streamCount++] = {type, location};
    }
}

void AddMemoryRange(uint64_t start, md::LocationDescriptor location)
{
    if (g_work->memoryCount < kMaxMemoryRanges) {
        g_work->memory[g_work->memoryCount++] = {start, location};
    }
}

// A list stream: its count, then the records packed one after another.
void WriteList(Out& out, uint32_t type, const void* records, size_t recordSize, int count)
{
    const uint32_t n = static_cast<uint32_t>(count);
    const size_t bytes = sizeof n + recordSize * n;
    const uint32_t at = Reserve(out, bytes);
    WriteAt(out, at, &n, sizeof n);
    WriteAt(out, at + sizeof n, records, bytes - sizeof n);
    AddStream(type, {static_cast<uint32_t>(bytes), at});
}

// --------------------------------------------------------------------- maps

uint64_t ParseHex(const char*& p, const char* end)
{
    uint64_t value = 0;
    for (; p < end; ++p) {
        const char c = *p;
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            break;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return value;
}

void SkipTo(const char*& p, const char* end, char c)
{
    while (p < end && *p != c) {
        ++p;
    }
}

// Reads /proc/PID/maps into the work area and parses its lines:
// "start-end perms offset dev inode   name".
void ReadMaps()
{
    char path[64];
    ProcPath(path, sizeof path, g_work->pid, "/maps");
    g_work->mapsLength = 0;
    g_work->mappingCount = 0;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    for (;;) {
        ssize_t n = ::read(fd, g_work->maps + g_work->mapsLength, sizeof g_work->maps - g_work->mapsLength);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        g_work->mapsLength += static_cast<size_t>(n);
    }
    ::close(fd);

    const char* p = g_work->maps;
    const char* end = g_work->maps + g_work->mapsLength;
    while (p < end && g_work->mappingCount < kMaxMappings) {
        const char* line = p;
        SkipTo(p, end, '\n');
        const char* lineEnd = p;
        if (p < end) {
            ++p;
        }
        const char* q = line;
        Mapping m {};
        m.start = ParseHex(q, lineEnd);
        if (q < lineEnd && *q == '-') {
            ++q;
        }
        m.end = ParseHex(q, lineEnd);
        if (lineEnd - q < 6) {
            continue;
        }
        ++q;
        m.readable = q[0] == 'r';
        m.writable = q[1] == 'w';
        q += 5;
        m.offset = ParseHex(q, lineEnd);
        for (int field = 0; field < 2; ++field) { // device, inode
            while (q < lineEnd && *q == ' ') {
                ++q;
            }
            SkipTo(q, lineEnd, ' ');
        }
        while (q < lineEnd && *q == ' ') {
            ++q;
        }
        m.nameOffset = static_cast<uint32_t>(q - g_work->maps);
        m.nameLength = static_cast<uint32_t>(lineEnd - q);
        g_work->mappings[g_work->mappingCount++] = m;
    }
}

const Mapping* MappingAt(uint64_t address)
{
    for (int i = 0; i < g_work->mappingCount; ++i) {
        if (address >= g_work->mappings[i].start && address < g_work->mappings[i].end) {
            return &g_work->mappings[i];
        }
    }
    return nullptr;
}

bool SameName(const Mapping& a, const Mapping& b)
{
    return a.nameLength == b.nameLength
        && std::memcmp(g_work->maps + a.nameOffset, g_work->maps + b.nameOffset, a.nameLength) == 0;
}

// ------------------------------------------------------------------ threads

void ContextFromUcontext(const ucontext_t& uc, md::ContextAmd64& c)
{
    std::memset(&c, 0, sizeof c);
    const greg_t* r = uc.uc_mcontext.gregs;
    c.contextFlags = md::kContextFull;
    c.rax = static_cast<uint64_t>(r[REG_RAX]);
    c.rcx = static_cast<uint64_t>(r[REG_RCX]);
    c.rdx = static_cast<uint64_t>(r[REG_RDX]);
    c.rbx = static_cast<uint64_t>(r[REG_RBX]);
    c.rsp = static_cast<uint64_t>(r[REG_RSP]);
    c.rbp = static_cast<uint64_t>(r[REG_RBP]);
    c.rsi = static_cast<uint64_t>(r[REG_RSI]);
    c.rdi = static_cast<uint64_t>(r[REG_RDI]);
    c.r8 = static_cast<uint64_t>(r[REG_R8]);
    c.r9 = static_cast<uint64_t>(r[REG_R9]);
    c.r10 = static_cast<uint64_t>(r[REG_R10]);
    c.r11 = static_cast<uint64_t>(r[REG_R11]);
    c.r12 = static_cast<uint64_t>(r[REG_R12]);
    c.r13 = static_cast<uint64_t>(r[REG_R13]);
    c.r14 = static_cast<uint64_t>(r[REG_R14]);
    c.r15 = static_cast<uint64_t>(r[REG_R15]);
    c.rip = static_cast<uint64_t>(r[REG_RIP]);
    c.eFlags = static_cast<uint32_t>(r[REG_EFL]);
    // cs, gs and fs, 16 bits each, from the low end.
    const uint64_t segments = static_cast<uint64_t>(r[REG_CSGSFS]);
    c.segCs = static_cast<uint16_t>(segments);
    c.segGs = static_cast<uint16_t>(segments >> 16);
    c.segFs = static_cast<uint16_t>(segments >> 32);
    if (uc.uc_mcontext.fpregs != nullptr) {
        std::memcpy(c.fltSave, uc.uc_mcontext.fpregs, sizeof c.fltSave);
        c.mxCsr = uc.uc_mcontext.fpregs->mxcsr;
    }
}

bool ContextFromPtrace(pid_t tid, md::ContextAmd64& c)
{
    struct user_regs_struct r { };
    if (::syscall(SYS_ptrace, PTRACE_GETREGS, tid, nullptr, &r) != 0) {
        return false;
    }
    std::memset(&c, 0, sizeof c);
    c.contextFlags = md::kContextFull;
    c.rax = r.rax;
    c.rcx = r.rcx;
    c.rdx = r.rdx;
    c.rbx = r.rbx;
    c.rsp = r.rsp;
    c.rbp = r.rbp;
    c.rsi = r.rsi;
    c.rdi = r.rdi;
    c.r8 = r.r8;
    c.r9 = r.r9;
    c.r10 = r.r10;
    c.r11 = r.r11;
    c.r12 = r.r12;
    c.r13 = r.r13;
    c.r14 = r.r14;
    c.r15 = r.r15;
    c.rip = r.rip;
    c.eFlags = static_cast<uint32_t>(r.eflags);
    c.segCs = static_cast<uint16_t>(r.cs);
    c.segDs = static_cast<uint16_t>(r.ds);
    c.segEs = static_cast<uint16_t>(r.es);
    c.segFs = static_cast<uint16_t>(r.fs);
    c.segGs = static_cast<uint16_t>(r.gs);
    c.segSs = static_cast<uint16_t>(r.ss);
    struct user_fpregs_struct fp { };
    if (::syscall(SYS_ptrace, PTRACE_GETFPREGS, tid, nullptr, &fp) == 0) {
        static_assert(sizeof fp == sizeof c.fltSave);
        std::memcpy(c.fltSave, &fp, sizeof c.fltSave);
        c.mxCsr = fp.mxcsr;
    }
    return true;
}

// Stops tid and reads its registers; the caller is not of its thread group.
bool AttachThread(pid_t tid, md::ContextAmd64& context)
{
    if (::syscall(SYS_ptrace, PTRACE_SEIZE, tid, nullptr, nullptr) != 0) {
        return false;
    }
    ::syscall(SYS_ptrace, PTRACE_INTERRUPT, tid, nullptr, nullptr);
    int status = 0;
    for (;;) {
        pid_t got = static_cast<pid_t>(::syscall(SYS_wait4, tid, &status, __WALL, nullptr));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != tid || !WIFSTOPPED(status)) {
            return false; // the thread ended meanwhile
        }
        break;
    }
    if (!ContextFromPtrace(tid, context)) {
        ::syscall(SYS_ptrace, PTRACE_DETACH, tid, nullptr, nullptr);
        return false;
    }
    return true;
}

bool KnownThread(pid_t tid)
{
    for (int i = 0; i < g_work->threadCount; ++i) {
        if (g_work->threads[i].tid == tid) {
            return true;
        }
    }
    return false;
}

// Stops every thread of the process but the crashing one, in the order of
// /proc/PID/task (the main thread first). Threads started meanwhile are
// picked up by a second pass.
void StopThreads()
{
    char path[64];
    ProcPath(path, sizeof path, g_work->pid, "/task");
    for (int pass = 0; pass < 3; ++pass) {
        bool found = false;
        int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        alignas(8) char entries[4096];
        for (;;) {
            long n = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
            if (n <= 0) {
                break;
            }
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
                at += entry->d_reclen;
                pid_t tid = 0;
                const char* name = entry->d_name;
                if (*name < '0' || *name > '9') {
                    continue;
                }
                for (; *name >= '0' && *name <= '9'; ++name) {
                    tid = tid * 10 + (*name - '0');
                }
                if (KnownThread(tid) || g_work->threadCount >= kMaxThreads) {
                    continue;
                }
                found = true;
                ThreadState& t = g_work->threads[g_work->threadCount];
                t.tid = tid;
                if (tid == g_work->crashTid && g_work->haveException) {
                    t.context = g_work->crashContext;
                    t.attached = false;
                    ++g_work->threadCount;
                } else if (AttachThread(tid, t.context)) {
                    t.attached = true;
                    ++g_work->threadCount;
                }
            }
        }
        ::close(fd);
        if (!found) {
            break;
        }
    }
}

void ReleaseThreads()
{
    for (int i = 0; i < g_work->threadCount; ++i) {
        if (g_work->threads[i].attached) {
            ::syscall(SYS_ptrace, PTRACE_DETACH, g_work->threads[i].tid, nullptr, nullptr);
            g_work->threads[i].attached = false;
        }
    }
}

// ------------------------------------------------------------------ streams

// The memory of a thread's stack that a debugger needs: from just below the
// stack pointer to the top of its mapping, at most kStackBytes. A stack
// pointer in the guard page (an overflow) takes the stack above it.
bool StackRange(uint64_t sp, uint64_t& start, uint64_t& size)
{
    const Mapping* m = MappingAt(sp);
    if (m != nullptr && !m->readable) {
        const uint64_t above = m->end;
        m = MappingAt(above);
        sp = above + kRedZone;
    }
    if (m == nullptr) {
        return false;
    }
    start = (sp - kRedZone) & ~uint64_t {15};
    if (start < m->start) {
        start = m->start;
    }
    uint64_t end = m->end;
    if (end - start > kStackBytes) {
        end = start + kStackBytes;
    }
    size = end - start;
    return true;
}

void WriteThreadList(Out& out)
{
    for (int i = 0; i < g_work->threadCount; ++i) {
        const ThreadState& t = g_work->threads[i];
        md::Thread& record = g_work->threadRecords[i];
        std::memset(&record, 0, sizeof record);
        record.threadId = static_cast<uint32_t>(t.tid);
        record.threadContext = AppendBytes(out, &t.context, sizeof t.context);
        uint64_t start = 0;
        uint64_t size = 0;
        if (StackRange(t.context.rsp, start, size)) {
            record.stack.startOfMemoryRange = start;
            record.stack.memory = AppendMemory(out, start, static_cast<size_t>(size));
            AddMemoryRange(start, record.stack.memory);
        }
    }
    WriteList(out, md::kThreadListStream, g_work->threadRecords, sizeof(md::Thread), g_work->threadCount);
}

struct ElfImage {
    uint64_t bias; // load address minus link-time address
    Elf64_Phdr phdrs[64];
    int phdrCount;
};

bool ReadElfImage(uint64_t base, ElfImage& image)
{
    Elf64_Ehdr header;
    if (!SafeRead(base, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr)) {
        return false;
    }
    image.phdrCount = header.e_phnum < 64 ? header.e_phnum : 64;
    if (!SafeRead(base + header.e_phoff, image.phdrs, sizeof(Elf64_Phdr) * static_cast<size_t>(image.phdrCount))) {
        return false;
    }
    image.bias = base;
    for (int i = 0; i < image.phdrCount; ++i) {
        if (image.phdrs[i].p_type == PT_LOAD && image.phdrs[i].p_offset == 0) {
            image.bias = base - image.phdrs[i].p_vaddr;
            break;
        }
    }
    return true;
}

// The GNU build id from the image's notes; its length, 0 when there is none.
size_t ReadBuildId(const ElfImage& image, uint8_t* id)
{
    for (int i = 0; i < image.phdrCount; ++i) {
        const Elf64_Phdr& ph = image.phdrs[i];
        if (ph.p_type != PT_NOTE) {
            continue;
        }
        const size_t size = ph.p_memsz < sizeof g_work->copyBuffer ? ph.p_memsz : sizeof g_work->copyBuffer;
        if (!SafeRead(image.bias + ph.p_vaddr, g_work->copyBuffer, size)) {
            continue;
        }
        size_t at = 0;
        while (at + sizeof(Elf64_Nhdr) <= size) {
            Elf64_Nhdr note;
            std::memcpy(&note, g_work->copyBuffer + at, sizeof note);
            const size_t nameAt = at + sizeof note;
            const size_t descAt = nameAt + ((note.n_namesz + 3) & ~3u);
            const size_t next = descAt + ((note.n_descsz + 3) & ~3u);
            if (next > size) {
                break;
            }
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4
                && std::memcmp(g_work->copyBuffer + nameAt, "GNU", 4) == 0 && note.n_descsz <= kMaxBuildId) {
                std::memcpy(id, g_work->copyBuffer + descAt, note.n_descsz);
                return note.n_descsz;
            }
            at = next;
        }
    }
    return 0;
}

bool IsExecutable(const Mapping& m)
{
    const size_t length = Length(g_work->exePath);
    return length == m.nameLength && std::memcmp(g_work->maps + m.nameOffset, g_work->exePath, length) == 0;
}

// The writable segments of the program's own image (its data and bss).
void WriteDataSegments(Out& out, const ElfImage& image)
{
    for (int i = 0; i < image.phdrCount; ++i) {
        const Elf64_Phdr& ph = image.phdrs[i];
        if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) == 0) {
            continue;
        }
        const uint64_t start = (image.bias + ph.p_vaddr) & ~uint64_t {4095};
        const uint64_t end = (image.bias + ph.p_vaddr + ph.p_memsz + 4095) & ~uint64_t {4095};
        AddMemoryRange(start, AppendMemory(out, start, static_cast<size_t>(end - start)));
    }
}

// One module for each ELF file mapped from offset 0, spanning the following
// mappings of the same file.
void WriteModuleList(Out& out)
{
    char exeLink[64];
    ProcPath(exeLink, sizeof exeLink, g_work->pid, "/exe");
    ssize_t n = ::readlink(exeLink, g_work->exePath, sizeof g_work->exePath - 1);
    g_work->exePath[n > 0 ? n : 0] = '\0';

    for (int i = 0; i < g_work->mappingCount && g_work->moduleCount < kMaxModules; ++i) {
        const Mapping& first = g_work->mappings[i];
        if (first.offset != 0 || first.nameLength == 0 || g_work->maps[first.nameOffset] != '/') {
            continue;
        }
        ElfImage image;
        if (!ReadElfImage(first.start, image)) {
            continue;
        }
        uint64_t end = first.end;
        for (int j = i + 1; j < g_work->mappingCount && SameName(g_work->mappings[j], first); ++j) {
            end = g_work->mappings[j].end;
        }
        md::Module& module = g_work->modules[g_work->moduleCount++];
        std::memset(&module, 0, sizeof module);
        module.baseOfImage = first.start;
        module.sizeOfImage = static_cast<uint32_t>(end - first.start);
        module.moduleNameRva = AppendString(out, g_work->maps + first.nameOffset, first.nameLength);
        uint8_t record[4 + kMaxBuildId];
        const uint32_t signature = md::kCodeViewElfSignature;
        std::memcpy(record, &signature, 4);
        const size_t idLength = ReadBuildId(image, record + 4);
        if (idLength > 0) {
            module.cvRecord = AppendBytes(out, record, 4 + idLength);
        }
        if (IsExecutable(first)) {
            WriteDataSegments(out, image);
        }
    }
    WriteList(out, md::kModuleListStream, g_work->modules, sizeof(md::Module), g_work->moduleCount);
}

void WriteException(Out& out)
{
    if (!g_work->haveException) {
        return;
    }
    md::ExceptionStream stream {};
    stream.threadId = static_cast<uint32_t>(g_work->crashTid);
    stream.exceptionRecord = g_work->exception;
    for (int i = 0; i < g_work->threadCount; ++i) {
        if (g_work->threads[i].tid == g_work->crashTid) {
            stream.threadContext = g_work->threadRecords[i].threadContext;
        }
    }
    AddStream(md::kExceptionStream, AppendBytes(out, &stream, sizeof stream));
}

uint32_t ParseNumber(const char*& p)
{
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<uint32_t>(*p - '0');
    }
    if (*p == '.') {
        ++p;
    }
    return value;
}

void WriteSystemInfo(Out& out)
{
    md::SystemInfo info {};
    info.processorArchitecture = md::kArchitectureAmd64;
    info.platformId = md::kPlatformLinux;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
        info.vendorId[0] = ebx;
        info.vendorId[1] = edx;
        info.vendorId[2] = ecx;
    }
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
        info.versionInformation = eax;
        info.featureInformation = edx;
        unsigned family = (eax >> 8) & 0xF;
        if (family == 0xF) {
            family += (eax >> 20) & 0xFF;
        }
        info.processorLevel = static_cast<uint16_t>(family);
        info.processorRevision = static_cast<uint16_t>(((eax >> 4) & 0xF) << 8 | (eax & 0xF));
    }
    if (__get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx)) {
        info.amdExtendedCpuFeatures = edx;
    }
    cpu_set_t cpus;
    if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
        const int count = CPU_COUNT(&cpus);
        info.numberOfProcessors = static_cast<uint8_t>(count > 255 ? 255 : count);
    }
    struct utsname names { };
    char version[sizeof names.sysname + sizeof names.release + sizeof names.version + sizeof names.machine + 4] = "";
    if (::uname(&names) == 0) {
        const char* p = names.release;
        info.majorVersion = ParseNumber(p);
        info.minorVersion = ParseNumber(p);
        info.buildNumber = ParseNumber(p);
        const char* parts[] = {names.sysname, " ", names.release, " ", names.version, " ", names.machine};
        for (const char* part : parts) {
            Append(version, sizeof version, part);
        }
    }
    info.csdVersionRva = AppendString(out, version, Length(version));
    AddStream(md::kSystemInfoStream, AppendBytes(out, &info, sizeof info));
}

void WriteProcessStreams(Out& out)
{
    md::MiscInfo misc {};
    misc.sizeOfInfo = sizeof misc;
    misc.flags1 = md::kMiscInfoProcessId;
    misc.processId = static_cast<uint32_t>(g_work->pid);
    AddStream(md::kMiscInfoStream, AppendBytes(out, &misc, sizeof misc));
    AddStream(md::kLinuxMaps, AppendBytes(out, g_work->maps, g_work->mapsLength));
    const struct {
        uint32_t type;
        const char* leaf;
    } files[] = {{md::kLinuxProcStatus, "/status"}, {md::kLinuxCmdLine, "/cmdline"}, {md::kLinuxAuxv, "/auxv"}};
    for (const auto& file : files) {
        char path[64];
        ProcPath(path, sizeof path, g_work->pid, file.leaf);
        AddStream(file.type, AppendFile(out, path));
    }
}

// Writes the whole file from the work area; the threads are stopped, or
// only the crashing thread is listed.
bool WriteDump(int fd)
{
    Out out {fd, 0, true};
    g_work->memoryCount = 0;
    g_work->moduleCount = 0;
    g_work->streamCount = 0;
    const uint32_t directoryAt = Reserve(out, sizeof(md::Header)) + sizeof(md::Header);
    Reserve(out, sizeof(md::Directory) * kMaxStreams);

    WriteThreadList(out);
    WriteModuleList(out);
    WriteList(out, md::kMemoryListStream, g_work->memory, sizeof(md::MemoryDescriptor), g_work->memoryCount);
    WriteException(out);
    WriteSystemInfo(out);
    WriteProcessStreams(out);

    WriteAt(out, directoryAt, g_work->directory, sizeof(md::Directory) * static_cast<size_t>(g_work->streamCount));
    md::Header header {};
    header.signature = md::kSignature;
    header.version = md::kVersion;
    header.numberOfStreams = static_cast<uint32_t>(g_work->streamCount);
    header.streamDirectoryRva = directoryAt;
    struct timespec now { };
    ::clock_gettime(CLOCK_REALTIME, &now);
    header.timeDateStamp = static_cast<uint32_t>(now.tv_sec);
    header.flags = 1; // the data segments are in (MiniDumpWithDataSegs)
    WriteAt(out, 0, &header, sizeof header);
    return out.ok && ::ftruncate(fd, static_cast<off_t>(out.end)) == 0;
}

// ------------------------------------------------------------------- helper

struct HelperArgs {
    int fd;
};

int HelperMain(void* raw)
{
    const auto* args = static_cast<const HelperArgs*>(raw);
    // A fault here must end the helper, not run the program's handler.
    struct sigaction byDefault { };
    byDefault.sa_handler = SIG_DFL;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        ::sigaction(sig, &byDefault, nullptr);
    }
    // Wait until the process has named us as its tracer.
    const int64_t deadline = MonotonicMs() + 5000;
    while (g_helperGo.load() == 0 && MonotonicMs() < deadline) {
        struct timespec tick {
            0, 10 * 1000000L
        };
        ::syscall(SYS_futex, &g_helperGo, FUTEX_WAIT, 0, &tick, nullptr, 0);
    }
    StopThreads();
    ReadMaps();
    const bool ok = WriteDump(args->fd);
    ReleaseThreads();
    return ok ? 0 : 1;
}

// Runs the helper and waits for it; true when it wrote the dump.
bool WriteWithHelper(int fd)
{
    const int dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0); // a program with file capabilities is not, and cannot be traced
    g_helperGo.store(0);
    HelperArgs args {fd};
    // No exit signal: a SIGCHLD handler of the program's must not reap it.
    const int pid = ::clone(HelperMain, g_work->helperStack + sizeof g_work->helperStack,
        CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_UNTRACED, &args);
    bool ok = false;
    if (pid > 0) {
        ::prctl(PR_SET_PTRACER, pid, 0, 0, 0); // where Yama admits only ancestors
        g_helperGo.store(1);
        ::syscall(SYS_futex, &g_helperGo, FUTEX_WAKE, 1, nullptr, nullptr, 0);
        const int64_t deadline = MonotonicMs() + kHelperWaitMs;
        int status = 0;
        for (;;) {
            pid_t got = static_cast<pid_t>(::syscall(SYS_wait4, pid, &status, __WALL | WNOHANG, nullptr));
            if (got == pid) {
                ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                break;
            }
            if ((got < 0 && errno != EINTR) || MonotonicMs() > deadline) {
                ::kill(pid, SIGKILL); // its tracees go free when it dies
                ::syscall(SYS_wait4, pid, &status, __WALL, nullptr);
                break;
            }
            SleepMs(5);
        }
        ::prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    }
    ::prctl(PR_SET_DUMPABLE, dumpable > 0 ? dumpable : 0, 0, 0, 0);
    return ok;
}

} // namespace

bool MiniDumpWriteDump(int fd, const ExceptionPointers* exception)
{
    if (g_work == nullptr) {
        void* area = ::mmap(nullptr, sizeof(Work), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED) {
            return false;
        }
        g_work = static_cast<Work*>(area);
    }
    g_work->pid = ::getpid();
    g_work->crashTid = exception != nullptr ? exception->threadId : static_cast<pid_t>(::syscall(SYS_gettid));
    g_work->haveException = exception != nullptr && exception->context != nullptr;
    g_work->threadCount = 0;
    if (g_work->haveException) {
        ContextFromUcontext(*exception->context, g_work->crashContext);
        std::memset(&g_work->exception, 0, sizeof g_work->exception);
        g_work->exception.exceptionCode = static_cast<uint32_t>(exception->signal);
        if (exception->info != nullptr) {
            const siginfo_t& info = *exception->info;
            g_work->exception.exceptionFlags = static_cast<uint32_t>(info.si_code);
            // si_addr means the faulting address only for a fault the
            // kernel raised; a sent signal carries the sender there.
            if (info.si_code > 0 && exception->signal != SIGABRT) {
                g_work->exception.exceptionAddress = reinterpret_cast<uint64_t>(info.si_addr);
            }
        }
    }
    if (WriteWithHelper(fd)) {
        return true;
    }
    // No helper, or it could not trace: this thread alone.
    g_work->threadCount = 0;
    ThreadState& self = g_work->threads[g_work->threadCount++];
    self.tid = g_work->crashTid;
    self.attached = false;
    if (g_work->haveException) {
        self.context = g_work->crashContext;
    } else {
        ucontext_t uc;
        ::getcontext(&uc);
        ContextFromUcontext(uc, self.context);
    }
    if (::ftruncate(fd, 0) != 0) {
        return false;
    }
    ReadMaps();
    return WriteDump(fd);
}

} // namespace sys
