// SVG icons through the renderer process: pixels, failures of every kind, the reaping, and both caches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ScopedEnvironment.h"
#include "TempDir.h"
#include "Wait.h"
#include "icons/SvgRenderer.h"
#include "icons/svg/RendererOutput.h"

using namespace Rondure;
using RondureTest::TempDir;

namespace {

const std::string renderer = RONDURE_SVG_BINARY;

uint32_t pixelAt(const ArgbSurface &surface, int x, int y) {
    const unsigned char *p = surface.getData() + y * surface.getBytesPerLine() + x * 4;
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// Four quadrants of their own colour: which way up and round a picture came out.
const char *const quadrants =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>"
    "<rect width='8' height='8' fill='#ff0000'/><rect x='8' width='8' height='8' fill='#00ff00'/>"
    "<rect y='8' width='8' height='8' fill='#0000ff'/><rect x='8' y='8' width='8' height='8' fill='#ffffff'/>"
    "</svg>";

std::string svg(const std::string &size, const std::string &fill) {
    return "<svg xmlns='http://www.w3.org/2000/svg' " + size + "><rect width='100%' height='100%' " + fill +
           "/></svg>";
}

// A stand-in renderer.
std::string script(const TempDir &dir, const std::string &name, const std::string &body) {
    const std::string path = dir.write(name, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

// A printf command writing these bytes.
std::string printBytes(const std::vector<unsigned char> &bytes) {
    std::string command = "printf '";
    char octal[8];
    for (unsigned char b : bytes) {
        snprintf(octal, sizeof octal, "\\%03o", b);
        command += octal;
    }
    return command + "'";
}

// What a renderer writes for a size x size picture of one colour.
std::vector<unsigned char> picture(int size, uint32_t argb, int announced = 0) {
    std::vector<unsigned char> bytes(RendererOutput::headerSize);
    RendererOutput::writeHeader(bytes.data(), announced ? announced : size);
    for (int i = 0; i < size * size; ++i)
        for (int shift : {0, 8, 16, 24})
            bytes.push_back(static_cast<unsigned char>(argb >> shift));
    return bytes;
}

// Children of this process, ended or not.
std::vector<pid_t> children() {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    while (dirent *entry = proc ? readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const std::string stat = RondureTest::readFile("/proc/" + std::string(entry->d_name) + "/stat");
        const size_t close = stat.rfind(')');
        char state;
        long parent;
        if (close != std::string::npos && sscanf(stat.c_str() + close + 1, " %c %ld", &state, &parent) == 2 &&
            parent == getpid())
            found.push_back(pid);
    }
    if (proc)
        closedir(proc);
    return found;
}

bool runningProcess(pid_t pid) {
    const std::string stat = RondureTest::readFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

std::shared_ptr<const ArgbSurface> renderQuietly(SvgRenderer &svgRenderer, const std::string &path, int size,
                                                 std::string &warnings) {
    testing::internal::CaptureStderr();
    auto result = svgRenderer.render(path, size);
    warnings = testing::internal::GetCapturedStderr();
    return result;
}

}  // namespace

TEST(SvgRenderer, DrawsTheFileAtTheSizeAskedFor) {
    TempDir dir;
    SvgRenderer svgRenderer(renderer, "");
    auto square = svgRenderer.render(dir.write("quadrants.svg", quadrants), 32);
    ASSERT_TRUE(square);
    ASSERT_EQ(square->getWidth(), 32);
    ASSERT_EQ(square->getHeight(), 32);
    EXPECT_EQ(pixelAt(*square, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(*square, 31, 0), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(*square, 0, 31), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(*square, 31, 31), 0xFFFFFFFFu);
    EXPECT_EQ(pixelAt(*square, 15, 15), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(*square, 16, 16), 0xFFFFFFFFu);

    // Straight alpha: cairo's premultiplied 0x80402080 must come back as the colour drawn.
    auto half = svgRenderer.render(dir.write("half.svg", svg("width='8' height='8'", "fill='#ff8040' fill-opacity='0.5'")), 4);
    ASSERT_TRUE(half);
    EXPECT_EQ(pixelAt(*half, 0, 0), 0x80FF8040u);
    EXPECT_EQ(pixelAt(*half, 3, 3), 0x80FF8040u);

    // Other shapes keep their aspect in the middle of the square, from
    // their size or, without one, their view box.
    auto wide = svgRenderer.render(dir.write("wide.svg", svg("width='20' height='10'", "fill='#102030'")), 20);
    ASSERT_TRUE(wide);
    EXPECT_EQ(pixelAt(*wide, 10, 4), 0u);
    EXPECT_EQ(pixelAt(*wide, 0, 5), 0xFF102030u);
    EXPECT_EQ(pixelAt(*wide, 19, 14), 0xFF102030u);
    EXPECT_EQ(pixelAt(*wide, 10, 15), 0u);
    auto tall = svgRenderer.render(dir.write("tall.svg", svg("viewBox='0 0 10 20'", "fill='#102030'")), 20);
    ASSERT_TRUE(tall);
    EXPECT_EQ(pixelAt(*tall, 4, 10), 0u);
    EXPECT_EQ(pixelAt(*tall, 5, 0), 0xFF102030u);
    EXPECT_EQ(pixelAt(*tall, 14, 19), 0xFF102030u);
    EXPECT_EQ(pixelAt(*tall, 15, 10), 0u);

    EXPECT_FALSE(svgRenderer.render(dir.file("quadrants.svg"), 0));
    EXPECT_FALSE(svgRenderer.render(dir.file("quadrants.svg"), SvgRenderer::maximumSize + 1));
}

// Blurred shapes start the library's pool of filter workers: one per
// processor unless told otherwise, and on a machine of 64 processors more
// threads than the renderer's address space holds, which aborted the run.
TEST(SvgRenderer, FiltersAreDrawnWithinTheLimitsWhateverTheProcessorCount) {
    TempDir dir;
    std::string blurred =
        "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='64'>"
        "<defs><filter id='b'><feGaussianBlur stdDeviation='2'/></filter></defs>";
    for (int i = 0; i < 30; ++i)
        blurred += "<circle cx='" + std::to_string(8 + i % 6 * 10) + "' cy='" + std::to_string(8 + i / 6 * 10) +
                   "' r='6' fill='#ff0000' filter='url(#b)'/>";
    blurred += "</svg>";
    RondureTest::ScopedEnvironment environment;
    environment.set("RAYON_NUM_THREADS", "64");
    SvgRenderer svgRenderer(renderer, "");
    auto drawn = svgRenderer.render(dir.write("blurred.svg", blurred), 64);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(pixelAt(*drawn, 8, 8) & 0x00FFFFFFu, 0x00FF0000u);
}

// Every premultiplied value comes back as the nearest straight one.
TEST(SvgRenderer, UnpremultiplyingRoundsExactly) {
    for (int alpha = 1; alpha < 256; ++alpha)
        for (int channel = 0; channel <= alpha; ++channel) {
            const int nearest = (channel * 255 * 2 + alpha) / (alpha * 2);
            ASSERT_EQ(RendererOutput::unpremultiply(static_cast<uint8_t>(channel), static_cast<uint8_t>(alpha)),
                      nearest)
                << channel << " at alpha " << alpha;
        }
    EXPECT_EQ(RendererOutput::unpremultiply(7, 0), 0);
    EXPECT_EQ(RendererOutput::unpremultiply(200, 100), 255) << "not premultiplied data stays in range";
}

TEST(SvgRenderer, BrokenFilesGiveNothingAndOneWarning) {
    TempDir dir;
    SvgRenderer svgRenderer(renderer, dir.file("cache"));
    const std::string broken[] = {dir.write("garbage.svg", "this is no SVG"),
                                  dir.write("unclosed.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect"),
                                  dir.file("absent.svg")};
    for (const std::string &path : broken) {
        std::string warnings;
        EXPECT_FALSE(renderQuietly(svgRenderer, path, 16, warnings)) << path;
        EXPECT_EQ(warnings.rfind("skipping SVG icon \"" + path + "\": ", 0), 0u) << warnings;
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
        // The same file in the same state is not tried again, nor named again.
        const unsigned long runs = svgRenderer.getRuns();
        EXPECT_FALSE(renderQuietly(svgRenderer, path, 16, warnings));
        EXPECT_EQ(warnings, "");
        EXPECT_EQ(svgRenderer.getRuns(), runs);
    }
    std::string warnings;
    // A file that is repaired is drawn at once.
    RondureTest::writeFile(broken[0], quadrants);
    EXPECT_TRUE(svgRenderer.render(broken[0], 16));

    // Without the renderer program every SVG fails; that is said once.
    SvgRenderer missing(dir.file("no-such-renderer"), "");
    EXPECT_FALSE(renderQuietly(missing, broken[0], 16, warnings));
    EXPECT_EQ(warnings.rfind("cannot run the SVG renderer \"" + dir.file("no-such-renderer") + "\": ", 0), 0u);
    EXPECT_FALSE(renderQuietly(missing, dir.write("other.svg", quadrants), 16, warnings));
    EXPECT_EQ(warnings, "");
}

// Renderers that hang, crash or write the wrong thing cost a warning and
// nothing else: no zombie, no process left behind, no picture.
TEST(SvgRenderer, FailingRenderersAreKilledAndReaped) {
    TempDir dir;
    const std::string icon = dir.write("icon.svg", quadrants);
    const std::string good = printBytes(picture(2, 0xFF123456));
    const std::string sleeper = dir.file("sleeper");
    std::vector<unsigned char> shortOutput = picture(2, 0);
    shortOutput.pop_back();
    struct Case {
        const char *name;
        std::string body;
        std::string reason;
    } cases[] = {
        {"hangs", "sleep 30 & echo $! > " + sleeper + "\nwait", "the renderer took longer than 0.5 s"},
        {"hangs after its output", good + "\nsleep 30", "the renderer took longer than 0.5 s"},
        {"hangs with its output closed", "exec >&- 2>&-\nsleep 30", "the renderer took longer than 0.5 s"},
        {"crashes", "kill -SEGV $$", "the renderer was ended by signal 11"},
        {"writes garbage", "echo hello", "the renderer's output is not a 2 x 2 picture"},
        {"draws another size", printBytes(picture(1, 0xFF123456)), "the renderer's output is not a 2 x 2 picture"},
        {"announces another size", printBytes(picture(2, 0xFF123456, 3)), "the renderer's output is not a 2 x 2 picture"},
        {"stops short", printBytes(shortOutput), "the renderer's output is not a 2 x 2 picture"},
        {"writes too much", good + "\nprintf x", "the renderer wrote more than it was asked for"},
        {"floods", good + "\nexec head -c 100000000 /dev/zero", "the renderer wrote more than it was asked for"},
        {"floods from the start", "exec head -c 100000000 /dev/zero", "the renderer's output is not a 2 x 2 picture"},
        {"refuses without saying why", printBytes({'R', 'N', 'D', 'F', 0, 0, 0, 0, 0, 0, 0, 0}) + "\nexit 1",
         "the renderer could not draw it"},
        {"fails after its output", good + "\nexit 3", "the renderer ended with status 3"},
        {"fails with a message", "echo 'rondure-svg: cannot draw \"" + icon + "\": bad \033[31m' >&2\nexit 1", "bad ?[31m"},
    };
    for (const Case &c : cases) {
        SvgRenderer svgRenderer(script(dir, "renderer", c.body), "");
        svgRenderer.setTimeout(0.5);
        std::string warnings;
        EXPECT_FALSE(renderQuietly(svgRenderer, icon, 2, warnings)) << c.name;
        EXPECT_EQ(warnings.rfind("skipping SVG icon \"" + icon + "\": " + c.reason, 0), 0u) << c.name << ": " << warnings;
        EXPECT_EQ(svgRenderer.getRuns(), 1u);
        EXPECT_TRUE(children().empty()) << c.name;
    }
    // The hanging renderer's own child went with its process group.
    const pid_t left = static_cast<pid_t>(atoi(RondureTest::readFile(sleeper).c_str()));
    ASSERT_GT(left, 0);
    EXPECT_TRUE(RondureTest::waitFor([&] { return !runningProcess(left); }));

    // The same kind of script, writing the right thing, is taken at its word.
    SvgRenderer svgRenderer(script(dir, "renderer", good), "");
    auto drawn = svgRenderer.render(icon, 2);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(pixelAt(*drawn, 1, 1), 0xFF123456u);
}

// One run draws every file; a file that makes the run fail is blamed alone,
// the pictures before it stand and the rest get another run.
TEST(SvgRenderer, OneRunDrawsManyAndAFailureCostsOnlyItsFile) {
    TempDir dir;
    SvgRenderer real(renderer, "");
    const std::string good = dir.write("good.svg", quadrants), other = dir.write("other.svg", quadrants);
    const std::string broken = dir.write("broken.svg", "this is no SVG");
    std::string warnings;
    testing::internal::CaptureStderr();
    auto pictures = real.renderAll({{good, 16}, {broken, 16}, {other, 8}, {good, 16}, {good, 0}});
    warnings = testing::internal::GetCapturedStderr();
    ASSERT_EQ(pictures.size(), 5u);
    ASSERT_TRUE(pictures[0]);
    EXPECT_EQ(pixelAt(*pictures[0], 15, 15), 0xFFFFFFFFu);
    EXPECT_FALSE(pictures[1]);
    ASSERT_TRUE(pictures[2]);
    EXPECT_EQ(pictures[2]->getWidth(), 8);
    EXPECT_EQ(pictures[3], pictures[0]) << "asked twice, drawn once";
    EXPECT_FALSE(pictures[4]);
    EXPECT_EQ(real.getRuns(), 1u);
    EXPECT_EQ(warnings.rfind("skipping SVG icon \"" + broken + "\": XML parse error", 0), 0u) << warnings;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;

    // A stand-in that hangs or crashes on some files, as the library might.
    const std::string body = "while [ $# -gt 0 ]; do\n"
                             "  case \"$(cat \"$1\")\" in\n"
                             "  hang) sleep 30 ;;\n"
                             "  crash) kill -SEGV $$ ;;\n"
                             "  *) " + printBytes(picture(2, 0xFF000000)) + " ;;\n"
                             "  esac\n"
                             "  shift 2\n"
                             "done\n";
    SvgRenderer standIn(script(dir, "renderer", body), "");
    standIn.setTimeout(0.5);
    const std::vector<std::string> contents = {"good", "hang", "good", "crash", "good"};
    std::vector<SvgRequest> requests;
    for (size_t i = 0; i < contents.size(); ++i)
        requests.push_back({dir.write(std::to_string(i) + ".svg", contents[i]), 2});
    testing::internal::CaptureStderr();
    pictures = standIn.renderAll(requests);
    warnings = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < contents.size(); ++i)
        EXPECT_EQ(static_cast<bool>(pictures[i]), contents[i] == "good") << i;
    EXPECT_EQ(standIn.getRuns(), 3u);
    EXPECT_NE(warnings.find("\"" + requests[1].path + "\": the renderer took longer"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("\"" + requests[3].path + "\": the renderer was ended by signal 11"), std::string::npos)
        << warnings;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 2) << warnings;
    EXPECT_TRUE(children().empty());
}

// The renderer draws a few files at once, so a crash may come from a file
// after the first one not yet written: the file it names is blamed, and the
// others, drawn again, stand.
TEST(SvgRenderer, ACrashIsBlamedOnTheFileTheRendererNames) {
    TempDir dir;
    const std::string body = "for a in \"$@\"; do\n"
                             "  [ \"$(cat \"$a\" 2>/dev/null)\" = crash ] && crash=$a\n"
                             "done\n"
                             "if [ -n \"$crash\" ]; then\n"
                             "  echo \"rondure-svg: cannot draw \\\"$crash\\\": the renderer crashed on it\" >&2\n"
                             "  kill -SEGV $$\n"
                             "fi\n"
                             "while [ $# -gt 0 ]; do " + printBytes(picture(2, 0xFF000000)) + "; shift 2; done\n";
    SvgRenderer standIn(script(dir, "renderer", body), "");
    const std::vector<std::string> contents = {"good", "good", "crash", "good"};
    std::vector<SvgRequest> requests;
    for (size_t i = 0; i < contents.size(); ++i)
        requests.push_back({dir.write(std::to_string(i) + ".svg", contents[i]), 2});
    testing::internal::CaptureStderr();
    auto pictures = standIn.renderAll(requests);
    const std::string warnings = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < contents.size(); ++i)
        EXPECT_EQ(static_cast<bool>(pictures[i]), contents[i] == "good") << i;
    EXPECT_EQ(standIn.getRuns(), 2u);
    EXPECT_NE(warnings.find("\"" + requests[2].path + "\": the renderer was ended by signal 11"), std::string::npos)
        << warnings;
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
    EXPECT_TRUE(children().empty());
}

// What the renderer starts with: its own process group, /dev/null as
// input, no descriptor of the daemon's, and the limits.
TEST(SvgRenderer, TheRendererRunsConfined) {
    TempDir dir;
    const std::string report = dir.file("report");
    const std::string probe = script(dir, "probe",
                                     "ls -l /proc/$$/fd | cat > " + report + "\n"
                                     "echo \"group $(cut -d' ' -f5 /proc/$$/stat) $$\" >> " + report + "\n"
                                     "echo \"memory $(ulimit -v) time $(ulimit -t) core $(ulimit -c)\" >> " + report + "\n" +
                                         printBytes(picture(1, 0x01020304)));
    // A descriptor opened without close-on-exec, as a careless library might.
    const int opened = open("/dev/zero", O_RDONLY);
    ASSERT_GE(opened, 0);
    const int leaked = fcntl(opened, F_DUPFD, 100);
    close(opened);
    ASSERT_GE(leaked, 100);
    SvgRenderer svgRenderer(probe, "");
    auto drawn = svgRenderer.render(dir.write("icon.svg", quadrants), 1);
    close(leaked);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(pixelAt(*drawn, 0, 0), 0x01020304u);

    const std::string text = RondureTest::readFile(report);
    // The shell's descriptors while it waits for ls: the standard three and
    // only what the shell opened itself.
    std::map<int, std::string> open;
    for (size_t at = 0; (at = text.find(" -> ", at)) != std::string::npos; at += 4) {
        const size_t number = text.rfind(' ', at - 1) + 1;
        open[atoi(text.c_str() + number)] = text.substr(at + 4, text.find('\n', at) - at - 4);
    }
    EXPECT_EQ(open[0], "/dev/null") << text;
    EXPECT_EQ(open[1].rfind("pipe:", 0), 0u) << text;
    EXPECT_EQ(open[2].rfind("pipe:", 0), 0u) << text;
    for (const auto &entry : open)
        EXPECT_TRUE(entry.first <= 2 || entry.second == "/dev/null" || entry.second == probe)
            << entry.first << " -> " << entry.second;
    const size_t group = text.find("group ");
    ASSERT_NE(group, std::string::npos);
    long groupId = 0, pid = 0;
    ASSERT_EQ(sscanf(text.c_str() + group, "group %ld %ld", &groupId, &pid), 2);
    EXPECT_EQ(groupId, pid);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves more address space than any limit allows.
    const std::string memory = "unlimited";
#else
    const std::string memory = std::to_string(SvgRenderer::memoryLimit / 1024);
#endif
    EXPECT_NE(text.find("memory " + memory + " time " + std::to_string(SvgRenderer::processorSeconds) + " core 0"),
              std::string::npos)
        << text;
}

namespace {

void reapAll(int) {
    int saved = errno;
    while (waitpid(-1, nullptr, WNOHANG | WUNTRACED) > 0) {
    }
    errno = saved;
}

}  // namespace

// With the daemon's SIGCHLD handler installed, the exit status still
// reaches the renderer's caller, and other children are still reaped.
TEST(SvgRenderer, TheDaemonsReaperStealsNoStatus) {
    struct sigaction action, previous;
    memset(&action, 0, sizeof action);
    action.sa_handler = reapAll;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &action, &previous);

    TempDir dir;
    const std::string icon = dir.write("icon.svg", quadrants);
    // Another child of the daemon's that ends while the renderer runs.
    const pid_t other = fork();
    if (other == 0) {
        usleep(100000);
        _exit(0);
    }
    // A status that only a wait of our own can see: the output is right.
    SvgRenderer failing(script(dir, "renderer", "sleep 0.3\n" + printBytes(picture(2, 0xFF123456)) + "\nexit 4"), "");
    std::string warnings;
    EXPECT_FALSE(renderQuietly(failing, icon, 2, warnings));
    EXPECT_NE(warnings.find("the renderer ended with status 4"), std::string::npos) << warnings;
    SvgRenderer real(renderer, "");
    EXPECT_TRUE(real.render(icon, 8));
    EXPECT_TRUE(RondureTest::waitFor([&] { return children().empty(); })) << "the other child was not reaped";
    sigaction(SIGCHLD, &previous, nullptr);
}

TEST(SvgRenderer, DiskCacheSparesLaterRuns) {
    TempDir dir;
    const std::string cache = dir.file("cache/rondure");
    const std::string icon = dir.write("icon.svg", quadrants);
    const std::string marker = dir.file("renderer-ran");
    const std::string failing = script(dir, "failing", "touch " + marker + "\nexit 1");

    SvgRenderer first(renderer, cache);
    auto drawn = first.render(icon, 24);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(first.getRuns(), 1u);
    EXPECT_EQ(first.render(icon, 24), drawn) << "the second time comes from memory";
    EXPECT_EQ(first.getRuns(), 1u);
    const std::string file = first.getDiskCache().fileFor(icon, 24);
    const std::string kept = RondureTest::readFile(file);
    ASSERT_FALSE(kept.empty());

    // A later start finds the picture on disk: a renderer that would fail is never run.
    SvgRenderer later(failing, cache);
    auto again = later.render(icon, 24);
    ASSERT_TRUE(again);
    EXPECT_EQ(later.getRuns(), 0u);
    EXPECT_EQ(access(marker.c_str(), F_OK), -1);
    ASSERT_EQ(again->getSize(), drawn->getSize());
    EXPECT_EQ(memcmp(again->getData(), drawn->getData(), static_cast<size_t>(drawn->getSize())), 0);

    // Another size is another picture.
    std::string warnings;
    EXPECT_FALSE(renderQuietly(later, icon, 16, warnings));
    EXPECT_EQ(later.getRuns(), 1u);

    // Torn, foreign or stale files are misses, never pictures.
    struct Case {
        const char *name;
        std::function<void()> spoil;
    } cases[] = {
        {"truncated", [&] { RondureTest::writeFile(file, kept.substr(0, kept.size() / 2)); }},
        {"one byte more", [&] { RondureTest::writeFile(file, kept + "x"); }},
        {"bad magic", [&] { RondureTest::writeFile(file, "X" + kept.substr(1)); }},
        {"other size inside", [&] { std::string k = kept; k[8] = 23; RondureTest::writeFile(file, k); }},
        {"other path inside", [&] { std::string k = kept; k[52] ^= 1; RondureTest::writeFile(file, k); }},
        {"a directory", [&] { unlink(file.c_str()); mkdir(file.c_str(), 0700); }},
        {"source changed", [&] {
             RondureTest::writeFile(file, kept);
             RondureTest::writeFile(icon, std::string(quadrants) + " ");
         }},
    };
    for (const Case &c : cases) {
        c.spoil();
        SvgRenderer fresh(failing, cache);
        EXPECT_FALSE(renderQuietly(fresh, icon, 24, warnings)) << c.name;
        EXPECT_EQ(fresh.getRuns(), 1u) << c.name;
        rmdir(file.c_str());
    }

    // The real renderer puts a good file back.
    RondureTest::writeFile(file, "junk");
    SvgRenderer repair(renderer, cache);
    ASSERT_TRUE(repair.render(icon, 24));
    SvgRenderer check(failing, cache);
    EXPECT_TRUE(check.render(icon, 24));
}

TEST(SvgRenderer, MemoryKeepsTheRecentWithinItsBudget) {
    TempDir dir;
    const std::string a = dir.write("a.svg", quadrants), b = dir.write("b.svg", quadrants);
    SvgRenderer svgRenderer(renderer, "");
    svgRenderer.setMemoryBudget(16 * 16 * 4);
    ASSERT_TRUE(svgRenderer.render(a, 16));
    ASSERT_TRUE(svgRenderer.render(a, 16));
    EXPECT_EQ(svgRenderer.getRuns(), 1u);
    ASSERT_TRUE(svgRenderer.render(b, 16));
    ASSERT_TRUE(svgRenderer.render(a, 16));
    EXPECT_EQ(svgRenderer.getRuns(), 3u) << "b pushed a out";
    svgRenderer.setMemoryBudget(0);
    ASSERT_TRUE(svgRenderer.render(a, 16));
    EXPECT_EQ(svgRenderer.getRuns(), 4u);
}

// A cache that cannot be written costs speed, and nothing else.
TEST(SvgRenderer, UnwritableCacheIsOnlySlower) {
    TempDir dir;
    const std::string icon = dir.write("icon.svg", quadrants);
    // Below a plain file no directory can be made, not even by root.
    const std::string blocked = dir.write("file", "") + "/rondure";
    for (int round = 0; round < 2; ++round) {
        SvgRenderer svgRenderer(renderer, blocked);
        std::string warnings;
        EXPECT_TRUE(renderQuietly(svgRenderer, icon, 16, warnings));
        EXPECT_EQ(warnings, "");
        EXPECT_EQ(svgRenderer.getRuns(), 1u);
    }

    // A full disk: writes stop short. Nothing half-written stays behind.
    const std::string cache = dir.file("cache");
    ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
    struct rlimit previous, small = {1000, 0};
    getrlimit(RLIMIT_FSIZE, &previous);
    small.rlim_max = previous.rlim_max;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    SvgRenderer svgRenderer(renderer, cache);
    std::string warnings;
    auto drawn = renderQuietly(svgRenderer, icon, 32, warnings);
    setrlimit(RLIMIT_FSIZE, &previous);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(warnings, "");
    DIR *listing = opendir(cache.c_str());
    ASSERT_TRUE(listing);
    int entries = 0;
    while (dirent *entry = readdir(listing))
        entries += strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0;
    closedir(listing);
    EXPECT_EQ(entries, 0);

    // No cache directory at all.
    SvgRenderer none(renderer, "");
    EXPECT_TRUE(none.render(icon, 16));
}

namespace {

// The home directory is kept for the life of a process: each case runs in a child.
std::string inChild(const std::function<std::string()> &body) {
    int ends[2];
    if (pipe(ends) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const std::string answer = body();
        _exit(write(ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    close(ends[1]);
    std::string answer;
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    waitpid(child, nullptr, 0);
    return answer;
}

}  // namespace

TEST(SvgRenderer, CacheDirectoryFollowsTheEnvironment) {
    EXPECT_EQ(inChild([] {
                  setenv("XDG_CACHE_HOME", "/x/cache", 1);
                  setenv("HOME", "/home/u", 1);
                  return PixelCache::defaultDirectory();
              }),
              "/x/cache/rondure");
    // Relative or empty does not count.
    for (const char *value : {"relative/cache", ""})
        EXPECT_EQ(inChild([&] {
                      setenv("XDG_CACHE_HOME", value, 1);
                      setenv("HOME", "/home/u", 1);
                      return PixelCache::defaultDirectory();
                  }),
                  "/home/u/.cache/rondure");
    EXPECT_EQ(inChild([] {
                  unsetenv("XDG_CACHE_HOME");
                  setenv("HOME", "/home/u", 1);
                  return PixelCache::defaultDirectory();
              }),
              "/home/u/.cache/rondure");
}

TEST(SvgRenderer, FindsItsProgramBesideTheDaemonOrInstalled) {
    TempDir dir;
    const std::string installed = SvgRenderer::findProgram(dir.file("bin/rondure"));
    EXPECT_EQ(installed.rfind("/libexec/rondure/rondure-svg"), installed.size() - 28) << installed;
    EXPECT_EQ(installed[0], '/');

    // Relative to the programs' directory, as an installation moved whole
    // (bin and libexec side by side, as the test build installs them).
    ASSERT_EQ(system(("mkdir -p " + dir.file("bin") + " " + dir.file("libexec/rondure")).c_str()), 0);
    script(dir, "libexec/rondure/rondure-svg", "exit 0");
    EXPECT_EQ(SvgRenderer::findProgram(dir.file("bin/rondure")), dir.file("bin/../libexec/rondure/rondure-svg"));

    // The build tree: beside the daemon, before anything else.
    script(dir, "bin/rondure-svg", "exit 0");
    EXPECT_EQ(SvgRenderer::findProgram(dir.file("bin/rondure")), dir.file("bin/rondure-svg"));
    // Not executable does not count.
    chmod(dir.file("bin/rondure-svg").c_str(), 0644);
    EXPECT_NE(SvgRenderer::findProgram(dir.file("bin/rondure")), dir.file("bin/rondure-svg"));
}

namespace {

bool readable(int fd) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval none{0, 0};
    return select(fd + 1, &set, nullptr, nullptr, &none) == 1;
}

// The daemon's loop, for the background alone: waits on the descriptor and
// serves it until nothing is left to draw; false after `seconds`.
bool serve(SvgRenderer &svgRenderer, double seconds = 10.0) {
    const int fd = svgRenderer.backgroundDescriptor();
    return RondureTest::waitFor(
        [&] {
            if (readable(fd))
                svgRenderer.serviceBackground();
            return !svgRenderer.drawingLater();
        },
        seconds, 1000);
}

// A stand-in that notes each run's start and end and what it was asked
// for, then draws every file as a 2 x 2 picture of one colour.
std::string loggingRenderer(const TempDir &dir, const std::string &log, const std::string &before = "") {
    return script(dir, "logging",
                  "echo \"start $*\" >> " + log + "\n" + before + "\nwhile [ $# -gt 0 ]; do " +
                      printBytes(picture(2, 0xFF405060)) + "; shift 2; done\necho end >> " + log);
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> found;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        found.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return found;
}

}  // namespace

// Drawn ahead without anyone waiting, kept in memory and on disk, so that
// the lookups after it start no renderer.
TEST(SvgRenderer, DrawsAheadInTheBackgroundForTheLookupsAfter) {
    TempDir dir;
    const std::string cache = dir.file("cache");
    const std::string a = dir.write("a.svg", quadrants);
    const std::string b = dir.write("b.svg", svg("width='8' height='8'", "fill='#102030'"));
    SvgRenderer svgRenderer(renderer, cache);
    svgRenderer.drawLater({{a, 16}, {b, 8}, {a, 16}, {dir.file("absent.svg"), 8}, {b, 0}});
    EXPECT_EQ(svgRenderer.getRuns(), 1u) << "without a delay the run starts at once";
    EXPECT_TRUE(svgRenderer.drawingLater());
    ASSERT_TRUE(serve(svgRenderer));
    EXPECT_TRUE(children().empty());
    EXPECT_EQ(access(svgRenderer.getDiskCache().fileFor(a, 16).c_str(), R_OK), 0) << "kept on disk at once";

    auto square = svgRenderer.render(a, 16);
    ASSERT_TRUE(square);
    EXPECT_EQ(pixelAt(*square, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(*square, 15, 15), 0xFFFFFFFFu);
    auto other = svgRenderer.render(b, 8);
    ASSERT_TRUE(other);
    EXPECT_EQ(pixelAt(*other, 7, 7), 0xFF102030u);
    EXPECT_EQ(svgRenderer.getRuns(), 1u);

    // What is known is not drawn again, and a renderer with nothing to do
    // wakes nobody: neither its runs nor its timer.
    svgRenderer.drawLater({{a, 16}, {b, 8}});
    EXPECT_FALSE(svgRenderer.drawingLater());
    EXPECT_FALSE(readable(svgRenderer.backgroundDescriptor()));
    SvgRenderer later(renderer, cache);
    later.drawLater({{a, 16}});
    EXPECT_FALSE(later.drawingLater());
    EXPECT_EQ(later.getRuns(), 0u);
}

// One renderer at a time: a lookup that needs a picture being drawn waits
// for that run, and one that needs another picture waits for it too.
TEST(SvgRenderer, ALookupWaitsForTheRunInFlightAndStartsNoSecond) {
    TempDir dir;
    const std::string log = dir.file("log");
    SvgRenderer standIn(loggingRenderer(dir, log, "sleep 0.3"), "");
    const std::string x = dir.write("x.svg", "x"), y = dir.write("y.svg", "y"), z = dir.write("z.svg", "z");

    standIn.drawLater({{x, 2}});
    ASSERT_EQ(children().size(), 1u);
    auto drawn = standIn.render(x, 2);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(pixelAt(*drawn, 1, 1), 0xFF405060u);
    EXPECT_EQ(standIn.getRuns(), 1u);
    EXPECT_FALSE(standIn.drawingLater()) << "the lookup settled the run";
    EXPECT_TRUE(children().empty());

    standIn.drawLater({{y, 2}});
    EXPECT_TRUE(standIn.render(z, 2));
    EXPECT_TRUE(standIn.render(y, 2));
    EXPECT_EQ(standIn.getRuns(), 3u);
    EXPECT_EQ(lines(RondureTest::readFile(log)),
              (std::vector<std::string>{"start " + x + " 2", "end", "start " + y + " 2", "end",
                                        "start " + z + " 2", "end"}));
    EXPECT_TRUE(children().empty());

    // Neither memory nor, while stores wait, the disk holds what the run
    // drew: the lookup still takes it from the run.
    SvgRenderer forgetful(loggingRenderer(dir, log, "sleep 0.1"), dir.file("cache"));
    forgetful.setMemoryBudget(0);
    forgetful.setDeferredStores(true);
    forgetful.drawLater({{x, 2}});
    EXPECT_TRUE(forgetful.render(x, 2));
    EXPECT_EQ(forgetful.getRuns(), 1u);
}

// While a background run hangs or after it crashed, the loop is free: the
// run is ended at its deadline, reaped, and its file gets one warning.
TEST(SvgRenderer, ABackgroundRunThatHangsOrCrashesLeavesTheLoopFree) {
    TempDir dir;
    const std::string icon = dir.write("icon.svg", quadrants);
    struct Case {
        const char *name;
        std::string body;
        std::string reason;
    } cases[] = {
        {"hangs", "sleep 30", "the renderer took longer than 0.5 s"},
        {"crashes", "sleep 0.1\nkill -SEGV $$", "the renderer was ended by signal 11"},
        {"writes garbage", "sleep 0.1\necho hello", "the renderer's output is not a 2 x 2 picture"},
    };
    for (const Case &c : cases) {
        SvgRenderer standIn(script(dir, "renderer", c.body), "");
        standIn.setTimeout(0.5);
        testing::internal::CaptureStderr();
        standIn.drawLater({{icon, 2}});
        const std::vector<pid_t> started = children();
        ASSERT_EQ(started.size(), 1u) << c.name;
        // The loop went back to its wait at once, the renderer still running.
        EXPECT_TRUE(runningProcess(started[0])) << c.name;
        const bool served = serve(standIn);
        std::string warnings = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(served) << c.name;
        EXPECT_EQ(warnings.rfind("skipping SVG icon \"" + icon + "\": " + c.reason, 0), 0u) << c.name << ": " << warnings;
        EXPECT_EQ(std::count(warnings.begin(), warnings.end(), '\n'), 1) << warnings;
        EXPECT_TRUE(children().empty()) << c.name;
        // The lookup takes the next route at once, without a word more.
        EXPECT_FALSE(renderQuietly(standIn, icon, 2, warnings)) << c.name;
        EXPECT_EQ(warnings, "") << c.name;
        EXPECT_EQ(standIn.getRuns(), 1u) << c.name;
    }
}

// Requests that come together are one run; those that come while a run is
// in flight wait for the next; a run draws batchSize pictures at most.
TEST(SvgRenderer, WhatComesTogetherIsOneRunAndOneRunGoesAtATime) {
    TempDir dir;
    const std::string log = dir.file("log");
    SvgRenderer standIn(loggingRenderer(dir, log, "sleep 0.2"), "");
    std::vector<std::string> files;
    for (int i = 0; i < 80; ++i)
        files.push_back(dir.write(std::to_string(i) + ".svg", "svg"));

    // The start waits for more to come, never longer than gatherLimit.
    standIn.drawLater({{files[0], 2}}, 1.0);
    standIn.drawLater({{files[1], 2}}, 1.0);
    standIn.drawLater({{files[2], 2}, {files[0], 2}}, 1.0);
    EXPECT_EQ(standIn.getRuns(), 0u);
    EXPECT_TRUE(children().empty());
    ASSERT_TRUE(serve(standIn));
    EXPECT_EQ(standIn.getRuns(), 1u);

    standIn.drawLater({{files[3], 2}});
    EXPECT_EQ(standIn.getRuns(), 2u);
    standIn.drawLater({{files[4], 2}});
    standIn.drawLater({{files[5], 2}, {files[3], 2}});
    EXPECT_EQ(children().size(), 1u);
    ASSERT_TRUE(serve(standIn));
    EXPECT_EQ(standIn.getRuns(), 3u);

    std::vector<SvgRequest> many;
    for (size_t i = 6; i < files.size(); ++i)
        many.push_back({files[i], 2});
    standIn.drawLater(many);
    ASSERT_TRUE(serve(standIn));
    EXPECT_EQ(standIn.getRuns(), 5u);

    const std::vector<std::string> logged = lines(RondureTest::readFile(log));
    ASSERT_EQ(logged.size(), 10u);
    EXPECT_EQ(logged[0], "start " + files[0] + " 2 " + files[1] + " 2 " + files[2] + " 2");
    EXPECT_EQ(logged[2], "start " + files[3] + " 2");
    EXPECT_EQ(logged[4], "start " + files[4] + " 2 " + files[5] + " 2");
    EXPECT_EQ(std::count(logged[6].begin(), logged[6].end(), ' '), 2 * static_cast<long>(SvgRenderer::batchSize));
    for (size_t i = 1; i < logged.size(); i += 2)
        EXPECT_EQ(logged[i], "end") << "runs overlapped";
    for (const std::string &file : files)
        EXPECT_TRUE(standIn.render(file, 2));
    EXPECT_EQ(standIn.getRuns(), 5u);
}

// The daemon's reaper takes no status from a run in the background either:
// SIGCHLD is held back from the run's start until it is reaped, and only
// that long.
TEST(SvgRenderer, TheDaemonsReaperStealsNoStatusFromABackgroundRun) {
    struct sigaction action, previous;
    memset(&action, 0, sizeof action);
    action.sa_handler = reapAll;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &action, &previous);
    auto childSignalBlocked = [] {
        sigset_t current;
        pthread_sigmask(SIG_BLOCK, nullptr, &current);
        return sigismember(&current, SIGCHLD) == 1;
    };

    TempDir dir;
    const std::string icon = dir.write("icon.svg", quadrants);
    SvgRenderer failing(script(dir, "renderer", "sleep 0.3\n" + printBytes(picture(2, 0xFF123456)) + "\nexit 4"), "");
    testing::internal::CaptureStderr();
    failing.drawLater({{icon, 2}});
    EXPECT_TRUE(childSignalBlocked());
    // Another child of the daemon's that ends while the renderer runs.
    const pid_t other = fork();
    if (other == 0)
        _exit(0);
    const bool served = serve(failing);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(served);
    EXPECT_FALSE(childSignalBlocked());
    EXPECT_NE(warnings.find("the renderer ended with status 4"), std::string::npos) << warnings;
    EXPECT_TRUE(RondureTest::waitFor([&] { return children().empty(); })) << "the other child was not reaped";
    sigaction(SIGCHLD, &previous, nullptr);
}
