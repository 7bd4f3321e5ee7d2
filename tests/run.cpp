/*
 * Runs the norvale binary once per option set with the test seam preloaded, and reads back what it
 * did. Run_program builds the child's environment, sends its standard output to a file, a pipe,
 * /dev/full or nowhere, and waits with a deadline. It then reads the seam's record and dump from a
 * temporary directory, parses the trace, and removes those files. Run_programs spreads such runs
 * over worker threads. Parse_record_line and Record_line::number read the record's lines for the
 * tests.
 */
#include "run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

// A file that cannot be opened reads as empty, so a run that wrote no record or dump yields no
// lines and no pixels.
static std::string Read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

static std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The trace is a region line followed by pairs of a step line and a position line. For example,
// "R\nk = 0 --> 1.500000\n3, 4\n" has three lines and gives one Step {0, "1.500000", 3, 4}.
static void Parse_trace(Run_result& r)
{
    std::vector<std::string> lines = Lines(r.out);
    static const std::regex step_line(R"(k = (-?\d+) --> (inf|\d+\.\d{6}))");
    static const std::regex position_line(R"((-?\d+), (-?\d+))");
    // A count that is not odd, or a missing final newline, means the trace was cut off mid-pair or
    // mid-line.
    r.well_formed = !lines.empty() && r.out.back() == '\n' && lines.size() % 2 == 1;
    if (!r.well_formed)
        return;
    r.region = lines[0];
    for (size_t n = 1; n + 1 < lines.size(); n += 2) {
        std::smatch a, b;
        if (!std::regex_match(lines[n], a, step_line) || !std::regex_match(lines[n + 1], b, position_line)) {
            r.well_formed = false;
            return;
        }
        r.steps.push_back({std::stoi(a[1]), a[2], std::stoi(b[1]), std::stoi(b[2])});
    }
}

// The kind runs up to the first space. Each field runs from its key to the next space, except
// text, which takes the rest of the line. With no space at all, the whole line is the kind and
// there are no fields.
Record_line Parse_record_line(const std::string& line)
{
    Record_line parsed;
    size_t at = line.find(' ');
    parsed.kind = line.substr(0, at);
    while (at != std::string::npos) {
        size_t key = at + 1, equals = line.find('=', key);
        if (equals == std::string::npos) {
            ADD_FAILURE() << "a record field without a value: " << line;
            break;
        }
        // When at is npos, at - (equals + 1) is still huge, so substr takes the value to the
        // line's end.
        at = line.compare(key, equals - key, "text") == 0 ? std::string::npos : line.find(' ', equals);
        parsed.fields[line.substr(key, equals - key)] = line.substr(equals + 1, at - (equals + 1));
    }
    return parsed;
}

// A missing key reads as "", which fails the !*text check. Trailing characters after the digits
// leave *end non-zero and fail too.
long long Record_line::number(const std::string& key, int base) const
{
    auto field = fields.find(key);
    const char* text = field == fields.end() ? "" : field->second.c_str();
    char* end;
    // Hashes are written whole, in hex: read as unsigned, then kept as they are.
    long long value = base == 16 ? (long long)strtoull(text, &end, base) : strtoll(text, &end, base);
    if (!*text || *end)
        ADD_FAILURE() << "a record's " << kind << " line has no number " << key << " (\"" << text << "\")";
    return value;
}

std::vector<Record_line> Run_result::record_of(const std::string& kind) const
{
    std::vector<Record_line> found;
    for (const std::string& line : record)
        if (Record_line parsed = Parse_record_line(line); parsed.kind == kind)
            found.push_back(parsed);
    return found;
}

// The child's environment, made before the fork: the child only execs. The
// walks' own settings come first, from the file the test scripts share.
static std::vector<std::string> Environment(const Run_options& o, const std::string& dir)
{
    std::vector<std::string> ours;
    for (const std::string& line : Lines(Read_file(NORVALE_WALK_ENV)))
        if (!line.empty() && line[0] != '#')
            ours.push_back(line);
    ours.insert(ours.end(), {
        std::string("LD_PRELOAD=") + NORVALE_SEAM,
        "NORVALE_SEED=" + std::to_string(o.seed),
        "NORVALE_RAND=" + (o.rand_value >= 0 ? std::to_string(o.rand_value) : ""),
        "NORVALE_RECORD=" + dir + "/record",
        "NORVALE_EVENTS=" + o.events,
        "NORVALE_QUIT_AT_FLIP=" + o.quit_at_flips,
        "NORVALE_SIGNAL_AT_FLIP=" + o.signal_at_flip,
        "NORVALE_GIVE_UP_AFTER_POLLS=" + (o.give_up_after_polls ? std::to_string(o.give_up_after_polls) : ""),
        // The preloaded seam comes ahead of the sanitizers' runtime; let it.
        "ASAN_OPTIONS=verify_asan_link_order=0",
        std::string("NORVALE_SKIP_PAUSES=") + (o.skip_pauses ? "1" : ""),
        "NORVALE_DUMP=" + (o.dump ? dir + "/dump" : std::string()),
    });
    ours.insert(ours.end(), o.environment.begin(), o.environment.end());
    // Keys are the text before '=', so a later pair with the same name replaces an earlier one.
    auto name = [](const std::string& pair) { return pair.substr(0, pair.find('=')); };
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e)
        env[name(*e)] = *e;
    // Precedence rises from the inherited environment to the walk file, then the options'
    // settings, then o.environment, and unset removes names last.
    for (const std::string& pair : ours)
        env[name(pair)] = pair;
    for (const std::string& u : o.unset)
        env.erase(u);
    std::vector<std::string> result;
    // An option left empty, such as NORVALE_RAND= when rand_value is -1, therefore also removes an
    // inherited value of that name.
    for (auto& entry : env)
        if (entry.second.back() != '=')  // empty settings are left out
            result.push_back(entry.second);
    return result;
}

Run_result Run_program(const Run_options& o)
{
    Run_result r;
    // If mkdtemp fails, the result keeps status -1 and well_formed false.
    char dir_template[] = "/tmp/norvale-run-XXXXXX";
    if (!mkdtemp(dir_template)) {
        perror("mkdtemp");
        return r;
    }
    std::string dir = dir_template;
    std::string out_path = dir + "/stdout";
    std::vector<std::string> env = Environment(o, dir);
    std::vector<char*> envp;
    for (std::string& pair : env)
        envp.push_back(pair.data());
    envp.push_back(nullptr);

    // For CLOSED, out stays -1 and the child closes descriptor 1. BROKEN_PIPE closes the read end,
    // so the child's writes find no reader. The read end is made non-blocking so draining stops
    // once the pipe is empty.
    int out = -1, pipe_ends[2] = {-1, -1};
    if (o.output == Run_options::FILE)
        out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    else if (o.output == Run_options::FULL_DISK)
        out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    else if (o.output == Run_options::PIPE || o.output == Run_options::BROKEN_PIPE) {
        if (pipe2(pipe_ends, O_CLOEXEC) == 0)
            out = pipe_ends[1];
        if (o.output == Run_options::BROKEN_PIPE)
            close(pipe_ends[0]), pipe_ends[0] = -1;
        else
            fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
    }

    pid_t pid = fork();
    if (pid == 0) {
        // Every descriptor here is O_CLOEXEC, so only the dup2 copy on descriptor 1 survives the
        // exec.
        if (out >= 0)
            dup2(out, 1);
        else
            close(1);
        if (o.interrupt_ignored)
            signal(SIGINT, SIG_IGN);
        execle(NORVALE_BINARY, "norvale", (char*)nullptr, envp.data());
        // A failed exec exits with 127 without running the parent's atexit handlers or flushing
        // its buffers.
        _exit(127);
    }
    // The parent drops its write end, so the child holds the only writer.
    if (out >= 0)
        close(out);
    if (pid < 0)
        perror("fork");

    // The trace pipe is emptied whenever it is half full, so a long trace
    // never blocks the program; until then the seam sees what a reader could.
    int capacity = pipe_ends[0] >= 0 ? fcntl(pipe_ends[0], F_GETPIPE_SZ) : 0;
    // Before the end, the pipe is drained only at half capacity, e.g. 32768 bytes queued in a
    // 65536-byte pipe.
    auto read_pipe = [&](bool all) {
        int queued = 0;
        if (pipe_ends[0] < 0 || (!all && (ioctl(pipe_ends[0], FIONREAD, &queued) != 0 || queued < capacity / 2)))
            return;
        char buffer[4096];
        for (ssize_t got; (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
            r.out.append(buffer, (size_t)got);
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeout_seconds);
    int status = 0;
    // The child is polled every 5 ms. On the deadline it is killed and reaped, which gives status
    // 128 + 9 = 137.
    for (pid_t ended = 0; pid > 0 && ended == 0;) {
        read_pipe(false);
        ended = waitpid(pid, &status, WNOHANG);
        if (ended < 0) {
            perror("waitpid");
        } else if (ended == 0 && std::chrono::steady_clock::now() > deadline) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            ended = waitpid(pid, &status, 0);
        } else if (ended == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (ended == pid)
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (pipe_ends[0] >= 0) {
        read_pipe(true);
        close(pipe_ends[0]);
    } else {
        // For FULL_DISK and CLOSED, no stdout file was created, so out stays empty.
        r.out = Read_file(out_path);
    }
    r.record = Lines(Read_file(dir + "/record"));
    std::string dump = Read_file(dir + "/dump");
    r.dump.resize(dump.size() / 4);
    // Bytes are assembled lowest first, so 00 00 FF 00 becomes 0x00FF0000 on any host.
    for (size_t p = 0; p < r.dump.size() * 4; ++p)  // a torn last pixel left out
        r.dump[p / 4] |= (uint32_t)(uint8_t)dump[p] << 8 * (p % 4);
    Parse_trace(r);
    for (const char* name : {"/stdout", "/record", "/dump"})
        std::remove((dir + name).c_str());
    rmdir(dir.c_str());
    return r;
}

std::vector<Run_result> Run_programs(const std::vector<Run_options>& options)
{
    std::vector<Run_result> results(options.size());
    // hardware_concurrency may return 0, hence at least one worker.
    size_t workers = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::future<void>> running;
    std::atomic<size_t> next{0};
    for (size_t w = 0; w < workers; ++w)
        running.push_back(std::async(std::launch::async, [&] {
            // Each index is taken exactly once from the atomic counter, so workers write distinct
            // slots and results keep the options' order.
            for (size_t n; (n = next++) < options.size();)
                results[n] = Run_program(options[n]);
        }));
    for (auto& f : running)
        f.get();
    return results;
}
